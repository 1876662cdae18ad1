// The store's rules, run against SQLite and PostgreSQL alike.

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/production/store_test_fixture.h"

namespace productiontest {
namespace {

using production::LogFilter;
using production::PoolDefinition;
using production::StoreErrorKind;
using production::UnitOutcome;
using testing::HasSubstr;

// A stock successful outcome for the tests to reuse: written and verified, taking 840 ms.
UnitOutcome Written() {
    UnitOutcome outcome;
    outcome.written = true;
    outcome.verified = true;
    outcome.durationMs = 840;
    return outcome;
}

// The definitions are typed in lower case and are read back in upper case. line2 has an empty
// prefix, so its serial is the counter alone.
TEST_P(StoreTest, CreatesListsAndShowsPools) {
    store->CreatePool({"line2", "", "5", "fffffffffffff"});
    store->CreatePool({"line1", "00a1b2c3", "d000", "dfff"});

    // ListPools returns pools ordered by name, so line1 comes first even though it was created
    // second.
    const auto pools = store->ListPools();
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools[0].name, "line1");
    EXPECT_EQ(pools[0].prefix, "00A1B2C3");
    EXPECT_EQ(pools[0].first, "00A1B2C3D000");
    EXPECT_EQ(pools[0].last, "00A1B2C3DFFF");
    EXPECT_EQ(pools[0].next, "00A1B2C3D000");
    // D000 to DFFF inclusive is 0x1000, which is 4096 serials.
    EXPECT_EQ(pools[0].remaining, 4096u);
    EXPECT_EQ(pools[0].allocated, 0u);
    // The counter is zero-padded to the width of --last as typed.
    EXPECT_EQ(pools[1].name, "line2");
    // The typed "5" becomes 13 digits because "fffffffffffff" has 13.
    EXPECT_EQ(pools[1].first, "0000000000005");
    EXPECT_EQ(pools[1].last, "FFFFFFFFFFFFF");
    // Remaining is last minus first plus one, here 0xFFFFFFFFFFFFF - 5 + 1.
    EXPECT_EQ(pools[1].remaining, 0xFFFFFFFFFFFFFu - 5 + 1);

    const auto shown = store->ShowPool("line2");
    EXPECT_EQ(shown.next, "0000000000005");
    // Asking for an unknown name throws UnknownPool rather than returning an empty status.
    const auto error =
        ExpectStoreError(StoreErrorKind::UnknownPool, [&] { store->ShowPool("line3"); });
    EXPECT_THAT(error.what(), HasSubstr("there is no pool \"line3\""));
}

// Pairs a pool definition with a substring that its refusal message must contain.
struct MalformedCase {
    PoolDefinition definition;
    std::string message;
};

// Each case breaks one rule, such as the name, a hex field, an empty field, the serial length, the
// width of first against last, or the order of first and last. Worked lengths: prefix "00" plus 21
// counter digits gives 23 digits, above 20; 11 digits with no prefix is below 12.
TEST_P(StoreTest, RefusesEveryMalformedPool) {
    const std::vector<MalformedCase> cases{
        {{"", "", "0", "FFFFFFFFFFFF"}, "pool name \"\" is not allowed"},
        {{"line 1", "", "0", "FFFFFFFFFFFF"}, "pool name \"line 1\" is not allowed"},
        {{"p", "00G1", "0", "FFFFFFFF"}, "pool \"p\": --prefix \"00G1\" is not hexadecimal"},
        {{"p", "0011", "", "FFFFFFFF"}, "pool \"p\": --first is empty"},
        {{"p", "0011", "0", ""}, "pool \"p\": --last is empty"},
        {{"p", "0011", "12x", "FFFFFFFF"}, "pool \"p\": --first \"12x\" is not hexadecimal"},
        {{"p", "0011", "0", "+FFFFFFF"}, "pool \"p\": --last \"+FFFFFFF\" is not hexadecimal"},
        {{"line1", "00", "0", "FFFFFFFFFFFFFFFFFFFFF"},
         "pool \"line1\": --last FFFFFFFFFFFFFFFFFFFFF makes serials of 23 digits with --prefix "
         "00 (12 to 20 allowed)"},
        {{"p", "", "0", "FFFFFFFFFFF"},
         "pool \"p\": --last FFFFFFFFFFF makes serials of 11 digits (12 to 20 allowed)"},
        {{"p", "", "0000000000001", "FFFFFFFFFFFF"},
         "pool \"p\": --first 0000000000001 has 13 digits, more than the 12 of --last "
         "FFFFFFFFFFFF"},
        {{"p", "", "800000000000", "7fffffffffff"},
         "pool \"p\": --first 800000000000 is above --last 7fffffffffff"},
    };
    // SCOPED_TRACE tags any failure with the case's expected message, so the case that failed can
    // be identified.
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.message);
        const auto error = ExpectStoreError(StoreErrorKind::MalformedPool,
                                            [&] { store->CreatePool(c.definition); });
        EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
    // A refused definition must leave no pool behind.
    EXPECT_TRUE(store->ListPools().empty());
}

