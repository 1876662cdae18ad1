// The six functions of the device library over the simulated controller. Each call locks the
// state folder, reads the state, lets the controller act on it, stores what changed and adds its
// line to the journal. A call on a device also holds that device's lock (device_lock.h), and
// with timing on (timing.h) an EEPROM access takes its time with the folder's lock let go, so
// that other devices, other processes and vivuraz-sim go on meanwhile.

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vivuraz/controller.h"
#include "vivuraz/device_keys.h"
#include "vivuraz/device_lock.h"
#include "vivuraz/journal.h"
#include "vivuraz/shelf.h"
#include "vivuraz/state_store.h"
#include "vivuraz/timing.h"
#include "vivuraz/vivuraz.h"

namespace {

using vivuraz::ControllerState;
using vivuraz::Device;
using vivuraz::JournalLine;
using vivuraz::Operation;
using vivuraz::Outcome;
using vivuraz::PendingWrite;
using vivuraz::StateStore;

constexpr std::int32_t kWrite = 1;

// Set by Load, cleared by Unload: the calls in between are served.
std::atomic<bool> loaded{false};

// The keys of the devices the last OpenDev of this process reported, by reference: a reference
// names that device until the next OpenDev, as a real library's handle does, whatever devices
// are plugged or unplugged meanwhile. Before the first OpenDev a reference is a position.
class OpenedKeys {
  public:
    void Set(std::vector<std::string> opened) {
        const std::lock_guard guard(mutex);
        keys = std::move(opened);
        known = true;
    }
    void Forget() {
        const std::lock_guard guard(mutex);
        keys.clear();
        known = false;
    }
    // The device's position now (1 on), or 0 when the device it names is gone; `key` is its key.
    std::int32_t Position(const ControllerState& state, std::int32_t reference, std::string& key) {
        const std::lock_guard guard(mutex);
        const auto count = static_cast<std::int32_t>(known ? keys.size() : state.devices.size());
        if (reference < 1 || reference > count) {
            return 0;
        }
        key = known ? keys[static_cast<std::size_t>(reference - 1)]
                    : state.devices[static_cast<std::size_t>(reference - 1)].key;
        for (std::size_t i = 0; i < state.devices.size(); ++i) {
            if (state.devices[i].key == key) {
                return static_cast<std::int32_t>(i) + 1;
            }
        }
        return 0;
    }

  private:
    std::mutex mutex;
    std::vector<std::string> keys;
    bool known = false;
};

OpenedKeys openedKeys;

std::int32_t RunCall(const std::function<Outcome(ControllerState&)>& operation,
                     const std::function<std::string(std::int32_t)>& describe) {
    StateStore store;
    if (!store.Open(vivuraz::LockMode::Exclusive)) {
        return kVivuRAZErrorStorage;
    }
    const Outcome outcome = operation(store.State());
    std::int32_t status = outcome.status;
    if (outcome.changed && !store.Save()) {
        status = kVivuRAZErrorStorage;
    }
    store.Journal(describe(status));
    return status;
}

// One access call: what it is, and the controller's part in it. `position` is the device's
// place in the state (0: none), `pending` given for a write that is to take its time.
struct Access {
    std::function<Outcome(ControllerState&, std::int32_t position, PendingWrite* pending)> run;
    JournalLine line;
    std::int32_t reference;
    std::int32_t direction;
    std::optional<Operation> eeprom;  // nothing for a register access, which takes no time
    unsigned char* buffer = nullptr;
    std::int32_t length = 0;
};

std::int64_t NewWriteId() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    const std::lock_guard guard(mutex);
    std::int64_t id = 0;
    while (id == 0) {
        id = static_cast<std::int64_t>(generator());
    }
    return id;
}

// Ends a timed write once its time is up or its device was unplugged: stores what the device
// keeps of it, where the board is now (attached, or kept unplugged), and says how it ended.
std::int32_t FinishWrite(StateStore& store, const std::string& key, std::int64_t id,
                         const PendingWrite& write) {
    const auto sent = [&](const Device& device) {
        const vivuraz::TimedWrite& timed = device.writing;
        return timed.unpluggedNs == 0
                   ? write.length
                   : vivuraz::BytesWrittenWithin(write.eeprom, write.length,
                                                 timed.unpluggedNs - timed.startNs, timed.scalePpm);
    };
    if (Device* device = vivuraz::FindDevice(store.State(), key);
        device != nullptr && device->writing.id == id) {
        const bool unplugged = device->writing.unpluggedNs != 0;
        vivuraz::StoreWrite(*device, write, sent(*device));
        device->writing = {};
        if (!store.Save()) {
            return kVivuRAZErrorStorage;
        }
        return unplugged ? kVivuRAZErrorNoSuchDevice : kVivuRAZSuccess;
    }
    Device board;
    std::string error;
    const std::filesystem::path& folder = *store.Folder();
    if (vivuraz::ReadShelvedDevice(folder, key, board, error) == vivuraz::ReadResult::Read &&
        board.writing.id == id) {
        vivuraz::StoreWrite(board, write, sent(board));
        board.writing = {};
        vivuraz::ShelveDevice(folder, board, error);
    }
    return kVivuRAZErrorNoSuchDevice;
}

