// Windows: the temporary file, FlushFileBuffers, and MoveFileExW replacing the target and
// writing the move through to the disk before it returns.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <random>

#include "platform/path.h"
#include "platform/whole_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Pairs the step with GetLastError's code, so it must be called before any other Windows call can
// overwrite the last error.
AtomicWriteResult LastFailure(AtomicWriteStep step) {
    return {step, static_cast<int>(::GetLastError())};
}

// A new file beside `target`, created exclusively under a random name (a name taken is tried
// again, so two writers never share one).
HANDLE CreateTemporary(const fs::path& target, fs::path& temporary) {
    // Seeded from random_device, so two processes writing the same target pick different names.
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target;
        // A name such as ".NAME.123456.tmp" in the target's own folder, so the later MoveFileExW
        // stays on one volume and replaces the target without copying.
        temporary.replace_filename(L"." + target.filename().wstring() + L"." +
                                   std::to_wstring(random() % 1000000) + L".tmp");
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name collision is retried; any other failure returns at once with its error still
        // in GetLastError. After 100 collisions the caller sees ERROR_FILE_EXISTS.
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

AtomicWriteResult WriteAndFlush(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so each call is capped at 1 GiB; a 3 GiB span takes three
        // calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            return LastFailure(AtomicWriteStep::Write);
        }
        bytes = bytes.subspan(written);
    }
    if (!::FlushFileBuffers(file)) {
        return LastFailure(AtomicWriteStep::Sync);
    }
    return {};
}

}  // namespace

AtomicWriteResult WriteFileAtomically(const std::string& path,
                                      std::span<const std::uint8_t> bytes) {
    const fs::path target = PathFromUtf8(path);
    fs::path temporary;
    HANDLE file = CreateTemporary(target, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        return LastFailure(AtomicWriteStep::CreateTemporary);
    }
    AtomicWriteResult result = WriteAndFlush(file, bytes);
    // A close failure counts only when nothing failed before, so the first failing step is the one
    // reported.
    if (!::CloseHandle(file) && result.Succeeded()) {
        result = LastFailure(AtomicWriteStep::Write);
    }
    if (result.Succeeded() && !::MoveFileExW(temporary.c_str(), target.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        result = LastFailure(AtomicWriteStep::Rename);
    }
    // The target changes only through MoveFileExW, so a failure at any step removes the temporary
    // and leaves the target as it was.
    if (!result.Succeeded()) {
        ::DeleteFileW(temporary.c_str());
    }
    return result;
}

}  // namespace platform