// The refused duplicate must not overwrite the first definition, so line1 keeps its prefix
// 00A1B2C3.
TEST_P(StoreTest, RefusesASecondPoolOfTheSameName) {
    CreateLine1();
    const auto error = ExpectStoreError(StoreErrorKind::PoolExists, [&] {
        store->CreatePool({"line1", "", "0", "FFFFFFFFFFFF"});
    });
    EXPECT_THAT(error.what(), HasSubstr("pool \"line1\" exists already"));
    EXPECT_EQ(store->ShowPool("line1").prefix, "00A1B2C3");
}

// Pairs a pool definition with the first three serials it must hand out, in order.
struct OrderCase {
    PoolDefinition definition;
    std::vector<std::string> serials;
};

TEST_P(StoreTest, AllocatesInOrderAndNeverTwice) {
    // wide starts two below 2^64 - 1 as a 20-digit counter, so its third serial crosses into the
    // upper 64 bits. fifteen uses 5 prefix digits plus 15 counter digits, a full 20, and ends
    // exactly at its last serial. carry pads its 11-digit first to the 12 digits of last,
    // 0FFFFFFFFFFF, and then carries into the twelfth digit.
    const std::vector<OrderCase> cases{
        {{"line1", "00A1B2C3", "D000", "DFFF"}, {"00A1B2C3D000", "00A1B2C3D001", "00A1B2C3D002"}},
        // 80-bit counters, across the 64-bit boundary.
        {{"wide", "", "0000FFFFFFFFFFFFFFFE", "0001FFFFFFFFFFFFFFFF"},
         {"0000FFFFFFFFFFFFFFFE", "0000FFFFFFFFFFFFFFFF", "00010000000000000000"}},
        {{"fifteen", "12345", "FFFFFFFFFFFFFFD", "FFFFFFFFFFFFFFF"},
         {"12345FFFFFFFFFFFFFFD", "12345FFFFFFFFFFFFFFE", "12345FFFFFFFFFFFFFFF"}},
        {{"carry", "ab", "fffffffffff", "1fffffffffff"},
         {"AB0FFFFFFFFFFF", "AB100000000000", "AB100000000001"}},
    };
    // Unit ids must be distinct across every pool, not just within one pool, so a single set spans
    // all cases.
    std::set<std::int64_t> unitIds;
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.definition.name);
        store->CreatePool(c.definition);
        for (const std::string& serial : c.serials) {
            const auto allocation = store->Allocate(c.definition.name, "station-1");
            EXPECT_EQ(allocation.serial, serial);
            EXPECT_TRUE(unitIds.insert(allocation.unitId).second);
        }
        const auto status = store->ShowPool(c.definition.name);
        EXPECT_EQ(status.allocated, 3u);
        EXPECT_EQ(status.inProgress, 3u);  // this process is the station and still runs
        EXPECT_EQ(status.abandoned, 0u);
    }
    // Another connection goes on where this one stopped.
    auto again = production::OpenStore(backend->Db());
    EXPECT_EQ(again->Allocate("line1", "station-2").serial, "00A1B2C3D003");
    EXPECT_EQ(store->ShowPool("line1").next, "00A1B2C3D004");
}

