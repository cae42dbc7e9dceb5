#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "rhai/rhai.hpp"

namespace rhai {

enum class Tok : std::uint8_t { Eof, Int, Float, Str, Char, Ident, Sym, Template, Error };

struct TemplatePart {
  bool is_expr = false;
  std::string text;
  Position pos;  // where the text starts
  // For an expression: how deep braces nest in it, a bound the parser checks
  // before lexing the text again.
  std::size_t nesting = 0;
};

struct Token {
  Tok t = Tok::Eof;
  std::string text;  // identifier, symbol, string value; for Error the message
  INT i = 0;
  FLOAT f = 0;
  char32_t c = 0;
  Position pos;
  std::string error;  // for Error: the lexer error variant
  std::vector<TemplatePart> parts;
};

// Splits a script into tokens; a lexing failure ends the list with an Error
// token. `start` places the first character (for template parts).
std::vector<Token> lex(std::string_view src, Position start = {1, 1});

using common::append_utf8;
// Decodes one code point at s[i], advancing i; invalid bytes read as U+FFFD.
char32_t decode_utf8(std::string_view s, std::size_t& i);
std::size_t utf8_length(std::string_view s);

}  // namespace rhai
