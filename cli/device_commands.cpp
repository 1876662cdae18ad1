// read config, read firmware, version, reg read, reg write, devices: the device read back and
// looked at.

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/device_open.h"
#include "cli/files.h"
#include "cli/firmware_input.h"
#include "cli/gang.h"
#include "cli/gang_keys.h"
#include "cli/problem_text.h"
#include "cli/table_view.h"
#include "config/ini_writer.h"
#include "config/table_decode.h"
#include "image/firmware_image.h"
#include "platform/text_format.h"
#include "programming/device_access.h"
#include "programming/firmware_read.h"
#include "programming/ini_encoding.h"
#include "programming/register_read.h"

namespace cli {
namespace {

void ThrowIfFailed(programming::Status status, const std::string& what, const DeviceLabel& device) {
    // Status 0 is success; any other value becomes an AccessFailure naming the device and the
    // action.
    if (status != 0) {
        throw AccessFailure(status, device, what);
    }
}

// A register read that the library said was done but left bytes of unfilled: nothing the
// registers hold can be told from it.
void ThrowIfUnfilled(const programming::CheckedRegisterRead& read, unsigned address,
                     const DeviceLabel& device) {
    // firstUnfilled is an offset from `address`: a read from 07F0 whose first gap is at offset 2
    // reports the first missing byte at 07F2.
    if (read.firstUnfilled) {
        throw Failure(ExitCode::LibraryFailed,
                      fmt::format("{}: the library said the register read was done but returned "
                                  "nothing for {} of the {} bytes from {:04X} on (the first at "
                                  "{:04X})",
                                  device.name, read.unfilled, read.bytes.size(), address,
                                  address + *read.firstUnfilled));
    }
}

// A hexadecimal number as the register dialog takes it, at most `limit`: digits with an
// optional "0x"; anything else is a command line mistake.
unsigned ParseHex(const std::string& text, unsigned limit, const char* what) {
    std::string_view digits = text;
    // The prefix is removed only when digits follow it, so "0x" alone keeps its 'x' and fails the
    // digit test.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    unsigned long value = 0;
    // At most eight digits keeps the value within 32 bits, so stoul cannot overflow and the limit
    // test below sees the true value.
    const bool hex = !digits.empty() && digits.size() <= 8 &&
                     std::all_of(digits.begin(), digits.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c));
                     });
    if (hex) {
        value = std::stoul(std::string(digits), nullptr, 16);
    }
    // "1A" against the limit FF gives 26; "100" gives 256, which is above FF and is refused with a
    // Usage exit.
    if (!hex || value > limit) {
        throw Failure(
            ExitCode::Usage,
            fmt::format("{} '{}': expected hexadecimal digits, 0 to {:X}", what, text, limit));
    }
    return static_cast<unsigned>(value);
}

}  // namespace

