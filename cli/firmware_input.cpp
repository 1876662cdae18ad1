/*
 * Reads a raw firmware file and frames it with image::MakeFirmwareImage, then describes a framed
 * image as JSON facts and as one line of text made from those facts. ImageText reads the members
 * that ImageFacts writes, so the two must agree on their names.
 */
#include "cli/firmware_input.h"

#include <cstdio>

#include "cli/exit_code.h"
#include "cli/files.h"
#include "image/firmware_image.h"
#include "platform/sha256.h"
#include "platform/text_format.h"

namespace cli {

std::vector<std::uint8_t> LoadFirmwareImage(const std::string& path) {
    const std::vector<std::uint8_t> raw = ReadInput(path);
    auto image = image::MakeFirmwareImage(raw);
    // A read failure has already thrown exit 2 in ReadInput, so the only refusal left to report
    // here is the size.
    if (!image) {
        throw Failure(ExitCode::InputRefused,
                      Shown(path) + ": The bin file is too large ! (At most 65535 bytes)");
    }
    return std::move(*image);
}

std::string Sha256(const std::vector<std::uint8_t>& bytes) {
    return platform::Sha256Hex(bytes);
}

nlohmann::json ImageFacts(const std::vector<std::uint8_t>& image) {
    // Every image shown is whole: framed here, or read to the size its own length field gives.
    const image::FirmwareFrame frame = image::ParseFirmwareImage(image).value();
    return {{"length", image.size()},
            {"data_length", frame.data.size()},
            {"sum", frame.sum},
            {"sha256", Sha256(image)},
            {"data_sha256", platform::Sha256Hex(frame.data)}};
}

std::string ImageText(const nlohmann::json& facts) {
    // dump() prints the numbers as plain digits; the sum is shown as a hex byte.
    return facts["length"].dump() + " bytes (" + facts["data_length"].dump() +
           " data bytes), sum " + platform::HexByte(facts["sum"].get<std::uint8_t>()) +
           ", SHA-256 " + facts["sha256"].get<std::string>() +
           " (of the data: " + facts["data_sha256"].get<std::string>() + ")";
}

}  // namespace cli
