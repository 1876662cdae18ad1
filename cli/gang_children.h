#pragma once

// A gang's programs: this program run again once per device, all at once, each in a process of
// its own (the device library promises nothing about threads, and a board that crashes its
// program takes no other board down).

#include <functional>
#include <string>
#include <vector>

namespace cli {

enum class Stream { Out, Err };

// Called with each line a program writes (without its line end), as it comes: the index of the
// program's command line and the stream.
using LineSink = std::function<void(std::size_t program, Stream stream, const std::string& line)>;

// How a program ended: its exit status, or the signal that ended it. A program that can't be
// started ends with exit status 3 (the device is not served) and says why on its error stream.
struct ChildEnd {
    int exitCode = 0;
    std::string signal;  // "SIGSEGV" when a signal ended it
};

// Runs this program once per command line (its name as the program knows it first), all at once,
// standard input empty; waits for all of them. SIGINT and SIGTERM that reach this process are
// passed on to each program once (they run in process groups of their own, so that a terminal's
// Ctrl-C reaches each of them once, through here), and the programs get SIGTERM if this process
// dies.
std::vector<ChildEnd> RunChildren(const std::vector<std::vector<std::string>>& commandLines,
                                  const LineSink& onLine);

}  // namespace cli
