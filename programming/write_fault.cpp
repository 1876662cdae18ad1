/*
 * Turns the outcome of a download step, or the nonzero status of any device access, into a
 * platform::Problem whose message starts with the device's name. WriteProblem tries the cases in a
 * fixed order: a refused write, then bytes that differ, then a read-back lost because the device
 * went away, then a read-back that failed while `verify` was asked for. AccessProblem picks
 * NoDevice or LibraryFailed from the status alone. EepromWords supplies the EEPROM's name in every
 * message.
 */
#include "programming/write_fault.h"

#include <fmt/format.h>

#include <string>

namespace programming {
namespace {

// Leaves the problem's subject empty, so the message must carry the whole text. The status
// defaults to 0 for kinds that have none, such as Differs.
platform::Problem Problem(platform::ProblemKind kind, std::string message, Status status = 0) {
    return platform::Problem{kind, {}, std::move(message), status};
}

}  // namespace

platform::Problem AccessProblem(Status status, std::string_view device, std::string_view what) {
    // DeviceGone alone decides NoDevice; any other nonzero status counts as the library refusing.
    if (DeviceGone(status)) {
        return Problem(platform::ProblemKind::NoDevice,
                       fmt::format("{} is no longer attached: the library could not {} (status {})",
                                   device, what, status),
                       status);
    }
    return Problem(platform::ProblemKind::LibraryFailed,
                   fmt::format("{}: the library refused to {} (status {})", device, what, status),
                   status);
}

std::string_view EepromWords(Eeprom eeprom) {
    return eeprom == Eeprom::Config ? "configuration" : "firmware";
}

std::optional<platform::Problem> WriteProblem(const WriteOutcome& outcome, Eeprom eeprom,
                                              std::string_view device, bool verify) {
    const std::string_view what = EepromWords(eeprom);
    // The write's own status is checked first: when the write failed, the verification fields say
    // nothing useful.
    if (outcome.status != 0) {
        return AccessProblem(outcome.status, device, fmt::format("write the {}", what));
    }
    if (outcome.verification == Verification::Differs) {
        return Problem(
            platform::ProblemKind::Differs,
            fmt::format("{}: the {} read back differs from what was written at byte {} "
                        "(wrote 0x{:02X}, read 0x{:02X})",
                        device, what, outcome.firstMismatch, outcome.written, outcome.read));
    }
    // A device gone during the read-back is reported even when `verify` is false, so --no-verify
    // does not hide a detached device.
    if (outcome.verification == Verification::NotVerified && DeviceGone(outcome.readStatus)) {
        return AccessProblem(outcome.readStatus, device, fmt::format("read the {} back", what));
    }
    // With `verify` false, a read-back that failed for any other reason falls through to nullopt
    // and the write counts as kept.
    if (outcome.verification == Verification::NotVerified && verify) {
        return Problem(platform::ProblemKind::NotVerified,
                       fmt::format("{}: the {} was written but can't be read back to verify it "
                                   "(status {}); --no-verify writes without the check",
                                   device, what, outcome.readStatus),
                       outcome.readStatus);
    }
    return std::nullopt;
}

}  // namespace programming
