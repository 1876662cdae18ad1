#pragma once

// The preparation both firmware downloads share: turn the raw firmware file into the working
// file "TempBinData.bin" and read that file back whole, to be sent from memory.

#include <cstdint>
#include <string>
#include <vector>

namespace programming {

enum class FirmwareStatus {
    Ready,            // `image` holds the image just built
    NoFileName,       // the raw file's path is empty: nothing built
    TooLarge,         // the raw file holds more bytes than an image can describe: nothing built
    ImageUnreadable,  // no image file can be opened (or sized) after the conversion
    ImageNotBuilt,    // the conversion failed; the image file found is an earlier run's
    NoMemory,         // no buffer for the image
};

struct FirmwarePreparation {
    FirmwareStatus status = FirmwareStatus::NoFileName;
    // Whether the conversion wrote the image file (it was tried unless the path was empty or
    // the raw file too large).
    bool imageBuilt = false;
    // The image file's content as read back; what was read is what is sent.
    std::vector<std::uint8_t> image;
};

// Builds the image of the raw file `rawPath` (used as given) into "TempBinData.bin" in the
// current directory and reads it back. Only an image this run built is handed out, never a
// file left over from an earlier run.
FirmwarePreparation PrepareFirmwareImage(const std::string& rawPath);

}  // namespace programming
