#include "tests/production/station_process.h"

#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace productiontest {
StationProcess::StationProcess(const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const std::string& name)
    : outFile(folder / (name + ".out")),
      errFile(folder / (name + ".err")),
      program(MORLIND_TEST_STATION, arguments, outFile.string(), errFile.string()) {}

int StationProcess::Wait() {
    return program.Wait();
}

void StationProcess::Kill(int signal) {
    program.Kill(signal);
}

bool StationProcess::WaitForOutput(const std::string& text, std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Output().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string StationProcess::Output() const {
    return testsupport::ReadText(outFile);
}
std::string StationProcess::Errors() const {
    return testsupport::ReadText(errFile);
}

std::vector<std::string> StationProcess::AllocatedSerials() const {
    std::istringstream lines(Output());
    std::vector<std::string> serials;
    std::string word, id, serial;
    while (lines >> word) {
        if (word == "allocated" && lines >> id >> serial) {
            serials.push_back(serial);
        }
    }
    return serials;
}

}  // namespace productiontest
