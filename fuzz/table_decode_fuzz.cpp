// Any 128 bytes as a configuration table read back from a device: decoding never fails; a table
// it finds no problem in, sealed, goes through an INI file and the commit back to the same
// bytes; and the field texts go to UTF-8 and back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_table.h"
#include "config/field_text.h"
#include "config/form_commit.h"
#include "config/form_state.h"
#include "config/ini_reader.h"
#include "config/ini_writer.h"
#include "config/table_decode.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzzsupport::Require;

void CheckFieldText(const config::FormInput& input) {
    for (const std::string* text :
         {&input.serialNumber, &input.manufacturerString, &input.productString}) {
        const config::FieldBytes back =
            config::FieldBytesFromText(config::TextFromFieldBytes(*text));
        const bool hasZero = text->find('\0') != std::string::npos;
        Require(back.refused.has_value() == hasZero, "a field byte had no character");
        if (!hasZero) {
            Require(back.bytes == *text, "a field text did not come back to its bytes");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < config::kConfigTableSize) {
        return 0;
    }
    fuzzsupport::WorkFolder();
    config::ConfigTable table;
    std::copy(data, data + config::kConfigTableSize, table.bytes.begin());
    const config::DecodedTable decoded = config::DecodeConfigTable(table);
    CheckFieldText(decoded.input);
    if (!decoded.problems.empty() || decoded.state != config::TableState::Sealed) {
        return 0;
    }
    const std::string ini = config::FormatIniFile(decoded.input);
    fuzzsupport::WriteFile("decoded.ini", reinterpret_cast<const std::uint8_t*>(ini.data()),
                           ini.size());
    config::ConfigTable loaded;
    config::FormState state = config::StartupFormState();
    const config::LoadResult load = config::LoadIniFile("decoded.ini", loaded, state);
    Require(!load.refusal, "an INI file written from a table without problems was refused");
    const config::FormCommit again = config::CommitForm(
        config::FormAfterLoad(config::BrowsedFormInput(), load.assignments), state);
    Require(again.Succeeded(), "the commit refused a table without problems");
    Require(again.table == table, "the table did not come back to its bytes");
    return 0;
}