nlohmann::json ReadConfig(const ReadConfigRequest& request, const Common& common,
                          const Reporter& reporter) {
    // A choice of several devices reads nothing here: it makes the folders, and RunGang runs the
    // command line once per device, with --ini and -o given a file named by each device's key.
    if (IsGangChoice(common.device)) {
        // --ini FOLDER and -o FOLDER: a file per device in the folder, named by its key.
        const std::vector<PerDeviceFile> files = {{{"--ini"}, ".ini"},
                                                  {{"-o", "--output"}, ".bin"}};
        MakeGangFolder(request.ini, "--ini");
        MakeGangFolder(request.output, "-o");
        return RunGang({common.arguments, common.device, files, std::nullopt, common.db}, reporter);
    }
    // Both outputs cannot share standard output, so this is refused before anything else is done.
    if (request.output == "-" && request.ini == "-") {
        throw Failure(ExitCode::Usage,
                      "-o and --ini both name -: standard output can carry "
                      "only one of them");
    }
    // Each output path goes to ClaimStandardOutput before the device is opened, so this is settled
    // before any device access.
    for (const auto& path : {request.output, request.ini}) {
        if (path) {
            ClaimStandardOutput(*path, reporter);
        }
    }
    // The device's lock is held while `device` lives, that is, until this function returns or
    // throws.
    const OpenedDevice device = OpenDevice(common.device, Locking(common));
    const auto read = device.session->ReadConfig();
    ThrowIfFailed(read.status, "read the configuration EEPROM", device.label);
    // The decode is made even with --hex: it supplies the identity event and, for --ini, the
    // fields.
    const config::DecodedTable decoded = config::DecodeConfigTable(read.bytes);
    nlohmann::json event = IdentityJson(decoded);
    event["event"] = "identity";
    event.update(device.label.Members());
    const std::string text = device.label.name + ": configuration EEPROM\n" +
                             (request.hex ? AnnotatedDump(read.bytes) : IdentityText(decoded));
    // With a file to write, the file is what was asked for; the decode is told beside it.
    if (request.output || request.ini) {
        reporter.Tell(event, text);
    } else {
        reporter.Show(event, text);
    }
    if (request.output) {
        // The raw bytes are written before the INI checks below, so a refused INI still leaves the
        // -o file written.
        WriteOutput(*request.output, read.bytes.bytes, reporter);
    }
    if (!request.ini) {
        return {};
    }
    // A table with field problems cannot be written as INI: every problem is joined after "; "
    // into one refusal with exit InputRefused.
    if (!decoded.problems.empty()) {
        std::string why;
        for (const config::FieldProblem& problem : decoded.problems) {
            why += "; " + std::string(problem.key) + ": " + problem.problem;
        }
        throw Failure(ExitCode::InputRefused,
                      device.label.name + ": the configuration (" +
                          std::string(config::TableStateName(decoded.state)) +
                          ") can't be written as an INI file" + why);
    }
    // A table that decodes cleanly but is not sealed is only warned about; the INI file is still
    // written.
    if (decoded.state != config::TableState::Sealed) {
        reporter.Warn(device.label.name + ": the configuration is " +
                      std::string(config::TableStateName(decoded.state)) +
                      "; the INI file gives the same fields in a sealed table");
    }
    WriteOutput(
        *request.ini,
        programming::IniFileText(config::FormatIniFile(decoded.input), reporter.IniEncoding()),
        reporter);
    return {};
}

nlohmann::json ReadFirmware(const std::optional<std::string>& output, const Common& common,
                            const Reporter& reporter) {
    // Claimed before the device is opened, as in ReadConfig.
    if (output) {
        ClaimStandardOutput(*output, reporter);
    }
    const OpenedDevice device = OpenDevice(common.device, Locking(common));
    const programming::FirmwareReadReport read = programming::ReadFirmwareImage(*device.session);
    ThrowIfFailed(read.status, "read the firmware EEPROM", device.label);
    const std::string& name = device.label.name;
    // An erased EEPROM without -o is a plain report; with -o it is told and then refused, so no
    // file is written.
    if (read.erased) {
        nlohmann::json event = {{"event", "firmware"}, {"verdict", "erased"}};
        event.update(device.label.Members());
        const std::string text = name + ": the firmware EEPROM is erased and holds no image";
        if (!output) {
            reporter.Show(event, text);
            return {};
        }
        reporter.Tell(event, text);
        throw Failure(ExitCode::InputRefused,
                      name + ": the firmware EEPROM is erased and holds no image, so " +
                          (*output == "-" ? std::string("standard output") : *output) +
                          " is not written");
    }
    // The event is filled first because ImageText builds the text from it, and the verdict must
    // already be in it when the text reads it.
    nlohmann::json event = ImageFacts(read.image);
    event["event"] = "firmware";
    event.update(device.label.Members());
    event["verdict"] = image::FirmwareVerdictText(read.verdict);
    const std::string text = name + ": firmware image of " + ImageText(event) + ", " +
                             event["verdict"].get<std::string>();
    if (output) {
        reporter.Tell(event, text);
        WriteOutput(*output, read.image, reporter);
    } else {
        reporter.Show(event, text);
    }
    return {};
}

nlohmann::json Version(const Common& common, const Reporter& reporter) {
    const OpenedDevice device = OpenDevice(common.device, Locking(common));
    // The version bytes are read as registers, with the same unfilled check as reg read, before
    // they are copied into the version array.
    const auto read = programming::ReadRegistersChecked(
        *device.session, programming::kFirmwareVersionAddress, programming::kFirmwareVersionLength);
    ThrowIfFailed(read.status, "read the firmware version", device.label);
    ThrowIfUnfilled(read, programming::kFirmwareVersionAddress, device.label);
    programming::FirmwareVersion version;
    std::copy(read.bytes.begin(), read.bytes.end(), version.begin());
    nlohmann::json event = {{"event", "version"}, {"bytes", platform::HexBytes(version)}};
    event.update(device.label.Members());
    reporter.Show(event, programming::FormatFirmwareVersion(version));
    return {};
}

