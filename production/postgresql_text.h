#pragma once

// libpq's messages made fit for one line of an error, and passwords kept out of them.

#include <string>

namespace production::sql {

// "connection to server at \"h\", port 5 failed: FATAL:  password authentication failed ..."
// becomes "password authentication failed ..."; lines are joined with "; ".
std::string ConnectionFailureReason(const std::string& libpqMessage);
// "ERROR:  relation ... does not exist\n" becomes "relation ... does not exist".
std::string StatementFailureReason(const std::string& libpqMessage);

// The message with every password that could have reached it replaced by asterisks: the one in
// PGPASSWORD and any in the connection string.
std::string WithoutPasswords(std::string message, const std::string& conninfo);

}  // namespace production::sql
