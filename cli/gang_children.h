#pragma once

// A gang's programs: this program run again once per device, all at once, each in a process of
// its own (the device library promises nothing about threads, and a board that crashes its
// program takes no other board down).

#include <chrono>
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
//
// `discover`, when given, is asked about every `every` for command lines of further programs to
// start (a station's boards seated on new ports), until a signal was passed on; the run then ends
// once every program started has ended and at least one was. The ends come in the order the
// programs were started.
using Discover = std::function<std::vector<std::vector<std::string>>()>;
std::vector<ChildEnd> RunChildren(const std::vector<std::vector<std::string>>& commandLines,
                                  const LineSink& onLine, const Discover& discover = {},
                                  std::chrono::milliseconds every = std::chrono::milliseconds(200));

}  // namespace cli