nlohmann::json RegisterRead(const std::string& address, const std::optional<std::string>& length,
                            const Common& common, const Reporter& reporter) {
    const unsigned from = ParseHex(address, 0xFFFF, "ADDR");
    // Without LEN one register is read; LEN 0 passes, reads no bytes and shows an empty text.
    const unsigned count = length ? ParseHex(*length, 0xFFFF, "LEN") : 1;
    // The range may end exactly at FFFF: ADDR FFF0 with LEN 10 reaches 10000 and passes, while LEN
    // 11 is refused.
    if (from + count > 0x10000) {
        throw Failure(
            ExitCode::Usage,
            fmt::format("ADDR {:04X} and LEN {:X} reach past register FFFF", from, count));
    }
    const OpenedDevice device = OpenDevice(common.device, Locking(common));
    const auto read =
        programming::ReadRegistersChecked(*device.session, static_cast<std::uint16_t>(from), count);
    ThrowIfFailed(read.status, "read the registers", device.label);
    ThrowIfUnfilled(read, from, device.label);
    std::string text;
    // Sixteen bytes per row, each row prefixed by its own address: from 0100 with 20 bytes gives a
    // row at 0100 with 16 bytes and a row at 0110 with 4; a newline goes only before rows after
    // the first.
    for (std::size_t row = 0; row < read.bytes.size(); row += 16) {
        const std::size_t end = std::min(read.bytes.size(), row + 16);
        text += fmt::format("{}{:04X}: {}", row == 0 ? "" : "\n", from + row,
                            platform::HexBytes(std::span(read.bytes).subspan(row, end - row), " "));
    }
    nlohmann::json event = {
        {"event", "registers"}, {"address", from}, {"bytes", platform::HexBytes(read.bytes)}};
    event.update(device.label.Members());
    reporter.Show(event, text);
    return {};
}

nlohmann::json RegisterWrite(const std::string& address, const std::string& value,
                             const Common& common, const Reporter& reporter) {
    const unsigned at = ParseHex(address, 0xFFFF, "ADDR");
    // VALUE is limited to FF so that the cast to one byte loses nothing.
    const unsigned byte = ParseHex(value, 0xFF, "VALUE");
    const OpenedDevice device = OpenDevice(common.device, Locking(common));
    ThrowIfFailed(device.session->WriteRegister(static_cast<std::uint16_t>(at),
                                                static_cast<std::uint8_t>(byte)),
                  "write the register", device.label);
    nlohmann::json event = {{"event", "register_written"}, {"address", at}, {"value", byte}};
    event.update(device.label.Members());
    // Told rather than shown: the write is a step taken, not a value asked for.
    reporter.Tell(event, fmt::format("{:04X}: {:02X} written", at, byte));
    return {};
}

nlohmann::json Devices(const Reporter& reporter) {
    const platform::Result<programming::DeviceListing> listing = programming::ListDevices();
    // Two failures are kept apart: an error result becomes its own Failure, while a listing with a
    // non-zero status exits NoDevice.
    if (!listing) {
        throw FailureOf(listing.error());
    }
    if (listing->status != 0) {
        throw Failure(
            ExitCode::NoDevice,
            fmt::format("the device library can't list its devices (status {})", listing->status));
    }
    if (listing->devices.empty()) {
        // The empty list still returns normally, with a devices count of 0.
        reporter.Show({}, "no device attached");
    }
    for (const programming::ListedDevice& listed : listing->devices) {
        const int number = listed.place.place;
        const std::string& key = listed.place.key;
        nlohmann::json event = {
            {"event", "device"}, {"device", number}, {"key", key}, {"reference", listed.reference}};
        // The key is what --device takes; for a library that reports none it is the place.
        std::string text = DeviceName(number);
        // The key is added only when it differs from the place number, so a library that reports
        // no key shows just "device N".
        if (key != std::to_string(number)) {
            text += ", key " + key;
        }
        // A device that another program holds is reported by that holder, and its configuration is
        // not decoded.
        if (listed.busy) {
            event["busy"] = *listed.busy;
            text += ": " + *listed.busy;
        } else if (listed.config.Succeeded()) {
            const config::DecodedTable decoded = config::DecodeConfigTable(listed.config.bytes);
            event.update(IdentityJson(decoded));
            text += "\n" + IdentityText(decoded);
        } else {
            event["read_status"] = listed.config.status;
            text += ": the configuration can't be read (status " +
                    std::to_string(listed.config.status) + ")";
        }
        reporter.Show(event, text);
    }
    // The count goes into the command's JSON result.
    return {{"devices", listing->devices.size()}};
}

}  // namespace cli

