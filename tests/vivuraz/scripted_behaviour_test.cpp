// The simulator's control interface: scripted faults, empty reads, version bytes, the journal,
// reset, and the refusal of arguments out of range. The EEPROM faults have their own tests
// (eeprom_faults_test.cpp).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/vivuraz/sim_fixture.h"
#include "vivuraz/vivuraz.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Fixture that adds a loaded library on top of SimTest's fresh state folder, because every test
// here calls library or simulator functions straight away; SimTest's destructor unloads it again.
class VivuRAZScriptedTest : public simtest::SimTest {
  protected:
    VivuRAZScriptedTest() { VivuRAZLib_Load(); }
};

// One write of each kind, each changing what the device holds.
struct WriteCall {
    const char* name;
    // The simulator's operation selector, as passed to VivuRAZSim_SetFault.
    std::int32_t operation;
    // The status the scripted fault must make the call return; no row uses 0, since SetFault
    // refuses a code of 0 (see ArgumentsOutOfRangeAreRefused).
    std::int32_t code;
    // Makes one call of this kind; the attempt number changes what is written, so a faulted call
    // that wrongly stored its data would show up in DeviceContent.
    std::function<std::int32_t(int attempt)> call;
};

// Rebuilt on each call, so each test loops over its own four fresh callables.
std::vector<WriteCall> WriteCalls() {
    return {
        {"register", kVivuRAZSimRegister, 7,
         [](int attempt) {
             // Direction 1 with no buffer: the byte written travels in the last argument, which is
             // why the journal test reports 0xA5 as "length=165".
             return VivuRAZLib_Q4870_AccessRegister(1, 1, 0x100 + attempt, nullptr, 0xA5);
         }},
        {"config", kVivuRAZSimConfig, 5,
         [](int attempt) {
             // The table is filled with the attempt number, e.g. attempt 2 writes 128 bytes of
             // 0x02, so each successful attempt leaves a different table.
             Bytes table(128, static_cast<std::uint8_t>(attempt));
             return VivuRAZLib_Q4870_AccessConfigEEPROM(1, 1, table.data(), 128);
         }},
        {"firmware", kVivuRAZSimFirmware, -1,
         [](int attempt) {
             Bytes image(4, static_cast<std::uint8_t>(attempt));
             return VivuRAZLib_Q4870_AccessFirmwareEEPROM(1, 1, image.data(), 4);
         }},
        {"open", kVivuRAZSimOpen, 3,
         [](int) {
             // Zero-initialised, so the checks below pass only if OpenDev itself wrote the count
             // and device.
             DeviceList list{};
             const std::int32_t status = VivuRAZLib_OpenDev(&list);
             EXPECT_EQ(list.count, 1);  // a failing open still fills the record
             EXPECT_EQ(list.device, 1);
             return status;
         }},
    };
}

// A fault set for a count of 2 fails exactly the next two matching calls with its code, leaves the
// device as it was, and is spent by the third call.
TEST_F(VivuRAZScriptedTest, FaultsLastTheirCountAndChangeNothing) {
    for (const WriteCall& write : WriteCalls()) {
        // The ASSERT ends the whole test, not just this row, if the simulator refuses the setup.
        ASSERT_EQ(VivuRAZSim_SetFault(write.operation, write.code, 2), 0) << write.name;
        // Read through vivuraz-sim in its own process, so this snapshot passes through none of the
        // library's scripted behaviour.
        const Bytes before = simtest::DeviceContent(1);
        // A refused call is not one of the K: the fault is still there for the next two.
        EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(9, 0, 0, nullptr, 0), kVivuRAZErrorNoSuchDevice);
        EXPECT_EQ(write.call(1), write.code) << write.name;
        EXPECT_EQ(write.call(2), write.code) << write.name;
        // Taken after both failed calls and before the successful one, so only the faulted calls
        // are compared.
        EXPECT_TRUE(simtest::DeviceContent(1) == before) << write.name;
        // The third call succeeds and changes the device; the next row takes a new snapshot, so
        // each kind of write is judged against its own baseline.
        EXPECT_EQ(write.call(3), 0) << write.name;
    }
}

TEST_F(VivuRAZScriptedTest, FaultsForeverLastUntilCleared) {
    for (const WriteCall& write : WriteCalls()) {
        // kVivuRAZSimAlways keeps the fault in place for any number of calls until it is cleared.
        ASSERT_EQ(VivuRAZSim_SetFault(write.operation, write.code, kVivuRAZSimAlways), 0);
        for (int attempt = 1; attempt <= 4; ++attempt) {
            EXPECT_EQ(write.call(attempt), write.code) << write.name;
        }
        // Clearing removes the fault, so the next row starts with none set.
        ASSERT_EQ(VivuRAZSim_ClearFaults(), 0);
        EXPECT_EQ(write.call(5), 0) << write.name;
    }
}

