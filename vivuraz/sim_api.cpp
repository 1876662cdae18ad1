// The simulator's control interface (vivuraz_sim.h) over the scripted behaviour.

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "vivuraz/sim_control.h"
#include "vivuraz/state_folder.h"
#include "vivuraz/state_store.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using vivuraz::ControllerState;

// Runs one change of the stored state through ChangeStoredState and returns only its status; the
// message it fills is dropped, because this C interface reports status codes alone.
template <typename Mutation>
std::int32_t ChangeState(Mutation change) {
    std::string ignored;
    return vivuraz::ChangeStoredState(change, ignored);
}

}  // namespace

extern "C" {

int32_t VivuRAZSim_SetStateFolder(const char* folder) {
    // A null folder passes no override on to SetStateFolderOverride; an empty string is refused
    // rather than taken as a path.
    if (folder != nullptr && *folder == '\0') {
        return kVivuRAZErrorArgument;
    }
    vivuraz::SetStateFolderOverride(
        folder == nullptr ? std::nullopt : std::optional<std::filesystem::path>(folder));
    return kVivuRAZSuccess;
}

int32_t VivuRAZSim_Reset(void) {
    std::string ignored;
    return vivuraz::ResetStoredState(ignored);
}

int32_t VivuRAZSim_Attach(int32_t count) {
    return ChangeState(
        [&](ControllerState& state) { return vivuraz::AttachDevices(state, count); });
}

int32_t VivuRAZSim_Plug(const char* key, const unsigned char* table) {
    vivuraz::PlugRequest request;
    // A null key leaves request.key empty, but an explicitly given empty key is refused, so the
    // two cases stay apart.
    if (key != nullptr) {
        request.key = key;
        if (request.key.empty()) {
            return kVivuRAZErrorArgument;
        }
    }
    // Only a given table changes the content, and exactly kConfigSize bytes are copied from it.
    if (table != nullptr) {
        request.content = vivuraz::PlugRequest::Content::Table;
        std::copy(table, table + vivuraz::kConfigSize, request.table.begin());
    }
    std::string plugged;
    std::string ignored;
    // The key actually plugged comes back in plugged but is not passed on to the caller.
    return vivuraz::PlugStoredDevice(request, plugged, ignored);
}

int32_t VivuRAZSim_Unplug(const char* key) {
    // Unplugging needs a key, unlike plugging.
    if (key == nullptr) {
        return kVivuRAZErrorArgument;
    }
    std::string ignored;
    return vivuraz::UnplugStoredDevice(key, ignored);
}

int32_t VivuRAZSim_SetTiming(int32_t millionths) {
    return ChangeState(
        [&](ControllerState& state) { return vivuraz::SetTiming(state, millionths); });
}

int32_t VivuRAZSim_SetFault(int32_t operation, int32_t code, int32_t times) {
    return ChangeState(
        [&](ControllerState& state) { return vivuraz::SetFault(state, operation, code, times); });
}

int32_t VivuRAZSim_SetCorruptWrite(int32_t operation, int32_t offset, int32_t times) {
    return ChangeState([&](ControllerState& state) {
        return vivuraz::SetCorruptWrite(state, operation, offset, times);
    });
}

int32_t VivuRAZSim_SetShortWrite(int32_t operation, int32_t length, int32_t times) {
    return ChangeState([&](ControllerState& state) {
        return vivuraz::SetShortWrite(state, operation, length, times);
    });
}

int32_t VivuRAZSim_SetReadbackFault(int32_t operation, int32_t code, int32_t times) {
    return ChangeState([&](ControllerState& state) {
        return vivuraz::SetReadbackFault(state, operation, code, times);
    });
}

int32_t VivuRAZSim_SetEmptyReads(int32_t times) {
    return ChangeState(
        [&](ControllerState& state) { return vivuraz::SetEmptyReads(state, times); });
}

int32_t VivuRAZSim_ClearFaults(void) {
    return ChangeState([](ControllerState& state) { return vivuraz::ClearFaults(state); });
}

int32_t VivuRAZSim_SetVersion(int32_t device, const unsigned char* bytes) {
    if (bytes == nullptr) {
        return kVivuRAZErrorBuffer;
    }
    // The span reads exactly kVersionLength bytes from the caller's pointer, which has already
    // been checked for null.
    const std::span<const std::uint8_t, vivuraz::kVersionLength> version(bytes,
                                                                         vivuraz::kVersionLength);
    return ChangeState(
        [&](ControllerState& state) { return vivuraz::SetVersion(state, device, version); });
}

int32_t VivuRAZSim_SetJournal(int32_t on) {
    // Any nonzero on turns the journal on.
    return ChangeState([&](ControllerState& state) { return vivuraz::SetJournal(state, on != 0); });
}

int32_t VivuRAZSim_ClearJournal(void) {
    std::string ignored;
    return vivuraz::ClearStoredJournal(ignored);
}

int32_t VivuRAZSim_ReadJournal(char* buffer, int32_t size) {
    // A null buffer is accepted only with size 0, which asks for the journal's length alone.
    if (size < 0 || (buffer == nullptr && size > 0)) {
        return kVivuRAZErrorArgument;
    }
    std::string text;
    std::string ignored;
    // A nonzero status from reading the journal is returned as is, and the buffer is left
    // untouched.
    if (const std::int32_t status = vivuraz::ReadStoredJournal(text, ignored); status != 0) {
        return status;
    }
    if (size > 0) {
        // One byte is kept for the terminator: with size 5 and a 10-character journal, 4
        // characters and a '\0' are written.
        const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    // The full length is returned, capped at INT32_MAX, so a result at or above size tells the
    // caller the text was cut; for example, 10 against size 5.
    return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

}  // extern "C"
