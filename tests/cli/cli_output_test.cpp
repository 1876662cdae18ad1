// What a script reads from morlind-cli is true: standard output holds what was asked for and
// nothing else, command lines that would mislead are refused before the device is touched, and
// answers the library gives without meaning are not passed on as data.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_fixture.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace clitest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Fixture on CliTest with helpers for a device that already holds a written configuration and
// firmware, and for checking that a command line left the device library alone.
class CliOutputTest : public CliTest {
  protected:
    // Writes example.ini and abc.bin to the simulated device and requires exit 0. A failing ASSERT
    // here ends only this helper, not the calling test.
    void WriteDevice() {
        ASSERT_EQ(Run({"write", "--config", "example.ini", "--firmware", "abc.bin"}).exitCode, 0);
        // Empties the simulator's journal, so later journal checks see only the commands the test
        // itself runs, not this setup write.
        VivuRAZSim_ClearJournal();
    }

    // Turns captured standard output into Bytes, so binary output can be compared byte for byte
    // with an EEPROM image; std::string keeps any zero bytes it holds.
    static Bytes Of(const std::string& text) { return {text.begin(), text.end()}; }

    // The device library was not even loaded.
    static void ExpectDeviceUntouched() { EXPECT_THAT(simtest::JournalLines(), IsEmpty()); }
};

// With -o - or --ini - the file alone goes to standard output: the decode goes to standard
// error, or nowhere with -q; -q with a named file prints nothing at all.
TEST_F(CliOutputTest, StandardOutputCarriesOnlyTheFileAskedFor) {
    WriteDevice();
    // The configuration EEPROM as written by WriteDevice, the reference that each output form
    // below must reproduce exactly.
    const Bytes table = ConfigEEPROM();

    // With -q and -o -, standard output must be the raw table and nothing more; any decode text
    // mixed in would make the byte comparison fail.
    const auto quiet = Run({"-q", "read", "config", "-o", "-"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(Of(quiet.out), table);
    EXPECT_THAT(quiet.err, IsEmpty());

    // Without -q the table still fills standard output alone, and the human-readable decode, with
    // its serial line, moves to standard error.
    const auto told = Run({"read", "config", "-o", "-"});
    EXPECT_EQ(Of(told.out), table);
    EXPECT_THAT(told.err, HasSubstr("serial_number:       00A1B2C3D4E5F601"));

    const auto image = Run({"-q", "read", "firmware", "-o", "-"});
    EXPECT_EQ(Of(image.out), kImageAbc);
    EXPECT_THAT(image.err, IsEmpty());

    // The INI form goes to standard output and is fed back as standard input to check -.
    // CommittedTable of that text must equal the device table, so the INI round-trips to the same
    // bytes.
    const auto ini = Run({"read", "config", "--ini", "-"});
    EXPECT_EQ(ini.exitCode, 0) << ini.err;
    const auto checked = Run({"-q", "check", "-"}, ini.out);
    EXPECT_EQ(checked.exitCode, 0) << checked.err << ini.out;
    EXPECT_EQ(CommittedTable(ini.out), table);

    // Each named-file form with -q must leave both streams empty; the files it writes are compared
    // with the device afterwards.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-q", "read", "config", "-o", "table.bin"},
          {"-q", "read", "config", "--ini", "unit.ini"},
          {"-q", "read", "firmware", "-o", "image.bin"}}) {
        // Names the failing command line in any failure message, because the loop body is shared
        // by all three.
        SCOPED_TRACE(::testing::PrintToString(words));
        const auto result = Run(words);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_THAT(result.out, IsEmpty());
        EXPECT_THAT(result.err, IsEmpty());
    }
    EXPECT_EQ(testsupport::ReadBytes(work / "table.bin"), table);
    EXPECT_EQ(testsupport::ReadBytes(work / "image.bin"), kImageAbc);
}

