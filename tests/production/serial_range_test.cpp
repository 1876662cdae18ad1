// A pool's arithmetic at the widest counter, 20 digits (80 bits): compiled twice, on the
// compiler's 128-bit type and on the portable one that 32-bit builds count in, so that both give
// the same serials, offsets and counts.

#include "production/serial_range.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "production/serial_number.h"

// The two compilations' cases apart in the test list.
#ifdef MORLIND_PORTABLE_UINT128
#define POOL_ARITHMETIC PortableSerialRange
#else
#define POOL_ARITHMETIC SerialRange
#endif

namespace {

using production::SerialRange;
using production::Uint128;
#ifdef MORLIND_PORTABLE_UINT128
static_assert(std::is_same_v<Uint128, production::PortableUint128>);
#endif

const SerialRange kWidest =
    production::CheckPoolDefinition({"wide", "", "00000000000000000001", "FFFFFFFFFFFFFFFFFFFF"});

TEST(POOL_ARITHMETIC, CountsAndFindsSerialsOfTheWidestCounter) {
    EXPECT_EQ(production::ToDecimal(kWidest.Size()), "1208925819614629174706175");  // 2^80 - 1
    EXPECT_EQ(production::ToUint64(kWidest.Size()), 18446744073709551615u);
    const Uint128 past64 = Uint128(1) << 64;
    EXPECT_EQ(kWidest.SerialAt(0), "00000000000000000001");
    EXPECT_EQ(kWidest.SerialAt(past64 - 1), "00010000000000000000");
    EXPECT_EQ(kWidest.SerialAt(kWidest.Size() - 1), "FFFFFFFFFFFFFFFFFFFF");
    EXPECT_EQ(production::ToDecimal(kWidest.OffsetOf("0000fffffffffffffffe").value()),
              "18446744073709551613");
    EXPECT_EQ(kWidest.OffsetOf("FFFFFFFFFFFFFFFFFFFF"), kWidest.Size() - 1);
    EXPECT_FALSE(kWidest.OffsetOf("00000000000000000000").has_value());
}

TEST(POOL_ARITHMETIC, FindsTheFirstSerialTwoPoolsShare) {
    const SerialRange prefixed = production::CheckPoolDefinition(
        {"prefixed", "FFFF", "0000FFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"});
    EXPECT_EQ(
        production::FirstCommonSerial(production::SpanOf(kWidest), production::SpanOf(prefixed)),
        "FFFF0000FFFFFFFFFFFF");
    EXPECT_EQ(production::FirstCommonSerial(production::SpanOf(prefixed),
                                            production::SpanOf("FFFF0001000000000000")),
              "FFFF0001000000000000");
    EXPECT_FALSE(production::FirstCommonSerial(production::SpanOf(prefixed),
                                               production::SpanOf("FFFE0001000000000000")));
}

}  // namespace
