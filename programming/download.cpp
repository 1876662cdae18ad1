/*
 * Turns an optional configuration table and an optional firmware image into an ordered list of
 * EEPROM writes, then runs them on a device session with one report per step. PlanDownload only
 * records spans into the caller's data, so the table and image must outlive the steps. RunStep
 * times each write together with the session's read-back.
 */
#include "programming/download.h"

#include <algorithm>

namespace programming {

std::string_view EepromName(Eeprom eeprom) {
    return eeprom == Eeprom::Config ? "config" : "firmware";
}

std::vector<DownloadStep> PlanDownload(const config::ConfigTable* table,
                                       std::span<const std::uint8_t> image, bool withImage) {
    std::vector<DownloadStep> steps;
    if (table != nullptr) {
        steps.push_back({Eeprom::Config, table->bytes});
    }
    if (withImage) {
        steps.push_back({Eeprom::Firmware, image});
    }
    return steps;
}

StepReport RunStep(const DeviceSession& session, const DownloadStep& step, WriteCheck check) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    StepReport report{step.eeprom, step.bytes.size(), {}, {}};
    if (step.eeprom == Eeprom::Config) {
        config::ConfigTable table;
        // A shorter span leaves the rest of the table as a default-constructed ConfigTable holds
        // it; a longer one is cut to the table's size.
        std::copy_n(step.bytes.begin(), std::min(step.bytes.size(), table.bytes.size()),
                    table.bytes.begin());
        report.outcome = session.WriteConfig(table, check);
    } else {
        report.outcome = session.WriteFirmware(step.bytes, check);
    }
    report.took = Clock::now() - started;
    return report;
}

std::vector<StepReport> Download(const DeviceSession& session,
                                 const std::vector<DownloadStep>& steps, WriteCheck check) {
    std::vector<StepReport> reports;
    reports.reserve(steps.size());
    for (const DownloadStep& step : steps) {
        reports.push_back(RunStep(session, step, check));
    }
    return reports;
}

}  // namespace programming
