/*
 * Decides whether a unit's station may still be working, checking its process only when it ran on
 * this machine with a positive pid.
 */
#include "production/station_liveness.h"

#include "platform/system.h"

namespace production {

const std::string& ThisHost() {
    static const std::string host = platform::HostName();
    return host;
}

bool StationMayBeWorking(const std::string& host, std::int64_t pid, bool allocatedLongAgo) {
    if (allocatedLongAgo) {
        return false;
    }
    // A process on another host, or one with a pid of 0 or less, cannot be checked here, so it
    // counts as possibly working.
    if (host != ThisHost() || pid <= 0) {
        return true;
    }
    return platform::ProcessMayRun(pid);
}

}  // namespace production
