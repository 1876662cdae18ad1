// The operations both front ends call, against the real simulated library: the one order of a
// download, verify's report, and the problem that says why no device could be opened.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "config/config_table.h"
#include "programming/device_session.h"
#include "programming/download.h"
#include "programming/verify.h"
#include "tests/vivuraz/sim_fixture.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using programming::DeviceSession;
using programming::Eeprom;
using programming::Match;
using ::testing::ElementsAre;

// Written and compared throughout; its seven bytes are the journal's length=7.
const std::vector<std::uint8_t> kImage = {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};

// Fills bytes 4 to 123 with `fill`, leaving the first and last four bytes to the default and the
// seal; any later change needs a fresh seal before comparing.
config::ConfigTable SealedTable(std::uint8_t fill) {
    config::ConfigTable table;
    std::fill(table.bytes.begin() + 4, table.bytes.begin() + 124, fill);
    config::SealConfigTable(table);
    return table;
}

// The constructor body runs after the members are built, so the journal starts with the open that
// Opened() makes.
class OperationsTest : public simtest::SimTest {
  protected:
    OperationsTest() { VivuRAZSim_SetJournal(1); }

    // Checked with EXPECT, not ASSERT, since gtest's ASSERT macros only work in functions
    // returning void.
    DeviceSession& Opened() {
        EXPECT_TRUE(session.OpenNumbered(1));
        return session;
    }

    DeviceSession session{programming::UnloadPolicy::UnloadAtEnd};
};

TEST_F(OperationsTest, ADownloadWritesTheTableThenTheImageEachReadBack) {
    const std::optional<config::ConfigTable> table = SealedTable(0x41);
    const std::optional<std::vector<std::uint8_t>> image = kImage;
    // The table step comes before the firmware step; with no table only the firmware step is
    // planned, and with neither nothing is.
    const auto steps = programming::PlanDownload(table, image);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].eeprom, Eeprom::Config);
    EXPECT_EQ(steps[1].eeprom, Eeprom::Firmware);
    EXPECT_EQ(programming::PlanDownload(std::nullopt, image).size(), 1u);
    EXPECT_TRUE(programming::PlanDownload(std::nullopt, std::nullopt).empty());

    VivuRAZSim_SetFault(kVivuRAZSimConfig, 5, 1);  // the image is written all the same
    // (The session loaded the library before the journal was switched on.)
    const auto reports = programming::Download(Opened(), steps, programming::WriteCheck::ReadBack);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].outcome.status, 5);
    EXPECT_EQ(reports[0].length, 128u);
    // ReadBack makes the firmware step read the image back after writing it, the direction=0 line
    // below; the failed table write gets no read-back.
    EXPECT_EQ(reports[1].outcome.verification, programming::Verification::Verified);
    EXPECT_EQ(reports[1].length, kImage.size());
    EXPECT_GT(reports[1].took.count(), 0);
    EXPECT_THAT(simtest::JournalLines(),
                ElementsAre(simtest::kOpen,
                            "VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=1 length=128 "
                            "-> 5",
                            "VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=1 length=7 "
                            "-> 0",
                            "VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=0 length=7 "
                            "-> 0"));
}

