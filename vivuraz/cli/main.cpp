// vivuraz-sim: looks at and controls the simulated controller behind libvivuraz.so.1.

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, on which it builds
#include <shellapi.h>
#endif

#include "vivuraz/cli/cli_arguments.h"
#include "vivuraz/cli/cli_commands.h"

namespace {

constexpr int kStateFailure = 1;
constexpr int kUsageFailure = 2;

// The message with its control characters as \xNN: it quotes words of the command line and
// file names, which must not move the cursor or recolour the terminal.
std::string Printable(const std::string& message) {
    std::string shown;
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char kDigits[] = "0123456789abcdef";
            shown += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
        } else {
            shown += c;
        }
    }
    return shown;
}

int Fail(int status, const std::string& message, bool pointToHelp) {
    std::cerr << "vivuraz-sim: " << Printable(message) << "\n";
    if (pointToHelp) {
        std::cerr << "Try 'vivuraz-sim --help'.\n";
    }
    return status;
}

#ifdef _WIN32
std::string Utf8(const wchar_t* wide) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.pop_back();  // the terminating null
    return text;
}

// Windows gives a program its words in UTF-16 and the code page's bytes in argv, which lose what
// the code page lacks: the words are taken wide and made UTF-8, the text the console is set to.
// Standard output carries raw bytes (dump), so it is binary: no LF becomes CR LF.
std::vector<std::string> CommandLineWords(int, char**) {
    ::SetConsoleOutputCP(CP_UTF8);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> words;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        words.push_back(Utf8(wide[i]));
    }
    ::LocalFree(wide);
    return words;
}
#else
std::vector<std::string> CommandLineWords(int argc, char** argv) {
    return {argv + 1, argv + argc};
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = CommandLineWords(argc, argv);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h" || words[0] == "help")) {
        std::cout << vivuraz::cli::HelpText();
        return 0;
    }
    try {
        vivuraz::cli::RunCommand(words, std::cout);
        std::cout.flush();
        if (!std::cout) {
            return Fail(kStateFailure, "cannot write to standard output", false);
        }
        return 0;
    } catch (const vivuraz::cli::UsageError& error) {
        return Fail(kUsageFailure, error.what(), true);
    } catch (const vivuraz::cli::StateError& error) {
        return Fail(kStateFailure, error.what(), false);
    } catch (const std::exception& error) {
        return Fail(kStateFailure, error.what(), false);
    }
}
