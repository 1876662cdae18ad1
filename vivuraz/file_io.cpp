/*
 * Implements file_io.h on POSIX with open, read, pread, pwrite, flock and fsync. Each helper loops
 * over short transfers and EINTR, so it either finishes or returns false with errno set.
 * ReplaceFile writes and syncs a temporary file through WriteSyncedFile, renames it over the
 * target, then syncs the folder. ReadWholeFile sizes its buffer from fstat. Failure turns the
 * current errno into the message that callers store in `error`.
 */
#include "vivuraz/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vivuraz {
namespace {

// Writes the bytes in as many steps as it takes: `writeOnce(rest, done)` is one write of the
// rest, `done` bytes in, giving what write(2) gives.
template <typename WriteOnce>
bool WriteInSteps(std::span<const std::uint8_t> bytes, WriteOnce writeOnce) {
    std::size_t done = 0;
    // A return of 0 for a nonempty rest counts as failure, since retrying it would loop forever. A
    // negative return other than EINTR also fails and leaves the write's errno in place.
    while (done < bytes.size()) {
        const ssize_t written = writeOnce(bytes.subspan(done), done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    return WriteInSteps(bytes, [fd](std::span<const std::uint8_t> rest, std::size_t) {
        return ::write(fd, rest.data(), rest.size());
    });
}

// Truncates and rewrites the file, then fsyncs before closing so the data is on disk before
// ReplaceFile renames it. The close result is checked as well, because close can report a deferred
// write error.
bool WriteSyncedFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                     std::string& error) {
    Descriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.Get() < 0) {
        error = Failure("create", file);
        return false;
    }
    if (!WriteAll(out.Get(), bytes) || ::fsync(out.Get()) != 0 || !out.Close()) {
        error = Failure("write", file);
        return false;
    }
    return true;
}

}  // namespace

Descriptor::~Descriptor() {
    if (fd >= 0) {
        ::close(fd);
    }
}

bool Descriptor::Close() {
    const int result = ::close(fd);
    // fd is reset even when close fails, so the destructor never closes the same number a second
    // time.
    fd = -1;
    return result == 0;
}

std::string PathText(const std::filesystem::path& file) {
    return file.string();
}

std::filesystem::path PathFromText(const std::string& text) {
    return text;
}

int OpenFile(const std::filesystem::path& file, int flags) {
    return ::open(file.c_str(), flags | O_CLOEXEC, 0644);
}

bool SyncData(int fd) {
    return ::fdatasync(fd) == 0;
}

bool RemoveFile(const std::filesystem::path& file) {
    return ::unlink(file.c_str()) == 0;
}

bool FileExists(const std::filesystem::path& file) {
    return ::access(file.c_str(), F_OK) == 0;
}

bool LockWholeFile(int fd, LockMode mode, bool wait) {
    const int operation = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void CloseLockedFile(int fd) {
    ::close(fd);
}

std::string Failure(std::string_view what, const std::filesystem::path& file) {
    return "cannot " + std::string(what) + " " + PathText(file) + ": " + std::strerror(errno);
}

ssize_t ReadAt(int fd, std::span<std::uint8_t> bytes, off_t offset) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + filled, bytes.size() - filled,
                                    offset + static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        // A return of 0 is the end of the file, and the count so far is returned: a 10-byte
        // request at offset 95 of a 100-byte file gives 5.
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

bool WriteAllAt(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
    // The offset moves on by the bytes already written, so each pwrite resumes where the last one
    // stopped without touching the file position.
    return WriteInSteps(bytes, [fd, offset](std::span<const std::uint8_t> rest, std::size_t done) {
        return ::pwrite(fd, rest.data(), rest.size(), offset + static_cast<off_t>(done));
    });
}

void SyncFolder(const std::filesystem::path& folder) {
    // Opening the folder read-only gives fsync a descriptor to act on; a folder that can't be
    // opened is skipped silently.
    Descriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.Get() >= 0) {
        ::fsync(handle.Get());
    }
}

ReadResult ReadWholeFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                         std::string& error) {
    Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        if (errno == ENOENT) {
            return ReadResult::Missing;
        }
        error = Failure("open", file);
        return ReadResult::Failed;
    }
    // The file goes straight into one buffer of its size and a byte more, so that one read
    // takes it whole and the next finds its end; a file that grows meanwhile is still read to
    // its end.
    struct stat info {};
    const std::size_t expected = ::fstat(in.Get(), &info) == 0 && info.st_size > 0
                                     ? static_cast<std::size_t>(info.st_size)
                                     : 0;
    // For a 100-byte file the buffer is 101 bytes: one read fills 100, the next returns 0, and the
    // buffer shrinks to 100. When fstat fails, expected is 0, so the buffer starts at 1 byte and
    // doubles as it fills.
    bytes.resize(expected + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            bytes.resize(2 * bytes.size());
        }
        const ssize_t got = ::read(in.Get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = Failure("read", file);
            // On a read error the partial content is dropped, so a caller never sees part of a
            // file reported as Read.
            bytes.clear();
            return ReadResult::Failed;
        }
        if (got == 0) {
            bytes.resize(filled);
            return ReadResult::Read;
        }
        filled += static_cast<std::size_t>(got);
    }
}

bool ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                 std::string& error) {
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    if (!WriteSyncedFile(temporary, bytes, error)) {
        ::unlink(temporary.c_str());
        return false;
    }
    // rename swaps the name in one step, so a reader opening the file sees either the whole old
    // content or the whole new content.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        error = Failure("replace", file);
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(file.parent_path());  // the rename lasts only once the folder is synced
    return true;
}

bool AppendToFile(const std::filesystem::path& file, std::string_view text, std::string& error) {
    Descriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    if (out.Get() < 0 || !WriteAll(out.Get(), {data, text.size()}) || !out.Close()) {
        error = Failure("append to", file);
        return false;
    }
    return true;
}

}  // namespace vivuraz
