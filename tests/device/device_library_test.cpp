// The binding over the real device library: the call sequences of each unload policy (seen in
// the library's journal), the choice of the first usable device, and the access calls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/device_library.h"
#include "tests/vivuraz/sim_fixture.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;
using device::LibrarySession;
using device::UnloadPolicy;

using simtest::kLoad;
using simtest::kOpen;
using simtest::kUnload;

// Switching the journal on in the constructor records every library call made during each test,
// for JournalLines to compare against.
class DeviceBindingTest : public simtest::SimTest {
  protected:
    DeviceBindingTest() { VivuRAZSim_SetJournal(1); }
};

// What an operation does inside its session once the device is open.
using Accesses = std::function<void(const device::Device&)>;

// Reads six registers from 0x07F0; the `read` journal line below expects that address and
// length=6.
void ReadVersion(const device::Device& device) {
    Bytes version(6);
    EXPECT_EQ(device.ReadRegisters(0x07F0, version), 0);
}

// The `write` journal line below shows the value 0xA5 as length=165, its decimal form, so the
// expected line must change with the value written here.
void WriteRegister(const device::Device& device) {
    EXPECT_EQ(device.WriteRegister(0x0010, 0xA5), 0);
}

// The config table is written before the firmware image, and every UnloadAtEnd download case
// expects the journal lines in that order.
void Download(const device::Device& device) {
    const Bytes table(128, 0xFF);
    const Bytes image = {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};
    EXPECT_EQ(device.WriteConfigEEPROM(std::span<const std::uint8_t, 128>(table.data(), 128)), 0);
    EXPECT_EQ(device.WriteFirmwareEEPROM(image), 0);
}

// Runs one operation: a session, the device opened, its accesses, and an exception at the end
// when `raise` says so (caught here, as the procedures catch theirs).
void RunOperation(UnloadPolicy policy, const Accesses& accesses, bool raise) {
    // The try sits outside the session's scope, so the session is destroyed during unwinding
    // before the catch runs; that is why a raising UnloadAtEnd case still ends with kUnload.
    try {
        LibrarySession session(policy);
        const auto opened = session.OpenFirstDevice();
        // ASSERT_TRUE inside a void helper only returns from RunOperation; the failure is still
        // recorded for the calling test.
        ASSERT_TRUE(opened.has_value());
        accesses(*opened);
        if (raise) {
            throw std::runtime_error("raised inside the session");
        }
    } catch (const std::runtime_error&) {
    }
}

// UnloadAtEnd always closes with kUnload, with or without an exception, while KeepLoaded never
// does, even when the operation raises.
TEST_F(DeviceBindingTest, EachPolicyMakesItsCallSequence) {
    const std::string read =
        "VivuRAZLib_Q4870_AccessRegister device=1 direction=0 address=0x07F0 length=6 -> 0";
    const std::string write =
        "VivuRAZLib_Q4870_AccessRegister device=1 direction=1 address=0x0010 length=165 -> 0";
    const std::string config =
        "VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=1 length=128 -> 0";
    const std::string firmware =
        "VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=1 length=7 -> 0";
    const struct {
        const char* name;
        UnloadPolicy policy;
        Accesses accesses;
        bool raise;
        std::vector<std::string> journal;
    } cases[] = {
        {"version query",
         UnloadPolicy::UnloadAtEnd,
         ReadVersion,
         false,
         {kLoad, kOpen, read, kUnload}},
        {"version query, exception",
         UnloadPolicy::UnloadAtEnd,
         ReadVersion,
         true,
         {kLoad, kOpen, read, kUnload}},
        {"download",
         UnloadPolicy::UnloadAtEnd,
         Download,
         false,
         {kLoad, kOpen, config, firmware, kUnload}},
        {"download, exception",
         UnloadPolicy::UnloadAtEnd,
         Download,
         true,
         {kLoad, kOpen, config, firmware, kUnload}},
        {"register read", UnloadPolicy::KeepLoaded, ReadVersion, false, {kLoad, kOpen, read}},
        {"register write", UnloadPolicy::KeepLoaded, WriteRegister, false, {kLoad, kOpen, write}},
        {"register write, exception",
         UnloadPolicy::KeepLoaded,
         WriteRegister,
         true,
         {kLoad, kOpen, write}},
    };
    for (const auto& c : cases) {
        // The journal is emptied before each case so the comparison sees only that case's calls.
        ASSERT_EQ(VivuRAZSim_ClearJournal(), 0);
        RunOperation(c.policy, c.accesses, c.raise);
        EXPECT_THAT(simtest::JournalLines(), ElementsAreArray(c.journal)) << c.name;
    }
}

