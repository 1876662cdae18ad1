// write: the device writes of the three downloads, in the desktop's order (the configuration,
// then the firmware, whatever the configuration write gave), each read back and compared.

#include <cstdio>
#include <optional>

#include "cli/commands.h"
#include "cli/config_input.h"
#include "cli/device_open.h"
#include "cli/firmware_input.h"
#include "cli/table_view.h"
#include "config/table_decode.h"

namespace cli {
namespace {

using programming::Verification;
using programming::WriteOutcome;

// What goes to the device, built before any device is touched.
struct Plan {
    std::optional<config::ConfigTable> table;
    std::optional<std::vector<std::uint8_t>> image;
};

Plan MakePlan(const WriteRequest& request) {
    if (request.eraseConfig && !request.sets.empty()) {
        throw Failure(ExitCode::Usage, "--set gives a configuration, --erase-config erases it");
    }
    Plan plan;
    if (request.configPath || !request.sets.empty()) {
        plan.table = LoadConfig(request.configPath, request.sets).table;
    } else if (request.eraseConfig) {
        plan.table.emplace();  // 128 bytes of 0xFF, unsealed: an unconfigured device
    }
    if (request.firmwarePath) {
        plan.image = LoadFirmwareImage(*request.firmwarePath);
    }
    if (!plan.table && !plan.image) {
        throw Failure(ExitCode::Usage,
                      "nothing to write: give --config, --erase-config, --set or --firmware");
    }
    return plan;
}

void TellPlan(const Plan& plan, const Reporter& reporter) {
    if (plan.table) {
        const config::DecodedTable decoded = config::DecodeConfigTable(*plan.table);
        nlohmann::json event = IdentityJson(decoded);
        event["event"] = "would_write";
        event["eeprom"] = "config";
        std::string bytes;
        for (const std::uint8_t byte : plan.table->bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", byte);
            bytes += hex;
        }
        event["bytes"] = bytes;
        reporter.Tell(event, "configuration EEPROM: 128 bytes\n" + AnnotatedDump(*plan.table));
    }
    if (plan.image) {
        nlohmann::json event = ImageFacts(*plan.image);
        event["event"] = "would_write";
        event["eeprom"] = "firmware";
        reporter.Tell(event, "firmware EEPROM: image of " + ImageText(event));
    }
}

std::string Hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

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
                           Hex(outcome.written) + ", read " + Hex(outcome.read) + ")");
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
    const std::optional<Failure> failure =
        FailureOf(outcome, what, DeviceName(common.device), verify);
    if (!failure) {
        reporter.Tell(
            event, DeviceName(common.device) + ": " + what + " written" +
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

nlohmann::json Write(const WriteRequest& request, const Common& common, const Reporter& reporter) {
    const Plan plan = MakePlan(request);
    if (request.dryRun) {
        TellPlan(plan, reporter);
        return {{"dry_run", true}};
    }
    const auto check =
        request.verify ? programming::WriteCheck::ReadBack : programming::WriteCheck::None;
    const auto session = OpenDevice(common.device);
    std::optional<Failure> first;
    if (plan.table) {
        Report(session->WriteConfig(*plan.table, check), "configuration", common, request.verify,
               reporter, first);
    }
    if (plan.image) {
        Report(session->WriteFirmware(*plan.image, check), "firmware", common, request.verify,
               reporter, first);
    }
    if (first) {
        throw *first;
    }
    return {};
}

}  // namespace cli