TEST_F(OperationsTest, VerifyNamesEachDifferingAreaAndReadsOnly) {
    const config::ConfigTable written = SealedTable(0x41);
    DeviceSession& device = Opened();
    // Written first so verify reads back what this request expects; clearing the journal leaves
    // only verify's accesses for the check at the end.
    ASSERT_EQ(device.WriteConfig(written).status, 0);
    ASSERT_EQ(device.WriteFirmware(kImage).status, 0);
    VivuRAZSim_ClearJournal();

    programming::VerifyRequest request;
    request.table = written;
    request.image = kImage;
    auto report = programming::Verify(device, request);
    ASSERT_EQ(report.checks.size(), 2u);
    EXPECT_EQ(report.checks[0].match, Match::Matches);
    EXPECT_EQ(report.checks[1].match, Match::Matches);

    // Raising the expected vendor ID byte from the 0x41 fill to 0x42 and resealing changes two
    // bytes.
    request.table->bytes[config::kVendorIdOffset] = 0x42;
    config::SealConfigTable(*request.table);
    // 0x26 becomes 0x27 in the last of the image's seven bytes, so the first difference is at
    // index 6, with 0x26 found on the device.
    request.image->back() = 0x27;
    report = programming::Verify(device, request);
    const auto& config = report.checks[0];
    EXPECT_EQ(config.match, Match::Differs);
    EXPECT_EQ(config.firstDifference, config::kVendorIdOffset);
    EXPECT_EQ(config.differingBytes, 2u);  // the vendor ID's low byte and the checksum
    ASSERT_EQ(config.areas.size(), 2u);
    EXPECT_EQ(config.areas[0].area, "vendor_id");
    // The vendor_id area is two bytes wide: the changed byte, 0x42 against the device's 0x41, then
    // the untouched fill byte, 0x41 on both sides.
    EXPECT_EQ(config.areas[0].expected, (std::vector<std::uint8_t>{0x42, 0x41}));
    EXPECT_EQ(config.areas[0].found, (std::vector<std::uint8_t>{0x41, 0x41}));
    EXPECT_EQ(config.areas[1].area, "checksum");
    const auto& firmware = report.checks[1];
    EXPECT_EQ(firmware.match, Match::Differs);
    EXPECT_EQ(firmware.firstDifference, 6u);
    EXPECT_EQ(firmware.expectedByte, 0x27);
    EXPECT_EQ(firmware.foundByte, 0x26);

    // Left out, the vendor ID no longer counts, and the checksum is the device's own.
    request.ignored = {"vendor_id"};
    report = programming::Verify(device, request);
    EXPECT_EQ(report.checks[0].match, Match::Matches);

    // Every access since the clear reads, so verify never writes to the device.
    for (const std::string& line : simtest::JournalLines()) {
        EXPECT_THAT(line, ::testing::HasSubstr("direction=0"));
    }
}

TEST_F(OperationsTest, VerifyWithoutAReadIsNotVerified) {
    // With only an image requested there is one check; its failed read-back makes it NotVerified,
    // not Differs, and carries the read's status.
    VivuRAZSim_SetReadbackFault(kVivuRAZSimFirmware, -9, 1);
    programming::VerifyRequest request;
    request.image = kImage;
    const auto report = programming::Verify(Opened(), request);
    ASSERT_EQ(report.checks.size(), 1u);
    EXPECT_EQ(report.checks[0].match, Match::NotVerified);
    EXPECT_EQ(report.checks[0].readStatus, -9);
}

// Only whole area names of the table pass: "serial" is refused though "serial_number" is accepted,
// and the problem names the refused field.
TEST_F(OperationsTest, OnlyTableAreasCanBeLeftOut) {
    EXPECT_TRUE(programming::CheckIgnorable("serial_number"));
    EXPECT_TRUE(programming::CheckIgnorable("checksum"));
    const auto refused = programming::CheckIgnorable("serial");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, platform::ProblemKind::InputRefused);
    EXPECT_EQ(refused.error().subject.field, "serial");
}

TEST_F(OperationsTest, NoDeviceIsAProblemThatSaysWhy) {
    // One device attached: asking for device 2 fails naming it and the count; none attached
    // changes the detail; an open the library itself refuses passes its status on.
    VivuRAZSim_Attach(1);
    auto second = session.OpenNumbered(2);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, platform::ProblemKind::NoDevice);
    EXPECT_EQ(second.error().subject.device, 2);
    EXPECT_EQ(second.error().detail, "not attached (1 device attached)");

    VivuRAZSim_Attach(0);
    EXPECT_EQ(session.OpenNumbered(1).error().detail, "no device is attached");

    VivuRAZSim_Attach(1);
    VivuRAZSim_SetFault(kVivuRAZSimOpen, -1, 1);
    const auto refused = session.OpenNumbered(1);
    EXPECT_EQ(refused.error().status, -1);
    EXPECT_EQ(refused.error().detail, "the device library can't open its devices (status -1)");
}

}  // namespace