// In each case OpenFirstDevice yields nothing: no device attached, an open code of 3 with one
// device counted, or -1; the session still loads and unloads around the failed open.
TEST_F(DeviceBindingTest, OnlyAUsableDeviceIsOpened) {
    const struct {
        const char* name;
        std::function<void()> script;
        std::string open;
    } cases[] = {
        {"no device", [] { VivuRAZSim_Attach(0); }, "VivuRAZLib_OpenDev count=0 device=0 -> 0"},
        {"open fails with a device found",
         [] { VivuRAZSim_SetFault(kVivuRAZSimOpen, 3, kVivuRAZSimAlways); },
         "VivuRAZLib_OpenDev count=1 device=1 -> 3"},
        {"open fails with -1", [] { VivuRAZSim_SetFault(kVivuRAZSimOpen, -1, 1); },
         "VivuRAZLib_OpenDev count=1 device=1 -> -1"},
    };
    for (const auto& c : cases) {
        // The simulator is reset each case so a fault or attach count from the previous script
        // can't carry over, and the journal is switched on again after the reset.
        ASSERT_EQ(VivuRAZSim_Reset(), 0);
        ASSERT_EQ(VivuRAZSim_SetJournal(1), 0);
        c.script();
        {
            // The inner scope destroys the session, so kUnload is journaled before the lines are
            // checked.
            LibrarySession session(UnloadPolicy::UnloadAtEnd);
            EXPECT_FALSE(session.OpenFirstDevice().has_value()) << c.name;
        }
        EXPECT_THAT(simtest::JournalLines(), ElementsAre(kLoad, c.open, kUnload)) << c.name;
    }
}

// With two devices attached, OpenFirstDevice picks reference 1; only that device's config turns to
// zeros, while device 2 still dumps 0xFF bytes.
TEST_F(DeviceBindingTest, TheFirstOfTwoDevicesIsWritten) {
    ASSERT_EQ(VivuRAZSim_Attach(2), 0);
    Bytes table(128, 0x00);
    {
        LibrarySession session(UnloadPolicy::UnloadAtEnd);
        const auto opened = session.OpenFirstDevice();
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->Reference(), 1);
        EXPECT_EQ(opened->WriteConfigEEPROM(std::span<const std::uint8_t, 128>(table)), 0);
    }
    // The CLI dump runs after the session has closed, so it reads what the write left in the
    // simulator.
    EXPECT_EQ(simtest::RunCli("dump config --device 1").out, std::string(128, '\0'));
    EXPECT_EQ(simtest::RunCli("dump config --device 2").out, std::string(128, '\xFF'));
}

