// Opening and locking a device, listing the attached ones and reading the firmware image back,
// against the real simulated library and real lock files.

#include "programming/device_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "programming/firmware_read.h"
#include "tests/vivuraz/sim_fixture.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using platform::ProblemKind;
using programming::DeviceSession;
using programming::OpenLockedDevice;
using programming::UnloadPolicy;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exercises device opening and locking through the simulated library, with two devices attached
// (keyed 1-1 and 1-2) and a journal recording each library call. OpenLockedDevice takes an empty
// choice, a place number or a key. It returns the place, a held lock and a session whose current
// device has that key, and the lock is expected to end when the result goes out of scope. A device
// is found busy from its lock before it is accessed. Listing reads the configuration of every
// device not held elsewhere. The firmware image is read back by its length field and judged, and a
// failed write tells whether the device had gone.
class DeviceAccessTest : public simtest::SimTest {
  protected:
    DeviceAccessTest() {
        VivuRAZSim_Attach(2);  // keyed 1-1 and 1-2
        VivuRAZSim_SetJournal(1);
    }
};

// Whether another program could lock the device now.
bool Free(const std::string& key) {
    // Takes the lock under another holder's name. The lock returned, if any, is dropped at the end
    // of the statement, so asking does not leave the device held.
    return static_cast<bool>(platform::LockDevice(key, "other"));
}

TEST_F(DeviceAccessTest, ADeviceIsOpenedByPlaceOrKeyAndHeldUnderItsLock) {
    struct Case {
        const char* choice;
        int place;
        const char* key;
    };
    // An empty choice opens place 1, a number names a place (leading zeros allowed, so "002" is
    // place 2), and "1-2" is a key. The inner block ends the opened result, and with it the lock,
    // before Free is asked again.
    for (const Case& c : {Case{"", 1, "1-1"}, Case{"1", 1, "1-1"}, Case{"2", 2, "1-2"},
                          Case{"1-2", 2, "1-2"}, Case{"002", 2, "1-2"}}) {
        SCOPED_TRACE(c.choice);
        {
            const auto opened = OpenLockedDevice(c.choice, {"line1", {}});
            ASSERT_TRUE(opened) << opened.error().detail;
            EXPECT_EQ(opened->place.place, c.place);
            EXPECT_EQ(opened->place.key, c.key);
            EXPECT_EQ(opened->lock.Key(), c.key);
            EXPECT_EQ(opened->session->Current().Key(), c.key);
            EXPECT_FALSE(Free(c.key));
        }
        EXPECT_TRUE(Free(c.key));
    }
}

TEST_F(DeviceAccessTest, ADeviceThatCantBeOpenedSaysWhy) {
    struct Case {
        const char* choice;
        ProblemKind kind;
        std::string detail;
        bool libraryCalled;
    };
    // Places 0 and 3 lie outside the two attached devices, so the detail gives the count. An
    // unknown key lists the attached keys. A malformed key is refused before the library is
    // loaded, so the journal stays empty.
    const Case cases[] = {
        {"3", ProblemKind::NoDevice, "not attached (2 devices attached)", true},
        {"0", ProblemKind::NoDevice, "not attached (2 devices attached)", true},
        {"9-9", ProblemKind::NoDevice, "device 9-9: not attached (attached: 1-1, 1-2)", true},
        {".x", ProblemKind::InputRefused,
         "a device key is 1 to 15 letters, digits, '.', '_' or '-', starting with a letter or a "
         "digit",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        VivuRAZSim_ClearJournal();
        const auto opened = OpenLockedDevice(c.choice, {});
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind, c.kind);
        EXPECT_EQ(opened.error().detail, c.detail);
        EXPECT_EQ(simtest::JournalLines().empty(), !c.libraryCalled);
    }
}

