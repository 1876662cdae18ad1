#include "vivuraz/folder_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vivuraz {

FolderLock::~FolderLock() {
    Release();
}

void FolderLock::Release() {
    if (fd >= 0) {
        CloseLockedFile(fd);  // closing the only descriptor of the lock file releases the lock
        fd = -1;
    }
}

bool FolderLock::Take(const std::filesystem::path& folder, LockMode mode, std::string& error) {
    Release();
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        error = "cannot create the state folder " + PathText(folder) + ": " + failure.message();
        return false;
    }
    const std::filesystem::path file = folder / "lock";
    fd = OpenFile(file, O_RDWR | O_CREAT);
    if (fd < 0) {
        error = Failure("open", file);
        return false;
    }
    if (!LockWholeFile(fd, mode, true)) {
        error = Failure("lock", file);
        Release();
        return false;
    }
    return true;
}

}  // namespace vivuraz
