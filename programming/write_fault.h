#pragma once

// What a download step's outcome means for a command that wanted its bytes kept: nothing, or
// the problem it stands for, worded with the device's name. One rule for every front end that
// writes a device and for the production unit, which records the words in its log.

#include <optional>
#include <string_view>

#include "platform/problem.h"
#include "programming/download.h"

namespace programming {

// The problem of a write's outcome, none when the write was kept (or not checked, with
// `verify` false). The detail is the whole message, the device named first as `device` says
// ("device 1-2"); there is no subject. Kinds:
//   NoDevice       the device is no longer attached (the write's or the read-back's status)
//   LibraryFailed  the library refused the write (its status)
//   Differs        the bytes read back differ: where, what was written, what was read
//   NotVerified    the read-back failed and `verify` asked for it
std::optional<platform::Problem> WriteProblem(const WriteOutcome& outcome, Eeprom eeprom,
                                              std::string_view device, bool verify);

// The problem of a device access that returned the nonzero `status` while it tried to `what`
// ("write the firmware"): NoDevice when the device is no longer attached, else LibraryFailed.
platform::Problem AccessProblem(Status status, std::string_view device, std::string_view what);

// "configuration" or "firmware": the EEPROM as messages name it.
std::string_view EepromWords(Eeprom eeprom);

}  // namespace programming
