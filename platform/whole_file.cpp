#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/c_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The file to replace: a symbolic link is followed, so the link itself survives.
fs::path ResolveTarget(const std::string& path) {
    std::error_code ignored;
    fs::path target(path);
    if (fs::is_symlink(target, ignored)) {
        fs::path resolved = fs::weakly_canonical(target, ignored);
        if (!resolved.empty()) {
            return resolved;
        }
    }
    return target;
}

mode_t ModeFor(const fs::path& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        return existing.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The rename has happened; a folder that can't be synced leaves it merely less durable.
        ::fsync(fd);
        ::close(fd);
    }
}

// Fills the temporary file and syncs it; the step that failed, if any.
AtomicWriteResult WriteAndSync(int fd, const fs::path& target,
                               std::span<const std::uint8_t> bytes) {
    ::fchmod(fd, ModeFor(target));  // best effort: mkstemp's 0600 is the safe fallback
    if (!WriteAll(fd, bytes)) {
        return {AtomicWriteStep::Write, errno};
    }
    if (::fsync(fd) != 0) {
        return {AtomicWriteStep::Sync, errno};
    }
    return {};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::error_code& error) {
    const CFile file = OpenPlainFileForReading(path);
    if (!file) {
        error = {errno, std::generic_category()};
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file.get());
        bytes.insert(bytes.end(), block, block + got);
        if (got < sizeof block) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        error = {errno != 0 ? errno : EIO, std::generic_category()};
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::uint64_t> PlainFileSize(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || status.type() != fs::file_type::regular) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    return size;
}

std::string AtomicWriteResult::Describe() const {
    const char* step = "failed";
    switch (failedStep) {
        case AtomicWriteStep::Done:
            return "done";
        case AtomicWriteStep::CreateTemporary:
            step = "creating a temporary file failed";
            break;
        case AtomicWriteStep::Write:
            step = "writing failed";
            break;
        case AtomicWriteStep::Sync:
            step = "storing on disk failed";
            break;
        case AtomicWriteStep::Rename:
            step = "replacing the file failed";
            break;
    }
    return std::string(step) + ": " + std::strerror(error);
}

AtomicWriteResult WriteFileAtomically(const std::string& path,
                                      std::span<const std::uint8_t> bytes) {
    const fs::path target = ResolveTarget(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return {AtomicWriteStep::CreateTemporary, errno};
    }
    AtomicWriteResult result = WriteAndSync(fd, target, bytes);
    if (::close(fd) != 0 && result.Succeeded()) {
        result = {AtomicWriteStep::Write, errno};
    }
    if (result.Succeeded() && ::rename(temporary.c_str(), target.c_str()) != 0) {
        result = {AtomicWriteStep::Rename, errno};
    }
    if (!result.Succeeded()) {
        ::unlink(temporary.c_str());
        return result;
    }
    SyncFolder(folder);
    return result;
}

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view text) {
    return WriteFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace platform
