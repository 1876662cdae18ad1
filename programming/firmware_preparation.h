#pragma once

// The preparation both firmware downloads of the desktop share: build the firmware image of the
// raw firmware file once, in memory, write the working file "TempBinData.bin" from those bytes
// and open it again as the check that it can be; the bytes in memory are what is sent and what
// the ROM image file carries.
//
// Problems (FirmwarePreparation::image), in the order they are looked for:
//   FileNotNamed    the raw file's path is empty: nothing built
//   FileTooLarge    the raw file holds more bytes than an image can describe: nothing built
//   FileUnreadable  no image file can be opened after the conversion
//   ImageNotBuilt   the conversion failed (for want of memory too); the image file found is an
//                   earlier run's

#include <cstdint>
#include <string>
#include <vector>

#include "platform/problem.h"

namespace programming {

struct FirmwarePreparation {
    // Whether the conversion wrote the image file (it was tried unless the path was empty or
    // the raw file too large); the dialog keeps it as its own flag.
    bool imageBuilt = false;
    // The image built (what was written to the image file, and what is sent), or the problem.
    platform::Result<std::vector<std::uint8_t>> image;
};

// Builds the image of the raw file `rawPath` (used as given) and writes it to "TempBinData.bin"
// in the current directory. Only an image this run built and wrote is handed out, never a file
// left over from an earlier run.
FirmwarePreparation PrepareFirmwareImage(const std::string& rawPath);

}  // namespace programming
