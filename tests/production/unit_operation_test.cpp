// The production unit as one operation, against the real simulated controller and a real SQLite
// store: what each way a unit ends leaves in its report (the reason code chosen, what was
// written and recorded) and in the log.

#include "production/unit_operation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "production/reason_codes.h"
#include "production/store.h"
#include "production/unit_identity.h"
#include "programming/configuration_load.h"
#include "tests/production/store_backend.h"
#include "tests/vivuraz/sim_fixture.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using production::UnitFaultKind;
using production::UnitOperation;
using production::UnitPhase;
using production::UnitPlan;
using production::UnitReport;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kIni =
    "[usb_config]\r\nvendor_id = E1D0\r\nproduct_id = 4870\r\ndevice_revision = 0210\r\n"
    "manufacturer_string = Brelcom\r\nproduct_string = BR4870-Bridge\r\nhighest_speed = High";

// 64 KiB: with timing at a quarter of the datasheet's, its write takes a second.
const std::vector<std::uint8_t> kLargeImage(64 * 1024, 0x5A);

class UnitOperationTest : public simtest::SimTest {
  protected:
    UnitOperationTest()
        : backend(productiontest::MakeBackend(productiontest::BackendKind::Sqlite)),
          store(production::OpenStore(backend->Db())) {
        store->CreatePool({"line", "00A1B2", "000000", "FFFFFF"});
        auto loaded =
            programming::LoadConfiguration(kIni, {}, "unit.ini", config::SerialCheck::GivenLater);
        EXPECT_TRUE(loaded) << loaded.error().detail;
        plan.configuration = *loaded;
        plan.pool = "line";
        plan.station = "bench-1";
        plan.toolVersion = "9.9";
    }

    // One unit on the first device, as a station runs it.
    UnitReport RunUnit(const UnitPlan& unitPlan) {
        programming::DeviceSession session(programming::UnloadPolicy::UnloadAtEnd);
        EXPECT_EQ(session.Open(), programming::OpenStatus::Opened);
        UnitOperation operation(*store, unitPlan, {session, "1-1", "device 1-1"},
                                std::chrono::steady_clock::now());
        return operation.Run();
    }
    UnitReport RunUnit() { return RunUnit(plan); }

    std::vector<production::LogRow> Log() { return store->Log({}); }

    // What a unit running on another thread shows once its firmware write has begun, or once
    // it is over.
    static production::UnitProgressView AwaitFirmwareWrite(const UnitOperation& operation) {
        production::UnitProgressView seen;
        while (!seen.done && !(seen.Current() && seen.Current()->phase == UnitPhase::Firmware)) {
            seen = operation.Progress().AwaitChange(seen.changes, std::chrono::seconds(5));
        }
        return seen;
    }

    std::unique_ptr<productiontest::TestBackend> backend;
    std::unique_ptr<production::Store> store;
    UnitPlan plan;
};

std::vector<UnitPhase> Phases(const UnitReport& report) {
    std::vector<UnitPhase> phases;
    for (const production::UnitStepTime& step : report.steps) {
        phases.push_back(step.phase);
    }
    return phases;
}

