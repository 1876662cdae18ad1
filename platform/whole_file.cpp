/*
 * Reads a plain file or standard input whole into bytes, reporting a failure as an errno-based
 * std::error_code. Both readers drain through ReadRest, while PlainFileSize only asks the file
 * system. Describe turns a failed write step and its code into a message.
 */
#include "platform/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/c_file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The rest of `file` from where it stands; nothing, with `error` set, when reading fails.
std::optional<std::vector<std::uint8_t>> ReadRest(std::FILE* file, std::error_code& error) {
    std::vector<std::uint8_t> bytes;
    // Reads 64 KiB at a time. A read shorter than the block means end of file or an error, which
    // ferror then tells apart.
    std::uint8_t block[65536];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        bytes.insert(bytes.end(), block, block + got);
        if (got < sizeof block) {
            break;
        }
    }
    if (std::ferror(file)) {
        // A failed read need not set errno, and a code of 0 would read as no error, so EIO is used
        // instead.
        error = {errno != 0 ? errno : EIO, std::generic_category()};
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::error_code& error) {
    const CFile file = OpenPlainFileForReading(path);
    if (!file) {
        error = {errno, std::generic_category()};
        return std::nullopt;
    }
    return ReadRest(file.get(), error);
}

std::optional<std::vector<std::uint8_t>> ReadStandardInput(std::error_code& error) {
    // errno is cleared first, so a value left by an earlier call is not reported as the read's
    // cause.
    errno = 0;
    return ReadRest(stdin, error);
}

std::optional<std::uint64_t> PlainFileSize(const std::string& path) {
    std::error_code error;
    // status follows symbolic links, so a link to a regular file gives that file's size. Folders,
    // devices and missing paths give nothing.
    const fs::file_status status = fs::status(PathFromUtf8(path), error);
    if (error || status.type() != fs::file_type::regular) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(PathFromUtf8(path), error);
    if (error) {
        return std::nullopt;
    }
    return size;
}

std::string AtomicWriteResult::Describe() const {
    const char* step = "failed";
    switch (failedStep) {
        case AtomicWriteStep::Done:
            return "done";
        case AtomicWriteStep::CreateTemporary:
            step = "creating a temporary file failed";
            break;
        case AtomicWriteStep::Write:
            step = "writing failed";
            break;
        case AtomicWriteStep::Sync:
            step = "storing on disk failed";
            break;
        case AtomicWriteStep::Rename:
            step = "replacing the file failed";
            break;
    }
    // Done has already returned without error text. A failedStep outside the listed steps reads
    // "failed: " followed by its code's text.
    return std::string(step) + ": " + SystemErrorText(error);
}

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view text) {
    // The text's characters are taken as bytes in place; nothing is converted or copied.
    return WriteFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace platform
