// Who may look: loopback names without a token, the token as bearer or login cookie with one.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "dashboard/access.h"
#include "tests/support/temp_dir.h"

namespace {

using dashboard::Access;

// 23 characters, which is above the 16 that ReadTokenFile requires.
constexpr const char* kToken = "s3cret-token-0123456789";

// Texts of different length are unequal in either order, and two empty texts are equal.
TEST(DashboardAccess, ConstantTimeEqualComparesWholeTexts) {
    EXPECT_TRUE(dashboard::ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(dashboard::ConstantTimeEqual("abc", "abd"));
    EXPECT_FALSE(dashboard::ConstantTimeEqual("abc", "abcd"));
    EXPECT_FALSE(dashboard::ConstantTimeEqual("abcd", "abc"));
    EXPECT_FALSE(dashboard::ConstantTimeEqual("", "a"));
    EXPECT_TRUE(dashboard::ConstantTimeEqual("", ""));
}

// Without a token, only loopback hosts are allowed, with or without a port. Names that merely
// begin with "127." or "localhost" are refused. A request carrying no credentials is allowed.
TEST(DashboardAccess, WithoutATokenOnlyLoopbackHostsAreAnswered) {
    const Access access(std::nullopt);
    for (const char* host : {"127.0.0.1", "127.0.0.1:8470", "localhost:8470", "localhost",
                             "[::1]:8470", "127.1.2.3"}) {
        EXPECT_TRUE(access.HostAllowed(host)) << host;
    }
    for (const char* host : {"", "evil.example", "127.evil.example", "localhost.evil.example",
                             "10.0.0.1:8470", "[::2]:80", "0.0.0.0"}) {
        EXPECT_FALSE(access.HostAllowed(host)) << host;
    }
    EXPECT_TRUE(access.Allowed("", ""));
}

// With a token, any host passes, but each request must send "Bearer " followed by exactly the
// token. The raw token sent as a cookie value is refused.
TEST(DashboardAccess, WithATokenEveryRequestCarriesIt) {
    const Access access(std::string{kToken});
    EXPECT_TRUE(access.HostAllowed("line-dashboard.example:8470"));
    EXPECT_TRUE(access.Allowed(std::string("Bearer ") + kToken, ""));
    EXPECT_FALSE(access.Allowed("Bearer wrong-token-0123456789", ""));
    EXPECT_FALSE(access.Allowed(std::string("Bearer ") + kToken + "x", ""));
    EXPECT_FALSE(access.Allowed(std::string("Basic ") + kToken, ""));
    EXPECT_FALSE(access.Allowed("", ""));
    EXPECT_FALSE(access.Allowed("", std::string("morlind_dashboard=") + kToken));

    EXPECT_FALSE(access.LoginMatches("wrong"));
    EXPECT_TRUE(access.LoginMatches(kToken));
    // The login cookie does not contain the token. Its name=value part, found before the first
    // ';', is accepted even among other cookies.
    const std::string cookie = access.LoginCookie();
    EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find(kToken), std::string::npos);
    const std::string value = cookie.substr(0, cookie.find(';'));
    EXPECT_TRUE(access.Allowed("", "theme=dark; " + value));
    // Another run of the dashboard (another secret) does not take the cookie.
    EXPECT_FALSE(Access(std::string{kToken}).Allowed("", value));
}

// A token file is accepted only if it is readable by its owner alone and its content is at least
// 16 characters. The trailing newline is dropped. Each refusal fills problem with its reason.
TEST(DashboardAccess, TokenFileMustBeLongPrivateAndPrintable) {
    testsupport::TempDir dir;
    std::string problem;
    const auto file = (dir / "token").string();
    testsupport::WriteText(file, std::string(kToken) + "\n");
    chmod(file.c_str(), 0600);
    EXPECT_EQ(dashboard::ReadTokenFile(file, problem), kToken);

    chmod(file.c_str(), 0644);
    EXPECT_FALSE(dashboard::ReadTokenFile(file, problem));
    EXPECT_NE(problem.find("readable by every user"), std::string::npos);

    testsupport::WriteText(file, "short\n");
    chmod(file.c_str(), 0600);
    EXPECT_FALSE(dashboard::ReadTokenFile(file, problem));
    EXPECT_NE(problem.find("at least 16"), std::string::npos);

    EXPECT_FALSE(dashboard::ReadTokenFile((dir / "missing").string(), problem));
    EXPECT_NE(problem.find("can't be read"), std::string::npos);
}

}  // namespace
