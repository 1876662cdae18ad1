/*
 * Maps the path "-" to standard input or output and any other path to a plain file, turning a
 * failed read into a Failure with exit 2 and a failed write into exit 7. Commands call
 * ClaimStandardOutput and RefuseStandardInputTwice before reading anything; WriteOutput repeats
 * the claim itself, so a direct write to "-" is still refused under --json.
 */
#include "cli/files.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "platform/whole_file.h"

namespace cli {

std::string Shown(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

std::optional<std::vector<std::uint8_t>> TryReadInput(const std::string& path,
                                                      std::error_code& error) {
    return path == "-" ? platform::ReadStandardInput(error) : platform::ReadWholeFile(path, error);
}

std::vector<std::uint8_t> ReadInput(const std::string& path) {
    std::error_code error;
    auto bytes = TryReadInput(path, error);
    if (!bytes) {
        throw Failure(ExitCode::InputRefused, Shown(path) + ": cannot read: " + error.message());
    }
    // The bytes are moved out of the optional, not copied.
    return std::move(*bytes);
}

void ClaimStandardOutput(const std::string& path, const Reporter& reporter) {
    if (path != "-") {
        return;
    }
    // Under --json standard output carries the event lines, so writing data there would mix the
    // two.
    if (reporter.Json()) {
        throw Failure(ExitCode::Usage,
                      "--json keeps standard output for its lines: name a file, not -, as the "
                      "output");
    }
    reporter.GiveStandardOutputToFile();
}

void RefuseStandardInputTwice(std::initializer_list<NamedInput> inputs) {
    // first points into the initializer_list, which lives for the whole call.
    const NamedInput* first = nullptr;
    for (const NamedInput& input : inputs) {
        if (input.path != "-") {
            continue;
        }
        // The error names the first two inputs that give "-"; any later one is not reached.
        if (first != nullptr) {
            throw Failure(ExitCode::Usage, std::string(first->option) + " and " + input.option +
                                               " both name -: standard input can feed only one "
                                               "of them");
        }
        first = &input;
    }
}

void WriteOutput(const std::string& path, std::span<const std::uint8_t> bytes,
                 const Reporter& reporter) {
    if (path == "-") {
        ClaimStandardOutput(path, reporter);
        std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        // The flush comes before the check so that a failure to deliver the bytes shows up in the
        // stream state.
        if (!std::cout) {
            throw Failure(ExitCode::OutputFailed, "standard output: cannot write");
        }
        return;
    }
    const platform::AtomicWriteResult result = platform::WriteFileAtomically(path, bytes);
    if (!result.Succeeded()) {
        throw Failure(ExitCode::OutputFailed, path + ": cannot write: " + result.Describe());
    }
}

void WriteOutput(const std::string& path, std::string_view text, const Reporter& reporter) {
    // The text's characters are viewed as bytes in place and written the same way.
    WriteOutput(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                reporter);
}

}  // namespace cli
