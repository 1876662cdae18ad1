// The EEPROM faults (corrupt write, short write, failing read-back), each against each EEPROM
// through the real library: what a write returns and what the EEPROM then holds, what a read
// returns, how the count runs down, that a code fault comes first, that the faults live in the
// state folder for every process, and what the journal shows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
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

constexpr std::int32_t kConfig = kVivuRAZSimConfig;
constexpr std::int32_t kFirmware = kVivuRAZSimFirmware;

// Writes and reads of one EEPROM through the library; `operation` names it.
std::int32_t Access(std::int32_t operation, std::int32_t direction, Bytes& bytes,
                    std::int32_t device = 1) {
    const auto length = static_cast<std::int32_t>(bytes.size());
    return operation == kConfig
               ? VivuRAZLib_Q4870_AccessConfigEEPROM(device, direction, bytes.data(), length)
               : VivuRAZLib_Q4870_AccessFirmwareEEPROM(device, direction, bytes.data(), length);
}

std::int32_t Write(std::int32_t operation, Bytes bytes) {
    return Access(operation, 1, bytes);
}

// What the EEPROM holds, as vivuraz-sim dumps it: no scripted fault is met on the way.
Bytes Stored(std::int32_t operation) {
    const simtest::CliResult dump =
        simtest::RunCli(operation == kConfig ? "dump config" : "dump firmware");
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    return {dump.out.begin(), dump.out.end()};
}

Bytes Pattern(std::size_t length, int seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(seed) * 31);
    }
    return bytes;
}

Bytes Flipped(Bytes bytes, std::size_t at) {
    bytes[at] ^= 0x01;
    return bytes;
}

Bytes First(const Bytes& bytes, std::size_t count) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The first `count` bytes of `head`, then `tail`'s from there on.
Bytes Spliced(const Bytes& head, std::size_t count, Bytes tail) {
    std::copy(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(count), tail.begin());
    return tail;
}

class VivuRAZEepromFaultsTest : public simtest::SimTest {
  protected:
    VivuRAZEepromFaultsTest() { VivuRAZLib_Load(); }
};

