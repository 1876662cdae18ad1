/*
 * Turns a platform::Problem into what morlind-cli reports. ExitCodeFor maps its kind to an exit
 * code, ProblemLine builds the message from the subject's parts followed by the detail, and
 * FailureOf combines both into the Failure a command throws.
 */
#include "cli/problem_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

#include "cli/device_open.h"
#include "cli/files.h"

namespace cli {

ExitCode ExitCodeFor(platform::ProblemKind kind) {
    using platform::ProblemKind;
    switch (kind) {
        case ProblemKind::InputRefused:
        case ProblemKind::FileNotNamed:
        case ProblemKind::FileUnreadable:
        case ProblemKind::FileTooLarge:
        case ProblemKind::ImageNotBuilt:
        case ProblemKind::NoMemory:
            return ExitCode::InputRefused;
        case ProblemKind::OutputFailed:
            return ExitCode::OutputFailed;
        case ProblemKind::NoDevice:
        case ProblemKind::DeviceBusy:
            return ExitCode::NoDevice;
        case ProblemKind::LibraryFailed:
            return ExitCode::LibraryFailed;
        case ProblemKind::Differs:
            return ExitCode::VerifyDiffers;
        case ProblemKind::NotVerified:
            return ExitCode::NotVerified;
    }
    // Reached only for a kind value outside the listed enumerators, which then falls back to the
    // input-refused code.
    return ExitCode::InputRefused;
}

std::string ProblemLine(const platform::Problem& problem) {
    const platform::Subject& subject = problem.subject;
    std::vector<std::string> parts;
    if (!subject.file.empty()) {
        parts.push_back(subject.line > 0 ? fmt::format("{}:{}", Shown(subject.file), subject.line)
                                         : Shown(subject.file));
    }
    // A device number of 0 or less is treated as no device, and no part is added.
    if (subject.device > 0) {
        parts.push_back(DeviceName(subject.device));
    }
    if (!subject.serial.empty()) {
        parts.push_back("serial " + subject.serial);
    }
    if (!subject.field.empty()) {
        parts.push_back(subject.field);
    }
    if (parts.empty()) {
        return problem.detail;
    }
    // The parts keep a fixed order: file, device, serial, field. A file and a serial give "FILE,
    // serial S: DETAIL".
    return fmt::format("{}: {}", fmt::join(parts, ", "), problem.detail);
}

Failure FailureOf(const platform::Problem& problem) {
    return Failure(ExitCodeFor(problem.kind), ProblemLine(problem));
}

}  // namespace cli
