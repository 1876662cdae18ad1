#pragma once

// Who may look. Without a token the dashboard serves the loopback interface only, and only to
// requests that name a loopback host, so that no web page can reach it by renaming its own
// server to 127.0.0.1 (DNS rebinding). With a token every request must carry it: as a bearer
// token, or as the cookie that the login form sets once the token was typed in.

#include <optional>
#include <string>
#include <string_view>

namespace dashboard {

// True when both texts are equal; the time taken depends on their lengths only.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// The token in FILE: its first line without surrounding blanks, at least 16 printable ASCII
// characters. The file must not be readable by every user. nullopt and `problem` set otherwise.
std::optional<std::string> ReadTokenFile(const std::string& path, std::string& problem);

// Whether an address to listen on is a loopback address (127.0.0.0/8, ::1, localhost).
bool IsLoopbackAddress(const std::string& address);

class Access {
  public:
    // secureCookie: the login cookie is sent over HTTPS only (the dashboard serves TLS).
    explicit Access(std::optional<std::string> token, bool secureCookie = false);

    bool TokenRequired() const { return token.has_value(); }
    // The Host header a request names is one this dashboard answers.
    bool HostAllowed(const std::string& host) const;
    // The request carries the token (Authorization: Bearer ...) or the login cookie.
    bool Allowed(const std::string& authorization, const std::string& cookies) const;
    // The token typed into the login form is the token.
    bool LoginMatches(const std::string& given) const;
    // The Set-Cookie value that lets a browser in once the login form was answered.
    std::string LoginCookie() const;

  private:
    std::optional<std::string> token;
    std::string cookieValue;  // a digest of the token and a secret of this run
    bool secureCookie;
};

inline constexpr const char* kLoginCookieName = "morlind_dashboard";

}  // namespace dashboard
