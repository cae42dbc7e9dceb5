#include "tsr_deck/chart_file.hpp"

#include <algorithm>

#include "common/utf8.hpp"
#include "json_text/parse.hpp"
#include "json_text/value.hpp"
#include "json_text/write.hpp"
#include "text.hpp"

namespace tsr_deck::chart::file {
namespace {

constexpr std::string_view kWrongKind = "Choose a CSV, TSV, or JSON file";
constexpr std::string_view kNoData = "The file has no chart data";
constexpr std::string_view kWrongShape =
    "JSON chart data must contain an array of rows, an array of records, or columns and rows";

// Reads records until `max_records` have been read or the bytes end.
std::expected<Table, std::string> read_records(std::string_view bytes, char delimiter, std::size_t max_records) {
  Table rows;
  std::size_t at = 0;
  std::size_t line = 1;
  const std::size_t n = bytes.size();
  const auto at_line_end = [&](std::size_t i) { return bytes[i] == '\r' || bytes[i] == '\n'; };
  const auto skip_line_end = [&]() {
    if (bytes[at] == '\r' && at + 1 < n && bytes[at + 1] == '\n') ++at;
    ++at;
    ++line;
  };
  while (at < n && rows.size() < max_records) {
    if (at_line_end(at)) {  // a blank line is no record
      skip_line_end();
      continue;
    }
    const std::size_t record_line = line;
    std::vector<std::string> record;
    while (true) {
      std::string field;
      if (at < n && bytes[at] == '"') {
        ++at;
        while (at < n) {
          if (bytes[at] == '"') {
            if (at + 1 < n && bytes[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          if (bytes[at] == '\n' || (bytes[at] == '\r' && !(at + 1 < n && bytes[at + 1] == '\n'))) ++line;
          field += bytes[at++];
        }
      }
      // Unquoted text, or what follows a closing quote, runs to the delimiter.
      while (at < n && bytes[at] != delimiter && !at_line_end(at)) field += bytes[at++];
      if (!common::is_valid_utf8(field)) {
        return std::unexpected("The data file is not valid UTF-8 (record " + std::to_string(rows.size() + 1) +
                               ", line " + std::to_string(record_line) + ")");
      }
      record.push_back(std::move(field));
      if (at < n && bytes[at] == delimiter) {
        ++at;
        continue;
      }
      break;
    }
    if (at < n) skip_line_end();
    rows.push_back(std::move(record));
  }
  return rows;
}

std::string cell(const json_text::Value& v) {
  switch (v.kind()) {
    case json_text::Kind::Null: return {};
    case json_text::Kind::String: return v.as_string();
    case json_text::Kind::Bool: return v.as_bool() ? "true" : "false";
    default: return json_text::write(v);
  }
}

std::vector<std::string> cells(const json_text::Value& array) {
  std::vector<std::string> row;
  for (const auto& item : array.items()) row.push_back(cell(item));
  return row;
}

std::optional<Table> matrix(const json_text::Value& array) {
  Table rows;
  for (const auto& item : array.items()) {
    if (!item.is_array()) return std::nullopt;
    rows.push_back(cells(item));
  }
  return rows;
}

const json_text::Value* member(const json_text::Value& object, std::string_view key) {
  for (const auto& m : object.members()) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

Table json_rows(const json_text::Value& array) {
  std::vector<std::string> keys;
  for (const auto& record : array.items()) {
    for (const auto& m : record.members()) keys.push_back(m.key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  const auto holds_number = [&](const std::string& key) {
    return std::any_of(array.items().begin(), array.items().end(), [&](const json_text::Value& record) {
      const auto* v = member(record, key);
      return v != nullptr && number(cell(*v)).has_value();
    });
  };
  // Label-like columns lead, value columns follow.
  std::stable_partition(keys.begin(), keys.end(), [&](const std::string& k) { return !holds_number(k); });
  Table rows{keys};
  for (const auto& record : array.items()) {
    std::vector<std::string> row;
    for (const auto& k : keys) {
      const auto* v = member(record, k);
      row.push_back(v != nullptr ? cell(*v) : std::string());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::expected<Table, std::string> json_table(std::string_view bytes) {
  auto parsed = json_text::parse(bytes);
  if (!parsed) return std::unexpected(parsed.error().display());
  const json_text::Value& doc = *parsed;
  if (doc.is_object()) {
    const auto* columns = member(doc, "columns");
    const auto* rows = member(doc, "rows");
    if (columns != nullptr && rows != nullptr && columns->is_array() && rows->is_array() &&
        std::all_of(columns->items().begin(), columns->items().end(), [](const auto& c) { return c.is_string(); })) {
      if (auto body = matrix(*rows)) {
        Table table{cells(*columns)};
        table.insert(table.end(), body->begin(), body->end());
        return table;
      }
    }
    return std::unexpected(std::string(kWrongShape));
  }
  if (!doc.is_array()) return std::unexpected(std::string(kWrongShape));
  if (auto rows = matrix(doc)) return *rows;
  if (std::all_of(doc.items().begin(), doc.items().end(), [](const auto& v) { return v.is_object(); })) {
    return json_rows(doc);
  }
  return std::unexpected(std::string(kWrongShape));
}

std::string extension(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = base.substr(dot + 1);
  if (!common::is_valid_utf8(ext)) return {};
  return text::ascii_lower(ext);
}

}  // namespace

std::expected<Table, std::string> delimited(std::string_view bytes, char delimiter) {
  return read_records(bytes, delimiter, static_cast<std::size_t>(-1));
}

std::size_t csv_delimiter(std::string_view bytes, char delimiter) {
  const auto first = read_records(bytes, delimiter, 1);
  return first && !first->empty() ? first->front().size() : 0;
}

std::expected<Table, std::string> parse_file(std::string_view name, std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::string ext = extension(name);
  std::expected<Table, std::string> table;
  if (ext == "json") {
    table = json_table(bytes);
  } else if (ext == "csv") {
    table = delimited(bytes, csv_delimiter(bytes, ';') > csv_delimiter(bytes, ',') ? ';' : ',');
  } else if (ext == "tsv") {
    table = delimited(bytes, '\t');
  } else {
    return std::unexpected(std::string(kWrongKind));
  }
  if (!table) return table;
  const bool any = std::any_of(table->begin(), table->end(), [](const auto& row) {
    return std::any_of(row.begin(), row.end(), [](const std::string& c) { return !text::trim(c).empty(); });
  });
  if (!any) return std::unexpected(std::string(kNoData));
  std::size_t w = 0;
  for (const auto& row : *table) w = std::max(w, row.size());
  for (auto& row : *table) row.resize(w);
  return table;
}

}  // namespace tsr_deck::chart::file
