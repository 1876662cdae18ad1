#pragma once

// A Windows program gets its arguments as one command line, which the C runtime splits again
// with CommandLineToArgvW's rules; a program started with CreateProcessW must be handed each
// argument quoted so that it comes back whole.

#include <string>

namespace platform {

// One argument quoted as CommandLineToArgvW reads it back: in quotes, a quote escaped, and the
// backslashes before a quote (or the closing one) doubled.
inline std::wstring QuotedArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

}  // namespace platform