// Command lines that can't do what they say end with exit 1 before any device, file or input
// is touched.
TEST_F(CliOutputTest, MisleadingCommandLinesAreRefusedBeforeTheDevice) {
    // Each case pairs a command line with a part of its expected error text; all of them must end
    // with exit 1.
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {{"--json", "read", "config", "-o", "-"}, "--json keeps standard output for its lines"},
        {{"--json", "read", "config", "--ini", "-"}, "--json keeps standard output"},
        {{"--json", "read", "firmware", "-o", "-"}, "--json keeps standard output"},
        {{"--json", "table", "example.ini"}, "--json keeps standard output"},
        {{"--json", "image", "abc.bin", "-o", "-"}, "--json keeps standard output"},
        {{"read", "config", "-o", "-", "--ini", "-"}, "-o and --ini both name -"},
        {{"write", "--config", "-", "--firmware", "-"},
         "--config and --firmware both name -: standard input can feed only one of them"},
        {{"verify", "--config", "-", "--image", "-"}, "--config and --image both name -"},
        {{"verify", "--table", "-", "--firmware", "-"}, "--table and --firmware both name -"},
        {{"rom", "--config", "-", "-", "-o", "rom.bin"}, "--config and RAW both name -"},
        {{"reg", "read", "FFFF", "2"}, "ADDR FFFF and LEN 2 reach past register FFFF"},
        {{"reg", "read", "10000"}, "ADDR '10000': expected hexadecimal digits, 0 to FFFF"},
        {{"frobnicate"}, "unknown command frobnicate (the commands here: check, table"},
        {{"--json", "read", "frob"}, "unknown command frob (the commands here: config, firmware)"},
        {{"--device", "left\x1b[2J", "version"},
         "a device is named by its place, from 1, or by its key"},
        {{"log", "--since", "2026-02-30"}, "\"2026-02-30\" is not a UTC time like 2026-12-12"},
        {{"log", "--since", "2026-13-01"}, "\"2026-13-01\" is not a UTC time"},
        {{"log", "--since", "2026-12-13T25:00"}, "\"2026-12-13T25:00\" is not a UTC time"},
        {{"log", "--since", "yesterday"}, "\"yesterday\" is not a UTC time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        // Cleared before each case, so ExpectDeviceUntouched tests only this case's run.
        VivuRAZSim_ClearJournal();
        // kExampleIni is offered as standard input, so a case naming - can't be refused just for
        // lack of input.
        const auto result = Run(c.words, kExampleIni);
        EXPECT_EQ(result.exitCode, 1);
        // The message is looked for in both streams together, so the check does not depend on
        // which stream carries it.
        const std::string error = result.err + result.out;
        EXPECT_THAT(error, HasSubstr(c.error));
        ExpectDeviceUntouched();
    }
    // After all cases the work folder still holds only its two starting files: no case created an
    // output file such as rom.bin.
    EXPECT_THAT(WorkingFiles(), ElementsAre("abc.bin", "example.ini"));
}

// A library that says "done" and fills nothing is not taken for registers that hold zeros.
TEST_F(CliOutputTest, AnEmptyRegisterReadIsALibraryFailure) {
    // Every register read from now on reports success but fills nothing.
    VivuRAZSim_SetEmptyReads(kVivuRAZSimAlways);
    const auto version = Run({"version"});
    // Exit 4 with nothing on standard output: version reads 6 bytes from 07F0, and all 6 came back
    // empty, so no version is printed.
    EXPECT_EQ(version.exitCode, 4);
    EXPECT_THAT(version.out, IsEmpty());
    EXPECT_THAT(version.err, HasSubstr("device 1: the library said the register read was done but "
                                       "returned nothing for 6 of the 6 bytes from 07F0 on"));
    const auto registers = Run({"reg", "read", "10", "4"});
    EXPECT_EQ(registers.exitCode, 4);
    EXPECT_THAT(registers.out, IsEmpty());

    // With faults cleared, writing 0 to register 10 and reading it back shows that a real zero is
    // printed as data, unlike the empty read above.
    VivuRAZSim_ClearFaults();
    EXPECT_EQ(Run({"reg", "write", "10", "0"}).exitCode, 0);
    const auto zero = Run({"reg", "read", "10"});  // a register that holds 00 is read as 00
    EXPECT_EQ(zero.exitCode, 0) << zero.err;
    EXPECT_EQ(zero.out, "0010: 00\n");
}

