#pragma once

// A view's table as values, and the three forms it is shown in: an HTML table on a page, CSV
// and JSON to download. Every value is escaped by the form it lands in, nowhere else.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace dashboard {

// Empty, a whole number, a fraction (a yield from 0 to 1) or text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

struct Table {
    std::string name;  // the file name of its downloads, e.g. "pools"
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
    // A page each row opens (same length as rows), or empty when the rows open nothing.
    std::vector<std::string> links;
};

// <table> with a header row; a row that opens a page links its first cell there.
std::string TableHtml(const Table& table, const std::string& id = "");
// RFC 4180 with CR LF line ends and a header row; formula-like cells neutralised.
std::string TableCsvHeader(const Table& table);
std::string TableCsvRows(const Table& table);
// An array of objects, one per row, keyed by column name.
std::string TableJson(const Table& table);

// A value as text: fractions as percentages with one decimal ("97.5%").
std::string ValueText(const Value& value);

}  // namespace dashboard
