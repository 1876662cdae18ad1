#pragma once

// A small JSON Schema checker for the fuzz targets, enough for the schema of morlind-cli's
// events (docs/morlind-cli-events.schema.json): local $ref, type, const, enum, required,
// properties, additionalProperties and unevaluatedProperties (false), items, minItems,
// minimum, maximum, pattern, minLength, maxLength, allOf, anyOf, oneOf and if/then/else.
// Keywords it does not know are passed over.

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace fuzzsupport {

class JsonSchemaCheck {
  public:
    // The schema of the file at `path`; aborts when it can't be read or parsed.
    static JsonSchemaCheck FromFile(const std::string& path);

    explicit JsonSchemaCheck(nlohmann::json schema) : root(std::move(schema)) {}
    // It keeps pointers into its own schema.
    JsonSchemaCheck(const JsonSchemaCheck&) = delete;
    JsonSchemaCheck& operator=(const JsonSchemaCheck&) = delete;

    // What is wrong with `value`, with where in it ("/fields/0: ..."); "" when it holds.
    std::string Problem(const nlohmann::json& value) const;

  private:
    using json = nlohmann::json;

    std::string Check(const json& schema, const json& value, const std::string& where) const;
    std::string CheckKeywords(const json& schema, const json& value,
                              const std::string& where) const;
    std::string CheckObject(const json& schema, const json& value, const std::string& where) const;
    std::string CheckScalar(const json& schema, const json& value, const std::string& where) const;
    std::string CheckCombined(const json& schema, const json& value,
                              const std::string& where) const;
    // The member names that `schema` (with its $ref, allOf and the branches `value` matches)
    // names in its properties: those unevaluatedProperties leaves alone.
    void AddEvaluated(const json& schema, const json& value, std::set<std::string>& names) const;
    const json& Resolve(const std::string& reference) const;
    const std::regex& Pattern(const std::string& pattern) const;

    json root;
    mutable std::map<std::string, const json*> references;
    mutable std::map<std::string, std::regex> patterns;
};

}  // namespace fuzzsupport
