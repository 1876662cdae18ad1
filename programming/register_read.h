#pragma once

// Register reads that can tell a library that says "done" and fills nothing from registers
// that hold bytes: the read is made twice, into buffers filled with two different patterns. A
// byte the library wrote holds the same value in both; a byte it left alone holds each
// buffer's pattern. (The desktop's register dialog shows what one read gives, as it always
// has.)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "programming/device_session.h"

namespace programming {

struct CheckedRegisterRead {
    Status status = 0;  // the first failing read's status, else 0
    std::vector<std::uint8_t> bytes;
    // Status 0 but bytes the library did not fill: the offset of the first, and how many.
    std::optional<std::size_t> firstUnfilled;
    std::size_t unfilled = 0;

    bool Succeeded() const { return status == 0 && !firstUnfilled; }
};

// Reads `length` registers from `address` on the session's open device. Outcomes:
//   Succeeded()                  status 0 and every byte filled by the library
//   status != 0                  the first or the second read failed with that status; the
//                                bytes say nothing
//   status 0, firstUnfilled set  the library said done but left `unfilled` bytes alone, the
//                                first at that offset; `bytes` holds them as the first pattern
CheckedRegisterRead ReadRegistersChecked(const DeviceSession& session, std::uint16_t address,
                                         std::size_t length);

}  // namespace programming
