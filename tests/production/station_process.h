#pragma once

// A station process (production_test_station) run side by side with others, its output and
// errors in files of a test folder.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace productiontest {

class StationProcess {
  public:
    // Starts production_test_station with the arguments; output goes to FOLDER/NAME.out/.err.
    StationProcess(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   const std::string& name);
    // A station still running is killed and reaped when it goes.
    // Waits for the end; the exit code, or 128 + the signal that ended it.
    int Wait();
    void Kill(int signal);
    // Waits until the output holds the text; false after the timeout.
    bool WaitForOutput(const std::string& text, std::chrono::seconds timeout) const;

    std::string Output() const;
    std::string Errors() const;
    // "allocated ID SERIAL" lines: the serials handed out to this station.
    std::vector<std::string> AllocatedSerials() const;

  private:
    std::filesystem::path outFile;
    std::filesystem::path errFile;
    testsupport::BackgroundProgram program;
};

}  // namespace productiontest