// A fresh board takes the pool's next serial, is written with it and verified, and its row
// keeps what was written; the report gives each step in order and the time in the store.
TEST_F(UnitOperationTest, AFreshBoardTakesTheNextSerialAndIsRecorded) {
    plan.image = std::vector<std::uint8_t>{0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};
    const UnitReport report = RunUnit();
    ASSERT_TRUE(report.Passed()) << report.fault->message;
    ASSERT_TRUE(report.serial);
    EXPECT_EQ(report.serial->serial, "00A1B2000000");
    EXPECT_EQ(report.serial->pool, "line");
    EXPECT_FALSE(report.serial->kept);
    EXPECT_EQ(report.reasonCode, "");
    EXPECT_TRUE(report.written && report.verified && report.recorded && report.boardWritten);
    EXPECT_THAT(Phases(report), ElementsAre(UnitPhase::Read, UnitPhase::Serial, UnitPhase::Config,
                                            UnitPhase::Firmware, UnitPhase::Record));
    ASSERT_EQ(report.writes.size(), 2u);
    EXPECT_GT(report.inStore.count(), 0);

    const auto rows = Log();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].serial, "00A1B2000000");
    EXPECT_EQ(rows[0].result, "written");
    EXPECT_EQ(rows[0].station, "bench-1");
    EXPECT_EQ(rows[0].deviceKey, "1-1");
    EXPECT_EQ(rows[0].toolVersion, "9.9");
    EXPECT_EQ(rows[0].previousTable, std::string(256, 'F'));  // an erased board
    EXPECT_EQ(rows[0].durationMs, report.durationMs);
    // The identity as the log has always kept it: every INI key, no table state.
    const auto identity = production::ReadStoredIdentity(rows[0].identity);
    ASSERT_TRUE(identity);
    EXPECT_EQ((*identity)["serial_number"], "00A1B2000000");
    EXPECT_EQ((*identity)["product_string"], "BR4870-Bridge");
    EXPECT_EQ((*identity)["highest_speed"], "High");
    EXPECT_FALSE(identity->contains("state"));
    EXPECT_FALSE(identity->contains("checksum"));
    EXPECT_EQ(rows[0].identity.rfind("{\"", 0), 0u) << rows[0].identity;  // one compact object
    EXPECT_EQ(rows[0].identity.find("\", \""), std::string::npos) << rows[0].identity;
}

// Each way the device lets a unit down: the fault's kind, the reason code the operation chose
// for it, and the unit's row (the serial is never handed out again).
TEST_F(UnitOperationTest, EachDeviceFaultHasItsReasonCodeAndItsRow) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        UnitFaultKind kind;
        const char* reasonCode;
        const char* words;  // in the message
    };
    const Case cases[] = {
        {"a config byte that does not stick",
         [] { VivuRAZSim_SetCorruptWrite(kVivuRAZSimConfig, 7, 1); }, UnitFaultKind::Differs,
         "verify-mismatch",
         "device 1-1: the configuration read back differs from what was "
         "written at byte 7"},
        {"a firmware write refused", [] { VivuRAZSim_SetFault(kVivuRAZSimFirmware, 5, 1); },
         UnitFaultKind::LibraryFailed, "library-status",
         "device 1-1: the library refused to write the firmware (status 5)"},
        {"a firmware that can't be read back",
         [] { VivuRAZSim_SetReadbackFault(kVivuRAZSimFirmware, -9, 1); },
         UnitFaultKind::NotVerified, "not-verified",
         "the firmware was written but can't be read back to verify it (status -9)"},
        {"a board gone during the firmware write",
         [] { VivuRAZSim_SetFault(kVivuRAZSimFirmware, kVivuRAZErrorNoSuchDevice, 1); },
         UnitFaultKind::NoDevice, "device-gone", "device 1-1 is no longer attached"},
    };
    plan.image = std::vector<std::uint8_t>{0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};
    std::size_t units = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VivuRAZSim_Reset();
        c.arrange();
        const UnitReport report = RunUnit();
        ++units;
        ASSERT_TRUE(report.fault);
        EXPECT_EQ(report.fault->kind, c.kind);
        EXPECT_THAT(report.fault->message, HasSubstr(c.words));
        EXPECT_EQ(report.reasonCode, c.reasonCode);
        EXPECT_FALSE(report.written);
        EXPECT_TRUE(report.recorded && report.boardWritten);
        const auto rows = Log();
        ASSERT_EQ(rows.size(), units);
        EXPECT_EQ(rows.back().result, "failed");
        EXPECT_EQ(rows.back().reasonCode, c.reasonCode);
        EXPECT_EQ(rows.back().reason, report.fault->message);
        EXPECT_EQ(rows.back().serial, report.serial->serial);
    }
    EXPECT_EQ(store->ShowPool("line").failed, units);
}

