// The file operations of file_io.h on Windows. Files are opened with CreateFileW (wide names,
// shared for reading, writing and removal, so that the state folder behaves as it does on
// POSIX) and handed out as C runtime descriptors; every step that must last is flushed with
// FlushFileBuffers, and a replace is MoveFileExW with write-through.

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vivuraz/file_io.h"

namespace vivuraz {
namespace {

// _get_osfhandle recovers the Win32 handle behind a runtime descriptor, which the Win32 calls
// below need.
HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// errno for the last Windows error, so that Failure names the reason as on POSIX.
void SetErrnoFromLastError() {
    // Only the listed errors get their own errno; any other becomes EIO, and Failure then reports
    // a general input/output error.
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            errno = ENOENT;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            errno = EACCES;
            break;
        case ERROR_LOCK_VIOLATION:
            errno = EWOULDBLOCK;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        default:
            errno = EIO;
            break;
    }
}

// Maps open flags to CreateFileW creation modes. O_EXCL is checked first, so
// O_CREAT|O_EXCL|O_TRUNC gives CREATE_NEW and fails on an existing file instead of truncating it.
DWORD Disposition(int flags) {
    if ((flags & O_CREAT) && (flags & O_EXCL)) {
        return CREATE_NEW;
    }
    if ((flags & O_CREAT) && (flags & O_TRUNC)) {
        return CREATE_ALWAYS;
    }
    if (flags & O_CREAT) {
        return OPEN_ALWAYS;
    }
    return (flags & O_TRUNC) ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

// O_APPEND comes first and asks only for FILE_APPEND_DATA, so every write goes to the end of the
// file as with POSIX O_APPEND. O_RDONLY is 0, so flags with no access bits open for reading.
DWORD Access(int flags) {
    const int mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    if (flags & O_APPEND) {
        return FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    }
    if (mode == O_RDWR) {
        return GENERIC_READ | GENERIC_WRITE;
    }
    return mode == O_WRONLY ? GENERIC_WRITE : GENERIC_READ;
}

// Splits a 64-bit offset into OVERLAPPED's two 32-bit halves: 0x100000010 gives Offset 0x10 and
// OffsetHigh 1.
OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// Writes from offset 0 with positioned writes and flushes before closing, so the temporary file is
// on disk before ReplaceFile moves it.
bool WriteSyncedFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                     std::string& error) {
    Descriptor out(OpenFile(file, O_WRONLY | O_CREAT | O_TRUNC));
    if (out.Get() < 0) {
        error = Failure("create", file);
        return false;
    }
    if (!WriteAllAt(out.Get(), bytes, 0) || !SyncData(out.Get()) || !out.Close()) {
        error = Failure("write", file);
        return false;
    }
    return true;
}

}  // namespace

std::string PathText(const std::filesystem::path& file) {
    // u8string yields the path's UTF-8 bytes whatever the active code page is, and they are copied
    // into the std::string unchanged.
    const std::u8string name = file.u8string();
    return std::string(name.begin(), name.end());
}

std::filesystem::path PathFromText(const std::string& text) {
    return std::u8string(text.begin(), text.end());
}

int OpenFile(const std::filesystem::path& file, int flags) {
    // bInheritHandle is FALSE so child processes don't inherit the handle, matching O_CLOEXEC on
    // POSIX.
    SECURITY_ATTRIBUTES notInherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    const HANDLE handle = ::CreateFileW(
        file.c_str(), Access(flags), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &notInherited, Disposition(flags), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return -1;
    }
    // Only the access and append bits are passed on, since CreateFileW has already acted on the
    // creation flags.
    const int runtimeFlags =
        _O_BINARY | _O_NOINHERIT | (flags & (O_RDONLY | O_WRONLY | O_RDWR | O_APPEND));
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), runtimeFlags);
    // When no descriptor can be made, the handle is closed here because nothing else owns it, and
    // the failure is reported as EMFILE.
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

bool SyncData(int fd) {
    if (!::FlushFileBuffers(HandleOf(fd))) {
        SetErrnoFromLastError();
        return false;
    }
    return true;
}

bool RemoveFile(const std::filesystem::path& file) {
    if (!::DeleteFileW(file.c_str())) {
        SetErrnoFromLastError();
        return false;
    }
    return true;
}