// OpenDevices gives a status, a count and one Device per listed device; the third, reference 3, is
// written and read back, while the first still reads all 0xFF.
TEST_F(DeviceBindingTest, EveryDeviceTheRecordListsCanBeOpenedAndRead) {
    ASSERT_EQ(VivuRAZSim_Attach(3), 0);
    LibrarySession session(UnloadPolicy::UnloadAtEnd);
    const device::OpenedDevices opened = session.OpenDevices();
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.count, 3);
    ASSERT_EQ(opened.devices.size(), 3u);
    const Bytes table(128, 0x11);
    const Bytes image = {0x01, 0x00, 0x61, 0x5A, 0x61};
    EXPECT_EQ(opened.devices[2].Reference(), 3);
    EXPECT_EQ(opened.devices[2].WriteConfigEEPROM(std::span<const std::uint8_t, 128>(table)), 0);
    EXPECT_EQ(opened.devices[2].WriteFirmwareEEPROM(image), 0);

    std::array<std::uint8_t, 128> readBack{};
    EXPECT_EQ(opened.devices[2].ReadConfigEEPROM(readBack), 0);
    EXPECT_THAT(readBack, ElementsAreArray(table));
    EXPECT_EQ(opened.devices[0].ReadConfigEEPROM(readBack), 0);
    EXPECT_THAT(readBack, Each(0xFF));
    // The buffer is two bytes longer than the five-byte image written above.
    Bytes firmware(7, 0x00);  // two bytes past the image read as an erased EEPROM reads
    EXPECT_EQ(opened.devices[2].ReadFirmwareEEPROM(firmware), 0);
    EXPECT_THAT(firmware, ElementsAre(0x01, 0x00, 0x61, 0x5A, 0x61, 0xFF, 0xFF));
}

// Collects each device's key in list order, so tests can compare whole lists.
std::vector<std::string> Keys(const std::vector<device::Device>& devices) {
    std::vector<std::string> keys;
    for (const device::Device& device : devices) {
        keys.push_back(device.Key());
    }
    return keys;
}

// One device is plugged with the key "bench.A", one with no key given, and "1-1" is unplugged; the
// remaining keyless device is found as "1-2" with reference 2, and the CLI addresses it by that
// key.
TEST_F(DeviceBindingTest, EachDeviceCarriesTheKeyTheLibraryReports) {
    ASSERT_EQ(VivuRAZSim_Plug("bench.A", nullptr), 0);
    ASSERT_EQ(VivuRAZSim_Plug(nullptr, nullptr), 0);
    ASSERT_EQ(VivuRAZSim_Unplug("1-1"), 0);
    LibrarySession session(UnloadPolicy::UnloadAtEnd);
    const device::OpenedDevices opened = session.OpenDevices();
    EXPECT_THAT(Keys(opened.devices), ElementsAre("bench.A", "1-2"));
    const auto found = opened.Find("1-2");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Reference(), 2);
    EXPECT_FALSE(opened.Find("1-1").has_value());

    const Bytes table(128, 0x42);
    EXPECT_EQ(found->WriteConfigEEPROM(std::span<const std::uint8_t, 128>(table)), 0);
    EXPECT_EQ(simtest::RunCli("dump config --device 1-2").out, std::string(128, '\x42'));
}

