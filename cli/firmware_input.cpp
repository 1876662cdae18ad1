#include "cli/firmware_input.h"

#include <cstdio>

#include "cli/exit_code.h"
#include "cli/files.h"
#include "cli/hex_text.h"
#include "image/firmware_image.h"
#include "platform/sha256.h"

namespace cli {

std::vector<std::uint8_t> LoadFirmwareImage(const std::string& path) {
    const std::vector<std::uint8_t> raw = ReadInput(path);
    auto image = image::MakeFirmwareImage(raw);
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
    const std::size_t data = image.size() - image::kFirmwareFrameBytes;
    return {{"image_bytes", image.size()},
            {"data_bytes", data},
            {"sum", HexByte(image.back())},
            {"sha256", Sha256(image)}};
}

std::string ImageText(const nlohmann::json& facts) {
    return facts["image_bytes"].dump() + " bytes (" + facts["data_bytes"].dump() +
           " data bytes), sum " + facts["sum"].get<std::string>() + ", SHA-256 " +
           facts["sha256"].get<std::string>();
}

}  // namespace cli
