/*
 * Reads the configuration table and the firmware image back from the device and compares them with
 * what the request expects, making one timed EepromCheck for each EEPROM present in the request.
 * For the table, Expectation first copies the device's own bytes into every ignored area and
 * reseals the checksum where needed, so those areas never count as differences. CheckIgnorable
 * checks area names against TableAreas.
 */
#include "programming/verify.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "config/table_decode.h"

namespace programming {
namespace {

using Clock = std::chrono::steady_clock;

bool Ignored(const VerifyRequest& request, std::string_view area) {
    return std::find(request.ignored.begin(), request.ignored.end(), area) != request.ignored.end();
}

// Counts the differing bytes and keeps the first.
void Compare(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> found,
             EepromCheck& check) {
    check.length = expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // A read shorter than expected is compared as if padded with zeros, so each missing byte
        // that is not zero counts as a difference.
        const std::uint8_t got = i < found.size() ? found[i] : 0;
        if (expected[i] == got) {
            continue;
        }
        // The post-increment tests the old count, so only the first differing byte's offset and
        // values are kept.
        if (check.differingBytes++ == 0) {
            check.firstDifference = i;
            check.expectedByte = expected[i];
            check.foundByte = got;
        }
    }
    check.match = check.differingBytes == 0 ? Match::Matches : Match::Differs;
}

// The table the device should hold: the expected one with the device's own bytes in the areas
// left out and, when that changed bytes under the checksum of a sealed table, sealed again.
config::ConfigTable Expectation(const VerifyRequest& request, const config::ConfigTable& found) {
    config::ConfigTable expected = *request.table;
    const bool sealed = config::IsConfigTableSealed(expected);
    bool underChecksum = false;
    for (const config::TableArea& area : config::TableAreas()) {
        if (!Ignored(request, area.name)) {
            continue;
        }
        std::copy_n(found.bytes.begin() + static_cast<std::ptrdiff_t>(area.offset), area.width,
                    expected.bytes.begin() + static_cast<std::ptrdiff_t>(area.offset));
        // An area is under the checksum when its offset lies between kChecksumFirst and
        // kMarkerOffset, both ends included.
        underChecksum = underChecksum || (area.offset >= config::kChecksumFirst &&
                                          area.offset <= config::kMarkerOffset);
    }
    // The checksum is recomputed only for a table that was sealed and whose checksum is not itself
    // ignored, so an unsealed table keeps its checksum byte as the request gave it.
    if (sealed && underChecksum && !Ignored(request, "checksum")) {
        expected.bytes[config::kChecksumOffset] = config::ConfigChecksum(expected);
    }
    return expected;
}

EepromCheck CheckConfig(const DeviceSession& session, const VerifyRequest& request) {
    EepromCheck check;
    check.eeprom = Eeprom::Config;
    const auto read = session.ReadConfig();
    // A failed read gives NotVerified with the read's status and no byte comparison.
    if (!read.Succeeded()) {
        check.match = Match::NotVerified;
        check.readStatus = read.status;
        return check;
    }
    const config::ConfigTable expected = Expectation(request, read.bytes);
    Compare(expected.bytes, read.bytes.bytes, check);
    // Areas are compared against the same expected table, so an ignored area, which holds the
    // device's own bytes, never appears here.
    for (const config::TableArea& area : config::TableAreas()) {
        const auto from = static_cast<std::ptrdiff_t>(area.offset);
        const auto to = from + static_cast<std::ptrdiff_t>(area.width);
        if (!std::equal(expected.bytes.begin() + from, expected.bytes.begin() + to,
                        read.bytes.bytes.begin() + from)) {
            check.areas.push_back(
                {area.name,
                 area.offset,
                 {expected.bytes.begin() + from, expected.bytes.begin() + to},
                 {read.bytes.bytes.begin() + from, read.bytes.bytes.begin() + to}});
        }
    }
    return check;
}

EepromCheck CheckFirmware(const DeviceSession& session, const std::vector<std::uint8_t>& image) {
    EepromCheck check;
    check.eeprom = Eeprom::Firmware;
    // Only image.size() bytes are read, so anything the EEPROM holds past the image is not
    // compared.
    const auto read = session.ReadFirmware(image.size());
    if (!read.Succeeded()) {
        check.match = Match::NotVerified;
        check.readStatus = read.status;
        return check;
    }
    Compare(image, read.bytes, check);
    return check;
}

// Wraps a check and fills its took field with the steady-clock time of the read and comparison.
template <typename Check>
EepromCheck Timed(Check check) {
    const Clock::time_point started = Clock::now();
    EepromCheck result = check();
    result.took = Clock::now() - started;
    return result;
}

}  // namespace

platform::Result<void> CheckIgnorable(std::string_view area) {
    const auto& areas = config::TableAreas();
    if (std::any_of(areas.begin(), areas.end(),
                    [&](const config::TableArea& each) { return each.name == area; })) {
        return {};
    }
    // The failure message lists every area name, joined with commas.
    std::vector<std::string_view> names;
    for (const config::TableArea& each : areas) {
        names.push_back(each.name);
    }
    return platform::Fail(platform::ProblemKind::InputRefused,
                          fmt::format("no such field; the fields are {}", fmt::join(names, ", ")),
                          platform::Subject::OfField(std::string(area)));
}

VerifyReport Verify(const DeviceSession& session, const VerifyRequest& request) {
    VerifyReport report;
    if (request.table) {
        report.checks.push_back(Timed([&] { return CheckConfig(session, request); }));
    }
    if (request.image) {
        report.checks.push_back(Timed([&] { return CheckFirmware(session, *request.image); }));
    }
    return report;
}

}  // namespace programming