TEST_F(VivuRAZEepromFaultsTest, WritesReturnSuccessAndStoreWhatTheFaultMakesOfThem) {
    const Bytes table = Pattern(128, 1);
    const Bytes oldTable = Pattern(128, 2);
    const Bytes image = Pattern(7, 3);
    const Bytes oldImage = Pattern(10, 4);  // longer: a new image replaces all of it
    using Script = std::function<void()>;
    auto corrupt = [](std::int32_t operation, std::int32_t offset) {
        return [=] { ASSERT_EQ(VivuRAZSim_SetCorruptWrite(operation, offset, 1), 0); };
    };
    auto cut = [](std::int32_t operation, std::int32_t length) {
        return [=] { ASSERT_EQ(VivuRAZSim_SetShortWrite(operation, length, 1), 0); };
    };
    auto both = [](Script first, Script second) {
        return [=] {
            first();
            second();
        };
    };
    const struct {
        const char* name;
        std::int32_t operation;
        Script script;
        Bytes written;
        Bytes stored;
    } cases[] = {
        {"config, byte 5 corrupt", kConfig, corrupt(kConfig, 5), table, Flipped(table, 5)},
        {"config, byte 0 corrupt", kConfig, corrupt(kConfig, 0), table, Flipped(table, 0)},
        {"config, byte 128 corrupt: the last", kConfig, corrupt(kConfig, 128), table,
         Flipped(table, 127)},
        {"config, byte 2^31-1 corrupt: the last", kConfig, corrupt(kConfig, INT32_MAX), table,
         Flipped(table, 127)},
        {"firmware, byte 2 corrupt", kFirmware, corrupt(kFirmware, 2), image, Flipped(image, 2)},
        {"firmware, byte 7 corrupt: the last", kFirmware, corrupt(kFirmware, 7), image,
         Flipped(image, 6)},
        {"firmware, write of nothing corrupt", kFirmware, corrupt(kFirmware, 0), {}, {}},
        {"config, short of 100", kConfig, cut(kConfig, 100), table, Spliced(table, 100, oldTable)},
        {"config, short of 0", kConfig, cut(kConfig, 0), table, oldTable},
        {"config, short of 128", kConfig, cut(kConfig, 128), table, table},
        {"config, short of 1000", kConfig, cut(kConfig, 1000), table, table},
        {"firmware, short of 3", kFirmware, cut(kFirmware, 3), image, First(image, 3)},
        {"firmware, short of 0", kFirmware, cut(kFirmware, 0), image, {}},
        {"firmware, short of 7", kFirmware, cut(kFirmware, 7), image, image},
        {"firmware, short of 65539", kFirmware, cut(kFirmware, 65539), image, image},
        {"config, short of 100, byte 10 corrupt", kConfig,
         both(cut(kConfig, 100), corrupt(kConfig, 10)), table,
         Flipped(Spliced(table, 100, oldTable), 10)},
        {"config, short of 100, byte 120 corrupt: the last stored", kConfig,
         both(cut(kConfig, 100), corrupt(kConfig, 120)), table,
         Flipped(Spliced(table, 100, oldTable), 99)},
        {"firmware, short of 4, byte 1 corrupt", kFirmware,
         both(cut(kFirmware, 4), corrupt(kFirmware, 1)), image, Flipped(First(image, 4), 1)},
        {"firmware, short of 0, corrupt: nothing to change",
         kFirmware,
         both(cut(kFirmware, 0), corrupt(kFirmware, 0)),
         image,
         {}},
        {"config fault, firmware written", kFirmware, corrupt(kConfig, 0), image, image},
        {"firmware fault, config written", kConfig, cut(kFirmware, 0), table, table},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VivuRAZSim_Reset(), 0);
        ASSERT_EQ(Write(kConfig, oldTable), 0);
        ASSERT_EQ(Write(kFirmware, oldImage), 0);
        c.script();
        EXPECT_EQ(Write(c.operation, c.written), 0);
        EXPECT_EQ(Stored(c.operation), c.stored);
        // A read returns what is stored; past a firmware image the EEPROM reads erased.
        Bytes read(c.operation == kConfig ? 128 : 10, 0xEE);
        Bytes expected = c.stored;
        expected.resize(read.size(), 0xFF);
        EXPECT_EQ(Access(c.operation, 0, read), 0);
        EXPECT_EQ(read, expected);
    }
}

TEST_F(VivuRAZEepromFaultsTest, ReadbackFaultsFailReadsAndLeaveWritesAlone) {
    for (const std::int32_t operation : {kConfig, kFirmware}) {
        SCOPED_TRACE(operation == kConfig ? "config" : "firmware");
        ASSERT_EQ(VivuRAZSim_Reset(), 0);
        ASSERT_EQ(VivuRAZSim_SetReadbackFault(operation, -9, 2), 0);
        const Bytes written = Pattern(128, 5);
        EXPECT_EQ(Write(operation, written), 0);
        EXPECT_EQ(Stored(operation), written);
        Bytes read(128, 0xEE);
        EXPECT_EQ(Access(operation, 0, read, 9), kVivuRAZErrorNoSuchDevice);  // not counted
        EXPECT_EQ(Access(operation, 0, read), -9);
        EXPECT_THAT(read, Each(0xEE));
        EXPECT_EQ(Access(operation, 0, read), -9);
        EXPECT_THAT(read, Each(0xEE));
        EXPECT_EQ(Access(operation, 0, read), 0);
        EXPECT_EQ(read, written);
    }
}

