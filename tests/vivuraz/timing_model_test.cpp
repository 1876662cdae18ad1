// The timing model: the datasheet figures of the EEPROMs, scaled, and the pages a write has
// stored by a given time.

#include <gtest/gtest.h>

#include "vivuraz/timing.h"

namespace {

using vivuraz::BytesWrittenWithin;
using vivuraz::Operation;
using vivuraz::ReadNs;
using vivuraz::WriteNs;

constexpr std::int32_t kDatasheet = vivuraz::kDatasheetPpm;

TEST(VivuRAZTimingModelTest, TimesFollowTheDatasheetAndTheScale) {
    const struct {
        Operation eeprom;
        std::size_t length;
        std::int32_t ppm;
        std::int64_t writeNs;
        std::int64_t readNs;
    } cases[] = {
        // 16 pages of 8 bytes: (1 + 1 + 8) bytes of 22.5 us, then 5 ms each.
        {Operation::Config, 128, kDatasheet, 16 * 5'225'000, 131 * 22'500},
        // 512 pages of 128 bytes and one of 3: (1 + 2 + 128) bytes, then 5 ms each.
        {Operation::Firmware, 65539, kDatasheet, std::int64_t{512} * 7'947'500 + 5'135'000,
         65543 * 22'500},
        {Operation::Firmware, 65539, kDatasheet / 20,
         (std::int64_t{512} * 7'947'500 + 5'135'000) / 20, 65543 * 22'500 / 20},
        {Operation::Firmware, 0, kDatasheet, 0, 4 * 22'500},
        {Operation::Firmware, 7, 2 * kDatasheet, 2 * (10 * 22'500 + 5'000'000), 2 * 11 * 22'500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteNs(c.eeprom, c.length, c.ppm), c.writeNs) << c.length;
        EXPECT_EQ(ReadNs(c.eeprom, c.length, c.ppm), c.readNs) << c.length;
    }
    EXPECT_EQ(WriteNs(Operation::Firmware, 65539, 0), 0);
}

TEST(VivuRAZTimingModelTest, AWriteStoresWholePagesAsTheirCyclesEnd) {
    const std::int64_t page = 7'947'500;
    const struct {
        std::int64_t elapsed;
        std::size_t stored;
    } cases[] = {
        {0, 0},
        {page - 1, 0},
        {page, 128},
        {3 * page, 384},
        {512 * page, 65536},
        {512 * page + 5'134'999, 65536},
        {WriteNs(Operation::Firmware, 65539, kDatasheet), 65539},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BytesWrittenWithin(Operation::Firmware, 65539, c.elapsed, kDatasheet), c.stored)
            << c.elapsed;
    }
    EXPECT_EQ(BytesWrittenWithin(Operation::Config, 128, 2 * 5'225'000 / 10, kDatasheet / 10), 16u);
}

}  // namespace
