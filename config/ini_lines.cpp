/*
 * Reads an INI source, either a C file or text in memory, character by character with CR LF folded
 * to LF. It hands out lines in pieces of at most kIniPieceLimit characters. SplitIniTokens then
 * takes a piece's first two tokens.
 */
#include "config/ini_lines.h"

namespace config {

int IniPieceReader::RawCharacter() {
    if (file != nullptr) {
        return std::getc(file);
    }
    if (position == text.size()) {
        return EOF;
    }
    // The unsigned char cast keeps a byte such as 0xFF apart from EOF (-1), as getc does.
    return static_cast<unsigned char>(text[position++]);
}

void IniPieceReader::PutBack(int c) {
    if (file != nullptr) {
        std::ungetc(c, file);
    } else {
        // Only called right after a character was read, so position is above 0.
        --position;
    }
}

int IniPieceReader::NextCharacter() {
    if (pending != EOF) {
        const int c = pending;
        pending = EOF;
        return c;
    }
    int c = RawCharacter();
    // A lone CR is returned as itself, and the character after it is given back to be read next.
    if (c == '\r') {
        int next = RawCharacter();
        if (next == '\n') {
            return '\n';
        }
        if (next != EOF) {
            PutBack(next);
        }
    }
    // getc's EOF means both end and error, so ferror tells them apart.
    if (c == EOF && file != nullptr && std::ferror(file)) {
        failed = true;
    }
    return c;
}

std::optional<std::string> IniPieceReader::Next() {
    std::string piece;
    for (;;) {
        const int c = NextCharacter();
        if (c == EOF) {
            // A last line without a line end still comes back, but a read error drops the partial
            // piece.
            if (failed || piece.empty()) {
                return std::nullopt;
            }
            return piece;
        }
        if (c == '\n') {
            return piece;
        }
        // For example, a 300-character line gives a 254-character piece and then a 46-character
        // piece.
        if (piece.size() == kIniPieceLimit) {
            // The piece is full and the line goes on: the rest is the next piece.
            pending = c;
            return piece;
        }
        piece.push_back(static_cast<char>(c));
    }
}

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '=';
}

std::string_view NextToken(std::string_view& rest) {
    std::size_t start = 0;
    while (start < rest.size() && IsSeparator(rest[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) {
        ++end;
    }
    std::string_view token = rest.substr(start, end - start);
    // The separators after the token stay in `rest` for the next call to skip.
    rest.remove_prefix(end);
    return token;
}

}  // namespace

IniTokens SplitIniTokens(std::string_view piece) {
    IniTokens tokens;
    tokens.key = NextToken(piece);
    tokens.value = NextToken(piece);
    return tokens;
}

}  // namespace config
