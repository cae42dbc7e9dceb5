#include "json_text/write.hpp"

#include <charconv>
#include <cmath>

#include "common/number.hpp"
#include "common/utf8.hpp"
#include "write_detail.hpp"

namespace json_text {

void append_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t run = i;
    while (i < s.size()) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++i;
    }
    out.append(s.data() + run, i - run);
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = common::utf8_sequence_length(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(s.data() + i, n);
        i += n;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  }
  out += '"';
}

namespace detail {

void append_unsigned(std::string& out, std::uint64_t n) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, r.ptr);
}

void append_signed(std::string& out, std::int64_t n) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, r.ptr);
}

void append_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  common::append_f64(out, d);
}

}  // namespace detail

namespace {

struct ValueWriter {
  std::string& out;
  bool indented;

  void write(const Value& v, int depth) {
    switch (v.kind()) {
      case Kind::Null:
        out += "null";
        return;
      case Kind::Bool:
        out += v.as_bool() ? "true" : "false";
        return;
      case Kind::Number:
        switch (v.number_kind()) {
          case NumberKind::Unsigned:
            detail::append_unsigned(out, v.as_unsigned());
            return;
          case NumberKind::Signed:
            detail::append_signed(out, v.as_signed());
            return;
          case NumberKind::Float:
            detail::append_double(out, v.as_double());
            return;
        }
        return;
      case Kind::String:
        append_string(out, v.as_string());
        return;
      case Kind::Array: {
        const auto& items = v.items();
        if (items.empty()) {
          out += "[]";
          return;
        }
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i > 0) out += ',';
          if (indented) detail::newline(out, depth + 1);
          write(items[i], depth + 1);
        }
        if (indented) detail::newline(out, depth);
        out += ']';
        return;
      }
      case Kind::Object: {
        const auto& members = v.members();
        if (members.empty()) {
          out += "{}";
          return;
        }
        out += '{';
        for (std::size_t i = 0; i < members.size(); ++i) {
          if (i > 0) out += ',';
          if (indented) detail::newline(out, depth + 1);
          append_string(out, members[i].key);
          out += indented ? ": " : ":";
          write(members[i].value, depth + 1);
        }
        if (indented) detail::newline(out, depth);
        out += '}';
        return;
      }
    }
  }
};

}  // namespace

std::string write(const Value& value, Layout layout) {
  std::string out;
  ValueWriter{out, layout == Layout::Indented}.write(value, 0);
  return out;
}

}  // namespace json_text
