/*
 * Starts one child process per command line, each running this program again with standard output
 * and standard error on pipes and standard input on /dev/null. It then polls every open pipe and
 * hands each whole line to the sink under the child's index, until all pipes are closed. SIGINT
 * and SIGTERM are caught while the children run and passed on to every started child. Discovery
 * runs in each poll round, at the given interval, until a signal arrives. Children are reaped only
 * after their pipes close, and their ends come back in start order.
 */
#include "cli/gang_children.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "cli/program_lines.h"

namespace cli {
namespace {

// The signal that reached this process last and is not passed on yet.
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void NoteSignal(int signal) {
    // Only the number is stored; two signals before PassOnSignal runs leave only the later one.
    pendingSignal = signal;
}

constexpr std::array kPassedOn = {SIGINT, SIGTERM};
// The exit status recorded for a program that never got to run its command.
constexpr int kNotStarted = 3;

struct Child {
    pid_t pid = -1;
    // Read ends of the two pipes, each set to -1 once closed.
    std::array<int, 2> fds = {-1, -1};  // standard output, standard error
    std::array<ProgramLines, 2> lines;
    ChildEnd end;
};

// While the programs run: the signals passed on are caught here and blocked but in ppoll(), so
// that none arrives between the look at pendingSignal and the wait.
class SignalsPassedOn {
  public:
    // The handlers are installed and the old ones saved, then both signals are blocked; unblocked
    // keeps the mask from before the block, and ppoll applies it only for the length of its wait.
    SignalsPassedOn() {
        sigset_t passed;
        sigemptyset(&passed);
        struct sigaction action {};
        action.sa_handler = NoteSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
            sigaddset(&passed, kPassedOn[i]);
            sigaction(kPassedOn[i], &action, &previous[i]);
        }
        sigprocmask(SIG_BLOCK, &passed, &unblocked);
    }
    ~SignalsPassedOn() {
        // The mask is restored while NoteSignal is still installed, so a signal still pending is
        // only noted, not handed to the earlier handler.
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
            sigaction(kPassedOn[i], &previous[i], nullptr);
        }
    }
    SignalsPassedOn(const SignalsPassedOn&) = delete;
    SignalsPassedOn& operator=(const SignalsPassedOn&) = delete;

    const sigset_t& Unblocked() const { return unblocked; }

  private:
    sigset_t unblocked;
    std::array<struct sigaction, kPassedOn.size()> previous{};
};

void PassOnSignal(const std::vector<Child>& children) {
    const int signal = pendingSignal;
    if (signal == 0) {
        return;
    }
    // The signal is reset before it is forwarded, so each arrival reaches the children once.
    pendingSignal = 0;
    for (const Child& child : children) {
        if (child.pid > 0) {
            ::kill(child.pid, signal);
        }
    }
}

// In the new process, between fork and exec: async-signal-safe calls only.
[[noreturn]] void BecomeChild(char* const* argv, const std::array<int, 2>& writeEnds, pid_t parent,
                              const sigset_t& unblocked) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the gang ended before prctl took effect, no death signal would ever come, so a parent
    // that has changed already means exit at once.
    if (::getppid() != parent) {
        ::_exit(kNotStarted);  // the gang is gone already
    }
    // The pipe ends are close-on-exec, so after exec the child keeps only the copies placed on
    // descriptors 1 and 2.
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(writeEnds[0], 1) < 0 ||
        ::dup2(writeEnds[1], 2) < 0) {
        ::_exit(kNotStarted);
    }
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    ::execv("/proc/self/exe", argv);
    // Reached only when execv fails; the line goes to the pipe and starts with "morlind-cli: ", so
    // the parent records it as the device's error.
    constexpr char kFailed[] = "morlind-cli: this program can't be run again for the device\n";
    [[maybe_unused]] const ssize_t told = ::write(2, kFailed, sizeof kFailed - 1);
    ::_exit(kNotStarted);
}

Child Start(const std::vector<std::string>& commandLine, const sigset_t& unblocked,
            const LineSink& onLine, std::size_t index) {
    Child child;
    std::array<int, 2> writeEnds = {-1, -1};
    for (std::size_t stream = 0; stream < 2; ++stream) {
        int ends[2];
        // If a pipe can't be made, the loop stops and no fork happens; any ends already made are
        // closed below.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            break;
        }
        child.fds[stream] = ends[0];
        writeEnds[stream] = ends[1];
    }
    std::vector<char*> argv;
    for (const std::string& argument : commandLine) {
        // argv points into the strings of commandLine, which outlive the fork; the child uses them
        // from its own copy of memory.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    if (writeEnds[0] >= 0 && writeEnds[1] >= 0) {
        const pid_t parent = ::getpid();
        child.pid = ::fork();
        if (child.pid == 0) {
            BecomeChild(argv.data(), writeEnds, parent, unblocked);
        }
    }
    // errno is read right after a failed pipe2 or fork; it is used only when no child was started.
    const std::string reason = std::strerror(errno);
    // The parent closes its write ends so that a read sees the end of the stream once the child
    // and its descendants are gone.
    for (const int end : writeEnds) {
        if (end >= 0) {
            ::close(end);
        }
    }
    // A child that never started reports one error line, keeps exit 3 as its end, and closes its
    // read ends so they are never polled.
    if (child.pid < 0) {
        onLine(index, Stream::Err,
               "morlind-cli: the program for the device can't be started (" + reason + ")");
        child.end.exitCode = kNotStarted;
        for (int& fd : child.fds) {
            if (fd >= 0) {
                ::close(fd);
            }
            fd = -1;
        }
    }
    return child;
}

