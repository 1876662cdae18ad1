/*
 * Reads a register range twice, into buffers prefilled with 0x5A and 0xA5, and counts the offsets
 * where both reads kept their prefill as bytes the call did not write.
 */
#include "programming/register_read.h"

namespace programming {
namespace {

// Two patterns that differ in every bit, so that no byte matches both.
constexpr std::uint8_t kFirstPattern = 0x5A;
constexpr std::uint8_t kSecondPattern = 0xA5;

}  // namespace

CheckedRegisterRead ReadRegistersChecked(const DeviceSession& session, std::uint16_t address,
                                         std::size_t length) {
    CheckedRegisterRead read;
    read.bytes.assign(length, kFirstPattern);
    read.status = session.ReadRegistersInto(address, read.bytes);
    if (read.status != 0) {
        return read;
    }
    std::vector<std::uint8_t> again(length, kSecondPattern);
    read.status = session.ReadRegistersInto(address, again);
    if (read.status != 0) {
        return read;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // A register that really holds 0x5A reads 0x5A in both buffers, so it is not counted.
        if (read.bytes[i] == kFirstPattern && again[i] == kSecondPattern) {
            if (!read.firstUnfilled) {
                read.firstUnfilled = i;
            }
            ++read.unfilled;
        }
    }
    return read;
}

}  // namespace programming
