/*
 * Turns the EEPROM model of timing.h into durations: each byte costs kByteNs, each written page
 * adds kWriteCycleNs, and every total is scaled by ppm over kDatasheetPpm. WriteNs and
 * BytesWrittenWithin walk the same pages, so a write's stored prefix always ends on a page
 * boundary.
 */
#include "vivuraz/timing.h"

#include <algorithm>
#include <chrono>

namespace vivuraz {
namespace {

struct EepromModel {
    std::size_t pageSize;
    std::size_t addressBytes;
};

constexpr EepromModel kConfigModel{8, 1};
constexpr EepromModel kFirmwareModel{128, 2};
constexpr std::int64_t kByteNs = 9 * 2'500;  // 9 clocks of a 400 kHz bus
constexpr std::int64_t kWriteCycleNs = 5'000'000;

const EepromModel& ModelOf(Operation eeprom) {
    return eeprom == Operation::Config ? kConfigModel : kFirmwareModel;
}

std::int64_t Scaled(std::int64_t ns, std::int32_t ppm) {
    // Multiplies before dividing to keep sub-ns precision; at most about 4.07e9 ns times 1e8 ppm,
    // which fits in int64.
    return ns * ppm / kDatasheetPpm;
}

// A page of `bytes` bytes: sent with its control byte and address, then its write cycle.
std::int64_t PageNs(const EepromModel& model, std::size_t bytes) {
    // For a full configuration page: (1 + 1 + 8) * 22500 + 5000000 = 5225000 ns; sixteen of them
    // give 83.6 ms.
    return static_cast<std::int64_t>(1 + model.addressBytes + bytes) * kByteNs + kWriteCycleNs;
}

}  // namespace

bool ValidTimingPpm(std::int32_t ppm) {
    return ppm >= 0 && ppm <= kMaxTimingPpm;
}

std::int64_t WriteNs(Operation eeprom, std::size_t length, std::int32_t ppm) {
    const EepromModel& model = ModelOf(eeprom);
    const std::size_t whole = length / model.pageSize;
    const std::size_t rest = length % model.pageSize;
    std::int64_t ns = static_cast<std::int64_t>(whole) * PageNs(model, model.pageSize);
    if (rest > 0) {
        ns += PageNs(model, rest);
    }
    return Scaled(ns, ppm);
}

std::size_t BytesWrittenWithin(Operation eeprom, std::size_t length, std::int64_t elapsedNs,
                               std::int32_t ppm) {
    const EepromModel& model = ModelOf(eeprom);
    std::size_t done = 0;
    std::int64_t pagesNs = 0;
    while (done < length) {
        const std::size_t page = std::min(model.pageSize, length - done);
        pagesNs += PageNs(model, page);
        // A page counts only once its whole write cycle ends within elapsedNs; with ppm 0 every
        // page counts.
        if (Scaled(pagesNs, ppm) > elapsedNs) {
            break;
        }
        done += page;
    }
    return done;
}

std::int64_t ReadNs(Operation eeprom, std::size_t length, std::int32_t ppm) {
    const EepromModel& model = ModelOf(eeprom);
    // Two control bytes (before and after the address) plus the address and data; 128
    // configuration bytes take 131 * 22500 ns.
    const auto bytes = static_cast<std::int64_t>(2 + model.addressBytes + length);
    return Scaled(bytes * kByteNs, ppm);
}

std::int64_t MonotonicNs() {
    static_assert(std::chrono::steady_clock::is_steady);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace vivuraz
