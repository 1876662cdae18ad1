// check, table, image, rom: configuration and image files, no device.

#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/config_input.h"
#include "cli/files.h"
#include "cli/firmware_input.h"
#include "cli/table_view.h"
#include "config/table_decode.h"
#include "image/firmware_image.h"
#include "image/rom_image.h"

namespace cli {

// Check loads and seals the INI file, then decodes the sealed table back, so the identity shown is
// the one the 128 committed bytes carry; any refusal is a Failure thrown before anything is shown,
// and the command's own result stays empty.
nlohmann::json Check(const std::string& configPath, const Reporter& reporter) {
    const config::DecodedTable decoded =
        config::DecodeConfigTable(config::SealedTable(LoadConfig(configPath, {})));
    nlohmann::json event = IdentityJson(decoded);
    event["event"] = "identity";
    event["file"] = Shown(configPath);
    reporter.Show(event, Shown(configPath) + ": accepted\n" + IdentityText(decoded));
    return {};
}

nlohmann::json Table(const std::string& configPath, const std::string& output, bool hex,
                     const Reporter& reporter) {
    // The claim comes before the INI file is read, so with --json and output "-" the command ends
    // with exit 1 before any input is touched.
    ClaimStandardOutput(output, reporter);
    const config::ConfigTable table = config::SealedTable(LoadConfig(configPath, {}));
    // With --hex the file gets the annotated dump as text with a closing newline; without it, the
    // raw 128 table bytes.
    if (hex) {
        WriteOutput(output, AnnotatedDump(table) + "\n", reporter);
    } else {
        WriteOutput(output, table.bytes, reporter);
    }
    // Output to "-" is the result itself, so only a named file gets a file_written event; its
    // length is the fixed size of every sealed table.
    if (output != "-") {
        reporter.Tell({{"event", "file_written"}, {"file", output}, {"length", 128}},
                      output + ": the sealed 128-byte table" + (hex ? ", as a dump" : ""));
    }
    return {};
}

nlohmann::json Image(const std::string& rawPath, const std::string& output,
                     const Reporter& reporter) {
    // As in Table, standard output is claimed before RAW is read, so --json with "-" is refused
    // first.
    ClaimStandardOutput(output, reporter);
    const std::vector<std::uint8_t> image = LoadFirmwareImage(rawPath);
    WriteOutput(output, image, reporter);
    if (output != "-") {
        // The facts come from the framed image just written, so their length and sum match the
        // file's bytes.
        nlohmann::json event = ImageFacts(image);
        event["event"] = "file_written";
        event["file"] = output;
        reporter.Tell(event, output + ": firmware image of " + ImageText(event));
    }
    return {};
}

nlohmann::json Rom(const std::optional<std::string>& configPath, const std::string& rawPath,
                   const std::string& output, const Reporter& reporter) {
    // --config and RAW may not both be "-": a single standard input can't feed two files.
    RefuseStandardInputTwice({{"--config", configPath}, {"RAW", rawPath}});
    ClaimStandardOutput(output, reporter);
    image::RomTable table;
    // The erased table is the default; it is replaced only when --config is given, and the parser
    // keeps --config and --erased from coming together.
    table.fill(config::kErasedByte);  // --erased: the table of an unconfigured device
    if (configPath) {
        table = config::SealedTable(LoadConfig(*configPath, {})).bytes;
    }
    const std::vector<std::uint8_t> firmware = LoadFirmwareImage(rawPath);
    // The ROM image is the 128-byte table followed by the firmware image.
    const std::vector<std::uint8_t> rom = image::MakeRomImage(table, firmware);
    WriteOutput(output, rom, reporter);
    if (output != "-") {
        reporter.Tell({{"event", "file_written"}, {"file", output}, {"length", rom.size()}},
                      output + ": ROM image of " + std::to_string(rom.size()) + " bytes, " +
                          (configPath ? "configured" : "erased") + " table and firmware image of " +
                          ImageText(ImageFacts(firmware)));
    }
    return {};
}

}  // namespace cli

namespace cli {
namespace {

// One FileOptions serves all four commands; only the chosen command's callback reads it. romConfig
// is optional so Rom can tell whether --config was given, and output defaults to "-".
struct FileOptions {
    std::string config;
    std::string raw;
    std::string output = "-";
    bool hex = false;
    bool erased = false;
    std::optional<std::string> romConfig;
};

void RegisterCheckAndTable(const Registration& r, const std::shared_ptr<FileOptions>& o) {
    CLI::App* check = AddCommand(r.app, "check",
                                 "Load CONFIG.ini by the EEPROM Editor's Load rules, commit it as "
                                 "its form would be, and print the identity it gives");
    check->add_option("CONFIG.ini", o->config, std::string("the INI file") + kStdinNote)
        ->required();
    // The callback only stores the work in r.chosen; the command runs later, when that function is
    // called with a Reporter.
    check->callback(
        [r, o] { r.chosen = [o](const Reporter& rep) { return Check(o->config, rep); }; });

    CLI::App* table =
        AddCommand(r.app, "table", "The sealed 128-byte configuration table of CONFIG.ini");
    table->add_option("CONFIG.ini", o->config, std::string("the INI file") + kStdinNote)
        ->required();
    table->add_option("-o,--output", o->output, "where to write it (default -: standard output)");
    table->add_flag("--hex", o->hex, "an annotated dump (offset, bytes, field) instead");
    table->callback([r, o] {
        r.chosen = [o](const Reporter& rep) { return Table(o->config, o->output, o->hex, rep); };
    });
}

void RegisterImageAndRom(const Registration& r, const std::shared_ptr<FileOptions>& o) {
    CLI::App* image = AddCommand(r.app, "image",
                                 "The firmware image of RAW (at most 65535 bytes): its length, "
                                 "low byte first, the raw bytes, 5A and their 8-bit sum");
    image->add_option("RAW", o->raw, std::string("the raw firmware file") + kStdinNote)->required();
    image->add_option("-o,--output", o->output, "where to write it (default -: standard output)");
    image->callback(
        [r, o] { r.chosen = [o](const Reporter& rep) { return Image(o->raw, o->output, rep); }; });

    CLI::App* rom = AddCommand(
        r.app, "rom", "A ROM image file: a 128-byte table, then the firmware image of RAW");
    CLI::Option* config =
        rom->add_option("--config", o->romConfig, "the table committed from this INI file");
    CLI::Option* erased = rom->add_flag("--erased", o->erased, "128 bytes of FF: unconfigured");
    // Both --config and --erased together is a parse error; neither of them is caught in the
    // callback below.
    config->excludes(erased);
    rom->add_option("RAW", o->raw, std::string("the raw firmware file") + kStdinNote)->required();
    rom->add_option("-o,--output", o->output, "the ROM image file to write")->required();
    rom->callback([r, o, config, erased] {
        // count() is the number of times an option was given, so a sum of 0 means neither was.
        if (config->count() + erased->count() == 0) {
            throw CLI::ValidationError("rom", "give --config CONFIG.ini or --erased");
        }
        r.chosen = [o](const Reporter& rep) { return Rom(o->romConfig, o->raw, o->output, rep); };
    });
}

}  // namespace

void RegisterFileCommands(const Registration& registration) {
    // The shared options outlive this call, since every callback and stored command holds its own
    // shared_ptr.
    const auto options = std::make_shared<FileOptions>();
    RegisterCheckAndTable(registration, options);
    RegisterImageAndRom(registration, options);
}

}  // namespace cli
