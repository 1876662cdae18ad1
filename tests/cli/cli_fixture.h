#pragma once

// morlind-cli run as a process, as a script runs it, in a fresh working folder and against the
// real simulated controller in a fresh state folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/vivuraz/sim_fixture.h"

namespace clitest {

using Bytes = std::vector<std::uint8_t>;

// The example file of the README's session.
inline const std::string kExampleIni =
    "[usb_config]\r\nvendor_id = E1D0\r\nproduct_id = 4870\r\ndevice_revision = 0210\r\n"
    "serial_number = 00A1B2C3D4E5F601\r\nmanufacturer_string = Brelcom\r\n"
    "product_string = BR4870-Bridge\r\nhighest_speed = High";

inline const Bytes kRawAbc = {0x61, 0x62, 0x63};
inline const Bytes kImageAbc = {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};

class CliTest : public simtest::SimTest {
  protected:
    CliTest();
    // Every --json run's output is checked against the events' schema.
    void TearDown() override;

    testsupport::ProgramResult Run(const std::vector<std::string>& arguments,
                                   const std::string& input = "");

    // The sealed table the desktop commit builds from the INI text.
    static Bytes CommittedTable(const std::string& ini);

    // What device 1 holds, read through the library.
    static Bytes ConfigEEPROM(std::int32_t device = 1);
    static Bytes FirmwareEEPROM(std::size_t length, std::int32_t device = 1);

    // The names in the working folder.
    std::vector<std::string> WorkingFiles() const;

    testsupport::TempDir work;
    testsupport::ScopedCurrentDir inWork{work.path()};

  private:
    std::string jsonRuns;  // one {"arguments", "out"} line per --json run
};

// Checks the --json runs (lines of {"arguments": [...], "out": "..."}) against the events'
// schema with python3-jsonschema; what is wrong, or "" when every event holds.
std::string EventSchemaProblems(const std::string& runs);

// Every line of the output parses as JSON, the first is the start event; the names of the
// events after it, the last the result.
std::vector<std::string> JsonEvents(const std::string& out);

}  // namespace clitest
