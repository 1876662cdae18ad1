#pragma once

// The signals a station answers while it runs: SIGINT and SIGTERM ask it to stop (the first
// lets the unit in progress finish, the second stops at once), SIGUSR1 asks for the summary so
// far. The handlers only count and wake the station's loop through a pipe; the loop does the
// rest, so nothing but async-signal-safe calls runs in a handler.

#include <chrono>

namespace cli {

class StationSignals {
  public:
    // Installs the handlers (one StationSignals at a time); the previous ones come back when it
    // goes.
    StationSignals();
    ~StationSignals();
    StationSignals(const StationSignals&) = delete;
    StationSignals& operator=(const StationSignals&) = delete;

    // How many SIGINT and SIGTERM arrived so far.
    int StopRequests() const;
    // Whether a SIGUSR1 arrived since the last call.
    bool TakeSummaryRequest();

    // Waits until `timeout` passes, a signal arrives, or Wake is called, whichever is first.
    void Wait(std::chrono::milliseconds timeout) const;
    // Ends a Wait of another thread; safe from any thread.
    void Wake() const;
};

}  // namespace cli
