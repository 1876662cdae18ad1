#include "cli/write_plan.h"

#include <cstdio>

#include "cli/device_open.h"
#include "cli/files.h"
#include "cli/firmware_input.h"
#include "cli/table_view.h"
#include "config/table_decode.h"
#include "platform/text_format.h"
#include "programming/download.h"

namespace cli {
namespace {

using programming::Verification;
using programming::WriteOutcome;

// The failure a write's outcome stands for, if any.
std::optional<Failure> FailureOf(const WriteOutcome& outcome, const std::string& what,
                                 const DeviceLabel& opened, bool verify) {
    const std::string& device = opened.name;
    if (outcome.status != 0) {
        return AccessFailure(outcome.status, opened, "write the " + what);
    }
    if (outcome.verification == Verification::Differs) {
        return Failure(ExitCode::VerifyDiffers,
                       device + ": the " + what +
                           " read back differs from what was written at byte " +
                           std::to_string(outcome.firstMismatch) + " (wrote " +
                           platform::HexByte(outcome.written) + ", read " +
                           platform::HexByte(outcome.read) + ")");
    }
    if (outcome.verification == Verification::NotVerified &&
        programming::DeviceGone(outcome.readStatus)) {
        return AccessFailure(outcome.readStatus, opened, "read the " + what + " back");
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
            return "not_verified";
        case Verification::NotChecked:
            break;
    }
    return "not_checked";
}

// Reports one write and keeps the first failure.
void Report(const WriteOutcome& outcome, const std::string& what, const DeviceLabel& opened,
            bool verify, const Reporter& reporter, std::optional<Failure>& first) {
    nlohmann::json event = {{"event", "eeprom_written"},
                            {"eeprom", what == "configuration" ? "config" : "firmware"},
                            {"status", outcome.status},
                            {"verification", VerificationName(outcome.verification)}};
    event.update(opened.Members());
    if (outcome.verification == Verification::Differs) {
        event["first_mismatch"] = outcome.firstMismatch;
    }
    const std::string& device = opened.name;
    const std::optional<Failure> failure = FailureOf(outcome, what, opened, verify);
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

Plan MakePlan(const WriteRequest& request, const Reporter& reporter) {
    RefuseStandardInputTwice(
        {{"--config", request.configPath}, {"--firmware", request.firmwarePath}});
    const bool serialToCome = request.serialFrom || request.keepSerial;
    if (request.eraseConfig && (!request.sets.empty() || serialToCome)) {
        throw Failure(ExitCode::Usage,
                      "--erase-config writes no configuration, so no --set, --serial-from or "
                      "--keep-serial");
    }
    if (serialToCome && !request.configPath) {
        throw Failure(ExitCode::Usage,
                      std::string(request.serialFrom ? "--serial-from" : "--keep-serial") +
                          " puts the unit's serial into a configuration: give it with --config");
    }
    Plan plan;
    plan.erase = request.eraseConfig;
    if (request.configPath || !request.sets.empty() || serialToCome) {
        plan.config = LoadConfig(
            request.configPath, request.sets, reporter,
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
        event["bytes"] = platform::HexBytes(table->bytes);
        reporter.Show(event, "configuration EEPROM: 128 bytes\n" + AnnotatedDump(*table));
    }
    if (plan.image) {
        nlohmann::json event = ImageFacts(*plan.image);
        event["event"] = "would_write";
        event["eeprom"] = "firmware";
        reporter.Show(event, "firmware EEPROM: image of " + ImageText(event));
    }
}

WriteResults WriteDevice(const programming::DeviceSession& session, const DeviceLabel& device,
                         const std::optional<config::ConfigTable>& table,
                         const std::optional<std::vector<std::uint8_t>>& image, bool verify,
                         const Reporter& reporter, const StepNotice& onStep) {
    const auto check = verify ? programming::WriteCheck::ReadBack : programming::WriteCheck::None;
    WriteResults results;
    for (const programming::DownloadStep& step : programming::PlanDownload(table, image)) {
        if (onStep) {
            onStep(step.eeprom);
        }
        const programming::StepReport report = programming::RunStep(session, step, check);
        const bool isConfig = report.eeprom == programming::Eeprom::Config;
        (isConfig ? results.config : results.firmware) = report.outcome;
        Report(report.outcome, isConfig ? "configuration" : "firmware", device, verify, reporter,
               results.failure);
    }
    return results;
}

}  // namespace cli