// A unit ends before its serial when the board can't be read or the store has none for it:
// no serial is taken and no row is left, and the reason says which.
TEST_F(UnitOperationTest, WhatStopsAUnitBeforeItsSerialLeavesNoRow) {
    struct Case {
        const char* name;
        std::function<void(UnitPlan&)> arrange;
        UnitFaultKind kind;
        const char* reasonCode;
        const char* words;
    };
    const Case cases[] = {
        {"a board that can't be read",
         [](UnitPlan&) { VivuRAZSim_SetFault(kVivuRAZSimConfig, 5, 1); }, UnitFaultKind::NoDevice,
         "device-gone",
         "device 1-1: the library can't read its configuration (status 5), so no serial was "
         "taken"},
        {"a pool that is not there", [](UnitPlan& p) { p.pool = "nowhere"; },
         UnitFaultKind::InputRefused, "input-refused", "nowhere"},
        {"a board with no serial to keep", [](UnitPlan& p) { p.keepSerial = true; },
         UnitFaultKind::InputRefused, "input-refused",
         "device 1-1 holds no serial number to keep (its configuration is erased)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VivuRAZSim_Reset();
        UnitPlan unitPlan = plan;
        c.arrange(unitPlan);
        const UnitReport report = RunUnit(unitPlan);
        ASSERT_TRUE(report.fault);
        EXPECT_EQ(report.fault->kind, c.kind);
        EXPECT_THAT(report.fault->message, HasSubstr(c.words));
        EXPECT_EQ(report.reasonCode, c.reasonCode);
        EXPECT_FALSE(report.serial);
        EXPECT_FALSE(report.recorded || report.boardWritten);
    }
    EXPECT_TRUE(Log().empty());

    // A pool with nothing left: the store can't give a serial, and the station must stop.
    store->CreatePool({"one", "00A1B3", "000000", "000000"});
    plan.pool = "one";
    ASSERT_TRUE(RunUnit().Passed());
    VivuRAZSim_Reset();
    const UnitReport exhausted = RunUnit();
    ASSERT_TRUE(exhausted.fault);
    EXPECT_EQ(exhausted.fault->kind, UnitFaultKind::StoreUnusable);
    EXPECT_EQ(exhausted.reasonCode, "store");
    EXPECT_EQ(Log().size(), 1u);
}

// A board that holds a serial this store wrote is a unit already: refused, unless it keeps its
// serial (rework) or is given a new one, its old unit then marked replaced.
TEST_F(UnitOperationTest, ABoardThatIsAUnitAlreadyIsRefusedUnlessReworkedOrGivenANewSerial) {
    const UnitReport first = RunUnit();
    ASSERT_TRUE(first.Passed());

    const UnitReport refused = RunUnit();
    ASSERT_TRUE(refused.fault);
    EXPECT_EQ(refused.fault->kind, UnitFaultKind::InputRefused);
    EXPECT_EQ(refused.reasonCode, "input-refused");
    EXPECT_THAT(refused.fault->message,
                HasSubstr("device 1-1 holds serial 00A1B2000000, written to unit " +
                          std::to_string(first.serial->unitId) + " by station bench-1 on "));
    EXPECT_EQ(Log().size(), 1u);

    UnitPlan rework = plan;
    rework.keepSerial = true;
    const UnitReport kept = RunUnit(rework);
    ASSERT_TRUE(kept.Passed()) << kept.fault->message;
    EXPECT_TRUE(kept.serial->kept);
    EXPECT_EQ(kept.serial->serial, "00A1B2000000");
    EXPECT_FALSE(kept.replaced);

    UnitPlan fresh = plan;
    fresh.newSerial = true;
    const UnitReport renewed = RunUnit(fresh);
    ASSERT_TRUE(renewed.Passed()) << renewed.fault->message;
    EXPECT_EQ(renewed.serial->serial, "00A1B2000001");
    ASSERT_TRUE(renewed.replaced);
    EXPECT_EQ(renewed.replaced->unitId, first.serial->unitId);
    EXPECT_EQ(Phases(renewed).back(), UnitPhase::Replace);

    const auto rows = Log();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].replacedBy, renewed.serial->unitId);
    EXPECT_EQ(rows[1].kind, "rework");
    EXPECT_EQ(rows[2].kind, "new");
}

