#include "tests/cli/held_station.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "production/store.h"
#include "tests/production/store_backend.h"
#include "vivuraz/vivuraz_sim.h"

namespace clitest {
namespace {

using Clock = std::chrono::steady_clock;

bool ConfigurationWasRead() {
    std::vector<char> journal(1 << 16);
    VivuRAZSim_ReadJournal(journal.data(), static_cast<std::int32_t>(journal.size()));
    return std::string(journal.data()).find("AccessConfigEEPROM device=1 direction=0") !=
           std::string::npos;
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The store's pools are locked first, so the station, once it has read its device, waits to
// allocate; the controller's lock is taken then, and the pools let go: the station takes its
// serial and waits for the controller.
int HoldStationAfterItsSerial(const std::filesystem::path& simFolder, const std::string& db,
                              const std::string& pool, const std::function<void()>& start) {
    VivuRAZSim_SetJournal(1);
    VivuRAZSim_ClearJournal();
    auto pools = productiontest::LockPools(db);
    start();
    if (!WaitFor(ConfigurationWasRead)) {
        return -1;
    }
    const int lock = ::open((simFolder / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ::flock(lock, LOCK_EX);
    pools.reset();
    const auto store = production::OpenStore(db, production::StoreAccess::Read);
    if (!WaitFor([&] { return store->ShowPool(pool).allocated > 0; })) {
        ::close(lock);
        return -1;
    }
    return lock;
}

}  // namespace clitest
