#include "cli/unit_thread.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace cli {

#ifdef _WIN32
// Windows delivers Ctrl-C on a thread of its own: nothing to block.
UnitThread::SignalsBlocked::SignalsBlocked() = default;
UnitThread::SignalsBlocked::~SignalsBlocked() = default;
#else
UnitThread::SignalsBlocked::SignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
}

UnitThread::SignalsBlocked::~SignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
#endif

}  // namespace cli
