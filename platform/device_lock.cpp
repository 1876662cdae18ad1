#include "platform/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/device_lock_rules.h"

namespace platform {
namespace {

using device_lock::Clock;
using device_lock::kPollInterval;
using std::chrono::milliseconds;

std::string SystemReason() {
    return std::strerror(errno);
}

Result<std::filesystem::path> PrivateFolder(const std::filesystem::path& folder, bool checkOwner) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Fail(ProblemKind::OutputFailed,
                    "the folder of the device locks can't be made (" + SystemReason() + ")",
                    Subject::OfFile(folder.string()));
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return Fail(ProblemKind::OutputFailed, "the folder of the device locks is not a folder",
                    Subject::OfFile(folder.string()));
    }
    // In /tmp anyone could have made it first: a folder another user owns or may write into
    // would let that user hold or fake this user's devices.
    if (checkOwner && (status.st_uid != ::getuid() || (status.st_mode & 0077) != 0)) {
        return Fail(ProblemKind::OutputFailed,
                    "the folder of the device locks is not this user's private folder (owner "
                    "and mode 0700 expected)",
                    Subject::OfFile(folder.string()));
    }
    return folder;
}

std::string HostName() {
    char name[256] = "";
    ::gethostname(name, sizeof name - 1);
    return name;
}

void WriteHolder(int fd, std::string_view station) {
    const std::string text =
        device_lock::HolderLine(static_cast<unsigned long>(::getpid()), station, HostName());
    // Who holds the device is for messages only: a short write leaves a message shorter, never
    // the device unlocked.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
    }
}

// "PID STATION" from the lock file; "" while the holder has not written it yet.
std::string ReadHolderText(int fd) {
    char buffer[device_lock::kHolderReadSize];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    return device_lock::HolderText({buffer, got > 0 ? static_cast<std::size_t>(got) : 0});
}

}  // namespace

void DeviceLock::Release() {
    if (fd < 0) {
        return;
    }
    // The next holder writes its own name; an empty file says no one has written one since.
    [[maybe_unused]] const int truncated = ::ftruncate(fd, 0);
    ::close(fd);  // lets the lock go
    fd = -1;
}

Result<std::filesystem::path> DeviceLockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        return PrivateFolder(std::filesystem::path(runtime) / "morlind", false);
    }
    return PrivateFolder("/tmp/morlind-" + std::to_string(::getuid()), true);
}

Result<DeviceLock> LockDevice(std::string_view key, std::string_view station, milliseconds wait) {
    const auto lockFile = device_lock::LockFileOf(key);
    if (!lockFile) {
        return tl::unexpected(lockFile.error());
    }
    const std::filesystem::path& file = *lockFile;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Fail(ProblemKind::OutputFailed,
                    fmt::format("the lock of device {} can't be made ({})", key, SystemReason()),
                    Subject::OfFile(file.string()));
    }
    const auto deadline = Clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            const std::string reason = SystemReason();
            ::close(fd);
            return Fail(ProblemKind::OutputFailed,
                        fmt::format("the lock of device {} can't be taken ({})", key, reason),
                        Subject::OfFile(file.string()));
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            std::string busy = device_lock::BusyText(key, [fd] { return ReadHolderText(fd); });
            ::close(fd);
            return Fail(ProblemKind::DeviceBusy, std::move(busy));
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, deadline - now));
    }
    WriteHolder(fd, station);
    return DeviceLock(fd, std::string(key));
}

}  // namespace platform
