#include "platform/c_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>

#include "platform/path.h"
#else
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32
// Windows has no FIFO or device that a path opens by accident; only a folder is refused.
CFile OpenPlainFileForReading(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    const int fd = ::_wopen(PathFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        return nullptr;
    }
    struct _stati64 status {};
    if (::_fstati64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        const int reason = (status.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : EINVAL;
        ::_close(fd);
        errno = reason;
        return nullptr;
    }
    CFile file(::_fdopen(fd, "rb"));
    if (!file) {
        ::_close(fd);
    }
    return file;
}

CFile OpenFileForWriting(const std::string& path) {
    return CFile(::_wfopen(PathFromUtf8(path).c_str(), L"wb"));
}
#else
CFile OpenPlainFileForReading(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // Opened without blocking, so that a FIFO is refused at once instead of waiting for a
    // writer; what the descriptor is decides, so a name swapped meanwhile can't slip through.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int reason = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = reason;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    CFile file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
    }
    return file;
}

CFile OpenFileForWriting(const std::string& path) {
    return CFile(std::fopen(path.c_str(), "wb"));
}
#endif

std::optional<std::size_t> SizeBySeeking(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const long end = std::ftell(file);
    std::rewind(file);
    if (end < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(end);
}

}  // namespace platform
