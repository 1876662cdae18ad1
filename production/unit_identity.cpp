/*
 * Turns a configuration table into the identity a unit's row stores, and parses that text back.
 * IdentityOf decodes the table into field texts plus per-field problems. StoredIdentity writes
 * them as one JSON object, adding "problems" only when there is at least one. ReadStoredIdentity
 * parses without throwing and gives none for anything but a JSON object.
 */
#include "production/unit_identity.h"

#include "config/table_decode.h"
#include "programming/table_fields.h"

namespace production {

UnitIdentity IdentityOf(const config::ConfigTable& table) {
    const config::DecodedTable decoded = config::DecodeConfigTable(table);
    UnitIdentity identity;
    identity.fields = programming::FieldTexts(decoded);
    for (const config::FieldProblem& problem : decoded.problems) {
        identity.problems.emplace_back(problem.key, problem.problem);
    }
    return identity;
}

std::string StoredIdentity(const UnitIdentity& identity) {
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [key, value] : identity.fields) {
        stored[key] = value;
    }
    if (!identity.problems.empty()) {
        nlohmann::json problems = nlohmann::json::object();
        for (const auto& [key, why] : identity.problems) {
            problems[key] = why;
        }
        stored["problems"] = problems;
    }
    // A field's text is UTF-8 already; a byte that is not (none should be) is replaced, never
    // lost with the whole row.
    return stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> ReadStoredIdentity(std::string_view stored) {
    // With exceptions off, bad text yields a discarded value instead of throwing; valid JSON that
    // is not an object, such as an array, is rejected too.
    nlohmann::json parsed = nlohmann::json::parse(stored, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace production
