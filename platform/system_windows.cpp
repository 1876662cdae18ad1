// Windows: the machine and process calls, the wide command line and the known folders.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// clang-format off: shellapi.h and shlobj.h need windows.h first
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <cstdio>

#include "platform/path.h"
#include "platform/system.h"

namespace platform {

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    // On success size holds the name's length without its terminator, so the wide string takes
    // exactly the name.
    if (!::GetComputerNameW(name, &size) || size == 0) {
        return "unknown";
    }
    return Utf8FromPath(std::wstring(name, size));
}

std::int64_t ProcessId() {
    return ::GetCurrentProcessId();
}

bool ProcessMayRun(std::int64_t pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // No such process; any other refusal (another user's) means it may run.
        return ::GetLastError() != ERROR_INVALID_PARAMETER;
    }
    // A zero timeout only samples the handle, which stays unsignalled (WAIT_TIMEOUT) while the
    // process runs.
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

std::filesystem::path ProgramFile() {
    // 32768 wide characters cover the longest path Windows allows. The string is then cut to the
    // length written, which is 0 on failure.
    std::wstring file(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
    file.resize(length);
    return file;
}

std::filesystem::path ProgramFolder() {
    return ProgramFile().parent_path();
}

std::filesystem::path UserDataFolder() {
    wchar_t* folder = nullptr;
    std::filesystem::path found;
    // The shell allocates the folder string, and CoTaskMemFree runs whatever the result. When the
    // lookup fails, the current folder is returned instead.
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) == S_OK) {
        found = folder;
    }
    ::CoTaskMemFree(folder);
    return found.empty() ? std::filesystem::path(L".") : found;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    // Messages in UTF-8 show as such in a console window.
    ::SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    // The arguments are split again from the wide command line, so argc and argv are used only
    // when that split fails. The array is freed with LocalFree once copied.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8FromPath(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

std::string SystemErrorText(int code) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the message and stores its address
    // through this argument, hence the pointer cast. With no message, length is 0 and the text
    // comes out empty.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    ::LocalFree(text);
    // A trailing period, blanks and line break are trimmed so the text fits inside a longer
    // sentence, as in Describe's messages. A code without any text reads "error N".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : Utf8FromPath(message);
}

}  // namespace platform
