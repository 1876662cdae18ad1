/*
 * Converts INI file bytes into the one-byte-per-character text Load reads, and converts that text
 * back for writing. For UTF-8 input, IniTextForLoad drops a byte-order mark and cuts the text into
 * lines. Each line goes to LineBytes, which decodes it through FieldBytesFromText, and the first
 * refused line stops the load. IniFileText does the reverse for writing.
 */
#include "programming/ini_encoding.h"

#include <algorithm>

#include "config/field_text.h"
#include "config/ini_lines.h"
#include "config/ini_reader.h"
#include "programming/ini_warnings.h"

namespace programming {
namespace {

using platform::ProblemKind;
using platform::Subject;

// Where a refused line is: the file, its line and, when the line names one, its key.
Subject LineSubject(std::string_view fileName, std::int64_t line, std::string_view text) {
    // The key is only named when CanonicalIniKey accepts the line's first token, so a malformed
    // line is reported by file and line alone.
    Subject subject = Subject::OfFile(std::string(fileName), line);
    if (const auto key = config::CanonicalIniKey(config::SplitIniTokens(text).key)) {
        subject.field = std::string(*key);
    }
    return subject;
}

// One line of UTF-8 (its line end included) as one byte per character. Zero bytes are taken
// around, not decoded, since no character may be zero.
platform::Result<std::string> LineBytes(std::string_view line, std::int64_t lineNumber,
                                        std::string_view fileName) {
    std::string bytes;
    // The loop runs once more after the last zero byte, so "a\0b" decodes "a", keeps the zero,
    // then decodes "b"; a line without zeros is one piece, with zero equal to its length.
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t zero = std::min(line.find('\0', start), line.size());
        const config::FieldBytes piece =
            config::FieldBytesFromText(line.substr(start, zero - start));
        if (!piece.wellFormed) {
            return platform::Fail(ProblemKind::InputRefused,
                                  "the file is read as UTF-8, but this line is not valid UTF-8 "
                                  "(a Latin-1 file?)",
                                  LineSubject(fileName, lineNumber, line));
        }
        if (piece.refused) {
            return platform::Fail(ProblemKind::InputRefused,
                                  config::RefusedCharacterText(*piece.refused),
                                  LineSubject(fileName, lineNumber, line));
        }
        bytes += piece.bytes;
        if (zero < line.size()) {
            bytes += '\0';
        }
        start = zero + 1;
    }
    return bytes;
}

}  // namespace

platform::Result<std::string> IniTextForLoad(std::string_view fileText, IniEncoding encoding,
                                             std::string_view fileName) {
    if (encoding == IniEncoding::Latin1) {
        return std::string(fileText);
    }
    if (fileText.starts_with(kUtf8ByteOrderMark)) {
        fileText.remove_prefix(kUtf8ByteOrderMark.size());
    }
    std::string text;
    text.reserve(fileText.size());
    std::int64_t lineNumber = 1;
    for (std::size_t start = 0; start < fileText.size(); ++lineNumber) {
        // Each line keeps its '\n', and the last line, having no newline, ends at the text's end:
        // "a\nb" gives "a\n" then "b".
        const std::size_t end = std::min(fileText.find('\n', start), fileText.size() - 1) + 1;
        auto line = LineBytes(fileText.substr(start, end - start), lineNumber, fileName);
        // The first refused line ends the whole load, and none of the text is returned.
        if (!line) {
            return tl::unexpected(std::move(line.error()));
        }
        text += *line;
        start = end;
    }
    return text;
}

std::string IniFileText(std::string_view iniText, IniEncoding encoding) {
    return encoding == IniEncoding::Utf8 ? config::TextFromFieldBytes(iniText)
                                         : std::string(iniText);
}

}  // namespace programming