// tiny holds exactly three serials, FFD to FFF.
TEST_P(StoreTest, ExhaustedPoolSaysSoAndNeverWraps) {
    store->CreatePool({"tiny", "00A1B2C3D", "FFD", "FFF"});
    for (const char* serial : {"00A1B2C3DFFD", "00A1B2C3DFFE", "00A1B2C3DFFF"}) {
        EXPECT_EQ(store->Allocate("tiny", "station-1").serial, serial);
    }
    // The refusal is tried twice to show that exhaustion persists and the counter never wraps back
    // to FFD.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto error = ExpectStoreError(StoreErrorKind::Exhausted,
                                            [&] { store->Allocate("tiny", "station-1"); });
        EXPECT_STREQ(error.what(),
                     "pool \"tiny\" is exhausted: all 3 serials from 00A1B2C3DFFD to "
                     "00A1B2C3DFFF are used");
    }
    const auto status = store->ShowPool("tiny");
    // An exhausted pool shows an empty next serial and zero remaining.
    EXPECT_EQ(status.next, "");
    EXPECT_EQ(status.remaining, 0u);
    EXPECT_EQ(status.allocated, 3u);
    // Refused allocations leave no row, so the log holds only the three units that were handed
    // out.
    EXPECT_EQ(store->Log({}).size(), 3u);
}

TEST_P(StoreTest, AllocationFromAnUnknownPoolIsRefused) {
    const auto error =
        ExpectStoreError(StoreErrorKind::UnknownPool, [&] { store->Allocate("nope", "s1"); });
    EXPECT_THAT(error.what(), HasSubstr("there is no pool \"nope\""));
}

