// The lexer and recursive parser behind parse() and Cursor. Private to the
// library.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "json_text/error.hpp"
#include "json_text/parse.hpp"
#include "json_text/value.hpp"

namespace json_text::detail {

inline constexpr const char* kControl =
    "control character (\\u0000-\\u001F) found while parsing a string";

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Failures unwind through a plain flag rather than exceptions; the first
// error recorded is the one reported.
class Parser {
 public:
  Parser(std::string_view text, ParseOptions options) : src_(text), options_(options) {}

  Result<Value> run() {
    Value v;
    if (parse_value(v, 0)) {
      skip_ws();
      if (i_ < src_.size()) fail_peek("trailing characters");
    }
    if (error_) return std::unexpected(std::move(*error_));
    return v;
  }

 public:  // the cursor drives the lexer directly
  // The position of the byte before index `at`, as a count from the start of
  // its line; computed by a scan because errors are rare.
  Position position_of(std::size_t at) const {
    std::uint32_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < at; ++k) {
      if (src_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    return {line, static_cast<std::uint32_t>(at - line_start)};
  }
  // The column of the last consumed byte.
  bool fail(const char* message) {
    if (!error_) error_ = Error{message, position_of(i_)};
    return false;
  }
  // The column of the byte about to be read.
  bool fail_peek(const char* message) {
    if (!error_) error_ = Error{message, position_of(std::min(src_.size(), i_ + 1))};
    return false;
  }
  // Positions of tokens: tokens hold no line breaks, so the tracked line
  // start of the surrounding white space is enough.
  Position here_consumed() const { return {line_, static_cast<std::uint32_t>(i_ - line_start_)}; }

  bool eof() const { return i_ >= src_.size(); }

  void skip_ws() {
    while (i_ < src_.size()) {
      const char c = src_[i_];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (c == '\n') {
        ++i_;
        ++line_;
        line_start_ = i_;
      } else {
        break;
      }
    }
  }

  bool parse_value(Value& out, std::size_t depth) {
    skip_ws();
    if (eof()) return fail_peek("EOF while parsing a value");
    const Position from{line_, static_cast<std::uint32_t>(i_ + 1 - line_start_)};
    bool ok = false;
    switch (src_[i_]) {
      case 'n':
        ok = parse_ident("null");
        if (ok) out = Value();
        break;
      case 't':
        ok = parse_ident("true");
        if (ok) out = Value::boolean(true);
        break;
      case 'f':
        ok = parse_ident("false");
        if (ok) out = Value::boolean(false);
        break;
      case '"': {
        std::string s;
        ok = parse_string(s);
        if (ok) out = Value::string(std::move(s));
        break;
      }
      case '[':
        if (depth + 1 >= options_.max_depth) return fail_peek("recursion limit exceeded");
        ok = parse_array(out, depth + 1);
        break;
      case '{':
        if (depth + 1 >= options_.max_depth) return fail_peek("recursion limit exceeded");
        ok = parse_object(out, depth + 1);
        break;
      default:
        if (src_[i_] == '-' || is_digit(src_[i_])) {
          ok = parse_number(out);
        } else {
          return fail_peek("expected value");
        }
    }
    if (ok) out.set_positions(from, here_consumed());
    return ok;
  }

  bool parse_ident(std::string_view word) {
    ++i_;  // the first letter was seen by the caller
    for (std::size_t k = 1; k < word.size(); ++k) {
      if (eof()) return fail("EOF while parsing a value");
      if (src_[i_++] != word[k]) return fail("expected ident");
    }
    return true;
  }

  bool parse_number(Value& out, bool check_range = true) {
    const std::size_t start = i_;
    const bool negative = src_[i_] == '-';
    if (negative) ++i_;
    if (eof()) return fail("invalid number");
    if (src_[i_] == '0') {
      ++i_;
      if (!eof() && is_digit(src_[i_])) return fail_peek("invalid number");
    } else if (is_digit(src_[i_])) {
      while (!eof() && is_digit(src_[i_])) ++i_;
    } else {
      ++i_;
      return fail("invalid number");
    }
    bool integer = true;
    if (!eof() && src_[i_] == '.') {
      integer = false;
      ++i_;
      if (eof()) return fail_peek("EOF while parsing a value");
      if (!is_digit(src_[i_])) return fail_peek("invalid number");
      while (!eof() && is_digit(src_[i_])) ++i_;
    }
    if (!eof() && (src_[i_] == 'e' || src_[i_] == 'E')) {
      integer = false;
      ++i_;
      if (!eof() && (src_[i_] == '+' || src_[i_] == '-')) ++i_;
      if (eof()) return fail("EOF while parsing a value");
      if (!is_digit(src_[i_++])) return fail("invalid number");
      while (!eof() && is_digit(src_[i_])) ++i_;
    }
    const char* first = src_.data() + start;
    const char* last = src_.data() + i_;
    if (integer) {
      if (!negative) {
        std::uint64_t u = 0;
        if (std::from_chars(first, last, u).ec == std::errc{}) {
          out = Value::unsigned_integer(u);
          return true;
        }
      } else if (last - first > 2 || first[1] != '0') {
        // "-0" has no integer form with a sign, so it is the double -0.0.
        std::int64_t n = 0;
        if (std::from_chars(first, last, n).ec == std::errc{}) {
          out = Value::signed_integer(n);
          return true;
        }
      }
    }
    double d = 0;
    const auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars leaves the value alone on range errors; strtod tells
      // overflow (infinite) from underflow (rounds towards zero).
      const std::string copy(first, last);
      d = std::strtod(copy.c_str(), nullptr);
      if (check_range && std::isinf(d)) return fail("number out of range");
    }
    out = Value::floating(d);
    return true;
  }

