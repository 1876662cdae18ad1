/*
 * Scans INI text line by line for values Load accepts but may read differently than meant, and
 * collects each as an InputRefused problem. IniWarnings reads pieces with IniPieceReader and
 * splits each with SplitIniTokens. It then checks for dropped text, repeated keys and, through
 * TextWarnings, text-field values. OverrideWarnings reuses TextWarnings for the trailing-FF case
 * only, and TextRule, SequenceLength and IsMultiByteUtf8 serve those checks.
 */
#include "programming/ini_warnings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "config/field_rules.h"
#include "config/ini_lines.h"
#include "config/ini_reader.h"
#include "platform/text_format.h"

namespace programming {
namespace {

using platform::Problem;
using platform::ProblemKind;
using platform::Subject;

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The rule of a text field whose value is copied as it stands (not a 16-bit number).
const config::TextFieldRule* TextRule(std::string_view key) {
    const std::string lower = Lower(key);
    for (const config::TextFieldRule& rule : config::kTextFieldRules) {
        // Keys are compared lowercased and word rules are skipped, so only fields copied as text
        // get text warnings.
        if (rule.iniKey == lower && !rule.isWord) {
            return &rule;
        }
    }
    return nullptr;
}

// The length of the UTF-8 sequence that starts with `lead` (0: no lead byte).
std::size_t SequenceLength(unsigned char lead) {
    // 0xC0 and 0xC1 (overlong two-byte leads), continuation bytes 0x80 to 0xBF, and 0xF5 and above
    // all give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// A value's warnings as a field's text: UTF-8 read one byte per character (a file read as
// Latin-1), and a last ÿ.
void TextWarnings(std::string_view key, std::string_view value, const Subject& where,
                  IniEncoding encoding, std::vector<Problem>& warnings) {
    if (TextRule(key) == nullptr || value.empty()) {
        return;
    }
    Subject subject = where;
    subject.field = Lower(key);
    // The multi-byte check applies only to Latin-1 reading, because a file read as UTF-8 reaches
    // this point already as one byte per character.
    if (encoding == IniEncoding::Latin1 && IsMultiByteUtf8(value)) {
        warnings.push_back({ProblemKind::InputRefused, subject,
                            "the value is UTF-8 text, but INI files are read one byte per "
                            "character (Latin-1), so each of its multi-byte characters reaches "
                            "the device as two to four characters: save the file in Latin-1, or "
                            "read it as UTF-8 with --ini-encoding utf-8"});
    }
    // The empty case returned above, so back() always has a byte to read.
    if (static_cast<unsigned char>(value.back()) == 0xFF) {
        warnings.push_back({ProblemKind::InputRefused, subject,
                            "the value ends in the byte FF (ÿ in Latin-1), which also pads the "
                            "field, so the device reads the text back shorter than written"});
    }
}

// A piece of the file as a message quotes it: control characters, backslashes and bytes above
// 0x7F as \xNN, so that no line of a file can reach a terminal as a control sequence.
std::string Quoted(std::string_view bytes) {
    std::string quoted;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Escaping the backslash itself keeps a quoted backslash from looking like the start of an
        // escape.
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            quoted += platform::HexEscape(byte);
        } else {
            quoted += c;
        }
    }
    return quoted;
}

// The text of a piece after its value, as Load leaves it unread; "" when there is none.
std::string_view DroppedText(std::string_view piece, const config::IniTokens& tokens) {
    // tokens.value must view into piece, because its end is found by pointer distance from piece's
    // start. For "name=Brel com" the value "Brel" ends at 9, and the rest " com" loses its blanks
    // to give "com".
    const std::size_t valueEnd =
        static_cast<std::size_t>(tokens.value.data() + tokens.value.size() - piece.data());
    std::string_view rest = piece.substr(std::min(valueEnd, piece.size()));
    const std::size_t start = rest.find_first_not_of(" =");
    return start == std::string_view::npos ? std::string_view() : rest.substr(start);
}

}  // namespace

bool IsMultiByteUtf8(std::string_view bytes) {
    bool multiByte = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // A length of 0, or a sequence running past the end, makes the whole text not UTF-8,
        // whatever came before.
        const std::size_t length = SequenceLength(lead);
        if (length == 0 || i + length > bytes.size()) {
            return false;
        }
        // bytes[i + 1] exists here, since length is at least 2 and the bounds check above passed.
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        multiByte = true;
        i += length;
    }
    // Plain ASCII returns false. "été" as C3 A9 74 C3 A9 gives true, but as Latin-1 E9 74 E9 gives
    // false, since 74 is no continuation byte.
    return multiByte;
}

std::vector<Problem> IniWarnings(std::string_view iniText, std::string_view fileName,
                                 IniEncoding encoding) {
    std::vector<Problem> warnings;
    const std::string file(fileName);
    if (encoding == IniEncoding::Latin1 && iniText.starts_with(kUtf8ByteOrderMark)) {
        warnings.push_back({ProblemKind::InputRefused, Subject::OfFile(file, 1),
                            "the file starts with a UTF-8 byte-order mark (the bytes EF BB BF "
                            "that some editors put first), so its first line is not the section "
                            "line [usb_config] to Load: save it without the mark, or read the "
                            "file as UTF-8 with --ini-encoding utf-8, which skips the mark"});
    }
    config::IniPieceReader reader(iniText);
    std::map<std::string, std::int64_t> seen;  // each key's first line
    // The first piece is taken as the section line without a check, and line numbers count from 2
    // because each later piece is taken as one line.
    reader.Next();                             // the section line
    for (std::int64_t line = 2;; ++line) {
        const std::optional<std::string> piece = reader.Next();
        if (!piece) {
            break;
        }
        const config::IniTokens tokens = config::SplitIniTokens(*piece);
        if (tokens.key.empty() || !config::IsIniKey(tokens.key)) {
            continue;  // Load skips it or refuses it
        }
        Subject where = Subject::OfFile(file, line);
        where.field = Lower(tokens.key);
        if (const std::string_view dropped = DroppedText(*piece, tokens); !dropped.empty()) {
            warnings.push_back(
                {ProblemKind::InputRefused, where,
                 fmt::format("only \"{}\" is read: a value ends at a blank or =, and the rest of "
                             "the line (\"{}\") is dropped",
                             Quoted(tokens.value), Quoted(dropped))});
        }
        // emplace keeps the first line of a key, so a third repeat still names the first line, not
        // the second.
        const auto [first, added] = seen.emplace(where.field, line);
        if (!added) {
            warnings.push_back({ProblemKind::InputRefused, where,
                                fmt::format("the key is given again (first on line {}): this "
                                            "last value counts",
                                            first->second)});
        }
        // TextWarnings sets the subject's field itself from the key.
        TextWarnings(tokens.key, tokens.value, Subject::OfFile(file, line), encoding, warnings);
    }
    return warnings;
}

std::vector<Problem> OverrideWarnings(std::span<const FieldOverride> overrides) {
    std::vector<Problem> warnings;
    for (const FieldOverride& override : overrides) {
        if (TextRule(override.key) != nullptr && !override.value.empty() &&
            static_cast<unsigned char>(override.value.back()) == 0xFF) {
            // Only the last byte is passed, and as UTF-8, so the multi-byte check is skipped: only
            // the trailing-FF warning can result, at most one per override.
            TextWarnings(override.key, override.value.substr(override.value.size() - 1),
                         Subject::OfFile(override.origin), IniEncoding::Utf8, warnings);
        }
    }
    return warnings;
}

}  // namespace programming