TEST_P(StoreTest, FinishRecordsWrittenAndFailedUnits) {
    CreateLine1();
    const auto first = store->Allocate("line1", "station-1");
    const auto second = store->Allocate("line1", "station-2");

    // Identity, firmware hash and previous table are stored verbatim and are compared field by
    // field below.
    UnitOutcome written = Written();
    written.identity = "E1D0:4870 rev 0210 serial 00A1B2C3D000";
    written.firmwareSha256 = std::string(64, 'a');
    written.previousTable = "FFFFFFFF00";
    store->Finish(first.unitId, written);
    // A default outcome has written false, so this unit is recorded as failed, with its reason and
    // the byte of the first mismatch.
    UnitOutcome failed;
    failed.reason = "verify failed";
    failed.firstMismatch = 17;
    failed.durationMs = 1200;
    store->Finish(second.unitId, failed);

    const auto log = store->Log({});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].unitId, first.unitId);
    EXPECT_EQ(log[0].station, "station-1");
    EXPECT_EQ(log[0].pool, "line1");
    EXPECT_EQ(log[0].serial, "00A1B2C3D000");
    EXPECT_EQ(log[0].kind, "new");
    EXPECT_EQ(log[0].identity, written.identity);
    EXPECT_EQ(log[0].firmwareSha256, written.firmwareSha256);
    EXPECT_EQ(log[0].previousTable, "FFFFFFFF00");
    EXPECT_EQ(log[0].result, "written");
    EXPECT_EQ(log[0].reason, "");
    EXPECT_EQ(log[0].firstMismatch, std::nullopt);
    EXPECT_EQ(log[0].durationMs, 840);
    // The time must be UTC in ISO form with exactly three millisecond digits.
    EXPECT_TRUE(
        std::regex_match(log[0].time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << log[0].time;
    EXPECT_EQ(log[1].result, "failed");
    EXPECT_EQ(log[1].reason, "verify failed");
    EXPECT_EQ(log[1].firstMismatch, 17);
    EXPECT_EQ(log[1].durationMs, 1200);

    const auto status = store->ShowPool("line1");
    EXPECT_EQ(status.written, 1u);
    EXPECT_EQ(status.failed, 1u);
    EXPECT_EQ(status.inProgress, 0u);

    // A unit takes one outcome only, and the refusal names the outcome it already has.
    auto error = ExpectStoreError(StoreErrorKind::UnitFinished,
                                  [&] { store->Finish(first.unitId, failed); });
    EXPECT_THAT(error.what(), HasSubstr("has its outcome already: written"));
    // An id 1000 past the last unit given out is assumed unknown, and it is refused with
    // UnknownUnit.
    error = ExpectStoreError(StoreErrorKind::UnknownUnit,
                             [&] { store->Finish(second.unitId + 1000, Written()); });
    EXPECT_THAT(error.what(),
                HasSubstr("there is no unit " + std::to_string(second.unitId + 1000)));
    // The refused second Finish left the first row's result unchanged.
    EXPECT_EQ(store->Log({})[0].result, "written");
}

// A unit with no outcome is reported as abandoned once it is older than an hour.
TEST_P(StoreTest, UnitWithoutOutcomeIsAbandonedAfterAnHour) {
    CreateLine1();
    const auto old = store->Allocate("line1", "station-1");
    store->Allocate("line1", "station-1");
    // Setting allocated_at far in the past makes the first unit older than an hour, while the
    // second, allocated just now, stays in progress.
    backend->Execute(
        "UPDATE morlind_units SET allocated_at = '2026-01-01T08:00:00.000Z' WHERE id = " +
        std::to_string(old.unitId));

    const auto status = store->ShowPool("line1");
    EXPECT_EQ(status.abandoned, 1u);
    EXPECT_EQ(status.inProgress, 1u);
    const auto log = store->Log({});
    EXPECT_EQ(log[0].result, "abandoned");
    EXPECT_EQ(log[1].result, "in progress");
    // An abandoned unit has no duration because no outcome was recorded.
    EXPECT_EQ(log[0].durationMs, std::nullopt);
    // A station that comes back late still records what it did.
    store->Finish(old.unitId, Written());
    EXPECT_EQ(store->ShowPool("line1").written, 1u);
}

TEST_P(StoreTest, KeptSerialIsRecordedAsRework) {
    CreateLine1();
    const auto unit = store->Allocate("line1", "station-1");
    store->Finish(unit.unitId, Written());

    // The serial is kept as the device holds it, byte for byte.
    const auto rework = store->RecordKeptSerial("line1", "00a1b2c3d000", "rework-1");
    EXPECT_EQ(rework.serial, "00a1b2c3d000");
    EXPECT_NE(rework.unitId, unit.unitId);
    store->Finish(rework.unitId, Written());
    // An empty pool name records a rework that belongs to no pool. Its 16-digit serial is checked
    // against no range.
    const auto loose = store->RecordKeptSerial("", "0123456789abcdef", "rework-1");
    EXPECT_EQ(loose.serial, "0123456789abcdef");

    const auto log = store->Log({});
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].kind, "rework");
    EXPECT_EQ(log[1].pool, "line1");
    EXPECT_EQ(log[1].serial, "00a1b2c3d000");
    EXPECT_EQ(log[1].result, "written");
    EXPECT_EQ(log[2].kind, "rework");
    EXPECT_EQ(log[2].pool, "");
    EXPECT_EQ(log[2].result, "in progress");

    // The pool's counter and counts of new units are untouched.
    const auto status = store->ShowPool("line1");
    EXPECT_EQ(status.allocated, 1u);
    EXPECT_EQ(status.written, 1u);
    // Rework is counted apart from new units, so allocated stays at 1 and the next serial stays at
    // D001.
    EXPECT_EQ(status.reworked, 1u);
    EXPECT_EQ(status.next, "00A1B2C3D001");

    // The refusals cover a non-hex digit, a length of 8 that is below 12 digits, a serial outside
    // D000 to DFFF, and D001, the pool's next serial, which no device can hold yet.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"00A1B2C3D00G", "kept serial \"00A1B2C3D00G\" is not a serial"},
        {"00A1B2C3", "kept serial \"00A1B2C3\" is not a serial"},
        {"00A1B2C3E000",
         "serial 00A1B2C3E000 is not one of pool \"line1\" (its serials run "
         "from 00A1B2C3D000 to 00A1B2C3DFFF)"},
        // Not handed out yet: the pool will still give it to a new unit.
        {"00A1B2C3D001",
         "serial 00A1B2C3D001 has not been handed out by pool \"line1\" yet, so no device can "
         "have it"},
    };
    for (const auto& refusal : refused) {
        const auto error = ExpectStoreError(StoreErrorKind::MalformedSerial, [&] {
            store->RecordKeptSerial("line1", refusal.first, "rework-1");
        });
        EXPECT_THAT(error.what(), HasSubstr(refusal.second));
    }
    // None of the refusals added a row.
    EXPECT_EQ(store->Log({}).size(), 3u);
}

