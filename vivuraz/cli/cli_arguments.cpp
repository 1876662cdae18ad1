/*
 * Parses the words of vivuraz-sim's commands. SplitArguments sorts positional words from listed
 * options, and the other helpers check word counts, decimal ranges and the six version bytes. Each
 * mistake is reported by throwing UsageError, naming the command or value at fault.
 */
#include "vivuraz/cli/cli_arguments.h"

#include <algorithm>
#include <charconv>

namespace vivuraz::cli {
namespace {

bool Listed(std::initializer_list<std::string_view> list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

std::optional<std::uint8_t> HexByte(std::string_view text) {
    unsigned value = 0;
    // The limit of two digits keeps the value within 0xFF, so the narrowing cast loses nothing. A
    // sign such as "-1" or "+f" is refused by the checks after parsing.
    if (text.empty() || text.size() > 2) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

bool IsNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Arguments SplitArguments(std::string_view command, const std::vector<std::string>& words,
                         std::initializer_list<std::string_view> valued,
                         std::initializer_list<std::string_view> flags) {
    Arguments arguments;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!word.starts_with("--")) {
            arguments.words.push_back(word);
        } else if (Listed(flags, word)) {
            // Repeating a flag or valued option keeps one entry, holding the last value given.
            arguments.options[word] = "";
        } else if (!Listed(valued, word)) {
            throw UsageError(std::string(command) + ": unknown option '" + word + "'");
        } else if (i + 1 == words.size()) {
            throw UsageError(std::string(command) + ": " + word + " needs a value");
        } else {
            // The next word is consumed as the value without any check, so "--x" after a valued
            // option becomes its value.
            arguments.options[word] = words[++i];
        }
    }
    return arguments;
}

void ExpectWords(std::string_view command, const Arguments& arguments, std::size_t count,
                 std::string_view usage) {
    if (arguments.words.size() != count) {
        throw UsageError(std::string(command) + ": expected " + std::string(usage));
    }
}

std::int32_t ParseNumber(std::string_view what, std::string_view text, std::int64_t low,
                         std::int64_t high) {
    std::int64_t value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // An empty text, a '+' sign (from_chars takes only '-'), trailing characters or a value out of
    // range all get the same message, which names the range.
    if (text.empty() || error != std::errc() || end != last || value < low || value > high) {
        throw UsageError(std::string(what) + " must be a decimal number from " +
                         std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                         std::string(text) + "'");
    }
    return static_cast<std::int32_t>(value);
}

std::vector<std::uint8_t> ParseVersionBytes(const std::vector<std::string>& words) {
    std::vector<std::string> cells = words;
    // A single twelve-character word such as "0175000ab2ff" is cut into "01", "75", "00" and so
    // on. Any other single word stays one cell and then fails the byte check or the count check.
    if (words.size() == 1 && words[0].size() == 12) {
        cells.clear();
        for (std::size_t i = 0; i < 12; i += 2) {
            cells.push_back(words[0].substr(i, 2));
        }
    }
    std::vector<std::uint8_t> bytes;
    for (const std::string& cell : cells) {
        if (auto byte = HexByte(cell)) {
            bytes.push_back(*byte);
        } else {
            throw UsageError("version: '" + cell + "' is not a hexadecimal byte (00 to ff)");
        }
    }
    // The count is checked after every cell has parsed, so a bad cell is reported before a wrong
    // count.
    if (bytes.size() != 6) {
        throw UsageError("version: expected six hexadecimal bytes, such as 01 75 00 0a b2 ff");
    }
    return bytes;
}

}  // namespace vivuraz::cli
