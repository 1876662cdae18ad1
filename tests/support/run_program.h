#pragma once

// A program run as its own process, as a script would run it: arguments without a shell, bytes
// on its standard input, and what it wrote on its standard output and error.

#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
    int exitCode = -1;  // -1 when a signal ended it
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in the current directory and environment, `input` on its
// standard input, and waits for it.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = "");

// A program running beside the test, its output and errors going to files; killed and reaped
// when it goes, if still running.
class BackgroundProgram {
  public:
    BackgroundProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& outFile, const std::string& errFile);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Its exit code, or 128 + the signal that ended it.
    int Wait();
    void Kill(int signal);

  private:
    int pid = -1;
};

}  // namespace testsupport