// While the unit runs on a thread of its own, its progress shows the phase it is in and the
// serial it took; the unit can be interrupted then, and its row says so.
TEST_F(UnitOperationTest, AUnitInterruptedDuringItsWriteIsRecordedAsInterrupted) {
    VivuRAZSim_SetTiming(250'000);
    plan.image = kLargeImage;
    programming::DeviceSession session(programming::UnloadPolicy::UnloadAtEnd);
    ASSERT_EQ(session.Open(), programming::OpenStatus::Opened);
    UnitOperation operation(*store, plan, {session, "1-1", "device 1-1"},
                            std::chrono::steady_clock::now());
    EXPECT_FALSE(operation.Interrupt());  // nothing taken yet: nothing to interrupt
    auto running = std::async(std::launch::async, [&] { return operation.Run(); });

    const production::UnitProgressView seen = AwaitFirmwareWrite(operation);
    ASSERT_FALSE(seen.done) << "the firmware write was over before it was seen";
    ASSERT_TRUE(seen.serial);
    EXPECT_EQ(seen.serial->serial, "00A1B2000000");

    const std::optional<UnitReport> interrupted = operation.Interrupt();
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(interrupted->reasonCode, "interrupted");
    EXPECT_EQ(interrupted->fault->kind, UnitFaultKind::Interrupted);
    EXPECT_EQ(interrupted->fault->message, "device 1-1: the station was stopped during the write");
    EXPECT_TRUE(interrupted->recorded);
    EXPECT_FALSE(operation.Interrupt());  // once

    const UnitReport ran = running.get();  // the write goes on; its outcome is not recorded
    EXPECT_EQ(ran.reasonCode, "interrupted");
    const auto rows = Log();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, "failed");
    EXPECT_EQ(rows[0].reasonCode, "interrupted");
    EXPECT_EQ(rows[0].reason, interrupted->fault->message);
}

// A store that goes away while the board is written: the board holds a serial the log lacks,
// and the reason says so.
TEST_F(UnitOperationTest, AStoreLostDuringTheWriteIsTheStoreAfterTheWrite) {
    VivuRAZSim_SetTiming(250'000);
    plan.image = kLargeImage;
    programming::DeviceSession session(programming::UnloadPolicy::UnloadAtEnd);
    ASSERT_EQ(session.Open(), programming::OpenStatus::Opened);
    UnitOperation operation(*store, plan, {session, "1-1", "device 1-1"},
                            std::chrono::steady_clock::now());
    auto running = std::async(std::launch::async, [&] { return operation.Run(); });
    const production::UnitProgressView seen = AwaitFirmwareWrite(operation);
    ASSERT_FALSE(seen.done);
    backend->Execute("ALTER TABLE morlind_units RENAME TO morlind_units_gone");

    const UnitReport report = running.get();
    ASSERT_TRUE(report.fault);
    EXPECT_EQ(report.fault->kind, UnitFaultKind::StoreUnusable);
    EXPECT_EQ(report.reasonCode, "store-unreachable-after-write");
    EXPECT_THAT(report.fault->message,
                HasSubstr("serial 00A1B2000000 was written, but the production store can't "
                          "record it: "));
    EXPECT_TRUE(report.boardWritten && report.written);
    EXPECT_FALSE(report.recorded);
}

// Every reason code the operation may choose has its words, and the log's closed set is the
// codes a row can carry.
TEST(ReasonCodesTest, EveryCodeHasWordsAndTheLogKeepsItsOwn) {
    for (const production::ReasonCode& reason : production::kReasons) {
        EXPECT_FALSE(production::ReasonWords(reason.code).empty()) << reason.code;
    }
    EXPECT_THAT(production::kReasonCodes,
                ElementsAre(std::string_view("verify-mismatch"), std::string_view("not-verified"),
                            std::string_view("library-status"), std::string_view("device-gone"),
                            std::string_view("input-refused"), std::string_view("interrupted")));
    EXPECT_EQ(production::ReasonWords("nothing"), "");
}

}  // namespace
