// write, read, version, reg and devices against the real simulated controller: the exit codes
// of every fault it can fake, the calls in its journal, what the device holds afterwards, and
// the way from a device to an INI file and back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace clitest {
namespace {

using simtest::kLoad;
using simtest::kOpen;
using simtest::kUnload;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Builds one simulated-library journal line for an EEPROM access on device 1. The tests pass
// direction 1 for a write and 0 for its read-back. "Config" gives
// VivuRAZLib_Q4870_AccessConfigEEPROM, as called directly later in this file.
std::string Access(const char* eeprom, int direction, std::size_t length, int result) {
    return std::string("VivuRAZLib_Q4870_Access") + eeprom +
           "EEPROM device=1 direction=" + std::to_string(direction) +
           " length=" + std::to_string(length) + " -> " + std::to_string(result);
}

class CliDeviceTest : public CliTest {};

// The 128-byte table goes first, then the 7-byte image built from "abc". Each is written and then
// read back before the next starts.
TEST_F(CliDeviceTest, WriteSendsTheTableThenTheImageEachReadBack) {
    const auto result = Run({"write", "--config", "example.ini", "--firmware", "abc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "device 1: configuration written, read back and verified\n"
              "device 1: firmware written, read back and verified\n");
    // The library is opened once and unloaded last, so a single session carries both EEPROMs.
    EXPECT_THAT(simtest::JournalLines(),
                ElementsAre(kLoad, kOpen, Access("Config", 1, 128, 0), Access("Config", 0, 128, 0),
                            Access("Firmware", 1, 7, 0), Access("Firmware", 0, 7, 0), kUnload));
    EXPECT_EQ(ConfigEEPROM(), CommittedTable(kExampleIni));
    EXPECT_EQ(FirmwareEEPROM(7), kImageAbc);
    // No working file of the desktop program: no TempBinData.bin, no ROM image, no history.
    EXPECT_THAT(WorkingFiles(), ElementsAre("abc.bin", "example.ini"));
}

// Every case runs with --no-verify, so the journal holds only writes between open and unload. The
// journal is cleared before each case so that only that case's calls are compared. "--firmware -"
// takes the image from standard input, "abc" here.
TEST_F(CliDeviceTest, WhatIsWrittenFollowsTheOptions) {
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> writes;  // the EEPROM writes in the journal
    } cases[] = {
        {{"--config", "example.ini"}, {Access("Config", 1, 128, 0)}},
        {{"--erase-config", "--firmware", "abc.bin"},
         {Access("Config", 1, 128, 0), Access("Firmware", 1, 7, 0)}},
        {{"--firmware", "-"}, {Access("Firmware", 1, 7, 0)}},
        {{"--set", "vendor_id=1234", "--config", "example.ini"}, {Access("Config", 1, 128, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        VivuRAZSim_ClearJournal();
        std::vector<std::string> words = {"write", "--no-verify"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(Run(words, "abc").exitCode, 0);
        std::vector<std::string> journal = {kLoad, kOpen};
        journal.insert(journal.end(), c.writes.begin(), c.writes.end());
        journal.push_back(kUnload);
        EXPECT_EQ(simtest::JournalLines(), journal);
    }
    // The device keeps the last case's table. The vendor ID is stored low byte first from offset
    // 116, so 1234 puts 0x34 at 116, just as the example's E1D0 dumps as "074 D0 E1".
    EXPECT_EQ(ConfigEEPROM()[116], 0x34);  // the last: vendor ID 1234 from --set
    // Exit 1, a command-line error: nothing to write at all, or --erase-config combined with a
    // table source.
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"write"},
          {"write", "--erase-config", "--set", "vendor_id=1"},
          {"write", "--erase-config", "--config", "example.ini"}}) {
        EXPECT_EQ(Run(refused).exitCode, 1) << ::testing::PrintToString(refused);
    }
}

// The hex dump line shows offset 0x74 = 116 holding the vendor ID low byte first. An empty journal
// proves the library was never loaded.
TEST_F(CliDeviceTest, DryRunShowsTheBytesAndTouchesNoDevice) {
    VivuRAZSim_ClearJournal();
    const auto result =
        Run({"write", "--dry-run", "--config", "example.ini", "--firmware", "abc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("074     D0 E1"));
    EXPECT_THAT(result.out,
                HasSubstr("7 bytes (3 data bytes), sum 0x26, SHA-256 "
                          "3359a0a30a8bec214387738bebeb35b4412a84276dd95c58b565ad41929dc814"));
    EXPECT_THAT(simtest::JournalLines(), IsEmpty());
}

// --set values overlay the INI's fields by the same rules, after the file is read. Keys match
// without regard to case (HIGHEST_SPEED). The UTF-8 "é" from the command line is stored as the
// single byte 0xE9 at offset 27 of the manufacturer string that starts at 24.
TEST_F(CliDeviceTest, SetOverridesAFieldByTheIniRules) {
    const auto accepted = Run({"write", "--config", "example.ini", "--set",
                               "manufacturer_string=Caf\xC3\xA9", "--set", "HIGHEST_SPEED=super"});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    const Bytes table = ConfigEEPROM();
    EXPECT_EQ(Bytes(table.begin() + 24, table.begin() + 29), (Bytes{'C', 'a', 'f', 0xE9, 0xFF}));
    // HIGHEST_SPEED=super lands as code 0x02 at offset 124.
    EXPECT_EQ(table[124], 0x02);

    // Values the INI rules refuse exit 2. A word without "=" is a command-line error and exits 1.
    const struct {
        std::string set;
        int exitCode;
        std::string error;
    } refused[] = {
        {"vendor_id=12G4", 2,
         "--set vendor_id=12G4: Vendor ID is invalid ! (Character in the range 0~9 and A~F)"},
        {"serial_number=0123", 2,
         "--set serial_number=0123: Serial Number is invalid ! (From 12 to 20 characters)"},
        {"product_string=\xE2\x82\xAC", 2,
         "--set product_string=\xE2\x82\xAC: the character U+20AC has no one-byte form, so no "
         "field can hold it"},
        {"colour=red", 1, "--set colour=red: expected FIELD=VALUE"},
        // The value came from the command line, not from an INI file.
        {"power_mode=bus", 2,
         "morlind-cli: --set power_mode=bus: \"Power Mode\" : Unknown Choice ! (the choices: "
         "self)\n"},
    };
    // Each refused --set is tried alone against the same example file, so only that value can
    // cause the refusal.
    for (const auto& c : refused) {
        const auto result = Run({"write", "--config", "example.ini", "--set", c.set});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.set;
        EXPECT_THAT(result.err, HasSubstr(c.error));
    }
}

// Each fault of the simulated library, with the exit code, the message and the calls made: the
// firmware is still written after a configuration that failed, as the desktop program does.
TEST_F(CliDeviceTest, EachFaultGivesItsExitCode) {
    // The last field is the access just before the unload, which shows whether the firmware step
    // still ran after a configuration fault.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> options;
        int exitCode;
        std::string error;
        std::string firmwareRead;  // the journal's last access before the unload
    } cases[] = {
        {"config write refused",
         [] { VivuRAZSim_SetFault(kVivuRAZSimConfig, 5, 1); },
         {},
         4,
         "device 1: the library refused to write the configuration (status 5)",
         Access("Firmware", 0, 7, 0)},
        {"device gone during the config write",
         [] { VivuRAZSim_SetFault(kVivuRAZSimConfig, -2, 1); },
         {},
         3,
         "device 1 is no longer attached: the library could not write the configuration "
         "(status -2)",
         Access("Firmware", 0, 7, 0)},
        {"config byte changed",
         [] { VivuRAZSim_SetCorruptWrite(kVivuRAZSimConfig, 3, 1); },
         {},
         5,
         "device 1: the configuration read back differs from what was written at byte 3 "
         "(wrote 0xFF, read 0xFE)",
         Access("Firmware", 0, 7, 0)},
        {"firmware cut short",
         [] { VivuRAZSim_SetShortWrite(kVivuRAZSimFirmware, 3, 1); },
         {},
         5,
         "device 1: the firmware read back differs from what was written at byte 3",
         Access("Firmware", 0, 7, 0)},
        {"config can't be read back",
         [] { VivuRAZSim_SetReadbackFault(kVivuRAZSimConfig, -9, 1); },
         {},
         6,
         "device 1: the configuration was written but can't be read back to verify it "
         "(status -9)",
         Access("Firmware", 0, 7, 0)},
        {"unverified on request",
         [] { VivuRAZSim_SetReadbackFault(kVivuRAZSimConfig, -9, 1); },
         {"--no-verify"},
         0,
         "",
         Access("Firmware", 1, 7, 0)},
        {"no device",
         [] { VivuRAZSim_Attach(0); },
         {},
         3,
         "no device is attached",
         "VivuRAZLib_OpenDev count=0 device=0 -> 0"},
        {"library can't open",
         [] { VivuRAZSim_SetFault(kVivuRAZSimOpen, -1, 1); },
         {},
         3,
         "the device library can't open its devices (status -1)",
         "VivuRAZLib_OpenDev count=1 device=1 -> -1"},
        {"no second device",
         [] {},
         {"--device", "2"},
         3,
         "device 2: not attached (1 device attached)",
         kOpen},
    };
    // The simulator is reset and its journal re-enabled for each case, so faults and calls don't
    // carry over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VivuRAZSim_Reset();
        VivuRAZSim_SetJournal(1);
        c.arrange();
        std::vector<std::string> words = {"write", "--config", "example.ini", "--firmware",
                                          "abc.bin"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        // The exit codes seen here: 3 for no device or a device gone, 4 for a refused write, 5 for
        // differing bytes, 6 for an unverified read-back, and 0 under --no-verify.
        const auto result = Run(words);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // The --no-verify case expects no error text, so an empty string skips the check.
        if (!c.error.empty()) {
            EXPECT_THAT(result.err, HasSubstr(c.error));
        }
        const auto journal = simtest::JournalLines();
        // Guards the size - 2 index below.
        ASSERT_GE(journal.size(), 2u);
        // When opening fails, the last line before the unload is OpenDev and no EEPROM is
        // accessed. Under --no-verify it is the firmware write, since no read-back follows.
        EXPECT_EQ(journal[journal.size() - 2], c.firmwareRead);
        EXPECT_EQ(journal.back(), kUnload);
    }
}

// Firmware byte 0 is corrupted, so the configuration verifies and the firmware differs, giving
// exit 5. Both writes still emit an event before the final result.
TEST_F(CliDeviceTest, JsonLinesEndWithTheResult) {
    VivuRAZSim_SetCorruptWrite(kVivuRAZSimFirmware, 0, 1);
    const auto result =
        Run({"--json", "write", "--config", "example.ini", "--firmware", "abc.bin"});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_THAT(JsonEvents(result.out), ElementsAre("eeprom_written", "eeprom_written", "result"));
    EXPECT_THAT(result.out, HasSubstr("\"verification\":\"differs\""));
    EXPECT_THAT(result.out, HasSubstr("\"exit_code\":5"));
    EXPECT_THAT(result.out, HasSubstr("\"ok\":false"));
    // In JSON mode the failure goes to standard output as the result event, leaving standard error
    // empty.
    EXPECT_THAT(result.err, IsEmpty());

    // -q suppresses the success lines entirely.
    const auto quiet = Run({"-q", "write", "--config", "example.ini"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_THAT(quiet.out, IsEmpty());
}

// Device, INI file, an edit, and back to the device: the file read back reproduces the table.
TEST_F(CliDeviceTest, ReadConfigGivesAnIniFileThatWritesTheSameTable) {
    // Round trip: the table written from example.ini is read back as an INI. The check command
    // accepts that file, and it commits to the very bytes on the device.
    ASSERT_EQ(Run({"write", "--config", "example.ini"}).exitCode, 0);
    const Bytes written = ConfigEEPROM();
    const auto read = Run({"read", "config", "--ini", "back.ini"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_THAT(read.out, HasSubstr("product_string:      BR4870-Bridge"));
    EXPECT_EQ(Run({"check", "back.ini"}).exitCode, 0);
    EXPECT_EQ(CommittedTable(testsupport::ReadText(work / "back.ini")), written);

    // The reset returns the device to erased, so the next write from back.ini alone must reproduce
    // the table.
    VivuRAZSim_Reset();
    ASSERT_EQ(Run({"write", "--config", "back.ini"}).exitCode, 0);
    EXPECT_EQ(ConfigEEPROM(), written);
    ASSERT_EQ(Run({"write", "--config", "back.ini", "--set", "product_id=4871"}).exitCode, 0);
    // product_id 4871 is stored low byte first at 118, giving 0x71.
    EXPECT_EQ(ConfigEEPROM()[118], 0x71);

    // -o saves the raw 128 bytes rather than an INI.
    EXPECT_EQ(Run({"read", "config", "-o", "table.bin"}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadBytes(work / "table.bin"), ConfigEEPROM());
}

// The simulator starts erased. Exit 2 comes with the state still printed, each invalid field
// listed, and no erased.ini left behind.
TEST_F(CliDeviceTest, ReadConfigSaysWhatIsWrongFieldByField) {
    const auto erased = Run({"read", "config", "--ini", "erased.ini"});
    EXPECT_EQ(erased.exitCode, 2);
    EXPECT_THAT(erased.out, HasSubstr("state:               erased"));
    EXPECT_THAT(erased.err, HasSubstr("the configuration (erased) can't be written as an INI"));
    EXPECT_THAT(erased.err, HasSubstr("serial_number: Serial Number is invalid !"));
    EXPECT_THAT(erased.err, HasSubstr("highest_speed: code 0xFF is none of"));
    EXPECT_THAT(WorkingFiles(), ElementsAre("abc.bin", "example.ini"));

    // The right fields with a wrong checksum: said so, and the INI file gives a sealed table.
    Bytes table = CommittedTable(kExampleIni);
    // Flipping every bit of byte 127 makes it differ from the checksum while the fields stay
    // right.
    table[127] ^= 0xFF;
    // The table is written straight through the library (direction 1, 128 bytes), bypassing the
    // CLI, which would seal it.
    VivuRAZLib_Load();
    ASSERT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(1, 1, table.data(), 128), 0);
    // A wrong checksum alone still exits 0, with a warning. The INI written then commits to the
    // properly sealed example table.
    const auto unsealed = Run({"read", "config", "--ini", "fixed.ini"});
    EXPECT_EQ(unsealed.exitCode, 0) << unsealed.err;
    EXPECT_THAT(unsealed.out, HasSubstr("corrupt (byte 127 is not the checksum)"));
    EXPECT_THAT(unsealed.err, HasSubstr("warning: device 1: the configuration is corrupt"));
    EXPECT_EQ(CommittedTable(testsupport::ReadText(work / "fixed.ini")),
              CommittedTable(kExampleIni));
}

TEST_F(CliDeviceTest, ReadFirmwareVersionRegistersAndDevices) {
    // An erased firmware EEPROM is reported with exit 0. Asking to save it exits 2 and creates no
    // file.
    const auto erased = Run({"read", "firmware"});
    EXPECT_EQ(erased.exitCode, 0) << erased.err;
    EXPECT_EQ(erased.out, "device 1: the firmware EEPROM is erased and holds no image\n");
    const auto erasedToFile = Run({"read", "firmware", "-o", "image.bin"});
    EXPECT_EQ(erasedToFile.exitCode, 2);
    EXPECT_THAT(erasedToFile.err, HasSubstr("holds no image, so image.bin is not written"));
    EXPECT_THAT(WorkingFiles(), Not(Contains("image.bin")));
    ASSERT_EQ(Run({"write", "--firmware", "abc.bin"}).exitCode, 0);
    const auto firmware = Run({"read", "firmware", "-o", "image.bin"});
    // The image's SHA-256, and its data part's, which sha256sum of the raw file gives.
    EXPECT_THAT(firmware.out, HasSubstr("7 bytes (3 data bytes), sum 0x26"));
    EXPECT_THAT(firmware.out, HasSubstr("(of the data: ba7816bf8f01cfea414140de5dae2223b00361a3"
                                        "96177a9cb410ff61f20015ad)"));
    EXPECT_THAT(firmware.out, HasSubstr(", intact"));
    EXPECT_EQ(testsupport::ReadBytes(work / "image.bin"), kImageAbc);

    // The version command prints six bytes in lower case. Reading six registers from 7F0 shows the
    // same bytes in upper case.
    EXPECT_EQ(Run({"version"}).out, "01 75 00 0a b2 ff\n");
    // Register addresses are hex with or without 0x: "0x10" written and "10" read name the same
    // register 0010.
    EXPECT_EQ(Run({"reg", "write", "0x10", "a5"}).exitCode, 0);
    EXPECT_EQ(Run({"reg", "read", "7F0", "6"}).out, "07F0: 01 75 00 0A B2 FF\n");
    EXPECT_EQ(Run({"reg", "read", "10"}).out, "0010: A5\n");

    // With two devices, only device 2 gets the table. The listing shows device 1 still erased and
    // device 2 sealed, each with its key.
    VivuRAZSim_Attach(2);
    ASSERT_EQ(Run({"--device", "2", "write", "--config", "example.ini"}).exitCode, 0);
    const auto devices = Run({"devices"});
    EXPECT_EQ(devices.exitCode, 0) << devices.err;
    EXPECT_THAT(devices.out, HasSubstr("device 1, key 1-1\nstate:               erased"));
    EXPECT_THAT(devices.out, HasSubstr("device 2, key 1-2\nstate:               sealed"));
    EXPECT_THAT(Run({"--device", "2", "version"}).out, HasSubstr("01 75 00 0a b2 ff"));
}

// A board keeps its key while others come and go; its place in the list does not.
TEST_F(CliDeviceTest, DeviceKeyPicksTheBoardWhereverItIsListed) {
    // Starts from no devices and plugs two erased boards by key, so "right" is listed second and
    // written as device 2.
    VivuRAZSim_Attach(0);
    const std::vector<std::uint8_t> erased(128, 0xFF);
    ASSERT_EQ(VivuRAZSim_Plug("left", erased.data()), 0);
    ASSERT_EQ(VivuRAZSim_Plug("right", erased.data()), 0);
    const auto written = Run({"--json", "write", "--config", "example.ini", "--device", "right"});
    ASSERT_EQ(written.exitCode, 0) << written.out;
    EXPECT_THAT(written.out, HasSubstr("\"device\":2,\"eeprom\":\"config\""));
    EXPECT_THAT(written.out, HasSubstr("\"key\":\"right\""));
    // Unplugging "left" makes "right" the first listed. The key still finds the board written
    // above.
    ASSERT_EQ(VivuRAZSim_Unplug("left"), 0);
    // "right" is now the first listed, and still the board written.
    const auto read = Run({"read", "config", "--device", "right"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_THAT(read.out,
                AllOf(HasSubstr("device right: configuration EEPROM"), HasSubstr("BR4870-Bridge")));
    EXPECT_EQ(ConfigEEPROM(1), CommittedTable(kExampleIni));
    const auto version = Run({"--json", "version", "--device", "right"});
    std::istringstream lines(version.out);
    // Starts as an empty object so the loop condition's value() lookup works before any line is
    // parsed. The loop stops right after parsing the version event.
    nlohmann::json event = nlohmann::json::object();
    for (std::string line; std::getline(lines, line) && event.value("event", "") != "version";) {
        event = nlohmann::json::parse(line);
    }
    // The JSON event reports the board's current place, 1, next to its unchanged key.
    EXPECT_EQ(event["device"], 1);
    EXPECT_EQ(event["key"], "right");

    // An unknown key exits 3 and lists the attached keys. Malformed names exit 1: a control
    // character, a negative number, a 16-letter name, or a place too large.
    const struct {
        std::vector<std::string> words;
        int exitCode;
        std::string message;
    } refusals[] = {
        {{"version", "--device", "left"}, 3, "device left: not attached (attached: right)"},
        {{"write", "--firmware", "abc.bin", "--device", "left"},
         3,
         "device left: not attached (attached: right)"},
        {{"verify", "--firmware", "abc.bin", "--device", "1-9"},
         3,
         "device 1-9: not attached (attached: right)"},
        {{"reg", "read", "7F0", "--device", "a\x1b[2J"}, 1, "a device is named by its place"},
        {{"version", "--device", "-1"}, 1, "a device is named by its place"},
        {{"version", "--device", "sixteen-letters1"}, 1, "a device is named by its place"},
        {{"version", "--device", "1234567"}, 1, "a device's place is a number from 1"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const auto result = Run(c.words);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_THAT(result.err, HasSubstr(c.message));
        // No escape byte from the device name is echoed back to the terminal.
        EXPECT_THAT(result.err, Not(HasSubstr("\x1b")));
    }
    // With every board unplugged, the refusal says no device is attached at all.
    ASSERT_EQ(VivuRAZSim_Unplug("right"), 0);
    EXPECT_THAT(Run({"version", "--device", "right"}).err,
                HasSubstr("device right: not attached (no device is attached)"));
}

}  // namespace
}  // namespace clitest
