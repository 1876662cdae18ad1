#include "config/ini_reader.h"

#include <cstdint>

#include "config/field_ops.h"
#include "config/field_rules.h"
#include "config/ini_lines.h"
#include "platform/c_file.h"

namespace config {

namespace {

constexpr std::string_view kSectionLine = "[usb_config]";
constexpr std::string_view kCantBeReaded = "The ini file can't be readed !";
constexpr std::string_view kInvalidFile = "The ini file is invalid !";

Refusal ErrorRefusal(std::string_view message) {
    return Refusal{std::string(message), RefusalCaption::Error, std::nullopt};
}

Refusal UnknownKeyRefusal(std::int64_t lineNumber) {
    return Refusal{
        "Configuration string of line " + std::to_string(lineNumber) + " in ini file is invalid !",
        RefusalCaption::Application, std::nullopt};
}

}  // namespace

bool IsIniKey(std::string_view key) {
    return CanonicalIniKey(key).has_value();
}

std::optional<std::string_view> CanonicalIniKey(std::string_view key) {
    if (const std::optional<FormField> field = FieldOfKey(key)) {
        return KeyOf(*field);
    }
    return std::nullopt;
}

namespace {

// Sets the line's field in `form` by Load's rules and writes it from there into the table; adds
// what the form shows: a number as its four upper-case digits, a text as written in the file.
std::optional<Refusal> ApplyKeyLine(const IniTokens& tokens, std::int64_t lineNumber,
                                    ConfigTable& table, FormState& form,
                                    std::vector<Assignment>& assignments) {
    const std::optional<FormField> field = FieldOfKey(tokens.key);
    if (!field) {
        return UnknownKeyRefusal(lineNumber);
    }
    if (auto set = SetField(form, tokens.key, tokens.value); !set) {
        return Refusal{std::move(set.error().detail), RefusalCaption::Error, *field};
    }
    StoreField(table, form, *field);
    if (const auto* text = std::get_if<TextField>(&*field)) {
        assignments.push_back({*field, ShownText(form, *text), -1, lineNumber});
    } else {
        const ChoiceRule& rule = RuleFor(std::get<ChoiceField>(*field));
        assignments.push_back({*field, "", *FindChoice(rule, tokens.value), lineNumber});
    }
    return std::nullopt;
}

// Reads the section line and then each key line, handing each to `applyLine`, until the end,
// a read error or the first refusal; `line` is then the line the load stopped at.
template <typename ApplyLine>
std::optional<Refusal> ReadInto(IniPieceReader& reader, const ApplyLine& applyLine,
                                std::int64_t& line) {
    line = 1;
    const std::optional<std::string> first = reader.Next();
    if (reader.Failed()) {
        return ErrorRefusal(kCantBeReaded);
    }
    if (!first || !EqualsIgnoringCase(SplitIniTokens(*first).key, kSectionLine)) {
        return ErrorRefusal(kInvalidFile);
    }
    for (std::int64_t lineNumber = 2;; ++lineNumber) {
        line = lineNumber;
        const std::optional<std::string> piece = reader.Next();
        if (!piece) {
            // A read error stops the load part-way, so say so instead of seeming complete.
            return reader.Failed() ? std::optional(ErrorRefusal(kCantBeReaded)) : std::nullopt;
        }
        // A zero byte can't stand in a field (it would end the text wherever the text goes as a
        // C string), so a line that holds one is refused as a whole, by its number.
        if (piece->find('\0') != std::string::npos) {
            return UnknownKeyRefusal(lineNumber);
        }
        const IniTokens tokens = SplitIniTokens(*piece);
        // An empty line, or one of nothing but spaces and equals signs, has no key: skipped.
        if (tokens.key.empty()) {
            continue;
        }
        if (auto refusal = applyLine(tokens, lineNumber)) {
            return refusal;
        }
    }
}

}  // namespace

FormInput FormAfterLoad(FormInput before, const std::vector<Assignment>& assignments) {
    for (const Assignment& assignment : assignments) {
        if (const auto* field = std::get_if<TextField>(&assignment.field)) {
            TextOf(before, *field) = assignment.text;
            continue;
        }
        switch (std::get<ChoiceField>(assignment.field)) {
            case ChoiceField::HighestSpeed:
                before.speedIndex = assignment.selectIndex;
                before.speedText = SpeedItemText(assignment.selectIndex);
                break;
            case ChoiceField::LanguageId:
                before.languageIndex = assignment.selectIndex;
                break;
            case ChoiceField::PowerMode:
                before.powerIndex = assignment.selectIndex;
                break;
        }
    }
    return before;
}

LoadResult LoadIniFile(const std::string& path, ConfigTable& table, FormState& form) {
    // Anything but a plain file can't be read as one: a FIFO would hold the load in the open
    // until some writer came, and a device such as /dev/zero never ends its first line.
    const platform::CFile file = platform::OpenPlainFileForReading(path);
    return LoadIniStream(file.get(), table, form);
}

namespace {

// Load on a reader, or on a file that can't be opened when there is none.
LoadResult Load(IniPieceReader* reader, ConfigTable& table, FormState& form) {
    LoadResult result;
    EraseConfigTable(table);
    std::int64_t line = 0;
    const auto applyLine = [&](const IniTokens& tokens, std::int64_t lineNumber) {
        return ApplyKeyLine(tokens, lineNumber, table, form, result.assignments);
    };
    result.refusal =
        reader == nullptr ? ErrorRefusal(kCantBeReaded) : ReadInto(*reader, applyLine, line);
    if (result.refusal) {
        result.refusalLine = line;
    }
    SealConfigTable(table);
    return result;
}

}  // namespace

LoadResult LoadIniStream(std::FILE* file, ConfigTable& table, FormState& form) {
    if (file == nullptr) {
        return Load(nullptr, table, form);
    }
    IniPieceReader reader(file);
    return Load(&reader, table, form);
}

LoadResult LoadIniText(std::string_view text, ConfigTable& table, FormState& form) {
    IniPieceReader reader(text);
    return Load(&reader, table, form);
}

platform::Result<void> LoadIniInto(std::string_view text, std::string_view fileName,
                                   SourcedConfiguration& sourced) {
    const auto applyLine = [&](const IniTokens& tokens,
                               std::int64_t lineNumber) -> std::optional<Refusal> {
        const std::optional<FormField> field = FieldOfKey(tokens.key);
        if (!field) {
            return UnknownKeyRefusal(lineNumber);
        }
        if (auto set = SetField(sourced.value, tokens.key, tokens.value); !set) {
            return Refusal{std::move(set.error().detail), RefusalCaption::Error, *field};
        }
        sourced.origins[FieldNumber(*field)] =
            platform::Subject::OfFile(std::string(fileName), lineNumber);
        return std::nullopt;
    };
    IniPieceReader reader(text);
    std::int64_t line = 0;
    if (auto refusal = ReadInto(reader, applyLine, line)) {
        return platform::Fail(platform::ProblemKind::InputRefused, std::move(refusal->message),
                              platform::Subject::OfFile(std::string(fileName), line));
    }
    return {};
}

Refusal UnreadableIniRefusal() {
    return ErrorRefusal(kCantBeReaded);
}

}  // namespace config
