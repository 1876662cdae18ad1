#include "production/station_liveness.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace production {

const std::string& ThisHost() {
    static const std::string host = [] {
        std::array<char, 256> name{};
        if (gethostname(name.data(), name.size() - 1) != 0) {
            return std::string("unknown");
        }
        return std::string(name.data());
    }();
    return host;
}

bool StationMayBeWorking(const std::string& host, std::int64_t pid, bool allocatedLongAgo) {
    if (allocatedLongAgo) {
        return false;
    }
    if (host != ThisHost() || pid <= 0) {
        return true;
    }
    // EPERM: the process runs, under another user.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace production
