/*
 * Binds the device library's functions, reached through Library(), to two types. A Device holds a
 * reference and a key, and a LibrarySession loads the library, opens devices and unloads by its
 * policy. DevicesInRecord reads the record VivuRAZLib_OpenDev fills: the first reference, further
 * ones packed in its reserved bytes, and optional keys after a tag there. Reads zero-fill their
 * buffers first.
 */
#include "device/device_library.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "device/library_functions.h"
#include "platform/device_names.h"
#include "vivuraz/vivuraz.h"

namespace device {

// Ties the header's constant, declared without vivuraz.h, to the library's own value.
static_assert(kStatusNoSuchDevice == kVivuRAZErrorNoSuchDevice);
namespace {

// The direction argument of the access functions: 0 reads into the buffer, 1 writes from it.
constexpr std::int32_t kRead = 0;
constexpr std::int32_t kWrite = 1;

// The library takes 32-bit lengths; a buffer too large for one is refused the way the library
// refuses a length it can't serve, without a call.
bool FitsLength(std::size_t size) {
    return size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

// The library's buffers are not const (direction 0 reads into them); a write only reads them.
unsigned char* WriteBuffer(std::span<const std::uint8_t> bytes) {
    return const_cast<unsigned char*>(bytes.data());
}

// The further references the record's library part lists: 32-bit each, in order, up to the
// count; a zero ends the list.
std::vector<DeviceReference> FurtherReferences(const DeviceList& list) {
    std::vector<DeviceReference> references;
    const std::size_t room = sizeof list.reserved / sizeof(DeviceReference);
    // The first reference sits in list.device, so count - 1 more are wanted, and a count of 0 or
    // below wants none. A count of 3 reads at most two, and never more than room.
    const auto wanted = static_cast<std::size_t>(std::max(list.count - 1, 0));
    for (std::size_t i = 0; i < std::min(room, wanted); ++i) {
        DeviceReference reference = 0;
        std::memcpy(&reference, list.reserved + i * sizeof reference, sizeof reference);
        if (reference == 0) {
            break;
        }
        references.push_back(reference);
    }
    return references;
}

// A key the library reports: a device key that is not digits alone, since digits name a place.
bool ValidKey(std::string_view key) {
    return platform::ValidDeviceKey(key) &&
           !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The keys the library part reports for `count` devices; nothing unless every one is there,
// valid and unlike the others.
std::optional<std::vector<std::string>> ReportedKeys(const DeviceList& list, std::size_t count) {
    constexpr std::string_view kTag = VIVURAZ_KEYS_TAG;
    const unsigned char* at = list.reserved + kVivuRAZKeysAt;
    // Key fields of kVivuRAZKeySize bytes follow the tag; room is how many fit in what is left of
    // the reserved bytes.
    const std::size_t room =
        (sizeof list.reserved - kVivuRAZKeysAt - kTag.size()) / kVivuRAZKeySize;
    if (count > room || std::memcmp(at, kTag.data(), kTag.size()) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < count; ++i) {
        const auto* field = reinterpret_cast<const char*>(at + kTag.size() + i * kVivuRAZKeySize);
        // strnlen stops at a NUL or at the field's end, so a full field without a NUL still yields
        // a key.
        std::string key(field, strnlen(field, kVivuRAZKeySize));
        // One invalid or repeated key rejects them all, so the devices are keyed either all by the
        // library or all by place, never mixed.
        if (!ValidKey(key) || !seen.insert(key).second) {
            return std::nullopt;
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace

std::vector<Device> DevicesInRecord(const DeviceList& list) {
    std::vector<DeviceReference> references;
    if (list.count > 0) {
        references.push_back(list.device);
        const std::vector<DeviceReference> further = FurtherReferences(list);
        references.insert(references.end(), further.begin(), further.end());
    }
    const auto keys = ReportedKeys(list, references.size());
    std::vector<Device> devices;
    for (std::size_t i = 0; i < references.size(); ++i) {
        // Without reported keys, each device is keyed by its place counted from 1, so the second
        // reference gets "2".
        devices.push_back(Device(references[i], keys ? (*keys)[i] : std::to_string(i + 1)));
    }
    return devices;
}

std::optional<Device> OpenedDevices::Find(std::string_view key) const {
    for (const Device& device : devices) {
        if (device.Key() == key) {
            return device;
        }
    }
    return std::nullopt;
}

Status Device::ReadRegisters(std::uint16_t address, std::span<std::uint8_t> buffer) const {
    std::fill(buffer.begin(), buffer.end(), 0);
    return ReadRegistersOver(address, buffer);
}

Status Device::ReadRegistersOver(std::uint16_t address, std::span<std::uint8_t> buffer) const {
    if (!FitsLength(buffer.size())) {
        return kVivuRAZErrorLength;
    }
    return Library().accessRegister(reference, kRead, address, buffer.data(),
                                    static_cast<std::int32_t>(buffer.size()));
}

Status Device::WriteRegister(std::uint16_t address, std::uint8_t value) const {
    return Library().accessRegister(reference, kWrite, address, nullptr, value);
}

Status Device::WriteConfigEEPROM(std::span<const std::uint8_t, kConfigEEPROMSize> table) const {
    // The span's fixed size, kConfigEEPROMSize, always fits the 32-bit length, so no check is
    // needed.
    return Library().accessConfigEEPROM(reference, kWrite, WriteBuffer(table),
                                        static_cast<std::int32_t>(table.size()));
}

Status Device::ReadConfigEEPROM(std::span<std::uint8_t, kConfigEEPROMSize> table) const {
    std::fill(table.begin(), table.end(), 0);
    return Library().accessConfigEEPROM(reference, kRead, table.data(),
                                        static_cast<std::int32_t>(table.size()));
}

Status Device::WriteFirmwareEEPROM(std::span<const std::uint8_t> image) const {
    if (!FitsLength(image.size())) {
        return kVivuRAZErrorLength;
    }
    return Library().accessFirmwareEEPROM(reference, kWrite, WriteBuffer(image),
                                          static_cast<std::int32_t>(image.size()));
}

Status Device::ReadFirmwareEEPROM(std::span<std::uint8_t> buffer) const {
    // Zero-filled before the length check, so a refused buffer still comes back zeroed.
    std::fill(buffer.begin(), buffer.end(), 0);
    if (!FitsLength(buffer.size())) {
        return kVivuRAZErrorLength;
    }
    return Library().accessFirmwareEEPROM(reference, kRead, buffer.data(),
                                          static_cast<std::int32_t>(buffer.size()));
}

LibrarySession::LibrarySession(UnloadPolicy policy) : policy(policy) {
    // When the functions can't be bound, Library() throws before load runs. The constructor then
    // throws, and no destructor runs to unload.
    Library().load();
}

LibrarySession::~LibrarySession() {
    if (policy == UnloadPolicy::UnloadAtEnd) {
        Library().unload();
    }
}

OpenedDevices LibrarySession::OpenDevices() {
    DeviceList list{};
    OpenedDevices opened;
    // The record starts zeroed, so anything the library leaves unfilled reads as zero, including a
    // missing further reference or key tag.
    opened.status = Library().openDev(&list);
    opened.count = list.count;
    if (opened.status != 0 || list.count <= 0) {
        return opened;
    }
    opened.devices = DevicesInRecord(list);
    return opened;
}

std::optional<Device> LibrarySession::OpenFirstDevice() {
    OpenedDevices opened = OpenDevices();
    if (opened.devices.empty()) {
        return std::nullopt;
    }
    return opened.devices.front();
}

}  // namespace device