// The time a timed access takes from `startNs` on, waited out with the folder's lock let go;
// then the state again.
std::int32_t TakeTime(StateStore& store, const Access& access, const std::string& key,
                      PendingWrite* pending, std::int64_t startNs) {
    const ControllerState& state = store.State();
    const Device& device = *vivuraz::FindDevice(state, key);
    const auto length = static_cast<std::size_t>(access.length);
    const std::filesystem::path folder = *store.Folder();
    const std::int32_t ppm = pending != nullptr ? device.writing.scalePpm : state.timingPpm;
    const std::int64_t id = device.writing.id;
    store.Close();
    const std::int64_t takes = pending != nullptr ? vivuraz::WriteNs(*access.eeprom, length, ppm)
                                                  : vivuraz::ReadNs(*access.eeprom, length, ppm);
    const bool seated = vivuraz::WaitWhileBusy(folder, key, startNs + takes);
    if (!store.Open(vivuraz::LockMode::Exclusive)) {
        vivuraz::ClearBusy(folder, key);
        return kVivuRAZErrorStorage;
    }
    std::int32_t status = kVivuRAZSuccess;
    if (pending != nullptr) {
        status = FinishWrite(store, key, id, *pending);
    } else if (!seated || vivuraz::FindDevice(store.State(), key) == nullptr) {
        std::memset(access.buffer, 0, length);  // the bytes never came
        status = kVivuRAZErrorNoSuchDevice;
    }
    vivuraz::ClearBusy(folder, key);
    return status;
}

// Opens the state holding the lock of the device the reference names, when there is one.
// The device's position (0: none, or the library is not loaded) and its key; nothing when the
// state can't be opened.
std::optional<std::int32_t> OpenOnDevice(StateStore& store, vivuraz::DeviceLock& deviceLock,
                                         std::int32_t reference, std::string& key) {
    for (;;) {
        if (!store.Open(vivuraz::LockMode::Exclusive)) {
            return std::nullopt;
        }
        const ControllerState& state = store.State();
        const std::int32_t position = loaded ? openedKeys.Position(state, reference, key) : 0;
        // With timing off and no timed write left on the device, the folder's lock is all
        // a call needs, as every call then runs under it from start to end.
        const bool mayBeBusy =
            position != 0 &&
            (state.timingPpm != vivuraz::kTimingOff ||
             state.devices[static_cast<std::size_t>(position - 1)].writing.Active());
        if (!mayBeBusy || deviceLock.Holds(key) || deviceLock.Try(*store.Folder(), key)) {
            return position;
        }
        // The device serves another call: wait for it without holding up everyone else.
        const std::filesystem::path folder = *store.Folder();
        store.Close();
        deviceLock.Wait(folder, key);
    }
}

// Marks the device busy for a timed access, and records a timed write in the state. The access
// starts now: storing that record is part of its time, as a real device is busy from the
// first byte on.
std::int64_t StartTimed(StateStore& store, const Access& access, const std::string& key,
                        bool write) {
    ControllerState& state = store.State();
    const std::int64_t startNs = vivuraz::MonotonicNs();
    if (write) {
        vivuraz::FindDevice(state, key)->writing = {
            NewWriteId(),    static_cast<std::int32_t>(*access.eeprom),
            access.length,   startNs,
            state.timingPpm, 0};
    }
    vivuraz::MarkBusy(*store.Folder(), key);
    return startNs;
}

// An access call: served only while the library is loaded, on the device the reference names,
// holding that device's lock whenever another call may be using the device.
std::int32_t RunAccess(const Access& access) {
    StateStore store;
    vivuraz::DeviceLock deviceLock;
    std::string key;
    const std::optional<std::int32_t> position =
        OpenOnDevice(store, deviceLock, access.reference, key);
    if (!position) {
        return kVivuRAZErrorStorage;
    }
    ControllerState& state = store.State();
    bool changed = false;
    if (*position != 0) {
        // A timed write whose process ended before it did: that process held this lock.
        vivuraz::TimedWrite& writing =
            state.devices[static_cast<std::size_t>(*position - 1)].writing;
        changed = writing.Active();
        writing = {};
    }
    const bool timed = *position != 0 && access.eeprom && state.timingPpm != vivuraz::kTimingOff;
    const bool timedWrite = timed && access.direction == kWrite;
    PendingWrite pending;
    Outcome outcome = loaded ? access.run(state, *position, timedWrite ? &pending : nullptr)
                             : Outcome{kVivuRAZErrorNotLoaded, false};
    const bool takesTime = timed && outcome.status == kVivuRAZSuccess;
    const std::int64_t startNs = takesTime ? StartTimed(store, access, key, timedWrite) : 0;
    std::int32_t status = outcome.status;
    if ((outcome.changed || changed || (takesTime && timedWrite)) && !store.Save()) {
        status = kVivuRAZErrorStorage;
    } else if (takesTime) {
        status = TakeTime(store, access, key, timedWrite ? &pending : nullptr, startNs);
    }
    if (status == kVivuRAZErrorStorage && takesTime) {
        vivuraz::ClearBusy(*store.Folder(), key);
    }
    if (store.IsOpen()) {
        store.Journal(access.line.Finish(status));
    }
    return status;
}

