#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "text.hpp"
#include "tsr_deck/chart.hpp"

namespace tsr_deck::chart {
namespace {

bool dropped_in_number(char32_t c) {
  switch (c) {
    case U'$': case U'%': case U'\'': case U',': case U'_':
    case U'\u00A3': case U'\u2019': case U'\u20AC':
      return true;
    default:
      return text::is_whitespace(c);
  }
}

bool iequal_ascii(std::string_view a, std::string_view b) {
  return text::ascii_lower(a) == text::ascii_lower(b);
}

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

std::size_t width(const Table& table) {
  std::size_t w = 0;
  for (const auto& row : table) w = std::max(w, row.size());
  return w;
}

std::string_view cell(const std::vector<std::string>& row, std::size_t at) {
  return at < row.size() ? std::string_view(row[at]) : std::string_view();
}

std::optional<std::size_t> resolve(std::string_view reference, const std::vector<std::string>& names) {
  const std::string_view ref = text::trim(reference);
  if (ref.empty()) return std::nullopt;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (iequal_ascii(names[i], ref)) return i;
  }
  if (ref == "+" || ref == "-") return std::nullopt;
  std::string_view digits = ref;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (n < 1 || n > names.size()) return std::nullopt;
  return n - 1;
}

bool blank_row(const std::vector<std::string>& row) {
  return std::all_of(row.begin(), row.end(), [](const std::string& c) { return text::trim(c).empty(); });
}

// The stable permutation of category positions asked for by `sort`.
std::optional<std::vector<std::size_t>> sort_order(const Data& d, std::string_view sort,
                                                   std::string_view label_name) {
  std::vector<std::string_view> words = text::split_whitespace(sort);
  bool descending = false;
  if (!words.empty()) {
    const std::string last = text::ascii_lower(words.back());
    if (last == "desc" || last == "descending") {
      descending = true;
      words.pop_back();
    } else if (last == "asc" || last == "ascending") {
      words.pop_back();
    }
  }
  std::string key;
  for (const auto w : words) {
    if (!key.empty()) key += ' ';
    key += w;
  }
  if (key.empty()) return std::nullopt;
  std::vector<std::size_t> order(d.categories.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  for (const auto& s : d.series) {
    if (!iequal_ascii(s.name, key)) continue;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const auto& va = s.values[a];
      const auto& vb = s.values[b];
      if (!va || !vb) return va.has_value() && !vb.has_value();  // absent values last either way
      return descending ? *va > *vb : *va < *vb;
    });
    return order;
  }
  const bool by_label = (!label_name.empty() && iequal_ascii(key, label_name)) || iequal_ascii(key, "label") ||
                        iequal_ascii(key, "labels");
  if (!by_label) return std::nullopt;
  std::vector<std::string> lowered;
  lowered.reserve(d.categories.size());
  for (const auto& c : d.categories) lowered.push_back(text::unicode_lower(c));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return descending ? lowered[b] < lowered[a] : lowered[a] < lowered[b];
  });
  return order;
}

}  // namespace

std::optional<double> number(std::string_view cell_text) {
  const std::string_view t = text::trim(cell_text);
  std::string kept;
  kept.reserve(t.size());
  for (std::size_t at = 0; at < t.size();) {
    const auto d = text::decode(t, at);
    if (d.cp == U'\u2212') {
      kept += '-';
    } else if (!dropped_in_number(d.cp)) {
      kept.append(t.substr(at, d.len));
    }
    at += d.len;
  }
  if (kept.empty()) return std::nullopt;
  std::string_view body = kept;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::vector<std::string> column_names(const Table& table, bool header) {
  const std::size_t w = width(table);
  std::vector<std::string> names;
  names.reserve(w);
  for (std::size_t i = 0; i < w; ++i) {
    std::string name;
    if (header && !table.empty()) name = trimmed(cell(table.front(), i));
    names.push_back(name.empty() ? "Column " + std::to_string(i + 1) : std::move(name));
  }
  return names;
}

Data data(const Table& table, const Columns& columns) {
  const std::size_t w = width(table);
  if (table.empty() || w == 0) return {};
  const std::vector<std::string> names = column_names(table, columns.header);
  std::vector<const std::vector<std::string>*> body;
  for (std::size_t r = columns.header ? 1 : 0; r < table.size(); ++r) {
    if (!blank_row(table[r])) body.push_back(&table[r]);
  }
  std::optional<std::size_t> label = resolve(columns.labels, names);
  if (!label && w > 1) label = 0;
  const std::optional<std::size_t> series_col = resolve(columns.series, names);
  std::vector<std::size_t> value_cols;
  {
    std::string_view rest = columns.values;
    while (true) {
      const auto comma = rest.find(',');
      if (const auto c = resolve(rest.substr(0, comma), names)) value_cols.push_back(*c);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (value_cols.empty()) {
    for (std::size_t i = 0; i < w; ++i) {
      if (i == label || i == series_col) continue;
      if (std::any_of(body.begin(), body.end(), [&](const auto* row) { return number(cell(*row, i)).has_value(); })) {
        value_cols.push_back(i);
      }
    }
  }
  const auto category_of = [&](const std::vector<std::string>& row, std::size_t count) {
    return label ? trimmed(cell(row, *label)) : std::to_string(count);
  };
  Data d;
  if (series_col && !value_cols.empty()) {
    std::size_t count = 0;
    for (const auto* row : body) {
      ++count;
      const std::string category = category_of(*row, count);
      const std::string name = trimmed(cell(*row, *series_col));
      auto c = std::find(d.categories.begin(), d.categories.end(), category);
      const auto ci = static_cast<std::size_t>(c - d.categories.begin());
      if (c == d.categories.end()) d.categories.push_back(category);
      auto s = std::find_if(d.series.begin(), d.series.end(), [&](const Series& x) { return x.name == name; });
      if (s == d.series.end()) {
        d.series.push_back(Series{name, {}});
        s = d.series.end() - 1;
      }
      if (s->values.size() <= ci) s->values.resize(ci + 1);
      s->values[ci] = number(cell(*row, value_cols.front()));
    }
    for (auto& s : d.series) s.values.resize(d.categories.size());
  } else {
    std::size_t count = 0;
    for (const auto* row : body) d.categories.push_back(category_of(*row, ++count));
    for (const std::size_t col : value_cols) {
      Series s{names[col], {}};
      s.values.reserve(body.size());
      for (const auto* row : body) s.values.push_back(number(cell(*row, col)));
      d.series.push_back(std::move(s));
    }
  }
  if (const auto order = sort_order(d, columns.sort, label ? std::string_view(names[*label]) : std::string_view())) {
    const auto permute = [&](auto& list) {
      auto copy = list;
      for (std::size_t i = 0; i < order->size(); ++i) list[i] = std::move(copy[(*order)[i]]);
    };
    permute(d.categories);
    for (auto& s : d.series) permute(s.values);
  }
  if (columns.limit && *columns.limit < d.categories.size()) {
    d.categories.resize(*columns.limit);
    for (auto& s : d.series) s.values.resize(*columns.limit);
  }
  return d;
}

}  // namespace tsr_deck::chart
