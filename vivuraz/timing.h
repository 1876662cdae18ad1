#pragma once

// How long the EEPROMs take with timing on: the datasheet figures of typical I2C serial
// EEPROMs of their sizes, scaled by the timing setting (millionths of those figures).
//
//   configuration EEPROM (128 bytes), as a 24LC01B: 8-byte pages, one address byte
//   firmware EEPROM (64 KiB), as a 24LC512: 128-byte pages, two address bytes
//   both: 400 kHz bus clock, 9 clocks a byte (8 bits and the acknowledge), a write cycle (tWC)
//   of 5 ms after each page
//
// A write sends each page (control byte, address, the page's bytes) and waits for its write
// cycle; the page is stored when its cycle ends. A read sends the address (control byte,
// address), then the control byte again, and clocks the bytes out in one sequential read. A
// 65539-byte firmware image takes 4.07 s to write and 1.47 s to read; a configuration table
// 84 ms to write and 3 ms to read.

#include <cstddef>
#include <cstdint>

#include "vivuraz/controller_state.h"

namespace vivuraz {

inline constexpr std::int32_t kTimingOff = 0;
inline constexpr std::int32_t kDatasheetPpm = 1'000'000;
// A hundred times the datasheet's figures at most.
inline constexpr std::int32_t kMaxTimingPpm = 100 * kDatasheetPpm;

bool ValidTimingPpm(std::int32_t ppm);

// The time a write of `length` bytes to the EEPROM (Config or Firmware) takes, in ns.
std::int64_t WriteNs(Operation eeprom, std::size_t length, std::int32_t ppm);

// The bytes of such a write stored `elapsedNs` after it started: its whole pages done by then.
std::size_t BytesWrittenWithin(Operation eeprom, std::size_t length, std::int64_t elapsedNs,
                               std::int32_t ppm);

// The time a read of `length` bytes from the EEPROM takes, in ns.
std::int64_t ReadNs(Operation eeprom, std::size_t length, std::int32_t ppm);

// The system's monotonic clock, in ns: the same for every process, so that one process can
// say when another's write was cut short.
std::int64_t MonotonicNs();

}  // namespace vivuraz
