/*
 * Renders a Table three ways: HTML for a page, CSV as a header and rows built separately, and a
 * JSON array with one object per row. ValueText is the shared text form of a cell, with fractions
 * shown as percentages. CSV bypasses it for fractions so the raw number is kept, and JSON keeps
 * numbers as JSON numbers. Escaping happens only here, at output.
 */
#include "dashboard/table.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "dashboard/text.h"
#include "platform/text_format.h"

namespace dashboard {

std::string ValueText(const Value& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* fraction = std::get_if<double>(&value)) {
        return platform::PercentText(*fraction);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return "";
}

std::string TableHtml(const Table& table, const std::string& id) {
    std::string html = "<table";
    if (!id.empty()) {
        html += " id=\"" + Html(id) + "\"";
    }
    html += "><thead><tr>";
    for (const std::string& column : table.columns) {
        html += "<th>" + Html(column) + "</th>";
    }
    html += "</tr></thead><tbody>";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        html += "<tr>";
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            const Value& value = table.rows[r][c];
            // Every cell that is not text gets the number class, the empty cell included.
            const bool number = !std::holds_alternative<std::string>(value);
            html += number ? "<td class=\"number\">" : "<td>";
            const std::string text = Html(ValueText(value));
            // Only the first cell carries the row's link, and only when links reaches this row and
            // its entry is not empty; the href and the text both pass through Html.
            if (c == 0 && r < table.links.size() && !table.links[r].empty()) {
                html += "<a href=\"" + Html(table.links[r]) + "\">" + text + "</a>";
            } else {
                html += text;
            }
            html += "</td>";
        }
        html += "</tr>";
    }
    return html + "</tbody></table>";
}

std::string TableCsvHeader(const Table& table) {
    std::string csv;
    for (const std::string& column : table.columns) {
        csv += (csv.empty() ? "" : ",") + CsvCell(column);
    }
    return csv + "\r\n";
}

std::string TableCsvRows(const Table& table) {
    std::string csv;
    for (const auto& row : table.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            // A fraction goes out as the number it is, not as a percentage.
            std::string cell;
            if (const auto* fraction = std::get_if<double>(&row[c])) {
                // Four decimals, so 0.975 goes out as 0.9750.
                cell = fmt::format("{:.4f}", *fraction);
            } else {
                cell = ValueText(row[c]);
            }
            csv += (c == 0 ? "" : ",") + CsvCell(cell);
        }
        csv += "\r\n";
    }
    return csv;
}

std::string TableJson(const Table& table) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& row : table.rows) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        // A cell with no column name, or a column with no cell, is left out of the row's object.
        for (std::size_t c = 0; c < row.size() && c < table.columns.size(); ++c) {
            // Keys are made valid UTF-8. Two columns with the same name share one key, and the
            // later cell wins. An empty cell leaves the null that operator[] creates.
            nlohmann::ordered_json& cell = object[ToUtf8(table.columns[c])];
            std::visit(
                [&](const auto& value) {
                    using Kind = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<Kind, std::string>) {
                        cell = ToUtf8(value);
                    } else if constexpr (!std::is_same_v<Kind, std::monostate>) {
                        cell = value;
                    }
                },
                row[c]);
        }
        rows.push_back(std::move(object));
    }
    // Compact output with non-ASCII kept as UTF-8. The replace handler substitutes bad bytes
    // instead of letting dump throw.
    return rows.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace dashboard
