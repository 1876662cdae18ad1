// verify against the real simulated controller: a device that matches, each field that
// differs, a firmware byte changed or cut short, a library that can't read back, fields left
// out, and that nothing is ever written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "vivuraz/vivuraz_sim.h"

namespace clitest {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Fixture over CliTest whose helpers put a known device in place with write, then let each test
// run verify and check its exit code, its JSON events and the simulator's journal.
class CliVerifyTest : public CliTest {
  protected:
    // Writes the example configuration (with `sets` over it) and the abc firmware, unchecked.
    void WriteDevice(const std::vector<std::string>& sets = {}) {
        std::vector<std::string> words = {"write",       "--no-verify", "--config",
                                          "example.ini", "--firmware",  "abc.bin"};
        for (const std::string& set : sets) {
            // Each set becomes its own word pair: {"vendor_id=1234"} appends "--set",
            // "vendor_id=1234" after "abc.bin".
            words.insert(words.end(), {"--set", set});
        }
        const auto written = Run(words);
        // An ASSERT in a void helper returns from the helper only; the failure is recorded but the
        // calling test goes on.
        ASSERT_EQ(written.exitCode, 0) << written.err;
        // With the journal cleared after the write, whatever ExpectNoWrite later finds comes from
        // the verify run alone.
        VivuRAZSim_ClearJournal();
    }

    // The events after the start event.
    static std::vector<nlohmann::json> Events(const std::string& out) {
        std::vector<nlohmann::json> events;
        std::istringstream lines(out);
        // Each output line must be one JSON object; nlohmann::json::parse throws on any line that
        // is not, a blank line included.
        for (std::string line; std::getline(lines, line);) {
            events.push_back(nlohmann::json::parse(line));
        }
        EXPECT_FALSE(events.empty());
        if (!events.empty()) {
            EXPECT_EQ(events.front()["event"], "start");
            // Dropping the start event lets callers index verify's own events from 0.
            events.erase(events.begin());
        }
        return events;
    }

