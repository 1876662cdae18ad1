/*
 * Gives each test its own simulator state and lock folder through environment variables, set in
 * the fixture's constructor and removed in its destructor. Also holds helpers that fork child
 * processes, read the journal as lines, and take a snapshot of a device through the CLI.
 */
#include "tests/vivuraz/sim_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace simtest {

SimTest::SimTest() : folder(temp / "state") {
    // Drops any folder a previous test set with SetStateFolder, so VIVURAZ_SIM_DIR decides again.
    VivuRAZSim_SetStateFolder(nullptr);
    setenv("VIVURAZ_SIM_DIR", folder.c_str(), 1);
    // The devices of this state folder are this test's own, and so are their locks: programs
    // that lock a device keep their lock files here, away from other tests' devices of the same
    // keys.
    std::filesystem::create_directory(temp / "runtime");
    setenv("XDG_RUNTIME_DIR", (temp / "runtime").c_str(), 1);
}

SimTest::~SimTest() {
    // Unloads before the variables are removed, so the next test's Load starts fresh.
    VivuRAZLib_Unload();
    unsetenv("VIVURAZ_SIM_DIR");
    unsetenv("XDG_RUNTIME_DIR");
}

pid_t StartChild(const std::function<bool()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips atexit handlers and gtest teardown in the forked copy.
        _exit(work() ? 0 : 1);
    }
    return pid;
}

int WaitForChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // As a shell reports it: for example, a SIGKILL gives 128 + 9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> JournalLines() {
    const std::int32_t size = VivuRAZSim_ReadJournal(nullptr, 0);
    EXPECT_GE(size, 0);
    // One byte more than the reported length, for the terminator; pop_back removes it.
    std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    VivuRAZSim_ReadJournal(text.data(), static_cast<std::int32_t>(text.size()));
    text.pop_back();
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::uint8_t> DeviceContent(std::int32_t device) {
    std::string content;
    for (const char* part : {"config", "firmware", "registers"}) {
        const CliResult dump =
            RunCli("dump " + std::string(part) + " --device " + std::to_string(device));
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        // "|" separates the three dumps, so bytes moving from one part into another still change
        // the snapshot.
        content += dump.out + "|";
    }
    return {content.begin(), content.end()};
}

}  // namespace simtest
