#include "tests/production/station_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace productiontest {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

StationProcess::StationProcess(const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const std::string& name)
    : outFile(folder / (name + ".out")), errFile(folder / (name + ".err")) {
    std::vector<std::string> argv{MORLIND_TEST_STATION};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const int spawned =
        posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

StationProcess::~StationProcess() {
    if (pid > 0) {
        Kill(SIGKILL);
        Wait();
    }
}

int StationProcess::Wait() {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void StationProcess::Kill(int signal) {
    if (pid > 0) {
        kill(pid, signal);
    }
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
    return ReadAll(outFile);
}
std::string StationProcess::Errors() const {
    return ReadAll(errFile);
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
