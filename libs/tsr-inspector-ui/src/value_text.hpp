// Small text helpers shared by the appearance and structured values.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsr_inspector_ui::value_text {

// Pieces between runs of Unicode white space; no empty pieces.
std::vector<std::string_view> split_space(std::string_view text);
std::string_view trim(std::string_view text);
// Plain decimal notation with the fewest digits that read back.
std::string shortest(double value);
std::string shortest(float value);
bool iequals(std::string_view a, std::string_view b);
// Decimal digits only, fitting an unsigned index.
bool parse_index(std::string_view text, std::size_t& out);

}  // namespace tsr_inspector_ui::value_text
