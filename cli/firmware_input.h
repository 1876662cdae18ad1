#pragma once

// A raw firmware file made into its firmware image in memory, and the image's SHA-256.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace cli {

// The image of the raw file `path` ("-": standard input). Exit 2 when it can't be read or holds
// more than 65535 bytes.
std::vector<std::uint8_t> LoadFirmwareImage(const std::string& path);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string Sha256(const std::vector<std::uint8_t>& bytes);

// What an image carries: "length", "data_length", "sum" (a number), "sha256" (of the whole
// image) and "data_sha256" (of its data part, what sha256sum of the raw file gives); and as
// text, "7 bytes (3 data bytes), sum 0x26, SHA-256 ... (of the data: ...)".
nlohmann::json ImageFacts(const std::vector<std::uint8_t>& image);
std::string ImageText(const nlohmann::json& facts);

}  // namespace cli
