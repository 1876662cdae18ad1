#pragma once

// Values into and out of a statement, written once for every query of the store and its
// readers: parameters keep their type when NULL (PostgreSQL types "$1 IS NULL" by it), and a
// row's text is read back as the column's type.

#include <cstdint>
#include <optional>
#include <string>

#include "production/sql_connection.h"

namespace production::sql {

inline Param Text(const std::string& value) {
    return std::optional<std::string>(value);
}
// "" is stored as NULL: the value was not given.
inline Param TextOrNull(const std::string& value) {
    return value.empty() ? std::optional<std::string>() : std::optional<std::string>(value);
}
inline Param TextOrNull(const std::optional<std::string>& value) {
    return value;
}
inline Param Int(std::int64_t value) {
    return std::optional<std::int64_t>(value);
}
inline Param IntOrNull(const std::optional<std::int64_t>& value) {
    return value;
}

inline std::string ToText(const std::optional<std::string>& value) {
    return value.value_or("");
}
// A column that is never NULL (std::bad_optional_access if it is).
inline std::int64_t ToInt(const std::optional<std::string>& value) {
    return std::stoll(value.value());
}
inline std::optional<std::int64_t> ToOptionalInt(const std::optional<std::string>& value) {
    return value ? std::optional<std::int64_t>(ToInt(value)) : std::nullopt;
}
// A count(*) or sum of one.
inline std::uint64_t ToCount(const std::optional<std::string>& value) {
    return static_cast<std::uint64_t>(ToInt(value));
}

}  // namespace production::sql
