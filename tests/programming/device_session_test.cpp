// The device session against the real simulated library: what an EEPROM write reports once it
// is read back, and that a write is only trusted when the device kept it.

#include "programming/device_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/vivuraz/sim_fixture.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using programming::DeviceSession;
using programming::OpenStatus;
using programming::Verification;
using programming::WriteCheck;
using programming::WriteOutcome;
using ::testing::ElementsAre;

// Checks what DeviceSession's EEPROM writes report once the contents are read back, using a
// simulated library scripted to change a byte, cut a write short, or refuse the write or its
// read-back. A WriteOutcome carries the write status, a verification and the read-back status.
// When the contents differ, it also carries the first mismatching offset with the byte written and
// the byte read. Kept is expected true only for Verified. A write with WriteCheck::None must make
// no read-back call, and Open is checked against the number of devices attached.
class DeviceSessionTest : public simtest::SimTest {
  protected:
    DeviceSessionTest() { VivuRAZSim_SetJournal(1); }
};

// A length of 3 (low byte first), data abc, marker 0x5A and sum byte 0x26, the low byte of
// 0x61+0x62+0x63.
const std::vector<std::uint8_t> kImage = {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};

// Every byte is 0x11, so any changed byte or unwritten erased byte differs from what was written.
config::ConfigTable Table() {
    config::ConfigTable table;
    table.bytes.fill(0x11);
    return table;
}

TEST_F(DeviceSessionTest, EachWriteReportsWhatTheDeviceKept) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool firmware;
        WriteOutcome expected;
    };
    // The expected outcome for a write that succeeded but read back differently at offset at.
    const auto differs = [](std::size_t at, std::uint8_t written, std::uint8_t read) {
        WriteOutcome outcome{0, Verification::Differs};
        outcome.firstMismatch = at;
        outcome.written = written;
        outcome.read = read;
        return outcome;
    };
    WriteOutcome notVerified{0, Verification::NotVerified};
    notVerified.readStatus = -9;
    // A short write leaves erased 0xFF from the cut on. A config write cut after 2 bytes reads
    // 0xFF at offset 2 against 0x11. An image cut after 6 bytes loses its sum byte 0x26 at offset
    // 6. A refused read-back gives NotVerified with status -9, and a refused write gives
    // NotChecked with the write's status 5.
    const Case cases[] = {
        {"config kept", [] {}, false, {0, Verification::Verified}},
        {"config byte 7 changed", [] { VivuRAZSim_SetCorruptWrite(kVivuRAZSimConfig, 7, 1); },
         false, differs(7, 0x11, 0x10)},
        {"config cut after 2 bytes", [] { VivuRAZSim_SetShortWrite(kVivuRAZSimConfig, 2, 1); },
         false, differs(2, 0x11, 0xFF)},
        {"config read-back refused", [] { VivuRAZSim_SetReadbackFault(kVivuRAZSimConfig, -9, 1); },
         false, notVerified},
        {"config write refused",
         [] { VivuRAZSim_SetFault(kVivuRAZSimConfig, 5, 1); },
         false,
         {5, Verification::NotChecked}},
        {"firmware kept", [] {}, true, {0, Verification::Verified}},
        {"firmware cut after 6 bytes", [] { VivuRAZSim_SetShortWrite(kVivuRAZSimFirmware, 6, 1); },
         true, differs(6, 0x26, 0xFF)},
        {"firmware read-back refused",
         [] { VivuRAZSim_SetReadbackFault(kVivuRAZSimFirmware, -9, 1); }, true, notVerified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VivuRAZSim_Reset();  // erased EEPROMs, nothing scripted
        c.arrange();
        DeviceSession session(programming::UnloadPolicy::UnloadAtEnd);
        ASSERT_EQ(session.Open(), OpenStatus::Opened);
        const WriteOutcome outcome =
            c.firmware ? session.WriteFirmware(kImage) : session.WriteConfig(Table());
        EXPECT_EQ(outcome.status, c.expected.status);
        EXPECT_EQ(outcome.verification, c.expected.verification);
        EXPECT_EQ(outcome.readStatus, c.expected.readStatus);
        EXPECT_EQ(outcome.firstMismatch, c.expected.firstMismatch);
        EXPECT_EQ(outcome.written, c.expected.written);
        EXPECT_EQ(outcome.read, c.expected.read);
        EXPECT_EQ(outcome.Kept(), c.expected.verification == Verification::Verified);
    }
}

TEST_F(DeviceSessionTest, WithoutACheckNothingIsReadBack) {
    {
        DeviceSession session(programming::UnloadPolicy::UnloadAtEnd);
        ASSERT_EQ(session.Open(), OpenStatus::Opened);
        EXPECT_EQ(session.WriteConfig(Table(), WriteCheck::None).verification,
                  Verification::NotChecked);
    }
    // The journal shows load, open, one 128-byte write and unload, with no read-back access
    // between them.
    EXPECT_THAT(simtest::JournalLines(),
                ElementsAre(simtest::kLoad, simtest::kOpen,
                            "VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=1 length=128 "
                            "-> 0",
                            simtest::kUnload));
}

TEST_F(DeviceSessionTest, OnlyAnAttachedDeviceCanBeOpened) {
    // Found reports the two attached devices after Open(1). Once none are attached, Open with no
    // argument reports NoDevice.
    VivuRAZSim_Attach(2);
    DeviceSession session(programming::UnloadPolicy::UnloadAtEnd);
    EXPECT_EQ(session.Open(1), OpenStatus::Opened);
    EXPECT_EQ(session.Found().count, 2);
    EXPECT_EQ(session.Open(2), OpenStatus::NoDevice);
    VivuRAZSim_Attach(0);
    EXPECT_EQ(session.Open(), OpenStatus::NoDevice);
}

}  // namespace
