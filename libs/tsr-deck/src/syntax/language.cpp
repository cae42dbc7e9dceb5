/*
 * Decides which language family a piece of code belongs to. Explicit names are tried first,
 * against a table of short names and file extensions, and only if none is known is the code itself
 * examined. That examination checks how the text begins and then scores each family by the typical
 * strings found in it. Both tables are static and read-only, so the functions share no changing
 * state.
 */
#include "tsr_deck/syntax/language.hpp"

#include <array>
#include <initializer_list>
#include <string>

#include "text.hpp"

namespace tsr_deck::syntax {
namespace {

// The names must be lower case and hold no dot, because language_named compares them with lowered
// text cut after its last dot.
struct Names {
  Language language;
  std::initializer_list<std::string_view> names;
};

const std::array<Names, 12>& name_table() {
  static const std::array<Names, 12> table{{
      {Language::Rust, {"rs", "rust"}},
      {Language::Swift, {"swift"}},
      {Language::JavaScript, {"js", "ts", "jsx", "mjs", "tsx", "javascript", "typescript"}},
      {Language::Python, {"py", "python"}},
      {Language::Go, {"go", "golang"}},
      {Language::CFamily, {"c", "h", "m", "cc", "mm", "cpp", "cxx", "hpp", "c++", "objc", "glsl", "wgsl", "metal"}},
      {Language::JavaFamily, {"kt", "cs", "c#", "kts", "java", "dart", "scala", "kotlin", "csharp"}},
      {Language::Shell,
       {"sh", "rb", "zsh", "yml", "bash", "fish", "yaml", "toml", "ruby", "shell", "makefile"}},
      {Language::Json, {"json"}},
      {Language::Markup, {"xml", "svg", "htm", "html", "markup"}},
      {Language::Css, {"css", "scss"}},
      {Language::Plain, {"txt", "text", "none", "plain"}},
  }};
  return table;
}

struct Signatures {
  Language language;
  std::initializer_list<std::string_view> strings;
};

// In tie-break order; the same string may count for several families.
const std::array<Signatures, 8>& signature_table() {
  static const std::array<Signatures, 8> table{{
      {Language::Rust, {"fn ", "let mut ", "impl ", "pub ", "::", "-> ", "use ", "&mut ", "match "}},
      {Language::Swift,
       {"func ", "let ", "var ", "guard ", "-> ", "import SwiftUI", "import Foundation", "struct ", "@State",
        "nil"}},
      {Language::JavaScript,
       {"function ", "const ", "=> ", "let ", "console.", "import ", "export ", "===", "async "}},
      {Language::Python, {"def ", "import ", "self", "elif ", "print(", "None", "    return", "__"}},
      {Language::Go, {"func ", "package ", ":= ", "fmt.", "go ", "chan "}},
      {Language::CFamily, {"#include", "int main", "void ", "std::", "printf(", "->", "nullptr"}},
      {Language::JavaFamily,
       {"public class", "fun ", "val ", "System.out", "new ", "private ", "@Override"}},
      {Language::Css, {"{\n", "px;", "color:", "margin", "display:"}},
  }};
  return table;
}

}  // namespace

std::optional<Language> language_named(std::string_view name) {
  const std::string lowered = text::ascii_lower(text::trim(name));
  const auto dot = lowered.rfind('.');
  // Keeps what follows the last dot, so "Main.CPP" and "cpp" both give "cpp", while a name ending
  // in a dot gives an empty part that matches nothing. The view points into lowered, which must
  // outlive the loop.
  const std::string_view part =
      dot == std::string::npos ? std::string_view(lowered) : std::string_view(lowered).substr(dot + 1);
  for (const auto& row : name_table()) {
    for (auto n : row.names) {
      if (n == part) return row.language;
    }
  }
  return std::nullopt;
}

Language guess(std::string_view code) {
  const std::string_view head = text::trim_start(code);
  if (head.starts_with('<')) return Language::Markup;
  // An opening bracket alone is not enough, since code in other languages can start with one. A
  // quote directly followed by a colon must occur somewhere too.
  if ((head.starts_with('{') || head.starts_with('[')) && code.find("\":") != std::string_view::npos) {
    return Language::Json;
  }
  if (head.starts_with("#!") || head.starts_with("$ ")) return Language::Shell;
  // This is the answer when no signature string occurs at all, as for empty code.
  Language best = Language::CFamily;
  int best_score = 0;
  for (const auto& row : signature_table()) {
    int score = 0;
    for (auto s : row.strings) {
      // Each string counts once, however often it occurs.
      if (code.find(s) != std::string_view::npos) ++score;
    }
    // Strictly greater, so the earlier row wins a tie: "let x = 5;" scores 1 for both Swift and
    // JavaScript and is taken as Swift.
    if (score > best_score) {
      best_score = score;
      best = row.language;
    }
  }
  return best;
}

// An unknown name is treated like a missing one and passes the choice on. A name such as "txt" is
// known, though, and gives Plain without any guessing.
Language language_for(std::string_view property, std::string_view block_language, std::string_view code) {
  if (auto named = language_named(property)) return *named;
  if (auto named = language_named(block_language)) return *named;
  return guess(code);
}

}  // namespace tsr_deck::syntax
