/*
 * Keeps each unplugged board as its own file in the state folder's subfolder "unplugged", named by
 * the board's key. ShelveDevice wraps the device in a one-device ControllerState and hands its
 * serialized form to ReplaceFile. ReadShelvedDevice parses the file back and checks that it still
 * holds exactly that device. ShelvedKeys lists the kept keys, and RemoveShelvedDevice and
 * ClearShelf drop one board or all of them.
 */
#include "vivuraz/shelf.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "vivuraz/device_keys.h"

namespace vivuraz {
namespace {

constexpr const char* kShelfFolder = "unplugged";

std::filesystem::path ShelfFile(const std::filesystem::path& folder, std::string_view key) {
    // The key is used as the file name as given; ShelvedKeys returns only names that pass
    // ValidKey.
    return folder / kShelfFolder / std::string(key);
}

}  // namespace

bool ShelveDevice(const std::filesystem::path& folder, const Device& device, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(folder / kShelfFolder, failure);
    if (failure) {
        error = "cannot create " + (folder / kShelfFolder).string() + ": " + failure.message();
        return false;
    }
    ControllerState board;
    board.devices.push_back(device);
    return ReplaceFile(ShelfFile(folder, device.key), SerializeState(board), error);
}

ReadResult ReadShelvedDevice(const std::filesystem::path& folder, std::string_view key,
                             Device& device, std::string& error) {
    std::vector<std::uint8_t> bytes;
    const std::filesystem::path file = ShelfFile(folder, key);
    const ReadResult result = ReadWholeFile(file, bytes, error);
    if (result != ReadResult::Read) {
        return result;
    }
    auto board = ParseState(bytes);
    // A file that parses but holds several devices or another key counts as damaged too, for
    // example a file named by one key with a different key inside.
    if (!board || board->devices.size() != 1 || board->devices[0].key != key) {
        error = file.string() + " is damaged (vivuraz-sim reset starts afresh)";
        return ReadResult::Failed;
    }
    device = std::move(board->devices[0]);
    return ReadResult::Read;
}

bool RemoveShelvedDevice(const std::filesystem::path& folder, std::string_view key,
                         std::string& error) {
    const std::filesystem::path file = ShelfFile(folder, key);
    std::error_code failure;
    // std::filesystem::remove reports no error for a file that is already missing, so removing a
    // key that is not kept succeeds.
    std::filesystem::remove(file, failure);
    if (failure) {
        error = "cannot remove " + file.string() + ": " + failure.message();
        return false;
    }
    SyncFolder(file.parent_path());
    return true;
}

std::vector<std::string> ShelvedKeys(const std::filesystem::path& folder) {
    std::vector<std::string> keys;
    std::error_code failure;
    // A missing or unreadable subfolder sets failure and yields an empty list; an error partway
    // through ends the loop with the keys gathered so far.
    std::filesystem::directory_iterator entries(folder / kShelfFolder, failure);
    for (; !failure && entries != std::filesystem::directory_iterator();
         entries.increment(failure)) {
        std::string name = entries->path().filename().string();
        if (ValidKey(name) && !name.ends_with(".tmp")) {  // not a replacement cut short
            keys.push_back(std::move(name));
        }
    }
    // Directory order is unspecified, so the keys are sorted to give callers a stable order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool ClearShelf(const std::filesystem::path& folder, std::string& error) {
    std::error_code failure;
    // remove_all on a missing subfolder is no error, so clearing an empty shelf succeeds.
    std::filesystem::remove_all(folder / kShelfFolder, failure);
    if (failure) {
        error = "cannot remove " + (folder / kShelfFolder).string() + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace vivuraz
