#pragma once

// A download: the configuration table, then the firmware image, each written to its EEPROM and
// read back. The order lives here and nowhere else: the desktop's three buttons and
// `morlind-cli write` both take their steps from `PlanDownload` and run each with `RunStep`,
// the desktop showing a step's box before the next step starts.
//
// Outcomes of a step (StepReport::outcome):
//   status != 0                      the library refused the write; nothing was read back
//   Verification::Verified           the bytes read back are the bytes written
//   Verification::Differs            they are not: firstMismatch, written and read say where
//   Verification::NotVerified        the write returned 0 but the read-back failed (readStatus)
//   Verification::NotChecked         the write returned 0 and WriteCheck::None asked for no check
// A step never stops the download: the firmware is written whatever the table write gave.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/config_table.h"
#include "programming/device_session.h"

namespace programming {

enum class Eeprom { Config, Firmware };

// "config" and "firmware": the EEPROM as scripts name it. Never fails.
std::string_view EepromName(Eeprom eeprom);

// One write of a download; `bytes` points into the table or image handed to PlanDownload.
struct DownloadStep {
    Eeprom eeprom = Eeprom::Config;
    std::span<const std::uint8_t> bytes;
};

// The steps, in the one order of every download: the table when there is one, then the image
// when there is one (`withImage`, even an empty image). No steps when neither; never fails.
std::vector<DownloadStep> PlanDownload(const config::ConfigTable* table,
                                       std::span<const std::uint8_t> image, bool withImage);
inline std::vector<DownloadStep> PlanDownload(
    const std::optional<config::ConfigTable>& table,
    const std::optional<std::vector<std::uint8_t>>& image) {
    return PlanDownload(
        table ? &*table : nullptr,
        image ? std::span<const std::uint8_t>(*image) : std::span<const std::uint8_t>(),
        image.has_value());
}

// What one step did.
struct StepReport {
    Eeprom eeprom = Eeprom::Config;
    std::size_t length = 0;  // bytes written
    WriteOutcome outcome;
    std::chrono::nanoseconds took{0};  // the write and its read-back
};

// Writes the step's bytes to its EEPROM on the session's open device and, as `check` says,
// reads them back and compares. The report's outcome is one of those listed above; a
// configuration step longer than a table writes the table's length of it.
StepReport RunStep(const DeviceSession& session, const DownloadStep& step, WriteCheck check);

// Every step of `steps` in order, for a caller that shows nothing between them: one report a
// step, whatever the earlier ones gave.
std::vector<StepReport> Download(const DeviceSession& session,
                                 const std::vector<DownloadStep>& steps, WriteCheck check);

}  // namespace programming
