#pragma once

// A unit's operation on a thread of its own, so that the thread that started it stays free to
// show its progress and answer signals. The thread takes no signal: they all reach the others.

#include <optional>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

#include "production/unit_operation.h"

namespace cli {

class UnitThread {
  public:
    // Starts the unit; `ended` (a cheap, thread-safe call such as a wake-up) runs on the unit's
    // thread once its report is there.
    template <typename Ended>
    UnitThread(production::UnitOperation& operation, Ended ended) {
        const SignalsBlocked blocked;
        worker = std::thread([this, &operation, ended] {
            report = operation.Run();
            ended();
        });
    }
    ~UnitThread() { Join(); }
    UnitThread(const UnitThread&) = delete;
    UnitThread& operator=(const UnitThread&) = delete;

    // The report, once the unit's progress says it is done.
    production::UnitReport Report() {
        Join();
        return *report;
    }

  private:
    // Blocks SIGINT, SIGTERM and SIGUSR1 in this thread while it lives (a new thread inherits
    // the mask).
    struct SignalsBlocked {
        SignalsBlocked();
        ~SignalsBlocked();
        SignalsBlocked(const SignalsBlocked&) = delete;
        SignalsBlocked& operator=(const SignalsBlocked&) = delete;

#ifndef _WIN32
      private:
        sigset_t previous;
#endif
    };

    void Join() {
        if (worker.joinable()) {
            worker.join();
        }
    }

    std::optional<production::UnitReport> report;
    std::thread worker;
};

}  // namespace cli
