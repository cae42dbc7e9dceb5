// A pull reader over JSON text, for formats that read only part of what a
// text may hold: the caller walks the values it wants and passes over the
// rest. Nothing is built for a value passed over, and it is passed over
// without recursion however deep it nests. Nesting is counted only in the
// arrays and objects the caller enters (or holds), and refused at the same
// depth as parse() ("recursion limit exceeded"). Syntax errors use parse()'s
// wording and positions; the text is checked only as far as it is walked, so
// a caller that reads one value calls finish() to refuse what follows it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json_text/error.hpp"
#include "json_text/parse.hpp"
#include "json_text/value.hpp"

namespace json_text {

namespace detail {
class Parser;
}

class Cursor {
 public:
  explicit Cursor(std::string_view text, ParseOptions options = {});
  ~Cursor();
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;

  // Where a held value stands, to read it later with `at`.
  struct Mark {
    std::size_t offset = 0;
    std::uint32_t line = 1;
    std::size_t line_start = 0;
    std::size_t depth = 0;  // containers enclosing the value
  };

  // The kind of the next value, judged by its first character.
  Result<Kind> peek();
  // Enters the array or object that comes next.
  Result<void> enter_array();
  Result<void> enter_object();
  // Inside an entered array: true when another element follows (read or pass
  // it over next), false once the array has closed.
  Result<bool> next_item();
  // Inside an entered object: the next member's key, or none once the
  // object has closed. The member's value is to be read or passed over next.
  Result<std::optional<std::string>> next_key();
  // The next value, which must be null, a boolean, a number or a string.
  Result<Value> scalar();
  // Passes over the next value whatever it holds. Its syntax is checked, its
  // numbers only for their form, and its nesting is not counted.
  Result<void> skip();
  // Passes over the next value as parse() would hold it (nesting counted
  // from here, numbers checked for range) and marks it to be read later.
  Result<Mark> hold();
  // A cursor over the same text standing before a held value.
  Cursor at(const Mark& mark) const;
  // Nothing but white space is left.
  Result<void> finish();

  // Containers enclosing the cursor.
  std::size_t depth() const;
  // An error of the caller's own, placed at the last character read.
  Error error(std::string message) const;

  struct State;  // opaque: the lexer's position and the containers entered

 private:
  std::unique_ptr<State> state_;
};

}  // namespace json_text