// An hour alone is a time, as it is with its minutes.
TEST_F(CliOutputTest, LogSinceTakesAnHourAlone) {
    // Creating a pool makes the store file exist, so log has a store to open and a refused time is
    // the only way for it to fail.
    const std::string db = (work / "p.db").string();
    ASSERT_EQ(Run({"--db", db, "pool", "create", "line", "--prefix", "00A1B2", "--first", "000000",
                   "--last", "00000F"})
                  .exitCode,
              0);
    // An hour alone, an hour with minutes, and a leap-day date with a space in place of T must all
    // be taken as times.
    for (const std::string since : {"2026-12-13T03", "2026-12-13T03:16", "2028-02-29 03"}) {
        const auto log = Run({"--db", db, "log", "--since", since});
        EXPECT_EQ(log.exitCode, 0) << since << ": " << log.err;
    }
}

TEST_F(CliOutputTest, NoDeviceAttachedIsAnEmptyList) {
    // With zero devices, plain text says so in one line, and --json gives a result event alone
    // carrying a count of 0.
    VivuRAZSim_Attach(0);
    const auto devices = Run({"devices"});
    EXPECT_EQ(devices.exitCode, 0) << devices.err;
    EXPECT_EQ(devices.out, "no device attached\n");
    const auto json = Run({"--json", "devices"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_THAT(JsonEvents(json.out), ElementsAre("result"));
    EXPECT_THAT(json.out, HasSubstr("\"devices\":0"));
}

// The members a script reads: numbers as numbers, bytes as upper-case hexadecimal digits.
TEST_F(CliOutputTest, EventsGiveNumbersAsNumbersAndBytesInOneForm) {
    WriteDevice();
    // Parses each line as JSON, where a line that isn't JSON throws and fails the test, and keeps
    // the last event with the given name. With no such event it returns a null value, so every
    // check on it fails.
    const auto Last = [](const std::string& out, const std::string& name) {
        std::istringstream lines(out);
        nlohmann::json found;
        for (std::string line; std::getline(lines, line);) {
            const auto event = nlohmann::json::parse(line);
            if (event["event"] == name) {
                found = event;
            }
        }
        return found;
    };
    const auto version = Last(Run({"--json", "version"}).out, "version");
    // Six bytes read at 07F0 appear as twelve upper-case hexadecimal digits, the same string that
    // reg read 7F0 6 gives below.
    EXPECT_EQ(version["bytes"], "0175000AB2FF");
    const auto written = Last(Run({"--json", "reg", "write", "10", "A5"}).out, "register_written");
    // Address and value are JSON numbers: 0x10 is 16 and 0xA5 is 165, not the strings "10" and
    // "A5".
    EXPECT_EQ(written["address"], 0x10);
    EXPECT_EQ(written["value"], 0xA5);
    const auto registers = Last(Run({"--json", "reg", "read", "7F0", "6"}).out, "registers");
    EXPECT_EQ(registers["address"], 0x7F0);
    EXPECT_EQ(registers["bytes"], "0175000AB2FF");
    const auto firmware = Last(Run({"--json", "read", "firmware"}).out, "firmware");
    // Sum and length are numbers, and the digest is compared as the exact string given.
    EXPECT_EQ(firmware["sum"], 0x26);
    EXPECT_EQ(firmware["length"], 7);
    EXPECT_EQ(firmware["data_sha256"],
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const auto image =
        Last(Run({"--json", "image", "abc.bin", "-o", "abc.img"}).out, "file_written");
    EXPECT_EQ(image["file"], "abc.img");
    // The image command reports the same sum, 0x26, as reading the firmware back from the device.
    EXPECT_EQ(image["sum"], 0x26);
    const auto eeprom =
        Last(Run({"--json", "write", "--firmware", "abc.bin"}).out, "eeprom_written");
    // Writing only --firmware reports that EEPROM by name and a verification state of verified.
    EXPECT_EQ(eeprom["eeprom"], "firmware");
    EXPECT_EQ(eeprom["verification"], "verified");
}

}  // namespace
}  // namespace clitest
