/*
 * Turns a write request into a Plan, checking its options and loading its files before any device
 * is opened, then into the bytes to send. TableOf seals the configuration, with a serial when one
 * is given. TellPlan shows those bytes for a dry run. WriteDevice runs each download step on an
 * open session and hands each result to TellWrite, which keeps the first failure for the exit
 * code.
 */
#include "cli/write_plan.h"

#include <cstdio>

#include "cli/device_open.h"
#include "cli/files.h"
#include "cli/firmware_input.h"
#include "cli/problem_text.h"
#include "cli/table_view.h"
#include "config/table_decode.h"
#include "platform/text_format.h"
#include "programming/download.h"
#include "programming/write_fault.h"

namespace cli {
namespace {

using programming::Verification;
using programming::WriteOutcome;

std::string_view VerificationName(Verification verification) {
    switch (verification) {
        case Verification::Verified:
            return "verified";
        case Verification::Differs:
            return "differs";
        case Verification::NotVerified:
            return "not_verified";
        // NotChecked, and any value outside the enumeration, both fall through to "not_checked".
        case Verification::NotChecked:
            break;
    }
    return "not_checked";
}

}  // namespace

void TellWrite(const programming::StepReport& step, const DeviceLabel& device, bool verify,
               const Reporter& reporter, std::optional<Failure>& first) {
    const WriteOutcome& outcome = step.outcome;
    nlohmann::json event = {{"event", "eeprom_written"},
                            {"eeprom", programming::EepromName(step.eeprom)},
                            {"status", outcome.status},
                            {"verification", VerificationName(outcome.verification)}};
    event.update(device.Members());
    if (outcome.verification == Verification::Differs) {
        event["first_mismatch"] = outcome.firstMismatch;
    }
    // WriteProblem decides whether the outcome is a failure, knowing whether a read-back was asked
    // for.
    const std::optional<platform::Problem> problem =
        programming::WriteProblem(outcome, step.eeprom, device.name, verify);
    if (!problem) {
        // Any accepted outcome other than Verified is worded as not read back, as with
        // --no-verify.
        reporter.Tell(
            event, device.name + ": " + std::string(programming::EepromWords(step.eeprom)) +
                       " written" +
                       (outcome.verification == Verification::Verified ? ", read back and verified"
                                                                       : ", not read back"));
        return;
    }
    // A failed write still emits its event, with no text for people; the problem's text goes out
    // as the Failure or as a warning.
    reporter.Tell(event, "");
    if (first) {
        reporter.Warn(problem->detail);  // the first failure gives the exit code
    } else {
        first = FailureOf(*problem);
    }
}

Plan MakePlan(const WriteRequest& request, const Reporter& reporter) {
    RefuseStandardInputTwice(
        {{"--config", request.configPath}, {"--firmware", request.firmwarePath}});
    const bool serialToCome = request.serialFrom || request.keepSerial;
    // The parser only excludes --config and the serial options from --erase-config, so --set with
    // it is refused here.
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
    // serialToCome without --config was refused above, so this holds for a config path or for
    // --set alone, which calls LoadConfig with no path.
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
        // After MakePlan, config and erase are never both set: CLI11 excludes --config with
        // --erase-config and MakePlan refuses --set with it.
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
        // The shown identity is decoded from the sealed bytes themselves, not taken from the
        // request.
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

std::optional<Failure> WriteDevice(const programming::DeviceSession& session,
                                   const DeviceLabel& device,
                                   const std::optional<config::ConfigTable>& table,
                                   const std::optional<std::vector<std::uint8_t>>& image,
                                   bool verify, const Reporter& reporter) {
    const auto check = verify ? programming::WriteCheck::ReadBack : programming::WriteCheck::None;
    std::optional<Failure> first;
    // Each step runs whatever the earlier steps gave, so a failed configuration write does not
    // keep the firmware from being written.
    for (const programming::DownloadStep& step : programming::PlanDownload(table, image)) {
        TellWrite(programming::RunStep(session, step, check), device, verify, reporter, first);
    }
    return first;
}

}  // namespace cli