// Each fault for two calls of its direction, then for every call. A call refused by the
// library's checks and a call of the other direction come between, and are not counted.
TEST_F(VivuRAZEepromFaultsTest, CountsRunDownOnlyOnCallsOfTheirDirection) {
    // A write of a pattern of its own, and whether the EEPROM then holds something else.
    auto writeMeets = [](std::int32_t operation) {
        return [=](int attempt) {
            const Bytes written = Pattern(128, attempt);
            EXPECT_EQ(Write(operation, written), 0);
            return Stored(operation) != written;
        };
    };
    auto readMeets = [](std::int32_t operation) {
        return [=](int) {
            Bytes read(128);
            return Access(operation, 0, read) == -9;
        };
    };
    const struct {
        const char* name;
        std::int32_t operation;
        std::function<std::int32_t(std::int32_t times)> set;
        std::function<bool(int attempt)> meets;  // one call of the direction counted
        std::int32_t otherDirection;
    } cases[] = {
        {"config corrupt", kConfig,
         [](std::int32_t times) { return VivuRAZSim_SetCorruptWrite(kConfig, 3, times); },
         writeMeets(kConfig), 0},
        {"firmware corrupt", kFirmware,
         [](std::int32_t times) { return VivuRAZSim_SetCorruptWrite(kFirmware, 300, times); },
         writeMeets(kFirmware), 0},
        {"config short", kConfig,
         [](std::int32_t times) { return VivuRAZSim_SetShortWrite(kConfig, 0, times); },
         writeMeets(kConfig), 0},
        {"firmware short", kFirmware,
         [](std::int32_t times) { return VivuRAZSim_SetShortWrite(kFirmware, 100, times); },
         writeMeets(kFirmware), 0},
        {"config read-back", kConfig,
         [](std::int32_t times) { return VivuRAZSim_SetReadbackFault(kConfig, -9, times); },
         readMeets(kConfig), 1},
        {"firmware read-back", kFirmware,
         [](std::int32_t times) { return VivuRAZSim_SetReadbackFault(kFirmware, -9, times); },
         readMeets(kFirmware), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VivuRAZSim_Reset(), 0);
        ASSERT_EQ(c.set(2), 0);
        Bytes other(128, 0x42);
        Bytes refused(128);
        EXPECT_EQ(Access(c.operation, 1 - c.otherDirection, refused, 9), kVivuRAZErrorNoSuchDevice);
        EXPECT_EQ(Access(c.operation, c.otherDirection, other), 0);
        EXPECT_TRUE(c.meets(1));
        EXPECT_EQ(Access(c.operation, c.otherDirection, other), 0);
        EXPECT_TRUE(c.meets(2));
        EXPECT_FALSE(c.meets(3));

        ASSERT_EQ(c.set(kVivuRAZSimAlways), 0);
        for (int attempt = 4; attempt < 8; ++attempt) {
            EXPECT_TRUE(c.meets(attempt)) << attempt;
        }
        ASSERT_EQ(VivuRAZSim_ClearFaults(), 0);
        EXPECT_FALSE(c.meets(8));
    }
}

// A code fault (VivuRAZSim_SetFault) fails the call; the EEPROM fault does not count it.
TEST_F(VivuRAZEepromFaultsTest, ACodeFaultComesFirstAndIsNotCounted) {
    const Bytes before = Pattern(128, 1);
    const Bytes table = Pattern(128, 2);
    ASSERT_EQ(Write(kConfig, before), 0);
    ASSERT_EQ(VivuRAZSim_SetFault(kConfig, 5, 1), 0);
    ASSERT_EQ(VivuRAZSim_SetCorruptWrite(kConfig, 0, 1), 0);
    EXPECT_EQ(Write(kConfig, table), 5);
    EXPECT_EQ(Stored(kConfig), before);
    EXPECT_EQ(Write(kConfig, table), 0);
    EXPECT_EQ(Stored(kConfig), Flipped(table, 0));
    EXPECT_EQ(Write(kConfig, table), 0);
    EXPECT_EQ(Stored(kConfig), table);

    Bytes read(4, 0xEE);
    ASSERT_EQ(Write(kFirmware, {1, 2, 3, 4}), 0);
    ASSERT_EQ(VivuRAZSim_SetFault(kFirmware, 3, 1), 0);
    ASSERT_EQ(VivuRAZSim_SetReadbackFault(kFirmware, -9, 1), 0);
    EXPECT_EQ(Access(kFirmware, 0, read), 3);
    EXPECT_EQ(Access(kFirmware, 0, read), -9);
    EXPECT_THAT(read, Each(0xEE));
    EXPECT_EQ(Access(kFirmware, 0, read), 0);
    EXPECT_THAT(read, ElementsAre(1, 2, 3, 4));
}

