// The edit distance behind every "Did you mean" of the script runtime.
#include "tsr_script/check.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "common/utf8.hpp"

namespace tsr_script::check {

namespace {

// The characters of a text; a byte that starts no valid sequence stands
// for itself.
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = std::max<std::size_t>(1, common::utf8_sequence_length(text, i));
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::size_t distance(std::string_view a, std::string_view b) {
  const auto x = characters(a);
  const auto y = characters(b);
  std::vector<std::size_t> row(y.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

}  // namespace tsr_script::check
