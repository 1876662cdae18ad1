#pragma once

// Verify: reads a device's EEPROMs and compares them with a configuration table and/or a
// firmware image, writing nothing.
//
// Outcomes of each EEPROM's check (EepromCheck::match):
//   Match::Matches      every compared byte is the one expected
//   Match::Differs      some are not: `firstDifference`, `differingBytes` and, for the
//                       configuration, `areas` (every differing field) say which
//   Match::NotVerified  the library could not read the EEPROM back (`readStatus`): nothing was
//                       compared, and nothing may be taken as verified
// The configuration is checked first, then the firmware; a failed read of one does not stop
// the other.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_table.h"
#include "platform/problem.h"
#include "programming/device_session.h"
#include "programming/download.h"

namespace programming {

struct VerifyRequest {
    std::optional<config::ConfigTable> table;
    std::optional<std::vector<std::uint8_t>> image;
    // Table areas left out of the comparison, by the names of config::TableAreas() (the INI
    // keys, "reserved", "marker", "checksum"). When a field under the checksum is left out, the
    // device's checksum is checked against its own bytes instead of the expected table's.
    std::vector<std::string> ignored;
};

enum class Match { Matches, Differs, NotVerified };

// A table area whose bytes differ: all of its bytes as expected and as found.
struct AreaDifference {
    std::string_view area;
    std::size_t offset = 0;
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> found;
};

struct EepromCheck {
    Eeprom eeprom = Eeprom::Config;
    Match match = Match::Matches;
    Status readStatus = 0;            // NotVerified: the read's status
    std::size_t length = 0;           // bytes read and compared
    std::size_t firstDifference = 0;  // Differs: the first differing offset
    std::size_t differingBytes = 0;   // Differs: how many compared bytes differ
    std::uint8_t expectedByte = 0;    // Differs: the bytes at firstDifference
    std::uint8_t foundByte = 0;
    std::vector<AreaDifference> areas;  // Differs, configuration: each differing area in order
    std::chrono::nanoseconds took{0};   // the read and the comparison
};

struct VerifyReport {
    std::vector<EepromCheck> checks;  // the configuration's first, when both were asked for
};

// Whether `area` names a table area that can be left out; InputRefused names the field and
// the names there are otherwise.
platform::Result<void> CheckIgnorable(std::string_view area);

// Reads and compares on the session's open device. The request's ignored names must have
// passed CheckIgnorable. One check per EEPROM asked for, each with an outcome listed above; no
// checks when the request holds neither table nor image. Nothing else can fail.
VerifyReport Verify(const DeviceSession& session, const VerifyRequest& request);

}  // namespace programming