// A device named by its key is found busy before the library is loaded; one named by its place
// once the library has told its key, and before any access.
TEST_F(DeviceAccessTest, ABusyDeviceIsNeverAccessed) {
    // The lock is held by this process under the name line1.st4, so the expected busy message
    // carries this process's id.
    const auto held = platform::LockDevice("1-2", "line1.st4");
    ASSERT_TRUE(held);
    const std::string busy =
        "device 1-2 is busy (held by " + std::to_string(::getpid()) + " on line1.st4)";

    // A key can be checked against its lock straight away, so nothing reaches the library.
    const auto byKey = OpenLockedDevice("1-2", {});
    ASSERT_FALSE(byKey);
    EXPECT_EQ(byKey.error().kind, ProblemKind::DeviceBusy);
    EXPECT_EQ(byKey.error().detail, busy);
    EXPECT_THAT(simtest::JournalLines(), IsEmpty());

    // A place must first be turned into a key. The library is loaded and asked once, then unloaded
    // when the lock is found held, with no access to the device's EEPROMs.
    const auto byPlace = OpenLockedDevice("2", {});
    ASSERT_FALSE(byPlace);
    EXPECT_EQ(byPlace.error().detail, busy);
    EXPECT_THAT(
        simtest::JournalLines(),
        ElementsAre(simtest::kLoad, "VivuRAZLib_OpenDev count=2 device=1 -> 0", simtest::kUnload));
}

TEST_F(DeviceAccessTest, AStationOpensTheDeviceWhoseLockItHolds) {
    // TryLockDevice fails only on a malformed key. A busy device gives a successful empty result,
    // so the first result is dereferenced twice below.
    auto first = programming::TryLockDevice("1-2", "line1");
    ASSERT_TRUE(first);
    ASSERT_TRUE(*first);
    const auto second = programming::TryLockDevice("1-2", "line2");
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);  // busy: not a problem, just not this station's board
    EXPECT_FALSE(programming::TryLockDevice("../x", "line1"));

    // One session kept loaded serves both listings and both opens. OpenHeldDevice turns the held
    // lock back into its device's place.
    DeviceSession session(UnloadPolicy::KeepLoaded);
    EXPECT_THAT(programming::ListAttachedDevices(session).keys, ElementsAre("1-1", "1-2"));
    const auto place = programming::OpenHeldDevice(session, **first);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->place, 2);
    EXPECT_EQ(place->key, "1-2");

    // After 1-2 is unplugged, the listing drops it and opening the held device reports it missing,
    // naming the devices still attached.
    VivuRAZSim_Unplug("1-2");
    const programming::AttachedDevices after = programming::ListAttachedDevices(session);
    EXPECT_FALSE(after.Lists("1-2"));
    const auto gone = programming::OpenHeldDevice(session, **first);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().detail, "device 1-2: not attached (attached: 1-1)");
}

TEST_F(DeviceAccessTest, ListingReadsEveryDeviceButOneAnotherProgramHolds) {
    // The device held elsewhere is listed with its busy message and its configuration is not read.
    // Only 1-2 gets one 128-byte configuration EEPROM access.
    const auto held = platform::LockDevice("1-1", "line1.st4");
    ASSERT_TRUE(held);
    const auto listing = programming::ListDevices();
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->status, 0);
    ASSERT_EQ(listing->devices.size(), 2u);
    const programming::ListedDevice& busy = listing->devices[0];
    EXPECT_EQ(busy.place.place, 1);
    EXPECT_EQ(busy.place.key, "1-1");
    EXPECT_THAT(busy.busy, ::testing::Optional(::testing::StartsWith("device 1-1 is busy")));
    const programming::ListedDevice& read = listing->devices[1];
    EXPECT_EQ(read.place.key, "1-2");
    EXPECT_FALSE(read.busy);
    EXPECT_TRUE(read.config.Succeeded());
    EXPECT_THAT(simtest::JournalLines(),
                ElementsAre(simtest::kLoad, "VivuRAZLib_OpenDev count=2 device=1 -> 0",
                            "VivuRAZLib_Q4870_AccessConfigEEPROM device=2 direction=0 "
                            "length=128 -> 0",
                            simtest::kUnload));

    // A scripted open fault's status comes back as the listing status. With no device attached,
    // the listing still succeeds and is empty.
    VivuRAZSim_SetFault(kVivuRAZSimOpen, -7, 1);
    EXPECT_EQ(programming::ListAttachedDevices().status, -7);
    VivuRAZSim_Attach(0);
    const auto none = programming::ListDevices();
    ASSERT_TRUE(none);
    EXPECT_THAT(none->devices, IsEmpty());
}