    // The journal holds reads only: verify writes nothing.
    static void ExpectNoWrite() {
        for (const std::string& line : simtest::JournalLines()) {
            // Entries with direction=1 are writes, as in the AccessConfigEEPROM(1, 1, ...) call
            // below; reads carry direction=0.
            EXPECT_THAT(line, Not(HasSubstr("direction=1"))) << line;
        }
    }
};

TEST_F(CliVerifyTest, AMatchingDeviceIsVerifiedEepromByEeprom) {
    WriteDevice();
    const auto result = Run({"verify", "--config", "example.ini", "--firmware", "abc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // 128 bytes is the whole configuration table, 7 bytes the abc firmware.
    EXPECT_EQ(result.out,
              "device 1: configuration verified (128 bytes match)\n"
              "device 1: firmware verified (7 bytes match)\n");
    ExpectNoWrite();

    // The image comes from standard input ("-") this time; with --json the output is the start
    // event, one verified event per EEPROM and the result.
    const auto json = Run({"--json", "verify", "--config", "example.ini", "--image", "-"},
                          std::string(kImageAbc.begin(), kImageAbc.end()));
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const auto events = Events(json.out);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["event"], "verified");
    EXPECT_EQ(events[0]["eeprom"], "config");
    EXPECT_EQ(events[1]["event"], "verified");
    EXPECT_EQ(events[1]["eeprom"], "firmware");
    EXPECT_EQ(events[2]["event"], "result");
    EXPECT_EQ(events[2]["exit_code"], 0);
    EXPECT_EQ(events[2]["verified"], true);
}

// Each field written otherwise is named with its offset and both values; the checksum, which
// covers every field but the reserved bytes, differs with it.
TEST_F(CliVerifyTest, EachDifferingFieldIsNamed) {
    // Per case: the --set written, the field verify must name, its byte offset in the 128-byte
    // table and the found value in hex, left empty where not checked; vendor_id=1234 is found as
    // "3412", its low byte first at offset 116.
    const struct {
        std::string set;
        std::string field;
        std::size_t offset;
        std::string found;
    } cases[] = {
        {"vendor_id=1234", "vendor_id", 116, "3412"},
        {"product_id=0001", "product_id", 118, "0100"},
        {"device_revision=0999", "device_revision", 120, "9909"},
        {"serial_number=00A1B2C3D4E5F602", "serial_number", 4,
         "30304131423243334434453546363032FFFFFFFF"},
        {"manufacturer_string=Brelcon", "manufacturer_string", 24, ""},
        {"product_string=BR4870-Bridgf", "product_string", 68, ""},
        {"highest_speed=full", "highest_speed", 124, "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        WriteDevice({c.set});
        const auto result = Run({"--json", "verify", "--config", "example.ini"});
        EXPECT_EQ(result.exitCode, 5) << result.err;
        const auto events = Events(result.out);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0]["event"], "differs");
        const nlohmann::json& fields = events[0]["fields"];
        // Two fields differ: the one that was set and the checksum.
        ASSERT_EQ(fields.size(), 2u) << fields.dump();
        EXPECT_EQ(fields[0]["field"], c.field);
        EXPECT_EQ(fields[0]["offset"], c.offset);
        if (!c.found.empty()) {
            EXPECT_EQ(fields[0]["found"], c.found);
        }
        EXPECT_EQ(fields[1]["field"], "checksum");
        // Exit code 5 marks a device that differs.
        EXPECT_EQ(events[1]["exit_code"], 5);
        ExpectNoWrite();
    }
    // The device still holds the last case, highest_speed=full, so the text output reports
    // expected 01, found 00 at byte 124.
    const auto text = Run({"verify", "--config", "example.ini"});
    EXPECT_EQ(text.exitCode, 5);
    EXPECT_THAT(text.out, AllOf(HasSubstr("device 1: the configuration EEPROM differs in 2 fields"),
                                HasSubstr("highest_speed at byte 124: expected 01, found 00")));
    // The difference is also reported on standard error.
    EXPECT_THAT(text.err, HasSubstr("device 1: the configuration EEPROM differs"));
}

TEST_F(CliVerifyTest, IgnoringAFieldComparesEverythingElse) {
    WriteDevice({"serial_number=00A1B2C3D4E5F699"});
    EXPECT_EQ(Run({"verify", "--config", "example.ini"}).exitCode, 5);
    const auto ignored = Run({"verify", "--config", "example.ini", "--ignore", "serial_number"});
    EXPECT_EQ(ignored.exitCode, 0) << ignored.out << ignored.err;

    // The device's checksum must still fit its own bytes.
    VivuRAZLib_Load();
    // Byte 127's low bit is flipped and the table written straight through the library, bypassing
    // the CLI, so with serial_number ignored the first field reported is the checksum.
    Bytes table = ConfigEEPROM();
    table[127] ^= 0x01;
    ASSERT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(1, 1, table.data(), 128), 0);
    const auto broken =
        Run({"--json", "verify", "--config", "example.ini", "--ignore", "serial_number"});
    EXPECT_EQ(broken.exitCode, 5);
    EXPECT_EQ(Events(broken.out)[0]["fields"][0]["field"], "checksum");

    // Other fields still count.
    WriteDevice({"serial_number=00A1B2C3D4E5F699", "vendor_id=1234"});
    // Only serial_number is ignored, so the vendor_id written as 1234 is still reported at byte
    // 116.
    const auto other = Run({"verify", "--config", "example.ini", "--ignore", "serial_number"});
    EXPECT_EQ(other.exitCode, 5);
    EXPECT_THAT(other.out, HasSubstr("vendor_id at byte 116"));

    const auto unknown = Run({"verify", "--config", "example.ini", "--ignore", "colour"});
    // An unknown field is a usage error (exit 1), and the message lists the field names.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(unknown.err, HasSubstr("--ignore colour: no such field; the fields are reserved, "
                                       "serial_number,"));
}

