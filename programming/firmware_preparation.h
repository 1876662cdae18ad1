#pragma once

// The preparation both firmware downloads of the desktop share: turn the raw firmware file into
// the working file "TempBinData.bin" and read that file back whole, to be sent from memory. The
// read-back is the check that the file holds what was built.
//
// Problems (FirmwarePreparation::image):
//   FileNotNamed    the raw file's path is empty: nothing built
//   FileTooLarge    the raw file holds more bytes than an image can describe: nothing built
//   FileUnreadable  no image file can be opened (or sized) after the conversion
//   ImageNotBuilt   the conversion failed; the image file found is an earlier run's
//   NoMemory        no buffer for the image

#include <cstdint>
#include <string>
#include <vector>

#include "platform/problem.h"

namespace programming {

struct FirmwarePreparation {
    // Whether the conversion wrote the image file (it was tried unless the path was empty or
    // the raw file too large); the dialog keeps it as its own flag.
    bool imageBuilt = false;
    // The image file's content as read back (what was read is what is sent), or the problem.
    platform::Result<std::vector<std::uint8_t>> image;
};

// Builds the image of the raw file `rawPath` (used as given) into "TempBinData.bin" in the
// current directory and reads it back. Only an image this run built is handed out, never a
// file left over from an earlier run.
FirmwarePreparation PrepareFirmwareImage(const std::string& rawPath);

}  // namespace programming
