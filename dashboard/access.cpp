/*
 * Provides the dashboard's access checks: reading the token file, testing addresses for loopback,
 * and the decisions an Access object makes for each request. An Access is built once, with or
 * without a token. When it has a token, it derives its cookie value from the token and a random
 * secret drawn at start-up, so login cookies from an earlier run no longer match. Without a token,
 * HostAllowed admits loopback host names only and Allowed admits every request; with one,
 * HostAllowed admits any host and Allowed demands the bearer token or the cookie.
 */
#include "dashboard/access.h"

#include <arpa/inet.h>
#include <sha2.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace dashboard {
namespace {

constexpr std::size_t kShortestToken = 16;

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string RandomSecret() {
    unsigned char bytes[32];
    std::size_t got = 0;
    // The loop runs because getrandom may return fewer bytes than asked for; an error or zero
    // bytes throws, so no cookie value is ever built from a partial secret.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) {
            throw std::runtime_error("the system gave no random bytes");
        }
        got += static_cast<std::size_t>(n);
    }
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string Sha256Hex(const std::string& data) {
    char text[SHA256_DIGEST_STRING_LENGTH];
    // SHA256Data writes the hexadecimal digest into `text` and returns it, and the returned
    // std::string copies it before the buffer goes out of scope.
    return SHA256Data(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), text);
}

// The value of the named cookie in a Cookie header, "" when it has none.
std::string CookieValue(const std::string& cookies, const std::string& name) {
    std::size_t at = 0;
    while (at < cookies.size()) {
        std::size_t end = cookies.find(';', at);
        if (end == std::string::npos) {
            end = cookies.size();
        }
        const std::string pair = Trimmed(cookies.substr(at, end - at));
        // The pair must be longer than the name and have '=' right after it, so the name "id" does
        // not match "idx=1"; a bare "name=" matches and gives "".
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
            pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return "";
}

}  // namespace

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    // A difference in length is counted up front, and the loop then runs over a's whole length,
    // comparing against 0 past b's end, with no early exit on a mismatch.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    }
    return difference == 0;
}

std::optional<std::string> ReadTokenFile(const std::string& path, std::string& problem) {
    struct stat status {};
    // A missing path, or one that is not a regular file, such as a directory, gets the same
    // unreadable message.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "the token file " + path + " can't be read";
        return std::nullopt;
    }
    // Only the bit for every user is tested; a file that its group can read is still accepted.
    if ((status.st_mode & S_IROTH) != 0) {
        problem = "the token file " + path +
                  " is readable by every user: make it readable by the dashboard's user only "
                  "(chmod o-r)";
        return std::nullopt;
    }
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        problem = "the token file " + path + " can't be read";
        return std::nullopt;
    }
    const std::string token = Trimmed(line);
    bool printable = true;
    for (const char c : token) {
        // Each character must lie strictly between the space and DEL, which rules out blanks and
        // control characters anywhere inside the token.
        printable = printable && c > ' ' && c < 0x7F;
    }
    if (token.size() < kShortestToken || !printable) {
        problem = "the token in " + path + " must be at least " + std::to_string(kShortestToken) +
                  " printable ASCII characters without blanks";
        return std::nullopt;
    }
    return token;
}

bool IsLoopbackAddress(const std::string& address) {
    if (address == "localhost" || address == "::1" || address == "[::1]") {
        return true;
    }
    in_addr ipv4{};
    return inet_pton(AF_INET, address.c_str(), &ipv4) == 1 && (ntohl(ipv4.s_addr) >> 24) == 127;
}

Access::Access(std::optional<std::string> givenToken, bool secure)
    : token(std::move(givenToken)), secureCookie(secure) {
    if (token) {
        cookieValue = Sha256Hex(RandomSecret() + *token);
    }
}

bool Access::HostAllowed(const std::string& host) const {
    // With a token, every request must carry it anyway, so the host is not checked.
    if (token) {
        return true;
    }
    // The name without its port; an IPv6 address keeps its brackets.
    std::string name = host;
    const std::size_t colon = name.rfind(':');
    if (colon != std::string::npos && name.find(']', colon) == std::string::npos) {
        name.erase(colon);
    }
    return IsLoopbackAddress(name);
}

bool Access::Allowed(const std::string& authorization, const std::string& cookies) const {
    if (!token) {
        return true;
    }
    const std::string bearer = "Bearer ";
    // At least one character must follow "Bearer ". A bearer header that is present but wrong is
    // refused outright, without falling back to the cookie.
    if (authorization.size() > bearer.size() &&
        authorization.compare(0, bearer.size(), bearer) == 0) {
        return ConstantTimeEqual(authorization.substr(bearer.size()), *token);
    }
    const std::string cookie = CookieValue(cookies, kLoginCookieName);
    // An absent cookie reads as "" and is refused before any comparison is made.
    return !cookie.empty() && ConstantTimeEqual(cookie, cookieValue);
}

bool Access::LoginMatches(const std::string& given) const {
    // Without a token, no login ever matches.
    return token && ConstantTimeEqual(given, *token);
}

std::string Access::LoginCookie() const {
    // Secure is added only when the dashboard serves TLS; without it, browsers would also send the
    // cookie over plain HTTP.
    return std::string(kLoginCookieName) + "=" + cookieValue +
           "; Path=/; HttpOnly; SameSite=Strict" + (secureCookie ? "; Secure" : "");
}

}  // namespace dashboard
