#pragma once

// Files read or replaced whole: the one place that reads a file into memory and the one place
// that replaces a file's content safely.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// The whole content of the plain file `path`; nothing, with `error` set, when it can't be opened
// (a folder, FIFO or device included, see OpenPlainFileForReading) or read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::error_code& error);

// All of standard input, to its end; nothing, with `error` set, when it can't be read.
std::optional<std::vector<std::uint8_t>> ReadStandardInput(std::error_code& error);

// The size of the plain file `path`; nothing when there is none or it can't be looked at.
std::optional<std::uint64_t> PlainFileSize(const std::string& path);

enum class AtomicWriteStep { Done, CreateTemporary, Write, Sync, Rename };

struct AtomicWriteResult {
    AtomicWriteStep failedStep = AtomicWriteStep::Done;
    int error = 0;  // the failed step's system error code (errno; GetLastError() on Windows)

    bool Succeeded() const { return failedStep == AtomicWriteStep::Done; }
    // "writing failed: No space left on device" and the like.
    std::string Describe() const;
};

// Replaces a file's content all at once: a temporary file beside it is written, synced and
// renamed over it, and the folder synced, so the file is at every moment either the old one
// whole or the new one whole. On failure the target is untouched and the temporary file is
// gone. A new file gets the usual mode (0666 less the umask); a replaced file keeps its mode;
// a symbolic link stays and the file it names is replaced. On Windows the temporary file is
// flushed (FlushFileBuffers) and moved over the target with MoveFileExW, replacing it and
// writing the move through to the disk.
AtomicWriteResult WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);
AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace platform