// A count of 1 makes the next read return 0 while leaving the 0xEE sentinel bytes untouched; the
// read after that fills the buffer again.
TEST_F(VivuRAZScriptedTest, EmptyReadsReturnSuccessAndFillNothing) {
    Bytes buffer(6, 0xEE);
    ASSERT_EQ(VivuRAZSim_SetEmptyReads(1), 0);
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 0, 0x07F0, buffer.data(), 6), 0);
    EXPECT_THAT(buffer, Each(0xEE));
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 0, 0x07F0, buffer.data(), 6), 0);
    // The count is spent, so the six version bytes at 0x07F0 arrive; they are the same defaults
    // expected in VersionBytesAreSetPerDevice and ResetReturnsToFirstUse.
    EXPECT_THAT(buffer, ElementsAre(0x01, 0x75, 0x00, 0x0a, 0xb2, 0xff));

    ASSERT_EQ(VivuRAZSim_SetEmptyReads(kVivuRAZSimAlways), 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The sentinel is refilled every round, so bytes from an earlier round cannot hide a fill.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 0, 0x07F0, buffer.data(), 6), 0);
        EXPECT_THAT(buffer, Each(0xEE));
    }
    // Writes still go through.
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 1, 0x07F0, nullptr, 0x42), 0);
    // A count of 0 turns empty reads off again.
    ASSERT_EQ(VivuRAZSim_SetEmptyReads(0), 0);
    // Reading back 0x42 shows that the write made while reads were empty was stored.
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 0, 0x07F0, buffer.data(), 1), 0);
    EXPECT_EQ(buffer[0], 0x42);
}

// A second device is attached and only its version bytes are set; device 1 must still report the
// defaults.
TEST_F(VivuRAZScriptedTest, VersionBytesAreSetPerDevice) {
    ASSERT_EQ(VivuRAZSim_Attach(2), 0);
    const std::uint8_t version[6] = {0x01, 0xAB, 0x00, 0xFF, 0x10, 0x7F};
    ASSERT_EQ(VivuRAZSim_SetVersion(2, version), 0);
    Bytes first(6);
    Bytes second(6);
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 0, 0x07F0, first.data(), 6), 0);
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(2, 0, 0x07F0, second.data(), 6), 0);
    EXPECT_THAT(first, ElementsAre(0x01, 0x75, 0x00, 0x0a, 0xb2, 0xff));
    EXPECT_THAT(second, ElementsAre(0x01, 0xAB, 0x00, 0xFF, 0x10, 0x7F));
}

