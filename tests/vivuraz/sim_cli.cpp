/*
 * Runs the vivuraz-sim binary at VIVURAZ_SIM_PATH through the shell with popen. Standard output is
 * collected from the pipe, standard error through a file in a temporary folder, and the exit
 * status is turned into a code.
 */
#include "tests/vivuraz/sim_cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace simtest {

CliResult RunCli(const std::string& arguments, const std::string& environment) {
    const testsupport::TempDir output;
    const std::string errFile = (output / "stderr").string();
    // The environment words come before the program path, so a prefix such as "env -u HOME" wraps
    // the command; the arguments go to the shell unquoted.
    const std::string command =
        environment + " " VIVURAZ_SIM_PATH " " + arguments + " 2>" + errFile;
    CliResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    char chunk[4096];
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        result.out.append(chunk, got);
    }
    const int status = pclose(pipe);
    // pclose gives a wait status; -1 stands for any process that did not exit normally.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return result;
}

}  // namespace simtest
