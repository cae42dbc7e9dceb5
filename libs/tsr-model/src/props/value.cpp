#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "tsr_model/props.hpp"

namespace tsr_model::props {

namespace {

// A temporary string is refused; variables, views and literals are not.
template <class S>
concept Trimmable = requires(S&& s) { trim_unicode_space(std::forward<S>(s)); };
static_assert(!Trimmable<std::string> && Trimmable<std::string&> && Trimmable<std::string_view> &&
              Trimmable<const char (&)[3]>);

// Decodes one UTF-8 code point at `i`; returns its length (1 for a stray byte).
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  cp = len == 1 ? b : (b & (0x7f >> len));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return len;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::optional<double> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  // from_chars takes no plus sign; one is allowed before the digits.
  if (body.front() == '+') {
    body.remove_prefix(1);
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow is refused below; an underflow still reads as the nearest
    // double, as strtod gives it.
    std::string copy(body);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    char32_t cp = 0;
    std::size_t len = decode(text, start, cp);
    if (!is_white_space(cp)) break;
    start += len;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last code point.
    std::size_t at = end - 1;
    while (at > start && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) --at;
    char32_t cp = 0;
    decode(text, at, cp);
    if (!is_white_space(cp)) break;
    end = at;
  }
  return text.substr(start, end - start);
}

std::optional<double> PropValue::as_f64() const {
  if (const auto* n = std::get_if<Number>(&value_)) {
    if (!std::isfinite(n->value)) return std::nullopt;
    return n->value;
  }
  if (const auto* t = std::get_if<Text>(&value_)) return parse_decimal(trim_unicode_space(t->value));
  return std::nullopt;
}

std::optional<std::string_view> PropValue::as_str() const {
  if (const auto* t = std::get_if<Text>(&value_)) return std::string_view(t->value);
  return std::nullopt;
}

std::optional<bool> PropValue::as_bool() const {
  if (const auto* b = std::get_if<Bool>(&value_)) return b->value;
  if (const auto* n = std::get_if<Number>(&value_)) return n->value != 0.0;  // NaN is true
  const auto& text = std::get<Text>(value_).value;
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::string PropValue::display() const {
  if (const auto* b = std::get_if<Bool>(&value_)) return b->value ? "true" : "false";
  if (const auto* t = std::get_if<Text>(&value_)) return t->value;
  const double x = std::get<Number>(value_).value;
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buffer[400];
  if (x - std::trunc(x) == 0.0) {
    if (x == 0.0) return "0";  // -0 too
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 0);
    return std::string(buffer, end);
  }
  // Two decimals rounded from the double's exact value, then trailing zeros
  // and the point dropped; the sign survives ("-0").
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 2);
  std::string out(buffer, end);
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool PropValue::is_non_finite() const {
  const auto* n = std::get_if<Number>(&value_);
  return n && !std::isfinite(n->value);
}

bool operator==(const PropValue& a, const PropValue& b) {
  if (a.value_.index() != b.value_.index()) return false;
  if (const auto* x = std::get_if<PropValue::Bool>(&a.value_)) return x->value == std::get<PropValue::Bool>(b.value_).value;
  if (const auto* x = std::get_if<PropValue::Number>(&a.value_)) {
    return x->value == std::get<PropValue::Number>(b.value_).value;
  }
  return std::get<PropValue::Text>(a.value_).value == std::get<PropValue::Text>(b.value_).value;
}

PropValue id_value(std::uint64_t id) {
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  if (id <= kExact) return PropValue::number(static_cast<double>(id));
  return PropValue::text(std::to_string(id));
}

bool same_value(const std::optional<PropValue>& a, const std::optional<PropValue>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace tsr_model::props
