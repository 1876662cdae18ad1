/*
 * Routes SIGINT, SIGTERM and SIGUSR1 to a station's loop. The handlers only bump file-scope
 * atomics and write one byte to a non-blocking pipe, and the loop reads the counters and sleeps in
 * Wait on the pipe's read end. All of this state belongs to the file, so there can be one
 * StationSignals at a time. Its constructor resets the counters and installs the handlers, and its
 * destructor puts the previous handlers back and closes the pipe.
 */
#include "cli/station_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace cli {
namespace {

std::atomic<int> stopRequests{0};
std::atomic<bool> summaryRequested{false};
int wakeRead = -1;
int wakeWrite = -1;
struct sigaction previousInt {};
struct sigaction previousTerm {};
struct sigaction previousUsr1 {};

void WakeLoop() {
    const char byte = 0;
    // A full pipe already holds a wake-up: the write may fail without loss.
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
}

extern "C" void OnSignal(int signal) {
    // The handler's write can change errno under whatever code the signal interrupted, so errno is
    // restored before returning.
    const int saved = errno;
    if (signal == SIGUSR1) {
        summaryRequested.store(true);
    } else {
        stopRequests.fetch_add(1);
    }
    WakeLoop();
    errno = saved;
}

void Install(int signal, struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes slow calls interrupted by one of these signals resume instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &previous);
}

}  // namespace

StationSignals::StationSignals() {
    int ends[2];
    // If pipe2 fails, both ends stay -1. poll ignores a negative descriptor, so Wait then just
    // sleeps for its timeout.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
    stopRequests.store(0);
    summaryRequested.store(false);
    Install(SIGINT, previousInt);
    Install(SIGTERM, previousTerm);
    Install(SIGUSR1, previousUsr1);
}

StationSignals::~StationSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGUSR1, &previousUsr1, nullptr);
    ::close(wakeRead);
    ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
}

int StationSignals::StopRequests() const {
    return stopRequests.load();
}

// The exchange clears the flag, so each SIGUSR1 yields at most one summary, and several SIGUSR1
// before a call yield just one.
bool StationSignals::TakeSummaryRequest() {
    return summaryRequested.exchange(false);
}

void StationSignals::Wait(std::chrono::milliseconds timeout) const {
    pollfd watched{wakeRead, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) > 0) {
        char drained[64];
        // Every pending byte is drained so the next Wait doesn't return at once. The read end is
        // non-blocking, so the loop ends when the pipe is empty.
        while (::read(wakeRead, drained, sizeof drained) > 0) {
        }
    }
}

void StationSignals::Wake() const {
    WakeLoop();
}

}  // namespace cli