// Reads what is there; hands on each whole line, and the rest at the end of the stream. False
// at the end.
bool Drain(Child& child, std::size_t stream, std::size_t index, const LineSink& onLine) {
    char buffer[65536];
    const ssize_t got = ::read(child.fds[stream], buffer, sizeof buffer);
    // An interrupted read leaves the stream open for the next round.
    if (got < 0 && errno == EINTR) {
        return true;
    }
    const Stream which = stream == 0 ? Stream::Out : Stream::Err;
    const auto hand = [&](const std::string& line) { onLine(index, which, line); };
    // Both 0 (end of stream) and any other read error end the stream; a last line without a
    // newline is still handed on.
    if (got <= 0) {
        child.lines[stream].End(hand);
        return false;
    }
    child.lines[stream].Take(std::string_view(buffer, static_cast<std::size_t>(got)), hand);
    return true;
}

ChildEnd Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        // For example, SIGKILL (9) gives status 137 and the name "SIGKILL"; a signal with no known
        // name is shown by its number.
        return {128 + WTERMSIG(status),
                name != nullptr ? std::string("SIG") + name : std::to_string(WTERMSIG(status))};
    }
    return {WEXITSTATUS(status), ""};
}

}  // namespace

std::vector<ChildEnd> RunChildren(const std::vector<std::vector<std::string>>& commandLines,
                                  const LineSink& onLine, const Discover& discover,
                                  std::chrono::milliseconds every) {
    const SignalsPassedOn signals;
    std::vector<Child> children;
    const auto start = [&](const std::vector<std::string>& commandLine) {
        children.push_back(Start(commandLine, signals.Unblocked(), onLine, children.size()));
    };
    for (const auto& commandLine : commandLines) {
        start(commandLine);
    }
    bool discovering = static_cast<bool>(discover);
    // The interval is split into seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
    const timespec interval = {static_cast<time_t>(every.count() / 1000),
                               static_cast<long>(every.count() % 1000) * 1'000'000};
    for (;;) {
        if (discovering) {
            for (const auto& commandLine : discover()) {
                start(commandLine);
            }
        }
        std::vector<pollfd> watched;
        std::vector<std::pair<std::size_t, std::size_t>> owners;  // child, stream
        for (std::size_t i = 0; i < children.size(); ++i) {
            for (std::size_t stream = 0; stream < 2; ++stream) {
                if (children[i].fds[stream] >= 0) {
                    watched.push_back({children[i].fds[stream], POLLIN, 0});
                    owners.emplace_back(i, stream);
                }
            }
        }
        // Without discovery, the loop ends when no pipe is left open; with discovery, it ends once
        // children have started and all their pipes are closed, and it keeps waiting while there
        // are none.
        if (watched.empty() && (!discovering || !children.empty())) {
            break;
        }
        // The wait has a timeout only while discovering; the signals can arrive only inside ppoll,
        // where the saved mask is applied.
        const int ready = ::ppoll(watched.data(), watched.size(), discovering ? &interval : nullptr,
                                  &signals.Unblocked());
        // After the first signal, discovery stops for good and no new program is started.
        if (pendingSignal != 0) {
            discovering = false;  // stopping: no program is started any more
        }
        PassOnSignal(children);
        // When ppoll fails, for example because a signal interrupted it, ready is negative and no
        // pipe is read in that round.
        for (std::size_t w = 0; ready > 0 && w < watched.size(); ++w) {
            if (watched[w].revents == 0) {
                continue;
            }
            const auto [i, stream] = owners[w];
            if (!Drain(children[i], stream, i, onLine)) {
                ::close(children[i].fds[stream]);
                children[i].fds[stream] = -1;
            }
        }
    }
    std::vector<ChildEnd> ends;
    for (Child& child : children) {
        // A child that never started keeps the end recorded in Start; every other child is waited
        // for.
        ends.push_back(child.pid > 0 ? Reap(child.pid) : child.end);
        child.pid = -1;
    }
    return ends;
}

}  // namespace cli
