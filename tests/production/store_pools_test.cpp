// Pools that cannot give one serial twice: overlapping counter pools refused in every shape,
// imported lists refused whole, and exact sizes however wide the counter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "production/store.h"
#include "tests/production/store_test_fixture.h"

namespace productiontest {
namespace {

using production::PoolDefinition;
using production::PoolImport;
using production::StoreErrorKind;
using production::Uint128;
using testing::HasSubstr;

struct OverlapCase {
    const char* shape;
    PoolDefinition definition;
    const char* overlap;  // "" when the pool is accepted
};

// line1 holds 00A1B2C3D000 to 00A1B2C3DFFF.
TEST_P(StoreTest, PoolsThatWouldShareASerialAreRefusedInEveryShape) {
    CreateLine1();
    const std::vector<OverlapCase> cases{
        {"same prefix",
         {"a", "00A1B2C3", "DF00", "EFFF"},
         "pool \"line1\": both would give serial 00A1B2C3DF00"},
        {"longer prefix",
         {"b", "00A1B2C3D", "800", "FFF"},
         "pool \"line1\": both would give serial 00A1B2C3D800"},
        {"shorter prefix",
         {"c", "00A1B2", "C3D00F", "FFFFFF"},
         "pool \"line1\": both would give serial 00A1B2C3D00F"},
        {"no prefix",
         {"d", "", "0", "FFFFFFFFFFFF"},
         "pool \"line1\": both would give serial 00A1B2C3D000"},
        {"one serial",
         {"e", "00A1B2C3DFF", "F", "F"},
         "pool \"line1\": both would give serial 00A1B2C3DFFF"},
        {"same length, other prefix", {"f", "00A1B2C4", "D000", "DFFF"}, ""},
        {"same prefix, just past", {"g", "00A1B2C3", "E000", "EFFF"}, ""},
        {"longer serials", {"h", "00A1B2C3", "0D000", "0DFFF"}, ""},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.shape);
        if (std::string(c.overlap).empty()) {
            store->CreatePool(c.definition);
            continue;
        }
        const auto error = ExpectStoreError(StoreErrorKind::PoolsOverlap,
                                            [&] { store->CreatePool(c.definition); });
        EXPECT_THAT(error.what(), HasSubstr("pool \"" + c.definition.name + "\" overlaps " +
                                            std::string(c.overlap)));
    }
    EXPECT_EQ(store->ListPools().size(), 4u);  // line1, f, g, h
    // A pool taken by name is said so before any overlap.
    ExpectStoreError(StoreErrorKind::PoolExists, [&] { CreateLine1(); });
}

TEST_P(StoreTest, APoolWithinALongerPrefixIsRefusedWhicheverComesFirst) {
    store->CreatePool({"a", "00A1B2C3", "0000", "00FF"});
    auto error = ExpectStoreError(StoreErrorKind::PoolsOverlap, [&] {
        store->CreatePool({"b", "00A1B2C300", "00", "FF"});
    });
    EXPECT_THAT(error.what(),
                HasSubstr("overlaps pool \"a\": both would give serial 00A1B2C30000"));
    store->CreatePool({"c", "00A1B2C301", "00", "FF"});
    error = ExpectStoreError(StoreErrorKind::PoolsOverlap, [&] {
        store->CreatePool({"d", "00A1B2C3", "0100", "01FF"});
    });
    EXPECT_THAT(error.what(),
                HasSubstr("overlaps pool \"c\": both would give serial 00A1B2C30100"));
}

TEST_P(StoreTest, PoolSizesAreExactHoweverWide) {
    store->CreatePool({"huge", "", "0", "FFFFFFFFFFFFFFFFFFFF"});
    store->CreatePool({"one", "AB", "0000000000", "0000000000"});
    const auto huge = store->ShowPool("huge");
    EXPECT_EQ(huge.size, Uint128{1} << 80);
    EXPECT_EQ(huge.remaining, Uint128{1} << 80);
    EXPECT_EQ(store->Allocate("huge", "s").serial, "00000000000000000000");
    EXPECT_EQ(store->ShowPool("huge").remaining, (Uint128{1} << 80) - 1);
    EXPECT_EQ(store->ShowPool("one").size, 1u);
}

TEST_P(StoreTest, AnImportedListIsHandedOutInItsOrder) {
    store->ImportPool(
        {"labels", "labels.txt", {"00C0FFEE0003", "", "00c0ffee0001\r", "  00C0FFEE0002  ", ""}});
    const auto pool = store->ShowPool("labels");
    EXPECT_EQ(pool.kind, "list");
    EXPECT_EQ(pool.size, 3u);
    EXPECT_EQ(pool.first, "00C0FFEE0003");
    EXPECT_EQ(pool.last, "00C0FFEE0002");
    EXPECT_EQ(pool.next, "00C0FFEE0003");
    EXPECT_EQ(store->Allocate("labels", "s").serial, "00C0FFEE0003");
    EXPECT_EQ(store->Allocate("labels", "s").serial, "00C0FFEE0001");
    const auto rework = store->RecordKeptSerial("labels", "00C0FFEE0001", "r");
    EXPECT_EQ(rework.serial, "00C0FFEE0001");
    ExpectStoreError(StoreErrorKind::MalformedSerial,
                     [&] { store->RecordKeptSerial("labels", "00C0FFEE0002", "r"); });
    EXPECT_EQ(store->Allocate("labels", "s").serial, "00C0FFEE0002");
    const auto error =
        ExpectStoreError(StoreErrorKind::Exhausted, [&] { store->Allocate("labels", "s"); });
    EXPECT_THAT(error.what(), HasSubstr("all 3 serials from 00C0FFEE0003 to 00C0FFEE0002"));
    // A counter pool over an imported serial is refused, naming the list.
    const auto overlap = ExpectStoreError(StoreErrorKind::PoolsOverlap, [&] {
        store->CreatePool({"counter", "00C0FFEE", "0000", "00FF"});
    });
    EXPECT_THAT(overlap.what(),
                HasSubstr("overlaps pool \"labels\": both would give serial 00C0FFEE0001"));
}

// A station (or the server) that stops after the pool drew an offset and before the unit's row
// committed leaves a serial that no device has: counted as skipped, never handed out again.
// PostgreSQL draws from the pool's sequence; SQLite draws and inserts in one transaction, so
// there only a hand edit draws one.
TEST_P(StoreTest, AnOffsetDrawnWithoutItsUnitIsCountedSkipped) {
    CreateLine1();
    store->ImportPool({"labels", "labels.txt", {"00C0FFEE0003", "00C0FFEE0001"}});
    EXPECT_EQ(store->Allocate("line1", "s").serial, "00A1B2C3D000");
    for (const char* pool : {"line1", "labels"}) {
        const std::string id = backend->Scalar(
            std::string("SELECT id FROM morlind_pools WHERE name = '") + pool + "'");
        backend->Execute(GetParam() == BackendKind::Postgresql
                             ? "SELECT nextval('morlind_pool_" + id + "_seq')"
                             : "UPDATE morlind_pools SET next_offset = next_offset + 1 "
                               "WHERE id = " +
                                   id);
    }
    const auto line1 = store->ShowPool("line1");
    EXPECT_EQ(line1.allocated, 1u);
    EXPECT_EQ(line1.skipped, 1u);
    EXPECT_EQ(line1.remaining, 4094u);
    EXPECT_EQ(line1.next, "00A1B2C3D002");
    EXPECT_EQ(store->Allocate("line1", "s").serial, "00A1B2C3D002");
    // The skipped serial was never on a device: it cannot be reworked either.
    ExpectStoreError(StoreErrorKind::MalformedSerial,
                     [&] { store->RecordKeptSerial("line1", "00A1B2C3D001", "r"); });
    EXPECT_EQ(store->ShowPool("labels").skipped, 1u);
    EXPECT_EQ(store->Allocate("labels", "s").serial, "00C0FFEE0001");
    ExpectStoreError(StoreErrorKind::Exhausted, [&] { store->Allocate("labels", "s"); });
    const auto labels = store->ShowPool("labels");
    EXPECT_EQ(labels.allocated + labels.skipped + labels.remaining, labels.size);
}

struct ImportRefusal {
    std::vector<std::string> lines;
    StoreErrorKind kind;
    const char* message;
};

TEST_P(StoreTest, AnImportedListIsRefusedWholeNamingTheLine) {
    CreateLine1();
    store->Finish(store->Allocate("line1", "s").unitId, {});
    store->RecordKeptSerial("", "0BADC0DE0001", "r");  // a unit of no pool
    store->ImportPool({"first", "first.txt", {"00FACE000001"}});
    const std::vector<ImportRefusal> cases{
        {{"00FACE000010", "00FACE00001G"},
         StoreErrorKind::MalformedPool,
         "line 2 of list.txt: \"00FACE00001G\" is not a serial (12 to 20 hexadecimal digits"},
        {{"00FACE000010", "00FACE0011"},
         StoreErrorKind::MalformedPool,
         "line 2 of list.txt: \"00FACE0011\" is not a serial"},
        {{"00FACE000010", "", "00face000010"},
         StoreErrorKind::MalformedPool,
         "line 3 of list.txt: serial 00FACE000010 repeats line 1"},
        {{"00FACE000010", "00A1B2C3D123"},
         StoreErrorKind::PoolsOverlap,
         "line 2 of list.txt: serial 00A1B2C3D123 is in pool \"line1\" already"},
        {{"00FACE000001"},
         StoreErrorKind::PoolsOverlap,
         "line 1 of list.txt: serial 00FACE000001 is in pool \"first\" already"},
        {{"0badc0de0001"},
         StoreErrorKind::PoolsOverlap,
         "line 1 of list.txt: serial 0BADC0DE0001 is unit 2's already"},
        {{"", " "}, StoreErrorKind::MalformedPool, "list.txt holds no serial"},
    };
    for (const ImportRefusal& c : cases) {
        SCOPED_TRACE(c.message);
        const auto error = ExpectStoreError(c.kind, [&] {
            store->ImportPool({"list", "list.txt", c.lines});
        });
        EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
    EXPECT_EQ(store->ListPools().size(), 2u);
    ExpectStoreError(StoreErrorKind::PoolExists, [&] {
        store->ImportPool({"first", "again.txt", {"00FACE000002"}});
    });
}

}  // namespace
}  // namespace productiontest
