// verify: reads the device and compares it with a configuration and/or a firmware image,
// writing nothing. One `verified`, `differs` or `not_verified` event per EEPROM; exit 0 when
// everything matches, 5 when something differs, 6 when the library can't read back.

#include <fmt/format.h>

#include <memory>
#include <optional>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/config_input.h"
#include "cli/device_open.h"
#include "cli/files.h"
#include "cli/firmware_input.h"
#include "cli/gang.h"
#include "cli/gang_keys.h"
#include "cli/problem_text.h"
#include "config/config_table.h"
#include "image/firmware_image.h"
#include "platform/text_format.h"
#include "programming/verify.h"

namespace cli {
namespace {

using programming::EepromCheck;
using programming::Match;

// Any EEPROM other than Config is named "firmware".
std::string_view EepromText(programming::Eeprom eeprom) {
    return eeprom == programming::Eeprom::Config ? "configuration" : "firmware";
}

// The file must hold exactly as many bytes as a table (128, as the --table help says). A 127-byte
// file ends with InputRefused before anything is compared.
config::ConfigTable TableFile(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadInput(path);
    config::ConfigTable table;
    if (bytes.size() != table.bytes.size()) {
        throw Failure(ExitCode::InputRefused,
                      fmt::format("{}: a configuration table is {} bytes, this file holds {}",
                                  Shown(path), table.bytes.size(), bytes.size()));
    }
    // The size check above means the copy fills the table exactly.
    std::copy(bytes.begin(), bytes.end(), table.bytes.begin());
    return table;
}

// An image file as `image` or `read firmware -o` writes it: its length field must match.
std::vector<std::uint8_t> ImageFile(const std::string& path) {
    // The frame is parsed only to check it; the whole file is returned unchanged and compared as
    // it stands.
    std::vector<std::uint8_t> bytes = ReadInput(path);
    if (const auto frame = image::ParseFirmwareImage(bytes); !frame) {
        throw Failure(ExitCode::InputRefused, Shown(path) + ": " + frame.error().detail +
                                                  "; give a raw firmware file with --firmware");
    }
    return bytes;
}

programming::VerifyRequest MakeRequest(const VerifyRequest& request, const Reporter& reporter) {
    RefuseStandardInputTwice({{"--config", request.configPath},
                              {"--table", request.tablePath},
                              {"--firmware", request.firmwarePath},
                              {"--image", request.imagePath}});
    programming::VerifyRequest made;
    // Each --ignore field is checked first; the first unknown one ends the command with Usage
    // before any file is read.
    for (const std::string& field : request.ignored) {
        if (const auto ignorable = programming::CheckIgnorable(field); !ignorable) {
            throw Failure(ExitCode::Usage, "--ignore " + ProblemLine(ignorable.error()));
        }
    }
    // The names are passed on as given, since every one has been checked above.
    made.ignored = request.ignored;
    // --config or --set builds the table through LoadConfig, even with no INI path. A --table file
    // is used only when neither is given, and --firmware likewise wins over --image.
    if (request.configPath || !request.sets.empty()) {
        made.table = config::SealedTable(LoadConfig(request.configPath, request.sets, reporter));
    } else if (request.tablePath) {
        made.table = TableFile(*request.tablePath);
    }
    if (request.firmwarePath) {
        made.image = LoadFirmwareImage(*request.firmwarePath);
    } else if (request.imagePath) {
        made.image = ImageFile(*request.imagePath);
    }
    // Verifying nothing is a usage error, exit Usage.
    if (!made.table && !made.image) {
        throw Failure(ExitCode::Usage,
                      "nothing to verify: give --config, --table, --firmware or --image");
    }
    return made;
}

// Builds the machine event. Each match kind adds its own keys, and the device's members are merged
// in.
nlohmann::json Event(const EepromCheck& check, const DeviceLabel& device) {
    nlohmann::json event = {{"eeprom", programming::EepromName(check.eeprom)},
                            {"length", check.length}};
    event.update(device.Members());
    switch (check.match) {
        case Match::Matches:
            event["event"] = "verified";
            break;
        case Match::NotVerified:
            event["event"] = "not_verified";
            event["read_status"] = check.readStatus;
            break;
        case Match::Differs: {
            event["event"] = "differs";
            event["first_difference"] = check.firstDifference;
            event["differing_bytes"] = check.differingBytes;
            event["expected"] = check.expectedByte;
            event["found"] = check.foundByte;
            nlohmann::json fields = nlohmann::json::array();
            for (const programming::AreaDifference& area : check.areas) {
                fields.push_back({{"field", area.area},
                                  {"offset", area.offset},
                                  {"expected", platform::HexBytes(area.expected)},
                                  {"found", platform::HexBytes(area.found)}});
            }
            // Per-field differences are built for any mismatch but attached only for the
            // configuration EEPROM. A firmware difference keeps just the first difference and the
            // count.
            if (check.eeprom == programming::Eeprom::Config) {
                event["fields"] = fields;
            }
            break;
        }
    }
    return event;
}

// Firmware gets a single line. The configuration gets a header line plus one line per differing
// field, for example "1 field" or "2 fields".
std::string DiffersText(const EepromCheck& check, const std::string& device) {
    if (check.eeprom == programming::Eeprom::Firmware) {
        return fmt::format(
            "{}: the firmware EEPROM differs from the image at byte {} (expected {}, found {}); "
            "{} of {} bytes differ",
            device, check.firstDifference, platform::HexByte(check.expectedByte),
            platform::HexByte(check.foundByte), check.differingBytes, check.length);
    }
    std::string text = fmt::format("{}: the configuration EEPROM differs in {} field{}", device,
                                   check.areas.size(), check.areas.size() == 1 ? "" : "s");
    for (const programming::AreaDifference& area : check.areas) {
        text += fmt::format("\n  {} at byte {}: expected {}, found {}", area.area, area.offset,
                            platform::HexBytes(area.expected, " "),
                            platform::HexBytes(area.found, " "));
    }
    return text;
}

// Shows one EEPROM's check; the failure it stands for, if any.
std::optional<Failure> Render(const EepromCheck& check, const DeviceLabel& opened,
                              const Reporter& reporter) {
    // Matches is told and gives no failure. Differs is shown in full and returns VerifyDiffers.
    // NotVerified falls through to the code below.
    const std::string& device = opened.name;
    const nlohmann::json event = Event(check, opened);
    switch (check.match) {
        case Match::Matches:
            reporter.Tell(event, fmt::format("{}: {} verified ({} bytes match)", device,
                                             EepromText(check.eeprom), check.length));
            return std::nullopt;
        case Match::Differs:
            reporter.Show(event, DiffersText(check, device));
            return Failure(ExitCode::VerifyDiffers,
                           fmt::format("{}: the {} EEPROM differs from what was expected", device,
                                       EepromText(check.eeprom)));
        case Match::NotVerified:
            break;
    }
    // The event carries no text; the failure returned below says what went wrong.
    reporter.Tell(event, "");
    // A read status that means the board is gone is reported as a device-access failure rather
    // than NotVerified.
    if (programming::DeviceGone(check.readStatus)) {
        return AccessFailure(check.readStatus, opened,
                             "read the " + std::string(EepromText(check.eeprom)) + " EEPROM");
    }
    return Failure(ExitCode::NotVerified,
                   fmt::format("{}: the {} EEPROM can't be read back to verify it (status {})",
                               device, EepromText(check.eeprom), check.readStatus));
}

}  // namespace

nlohmann::json Verify(const VerifyRequest& request, const Common& common,
                      const Reporter& reporter) {
    // A gang run refuses standard input for all four paths. The request is still built below,
    // which checks the inputs, before RunGang takes over with the command's own arguments.
    if (IsGangChoice(common.device)) {
        RefuseStandardInput(
            {request.configPath, request.tablePath, request.firmwarePath, request.imagePath});
    }
    const programming::VerifyRequest made = MakeRequest(request, reporter);
    if (IsGangChoice(common.device)) {
        return RunGang({common.arguments, common.device, {}, std::nullopt, common.db}, reporter);
    }
    const OpenedDevice device = OpenDevice(common.device, Locking(common));
    const programming::VerifyReport report = programming::Verify(*device.session, made);
    // Only the first failure sets the exit code; later ones are warned. Example: the configuration
    // differs (exit 5) and the firmware is not verified, so the command exits 5 and the firmware's
    // message is warned.
    std::optional<Failure> first;
    for (const EepromCheck& check : report.checks) {
        std::optional<Failure> failure = Render(check, device.label, reporter);
        if (failure && first) {
            reporter.Warn(failure->what());  // the first failure gives the exit code
        } else if (failure) {
            first = std::move(failure);
        }
    }
    if (first) {
        throw *first;
    }
    // Reached only when every EEPROM checked matched.
    return {{"verified", true}};
}

}  // namespace cli

