#pragma once

// The main dialog's three flags that couple the form commit to the download procedures: its own
// state, set and cleared by its procedures, never seen by the layers below.

#include <cstdint>

namespace ui {

struct DownloadFlags {
    std::uint8_t commitOnly = 0;          // a download asked for the commit: validate only
    std::uint8_t commitSucceeded = 0;     // that commit passed every field
    std::uint8_t firmwareImageBuilt = 0;  // the conversion wrote "TempBinData.bin"

    bool operator==(const DownloadFlags&) const = default;
};

}  // namespace ui