bool FileExists(const std::filesystem::path& file) {
    return ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool LockWholeFile(int fd, LockMode mode, bool wait) {
    const DWORD how = (mode == LockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) |
                      (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    OVERLAPPED whole = At(0);
    // Locks MAXDWORD in both length halves from offset 0, a range that covers the whole file
    // however far it grows.
    if (!::LockFileEx(HandleOf(fd), how, 0, MAXDWORD, MAXDWORD, &whole)) {
        SetErrnoFromLastError();
        return false;
    }
    return true;
}

void CloseLockedFile(int fd) {
    // Windows lets a lock outlive its handle for a while after a close; unlocking first hands it
    // on at once.
    OVERLAPPED whole = At(0);
    ::UnlockFileEx(HandleOf(fd), 0, MAXDWORD, MAXDWORD, &whole);
    ::_close(fd);
}

Descriptor::~Descriptor() {
    if (fd >= 0) {
        ::_close(fd);
    }
}

bool Descriptor::Close() {
    const int result = ::_close(fd);
    fd = -1;
    return result == 0;
}

std::string Failure(std::string_view what, const std::filesystem::path& file) {
    return "cannot " + std::string(what) + " " + PathText(file) + ": " + std::strerror(errno);
}

ssize_t ReadAt(int fd, std::span<std::uint8_t> bytes, off_t offset) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        OVERLAPPED position =
            At(static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(filled));
        DWORD got = 0;
        // Each request is capped at 2^30 bytes because ReadFile takes a 32-bit count, so a 3 GiB
        // read takes three requests.
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        if (!::ReadFile(HandleOf(fd), bytes.data() + filled, wanted, &got, &position)) {
            // A positioned ReadFile at or past the end can fail with ERROR_HANDLE_EOF instead of
            // returning 0 bytes; both cases end the loop with the count so far.
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            SetErrnoFromLastError();
            return -1;
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    return static_cast<ssize_t>(filled);
}

bool WriteAllAt(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED position =
            At(static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(done));
        DWORD written = 0;
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!::WriteFile(HandleOf(fd), bytes.data() + done, wanted, &written, &position)) {
            SetErrnoFromLastError();
            return false;
        }
        // A write of zero bytes makes no progress, so it fails with EIO instead of looping.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

void SyncFolder(const std::filesystem::path&) {
    // Windows keeps a new or replaced name with the file system's own journal; MoveFileExW with
    // write-through returns only once the rename is on the disk.
}

ReadResult ReadWholeFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                         std::string& error) {
    Descriptor in(OpenFile(file, O_RDONLY));
    if (in.Get() < 0) {
        if (errno == ENOENT) {
            return ReadResult::Missing;
        }
        error = Failure("open", file);
        return ReadResult::Failed;
    }
    LARGE_INTEGER size{};
    // The buffer is the file's length plus one byte, so a read of an unchanged file always comes
    // up one byte short. When the size can't be read, the buffer starts at 4096 bytes.
    bytes.resize(::GetFileSizeEx(HandleOf(in.Get()), &size)
                     ? static_cast<std::size_t>(size.QuadPart) + 1
                     : 4096);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            bytes.resize(2 * bytes.size());
        }
        const ssize_t got =
            ReadAt(in.Get(), std::span(bytes).subspan(filled), static_cast<off_t>(filled));
        if (got < 0) {
            error = Failure("read", file);
            bytes.clear();
            return ReadResult::Failed;
        }
        filled += static_cast<std::size_t>(got);
        // A short fill means the file has ended: for a 100-byte file the first ReadAt fills 100 of
        // 101 bytes and returns. A full buffer means the file grew, so the buffer doubles and
        // reading goes on.
        if (filled < bytes.size()) {
            bytes.resize(filled);
            return ReadResult::Read;
        }
    }
}

bool ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                 std::string& error) {
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    // The temporary file is deleted on failure so a partial copy doesn't stay beside the file.
    if (!WriteSyncedFile(temporary, bytes, error)) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite the file as POSIX rename does, and
    // write-through stands in for SyncFolder.
    if (!::MoveFileExW(temporary.c_str(), file.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        SetErrnoFromLastError();
        error = Failure("replace", file);
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

bool AppendToFile(const std::filesystem::path& file, std::string_view text, std::string& error) {
    // Opened with FILE_APPEND_DATA access (see Access), so each WriteFile with a null OVERLAPPED
    // lands at the current end of the file.
    Descriptor out(OpenFile(file, O_WRONLY | O_CREAT | O_APPEND));
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    bool written = out.Get() >= 0;
    for (std::size_t done = 0; written && done < text.size();) {
        DWORD count = 0;
        written =
            ::WriteFile(HandleOf(out.Get()), data + done,
                        static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30)),
                        &count, nullptr) &&
            count > 0;
        done += count;
    }
    if (!written || !out.Close()) {
        // errno is taken from the last Windows error only while the descriptor is still open,
        // after a failed WriteFile; a failed open or close has already set errno.
        if (out.Get() >= 0) {
            SetErrnoFromLastError();
        }
        error = Failure("append to", file);
        return false;
    }
    return true;
}

}  // namespace vivuraz
