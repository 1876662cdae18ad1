#pragma once

// The files morlind-cli reads and writes: "-" is standard input or output; anything else a
// plain file. An output file is replaced in one step, so a write that fails leaves the old file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "cli/reporter.h"

namespace cli {

// The whole input; nothing, with `error` set, when it can't be opened or read.
std::optional<std::vector<std::uint8_t>> TryReadInput(const std::string& path,
                                                      std::error_code& error);

// The whole input; refused (exit 2) when it can't be opened or read.
std::vector<std::uint8_t> ReadInput(const std::string& path);

// Writes the bytes to `path`; standard output for "-", which --json keeps for its own lines
// (exit 1). Exit 7 when the file can't be written.
void WriteOutput(const std::string& path, std::span<const std::uint8_t> bytes,
                 const Reporter& reporter);
void WriteOutput(const std::string& path, std::string_view text, const Reporter& reporter);

// The name of an input or output in messages.
std::string Shown(const std::string& path);

}  // namespace cli