namespace cli {

// The options fill one shared VerifyRequest, which the chosen closure holds after parsing ends.
// The callback only sets r.chosen, so Verify runs when that is called, not while the command line
// is parsed.
void RegisterVerifyCommand(const Registration& r) {
    const auto o = std::make_shared<VerifyRequest>();
    CLI::App* verify = AddCommand(
        r.app, "verify",
        "Read the device and compare it with a configuration and/or a firmware image, writing "
        "nothing: exit 0 when everything matches, 5 when something differs, 6 when the library "
        "can't read back");
    CLI::Option* config =
        verify->add_option("--config", o->configPath,
                           std::string("the table committed from this INI file") + kStdinNote);
    CLI::Option* set =
        verify->add_option("--set", o->sets, "FIELD=VALUE over the INI file's lines, as for write");
    CLI::Option* table = verify->add_option(
        "--table", o->tablePath,
        std::string("a 128-byte table file, as table or read config -o write it") + kStdinNote);
    // --config and --set cannot be combined with --table, and --firmware excludes --image.
    // MakeRequest's order of precedence therefore never has to choose between them.
    config->excludes(table);
    set->excludes(table);
    CLI::Option* firmware = verify->add_option("--firmware", o->firmwarePath,
                                               std::string("the raw firmware file") + kStdinNote);
    CLI::Option* image = verify->add_option(
        "--image", o->imagePath,
        std::string("a firmware image file, as image or read firmware -o write it") + kStdinNote);
    firmware->excludes(image);
    verify->add_option("--ignore", o->ignored,
                       "leave this table field out of the comparison (again for more): an INI "
                       "key, reserved, marker or checksum");
    verify->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) { return Verify(*o, common, rep); };
    });
}

}  // namespace cli