TEST_P(StoreTest, LogIsFilteredByPoolAndTime) {
    CreateLine1();
    store->CreatePool({"line2", "", "0", "FFFFFFFFFFFFF"});
    store->Allocate("line1", "s1");
    store->Allocate("line2", "s2");
    store->Allocate("line1", "s1");

    const auto all = store->Log({});
    ASSERT_EQ(all.size(), 3u);
    // A LogFilter holds an optional pool and an optional earliest time.
    const auto line1 = store->Log({std::string("line1"), std::nullopt});
    ASSERT_EQ(line1.size(), 2u);
    EXPECT_EQ(line1[0].serial, "00A1B2C3D000");
    EXPECT_EQ(line1[1].serial, "00A1B2C3D001");

    const std::string last = all.back().time;
    for (const auto& row : store->Log({std::nullopt, last})) {
        EXPECT_GE(row.time, last);
    }
    EXPECT_EQ(store->Log({std::nullopt, last}).back().unitId, all.back().unitId);
    // A date alone is accepted as a time. Every row is later than 2000-01-01.
    EXPECT_EQ(store->Log({std::nullopt, std::string("2000-01-01")}).size(), 3u);
    // A bound far in the future leaves nothing, even for a pool that has a row.
    EXPECT_TRUE(store->Log({std::string("line2"), std::string("2999-12-31T23:59")}).empty());

    auto error = ExpectStoreError(StoreErrorKind::MalformedFilter, [&] {
        store->Log({std::nullopt, std::string("yesterday")});
    });
    EXPECT_THAT(error.what(), HasSubstr("\"yesterday\" is not a UTC time"));
    error = ExpectStoreError(StoreErrorKind::UnknownPool, [&] {
        store->Log({std::string("line9"), std::nullopt});
    });
    EXPECT_THAT(error.what(), HasSubstr("there is no pool \"line9\""));
}

TEST_P(StoreTest, StoreOfANewerSchemaIsRefused) {
    CreateLine1();
    // The fixture's open store is dropped before the version row is raised to 99, which is beyond
    // the known version 5, and then a fresh OpenStore is tried.
    store.reset();
    backend->Execute("UPDATE morlind_schema SET version = 99");
    const auto error = ExpectStoreError(StoreErrorKind::NewerSchema,
                                        [&] { production::OpenStore(backend->Db()); });
    EXPECT_THAT(error.what(),
                HasSubstr("has version 99, newer than version 5 that this program knows"));
}

}  // namespace
}  // namespace productiontest
