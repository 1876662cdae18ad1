#pragma once

// Loads an INI configuration file into the table and the form state, line by line, as the
// "Load" button does.

#include <optional>
#include <string>
#include <vector>

#include "config/config_table.h"
#include "config/field_rules.h"
#include "config/form_state.h"
#include "config/refusal.h"

namespace config {

// One accepted value for the form: a text field's new text, or a choice list's index to select.
struct Assignment {
    FormField field = TextField::VendorId;
    std::string text;      // text fields
    int selectIndex = -1;  // choice lists; -1 for text fields

    bool IsListSelection() const { return selectIndex >= 0; }
    bool operator==(const Assignment&) const = default;
};

struct LoadResult {
    // In file order; the dialog applies them one after the other.
    std::vector<Assignment> assignments;
    // At most one: the load stops at the first refusal; what came before it stays.
    std::optional<Refusal> refusal;
};

// Erases the table, applies the file at `path` line by line (never undone) to the table and
// `form`, and seals the table on every path. The flags in `form` are not touched.
LoadResult LoadIniFile(const std::string& path, ConfigTable& table, FormState& form);

}  // namespace config
