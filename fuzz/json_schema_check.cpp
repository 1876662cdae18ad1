/*
 * Checks a JSON value against a JSON Schema read from a file, returning an empty text when it fits
 * and otherwise the first problem found, prefixed with the member path such as "/bytes/3". Check
 * handles boolean schemas and $ref, then CheckKeywords tests type, const and enum. After those,
 * objects go to CheckObject and everything else to CheckScalar. CheckCombined runs allOf, anyOf,
 * oneOf and if/then/else only once those pass. Resolved references and compiled patterns are
 * cached in maps filled from const methods, so repeated checks reuse them, and AddEvaluated walks
 * the same keywords to collect the member names that unevaluatedProperties allows.
 */
#include "fuzz/json_schema_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace fuzzsupport {
namespace {

using json = nlohmann::json;

// The value's type as the schema names it; a number with no fraction is an integer.
std::string TypeName(const json& value) {
    // A float such as 3.0 counts as an integer, while NaN and infinities stay "number".
    switch (value.type()) {
        case json::value_t::object:
            return "object";
        case json::value_t::array:
            return "array";
        case json::value_t::string:
            return "string";
        case json::value_t::boolean:
            return "boolean";
        case json::value_t::null:
            return "null";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer";
        case json::value_t::number_float: {
            const double number = value.get<double>();
            return std::isfinite(number) && std::floor(number) == number ? "integer" : "number";
        }
        // Any other kind, such as a discarded value, gets a name that no type keyword matches.
        default:
            return "";
    }
}

bool HasType(const json& value, const std::string& type) {
    const std::string name = TypeName(value);
    // So 5 passes "number", while 5.5 fails "integer".
    return name == type || (type == "number" && name == "integer");
}

bool HasAnyType(const json& value, const json& types) {
    // The type keyword may be one name or an array of names, any one of which suffices.
    if (types.is_string()) {
        return HasType(value, types.get<std::string>());
    }
    for (const json& type : types) {
        if (HasType(value, type.get<std::string>())) {
            return true;
        }
    }
    return false;
}

// The keyword's value, or null (which iterates as empty) when the schema has no such keyword;
// looked up rather than copied, as the checker runs for every event of every input.
const json& Keyword(const json& schema, const char* name) {
    // Static so that the reference returned for an absent keyword outlives the call.
    static const json kNone;
    const auto found = schema.find(name);
    return found == schema.end() ? kNone : *found;
}

// Paths grow from the root's empty path: a member name gives "/name", and an array item adds its
// index, as in "/bytes/3".
std::string Member(const std::string& where, const std::string& name) {
    return where + "/" + name;
}

}  // namespace

JsonSchemaCheck JsonSchemaCheck::FromFile(const std::string& path) {
    std::ifstream file(path);
    json schema = json::parse(file, nullptr, false);
    // A missing file also ends here, as an unopened stream parses as discarded.
    if (schema.is_discarded()) {
        std::fprintf(stderr, "fuzz set-up: the schema %s can't be read as JSON\n", path.c_str());
        std::abort();
    }
    return JsonSchemaCheck(std::move(schema));
}

std::string JsonSchemaCheck::Problem(const json& value) const {
    return Check(root, value, "");
}

const json& JsonSchemaCheck::Resolve(const std::string& reference) const {
    // Only references into this schema: "#/$defs/NAME". Each is looked up once: the checker
    // runs for every event of every input.
    auto found = references.find(reference);
    if (found == references.end()) {
        // The leading '#' is dropped, leaving the JSON pointer "/$defs/NAME", and at() throws when
        // it names nothing. The stored address points into root, which none of these methods
        // change.
        found =
            references.emplace(reference, &root.at(json::json_pointer(reference.substr(1)))).first;
    }
    return *found->second;
}

const std::regex& JsonSchemaCheck::Pattern(const std::string& pattern) const {
    auto found = patterns.find(pattern);
    if (found == patterns.end()) {
        // Compiled once per pattern text, with the ECMAScript grammar.
        found = patterns.emplace(pattern, std::regex(pattern, std::regex::ECMAScript)).first;
    }
    return found->second;
}

std::string JsonSchemaCheck::Check(const json& schema, const json& value,
                                   const std::string& where) const {
    if (schema.is_boolean()) {
        // A true schema accepts anything, and a false one accepts nothing.
        return schema.get<bool>() ? "" : where + ": no value is allowed here";
    }
    if (schema.contains("$ref")) {
        // The referenced schema must pass first; this schema's other keywords still apply after
        // it.
        if (std::string problem = Check(Resolve(schema["$ref"]), value, where); !problem.empty()) {
            return problem;
        }
    }
    return CheckKeywords(schema, value, where);
}

std::string JsonSchemaCheck::CheckKeywords(const json& schema, const json& value,
                                           const std::string& where) const {
    if (schema.contains("type") && !HasAnyType(value, schema["type"])) {
        return where + ": " + value.dump() + " is not of type " + schema["type"].dump();
    }
    if (schema.contains("const") && value != schema["const"]) {
        return where + ": " + value.dump() + " is not " + schema["const"].dump();
    }
    if (schema.contains("enum")) {
        const json& allowed = schema["enum"];
        if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
            return where + ": " + value.dump() + " is none of " + allowed.dump();
        }
    }
    std::string problem =
        value.is_object() ? CheckObject(schema, value, where) : CheckScalar(schema, value, where);
    return problem.empty() ? CheckCombined(schema, value, where) : problem;
}