namespace cli {
namespace {

// One object holds the options of every command registered below; address serves both reg read and
// reg write, since a run picks only one subcommand.
struct DeviceOptions {
    ReadConfigRequest readConfig;
    std::optional<std::string> firmwareOutput;
    std::string address;
    std::string value;
    std::optional<std::string> length;
};

// This RegisterRead takes a Registration and registers the "read" command; the RegisterRead above,
// with its other parameters, is the command itself.
void RegisterRead(const Registration& r, const std::shared_ptr<DeviceOptions>& o) {
    CLI::App* read = AddCommand(r.app, "read", "Read the device back");
    read->require_subcommand(1);
    CLI::App* config = AddCommand(*read, "config",
                                  "The configuration EEPROM, decoded field by field; --ini makes "
                                  "it an INI file that check accepts and that gives the same "
                                  "table");
    config->add_option("--ini", o->readConfig.ini, "write it as an INI file (- standard output)");
    config->add_flag("--hex", o->readConfig.hex, "show an annotated dump instead of the fields");
    config->add_option("-o,--output", o->readConfig.output,
                       "write the 128 bytes (- standard output)");
    // The callback runs when CLI11 parses the subcommand; it only stores in r.chosen the call to
    // make later, which reads the options from o after parsing, while the shared pointer keeps
    // them alive.
    config->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return ReadConfig(o->readConfig, common, rep);
        };
    });
    CLI::App* firmware = AddCommand(*read, "firmware",
                                    "The firmware EEPROM's image: its length, sum, SHA-256 and "
                                    "whether it is intact");
    firmware->add_option("-o,--output", o->firmwareOutput, "write the image (- standard output)");
    firmware->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return ReadFirmware(o->firmwareOutput, common, rep);
        };
    });
}

void RegisterServices(const Registration& r, const std::shared_ptr<DeviceOptions>& o) {
    CLI::App* version =
        AddCommand(r.app, "version", "The six firmware version bytes (registers 07F0 to 07F5)");
    version->callback([r] {
        r.chosen = [&common = r.common](const Reporter& rep) { return Version(common, rep); };
    });

    CLI::App* reg = AddCommand(r.app, "reg", "Read or write registers; numbers in hexadecimal");
    reg->require_subcommand(1);
    CLI::App* regRead = AddCommand(*reg, "read", "Read LEN registers (default 1) from ADDR on");
    // ADDR is required; leaving LEN out leaves length empty, which RegisterRead takes as 1.
    regRead->add_option("ADDR", o->address, "the first address, 0 to FFFF")->required();
    regRead->add_option("LEN", o->length, "how many, 0 to FFFF");
    regRead->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return RegisterRead(o->address, o->length, common, rep);
        };
    });
    CLI::App* regWrite = AddCommand(*reg, "write", "Write the byte VALUE to the register ADDR");
    regWrite->add_option("ADDR", o->address, "the address, 0 to FFFF")->required();
    regWrite->add_option("VALUE", o->value, "the byte, 0 to FF")->required();
    regWrite->callback([r, o] {
        r.chosen = [&common = r.common, o](const Reporter& rep) {
            return RegisterWrite(o->address, o->value, common, rep);
        };
    });

    CLI::App* devices = AddCommand(r.app, "devices",
                                   "The attached devices the library lists, each with the "
                                   "identity its configuration EEPROM holds");
    // devices takes no common options: it lists through the library without opening or locking a
    // device.
    devices->callback([r] { r.chosen = [](const Reporter& rep) { return Devices(rep); }; });
}

}  // namespace

void RegisterDeviceCommands(const Registration& registration) {
    // One DeviceOptions is shared by both registrations, so the callbacks of every device command
    // read from the same object.
    const auto options = std::make_shared<DeviceOptions>();
    RegisterRead(registration, options);
    RegisterServices(registration, options);
}

}  // namespace cli
