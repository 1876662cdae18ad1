// Device keys: each device keeps its key while devices are plugged and unplugged around it, the
// library reports the keys in the record's library part, a reference keeps naming the device
// it was handed out for, and an unplugged board keeps its EEPROMs until it is seated again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/vivuraz/sim_fixture.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;

// Checks how device keys behave by driving the simulator through its command line (plug, unplug,
// attach, reset, show, dump) and the library through OpenDev and the EEPROM access calls. Plug and
// Unplug each run one command and expect it to succeed. OpenedKeys reads the keys back from the
// record OpenDev fills, with ReportedKeys decoding the fixed-size fields after the tag, and
// ShownKeys reads them from the lines of show, so each test can compare what both sides report.
// References handed out by OpenDev change only with the next OpenDev, and the reference test
// relies on this.
class DeviceKeysTest : public simtest::SimTest {
  protected:
    // Every test starts with the library loaded; the status Load returns is not checked here.
    DeviceKeysTest() { VivuRAZLib_Load(); }

    // Returns what plug prints, which is the key the device got followed by a newline, such as 1-2
    // plus a newline for a plug without a key. A nonzero exit records a failure naming the
    // arguments and stderr, but the test goes on.
    static std::string Plug(const std::string& arguments) {
        const simtest::CliResult plug = simtest::RunCli("plug " + arguments);
        EXPECT_EQ(plug.exitCode, 0) << arguments << ": " << plug.err;
        return plug.out;
    }
    // The key must name an attached device; the refusal test shows that unplugging an unknown key
    // exits with 2.
    static void Unplug(const std::string& key) {
        const simtest::CliResult unplug = simtest::RunCli("unplug " + key);
        EXPECT_EQ(unplug.exitCode, 0) << key << ": " << unplug.err;
    }
};

// The keys the record's library part lists, one per device.
std::vector<std::string> ReportedKeys(const DeviceList& list) {
    // The keys part begins with the four bytes keys. A missing tag fails this expectation, but the
    // fields are still read.
    EXPECT_EQ(std::memcmp(list.reserved + kVivuRAZKeysAt, "keys", 4), 0);
    std::vector<std::string> keys;
    // There is one fixed-size field per device, so a count of 0 reads nothing; field i starts 4 +
    // i * kVivuRAZKeySize bytes past kVivuRAZKeysAt.
    for (std::int32_t i = 0; i < list.count; ++i) {
        const auto* field =
            reinterpret_cast<const char*>(list.reserved + kVivuRAZKeysAt + 4 + i * kVivuRAZKeySize);
        // strnlen stops at the first zero byte or at kVivuRAZKeySize, so the key 1-1 yields three
        // characters and a field with no terminator is never read past its end.
        keys.emplace_back(field, strnlen(field, kVivuRAZKeySize));
    }
    return keys;
}

// The record is zero-initialised, so any field OpenDev leaves unfilled reads as empty. Each call
// also hands out fresh references, numbered by the devices' present places.
std::vector<std::string> OpenedKeys() {
    DeviceList list{};
    EXPECT_EQ(VivuRAZLib_OpenDev(&list), 0);
    return ReportedKeys(list);
}

std::vector<std::string> ShownKeys() {
    const simtest::CliResult show = simtest::RunCli("show");
    std::vector<std::string> keys;
    // The search resumes one past each match, so every key line is found once and in the order
    // show prints them.
    for (std::size_t at = show.out.find("  key: "); at != std::string::npos;
         at = show.out.find("  key: ", at + 1)) {
        // Seven is the length of two spaces plus "key: ". The value runs to the next newline, and
        // if no newline follows, substr takes the rest of the output.
        const std::size_t start = at + 7;
        keys.push_back(show.out.substr(start, show.out.find('\n', start) - start));
    }
    return keys;
}