JournalLine AccessLine(const char* function, std::int32_t device, std::int32_t direction) {
    JournalLine line(function);
    line.Add("device", device).Add("direction", direction);
    return line;
}

}  // namespace

extern "C" {

int32_t VivuRAZLib_Load(void) {
    loaded = true;
    openedKeys.Forget();
    return RunCall(
        [](ControllerState&) { return Outcome{}; },
        [](std::int32_t status) { return JournalLine("VivuRAZLib_Load").Finish(status); });
}

int32_t VivuRAZLib_OpenDev(DeviceList* list) {
    // The record is filled in here and handed out only if the call could be stored.
    DeviceList found{};
    std::vector<std::string> keys;
    auto reported = [&](std::int32_t status) {
        return status == kVivuRAZErrorStorage ? DeviceList{} : found;
    };
    const std::int32_t status = RunCall(
        [&](ControllerState& state) {
            if (!loaded) {
                return Outcome{kVivuRAZErrorNotLoaded, false};
            }
            for (const Device& device : state.devices) {
                keys.push_back(device.key);
            }
            return list == nullptr ? Outcome{kVivuRAZErrorBuffer, false}
                                   : vivuraz::OpenDevices(state, found);
        },
        [&](std::int32_t result) {
            JournalLine line("VivuRAZLib_OpenDev");
            if (list != nullptr) {
                const DeviceList shown = reported(result);
                line.Add("count", shown.count).Add("device", shown.device);
            }
            return line.Finish(result);
        });
    if (list != nullptr) {
        *list = reported(status);
        if (status != kVivuRAZErrorStorage) {
            openedKeys.Set(std::move(keys));
        }
    }
    return status;
}

int32_t VivuRAZLib_Q4870_AccessRegister(int32_t device, int32_t direction, int32_t address,
                                        unsigned char* buffer, int32_t length) {
    JournalLine line = AccessLine("VivuRAZLib_Q4870_AccessRegister", device, direction);
    line.AddAddress(address).Add("length", length);
    return RunAccess({[&](ControllerState& state, std::int32_t position, PendingWrite*) {
                          return vivuraz::AccessRegister(state, position, direction, address,
                                                         buffer, length);
                      },
                      line, device, direction, std::nullopt, buffer, length});
}

int32_t VivuRAZLib_Q4870_AccessConfigEEPROM(int32_t device, int32_t direction,
                                            unsigned char* buffer, int32_t length) {
    JournalLine line = AccessLine("VivuRAZLib_Q4870_AccessConfigEEPROM", device, direction);
    line.Add("length", length);
    return RunAccess({[&](ControllerState& state, std::int32_t position, PendingWrite* pending) {
                          return vivuraz::AccessConfig(state, position, direction, buffer, length,
                                                       pending);
                      },
                      line, device, direction, Operation::Config, buffer, length});
}

int32_t VivuRAZLib_Q4870_AccessFirmwareEEPROM(int32_t device, int32_t direction,
                                              unsigned char* buffer, int32_t length) {
    JournalLine line = AccessLine("VivuRAZLib_Q4870_AccessFirmwareEEPROM", device, direction);
    line.Add("length", length);
    return RunAccess({[&](ControllerState& state, std::int32_t position, PendingWrite* pending) {
                          return vivuraz::AccessFirmware(state, position, direction, buffer, length,
                                                         pending);
                      },
                      line, device, direction, Operation::Firmware, buffer, length});
}

int32_t VivuRAZLib_Unload(void) {
    const bool wasLoaded = loaded.exchange(false);
    openedKeys.Forget();
    return RunCall(
        [&](ControllerState&) {
            return Outcome{wasLoaded ? kVivuRAZSuccess : kVivuRAZErrorNotLoaded, false};
        },
        [](std::int32_t status) { return JournalLine("VivuRAZLib_Unload").Finish(status); });
}

}  // extern "C"
