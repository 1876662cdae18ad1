/*
 * Opens a file that already exists, locks it exclusively at once, and offers whole-buffer reads
 * and writes, seek, length, truncation, sync and close. Each of these throws a FileError naming
 * the path and the operation. The os namespace maps each step to POSIX or Windows CRT calls and
 * reports failure through errno, which LastError wraps in generic_category. An ExclusiveFile owns
 * its descriptor alone: a move hands it over and leaves -1 behind, and any operation on a
 * moved-from or closed object throws bad_file_descriptor. DeleteFile and CreateFileIfMissing never
 * throw and answer only true or false.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#undef DeleteFile  // windows.h's macro would rename platform::DeleteFile below

#include "platform/path.h"
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

// The few calls where Windows differs: wide paths, binary descriptors that no child inherits,
// LockFileEx in place of flock, 64-bit offsets and sizes.
namespace os {
#ifdef _WIN32
using Offset = __int64;

// No create flag: the file must already exist.
int OpenExisting(const std::string& path, FileAccess access) {
    const int mode = access == FileAccess::Read ? _O_RDONLY : _O_RDWR;
    return ::_wopen(PathFromUtf8(path).c_str(), mode | _O_BINARY | _O_NOINHERIT);
}

// No truncation flag, so an existing file keeps its contents.
int CreateIfMissing(const std::string& path) {
    return ::_wopen(PathFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

bool Unlink(const std::string& path) {
    return ::_wunlink(PathFromUtf8(path).c_str()) == 0;
}

// The whole file, however long it grows; fails at once when another handle holds it.
bool LockExclusively(int fd) {
    OVERLAPPED whole{};
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // The range from offset 0 with length MAXDWORD:MAXDWORD covers the file at any length it can
    // reach.
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole)) {
        return true;
    }
    // Turned into errno so that LastError gives a POSIX code: a held lock becomes EAGAIN, and any
    // other failure EACCES, losing the Windows code.
    errno = ::GetLastError() == ERROR_LOCK_VIOLATION ? EAGAIN : EACCES;
    return false;
}

bool SeekTo(int fd, std::uint64_t offset) {
    return ::_lseeki64(fd, static_cast<Offset>(offset), SEEK_SET) >= 0;
}

bool Truncate(int fd, std::uint64_t length) {
    // _chsize_s returns its error instead of setting errno, so the error is copied into errno for
    // Fail to read.
    const errno_t error = ::_chsize_s(fd, static_cast<Offset>(length));
    errno = error;
    return error == 0;
}

bool SizeOf(int fd, std::uint64_t& size) {
    struct _stati64 status {};
    if (::_fstati64(fd, &status) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool SyncToDisk(int fd) {
    return ::_commit(fd) == 0;  // FlushFileBuffers
}
#else
using Offset = off_t;

int OpenExisting(const std::string& path, FileAccess access) {
    const int mode = access == FileAccess::Read ? O_RDONLY : O_RDWR;
    return ::open(path.c_str(), mode | O_CLOEXEC);
}

int CreateIfMissing(const std::string& path) {
    // 0666 is reduced by the process umask.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

bool Unlink(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

// Without LOCK_NB a second copy of the tool would hang here; failing at once is what the user
// of a file held elsewhere needs to see.
bool LockExclusively(int fd) {
    // flock is advisory: it keeps out only other processes that also take flock on the file.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool SeekTo(int fd, std::uint64_t offset) {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool Truncate(int fd, std::uint64_t length) {
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool SizeOf(int fd, std::uint64_t& size) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool SyncToDisk(int fd) {
    return ::fsync(fd) == 0;
}
#endif
}  // namespace os

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Reads errno, so it must follow the failing call directly, before anything else can change errno.
[[noreturn]] void Fail(const std::string& path, const std::string& operation) {
    throw FileError(path, operation, LastError());
}

}  // namespace

// Gives a message such as "\"data.bin\": lock failed (REASON)", with the path, operation and
// reason also kept apart for callers.
FileError::FileError(const std::string& path, const std::string& operation, std::error_code reason)
    : std::runtime_error("\"" + path + "\": " + operation + " failed (" + reason.message() + ")"),
      filePath(path),
      failedOperation(operation),
      systemReason(reason) {}

bool DeleteFile(const std::string& path) noexcept {
    return os::Unlink(path);
}

// An existing file also gives true, and is left as it was.
bool CreateFileIfMissing(const std::string& path) noexcept {
    const int created = os::CreateIfMissing(path);
    if (created < 0) {
        return false;
    }
    ::close(created);
    return true;
}

ExclusiveFile::ExclusiveFile(const std::string& path, FileAccess access) : filePath(path) {
    fd = os::OpenExisting(path, access);
    if (fd < 0) {
        // Fail throws, and no destructor runs for an object whose constructor throws, which is why
        // the lock failure below closes the descriptor itself.
        Fail(filePath, "open");
    }
    if (!os::LockExclusively(fd)) {
        // errno is captured before close, which could overwrite it.
        const std::error_code reason = LastError();
        ::close(fd);
        fd = -1;
        throw FileError(filePath, "lock", reason);
    }
}

ExclusiveFile::~ExclusiveFile() {
    if (fd >= 0) {
        ::close(fd);
    }
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : filePath(std::move(other.filePath)), fd(std::exchange(other.fd, -1)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        // This object's own descriptor is closed before it takes over other's; the self-check
        // keeps a self-move from closing the descriptor it keeps.
        if (fd >= 0) {
            ::close(fd);
        }
        filePath = std::move(other.filePath);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

int ExclusiveFile::Descriptor(const char* operation) const {
    if (fd < 0) {
        throw FileError(filePath, operation, std::make_error_code(std::errc::bad_file_descriptor));
    }
    return fd;
}

void ExclusiveFile::Seek(std::uint64_t offset) {
    const int file = Descriptor("seek");
    if (!os::SeekTo(file, offset)) {
        Fail(filePath, "seek");
    }
}

// Loops until the buffer is full, retrying on EINTR, so fewer bytes come back only at end of file:
// a 100-byte buffer 40 bytes before the end returns 40.
std::size_t ExclusiveFile::Read(std::span<std::uint8_t> buffer) {
    const int file = Descriptor("read");
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::read(file, buffer.data() + done, buffer.size() - done);
        if (got == 0) {
            break;  // end of file
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(filePath, "read");
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void ExclusiveFile::Write(std::span<const std::uint8_t> bytes) {
    const int file = Descriptor("write");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(file, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(filePath, "write");
        }
        done += static_cast<std::size_t>(put);
    }
}

void ExclusiveFile::SetLength(std::uint64_t length) {
    const int file = Descriptor("set length");
    if (!os::Truncate(file, length)) {
        Fail(filePath, "set length");
    }
}

// Taken from fstat, so it doesn't depend on the current position and includes what was written
// through this descriptor.
std::uint64_t ExclusiveFile::Length() const {
    const int file = Descriptor("get length");
    std::uint64_t length = 0;
    if (!os::SizeOf(file, length)) {
        Fail(filePath, "get length");
    }
    return length;
}

void ExclusiveFile::Flush() {
    const int file = Descriptor("flush");
    if (!os::SyncToDisk(file)) {
        Fail(filePath, "flush");
    }
}

void ExclusiveFile::Close() {
    const int file = Descriptor("close");
    // Cleared first, so a close that fails and throws is never tried again by the destructor; a
    // second Close throws bad_file_descriptor.
    fd = -1;  // the descriptor is gone after close() whatever it returns
    if (::close(file) != 0) {
        Fail(filePath, "close");
    }
}

}  // namespace platform