// Only 1-1 is attached at the start. A plug without a key takes the next port, 1-2, and later 1-3
// after the named bench.A. Unplugging 1-2 leaves the other devices in place and in order, and both
// the record and show report them that way.
TEST_F(DeviceKeysTest, KeysStayWithTheirDevicesWhileOthersComeAndGo) {
    EXPECT_THAT(OpenedKeys(), ElementsAre("1-1"));
    EXPECT_EQ(Plug(""), "1-2\n");
    EXPECT_EQ(Plug("bench.A"), "bench.A\n");
    EXPECT_EQ(Plug(""), "1-3\n");
    Unplug("1-2");
    EXPECT_THAT(OpenedKeys(), ElementsAre("1-1", "bench.A", "1-3"));
    EXPECT_THAT(ShownKeys(), ElementsAre("1-1", "bench.A", "1-3"));
    // A free port is taken again first; attach adds ports and cuts from the end.
    EXPECT_EQ(Plug(""), "1-2\n");
    // attach 6 grows the list from four devices to six, adding 1-4 and 1-5 after the reused 1-2 at
    // the end.
    ASSERT_EQ(simtest::RunCli("attach 6").exitCode, 0);
    EXPECT_THAT(ShownKeys(), ElementsAre("1-1", "bench.A", "1-3", "1-2", "1-4", "1-5"));
    // Attaching 2 keeps the first two places, 1-1 and bench.A, and drops the last four.
    ASSERT_EQ(VivuRAZSim_Attach(2), 0);
    EXPECT_THAT(OpenedKeys(), ElementsAre("1-1", "bench.A"));
    // reset goes back to the single first-use device.
    ASSERT_EQ(simtest::RunCli("reset").exitCode, 0);
    EXPECT_THAT(ShownKeys(), ElementsAre("1-1"));
}

TEST_F(DeviceKeysTest, AReferenceNamesItsDeviceUntilTheNextOpen) {
    Plug("left");
    Plug("right");
    // References 1, 2 and 3 now name 1-1, left and right.
    EXPECT_THAT(OpenedKeys(), ElementsAre("1-1", "left", "right"));
    // Taking out the device before it moves "right" to place 2, but reference 3 still names it
    // and reference 2 names the board that is gone.
    Unplug("left");
    Bytes table(128, 0x33);
    // Reference 3 was handed out for right before the unplug, so this write of 0x33 bytes reaches
    // right; reference 2 named left, which is gone.
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(3, 1, table.data(), 128), 0);
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(2, 1, table.data(), 128),
              kVivuRAZErrorNoSuchDevice);
    // The command line resolves --device by key, or by a number counted over the places as they
    // are now, where right sits at 2.
    EXPECT_EQ(simtest::RunCli("dump config --device right").out, std::string(128, '\x33'));
    EXPECT_EQ(simtest::RunCli("dump config --device 2").out, std::string(128, '\x33'));
    // The next OpenDev hands out the places as they are now.
    EXPECT_THAT(OpenedKeys(), ElementsAre("1-1", "right"));
    // After the new OpenDev, 2 names right and 3 names nothing.
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(2, 0, table.data(), 128), 0);
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(3, 0, table.data(), 128),
              kVivuRAZErrorNoSuchDevice);
}

TEST_F(DeviceKeysTest, PlugSeatsATableAndAnUnpluggedBoardComesBackAsItWas) {
    const std::filesystem::path file = temp / "table.bin";
    std::ofstream(file, std::ios::binary) << std::string(128, '\x5A');
    // The file's 128 bytes become the new board's configuration EEPROM.
    Plug("from-file --config-from " + file.string());
    EXPECT_EQ(simtest::RunCli("dump config --device from-file").out, std::string(128, '\x5A'));

    // --serialized gives the board a serial number, and show then reports its configuration EEPROM
    // as sealed.
    Plug("serialized --serialized SN-0042");
    const std::string shown = simtest::RunCli("show").out;
    EXPECT_THAT(shown, HasSubstr("key: serialized\n  configuration EEPROM: sealed\n"));
    EXPECT_THAT(shown, HasSubstr("serial number:   \"SN-0042\""));

    Unplug("serialized");
    // Unplugging keeps the board under its key, and show lists the kept keys.
    EXPECT_THAT(simtest::RunCli("show").out, HasSubstr("unplugged boards kept: serialized\n"));
    Plug("serialized");  // a new board in that place: erased
    EXPECT_EQ(simtest::RunCli("dump config --device serialized").out, std::string(128, '\xFF'));
    Unplug("serialized");  // that one is kept now
    Plug("serialized --again");
    EXPECT_EQ(simtest::RunCli("dump config --device serialized").out, std::string(128, '\xFF'));
    // Taking the kept board back with --again leaves no board kept.
    EXPECT_THAT(simtest::RunCli("show").out, Not(HasSubstr("unplugged boards kept")));

    // Gives from-file a version of its own, so the register dump taken next shows that board's
    // state and not a fresh board's.
    ASSERT_EQ(simtest::RunCli("version 0a0b0c0d0e0f --device from-file").exitCode, 0);
    const std::string registers = simtest::RunCli("dump registers --device from-file").out;
    Unplug("from-file");
    Plug("from-file --again");
    EXPECT_EQ(simtest::RunCli("dump config --device from-file").out, std::string(128, '\x5A'));
    // --again brings back both the configuration EEPROM and the registers of the kept board.
    EXPECT_EQ(simtest::RunCli("dump registers --device from-file").out, registers);
}

