// Windows: a gang's programs are this program started again with CreateProcessW, each with
// pipes for its output that a thread apiece reads. The programs share this console, so Ctrl-C
// reaches each of them once by itself; a job object ends them if this process dies.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "cli/gang_children.h"
#include "cli/program_lines.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/windows_command_line.h"

namespace cli {
namespace {

constexpr int kNotStarted = 3;
// Exit codes from here up are the exceptions that ended a program (0xC0000005: access
// violation), which Windows gives as its exit code.
constexpr DWORD kFirstException = 0xC0000000;

// Set once Ctrl-C or Ctrl-Break reached the console: the programs stop by themselves, and this
// process only stops starting new ones and waits for theirs to end.
std::atomic<bool> stopping = false;

BOOL WINAPI NoteStop(DWORD) {
    stopping = true;
    return TRUE;
}

std::wstring CommandLineText(const std::vector<std::string>& arguments) {
    std::wstring line;
    for (const std::string& argument : arguments) {
        line += (line.empty() ? L"" : L" ") +
                platform::QuotedArgument(platform::PathFromUtf8(argument).wstring());
    }
    return line;
}

// A job whose programs end when its last handle closes: the programs of a gang that died.
class Job {
  public:
    Job() : handle(::CreateJobObjectW(nullptr, nullptr)) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (handle != nullptr) {
            ::SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits);
        }
    }
    ~Job() {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // A program not taken in still runs; it only outlives a gang that dies.
    void Take(HANDLE process) const {
        if (handle != nullptr) {
            ::AssignProcessToJobObject(handle, process);
        }
    }

  private:
    HANDLE handle;
};

// A program's standard streams: its input from NUL, its output and errors into pipes whose
// read ends stay here.
struct Streams {
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE reads[2] = {nullptr, nullptr};  // standard output, standard error
    HANDLE writes[2] = {nullptr, nullptr};

    // The program's ends inheritable, ours not; false if one can't be made.
    bool Open() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
        bool made = in != INVALID_HANDLE_VALUE;
        for (int stream = 0; made && stream < 2; ++stream) {
            made = ::CreatePipe(&reads[stream], &writes[stream], &inherit, 0) &&
                   ::SetHandleInformation(reads[stream], HANDLE_FLAG_INHERIT, 0);
        }
        return made;
    }
    void CloseProgramEnds() {
        for (HANDLE handle : {in, writes[0], writes[1]}) {
            if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
                ::CloseHandle(handle);
            }
        }
    }
    void CloseOurEnds() {
        for (HANDLE handle : reads) {
            if (handle != nullptr) {
                ::CloseHandle(handle);
            }
        }
    }
};

// This program again, suspended until it is in the job, with the streams and the arguments.
bool Launch(const std::vector<std::string>& commandLine, const Streams& streams,
            PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams.in;
    startup.hStdOutput = streams.writes[0];
    startup.hStdError = streams.writes[1];
    const std::wstring program = platform::ProgramFile().wstring();
    std::wstring line = CommandLineText(commandLine);
    return ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                            nullptr, nullptr, &startup, &process) != 0;
}

// The programs, the threads that read their output, and the one lock under which their lines
// are handed on and further programs are asked for, so that the callers' code runs one call at
// a time.
class Gang {
  public:
    explicit Gang(const LineSink& onLine) : onLine(onLine) {}
    ~Gang() {
        for (std::thread& reader : readers) {
            reader.join();
        }
        for (HANDLE process : processes) {
            if (process != nullptr) {
                ::CloseHandle(process);
            }
        }
    }
    Gang(const Gang&) = delete;
    Gang& operator=(const Gang&) = delete;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock(calls); }

    // Called with the lock held. Programs are started one at a time, and each one's ends of
    // its pipes are closed before the next starts: no program inherits another's pipe, which
    // would keep that pipe open past the other's end.
    void Start(const std::vector<std::string>& commandLine) {
        const std::size_t index = processes.size();
        processes.push_back(nullptr);
        Streams streams;
        PROCESS_INFORMATION process{};
        const bool started = streams.Open() && Launch(commandLine, streams, process);
        const DWORD error = ::GetLastError();
        streams.CloseProgramEnds();
        if (!started) {
            streams.CloseOurEnds();
            onLine(index, Stream::Err,
                   "morlind-cli: the program for the device can't be started (" +
                       platform::SystemErrorText(static_cast<int>(error)) + ")");
            return;
        }
        job.Take(process.hProcess);
        ::ResumeThread(process.hThread);
        ::CloseHandle(process.hThread);
        processes.back() = process.hProcess;
        Read(streams.reads[0], index, Stream::Out);
        Read(streams.reads[1], index, Stream::Err);
    }

    bool Running() const { return openStreams > 0; }
    std::size_t Started() const { return processes.size(); }

    // Once every stream has ended.
    std::vector<ChildEnd> Ends() {
        std::vector<ChildEnd> ends;
        for (HANDLE process : processes) {
            DWORD code = kNotStarted;
            if (process != nullptr) {
                ::WaitForSingleObject(process, INFINITE);
                ::GetExitCodeProcess(process, &code);
            }
            ends.push_back(End(code));
        }
        return ends;
    }

  private:
    static ChildEnd End(DWORD code) {
        if (code >= kFirstException) {
            return {static_cast<int>(code & 0xFF), fmt::format("0x{:08X}", code)};
        }
        return {static_cast<int>(code), ""};
    }

    // A thread hands on the stream's lines as they come, until the program and every program
    // it started have closed it.
    void Read(HANDLE pipe, std::size_t index, Stream stream) {
        ++openStreams;
        readers.emplace_back([this, pipe, index, stream] {
            ProgramLines lines;
            const auto hand = [&](const std::string& line) {
                const std::lock_guard lock(calls);
                onLine(index, stream, line);
            };
            char buffer[65536];
            DWORD got = 0;
            while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                lines.Take(std::string_view(buffer, got), hand);
            }
            lines.End(hand);
            ::CloseHandle(pipe);
            --openStreams;
        });
    }

    const LineSink& onLine;
    std::mutex calls;
    Job job;
    std::vector<HANDLE> processes;  // null for a program that could not be started
    std::vector<std::thread> readers;
    std::atomic<int> openStreams = 0;
};

}  // namespace

std::vector<ChildEnd> RunChildren(const std::vector<std::vector<std::string>>& commandLines,
                                  const LineSink& onLine, const Discover& discover,
                                  std::chrono::milliseconds every) {
    stopping = false;
    ::SetConsoleCtrlHandler(NoteStop, TRUE);
    std::vector<ChildEnd> ends;
    {
        Gang gang(onLine);
        {
            const auto lock = gang.Lock();
            for (const auto& commandLine : commandLines) {
                gang.Start(commandLine);
            }
        }
        // New programs while asked for; the run ends once every program started has ended and
        // at least one was.
        while (discover && !stopping && (gang.Started() == 0 || gang.Running())) {
            std::this_thread::sleep_for(every);
            const auto lock = gang.Lock();
            for (const auto& commandLine : discover()) {
                gang.Start(commandLine);
            }
        }
        ends = gang.Ends();
    }
    ::SetConsoleCtrlHandler(NoteStop, FALSE);
    return ends;
}

}  // namespace cli
