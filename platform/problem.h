#pragma once

// The one shape of a failure below the front ends: what went wrong (its kind), what it is about
// (a file and line, a field, a device, a serial) and the words that say it. Functions that can
// fail return `Result<T>`; each front end renders a problem its own way, the desktop as the box
// of its kind, the command line as an exit code and a line.

#include <cstdint>
#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace platform {

enum class ProblemKind {
    InputRefused,    // a file, a field or a value is refused: `detail` says why
    FileNotNamed,    // no file name was given where one is needed
    FileUnreadable,  // a file can't be opened or read
    FileTooLarge,    // a raw firmware file holds more bytes than an image can describe
    ImageNotBuilt,   // the firmware image file could not be written
    NoMemory,        // no buffer for the data
    OutputFailed,    // a file can't be written
    NoDevice,        // the library lists no usable device, or not the one asked for
    DeviceBusy,      // another program holds the device's lock (platform/device_lock.h)
    LibraryFailed,   // the library returned a nonzero status (`status`)
    Differs,         // what the device holds is not what was written or expected
    NotVerified,     // the library can't read back, so nothing could be compared
};

// What a problem is about; empty members and zero numbers are not part of it.
struct Subject {
    std::string file;
    std::int64_t line = 0;
    std::string field;   // an INI key
    int device = 0;      // a device number, from 1
    std::string serial;  // a serial number

    static Subject OfFile(std::string path, std::int64_t lineNumber = 0) {
        Subject subject;
        subject.file = std::move(path);
        subject.line = lineNumber;
        return subject;
    }
    static Subject OfField(std::string key) {
        Subject subject;
        subject.field = std::move(key);
        return subject;
    }
    static Subject OfDevice(int number) {
        Subject subject;
        subject.device = number;
        return subject;
    }

    bool operator==(const Subject&) const = default;
};

struct Problem {
    ProblemKind kind = ProblemKind::InputRefused;
    Subject subject;
    std::string detail;       // what is wrong, in words that stand after the subject
    std::int32_t status = 0;  // LibraryFailed, NotVerified: the library's status code

    bool operator==(const Problem&) const = default;
};

template <typename T>
using Result = tl::expected<T, Problem>;

inline tl::unexpected<Problem> Fail(ProblemKind kind, std::string detail, Subject subject = {},
                                    std::int32_t status = 0) {
    return tl::unexpected<Problem>(Problem{kind, std::move(subject), std::move(detail), status});
}

}  // namespace platform
