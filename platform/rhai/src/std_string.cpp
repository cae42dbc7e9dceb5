// Standard library: strings and characters.
#include <algorithm>
#include <cwctype>

#include "lexer.hpp"
#include "messages.hpp"
#include "stdlib.hpp"

namespace rhai {

namespace {

std::u32string chars_of(const std::string& s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) out.push_back(decode_utf8(s, i));
  return out;
}

std::string from_chars(std::u32string_view cs) {
  std::string s;
  for (char32_t c : cs) append_utf8(s, c);
  return s;
}

std::string char_str(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

char32_t upper(char32_t c) { return c < 0x80 ? char32_t(std::toupper(int(c))) : char32_t(std::towupper(wint_t(c))); }
char32_t lower(char32_t c) { return c < 0x80 ? char32_t(std::tolower(int(c))) : char32_t(std::towlower(wint_t(c))); }

std::string map_chars(const std::string& s, char32_t (*f)(char32_t)) {
  auto cs = chars_of(s);
  for (auto& c : cs) c = f(c);
  return from_chars(cs);
}

bool is_ws(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trim(const std::string& s) {
  auto cs = chars_of(s);
  std::size_t b = 0, e = cs.size();
  while (b < e && is_ws(cs[b])) ++b;
  while (e > b && is_ws(cs[e - 1])) --e;
  return from_chars(std::u32string_view(cs).substr(b, e - b));
}

// Character offset (negative from the end) to a byte offset.
INT index_of(const std::string& s, const std::string& needle, INT start) {
  auto cs = chars_of(s);
  std::size_t st = clamp_start(start, cs.size());
  std::string prefix = from_chars(std::u32string_view(cs).substr(0, st));
  auto k = s.find(needle, prefix.size());
  if (k == std::string::npos) return -1;
  return static_cast<INT>(utf8_length(std::string_view(s).substr(0, k)));
}

std::string sub_string(const std::string& s, INT start, INT len) {
  auto cs = chars_of(s);
  INT n = static_cast<INT>(cs.size());
  if (start < 0) start = std::max<INT>(0, n + start);
  if (start >= n || len <= 0) return "";
  len = std::min(len, n - start);
  return from_chars(std::u32string_view(cs).substr(std::size_t(start), std::size_t(len)));
}

Array split_by(const std::string& s, const std::string& sep, INT limit) {
  Array out;
  if (sep.empty()) {
    for (char32_t c : chars_of(s)) out.push_back(Dynamic(char_str(c)));
    return out;
  }
  std::size_t i = 0;
  for (;;) {
    if (limit > 0 && INT(out.size()) == limit - 1) break;
    auto k = s.find(sep, i);
    if (k == std::string::npos) break;
    out.push_back(Dynamic(s.substr(i, k - i)));
    i = k + sep.size();
  }
  out.push_back(Dynamic(s.substr(i)));
  return out;
}

Result<void> pad(std::string& s, INT len, const std::string& with, const Limits& l) {
  if (len <= 0 || with.empty()) return {};
  if (len > kHardSizeCap) return std::unexpected(make_error(ErrorKind::DataTooLarge, std::string(msg::kStringTooLarge)));
  if (l.max_string_size && std::size_t(len) * std::max<std::size_t>(1, with.size()) > l.max_string_size)
    return std::unexpected(make_error(ErrorKind::DataTooLarge, std::string(msg::kStringTooLarge)));
  std::size_t n = utf8_length(s);
  auto wc = chars_of(with);
  std::size_t k = 0;
  while (n < std::size_t(len)) {
    append_utf8(s, wc[k % wc.size()]);
    ++k;
    ++n;
  }
  return {};
}

std::string replace_all(const std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  std::string out;
  std::size_t i = 0;
  for (;;) {
    auto k = s.find(from, i);
    if (k == std::string::npos) break;
    out.append(s, i, k - i);
    out += to;
    i = k + from.size();
  }
  out.append(s, i);
  return out;
}

}  // namespace

void register_string_lib(Engine& e) {
  e.register_fn("len", [](const std::string& s) { return INT(utf8_length(s)); });
  e.register_fn("bytes", [](const std::string& s) { return INT(s.size()); });
  e.register_fn("is_empty", [](const std::string& s) { return s.empty(); });
  e.register_fn("clear", [](std::string& s) { s.clear(); });
  e.register_fn("to_string", [](const std::string& s) { return s; });
  e.register_fn("to_string", [](char32_t c) { return char_str(c); });
  e.register_fn("to_upper", [](const std::string& s) { return map_chars(s, upper); });
  e.register_fn("to_lower", [](const std::string& s) { return map_chars(s, lower); });
  e.register_fn("make_upper", [](std::string& s) { s = map_chars(s, upper); });
  e.register_fn("make_lower", [](std::string& s) { s = map_chars(s, lower); });
  e.register_fn("to_upper", [](char32_t c) { return upper(c); });
  e.register_fn("to_lower", [](char32_t c) { return lower(c); });
  e.register_fn("is_digit", [](char32_t c) { return c >= '0' && c <= '9'; });
  e.register_fn("is_whitespace", [](char32_t c) { return is_ws(c); });
  e.register_fn("is_alphabetic", [](char32_t c) { return c < 0x80 ? std::isalpha(int(c)) != 0 : std::iswalpha(wint_t(c)) != 0; });
  e.register_fn("trim", [](std::string& s) { s = trim(s); });
  e.register_fn("push", [](std::string& s, char32_t c) { append_utf8(s, c); });
  e.register_fn("push", [](std::string& s, const std::string& t) { s += t; });
  e.register_fn("append", [](std::string& s, const std::string& t) { s += t; });
  e.register_fn("append", [](std::string& s, char32_t c) { append_utf8(s, c); });
  e.register_fn("append", [](CallContext& c, std::string& s, Dynamic v) { s += to_display(c.engine(), v); });
  e.register_fn("+=", [](std::string& s, const std::string& t) { s += t; });
  e.register_fn("contains", [](const std::string& s, const std::string& t) { return s.find(t) != std::string::npos; });
  e.register_fn("contains", [](const std::string& s, char32_t c) { return s.find(char_str(c)) != std::string::npos; });
  e.register_fn("starts_with", [](const std::string& s, const std::string& t) { return s.starts_with(t); });
  e.register_fn("ends_with", [](const std::string& s, const std::string& t) { return s.ends_with(t); });
  e.register_fn("index_of", [](const std::string& s, const std::string& t) { return index_of(s, t, 0); });
  e.register_fn("index_of", [](const std::string& s, const std::string& t, INT st) { return index_of(s, t, st); });
  e.register_fn("index_of", [](const std::string& s, char32_t c) { return index_of(s, char_str(c), 0); });
  e.register_fn("index_of", [](const std::string& s, char32_t c, INT st) { return index_of(s, char_str(c), st); });
  e.register_fn("sub_string", [](const std::string& s, INT start, INT len) { return sub_string(s, start, len); });
  e.register_fn("sub_string", [](const std::string& s, INT start) { return sub_string(s, start, INT(s.size()) + 1); });
  e.register_fn("sub_string", [](const std::string& s, Dynamic r) -> Result<std::string> {
    if (!r.is_range()) return std::unexpected(runtime_error("sub_string needs a range"));
    auto [a, l] = range_span(r);
    return sub_string(s, a, l);
  });
  e.register_fn("crop", [](std::string& s, INT start, INT len) { s = sub_string(s, start, len); });
  e.register_fn("crop", [](std::string& s, INT start) { s = sub_string(s, start, INT(s.size()) + 1); });
  e.register_fn("crop", [](std::string& s, Dynamic r) {
    if (!r.is_range()) return;
    auto [a, l] = range_span(r);
    s = sub_string(s, a, l);
  });
  e.register_fn("truncate", [](std::string& s, INT len) { s = sub_string(s, 0, std::max<INT>(0, len)); });
  e.register_fn("replace", [](std::string& s, const std::string& a, const std::string& b) { s = replace_all(s, a, b); });
  e.register_fn("replace", [](std::string& s, char32_t a, char32_t b) { s = replace_all(s, char_str(a), char_str(b)); });
  e.register_fn("replace", [](std::string& s, const std::string& a, char32_t b) { s = replace_all(s, a, char_str(b)); });
  e.register_fn("replace", [](std::string& s, char32_t a, const std::string& b) { s = replace_all(s, char_str(a), b); });
  e.register_fn("remove", [](std::string& s, const std::string& a) { s = replace_all(s, a, ""); });
  e.register_fn("remove", [](std::string& s, char32_t a) { s = replace_all(s, char_str(a), ""); });
  e.register_fn("pad", [](CallContext& c, std::string& s, INT len, char32_t ch) { return pad(s, len, char_str(ch), c.engine().limits()); });
  e.register_fn("pad", [](CallContext& c, std::string& s, INT len, const std::string& w) { return pad(s, len, w, c.engine().limits()); });
  e.register_fn("split", [](const std::string& s, const std::string& sep) { return split_by(s, sep, 0); });
  e.register_fn("split", [](const std::string& s, const std::string& sep, INT n) { return split_by(s, sep, n); });
  e.register_fn("split", [](const std::string& s, char32_t sep) { return split_by(s, char_str(sep), 0); });
  e.register_fn("split", [](const std::string& s, char32_t sep, INT n) { return split_by(s, char_str(sep), n); });
  e.register_fn("split_rev", [](const std::string& s, const std::string& sep) {
    Array a = split_by(s, sep, 0);
    std::reverse(a.begin(), a.end());
    return a;
  });
  e.register_fn("split_rev", [](const std::string& s, char32_t sep) {
    Array a = split_by(s, char_str(sep), 0);
    std::reverse(a.begin(), a.end());
    return a;
  });
  e.register_fn("split", [](const std::string& s, INT at) {
    auto cs = chars_of(s);
    std::size_t k = clamp_start(at, cs.size());
    return Array{Dynamic(from_chars(std::u32string_view(cs).substr(0, k))), Dynamic(from_chars(std::u32string_view(cs).substr(k)))};
  });
  e.register_fn("split", [](const std::string& s) {
    Array out;
    std::string cur;
    for (char32_t c : chars_of(s)) {
      if (is_ws(c)) {
        if (!cur.empty()) out.push_back(Dynamic(std::move(cur)));
        cur.clear();
      } else {
        append_utf8(cur, c);
      }
    }
    if (!cur.empty()) out.push_back(Dynamic(std::move(cur)));
    return out;
  });
  e.register_fn("chars", [](const std::string& s) {
    Array out;
    for (char32_t c : chars_of(s)) out.push_back(Dynamic(c));
    return out;
  });
  auto chars_from = [](const std::string& s, INT start, INT len) {
    Array out;
    auto cs = chars_of(sub_string(s, start, len));
    for (char32_t c : cs) out.push_back(Dynamic(c));
    return out;
  };
  e.register_fn("chars", [chars_from](const std::string& s, INT start) { return chars_from(s, start, INT(s.size()) + 1); });
  e.register_fn("chars", [chars_from](const std::string& s, INT start, INT len) { return chars_from(s, start, len); });
  e.register_fn("chars", [chars_from](const std::string& s, Dynamic r) {
    if (!r.is_range()) return Array{};
    auto [a, l] = range_span(r);
    return chars_from(s, a, l);
  });
  e.register_fn("to_chars", [](const std::string& s) {
    Array out;
    for (char32_t c : chars_of(s)) out.push_back(Dynamic(c));
    return out;
  });
  e.register_fn("get", [](const std::string& s, INT i) -> Dynamic {
    auto cs = chars_of(s);
    INT n = INT(cs.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) return Dynamic();
    return Dynamic(cs[std::size_t(i)]);
  });
  e.register_fn("set", [](std::string& s, INT i, char32_t c) {
    auto cs = chars_of(s);
    INT n = INT(cs.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) return;
    cs[std::size_t(i)] = c;
    s = from_chars(cs);
  });
  e.register_fn("reverse", [](std::string& s) {
    auto cs = chars_of(s);
    std::reverse(cs.begin(), cs.end());
    s = from_chars(cs);
  });
  e.register_fn("to_blob", [](const std::string& s) { return Blob(s.begin(), s.end()); });
  e.register_fn("as_string", [](const Blob& b) { return std::string(b.begin(), b.end()); });
}

}  // namespace rhai
