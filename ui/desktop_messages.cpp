/*
 * Chooses the text of the Error box for each problem kind, and fills a message's "%d" with a
 * number, as the status and byte-offset boxes need.
 */
#include "ui/desktop_messages.h"

namespace ui::messages {

std::string_view ErrorBoxText(const platform::Problem& problem) {
    using platform::ProblemKind;
    switch (problem.kind) {
        case ProblemKind::FileNotNamed:
            return kCantOpenBinFile;
        case ProblemKind::FileTooLarge:
            return kBinFileTooLarge;
        case ProblemKind::FileUnreadable:
            return kBinFileCantBeRead;
        case ProblemKind::ImageNotBuilt:
            return kCantLoadFirmware;
        case ProblemKind::NoMemory:
            return kMemoryCantBeAllocated;
        case ProblemKind::NoDevice:
            return kDeviceNotFound;
        case ProblemKind::DeviceBusy:  // its own words name the holder
        case ProblemKind::InputRefused:
        case ProblemKind::OutputFailed:
        case ProblemKind::LibraryFailed:
        case ProblemKind::Differs:
        case ProblemKind::NotVerified:
            break;
    }
    // No desktop procedure meets these before a device write; they have boxes of their own.
    return kCantLoadConfiguration;
}

std::string WithNumber(std::string_view text, long long number) {
    std::string result(text);
    // Only the first "%d" is replaced, and a text without one comes back unchanged: "Access Device
    // is Failed ! (%d)" with -3 gives "Access Device is Failed ! (-3)".
    if (const auto at = result.find("%d"); at != std::string::npos) {
        result.replace(at, 2, std::to_string(number));
    }
    return result;
}

}  // namespace ui::messages
