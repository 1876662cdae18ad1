// Stations side by side: real processes sharing one pool, against SQLite and PostgreSQL alike.

#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/production/station_process.h"
#include "tests/production/store_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace productiontest {
namespace {

// Eight stations of 200 units each take 1600 serials, and 1600 is 0x640, so a pool starting at
// D000 must end exactly at D63F.
constexpr int kStations = 8;
constexpr int kUnitsPerStation = 200;

// Each StationProcess is a separate process, started with the database, the pool, its station name
// and a unit count. The test waits for every process, gathers the serials each one reports, and
// then checks them against the store's own log.
TEST_P(StoreTest, EightStationsShareOnePoolWithoutADuplicate) {
    CreateLine1();
    testsupport::TempDir outputs;
    std::vector<std::unique_ptr<StationProcess>> stations;
    for (int i = 0; i < kStations; ++i) {
        const std::string name = "station-" + std::to_string(i + 1);
        stations.push_back(std::make_unique<StationProcess>(
            std::vector<std::string>{backend->Db(), "line1", name,
                                     std::to_string(kUnitsPerStation)},
            outputs.path(), name));
    }
    // A set collapses any serial that two stations were both given, so its size equalling 1600 is
    // the proof that no duplicate was handed out.
    std::set<std::string> handedOut;
    for (auto& station : stations) {
        ASSERT_EQ(station->Wait(), 0) << station->Errors();
        const auto serials = station->AllocatedSerials();
        EXPECT_EQ(serials.size(), static_cast<std::size_t>(kUnitsPerStation));
        handedOut.insert(serials.begin(), serials.end());
    }
    constexpr auto kUnits = static_cast<std::size_t>(kStations * kUnitsPerStation);
    EXPECT_EQ(handedOut.size(), kUnits);

    // Each serial logged once, and the pool used without a gap: D000 to D63F.
    std::map<std::string, int> logged;
    // Each row is counted by serial. A serial logged twice would show as a count of 2, and a
    // serial missing from the log would leave logged.size() short of 1600.
    for (const auto& row : store->Log({})) {
        ++logged[row.serial];
        EXPECT_THAT(row.result, testing::AnyOf("written", "failed"));
    }
    EXPECT_EQ(logged.size(), kUnits);
    for (const auto& [serial, count] : logged) {
        EXPECT_EQ(count, 1) << serial;
        EXPECT_EQ(handedOut.count(serial), 1u) << serial;
    }
    // The map is sorted by serial, so its first and last keys are the lowest and highest serials
    // logged. Matching D000 and D63F together with the count of 1600 shows there is no gap.
    EXPECT_EQ(logged.begin()->first, "00A1B2C3D000");
    EXPECT_EQ(logged.rbegin()->first, "00A1B2C3D63F");
    const auto status = store->ShowPool("line1");
    EXPECT_EQ(status.allocated, kUnits);
    EXPECT_EQ(status.written + status.failed, kUnits);
    EXPECT_EQ(status.inProgress + status.abandoned, 0u);
}

TEST_P(StoreTest, KilledStationsSerialIsAbandonedAndNeverHandedOutAgain) {
    CreateLine1();
    // This process takes D000 first and keeps running, so its unit stays in progress for the whole
    // test.
    store->Allocate("line1", "station-1");
    testsupport::TempDir outputs;
    StationProcess killed({backend->Db(), "line1", "station-2", "1", "hold"}, outputs.path(),
                          "killed");
    // The kill must come after the held station has taken its serial. The test waits up to 30
    // seconds for the "allocated" output, so the unit exists in the store before SIGKILL.
    ASSERT_TRUE(killed.WaitForOutput("allocated", std::chrono::seconds(30))) << killed.Errors();
    EXPECT_EQ(store->ShowPool("line1").inProgress, 2u);
    killed.Kill(SIGKILL);
    // Wait reports a death by signal as 128 plus the signal number, so SIGKILL (9) gives 137.
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
    ASSERT_EQ(killed.AllocatedSerials(), std::vector<std::string>{"00A1B2C3D001"});

    // Once its process is gone, the killed station's unit counts as abandoned at once, without
    // waiting out the hour that applies to units with no outcome.
    auto status = store->ShowPool("line1");
    EXPECT_EQ(status.abandoned, 1u);
    EXPECT_EQ(status.inProgress, 1u);  // this process's unit
    EXPECT_EQ(store->Log({}).at(1).result, "abandoned");
    // The abandoned D001 is not reused, so the next station gets D002.
    EXPECT_EQ(store->Allocate("line1", "station-3").serial, "00A1B2C3D002");
}

}  // namespace
}  // namespace productiontest