TEST_F(DeviceAccessTest, TheFirmwareImageIsReadByItsLengthFieldAndJudged) {
    using image::FirmwareVerdict;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> written;  // none: the EEPROM stays erased
        bool erased;
        FirmwareVerdict verdict;
        const char* verdictText;
    };
    // Each written image starts with a two-byte length, low byte first (03 00 gives 3), then that
    // many data bytes, the marker 0x5A and a sum byte. 0x61+0x62+0x63 is 0x126, and its low byte
    // 0x26 is what the intact case stores. An erased EEPROM reads back 65539 bytes and is judged
    // intact.
    const Case cases[] = {
        {"erased", {}, true, FirmwareVerdict::Intact, "intact"},
        {"intact",
         {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26},
         false,
         FirmwareVerdict::Intact,
         "intact"},
        {"no marker",
         {0x03, 0x00, 0x61, 0x62, 0x63, 0x00, 0x26},
         false,
         FirmwareVerdict::NoMarker,
         "corrupt: no marker 0x5A after the data"},
        {"wrong sum",
         {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x00},
         false,
         FirmwareVerdict::SumDiffers,
         "corrupt: the sum byte does not match the data"},
        {"no data", {0x00, 0x00, 0x5A, 0x00}, false, FirmwareVerdict::Intact, "intact"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VivuRAZSim_Reset();
        DeviceSession session(UnloadPolicy::UnloadAtEnd);
        ASSERT_TRUE(session.OpenNumbered(1));
        if (!c.written.empty()) {
            ASSERT_EQ(session.WriteFirmware(c.written, programming::WriteCheck::None).status, 0);
        }
        const programming::FirmwareReadReport read = programming::ReadFirmwareImage(session);
        ASSERT_TRUE(read.Succeeded());
        EXPECT_EQ(read.erased, c.erased);
        EXPECT_EQ(read.image.size(), c.erased ? 65539u : c.written.size());
        if (!c.erased) {
            EXPECT_EQ(read.image, c.written);
            EXPECT_EQ(read.verdict, c.verdict);
            EXPECT_EQ(image::FirmwareVerdictText(read.verdict), c.verdictText);
        }
    }
    // A refused read-back gives its status and an empty image.
    VivuRAZSim_SetReadbackFault(kVivuRAZSimFirmware, -9, 1);
    DeviceSession session(UnloadPolicy::UnloadAtEnd);
    ASSERT_TRUE(session.OpenNumbered(1));
    const programming::FirmwareReadReport refused = programming::ReadFirmwareImage(session);
    EXPECT_EQ(refused.status, -9);
    EXPECT_THAT(refused.image, IsEmpty());
}

TEST_F(DeviceAccessTest, AWriteTellsWhenItsDeviceWasGone) {
    struct Case {
        const char* name;
        void (*arrange)();
        bool gone;
    };
    // The device counts as gone only when the write or its read-back returns
    // kVivuRAZErrorNoSuchDevice. Other refusal statuses leave it not gone.
    const Case cases[] = {
        {"kept", [] {}, false},
        {"write refused for a device gone",
         [] { VivuRAZSim_SetFault(kVivuRAZSimFirmware, kVivuRAZErrorNoSuchDevice, 1); }, true},
        {"read-back refused for a device gone",
         [] { VivuRAZSim_SetReadbackFault(kVivuRAZSimFirmware, kVivuRAZErrorNoSuchDevice, 1); },
         true},
        {"write refused otherwise", [] { VivuRAZSim_SetFault(kVivuRAZSimFirmware, -7, 1); }, false},
        {"read-back refused otherwise",
         [] { VivuRAZSim_SetReadbackFault(kVivuRAZSimFirmware, -9, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VivuRAZSim_ClearFaults();
        c.arrange();
        DeviceSession session(UnloadPolicy::UnloadAtEnd);
        ASSERT_TRUE(session.OpenNumbered(1));
        EXPECT_EQ(
            session.WriteFirmware(std::vector<std::uint8_t>{0x00, 0x00, 0x5A, 0x00}).DeviceGone(),
            c.gone);
    }
}

}  // namespace
