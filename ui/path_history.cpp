#include "ui/path_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/c_file.h"
#include "platform/whole_file.h"

namespace ui {
namespace {

// Every line the history is written with ends like this, as text files of this tool do.
constexpr std::string_view kLineEnd = "\r\n";

// The next line of the file without its line feed; nothing at the end of the file. A CR before
// the LF is dropped; a last line without a line end is taken as it stands.
std::optional<std::string> NextLine(std::FILE* file) {
    std::string line;
    int c = 0;
    while ((c = std::getc(file)) != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF && line.empty()) {
        return std::nullopt;
    }
    if (c == '\n' && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// The file's first lines, at most a history's worth, without their line ends; nothing when the
// file can't be opened for reading (a folder of that name included).
std::optional<std::vector<std::string>> ReadHistoryLines(const std::string& historyName) {
    const platform::CFile in = platform::OpenPlainFileForReading(historyName);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    while (lines.size() < kPathHistoryLength) {
        std::optional<std::string> line = NextLine(in.get());
        if (!line) {
            break;
        }
        lines.push_back(std::move(*line));
    }
    return lines;
}

// Creates the file empty when it is missing; an existing file keeps its content.
void CreateIfMissing(const std::string& historyName) {
    std::ofstream(historyName, std::ios::app);
}

// A path is written as one line, so it can't itself hold a line end.
bool IsRecordable(const std::string& path) {
    return !path.empty() && path.find_first_of("\r\n") == std::string::npos;
}

std::string FormatHistory(const std::string& path, const std::vector<std::string>& oldLines) {
    std::string content = path;
    content += kLineEnd;
    std::size_t written = 1;
    bool droppedOldCopy = false;
    for (const std::string& line : oldLines) {
        if (written == kPathHistoryLength) {
            break;
        }
        if (!droppedOldCopy && line == path) {
            droppedOldCopy = true;
            continue;
        }
        content += line;
        content += kLineEnd;
        ++written;
    }
    return content;
}

// Whether the history file can be opened for writing. A history that the user made read-only
// stays as it is.
bool IsWritable(const std::string& historyName) {
    const int fd = ::open(historyName.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

std::optional<PathHistory> ReadPathHistory(const std::string& historyName) {
    std::optional<std::vector<std::string>> lines = ReadHistoryLines(historyName);
    if (!lines) {
        CreateIfMissing(historyName);
        return std::nullopt;
    }
    PathHistory history;
    std::move(lines->begin(), lines->end(), history.begin());
    return history;
}

void UpdatePathHistory(std::string path, const std::string& historyName) {
    if (!IsRecordable(path)) {
        return;
    }
    // A history that can't be read counts as empty; creating it first gives the new file the
    // permissions any new file of this user gets.
    std::optional<std::vector<std::string>> oldLines = ReadHistoryLines(historyName);
    if (!oldLines) {
        CreateIfMissing(historyName);
        oldLines.emplace();
    }
    if (!IsWritable(historyName)) {
        return;
    }
    // Replaced in one step, keeping the file's permissions: a failure leaves the old history.
    platform::WriteFileAtomically(historyName, FormatHistory(path, *oldLines));
}

bool CountBrowse(std::int32_t& browseCount) {
    if (browseCount < 0) {
        browseCount = 0;
    }
    const bool dropFifth = browseCount >= static_cast<std::int32_t>(kPathHistoryLength);
    // Counts on like the 32-bit counter it is, wrapping instead of overflowing; the guard above
    // then starts it again at 0.
    browseCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(browseCount) + 1U);
    return dropFifth;
}

}  // namespace ui
