// Code language families: the closed set of families a code block is
// coloured by, the family a language or file name selects, and a guess from
// the code text when no name is known. Pure functions of their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tsr_deck::syntax {

// The order is also the tie-break order of the guess.
enum class Language : std::uint8_t {
  Rust,
  Swift,
  JavaScript,  // and TypeScript
  Python,
  Go,
  CFamily,     // C, C++, Objective-C and shading languages
  JavaFamily,  // Java, Kotlin, Scala, C#, Dart
  Shell,       // and other formats with hash comments
  Json,
  Markup,  // HTML, XML, SVG
  Css,
  Plain,  // no highlighting rules
};

// The family a language name ("rust") or file name ("Main.RS") selects:
// trimmed, ASCII lowered, the part after the last dot compared exactly.
// Unknown names ("md", "sql") and the empty name select none.
std::optional<Language> language_named(std::string_view name);

// The family whose signature strings the code text holds most of, after the
// unmistakable openings ("<", JSON's brackets, "#!" and "$ "). Never Plain;
// CFamily when nothing matches.
Language guess(std::string_view code);

// The family of a code element: the one its `language` property names, else
// the one its code block names, else the guess over its code.
Language language_for(std::string_view property, std::string_view block_language, std::string_view code);

}  // namespace tsr_deck::syntax
