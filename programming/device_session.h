#pragma once

// One use of the device library: load it, open a device, make the accesses an operation needs,
// and unload it as the operation's policy says. Every access returns the library's status code
// with what it read; nothing is shown and nothing is decided here. An EEPROM write is verified
// by reading the same bytes back: what the device kept is reported, not what the library
// answered.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_table.h"
#include "device/device_library.h"
#include "platform/problem.h"

namespace programming {

using device::Status;
using device::UnloadPolicy;

// The status of an access to a device that is no longer attached.
inline constexpr Status kStatusNoSuchDevice = device::kStatusNoSuchDevice;

// Whether an access failed because its device was no longer attached (pulled out).
constexpr bool DeviceGone(Status status) {
    return status == kStatusNoSuchDevice;
}

// The six firmware version bytes live in the register space from this address on.
inline constexpr std::uint16_t kFirmwareVersionAddress = 0x07F0;
inline constexpr std::size_t kFirmwareVersionLength = 6;
using FirmwareVersion = std::array<std::uint8_t, kFirmwareVersionLength>;

enum class OpenStatus {
    Opened,
    // The library reported no device that can be used (a nonzero status, or no device), or
    // there is no device of the asked number.
    NoDevice,
};

// What a read returned: the library's status and, when it is 0, the bytes.
template <typename Bytes>
struct ReadResult {
    Status status = 0;
    Bytes bytes{};

    bool Succeeded() const { return status == 0; }
};

// Whether an EEPROM write that the library reports as done is read back and compared.
enum class WriteCheck { ReadBack, None };

enum class Verification {
    NotChecked,   // the write failed, or no read-back was asked for
    Verified,     // the bytes read back are the bytes written
    Differs,      // they are not: see the first differing offset
    NotVerified,  // the read-back itself failed (readStatus): a library that can't read
};

// What an EEPROM write did.
struct WriteOutcome {
    Status status = 0;  // the write's own status
    Verification verification = Verification::NotChecked;
    Status readStatus = 0;          // NotVerified: the read-back's status
    std::size_t firstMismatch = 0;  // Differs: the first offset whose byte differs
    std::uint8_t written = 0;       // Differs: the byte written there
    std::uint8_t read = 0;          // Differs: the byte read back there

    // The write returned 0 and nothing read back contradicts it (Verified, or not checked).
    bool Kept() const {
        return status == 0 &&
               (verification == Verification::Verified || verification == Verification::NotChecked);
    }

    // The write, or its read-back, found the device no longer attached.
    bool DeviceGone() const {
        return programming::DeviceGone(status) ||
               (verification == Verification::NotVerified && programming::DeviceGone(readStatus));
    }
};

// "01 ab 00 ff 10 7f": the version bytes as both front ends show them, two lower-case digits
// per byte, one blank between bytes.
std::string FormatFirmwareVersion(const FirmwareVersion& bytes);

// Compares what was written with what was read back. Verified when they are the same bytes;
// Differs otherwise, naming the first offset that differs and the bytes there (where one is
// shorter, the offset is its length and its byte there is given as 0). Status 0.
WriteOutcome CompareReadBack(std::span<const std::uint8_t> written,
                             std::span<const std::uint8_t> read);

class DeviceSession {
  public:
    // Loads the library (VivuRAZLib_Load, whose result is not looked at).
    explicit DeviceSession(UnloadPolicy policy);

    // Opens the library's devices and picks the one at `index` (0: the first, the one every
    // desktop operation uses). Opened; or NoDevice when the library's status is nonzero, it
    // lists no device, or none at `index` (Found() tells which).
    OpenStatus Open(std::size_t index = 0);

    // Opens the library's devices and picks device `number` (from 1). Nothing on success; else
    // a NoDevice problem that says why there is none:
    //   the library's status was nonzero  `status` set, no subject
    //   no device is attached             no subject
    //   fewer devices than `number`       subject the device number, detail the count attached
    platform::Result<void> OpenNumbered(int number);

    // Opens the library's devices and picks the one the library reports with `key`. Nothing on
    // success; else a NoDevice problem: the library's nonzero status (`status` set), or a
    // detail naming the key and either "no device is attached" or the keys of those that are.
    platform::Result<void> OpenKeyed(std::string_view key);

    // Picks another of the devices the last Open found: Opened, or NoDevice when there is none
    // at `index` (then no device is picked).
    OpenStatus Select(std::size_t index);

    // What the last Open found: the library's status and its count of devices.
    const device::OpenedDevices& Found() const { return found; }

    // The device picked; the accesses below need one.
    const device::Device& Current() const { return Opened(); }

    // The accesses below need an open device; none of them fails in any other way than the
    // library's status says.

    // Writes the EEPROM and, with WriteCheck::ReadBack, reads the same length back and compares
    // (see Verification): a nonzero write status is NotChecked, nothing read back; a failed
    // read-back is NotVerified with its readStatus; else Verified or Differs (CompareReadBack).
    // WriteCheck::None: NotChecked with the write's status.
    WriteOutcome WriteConfig(const config::ConfigTable& table,
                             WriteCheck check = WriteCheck::ReadBack) const;
    WriteOutcome WriteFirmware(std::span<const std::uint8_t> image,
                               WriteCheck check = WriteCheck::ReadBack) const;
    // Reads: the library's status, and the bytes it read (`length` of them, the whole table,
    // the six version bytes). With a nonzero status the bytes are whatever the library left.
    ReadResult<config::ConfigTable> ReadConfig() const;
    ReadResult<std::vector<std::uint8_t>> ReadFirmware(std::size_t length) const;
    ReadResult<FirmwareVersion> ReadFirmwareVersion() const;
    ReadResult<std::vector<std::uint8_t>> ReadRegisters(std::uint16_t address,
                                                        std::size_t length) const;
    // Reads into `bytes` as they stand: what the library leaves alone keeps its value. The
    // library's status.
    Status ReadRegistersInto(std::uint16_t address, std::span<std::uint8_t> bytes) const;
    // The library's status; nothing is read back.
    Status WriteRegister(std::uint16_t address, std::uint8_t value) const;

  private:
    const device::Device& Opened() const;
    // The last Open's nonzero status as a problem.
    tl::unexpected<platform::Problem> LibraryRefused() const;

    device::LibrarySession library;
    device::OpenedDevices found;
    std::optional<device::Device> device;
};

}  // namespace programming
