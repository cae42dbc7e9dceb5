// Chart data files: the bytes of a CSV, TSV or JSON file as a chart table.
// Nothing here reads the disk; callers hand over the name and the bytes.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "tsr_deck/chart.hpp"

namespace tsr_deck::chart::file {

// The file as rows of equal length, or one sentence saying why not.
std::expected<Table, std::string> parse_file(std::string_view name, std::string_view bytes);
// Quoted-field delimited records (quotes at a field's start, doubled quotes,
// CR, LF or CRLF line ends, blank lines skipped, ragged rows kept, UTF-8
// required).
std::expected<Table, std::string> delimited(std::string_view bytes, char delimiter);
// The number of fields of the first record read with the delimiter; 0 when
// there is none or it does not read.
std::size_t csv_delimiter(std::string_view bytes, char delimiter);

}  // namespace tsr_deck::chart::file
