/*
 * Takes an flock on the file "lock" inside a state folder, creating the folder and file when
 * missing. The open descriptor in fd is the lock itself: Release closes it, the destructor calls
 * Release, and Take calls Release first, so one object holds at most one lock at a time.
 */
#include "vivuraz/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vivuraz {

FolderLock::~FolderLock() {
    Release();
}

void FolderLock::Release() {
    if (fd >= 0) {
        ::close(fd);  // closing the only descriptor of the lock file releases the lock
        fd = -1;
    }
}

bool FolderLock::Take(const std::filesystem::path& folder, LockMode mode, std::string& error) {
    Release();
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        error = "cannot create the state folder " + folder.string() + ": " + failure.message();
        return false;
    }
    const std::filesystem::path file = folder / "lock";
    // O_CLOEXEC keeps child processes from inheriting the descriptor and so holding the lock after
    // this object lets it go.
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    const int operation = mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH;
    int result;
    // A signal may interrupt the blocking flock, so EINTR is retried and only a real failure is
    // reported.
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = "cannot lock " + file.string() + ": " + std::strerror(errno);
        Release();
        return false;
    }
    return true;
}

}  // namespace vivuraz