std::string JsonSchemaCheck::CheckObject(const json& schema, const json& value,
                                         const std::string& where) const {
    for (const json& name : Keyword(schema, "required")) {
        if (!value.contains(name.get<std::string>())) {
            return where + ": the member " + name.get<std::string>() + " is missing";
        }
    }
    const json& properties = Keyword(schema, "properties");
    for (const auto& [name, member] : value.items()) {
        // A member the schema doesn't list is refused only when additionalProperties is exactly
        // false; when absent, it defaults to true.
        if (properties.contains(name)) {
            if (std::string problem = Check(properties.at(name), member, Member(where, name));
                !problem.empty()) {
                return problem;
            }
        } else if (schema.value("additionalProperties", json(true)) == json(false)) {
            return where + ": the member " + name + " is not allowed";
        }
    }
    // Names count as evaluated when they are listed by properties here or in a $ref, an allOf part
    // or a matching anyOf/oneOf branch. A member listed only in a failing branch is refused.
    if (schema.value("unevaluatedProperties", json(true)) == json(false)) {
        std::set<std::string> evaluated;
        AddEvaluated(schema, value, evaluated);
        for (const auto& [name, member] : value.items()) {
            if (evaluated.count(name) == 0) {
                return where + ": the member " + name + " is not allowed";
            }
        }
    }
    return "";
}

std::string JsonSchemaCheck::CheckScalar(const json& schema, const json& value,
                                         const std::string& where) const {
    if (value.is_number()) {
        const double number = value.get<double>();
        // Bounds are inclusive: with maximum 5, the value 5 passes and 5.1 fails.
        if ((schema.contains("minimum") && number < schema["minimum"].get<double>()) ||
            (schema.contains("maximum") && number > schema["maximum"].get<double>())) {
            return where + ": " + value.dump() + " is out of range";
        }
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // A search, not a full match: the pattern must anchor itself to cover the whole text.
        if (schema.contains("pattern") &&
            !std::regex_search(text, Pattern(schema["pattern"].get<std::string>()))) {
            return where + ": " + value.dump() + " does not match " + schema["pattern"].dump();
        }
        // Lengths count characters, and the text is UTF-8: count the bytes that start one.
        std::size_t length = 0;
        // Continuation bytes have the top bits 10, so "é" as C3 A9 counts 1, since only C3 starts
        // a character.
        for (const unsigned char byte : text) {
            length += (byte & 0xC0) != 0x80 ? 1 : 0;
        }
        // Absent bounds default to 0 and the largest size_t, so they never fail.
        if (length < schema.value("minLength", 0u) ||
            length > schema.value("maxLength", static_cast<std::size_t>(-1))) {
            return where + ": " + value.dump() + " has a length out of range";
        }
    }
    if (value.is_array()) {
        // Only minItems bounds the count; items applies one schema to every element, and each path
        // is suffixed with the element's index.
        if (value.size() < schema.value("minItems", 0u)) {
            return where + ": too few items";
        }
        if (schema.contains("items")) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (std::string problem =
                        Check(schema["items"], value[i], Member(where, std::to_string(i)));
                    !problem.empty()) {
                    return problem;
                }
            }
        }
    }
    return "";
}

std::string JsonSchemaCheck::CheckCombined(const json& schema, const json& value,
                                           const std::string& where) const {
    for (const json& part : Keyword(schema, "allOf")) {
        if (std::string problem = Check(part, value, where); !problem.empty()) {
            return problem;
        }
    }
    for (const char* keyword : {"anyOf", "oneOf"}) {
        if (!schema.contains(keyword)) {
            continue;
        }
        // Every branch is checked without stopping early, so oneOf can tell one match from
        // several; the last failure is kept for the message.
        std::size_t matching = 0;
        std::string last;
        for (const json& branch : schema[keyword]) {
            std::string problem = Check(branch, value, where);
            matching += problem.empty() ? 1 : 0;
            last = problem.empty() ? last : problem;
        }
        if (matching == 0) {
            return where + ": matches no branch of " + keyword + " (the last: " + last + ")";
        }
        if (matching > 1 && std::string(keyword) == "oneOf") {
            return where + ": matches several branches of oneOf";
        }
    }
    if (schema.contains("if")) {
        // The if schema only chooses the branch: its own failure is no problem, and when that
        // branch is absent the value passes.
        const bool holds = Check(schema["if"], value, where).empty();
        const char* branch = holds ? "then" : "else";
        if (schema.contains(branch)) {
            return Check(schema[branch], value, where);
        }
    }
    return "";
}

void JsonSchemaCheck::AddEvaluated(const json& schema, const json& value,
                                   std::set<std::string>& names) const {
    // A boolean schema names no members.
    if (!schema.is_object()) {
        return;
    }
    if (schema.contains("$ref")) {
        AddEvaluated(Resolve(schema["$ref"]), value, names);
    }
    for (const auto& [name, member] : Keyword(schema, "properties").items()) {
        names.insert(name);
    }
    for (const json& part : Keyword(schema, "allOf")) {
        AddEvaluated(part, value, names);
    }
    for (const char* keyword : {"anyOf", "oneOf"}) {
        for (const json& branch : Keyword(schema, keyword)) {
            // A branch's names count only when the value matches it; the empty path goes unused,
            // since only success matters.
            if (Check(branch, value, "").empty()) {
                AddEvaluated(branch, value, names);
            }
        }
    }
}

}  // namespace fuzzsupport
