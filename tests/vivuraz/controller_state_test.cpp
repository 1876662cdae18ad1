// The state format: every field survives a store and a read, a state of an older build (without
// the EEPROM faults) still reads, as does a whole state folder an older build left, and a state
// whose fields are out of range or whose length does not fit is refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/vivuraz/sim_cli.h"
#include "vivuraz/controller_state.h"
#include "vivuraz/device_keys.h"
#include "vivuraz/state_file.h"

namespace {

using ::testing::HasSubstr;
using vivuraz::ControllerState;
using vivuraz::EepromFaults;
using vivuraz::ParseState;
using vivuraz::SerializeState;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kOlderMagic = "vivuraz-sim state 1\n";
constexpr std::string_view kMagic = "vivuraz-sim state 4\n";
constexpr std::string_view kMagicWithoutKeys = "vivuraz-sim state 3\n";

// Where the EEPROM faults lie in a state of this build: after the magic, the journal switch,
// the empty reads and the four code faults. Each EEPROM has three (value, times) pairs.
constexpr std::size_t kEepromFaultsAt = 20 + 4 * (2 + 2 * 4);
constexpr std::size_t kEepromFaultsSize = 2 * 3 * 8;
// What this build adds after them: the timing, and each device's key and timed write.
constexpr std::size_t kTimingSize = 4;
constexpr std::size_t kDeviceKeyAndWriteSize = 16 + 36;

// Two devices that differ from first use, a code fault, empty reads and the journal on: all
// that an older build could store.
ControllerState OlderContent() {
    ControllerState state = vivuraz::InitialState();
    state.devices.push_back(vivuraz::NewDevice(vivuraz::PortKey(2)));
    state.devices[0].config.fill(0x11);
    state.devices[1].config[127] = 0x40;
    state.devices[1].registers[0x1234] = 0x5C;
    state.devices[1].firmware = {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};
    state.Fault(vivuraz::Operation::Config) = {5, 2};
    state.emptyReads = vivuraz::kAlways;
    state.journalOn = true;
    return state;
}

ControllerState WithEveryEepromFault(ControllerState state) {
    state.eepromFaults[0] = EepromFaults{{5, 2}, {100, vivuraz::kAlways}, {-9, 1}};
    state.eepromFaults[1] = EepromFaults{{0, vivuraz::kAlways}, {0, 3}, {7, vivuraz::kAlways}};
    return state;
}

void PutInt(Bytes& out, std::int32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
    }
}

// The state as an older build stored it: "vivuraz-sim state 1", no EEPROM faults.
Bytes OlderState(const ControllerState& state) {
    Bytes out(kOlderMagic.begin(), kOlderMagic.end());
    PutInt(out, state.journalOn ? 1 : 0);
    PutInt(out, state.emptyReads);
    for (const vivuraz::ScriptedFault& fault : state.faults) {
        PutInt(out, fault.code);
        PutInt(out, fault.times);
    }
    PutInt(out, static_cast<std::int32_t>(state.devices.size()));
    for (const vivuraz::Device& device : state.devices) {
        out.insert(out.end(), device.config.begin(), device.config.end());
        out.insert(out.end(), device.registers.begin(), device.registers.end());
        PutInt(out, static_cast<std::int32_t>(device.firmware.size()));
        out.insert(out.end(), device.firmware.begin(), device.firmware.end());
    }
    return out;
}