  bool read_hex4(std::uint32_t& out) {
    if (src_.size() - i_ < 4) {
      i_ = src_.size();
      return fail("EOF while parsing a string");
    }
    std::uint32_t n = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
      const int d = hex_digit(src_[i_ + static_cast<std::size_t>(k)]);
      if (d < 0) ok = false;
      n = n << 4 | static_cast<std::uint32_t>(d < 0 ? 0 : d);
    }
    i_ += 4;
    if (!ok) return fail("invalid escape");
    out = n;
    return true;
  }

  bool parse_unicode_escape(std::string& out) {
    std::uint32_t n = 0;
    if (!read_hex4(n)) return false;
    if (n >= 0xDC00 && n <= 0xDFFF) return fail("lone leading surrogate in hex escape");
    if (n < 0xD800 || n > 0xDBFF) {
      append_code_point(out, n);
      return true;
    }
    if (eof()) return fail("EOF while parsing a string");
    if (src_[i_++] != '\\') return fail("unexpected end of hex escape");
    if (eof()) return fail("EOF while parsing a string");
    if (src_[i_++] != 'u') return fail("unexpected end of hex escape");
    std::uint32_t low = 0;
    if (!read_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
    append_code_point(out, 0x10000 + ((n - 0xD800) << 10) + (low - 0xDC00));
    return true;
  }

  bool parse_string(std::string& out) {
    ++i_;  // opening quote
    for (;;) {
      // Copy the plain run in one go: most strings have no escapes.
      const std::size_t run = i_;
      while (i_ < src_.size()) {
        const auto c = static_cast<unsigned char>(src_[i_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++i_;
          continue;
        }
        const std::size_t n = common::utf8_sequence_length(src_, i_);
        if (n == 0) {
          ++i_;
          return fail("invalid unicode code point");
        }
        i_ += n;
      }
      out.append(src_.data() + run, i_ - run);
      if (eof()) return fail("EOF while parsing a string");
      const char c = src_[i_++];
      if (c == '"') return true;
      if (c != '\\') return fail(kControl);
      if (eof()) return fail("EOF while parsing a string");
      switch (src_[i_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (!parse_unicode_escape(out)) return false;
          break;
        default:
          return fail("invalid escape");
      }
    }
  }

  // Items and members are collected in one list per depth kept across
  // containers, so each container is allocated once, at its final size.
  Value::Array& item_scratch(std::size_t depth) {
    if (item_scratch_.size() <= depth) item_scratch_.resize(depth + 1);
    return item_scratch_[depth];
  }
  Value::Object& member_scratch(std::size_t depth) {
    if (member_scratch_.size() <= depth) member_scratch_.resize(depth + 1);
    return member_scratch_[depth];
  }

  bool parse_array(Value& out, std::size_t depth) {
    ++i_;
    item_scratch(depth).clear();
    skip_ws();
    if (eof()) return fail_peek("EOF while parsing a list");
    if (src_[i_] != ']') {
      for (;;) {
        // Fetched anew: deeper containers may grow the list of lists.
        Value& item = item_scratch(depth).emplace_back();
        if (!parse_value(item, depth)) return false;
        skip_ws();
        if (eof()) return fail_peek("EOF while parsing a list");
        if (src_[i_] == ']') break;
        if (src_[i_] != ',') return fail_peek("expected `,` or `]`");
        ++i_;
        skip_ws();
        if (!eof() && src_[i_] == ']') return fail_peek("trailing comma");
      }
    }
    ++i_;
    Value::Array& items = item_scratch(depth);
    out = Value::array(
        Value::Array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
    items.clear();
    return true;
  }

  bool parse_object(Value& out, std::size_t depth) {
    ++i_;
    member_scratch(depth).clear();
    skip_ws();
    if (eof()) return fail_peek("EOF while parsing an object");
    if (src_[i_] != '}') {
      for (;;) {
        if (eof()) return fail_peek("EOF while parsing a value");
        if (src_[i_] == '}') return fail_peek("trailing comma");
        if (src_[i_] != '"') return fail_peek("key must be a string");
        // Fetched anew: deeper containers may grow the list of lists.
        Member& m = member_scratch(depth).emplace_back();
        m.key_from = {line_, static_cast<std::uint32_t>(i_ + 1 - line_start_)};
        if (!parse_string(m.key)) return false;
        m.key_to = here_consumed();
        skip_ws();
        if (eof()) return fail_peek("EOF while parsing an object");
        if (src_[i_] != ':') return fail_peek("expected `:`");
        ++i_;
        if (!parse_value(m.value, depth)) return false;
        skip_ws();
        if (eof()) return fail_peek("EOF while parsing an object");
        if (src_[i_] == '}') break;
        if (src_[i_] != ',') return fail_peek("expected `,` or `}`");
        ++i_;
        skip_ws();
      }
    }
    ++i_;
    Value::Object& members = member_scratch(depth);
    out = Value::object(Value::Object(std::make_move_iterator(members.begin()),
                                      std::make_move_iterator(members.end())));
    members.clear();
    return true;
  }

  // After an object's opening brace or a comma in it: a key and its colon.
  bool scan_key(std::string& scratch) {
    if (eof()) return fail_peek("EOF while parsing a value");
    if (src_[i_] == '}') return fail_peek("trailing comma");
    if (src_[i_] != '"') return fail_peek("key must be a string");
    scratch.clear();
    if (!parse_string(scratch)) return false;
    skip_ws();
    if (eof()) return fail_peek("EOF while parsing an object");
    if (src_[i_] != ':') return fail_peek("expected `:`");
    ++i_;
    return true;
  }

  // Passes over one value without building it and without recursion, with
  // parse_value's syntax checks and wording. With `generic`, it is checked as
  // parse() would hold it: nesting counted from `depth` enclosing containers
  // and numbers refused when out of range; otherwise nesting is not counted.
  bool scan_value(std::size_t depth, bool generic) {
    std::vector<char> open;  // the closing bracket of each container entered
    std::string scratch;
    for (;;) {
      // A value is expected here.
      skip_ws();
      if (eof()) return fail_peek("EOF while parsing a value");
      const char c = src_[i_];
      bool value_done = true;
      if (c == '[' || c == '{') {
        if (generic && depth + open.size() + 1 >= options_.max_depth)
          return fail_peek("recursion limit exceeded");
        ++i_;
        const char close = c == '[' ? ']' : '}';
        skip_ws();
        if (eof())
          return fail_peek(c == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
        if (src_[i_] == close) {
          ++i_;
        } else {
          open.push_back(close);
          if (c == '{' && !scan_key(scratch)) return false;
          value_done = false;
        }
      } else if (c == 'n' || c == 't' || c == 'f') {
        if (!parse_ident(c == 'n' ? "null" : c == 't' ? "true" : "false")) return false;
      } else if (c == '"') {
        scratch.clear();
        if (!parse_string(scratch)) return false;
      } else if (c == '-' || is_digit(c)) {
        Value number;
        if (!parse_number(number, generic)) return false;
      } else {
        return fail_peek("expected value");
      }
      if (!value_done) continue;
      // After a value: close containers until one goes on with a comma.
      for (;;) {
        if (open.empty()) return true;
        const char close = open.back();
        skip_ws();
        if (eof())
          return fail_peek(close == ']' ? "EOF while parsing a list"
                                        : "EOF while parsing an object");
        if (src_[i_] == close) {
          ++i_;
          open.pop_back();
          continue;
        }
        if (src_[i_] != ',')
          return fail_peek(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
        ++i_;
        skip_ws();
        if (close == ']') {
          if (!eof() && src_[i_] == ']') return fail_peek("trailing comma");
        } else if (!scan_key(scratch)) {
          return false;
        }
        break;
      }
    }
  }

  std::string_view src_;
  ParseOptions options_;
  std::size_t i_ = 0;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  std::optional<Error> error_;
  std::vector<Value::Array> item_scratch_;
  std::vector<Value::Object> member_scratch_;
};

}  // namespace json_text::detail
