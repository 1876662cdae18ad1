/*
 * Runs a program as a child process with its standard streams on pipes or, for BackgroundProgram,
 * on files. RunProgram forks, execs the program with the pipe ends on descriptors 0 to 2, feeds
 * input and drains both outputs with poll until the child closes them, then reaps it.
 * BackgroundProgram keeps the child's pid for Wait, Kill and the destructor.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace testsupport {
namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int ends[2];
    // Close-on-exec keeps pipe ends out of the executed program except the dup2 copies on 0 to 2,
    // so closing the parent's write end gives the child end of input.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return {ends[0], ends[1]};
}

// Runs in the forked child; execv takes a path, not a name searched on PATH, and its failure shows
// as exit code 127.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& arguments,
                            const Pipe& in, const Pipe& out, const Pipe& err) {
    ::dup2(in.read, STDIN_FILENO);
    ::dup2(out.write, STDOUT_FILENO);
    ::dup2(err.write, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Feeds `input` and drains both outputs at once, so that neither side waits on a full pipe.
void Exchange(const std::string& input, int in, int out, int err, ProgramResult& result) {
    std::size_t fed = 0;
    // Empty input closes the child's standard input at once, so it reads end of file; -1 takes the
    // slot out of poll, which ignores negative descriptors.
    if (input.empty()) {
        ::close(in);
        in = -1;
    }
    while (out >= 0 || err >= 0) {
        pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) {
            break;
        }
        char chunk[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out : err;
            if (fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                const ssize_t got = ::read(fd, chunk, sizeof chunk);
                if (got <= 0) {
                    ::close(fd);
                    fd = -1;
                } else {
                    (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(got));
                }
            }
        }
        if (in >= 0 && (fds[2].revents & (POLLOUT | POLLERR)) != 0) {
            // Partial writes advance `fed` over rounds; a failed write, which SIGPIPE being
            // ignored makes possible, or the last byte closes the child's input.
            const ssize_t put = ::write(in, input.data() + fed, input.size() - fed);
            fed += put > 0 ? static_cast<std::size_t>(put) : 0;
            if (put < 0 || fed == input.size()) {
                ::close(in);
                in = -1;
            }
        }
    }
    if (in >= 0) {
        ::close(in);
    }
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input) {
    const Pipe in = MakePipe();
    const Pipe out = MakePipe();
    const Pipe err = MakePipe();
    std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
    const pid_t child = ::fork();
    if (child == 0) {
        ExecChild(program, arguments, in, out, err);
    }
    ::close(in.read);
    ::close(out.write);
    ::close(err.write);
    ProgramResult result;
    // The parent's copies of the child's ends are closed first, else its own write ends would keep
    // the outputs from ever reaching end of file.
    Exchange(input, in.write, out.read, err.read, result);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& outFile, const std::string& errFile) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid = ::fork();
    if (pid == 0) {
        ExecChild(program, arguments, {in, -1}, {-1, out}, {-1, err});
    }
    ::close(out);
    ::close(err);
    ::close(in);
}

BackgroundProgram::~BackgroundProgram() {
    if (pid > 0) {
        Kill(SIGKILL);
        Wait();
    }
}

// Once reaped, pid becomes -1, so a second Wait returns -1 and Kill and the destructor do nothing;
// a SIGKILL gives 128 + 9 = 137.
int BackgroundProgram::Wait() {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;  // reaped already
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void BackgroundProgram::Kill(int signal) {
    if (pid > 0) {
        ::kill(pid, signal);
    }
}

}  // namespace testsupport