// vivuraz-sim scripts the fault in its process, a child process meets it through the library,
// and vivuraz-sim then shows what the EEPROM holds and how many calls the fault has left.
TEST_F(VivuRAZEepromFaultsTest, FaultsLiveInTheStateFolderForEveryProcess) {
    const Bytes image = Pattern(7, 3);
    const Bytes table = Pattern(128, 1);
    const struct {
        const char* command;
        std::int32_t operation;
        std::int32_t direction;
        Bytes bytes;  // written, or the size of the read
        std::int32_t status;
        Bytes stored;
        const char* shown;
    } cases[] = {
        {"fail corrupt firmware --offset 1 --times 2", kFirmware, 1, image, 0, Flipped(image, 1),
         "firmware writes store byte 1 changed (1 more call)"},
        {"fail short config 100 --times 3", kConfig, 1, table, 0,
         Spliced(table, 100, Bytes(128, 0xFF)),
         "config writes store only the first 100 bytes (2 more calls)"},
        {"fail readback config -9 --times 2", kConfig, 0, Bytes(128), -9, Bytes(128, 0xFF),
         "config reads return -9 (1 more call)"},
        {"fail readback firmware 12",
         kFirmware,
         0,
         Bytes(4),
         12,
         {},
         "firmware reads return 12 (every call)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(VivuRAZSim_Reset(), 0);
        ASSERT_EQ(simtest::RunCli(c.command).exitCode, 0);
        const pid_t child = simtest::StartChild([&] {
            VivuRAZLib_Load();
            Bytes bytes = c.bytes;
            return Access(c.operation, c.direction, bytes) == c.status;
        });
        EXPECT_EQ(simtest::WaitForChild(child), 0);
        EXPECT_EQ(Stored(c.operation), c.stored);
        EXPECT_THAT(simtest::RunCli("show").out, HasSubstr(c.shown));
    }
}

// The journal shows a write and its read-back as two lines; a corrupt write reports success
// there too, and a failing read-back its code.
TEST_F(VivuRAZEepromFaultsTest, JournalShowsTheWriteAndItsReadBack) {
    ASSERT_EQ(VivuRAZSim_SetJournal(1), 0);
    ASSERT_EQ(VivuRAZSim_SetCorruptWrite(kConfig, 3, 1), 0);
    Bytes table = Pattern(128, 1);
    Bytes image = Pattern(7, 3);
    EXPECT_EQ(Access(kConfig, 1, table), 0);
    EXPECT_EQ(Access(kConfig, 0, table), 0);
    EXPECT_EQ(Access(kFirmware, 1, image), 0);
    ASSERT_EQ(VivuRAZSim_SetReadbackFault(kFirmware, -9, 1), 0);
    EXPECT_EQ(Access(kFirmware, 0, image), -9);
    EXPECT_EQ(Access(kFirmware, 0, image), 0);
    EXPECT_THAT(
        simtest::JournalLines(),
        ElementsAre("VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=1 length=128 -> 0",
                    "VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=0 length=128 -> 0",
                    "VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=1 length=7 -> 0",
                    "VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=0 length=7 -> -9",
                    "VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=0 length=7 -> 0"));
}

}  // namespace
