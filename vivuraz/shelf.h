#pragma once

// Boards taken out: an unplugged device keeps its EEPROMs, as a board pulled from its socket
// does, in the state folder's subfolder "unplugged", one file per key holding a state of that
// one device (controller_state.h), replaced in one step: the board last unplugged under each
// key. `vivuraz-sim plug KEY --again` seats it again; a reset ends them all.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vivuraz/controller_state.h"
#include "vivuraz/file_io.h"

namespace vivuraz {

bool ShelveDevice(const std::filesystem::path& folder, const Device& device, std::string& error);

// Read when a board is kept under the key, Missing when none is, Failed with `error` set when
// its file can't be read or is damaged.
ReadResult ReadShelvedDevice(const std::filesystem::path& folder, std::string_view key,
                             Device& device, std::string& error);

bool RemoveShelvedDevice(const std::filesystem::path& folder, std::string_view key,
                         std::string& error);

// The keys of the boards kept, sorted.
std::vector<std::string> ShelvedKeys(const std::filesystem::path& folder);

bool ClearShelf(const std::filesystem::path& folder, std::string& error);

}  // namespace vivuraz
