#pragma once

// How morlind-cli renders a problem of the layers below: one table of exit codes by kind, and
// one line that names its subject first ("FILE:LINE: ...", "device 2: ...", "serial ...: ...").

#include <string>

#include "cli/exit_code.h"
#include "platform/problem.h"

namespace cli {

ExitCode ExitCodeFor(platform::ProblemKind kind);

// "SUBJECT: DETAIL", the subject's parts joined by ", "; the detail alone when there is none.
std::string ProblemLine(const platform::Problem& problem);

// The failure that ends a command with the problem's exit code and line.
Failure FailureOf(const platform::Problem& problem);

}  // namespace cli
