/*
 * Wraps one loaded device library. Open and OpenKeyed refresh the found list, Select copies one
 * device out of it, and every access goes through Opened, which asserts that a device is picked. A
 * failed open becomes a NoDevice problem worded by its cause: the library refused, nothing is
 * attached, or the number or key is absent. Both EEPROM writes share Checked, which reads back and
 * compares only after a write with status 0, and only when a check is asked for.
 */
#include "programming/device_session.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "platform/text_format.h"

namespace programming {

DeviceSession::DeviceSession(UnloadPolicy policy) : library(policy) {}

OpenStatus DeviceSession::Open(std::size_t index) {
    found = library.OpenDevices();
    return Select(index);
}

OpenStatus DeviceSession::Select(std::size_t index) {
    // Cleared first so that a failed Select leaves no device picked rather than the previous one.
    device.reset();
    if (index >= found.devices.size()) {
        return OpenStatus::NoDevice;
    }
    device = found.devices[index];
    return OpenStatus::Opened;
}

platform::Result<void> DeviceSession::OpenNumbered(int number) {
    // A number below 1 names no device: it is looked for past any the library could list.
    const std::size_t index = number > 0 ? static_cast<std::size_t>(number - 1) : SIZE_MAX;
    if (Open(index) == OpenStatus::Opened) {
        return {};
    }
    // The library's own refusal is reported ahead of any count message, since its device list is
    // then not meaningful.
    if (found.status != 0) {
        return LibraryRefused();
    }
    const std::size_t count = found.devices.size();
    if (count == 0) {
        return platform::Fail(platform::ProblemKind::NoDevice, "no device is attached");
    }
    // With 3 attached and number 5, the detail reads "not attached (3 devices attached)" with
    // subject device 5; with one attached it reads "1 device".
    return platform::Fail(
        platform::ProblemKind::NoDevice,
        fmt::format("not attached ({} device{} attached)", count, count == 1 ? "" : "s"),
        platform::Subject::OfDevice(number));
}

platform::Result<void> DeviceSession::OpenKeyed(std::string_view key) {
    found = library.OpenDevices();
    const auto at = std::find_if(found.devices.begin(), found.devices.end(),
                                 [&](const device::Device& d) { return d.Key() == key; });
    // No match leaves `at` at the end, so the index equals the count and Select reports NoDevice
    // without a separate not-found branch.
    if (Select(static_cast<std::size_t>(at - found.devices.begin())) == OpenStatus::Opened) {
        return {};
    }
    if (found.status != 0) {
        return LibraryRefused();
    }
    std::vector<std::string> keys;
    for (const device::Device& attached : found.devices) {
        keys.push_back(attached.Key());
    }
    // The key is named even when nothing is attached: a station waits for that board.
    const std::string attached =
        keys.empty() ? "no device is attached" : fmt::format("attached: {}", fmt::join(keys, ", "));
    return platform::Fail(platform::ProblemKind::NoDevice,
                          fmt::format("device {}: not attached ({})", key, attached));
}

tl::unexpected<platform::Problem> DeviceSession::LibraryRefused() const {
    return platform::Fail(
        platform::ProblemKind::NoDevice,
        fmt::format("the device library can't open its devices (status {})", found.status), {},
        found.status);
}

std::string FormatFirmwareVersion(const FirmwareVersion& bytes) {
    return platform::LowerHexBytes(bytes, " ");
}

const device::Device& DeviceSession::Opened() const {
    assert(device && "an access needs an open device");
    return *device;
}

WriteOutcome CompareReadBack(std::span<const std::uint8_t> written,
                             std::span<const std::uint8_t> read) {
    WriteOutcome outcome;
    outcome.verification = Verification::Verified;
    // std::equal over bytes is one memcmp; the byte-wise search runs only to name a difference.
    if (std::equal(written.begin(), written.end(), read.begin(), read.end())) {
        return outcome;
    }
    const auto [writtenAt, readAt] =
        std::mismatch(written.begin(), written.end(), read.begin(), read.end());
    // Since std::equal failed, one side stopped early or a byte differs. If 4 bytes were written
    // and 3 matching bytes read back, the offset is 3, `written` is the fourth byte and `read` is
    // 0.
    if (writtenAt != written.end() || readAt != read.end()) {
        outcome.verification = Verification::Differs;
        outcome.firstMismatch = static_cast<std::size_t>(writtenAt - written.begin());
        outcome.written = writtenAt != written.end() ? *writtenAt : 0;
        outcome.read = readAt != read.end() ? *readAt : 0;
    }
    return outcome;
}

namespace {

std::span<const std::uint8_t> Bytes(const config::ConfigTable& table) {
    return table.bytes;
}

std::span<const std::uint8_t> Bytes(const std::vector<std::uint8_t>& bytes) {
    return bytes;
}

// The write's outcome, verified against what `readBack` reads when it returned 0 and a check is
// asked for.
template <typename ReadBack>
WriteOutcome Checked(Status status, std::span<const std::uint8_t> written, WriteCheck check,
                     ReadBack readBack) {
    if (status != 0 || check == WriteCheck::None) {
        // A failed write or no asked check gives NotChecked with the write's status, and nothing
        // is read.
        return WriteOutcome{status};
    }
    const auto read = readBack();
    if (!read.Succeeded()) {
        // The write's status stays 0 and the read's status is kept, so WriteOutcome::DeviceGone
        // can tell a device pulled during read-back.
        WriteOutcome outcome{status, Verification::NotVerified};
        outcome.readStatus = read.status;
        return outcome;
    }
    // CompareReadBack sets status 0, which matches, because only a write that returned 0 reaches
    // here.
    return CompareReadBack(written, Bytes(read.bytes));
}

}  // namespace

WriteOutcome DeviceSession::WriteConfig(const config::ConfigTable& table, WriteCheck check) const {
    return Checked(Opened().WriteConfigEEPROM(table.bytes), table.bytes, check,
                   [&] { return ReadConfig(); });
}

WriteOutcome DeviceSession::WriteFirmware(std::span<const std::uint8_t> image,
                                          WriteCheck check) const {
    // Exactly image.size() bytes are read back, so the comparison covers the image and nothing
    // beyond it.
    return Checked(Opened().WriteFirmwareEEPROM(image), image, check,
                   [&] { return ReadFirmware(image.size()); });
}

ReadResult<config::ConfigTable> DeviceSession::ReadConfig() const {
    ReadResult<config::ConfigTable> result;
    result.status = Opened().ReadConfigEEPROM(result.bytes.bytes);
    return result;
}

ReadResult<std::vector<std::uint8_t>> DeviceSession::ReadFirmware(std::size_t length) const {
    ReadResult<std::vector<std::uint8_t>> result;
    // Sized before the read so the library fills `length` bytes; after a failed read, whatever it
    // did not write stays zero from the resize.
    result.bytes.resize(length);
    result.status = Opened().ReadFirmwareEEPROM(result.bytes);
    return result;
}

ReadResult<FirmwareVersion> DeviceSession::ReadFirmwareVersion() const {
    ReadResult<FirmwareVersion> result;
    result.status = Opened().ReadRegisters(kFirmwareVersionAddress, result.bytes);
    return result;
}

ReadResult<std::vector<std::uint8_t>> DeviceSession::ReadRegisters(std::uint16_t address,
                                                                   std::size_t length) const {
    ReadResult<std::vector<std::uint8_t>> result;
    result.bytes.resize(length);
    result.status = Opened().ReadRegisters(address, result.bytes);
    return result;
}

Status DeviceSession::ReadRegistersInto(std::uint16_t address,
                                        std::span<std::uint8_t> bytes) const {
    return Opened().ReadRegistersOver(address, bytes);
}

Status DeviceSession::WriteRegister(std::uint16_t address, std::uint8_t value) const {
    return Opened().WriteRegister(address, value);
}

}  // namespace programming
