// The syntax tokenizer: splits a code block's text into byte ranges, each
// with a token kind, by the hand-written rules of its language family. One
// left-to-right pass of a scanner of our own; no regular expressions and no
// grammar. Code themes give every kind but Plain its colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tsr_deck/syntax/language.hpp"

namespace tsr_deck::syntax {

enum class Token : std::uint8_t {
  Plain,
  Keyword,
  Type,
  Function,
  String,
  Number,
  Comment,
  Attribute,
  Punctuation,
};
inline constexpr std::size_t kTokenKinds = 9;

// The lowercase name theme files use for the kind ("keyword").
std::string_view name(Token kind);
// The kind of that name, white space around allowed, case kept ("Keyword"
// names nothing).
std::optional<Token> token_named(std::string_view name);

struct TokenSpan {
  std::size_t start = 0, end = 0;  // bytes of the code text
  Token kind = Token::Plain;
  friend bool operator==(const TokenSpan&, const TokenSpan&) = default;
};

// Ascending, contiguous spans covering the whole text, each on character
// boundaries; an empty text gives none. Neighbours never share a kind,
// except where Json object keys turn from String into Attribute after the
// scan. Total: every text tokenizes.
std::vector<TokenSpan> tokenize(std::string_view code, Language language);

}  // namespace tsr_deck::syntax
