// check, table, image, rom: configuration and image files, no device.

#include "cli/commands.h"
#include "cli/config_input.h"
#include "cli/files.h"
#include "cli/firmware_input.h"
#include "cli/table_view.h"
#include "config/table_decode.h"
#include "image/firmware_image.h"
#include "image/rom_image.h"

namespace cli {

nlohmann::json Check(const std::string& configPath, const Reporter& reporter) {
    const ConfigInput input = LoadConfig(configPath, {});
    const config::DecodedTable decoded = config::DecodeConfigTable(input.table);
    nlohmann::json event = IdentityJson(decoded);
    event["event"] = "identity";
    event["file"] = Shown(configPath);
    reporter.Show(event, Shown(configPath) + ": accepted\n" + IdentityText(decoded));
    return {};
}

nlohmann::json Table(const std::string& configPath, const std::string& output, bool hex,
                     const Reporter& reporter) {
    const ConfigInput input = LoadConfig(configPath, {});
    if (hex) {
        WriteOutput(output, AnnotatedDump(input.table) + "\n", reporter);
    } else {
        WriteOutput(output, input.table.bytes, reporter);
    }
    if (output != "-") {
        reporter.Tell({{"event", "written"}, {"file", output}, {"bytes", 128}},
                      output + ": the sealed 128-byte table" + (hex ? ", as a dump" : ""));
    }
    return {};
}

nlohmann::json Image(const std::string& rawPath, const std::string& output,
                     const Reporter& reporter) {
    const std::vector<std::uint8_t> image = LoadFirmwareImage(rawPath);
    WriteOutput(output, image, reporter);
    if (output != "-") {
        nlohmann::json event = ImageFacts(image);
        event["event"] = "written";
        event["file"] = output;
        reporter.Tell(event, output + ": firmware image of " + ImageText(event));
    }
    return {};
}

nlohmann::json Rom(const std::optional<std::string>& configPath, const std::string& rawPath,
                   const std::string& output, const Reporter& reporter) {
    image::RomTable table;
    table.fill(config::kErasedByte);  // --erased: the table of an unconfigured device
    if (configPath) {
        table = LoadConfig(*configPath, {}).table.bytes;
    }
    const std::vector<std::uint8_t> firmware = LoadFirmwareImage(rawPath);
    const std::vector<std::uint8_t> rom = image::MakeRomImage(table, firmware);
    WriteOutput(output, rom, reporter);
    if (output != "-") {
        reporter.Tell({{"event", "written"}, {"file", output}, {"bytes", rom.size()}},
                      output + ": ROM image of " + std::to_string(rom.size()) + " bytes, " +
                          (configPath ? "configured" : "erased") + " table and firmware image of " +
                          ImageText(ImageFacts(firmware)));
    }
    return {};
}

}  // namespace cli
