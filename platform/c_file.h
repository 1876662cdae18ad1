#pragma once

// C standard I/O streams for the files the tool reads and writes whole: one closer, the plain
// file check that every reading open makes, and the size found by seeking.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct CFileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using CFile = std::unique_ptr<std::FILE, CFileCloser>;

// Opens `path` for binary reading when it names a plain file (a symbolic link to one
// included). Anything else is a file that can't be opened: a folder (which Linux would open and
// then read as nothing), a FIFO (whose open would wait for a writer), a device (which never
// ends). Null with errno set when refused or not opened; an empty path is never opened.
CFile OpenPlainFileForReading(const std::string& path);

// Opens `path` for binary writing, created or emptied. Null with errno set when not opened.
CFile OpenFileForWriting(const std::string& path);

// The stream's size, found by seeking to its end; the stream is back at its start afterwards.
std::optional<std::size_t> SizeBySeeking(std::FILE* file);

}  // namespace platform