// Each case passes exactly one bad argument; every case must return its listed error, leave device
// 1 unchanged, and leave nothing scripted behind.
TEST_F(VivuRAZScriptedTest, ArgumentsOutOfRangeAreRefused) {
    // Only needs to be a valid pointer: those cases fail on the device number.
    const std::uint8_t version[6] = {};
    // A real buffer, so that in the size -1 case the size is the only bad argument.
    char text[4];
    // Device 2 is refused here because no Attach in this test succeeds; in
    // VersionBytesAreSetPerDevice it is attached first.
    const struct {
        const char* name;
        std::function<std::int32_t()> call;
        // kVivuRAZErrorArgument for every case except the null version bytes, which give
        // kVivuRAZErrorBuffer.
        std::int32_t expected;
    } cases[] = {
        {"attach -1", [] { return VivuRAZSim_Attach(-1); }, kVivuRAZErrorArgument},
        {"attach 17", [] { return VivuRAZSim_Attach(17); }, kVivuRAZErrorArgument},
        {"fault of operation 4", [] { return VivuRAZSim_SetFault(4, 1, 1); },
         kVivuRAZErrorArgument},
        {"fault of operation -1", [] { return VivuRAZSim_SetFault(-1, 1, 1); },
         kVivuRAZErrorArgument},
        {"fault code 0", [] { return VivuRAZSim_SetFault(0, 0, 1); }, kVivuRAZErrorArgument},
        {"fault 0 times", [] { return VivuRAZSim_SetFault(1, 5, 0); }, kVivuRAZErrorArgument},
        {"fault -2 times", [] { return VivuRAZSim_SetFault(1, 5, -2); }, kVivuRAZErrorArgument},
        {"empty reads -2 times", [] { return VivuRAZSim_SetEmptyReads(-2); },
         kVivuRAZErrorArgument},
        {"corrupt write of open", [] { return VivuRAZSim_SetCorruptWrite(kVivuRAZSimOpen, 0, 1); },
         kVivuRAZErrorArgument},
        {"corrupt write of registers",
         [] { return VivuRAZSim_SetCorruptWrite(kVivuRAZSimRegister, 0, 1); },
         kVivuRAZErrorArgument},
        {"corrupt write at offset -1",
         [] { return VivuRAZSim_SetCorruptWrite(kVivuRAZSimConfig, -1, 1); },
         kVivuRAZErrorArgument},
        {"corrupt write 0 times",
         [] { return VivuRAZSim_SetCorruptWrite(kVivuRAZSimFirmware, 0, 0); },
         kVivuRAZErrorArgument},
        {"short write of operation 4", [] { return VivuRAZSim_SetShortWrite(4, 0, 1); },
         kVivuRAZErrorArgument},
        {"short write of -1 bytes",
         [] { return VivuRAZSim_SetShortWrite(kVivuRAZSimFirmware, -1, 1); },
         kVivuRAZErrorArgument},
        {"short write -2 times", [] { return VivuRAZSim_SetShortWrite(kVivuRAZSimConfig, 10, -2); },
         kVivuRAZErrorArgument},
        {"read-back fault of operation -1", [] { return VivuRAZSim_SetReadbackFault(-1, 5, 1); },
         kVivuRAZErrorArgument},
        {"read-back fault code 0",
         [] { return VivuRAZSim_SetReadbackFault(kVivuRAZSimConfig, 0, 1); },
         kVivuRAZErrorArgument},
        {"read-back fault 0 times",
         [] { return VivuRAZSim_SetReadbackFault(kVivuRAZSimFirmware, 5, 0); },
         kVivuRAZErrorArgument},
        {"version of device 2", [&] { return VivuRAZSim_SetVersion(2, version); },
         kVivuRAZErrorArgument},
        {"version of device 0", [&] { return VivuRAZSim_SetVersion(0, version); },
         kVivuRAZErrorArgument},
        {"version without bytes", [] { return VivuRAZSim_SetVersion(1, nullptr); },
         kVivuRAZErrorBuffer},
        {"empty folder name", [] { return VivuRAZSim_SetStateFolder(""); }, kVivuRAZErrorArgument},
        {"journal into nothing", [] { return VivuRAZSim_ReadJournal(nullptr, 4); },
         kVivuRAZErrorArgument},
        {"journal of size -1", [&] { return VivuRAZSim_ReadJournal(text, -1); },
         kVivuRAZErrorArgument},
    };
    // Taken once, before any of the refused calls.
    const Bytes before = simtest::DeviceContent(1);
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }
    // The refused calls changed no stored content.
    EXPECT_TRUE(simtest::DeviceContent(1) == before);
    Bytes table(128);
    // A successful config write shows the refused setup calls left nothing behind that fails it.
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(1, 1, table.data(), 128), 0);  // no fault set
}

TEST_F(VivuRAZScriptedTest, JournalRecordsEveryCallInOrder) {
    // With the journal on, each later library call adds one line: its name, its arguments and "->
    // status".
    ASSERT_EQ(VivuRAZSim_SetJournal(1), 0);
    // A firmware fault used only once, with code -1, so the firmware line ends in "-> -1".
    ASSERT_EQ(VivuRAZSim_SetFault(kVivuRAZSimFirmware, -1, 1), 0);
    DeviceList list{};
    Bytes table(128, 0xFF);
    Bytes read(6);
    Bytes image = {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};
    // The journal starts after the fixture's own Load, so this second Load, which returns 0,
    // becomes the first line.
    VivuRAZLib_Load();
    VivuRAZLib_OpenDev(&list);
    VivuRAZLib_Q4870_AccessRegister(1, 0, 0x07F0, read.data(), 6);
    VivuRAZLib_Q4870_AccessRegister(1, 1, 0x0010, nullptr, 0xA5);
    VivuRAZLib_Q4870_AccessConfigEEPROM(1, 1, table.data(), 128);
    VivuRAZLib_Q4870_AccessFirmwareEEPROM(1, 1, image.data(), 7);
    // Device 2 was never attached, so this returns -2, the "no such device" status the timing
    // tests also journal; the line still shows length 127.
    VivuRAZLib_Q4870_AccessConfigEEPROM(2, 1, table.data(), 127);
    // With no list the call returns -4, and its line carries no count or device.
    VivuRAZLib_OpenDev(nullptr);
    VivuRAZLib_Unload();
    // After Unload this open fails with -1, and its line shows count=0 device=0.
    VivuRAZLib_OpenDev(&list);
    // The lines follow the order of the calls, failures included.
    EXPECT_THAT(
        simtest::JournalLines(),
        ElementsAre("VivuRAZLib_Load -> 0", "VivuRAZLib_OpenDev count=1 device=1 -> 0",
                    "VivuRAZLib_Q4870_AccessRegister device=1 direction=0 address=0x07F0 "
                    "length=6 -> 0",
                    "VivuRAZLib_Q4870_AccessRegister device=1 direction=1 address=0x0010 "
                    "length=165 -> 0",
                    "VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=1 length=128 -> 0",
                    "VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=1 length=7 -> -1",
                    "VivuRAZLib_Q4870_AccessConfigEEPROM device=2 direction=1 length=127 -> -2",
                    "VivuRAZLib_OpenDev -> -4", "VivuRAZLib_Unload -> 0",
                    "VivuRAZLib_OpenDev count=0 device=0 -> -1"));

    // A cut copy still reports the whole length.
    char cut[8];
    // With a null buffer and size 0 the call returns the full journal length; an 8-byte buffer
    // returns that same length.
    EXPECT_EQ(VivuRAZSim_ReadJournal(cut, sizeof cut), VivuRAZSim_ReadJournal(nullptr, 0));
    // 7 characters plus the terminator fill the 8 bytes.
    EXPECT_STREQ(cut, "VivuRAZ");

    // With the journal off, this Load adds no line, so the ten lines remain.
    ASSERT_EQ(VivuRAZSim_SetJournal(0), 0);
    VivuRAZLib_Load();
    EXPECT_EQ(simtest::JournalLines().size(), 10u);
    // Clearing removes the recorded text; the empty result also shows the Load above was not
    // recorded.
    ASSERT_EQ(VivuRAZSim_ClearJournal(), 0);
    EXPECT_TRUE(simtest::JournalLines().empty());
}