// A record as another library may fill it: keys are taken only when the library part carries
// the tag and a valid, distinct key for every device; otherwise each device's place is its key.
TEST(DeviceRecordTest, KeysComeFromTheLibraryPartOrTheDevicesPlaces) {
    // Builds a record with count 3 and device 7, references 8 and 9 in the first two 4-byte slots,
    // the tag at kVivuRAZKeysAt, and 16-byte key slots after it; each key is copied without a
    // terminator, so a sixteen-character key fills its slot.
    const auto record = [](std::vector<std::string> keys, const char* tag) {
        DeviceList list{};
        list.count = 3;
        list.device = 7;
        for (std::int32_t i = 0; i < 2; ++i) {
            const std::int32_t reference = 8 + i;
            std::memcpy(list.reserved + 4 * i, &reference, 4);
        }
        std::memcpy(list.reserved + kVivuRAZKeysAt, tag, 4);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::memcpy(list.reserved + kVivuRAZKeysAt + 4 + 16 * i, keys[i].data(),
                        std::min<std::size_t>(keys[i].size(), 16));
        }
        return device::DevicesInRecord(list);
    };
    const std::vector<std::string> byPlace = {"1", "2", "3"};
    // Keys are all-or-nothing: one missing, repeated, digits-only, unprintable, slash-bearing or
    // unterminated key, or a tag other than lowercase "keys", drops all three devices to the keys
    // "1", "2" and "3".
    const struct {
        const char* name;
        std::vector<std::string> keys;
        const char* tag;
        std::vector<std::string> expected;
    } cases[] = {
        {"keys reported", {"usb-1.2", "A7_F", "x"}, "keys", {"usb-1.2", "A7_F", "x"}},
        {"no tag", {"usb-1.2", "A7_F", "x"}, "\0\0\0\0", byPlace},
        {"another tag", {"usb-1.2", "A7_F", "x"}, "KEYS", byPlace},
        {"a key missing", {"usb-1.2", "A7_F"}, "keys", byPlace},
        {"the same key twice", {"usb-1.2", "A7_F", "A7_F"}, "keys", byPlace},
        {"digits alone", {"usb-1.2", "42", "x"}, "keys", byPlace},
        {"a character a file name can't hold", {"usb-1.2", "a/b", "x"}, "keys", byPlace},
        {"a terminal's escape", {"usb-1.2", "\x1b[2J", "x"}, "keys", byPlace},
        {"sixteen characters, no end", {"usb-1.2", "0123456789abcdef", "x"}, "keys", byPlace},
    };
    for (const auto& c : cases) {
        const std::vector<device::Device> devices = record(c.keys, c.tag);
        EXPECT_EQ(Keys(devices), c.expected) << c.name;
        ASSERT_EQ(devices.size(), 3u);
        // The third device's reference is 9 whatever the keys, so choosing keys never changes the
        // references read from the record.
        EXPECT_EQ(devices[2].Reference(), 9) << c.name;
    }
}

// Config always fails with 5, firmware always with -1, and the register access fails once with -1;
// each write must return the library's code unchanged, positive or negative.
TEST_F(DeviceBindingTest, AccessCallsReturnTheLibrarysCode) {
    ASSERT_EQ(VivuRAZSim_SetFault(kVivuRAZSimConfig, 5, kVivuRAZSimAlways), 0);
    ASSERT_EQ(VivuRAZSim_SetFault(kVivuRAZSimFirmware, -1, kVivuRAZSimAlways), 0);
    ASSERT_EQ(VivuRAZSim_SetFault(kVivuRAZSimRegister, -1, 1), 0);
    LibrarySession session(UnloadPolicy::UnloadAtEnd);
    const auto opened = session.OpenFirstDevice();
    ASSERT_TRUE(opened.has_value());
    const Bytes table(128, 0xFF);
    const Bytes image(7, 0x00);
    EXPECT_EQ(opened->WriteConfigEEPROM(std::span<const std::uint8_t, 128>(table)), 5);
    EXPECT_EQ(opened->WriteFirmwareEEPROM(image), -1);
    EXPECT_EQ(opened->WriteRegister(0x0020, 0x01), -1);
    // An image larger than the firmware EEPROM goes to the library whole, which refuses it.
    EXPECT_EQ(opened->WriteFirmwareEEPROM(Bytes(65540, 0x00)), kVivuRAZErrorLength);
}

// With empty reads on, the first read leaves the 0xEE buffer all zeros, so the binding clears the
// buffer before the call; the second read returns the register contents, and a zero-length read
// still succeeds.
TEST_F(DeviceBindingTest, RegisterReadsStartFromZeros) {
    ASSERT_EQ(VivuRAZSim_SetEmptyReads(1), 0);
    LibrarySession session(UnloadPolicy::KeepLoaded);
    const auto opened = session.OpenFirstDevice();
    ASSERT_TRUE(opened.has_value());
    Bytes buffer(6, 0xEE);
    EXPECT_EQ(opened->ReadRegisters(0x07F0, buffer), 0);
    EXPECT_THAT(buffer, Each(0x00));
    EXPECT_EQ(opened->ReadRegisters(0x07F0, buffer), 0);
    EXPECT_THAT(buffer, ElementsAre(0x01, 0x75, 0x00, 0x0a, 0xb2, 0xff));
    Bytes nothing;
    EXPECT_EQ(opened->ReadRegisters(0x0000, nothing), 0);
}

}  // namespace
