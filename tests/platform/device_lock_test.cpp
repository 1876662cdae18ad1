#include "platform/device_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using platform::LockDevice;
using platform::ProblemKind;

// A fresh runtime folder per test, as a login session gives one.
class DeviceLockTest : public ::testing::Test {
  protected:
    DeviceLockTest() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            previous = old;
        }
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    ~DeviceLockTest() override {
        if (previous) {
            ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    testsupport::TempDir runtime;
    std::optional<std::string> previous;
};

// Another process that takes the device's lock and holds it for `hold` (or until it is killed);
// its constructor returns once the lock is taken.
class Holder {
  public:
    Holder(const std::string& key, const std::string& station,
           std::chrono::milliseconds hold = 60s) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            auto lock = LockDevice(key, station);
            const char answer = lock ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &answer, 1);
            std::this_thread::sleep_for(hold);
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = 0;
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        ::close(ready[0]);
    }
    ~Holder() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    void KillAndReap() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
};

TEST_F(DeviceLockTest, AnotherProcessFindsTheDeviceBusyAndNamesTheHolder) {
    Holder holder("1-2", "line4.st2");

    const auto busy = LockDevice("1-2", "line4.st1");
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().kind, ProblemKind::DeviceBusy);
    EXPECT_EQ(busy.error().detail,
              "device 1-2 is busy (held by " + std::to_string(holder.pid) + " on line4.st2)");

    // Another device is not held by it.
    EXPECT_TRUE(LockDevice("1-3", "line4.st1"));
}

TEST_F(DeviceLockTest, AKilledHolderLeavesTheDeviceFree) {
    Holder holder("1-1", "st");
    ASSERT_FALSE(LockDevice("1-1", "other"));

    holder.KillAndReap();

    const auto taken = LockDevice("1-1", "other");
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->Held());
    EXPECT_EQ(taken->Key(), "1-1");
}

TEST_F(DeviceLockTest, WaitingGetsTheDeviceWhenItsHolderIsDone) {
    Holder holder("1-1", "st", 300ms);

    const auto taken = LockDevice("1-1", "next", 10s);
    ASSERT_TRUE(taken);

    // Waiting ends with "busy" when the holder keeps it.
    Holder keeper("1-4", "st");
    const auto start = std::chrono::steady_clock::now();
    const auto busy = LockDevice("1-4", "next", 150ms);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().kind, ProblemKind::DeviceBusy);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST_F(DeviceLockTest, ReleasedOrMovedTheLockIsHeldOnceAndLetGoOnce) {
    auto first = LockDevice("A.b_c-9", "st");
    ASSERT_TRUE(first);
    platform::DeviceLock moved = std::move(*first);
    EXPECT_FALSE(first->Held());
    EXPECT_TRUE(moved.Held());

    // One process holding it twice is a mistake that the lock catches too: flock locks are per
    // open file.
    EXPECT_FALSE(LockDevice("A.b_c-9", "st"));
    moved.Release();
    EXPECT_FALSE(moved.Held());
    EXPECT_TRUE(LockDevice("A.b_c-9", "st"));
}

TEST_F(DeviceLockTest, TheLockFileIsInTheRuntimeFolderAndPrivate) {
    { ASSERT_TRUE(LockDevice("1-1", "st")); }
    const auto folder = platform::DeviceLockFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, runtime.path() / "morlind");
    struct stat status {};
    ASSERT_EQ(::stat((*folder / "device-1-1.lock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(DeviceLockTest, AStationNameCantCarryControlCharactersIntoTheMessage) {
    Holder holder("1-1", "evil\x1b[2Jname\nnext");
    const auto busy = LockDevice("1-1", "st");
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().detail, "device 1-1 is busy (held by " + std::to_string(holder.pid) +
                                       " on evil??2Jname?next)");
}

TEST(DeviceKey, OnlyKeysThatCanNameAFileAreTaken) {
    for (const char* key : {"1", "1-1", "usb.3_2-1", "ABCDEFGHIJKLMNO"}) {
        EXPECT_TRUE(platform::ValidDeviceKey(key)) << key;
    }
    for (const char* key : {"", "../x", "a/b", "a b", "ABCDEFGHIJKLMNOP", "k\x1b"}) {
        EXPECT_FALSE(platform::ValidDeviceKey(key)) << key;
        const auto refused = LockDevice(key, "st");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ProblemKind::InputRefused);
    }
}

}  // namespace

namespace {

// Keys as the simulated library gives them (port paths, places when it reports none) and as
// scripts name them pass; a key that would be a hidden file, "..", an option to a gang's child,
// or a byte outside ASCII is refused, also by the lock.
TEST(DeviceKey, StartsWithALetterOrADigitAndIsAscii) {
    for (const char* key : {"1-1", "1-16", "2", "16", "A", "z9", "9.a_b-c", "port.1-2_3"}) {
        EXPECT_TRUE(platform::ValidDeviceKey(key)) << key;
    }
    for (const char* key : {".", "..", ".hidden", "-1", "--device", "_x", "k\xe9", "\xc3\xa9t"}) {
        EXPECT_FALSE(platform::ValidDeviceKey(key)) << key;
        const auto refused = LockDevice(key, "st");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ProblemKind::InputRefused);
    }
}

TEST(StationId, IsOneTo64NameCharacters) {
    const std::string longest(64, 'x');
    const std::string tooLong(65, 'x');
    for (const std::string& id : {std::string("a"), std::string("line1.st4"), std::string("-st"),
                                  std::string("_"), longest}) {
        EXPECT_TRUE(platform::ValidStationId(id)) << id;
    }
    for (const std::string& id : {std::string(""), std::string("st 4"), std::string("st/4"),
                                  std::string("st\x1b"), std::string("st\xe9"), tooLong}) {
        EXPECT_FALSE(platform::ValidStationId(id)) << id;
    }
}

}  // namespace
