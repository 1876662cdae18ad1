/*
 * Turns libpq's error messages into one-line reasons, and masks passwords in any text. Both
 * failure reasons go through JoinedLines, which keeps each unindented line once and strips its
 * severity label. ConnectionFailureReason also cuts libpq's server preamble and lowers a leading
 * capital. WithoutPasswords replaces the PGPASSWORD value, and each password that PasswordsIn
 * finds, with eight asterisks.
 */
#include "production/postgresql_text.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace production::sql {
namespace {

std::string Trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return "";
    }
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string WithoutSeverity(std::string line) {
    for (const char* severity : {"FATAL:", "ERROR:", "PANIC:", "WARNING:"}) {
        // rfind at position 0 tests only for a prefix, so "ERROR:  relation x" becomes "relation
        // x", while a label in the middle of a line stays.
        if (line.rfind(severity, 0) == 0) {
            return Trim(line.substr(std::string(severity).size()));
        }
    }
    return line;
}

// One line per message; libpq's indented continuation lines are hints ("Is the server
// running on that host ...?") and are left out.
std::string JoinedLines(const std::string& message) {
    std::istringstream lines(message);
    std::string line;
    std::string joined;
    while (std::getline(lines, line)) {
        if (!line.empty() && (line[0] == '\t' || line[0] == ' ')) {
            continue;
        }
        line = WithoutSeverity(Trim(line));
        // A line already contained in the joined text is dropped, so "FATAL: x\nFATAL: x" yields
        // just "x".
        if (line.empty() || joined.find(line) != std::string::npos) {
            continue;
        }
        joined += (joined.empty() ? "" : "; ") + line;
    }
    return joined;
}

void Replace(std::string& message, const std::string& secret) {
    if (secret.empty()) {
        return;
    }
    for (auto at = message.find(secret); at != std::string::npos;
         at = message.find(secret, at + 8)) {
        message.replace(at, secret.size(), "********");
    }
}

// Values that follow "password" as a key=value pair, or sit between ':' and '@' in a URI.
std::vector<std::string> PasswordsIn(const std::string& conninfo) {
    std::vector<std::string> found;
    for (auto at = conninfo.find("password"); at != std::string::npos;
         at = conninfo.find("password", at + 1)) {
        // at + 8 skips the word itself, then blanks and '=' are skipped. A quoted value such as 'a
        // b' runs to its closing quote. An unquoted one ends at a blank, a tab or '&', or else at
        // the end of the text.
        auto value = conninfo.find_first_not_of(" \t=", at + 8);
        if (value != std::string::npos) {
            const char quote = conninfo[value] == '\'' ? '\'' : ' ';
            value += quote == '\'' ? 1 : 0;
            auto end = conninfo.find_first_of(quote == '\'' ? "'" : " \t&", value);
            found.push_back(conninfo.substr(value, end == std::string::npos ? end : end - value));
        }
    }
    if (const auto scheme = conninfo.find("://"); scheme != std::string::npos) {
        const auto at = conninfo.find('@', scheme);
        const auto colon = conninfo.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at) {
            found.push_back(conninfo.substr(colon + 1, at - colon - 1));
        }
    }
    return found;
}

}  // namespace

std::string ConnectionFailureReason(const std::string& libpqMessage) {
    std::string reason = JoinedLines(libpqMessage);
    // libpq names the server in front of the reason; the store names it already.
    if (reason.rfind("connection to server", 0) == 0) {
        // 8 is the length of "failed: ". The severity after it is stripped here because
        // JoinedLines strips it only at a line's start.
        if (const auto failed = reason.find("failed: "); failed != std::string::npos) {
            reason = WithoutSeverity(reason.substr(failed + 8));
        }
    }
    // Only a capital followed by a small letter is lowered: "Connection refused" becomes
    // "connection refused", while "SSL ..." stays.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1]))) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason.empty() ? "no reason given" : reason;
}

std::string StatementFailureReason(const std::string& libpqMessage) {
    const std::string reason = JoinedLines(libpqMessage);
    return reason.empty() ? "no reason given" : reason;
}

std::string WithoutPasswords(std::string message, const std::string& conninfo) {
    if (const char* environment = std::getenv("PGPASSWORD")) {
        Replace(message, environment);
    }
    for (const std::string& password : PasswordsIn(conninfo)) {
        Replace(message, password);
    }
    return message;
}

}  // namespace production::sql