TEST_F(CliVerifyTest, AFirmwareThatDiffersGivesItsFirstOffsetAndCount) {
    const struct {
        const char* name;
        // arrange sets a simulator fault before the write; first and count are the expected first
        // differing offset and number of differing bytes, found the byte read at first.
        std::function<void()> arrange;
        std::size_t first;
        std::size_t count;
        int found;
    } cases[] = {
        {"one byte changed", [] { VivuRAZSim_SetCorruptWrite(kVivuRAZSimFirmware, 3, 1); }, 3, 1,
         0x63},
        {"cut short", [] { VivuRAZSim_SetShortWrite(kVivuRAZSimFirmware, 3, 1); }, 3, 4, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset simulator with the journal switched on, so the previous
        // case's fault is gone and ExpectNoWrite has entries to check.
        VivuRAZSim_Reset();
        VivuRAZSim_SetJournal(1);
        c.arrange();
        WriteDevice();
        const auto result = Run({"--json", "verify", "--firmware", "abc.bin"});
        EXPECT_EQ(result.exitCode, 5) << result.err;
        const auto events = Events(result.out);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0]["event"], "differs");
        EXPECT_EQ(events[0]["eeprom"], "firmware");
        EXPECT_EQ(events[0]["first_difference"], c.first);
        // A changed byte at 3 gives 1 of 7, found 0x63 against the image's 0x62; the short write
        // leaves bytes 3 to 6 reading 0xFF, 4 of 7.
        EXPECT_EQ(events[0]["differing_bytes"], c.count);
        EXPECT_EQ(events[0]["found"], c.found);
        // Only configuration differences carry a field list.
        EXPECT_FALSE(events[0].contains("fields"));
        ExpectNoWrite();
    }
    // This run sees the device left by the last case, the short write, hence found 0xFF and 4 of
    // 7.
    const auto text = Run({"verify", "--firmware", "abc.bin"});
    EXPECT_THAT(text.out, HasSubstr("device 1: the firmware EEPROM differs from the image at byte "
                                    "3 (expected 0x62, found 0xFF); 4 of 7 bytes differ"));
}

TEST_F(CliVerifyTest, ALibraryThatCannotReadBackIsNotVerified) {
    WriteDevice();
    // The configuration's read-back fails with status -9; exit code 6 marks a part that could not
    // be verified, while the firmware is still compared.
    VivuRAZSim_SetReadbackFault(kVivuRAZSimConfig, -9, 1);
    const auto result =
        Run({"--json", "verify", "--config", "example.ini", "--firmware", "abc.bin"});
    EXPECT_EQ(result.exitCode, 6);
    const auto events = Events(result.out);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["event"], "not_verified");
    EXPECT_EQ(events[0]["read_status"], -9);
    EXPECT_EQ(events[1]["event"], "verified");  // the firmware is still compared
    EXPECT_EQ(events[2]["exit_code"], 6);
    EXPECT_THAT(events[2]["error"].get<std::string>(),
                HasSubstr("device 1: the configuration EEPROM can't be read back to verify it "
                          "(status -9)"));
}

TEST_F(CliVerifyTest, WhatToCompareComesFromTheOptions) {
    WriteDevice();
    // A 127-byte table is one byte short of the 128 a configuration table must be.
    testsupport::WriteBytes(work / "short.tbl", Bytes(127, 0xFF));
    const struct {
        std::vector<std::string> words;
        int exitCode;
        std::string error;
    } cases[] = {
        {{"verify"}, 1, "nothing to verify"},
        {{"verify", "--config", "example.ini", "--table", "t.bin"}, 1, "excludes"},
        {{"verify", "--firmware", "abc.bin", "--image", "abc.bin"}, 1, "excludes"},
        {{"verify", "--table", "short.tbl"}, 2, "short.tbl: a configuration table is 128 bytes"},
        {{"verify", "--image", "abc.bin"}, 2, "abc.bin: not a firmware image"},
        {{"verify", "--device", "2", "--firmware", "abc.bin"}, 3, "device 2: not attached"},
    };
    // Exit codes here: 1 for wrong or conflicting options, 2 for an unusable input file, 3 for a
    // device that is not attached.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const auto result = Run(c.words);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.error));
    }
    // A table built from the example INI matches what was written, so verifying from it exits 0.
    testsupport::WriteBytes(work / "good.tbl", CommittedTable(kExampleIni));
    EXPECT_EQ(Run({"verify", "--table", "good.tbl"}).exitCode, 0);
    // The --set gives vendor_id the value E1D0, which must equal what the device holds for verify
    // to exit 0.
    EXPECT_EQ(Run({"verify", "--set", "vendor_id=E1D0", "--config", "example.ini"}).exitCode, 0);
}

}  // namespace
}  // namespace clitest
