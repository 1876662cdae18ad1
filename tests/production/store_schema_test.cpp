// The schema's versions against both stores: a version 1 store, as the program before version 2
// made it, read as it is and upgraded in place by the first command that writes; and the
// store's own refusal of a serial given to two new units.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "production/store.h"
#include "tests/production/store_backend.h"
#include "tests/production/store_test_fixture.h"

namespace productiontest {
namespace {

using production::StoreAccess;
using production::StoreErrorKind;
using testing::HasSubstr;

TEST_P(SchemaUpgradeTest, AReadingCommandReadsAVersion1StoreAsItIs) {
    const auto store = production::OpenStore(backend->Db(), StoreAccess::Read);
    const auto log = store->Log({});
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].serial, "00A1B2C3D000");
    EXPECT_EQ(log[1].kind, "rework");
    // Version 1 did not record whether a unit was verified: neither yes nor no.
    EXPECT_EQ(log[2].result, "written");
    EXPECT_EQ(log[2].verified, std::nullopt);
    EXPECT_EQ(log[3].result, "failed");
    EXPECT_EQ(log[3].firstMismatch, 30);
    const auto wide = store->ShowPool("wide");
    EXPECT_EQ(wide.size, production::Uint128{1} << 72);
    EXPECT_EQ(wide.next, "00000000000000000001");
    EXPECT_EQ(store->ShowPool("line1").written, 2u);
    EXPECT_EQ(Version(), "1");
}

TEST_P(SchemaUpgradeTest, AWritingCommandUpgradesItInPlaceAndGoesOn) {
    const auto store = production::OpenStore(backend->Db(), StoreAccess::Write);
    EXPECT_EQ(Version(), "5");
    const auto before = store->Log({});
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(before[2].verified, std::nullopt);
    EXPECT_EQ(before[3].reason.substr(0, 9), "device 1:");

    const auto unit = store->Allocate("line1", {"station-9", "3", "0.75"});
    EXPECT_EQ(unit.serial, "00A1B2C3D003");
    production::UnitOutcome outcome;
    outcome.written = true;
    outcome.verified = false;
    outcome.durationMs = 12;
    store->Finish(unit.unitId, outcome);
    const auto row = store->Log({}).back();
    EXPECT_EQ(row.result, "written, not verified");
    EXPECT_EQ(row.verified, false);
    EXPECT_EQ(row.deviceKey, "3");
    EXPECT_EQ(row.toolVersion, "0.75");
    EXPECT_FALSE(row.finishedAt.empty());
    EXPECT_EQ(store->ShowPool("line1").unverified, 1u);
    EXPECT_EQ(store->ShowPool("wide").next, "00000000000000000001");
    // A second opening finds it upgraded.
    production::OpenStore(backend->Db(), StoreAccess::Write);
    EXPECT_EQ(Version(), "5");
}

// Overlapping pools were allowed before version 2: a store that gave one serial to two new
// units is left as it is, and says which serial and units.
TEST_P(SchemaUpgradeTest, AVersion1StoreWithADuplicateIsNotUpgraded) {
    backend->Execute(
        "INSERT INTO morlind_pools (id, name, prefix, first_counter, last_counter, size, "
        "next_offset, created_at) VALUES (3, 'twin', '00A1B2C3', 'D000', 'D0FF', 256, 1, "
        "'2026-12-13T09:50:00.000Z');"
        "INSERT INTO morlind_units (id, pool_id, serial_offset, serial, kind, allocated_at, "
        "station, host, pid, handed_out) VALUES (6, 3, 0, '00A1B2C3D000', 'new', "
        "'2026-12-13T09:50:01.000Z', 'b', 'vm', 1, 1)");
    const auto error = ExpectStoreError(StoreErrorKind::DuplicateSerial, [&] {
        production::OpenStore(backend->Db(), StoreAccess::Write);
    });
    EXPECT_THAT(error.what(), HasSubstr("gave serial 00A1B2C3D000 to two new units (1 and 6)"));
    EXPECT_EQ(Version(), "1");
    EXPECT_EQ(backend->Scalar("SELECT count(*) FROM morlind_units"), "6");
    // Reading it still works.
    EXPECT_EQ(production::OpenStore(backend->Db(), StoreAccess::Read)->Log({}).size(), 6u);
}

// Whatever path a pool comes by (here a hand edit past the pool rules), the store refuses to
// give a new unit a serial that another new unit has, and hands out nothing.
TEST_P(SchemaUpgradeTest, TheStoreRefusesASecondNewUnitWithOneSerial) {
    const auto store = production::OpenStore(backend->Db(), StoreAccess::Write);
    backend->Execute(
        "INSERT INTO morlind_pools (id, name, prefix, first_counter, last_counter, size, "
        "next_offset, created_at, kind) VALUES (9, 'hand', '00A1B2C3', 'D001', 'D0FF', 255, 0, "
        "'2026-12-13T10:00:00.000Z', 'counter')");
    if (GetParam() == BackendKind::Postgresql) {
        backend->Execute("CREATE SEQUENCE morlind_pool_9_seq MINVALUE 0 MAXVALUE 254");
    }
    const auto error =
        ExpectStoreError(StoreErrorKind::DuplicateSerial, [&] { store->Allocate("hand", "s1"); });
    EXPECT_THAT(error.what(), HasSubstr("serial 00A1B2C3D001, which another unit has already"));
    EXPECT_EQ(store->ShowPool("hand").allocated, 0u);
    // PostgreSQL drew the offset from the pool's sequence, which never gives it again: the
    // serial counts as skipped, never given to a device.
    EXPECT_EQ(store->ShowPool("hand").skipped, GetParam() == BackendKind::Postgresql ? 1u : 0u);
    EXPECT_EQ(store->Log({}).size(), 5u);
    // Rework rows repeat a serial by design.
    store->RecordKeptSerial("line1", "00A1B2C3D001", "rework-1");
    EXPECT_EQ(store->Log({}).size(), 6u);
}

TEST_P(SchemaUpgradeTest, ACommandThatDoesNotCreateFindsNoStoreWhereThereIsNone) {
    backend = MakeBackend(GetParam());  // an empty database, no fixture
    for (const StoreAccess access : {StoreAccess::Read, StoreAccess::Write}) {
        const auto error = ExpectStoreError(StoreErrorKind::NoStore,
                                            [&] { production::OpenStore(backend->Db(), access); });
        EXPECT_THAT(error.what(), HasSubstr("no production store "));
    }
    EXPECT_EQ(backend->Scalar("SELECT count(*) FROM morlind_schema"), "");
}

}  // namespace
}  // namespace productiontest
