// libpq's messages as the store passes them on: one line, the reason first, no password.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "production/postgresql_text.h"
#include "tests/production/scoped_env.h"

namespace {

using production::sql::ConnectionFailureReason;
using production::sql::StatementFailureReason;
using production::sql::WithoutPasswords;

TEST(PostgresqlText, ConnectionFailureKeepsTheReason) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"connection to server at \"127.0.0.1\", port 5999 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?\n",
         "connection refused"},
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
         "authentication failed for user \"morlind\"\n",
         "password authentication failed for user \"morlind\""},
        {"connection to server at \"db\" (10.0.0.5), port 5432 failed: fe_sendauth: no password "
         "supplied\n",
         "fe_sendauth: no password supplied"},
        {"", "no reason given"},
    };
    for (const auto& [message, reason] : cases) {
        EXPECT_EQ(ConnectionFailureReason(message), reason);
    }
}

TEST(PostgresqlText, StatementFailureIsOneLine) {
    EXPECT_EQ(StatementFailureReason("FATAL:  terminating connection due to administrator command\n"
                                     "server closed the connection unexpectedly\n"
                                     "\tThis probably means the server terminated abnormally\n"
                                     "\tbefore or while processing the request.\n"),
              "terminating connection due to administrator command; server closed the "
              "connection unexpectedly");
    EXPECT_EQ(StatementFailureReason("ERROR:  relation \"x\" does not exist\nLINE 1: ...\n"),
              "relation \"x\" does not exist; LINE 1: ...");
}

TEST(PostgresqlText, PasswordsNeverReachAMessage) {
    productiontest::ScopedEnv password("PGPASSWORD", "env-secret");
    EXPECT_EQ(WithoutPasswords("a env-secret b", "host=x"), "a ******** b");
    EXPECT_EQ(WithoutPasswords("bad value s3cr3t", "host=x password = s3cr3t user=y"),
              "bad value ********");
    EXPECT_EQ(WithoutPasswords("quoted 'q w' and q w", "password='q w' host=x"),
              "quoted '********' and ********");
    EXPECT_EQ(WithoutPasswords("uri pw9", "postgresql://user:pw9@host/db"), "uri ********");
}

}  // namespace