Bytes WithInt(Bytes bytes, std::size_t at, std::int32_t value) {
    Bytes four;
    PutInt(four, value);
    std::copy(four.begin(), four.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Timing, keys other than the ports' and a timed write in progress: what this build adds.
ControllerState WithTimingAndKeys(ControllerState state) {
    state.timingPpm = 25'000;
    state.devices[0].key = "board_A.7";
    state.devices[1].writing = {0x1234'5678'9ABC'DEF0, 3, 65539, 1'000'000'000'000, 25'000, 7};
    return state;
}

TEST(VivuRAZStateFormatTest, EveryFieldSurvivesAStoreAndARead) {
    const ControllerState state = WithTimingAndKeys(WithEveryEepromFault(OlderContent()));
    const Bytes bytes = SerializeState(state);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 20), kMagic);
    EXPECT_EQ(bytes.size(), OlderState(state).size() + kEepromFaultsSize + kTimingSize +
                                state.devices.size() * kDeviceKeyAndWriteSize);
    const auto parsed = ParseState(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(*parsed == state);
}

TEST(VivuRAZStateFormatTest, AStateOfAnOlderBuildReadsWithoutEepromFaults) {
    const ControllerState older = OlderContent();
    const auto parsed = ParseState(OlderState(older));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(*parsed == older);
    for (const EepromFaults& faults : parsed->eepromFaults) {
        EXPECT_TRUE(faults == EepromFaults{});
    }
}

// A state of the build before keys: the devices take the keys of their ports, timing is off.
TEST(VivuRAZStateFormatTest, AStateWithoutKeysReadsWithPortKeysAndTimingOff) {
    const ControllerState content = WithEveryEepromFault(OlderContent());
    const Bytes current = SerializeState(content);
    Bytes withoutKeys(kMagicWithoutKeys.begin(), kMagicWithoutKeys.end());
    const std::size_t head = kEepromFaultsAt + kEepromFaultsSize;
    withoutKeys.insert(withoutKeys.end(), current.begin() + 20, current.begin() + head);
    std::size_t at = head + kTimingSize;
    withoutKeys.insert(withoutKeys.end(), current.begin() + at, current.begin() + at + 4);
    at += 4;
    for (const vivuraz::Device& device : content.devices) {
        const std::size_t size = 128 + 65536 + 4 + device.firmware.size();
        at += kDeviceKeyAndWriteSize;
        withoutKeys.insert(withoutKeys.end(), current.begin() + at, current.begin() + at + size);
        at += size;
    }
    ASSERT_EQ(at, current.size());
    const auto parsed = ParseState(withoutKeys);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(*parsed == content);
}

TEST(VivuRAZStateFormatTest, StatesOutOfRangeOrOfTheWrongLengthAreRefused) {
    const Bytes current = SerializeState(WithEveryEepromFault(OlderContent()));
    const Bytes older = OlderState(OlderContent());
    const std::size_t configCorrupt = kEepromFaultsAt;
    const std::size_t configShort = kEepromFaultsAt + 8;
    const std::size_t firmwareReadback = kEepromFaultsAt + 24 + 16;
    Bytes olderWithFaults = current;
    std::copy(kOlderMagic.begin(), kOlderMagic.end(), olderWithFaults.begin());
    Bytes currentWithout = older;
    std::copy(kMagic.begin(), kMagic.end(), currentWithout.begin());
    Bytes otherMagic = current;
    otherMagic[18] = '2';
    const struct {
        const char* name;
        Bytes bytes;
        bool read;
    } cases[] = {
        {"this build's state", current, true},
        {"an older build's state", older, true},
        {"EEPROM faults under the older magic", olderWithFaults, false},
        {"no EEPROM faults under this build's magic", currentWithout, false},
        {"the slot trailer's magic", otherMagic, false},
        {"cut by one byte", Bytes(current.begin(), current.end() - 1), false},
        {"corrupt write at offset -1", WithInt(current, configCorrupt, -1), false},
        {"corrupt write for -2 calls", WithInt(current, configCorrupt + 4, -2), false},
        {"short write of -1 bytes", WithInt(current, configShort, -1), false},
        {"short write of 0 bytes", WithInt(current, configShort, 0), true},
        {"read-back returning 0", WithInt(current, firmwareReadback, 0), false},
        {"read-back over, its code 0",
         WithInt(WithInt(current, firmwareReadback + 4, 0), firmwareReadback, 0), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseState(c.bytes).has_value(), c.read) << c.name;
    }
}

TEST(VivuRAZStateFormatTest, KeysAndTimedWritesOutOfRangeAreRefused) {
    const auto with = [](auto change) {
        ControllerState state = WithTimingAndKeys(OlderContent());
        change(state);
        return ParseState(SerializeState(state)).has_value();
    };
    EXPECT_TRUE(with([](ControllerState&) {}));
    EXPECT_FALSE(with([](ControllerState& s) { s.devices[1].key = s.devices[0].key; }));
    EXPECT_FALSE(with([](ControllerState& s) { s.devices[0].key = "12"; }));
    EXPECT_FALSE(with([](ControllerState& s) { s.devices[0].key = "a b"; }));
    EXPECT_FALSE(with([](ControllerState& s) { s.devices[0].key = "-a"; }));
    EXPECT_FALSE(with([](ControllerState& s) { s.devices[1].writing.eeprom = 1; }));
    EXPECT_FALSE(with([](ControllerState& s) { s.devices[1].writing.scalePpm = 0; }));
    EXPECT_FALSE(with([](ControllerState& s) { s.devices[1].writing.id = 0; }));
    EXPECT_FALSE(with([](ControllerState& s) { s.timingPpm = -1; }));
    EXPECT_FALSE(with([](ControllerState& s) { s.timingPpm = 100'000'001; }));
}

// A folder as an older build left it: state.bin's slot holding a state without EEPROM faults.
// vivuraz-sim (which reads and stores through the same code as the library) shows it and
// changes it, and what it stores then is this build's state with the older content kept.
TEST(VivuRAZStateFormatTest, AStateFolderOfAnOlderBuildStillWorks) {
    const testsupport::TempDir temp;
    const std::filesystem::path folder = temp / "state";
    std::filesystem::create_directories(folder);
    vivuraz::StateFile file(folder / "state.bin");
    Bytes record = OlderState(OlderContent());
    std::string error;
    ASSERT_TRUE(file.Write(record, error)) << error;

    const std::string environment = "VIVURAZ_SIM_DIR=" + folder.string();
    const simtest::CliResult show = simtest::RunCli("show", environment);
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_THAT(show.out, HasSubstr("journal: on\nscripted faults:\n"
                                    "  config returns 5 (2 more calls)\n"
                                    "  register reads fill nothing (every read)\n"
                                    "devices attached: 2\n"));
    const simtest::CliResult firmware = simtest::RunCli("dump firmware --device 2", environment);
    EXPECT_EQ(firmware.out, std::string("\x03\x00\x61\x62\x63\x5A\x26", 7));

    // A change stores the whole state anew: attaching the two devices again keeps them as
    // they are.
    ASSERT_EQ(simtest::RunCli("attach 2", environment).exitCode, 0);
    Bytes payload;
    ASSERT_EQ(vivuraz::StateFile(folder / "state.bin").ReadNewest(payload, error),
              vivuraz::SlotRead::Read)
        << error;
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 20), kMagic);
    const auto stored = ParseState(payload);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(*stored == OlderContent());
}

}  // namespace