TEST_F(VivuRAZScriptedTest, ResetReturnsToFirstUse) {
    ASSERT_EQ(VivuRAZSim_Attach(3), 0);
    ASSERT_EQ(VivuRAZSim_SetFault(kVivuRAZSimConfig, 5, kVivuRAZSimAlways), 0);
    ASSERT_EQ(VivuRAZSim_SetReadbackFault(kVivuRAZSimConfig, -9, kVivuRAZSimAlways), 0);
    ASSERT_EQ(VivuRAZSim_SetShortWrite(kVivuRAZSimFirmware, 0, kVivuRAZSimAlways), 0);
    ASSERT_EQ(VivuRAZSim_SetEmptyReads(kVivuRAZSimAlways), 0);
    ASSERT_EQ(VivuRAZSim_SetJournal(1), 0);
    // Overwrites the first version byte and, with the journal on, adds a line; both must be gone
    // after Reset.
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 1, 0x07F0, nullptr, 0x00), 0);

    ASSERT_EQ(VivuRAZSim_Reset(), 0);
    // Reset empties the journal.
    EXPECT_TRUE(simtest::JournalLines().empty());
    DeviceList list{};
    // The device attached at 3 is gone: the count is back to 1.
    EXPECT_EQ(VivuRAZLib_OpenDev(&list), 0);
    EXPECT_EQ(list.count, 1);
    Bytes table(128, 0x00);
    EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(1, 0, table.data(), 128), 0);
    // The buffer started as 0x00, so all 0xFF shows the read really filled it, with no empty read
    // or fault left, and an erased EEPROM.
    EXPECT_THAT(table, Each(0xFF));
    Bytes image = {0x00, 0x00, 0x5A, 0x00};
    EXPECT_EQ(VivuRAZLib_Q4870_AccessFirmwareEEPROM(1, 1, image.data(), 4), 0);
    // The dump holds NUL bytes, so it is compared as a 4-byte string; it shows the short write no
    // longer cuts the image.
    EXPECT_EQ(simtest::RunCli("dump firmware").out, std::string("\x00\x00\x5A\x00", 4));
    Bytes version(6);
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 0, 0x07F0, version.data(), 6), 0);
    // The version byte overwritten before Reset is back to its default.
    EXPECT_THAT(version, ElementsAre(0x01, 0x75, 0x00, 0x0a, 0xb2, 0xff));
    EXPECT_TRUE(simtest::JournalLines().empty());  // the journal is off again
}

TEST_F(VivuRAZScriptedTest, StateFolderCanBeSetForTheProcess) {
    const std::filesystem::path other = temp / "other";
    // Points this process at temp/other instead of the folder named by VIVURAZ_SIM_DIR.
    ASSERT_EQ(VivuRAZSim_SetStateFolder(other.c_str()), 0);
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 1, 0x30, nullptr, 0x99), 0);
    EXPECT_TRUE(std::filesystem::exists(other / "state.bin"));
    // nullptr returns to the folder named by VIVURAZ_SIM_DIR.
    ASSERT_EQ(VivuRAZSim_SetStateFolder(nullptr), 0);
    Bytes value(1);
    // Register 0x30 there still reads 0x00, because the 0x99 went to the other folder.
    EXPECT_EQ(VivuRAZLib_Q4870_AccessRegister(1, 0, 0x30, value.data(), 1), 0);
    EXPECT_EQ(value[0], 0x00);  // the folder of VIVURAZ_SIM_DIR was not touched
}

}  // namespace
