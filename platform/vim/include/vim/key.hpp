// Keys and inputs of the modal engine: a character or a named key, with an
// optional control modifier, a typed text, or a cursor motion the host asks
// for by lines or characters (half-page scrolling lives in the host).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vim {

enum class Named : std::uint8_t {
  None,  // the key is `ch`
  Escape,
  Enter,
  Backspace,
  Delete,
  Tab,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
};

struct Key {
  Named named = Named::None;
  char32_t ch = 0;  // when named is None
  bool ctrl = false;

  static Key character(char32_t c, bool ctrl = false) { return {Named::None, c, ctrl}; }
  static Key of(Named n) { return {n, 0, false}; }
  bool is(char32_t c) const { return named == Named::None && !ctrl && ch == c; }
  bool is_ctrl(char32_t c) const { return named == Named::None && ctrl && ch == c; }
  friend bool operator==(const Key&, const Key&) = default;
};

// Typed text in insert or replace mode.
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};

// The cursor moves by a number of lines (down when positive) or characters
// (right when positive), as j/k or l/h with that count.
struct MoveLines {
  int lines = 0;
  friend bool operator==(const MoveLines&, const MoveLines&) = default;
};
struct MoveChars {
  int chars = 0;
  friend bool operator==(const MoveChars&, const MoveChars&) = default;
};

using Input = std::variant<Key, Text, MoveLines, MoveChars>;

// A key sequence written as vim does in its documentation: plain characters
// and <Esc>, <CR>, <BS>, <Del>, <Tab>, <Left> ... <End>, <C-x>. Unknown
// bracketed names are taken as their characters.
std::vector<Input> parse_keys(std::string_view keys);

// UTF-8 of one code point.
std::string utf8(char32_t c);

}  // namespace vim
