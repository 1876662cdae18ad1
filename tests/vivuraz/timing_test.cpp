// Timing: with it on, EEPROM writes and reads take their time without holding up other devices,
// other processes or vivuraz-sim; an unplug in the middle of a write ends it with "no such
// device" and leaves the pages written so far; a write whose process dies leaves nothing behind
// that stops the device.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/vivuraz/sim_fixture.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kImageLength = 65539;

class TimingTest : public simtest::SimTest {
  protected:
    TimingTest() { VivuRAZLib_Load(); }
};

Bytes Pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    return bytes;
}

// The bytes show says the write in progress on a device has stored, when one is reported.
std::optional<std::size_t> ShownProgress(const std::string& shown, const std::string& eeprom) {
    const std::string tag = "writing: " + eeprom + " EEPROM, ";
    const std::size_t at = shown.find(tag);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::stoul(shown.substr(at + tag.size()));
}

// Waits (as long as a slow machine needs) until show reports that the write in progress has
// stored at least `bytes`.
bool WaitForProgress(const std::string& eeprom, std::size_t bytes) {
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < giveUp) {
        const auto done = ShownProgress(simtest::RunCli("show").out, eeprom);
        if (done && *done >= bytes) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool StillRunning(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

TEST_F(TimingTest, TimingIsSetShownAndRefusedOutOfRange) {
    EXPECT_THAT(simtest::RunCli("show").out, HasSubstr("\ntiming: off\n"));
    const struct {
        const char* setting;
        const char* shown;
    } settings[] = {
        {"datasheet", "datasheet"},
        {"0.05", "0.05 x datasheet"},
        {"2", "2 x datasheet"},
        {"1", "datasheet"},
        {"0.000001", "0.000001 x datasheet"},
        {"100", "100 x datasheet"},
        {"off", "off"},
    };
    for (const auto& s : settings) {
        ASSERT_EQ(simtest::RunCli(std::string("timing ") + s.setting).exitCode, 0) << s.setting;
        EXPECT_THAT(simtest::RunCli("show").out,
                    HasSubstr(std::string("\ntiming: ") + s.shown + "\n"));
    }
    for (const char* bad : {"0", "0.0", "0.0000001", "100.5", "-1", "1e3", ".5", "5.", "on", ""}) {
        const simtest::CliResult result = simtest::RunCli(std::string("timing '") + bad + "'");
        EXPECT_EQ(result.exitCode, 2) << bad;
        EXPECT_THAT(result.err, HasSubstr("timing: expected")) << bad;
    }
    EXPECT_EQ(VivuRAZSim_SetTiming(-1), kVivuRAZErrorArgument);
    EXPECT_EQ(VivuRAZSim_SetTiming(100'000'001), kVivuRAZErrorArgument);
    EXPECT_EQ(VivuRAZSim_SetTiming(250'000), 0);
    EXPECT_THAT(simtest::RunCli("show").out, HasSubstr("\ntiming: 0.25 x datasheet\n"));
}

// The model's time is a floor: the write and the read never end before it, and what they move
// is what they would move at once.
TEST_F(TimingTest, AccessesTakeAtLeastTheModelsTime) {
    ASSERT_EQ(VivuRAZSim_SetTiming(500'000), 0);
    const Bytes table = Pattern(128);
    auto start = Clock::now();
    EXPECT_EQ(
        VivuRAZLib_Q4870_AccessConfigEEPROM(1, 1, const_cast<std::uint8_t*>(table.data()), 128), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::microseconds(41'800));  // 16 pages of 5.2 ms / 2
    Bytes read(128);
    start = Clock::now();
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(1, 0, read.data(), 128), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::microseconds(1'473));  // 131 bytes at 400 kHz / 2
    EXPECT_EQ(read, table);
    EXPECT_THAT(simtest::RunCli("show").out, Not(HasSubstr("writing:")));
}

// One process writes a firmware image that would take 41 s; meanwhile vivuraz-sim shows the
// state and another process writes and reads another device to its end. Then the board being
// written is unplugged: its write ends with "no such device", and the board, seated again,
// holds the pages written before the unplug.
TEST_F(TimingTest, ATimedWriteHoldsUpNoOneAndAnUnplugTearsIt) {
    ASSERT_EQ(VivuRAZSim_SetTiming(10'000'000), 0);
    ASSERT_EQ(simtest::RunCli("plug other").exitCode, 0);
    const Bytes image = Pattern(kImageLength);
    const pid_t writer = simtest::StartChild([&] {
        DeviceList list{};
        return VivuRAZLib_Load() == 0 && VivuRAZLib_OpenDev(&list) == 0 &&
               VivuRAZLib_Q4870_AccessFirmwareEEPROM(1, 1, const_cast<std::uint8_t*>(image.data()),
                                                     kImageLength) == kVivuRAZErrorNoSuchDevice;
    });
    ASSERT_TRUE(WaitForProgress("firmware", 256));

    const pid_t other = simtest::StartChild([] {
        DeviceList list{};
        Bytes table = Pattern(128);
        Bytes small = {0x01, 0x00, 0x41, 0x5A, 0x41};
        Bytes read(128);
        return VivuRAZLib_Load() == 0 && VivuRAZLib_OpenDev(&list) == 0 && list.count == 2 &&
               VivuRAZLib_Q4870_AccessConfigEEPROM(2, 1, table.data(), 128) == 0 &&
               VivuRAZLib_Q4870_AccessFirmwareEEPROM(2, 1, small.data(), 5) == 0 &&
               VivuRAZLib_Q4870_AccessConfigEEPROM(2, 0, read.data(), 128) == 0 && read == table;
    });
    EXPECT_EQ(simtest::WaitForChild(other), 0);
    // The other device's accesses are over while the first write still runs.
    EXPECT_TRUE(StillRunning(writer));
    const simtest::CliResult shown = simtest::RunCli("show");
    EXPECT_EQ(shown.exitCode, 0);
    const auto before = ShownProgress(shown.out, "firmware");
    ASSERT_TRUE(before.has_value());
    EXPECT_LT(*before, static_cast<std::size_t>(kImageLength));

    ASSERT_EQ(simtest::RunCli("unplug 1-1").exitCode, 0);
    EXPECT_EQ(simtest::WaitForChild(writer), 0);  // the write returned kVivuRAZErrorNoSuchDevice
    ASSERT_EQ(simtest::RunCli("plug 1-1 --again").exitCode, 0);
    const std::string torn = simtest::RunCli("dump firmware --device 1-1").out;
    EXPECT_GE(torn.size(), *before);
    EXPECT_LT(torn.size(), static_cast<std::size_t>(kImageLength));
    EXPECT_EQ(torn.size() % 128, 0u);
    EXPECT_EQ(torn,
              std::string(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(torn.size())));
    EXPECT_THAT(simtest::RunCli("show").out, Not(HasSubstr("writing:")));
}

// Whether the process waits for a lock (flock) on the file that another holds, as /proc/locks
// lists it: "1: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
bool WaitsForLockOn(pid_t pid, const std::filesystem::path& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
        return false;
    }
    std::ifstream locks("/proc/locks");
    const std::string waiting = "-> FLOCK  ADVISORY  WRITE " + std::to_string(pid) + " ";
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find(waiting) != std::string::npos && line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A device serves one call at a time: a read of the device being written waits for the write,
// and, the board unplugged meanwhile, finds it gone. The journal lists the calls as they end.
TEST_F(TimingTest, ACallOnTheDeviceBeingWrittenWaitsForTheWrite) {
    ASSERT_EQ(VivuRAZSim_SetTiming(10'000'000), 0);
    ASSERT_EQ(VivuRAZSim_SetJournal(1), 0);
    const Bytes image = Pattern(kImageLength);
    const pid_t writer = simtest::StartChild([&] {
        return VivuRAZLib_Q4870_AccessFirmwareEEPROM(1, 1, const_cast<std::uint8_t*>(image.data()),
                                                     kImageLength) == kVivuRAZErrorNoSuchDevice;
    });
    ASSERT_TRUE(WaitForProgress("firmware", 128));
    const pid_t reader = simtest::StartChild([] {
        Bytes table(128);
        return VivuRAZLib_Q4870_AccessConfigEEPROM(1, 0, table.data(), 128) ==
               kVivuRAZErrorNoSuchDevice;
    });
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    const std::filesystem::path deviceLock = folder / "devices" / "1-1.lock";
    while (!WaitsForLockOn(reader, deviceLock) && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WaitsForLockOn(reader, deviceLock));
    EXPECT_TRUE(StillRunning(writer));
    ASSERT_EQ(VivuRAZSim_Unplug("1-1"), 0);
    EXPECT_EQ(simtest::WaitForChild(writer), 0);
    EXPECT_EQ(simtest::WaitForChild(reader), 0);
    EXPECT_THAT(simtest::JournalLines(),
                ElementsAre("VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=1 "
                            "length=65539 -> -2",
                            "VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=0 length=128 "
                            "-> -2"));
}

// A configuration write cut short keeps the EEPROM's other bytes, page by page.
TEST_F(TimingTest, AnUnpluggedConfigurationWriteKeepsTheOldBytesPastItsPages) {
    ASSERT_EQ(VivuRAZSim_SetTiming(20'000'000), 0);  // 1.7 s for the table
    const Bytes table = Pattern(128);
    const pid_t writer = simtest::StartChild([&] {
        return VivuRAZLib_Q4870_AccessConfigEEPROM(1, 1, const_cast<std::uint8_t*>(table.data()),
                                                   128) == kVivuRAZErrorNoSuchDevice;
    });
    ASSERT_TRUE(WaitForProgress("configuration", 8));
    ASSERT_EQ(VivuRAZSim_Unplug("1-1"), 0);
    EXPECT_EQ(simtest::WaitForChild(writer), 0);
    ASSERT_EQ(simtest::RunCli("plug 1-1 --again").exitCode, 0);
    const std::string config = simtest::RunCli("dump config --device 1-1").out;
    ASSERT_EQ(config.size(), 128u);
    // Some whole pages hold the new bytes, the rest the erased ones.
    const std::string fresh(table.begin(), table.end());
    bool torn = false;
    for (std::size_t written = 8; written < 128; written += 8) {
        torn = torn || config == fresh.substr(0, written) + std::string(128 - written, '\xFF');
    }
    EXPECT_TRUE(torn);
}

// A read cut short by an unplug fills nothing. (The device's busy marker, which vivuraz-sim's
// man page lists, tells when the read is under way: show reports only writes.)
TEST_F(TimingTest, AnUnpluggedReadEndsWithNoSuchDeviceAndFillsNothing) {
    ASSERT_EQ(VivuRAZSim_SetTiming(20'000'000), 0);  // 29 s for the whole firmware EEPROM
    const pid_t reader = simtest::StartChild([] {
        Bytes read(kImageLength, 0x77);
        return VivuRAZLib_Q4870_AccessFirmwareEEPROM(1, 0, read.data(), kImageLength) ==
                   kVivuRAZErrorNoSuchDevice &&
               read == Bytes(kImageLength, 0x00);
    });
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(folder / "devices" / "1-1.busy") && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(VivuRAZSim_Unplug("1-1"), 0);
    EXPECT_EQ(simtest::WaitForChild(reader), 0);
}

// A process killed in the middle of its write leaves the device usable: the next call gets it,
// and the EEPROM keeps what it held before.
TEST_F(TimingTest, AWriteWhoseProcessDiedStopsNothing) {
    ASSERT_EQ(VivuRAZSim_SetTiming(10'000'000), 0);
    const Bytes image = Pattern(kImageLength);
    const pid_t writer = simtest::StartChild([&] {
        VivuRAZLib_Q4870_AccessFirmwareEEPROM(1, 1, const_cast<std::uint8_t*>(image.data()),
                                              kImageLength);
        return false;
    });
    ASSERT_TRUE(WaitForProgress("firmware", 128));
    kill(writer, SIGKILL);
    EXPECT_EQ(simtest::WaitForChild(writer), 128 + SIGKILL);
    ASSERT_EQ(VivuRAZSim_SetTiming(0), 0);
    Bytes table(128, 0x21);
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(1, 1, table.data(), 128), 0);
    const std::string shown = simtest::RunCli("show").out;
    EXPECT_THAT(shown, Not(HasSubstr("writing:")));
    EXPECT_THAT(shown, HasSubstr("firmware EEPROM: empty"));
}

}  // namespace
