#pragma once

// Loads an INI configuration file line by line, as the "Load" button does: into the table and
// the form state, or into a configuration value that keeps where each field came from.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_table.h"
#include "config/field_rules.h"
#include "config/form_input.h"
#include "config/form_state.h"
#include "config/ini_lines.h"
#include "config/refusal.h"
#include "config/sourced_configuration.h"
#include "platform/problem.h"

namespace config {

// One accepted value for the form: a text field's new text, or a choice list's index to select.
struct Assignment {
    FormField field = TextField::VendorId;
    std::string text;       // text fields
    int selectIndex = -1;   // choice lists; -1 for text fields
    std::int64_t line = 0;  // the file's line that gave it

    bool IsListSelection() const { return selectIndex >= 0; }
    // The same value for the same field, from whichever line.
    bool operator==(const Assignment& other) const {
        return field == other.field && text == other.text && selectIndex == other.selectIndex;
    }
};

struct LoadResult {
    // In file order; the dialog applies them one after the other.
    std::vector<Assignment> assignments;
    // At most one: the load stops at the first refusal; what came before it stays.
    std::optional<Refusal> refusal;
    // The line the refusal is about; 0 when the file could not be read at all.
    std::int64_t refusalLine = 0;
};

// Whether `key` is one of the nine keys, letter case aside.
bool IsIniKey(std::string_view key);

// The key as messages name it ("product_string" for "Product_String"); nothing for no key.
std::optional<std::string_view> CanonicalIniKey(std::string_view key);

// The form after Load has shown each accepted value in its field, one after the other.
FormInput FormAfterLoad(FormInput before, const std::vector<Assignment>& assignments);

// Erases the table, sets each accepted line's field (never undone) in `form` and writes it from
// there into the table, and seals the table on every path.
LoadResult LoadIniFile(const std::string& path, ConfigTable& table, FormState& form);

// The same from a stream opened for reading (standard input, say); null reads as a file that
// can't be opened.
LoadResult LoadIniStream(std::FILE* file, ConfigTable& table, FormState& form);

// The same from the file's whole text, already read.
LoadResult LoadIniText(std::string_view text, ConfigTable& table, FormState& form);

// Applies INI text line by line as Load does onto `sourced`, each value's origin {fileName, its
// line}. The problem (InputRefused) is Load's refusal, subject {fileName, the line}; the values
// of the lines before it stay.
platform::Result<void> LoadIniInto(std::string_view text, std::string_view fileName,
                                   SourcedConfiguration& sourced);

// Load's refusal of a file that can't be opened or read.
Refusal UnreadableIniRefusal();

}  // namespace config
