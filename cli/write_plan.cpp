#include "cli/write_plan.h"

#include <cstdio>

#include "cli/device_open.h"
#include "cli/firmware_input.h"
#include "cli/hex_text.h"
#include "cli/table_view.h"
#include "config/table_decode.h"
#include "programming/download.h"

namespace cli {
namespace {

using programming::Verification;
using programming::WriteOutcome;

// The failure a write's outcome stands for, if any.
std::optional<Failure> FailureOf(const WriteOutcome& outcome, const std::string& what,
                                 const std::string& device, bool verify) {
    if (outcome.status != 0) {
        return Failure(ExitCode::LibraryFailed, device + ": the library refused the " + what +
                                                    " write (status " +
                                                    std::to_string(outcome.status) + ")");
    }
    if (outcome.verification == Verification::Differs) {
        return Failure(ExitCode::VerifyDiffers,
                       device + ": the " + what +
                           " read back differs from what was written at byte " +
                           std::to_string(outcome.firstMismatch) + " (wrote " +
                           HexByte(outcome.written) + ", read " + HexByte(outcome.read) + ")");
    }
    if (outcome.verification == Verification::NotVerified && verify) {
        return Failure(
            ExitCode::NotVerified,
            device + ": the " + what + " was written but can't be read back to verify it (status " +
                std::to_string(outcome.readStatus) + "); --no-verify writes without the check");
    }
    return std::nullopt;
}

std::string_view VerificationName(Verification verification) {
    switch (verification) {
        case Verification::Verified:
            return "verified";
        case Verification::Differs:
            return "differs";
        case Verification::NotVerified:
            return "not verified";
        case Verification::NotChecked:
            break;
    }
    return "not checked";
}

// Reports one write and keeps the first failure.
void Report(const WriteOutcome& outcome, const std::string& what, const Common& common, bool verify,
            const Reporter& reporter, std::optional<Failure>& first) {
    nlohmann::json event = {{"event", "written"},
                            {"eeprom", what == "configuration" ? "config" : "firmware"},
                            {"device", common.device},
                            {"status", outcome.status},
                            {"verification", VerificationName(outcome.verification)}};
    if (outcome.verification == Verification::Differs) {
        event["first_mismatch"] = outcome.firstMismatch;
    }
    const std::string device = DeviceName(common.device);
    const std::optional<Failure> failure = FailureOf(outcome, what, device, verify);
    if (!failure) {
        reporter.Tell(
            event, device + ": " + what + " written" +
                       (outcome.verification == Verification::Verified ? ", read back and verified"
                                                                       : ", not read back"));
        return;
    }
    reporter.Tell(event, "");
    if (first) {
        reporter.Warn(failure->what());  // the first failure gives the exit code
    } else {
        first = failure;
    }
}

}  // namespace

Plan MakePlan(const WriteRequest& request) {
    const bool serialToCome = request.serialFrom || request.keepSerial;
    if (request.eraseConfig && (!request.sets.empty() || serialToCome)) {
        throw Failure(ExitCode::Usage,
                      "--erase-config writes no configuration, so no --set, --serial-from or "
                      "--keep-serial");
    }
    Plan plan;
    plan.erase = request.eraseConfig;
    if (request.configPath || !request.sets.empty() || serialToCome) {
        plan.config = LoadConfig(
            request.configPath, request.sets,
            serialToCome ? config::SerialCheck::GivenLater : config::SerialCheck::Checked);
    }
    if (request.firmwarePath) {
        plan.image = LoadFirmwareImage(*request.firmwarePath);
    }
    if (!plan.config && !plan.erase && !plan.image) {
        throw Failure(ExitCode::Usage,
                      "nothing to write: give --config, --erase-config, --set or --firmware");
    }
    return plan;
}

std::optional<config::ConfigTable> TableOf(const Plan& plan,
                                           const std::optional<std::string>& serial) {
    if (plan.config) {
        return serial ? SealedWithSerial(*plan.config, *serial) : config::SealedTable(*plan.config);
    }
    if (plan.erase) {
        return config::ConfigTable{};  // 128 bytes of 0xFF, unsealed: an unconfigured device
    }
    return std::nullopt;
}

void TellPlan(const Plan& plan, const std::optional<config::ConfigTable>& table,
              const Reporter& reporter) {
    if (table) {
        nlohmann::json event = IdentityJson(config::DecodeConfigTable(*table));
        event["event"] = "would_write";
        event["eeprom"] = "config";
        event["bytes"] = HexBytes(table->bytes);
        reporter.Show(event, "configuration EEPROM: 128 bytes\n" + AnnotatedDump(*table));
    }
    if (plan.image) {
        nlohmann::json event = ImageFacts(*plan.image);
        event["event"] = "would_write";
        event["eeprom"] = "firmware";
        reporter.Show(event, "firmware EEPROM: image of " + ImageText(event));
    }
}

WriteResults WriteDevice(const programming::DeviceSession& session,
                         const std::optional<config::ConfigTable>& table,
                         const std::optional<std::vector<std::uint8_t>>& image, bool verify,
                         const Common& common, const Reporter& reporter) {
    const auto check = verify ? programming::WriteCheck::ReadBack : programming::WriteCheck::None;
    WriteResults results;
    for (const programming::DownloadStep& step : programming::PlanDownload(table, image)) {
        const programming::StepReport report = programming::RunStep(session, step, check);
        const bool isConfig = report.eeprom == programming::Eeprom::Config;
        (isConfig ? results.config : results.firmware) = report.outcome;
        Report(report.outcome, isConfig ? "configuration" : "firmware", common, verify, reporter,
               results.failure);
    }
    return results;
}

}  // namespace cli