// Refused keys include keys made only of digits, keys with a slash, keys starting with a dot, keys
// with control characters, and keys of 16 characters; a control character is echoed back escaped
// as \x1b. --serialized takes 1 to 20 printable characters, a table file must hold exactly 128
// bytes, and --again needs a kept board and excludes the other options.
TEST_F(DeviceKeysTest, BadPlugsAndUnplugsAreRefusedAndChangeNothing) {
    const std::filesystem::path shortFile = temp / "short.bin";
    // The file holds 127 bytes, one short of a configuration table.
    std::ofstream(shortFile, std::ios::binary) << std::string(127, '\0');
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"plug 1-1", "plug: a device with the key 1-1 is attached already"},
        {"plug 42", "plug: '42' is not a device key"},
        {"plug a/b", "plug: 'a/b' is not a device key"},
        {"plug .hidden", "plug: '.hidden' is not a device key"},
        {"plug \"$(printf '\\033[2Jx')\"", "plug: '\\x1b[2Jx' is not a device key"},
        {"plug sixteen-chars-xx", "is not a device key"},
        {"plug k --serialized", "plug: --serialized needs a value"},
        {"plug k --serialized 'two words'", "plug: --serialized must be 1 to 20 printable"},
        {"plug k --serialized 123456789012345678901", "not '123456789012345678901'"},
        {"plug k --config-from " + shortFile.string(),
         "holds 127 bytes, not the 128 of a configuration table"},
        {"plug k --config-from " + (temp / "none").string(), "none does not exist"},
        {"plug k --again", "plug: no board unplugged under the key k is kept"},
        {"plug --again", "plug: --again needs the KEY"},
        {"plug k --again --serialized X", "at most one of"},
        {"unplug 1-9", "unplug: no device with the key 1-9 is attached"},
        {"unplug", "unplug: expected the KEY of an attached device"},
        {"dump config --device nope",
         "dump: --device must be a decimal number from 1 to 16 or the key of an attached device, "
         "not 'nope'"},
        {"version 01 02 03 04 05 06 --device nope", "version: no device nope is attached"},
    };
    // Every case must exit with 2 and name its reason on stderr.
    for (const auto& c : cases) {
        const simtest::CliResult result = simtest::RunCli(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments;
        EXPECT_THAT(result.err, HasSubstr(c.message)) << c.arguments;
    }
    // Only 1-1 is still attached, so none of the refused commands changed anything.
    EXPECT_THAT(ShownKeys(), ElementsAre("1-1"));
    ASSERT_EQ(VivuRAZSim_Attach(kVivuRAZSimMaxDevices), 0);
    // With all places filled, a plug without arguments fails with the full message and the usage
    // hint.
    EXPECT_EQ(simtest::RunCli("plug").err,
              "vivuraz-sim: plug: 16 devices are attached already\nTry 'vivuraz-sim --help'.\n");
    // The control interface refuses a null key, and it refuses unplugging an unknown key or a null
    // key.
    EXPECT_EQ(VivuRAZSim_Plug(nullptr, nullptr), kVivuRAZErrorArgument);
    EXPECT_EQ(VivuRAZSim_Unplug("nope"), kVivuRAZErrorArgument);
    EXPECT_EQ(VivuRAZSim_Unplug(nullptr), kVivuRAZErrorArgument);
    // The sixteenth device got the key 1-16, and unplugging it frees a place for the plug below.
    EXPECT_EQ(VivuRAZSim_Unplug("1-16"), 0);
    const Bytes table(128, 0x44);
    // VivuRAZSim_Plug seats the given 128-byte table on the new board, as the dump by key shows.
    EXPECT_EQ(VivuRAZSim_Plug("api", table.data()), 0);
    EXPECT_EQ(simtest::RunCli("dump config --device api").out, std::string(128, '\x44'));
}

}  // namespace
