// The device lock on Windows: the same file per key, in %XDG_RUNTIME_DIR%\morlind when that is
// set (as the tests set it), else in %LOCALAPPDATA%\morlind; locked with LockFileEx, which
// Windows lets go when the handle closes or its process ends. The lock covers one byte far
// past the holder's line, so that the line stays readable to the program that finds the device
// busy.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/device_lock.h"
#include "platform/device_lock_rules.h"

namespace platform {
namespace {

using device_lock::Clock;
using device_lock::kPollInterval;
using std::chrono::milliseconds;

// The locked byte is at 1 GiB, far beyond the at most 128 bytes a reader looks at, so the holder
// line stays readable while another process holds the lock.
constexpr DWORD kLockOffset = 0x40000000;

// DeviceLock keeps an int; this reverses the cast LockDevice makes when it stores the handle.
HANDLE Handle(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd));
}

std::string HostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof name;
    ::GetComputerNameA(name, &size);
    return name;
}

// With FAIL_IMMEDIATELY a held byte makes this return false at once; LockDevice does the waiting
// between attempts.
bool LockByte(HANDLE file) {
    OVERLAPPED at{};
    at.Offset = kLockOffset;
    return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
           0;
}

// Seeks to the start and sets the end there, emptying the file before writing; with "" as text, as
// Release passes, only the emptying remains.
void WriteAt(HANDLE file, const std::string& text) {
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string ReadHolderText(HANDLE file) {
    char buffer[device_lock::kHolderReadSize];
    DWORD got = 0;
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    // A failed read counts as an empty line, which BusyText takes as "not written yet" and reads
    // again.
    if (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) == 0) {
        got = 0;
    }
    return device_lock::HolderText({buffer, got});
}

}  // namespace

void DeviceLock::Release() {
    if (fd < 0) {
        return;
    }
    // Emptied before the handle closes, so a reader finds no stale holder until the next holder
    // writes its own line.
    WriteAt(Handle(fd), "");
    ::CloseHandle(Handle(fd));  // lets the lock go
    fd = -1;
}

Result<std::filesystem::path> DeviceLockFolder() {
    const wchar_t* base = _wgetenv(L"XDG_RUNTIME_DIR");
    // An empty XDG_RUNTIME_DIR counts as unset, and LOCALAPPDATA is used instead.
    if (base == nullptr || *base == L'\0') {
        base = _wgetenv(L"LOCALAPPDATA");
    }
    if (base == nullptr || *base == L'\0') {
        return Fail(ProblemKind::OutputFailed,
                    "no folder for the device locks: LOCALAPPDATA is not set");
    }
    const std::filesystem::path folder = std::filesystem::path(base) / "morlind";
    std::error_code error;
    // create_directories reports no error for a folder that already exists, so only a real failure
    // stops here.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Fail(ProblemKind::OutputFailed,
                    "the folder of the device locks can't be made (" + error.message() + ")",
                    Subject::OfFile(folder.string()));
    }
    return folder;
}

Result<DeviceLock> LockDevice(std::string_view key, std::string_view station, milliseconds wait) {
    const auto lockFile = device_lock::LockFileOf(key);
    if (!lockFile) {
        return tl::unexpected(lockFile.error());
    }
    const std::filesystem::path& file = *lockFile;
    // The share flags let a process that finds the device busy open the same file to read the
    // holder line; OPEN_ALWAYS creates the file when missing.
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Fail(
            ProblemKind::OutputFailed,
            fmt::format("the lock of device {} can't be made (error {})", key, ::GetLastError()),
            Subject::OfFile(file.string()));
    }
    const auto deadline = Clock::now() + wait;
    // Unlike the Linux loop, every LockByte failure is taken as busy. With wait 0 the deadline is
    // now, so the first failure reports the device busy.
    while (!LockByte(handle)) {
        const auto now = Clock::now();
        if (now >= deadline) {
            std::string busy =
                device_lock::BusyText(key, [handle] { return ReadHolderText(handle); });
            ::CloseHandle(handle);
            return Fail(ProblemKind::DeviceBusy, std::move(busy));
        }
        // Sleeps 20 ms at most, and never past the deadline.
        std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, deadline - now));
    }
    // The holder line is written only after the lock is taken, so readers may find the file empty
    // for a moment.
    WriteAt(handle, device_lock::HolderLine(::GetCurrentProcessId(), station, HostName()));
    return DeviceLock(static_cast<int>(reinterpret_cast<std::intptr_t>(handle)), std::string(key));
}

}  // namespace platform
