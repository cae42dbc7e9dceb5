/*
 * Splits source text into spans of byte offsets, each with a token kind, for colouring. One
 * hand-written scanner serves all families, driven by a rule set of quotes, comment marks, word
 * lists and an attribute marker. Each step looks at the text at the current position, picks a kind
 * and passes the end to emit, which records the span and moves the position there. The spans
 * therefore follow one another without gaps and cover the whole input. JSON gets a second pass
 * that tells keys from other strings.
 */
#include <algorithm>
#include <array>
#include <initializer_list>

#include "text.hpp"
#include "tsr_deck/syntax/token.hpp"

namespace tsr_deck::syntax {
namespace {

using Words = std::initializer_list<std::string_view>;

// What drives the shared scanner for one family.
struct FamilyRules {
  std::string_view quotes;
  std::string_view line_comment;  // empty: none
  std::string_view block_open, block_close;  // empty: none
  // An initializer_list only refers to its words. Their storage lives as long as the static rule
  // set it was written in, so copying a rule set does not copy the words.
  Words keywords;
  Words types;
  char marker = '\0';  // attribute marker, '\0' for none
  // The marker counts only before "[", "!" or an ASCII letter.
  bool marker_strict = false;
};

// All rule sets are built on the first call, whatever the language, and live until the program
// ends. That is why a Scanner can keep a plain reference to one.
const FamilyRules& rules_for(Language language) {
  // The single quote opens character literals; the scanner tells them from
  // lifetime ticks.
  static const FamilyRules rust{
      "\"'", "//", "/*", "*/",
      {"as", "async", "await", "break", "const", "continue", "crate", "dyn", "else", "enum", "extern", "false", "fn",
       "for", "if", "impl", "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref", "return", "self",
       "Self", "static", "struct", "super", "trait", "true", "type", "unsafe", "use", "where", "while"},
      {"bool", "char", "str", "u8", "u16", "u32", "u64", "u128", "usize", "i8", "i16", "i32", "i64", "i128",
       "isize", "f32", "f64"},
      '#', true};
  static const FamilyRules swift{
      "\"", "//", "/*", "*/",
      {"actor", "as", "async", "await", "break", "case", "catch", "class", "continue", "default", "defer", "do",
       "else", "enum", "extension", "fallthrough", "false", "for", "func", "guard", "if", "import", "in", "init",
       "inout", "is", "let", "nil", "private", "protocol", "public", "internal", "fileprivate", "open", "repeat",
       "return", "self", "Self", "some", "any", "static", "struct", "super", "switch", "throw", "throws", "true",
       "try", "typealias", "var", "where", "while", "override", "mutating", "final", "lazy", "weak", "unowned"},
      {"Int", "Double", "Float", "Bool", "String", "Character", "Void", "Any", "AnyObject"},
      '@', false};
  static const FamilyRules javascript{
      "\"'`", "//", "/*", "*/",
      {"abstract", "as", "async", "await", "break", "case", "catch", "class", "const", "continue", "debugger",
       "default", "delete", "do", "else", "enum", "export", "extends", "false", "finally", "for", "from",
       "function", "if", "implements", "import", "in", "instanceof", "interface", "let", "new", "null", "of",
       "private", "protected", "public", "readonly", "return", "static", "super", "switch", "this", "throw",
       "true", "try", "type", "typeof", "undefined", "var", "void", "while", "yield"},
      {"string", "number", "boolean", "any", "unknown", "never", "object", "bigint", "symbol"},
      '@', false};
  static const FamilyRules python{
      "\"'", "#", "", "",
      {"False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del",
       "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda", "match",
       "case", "nonlocal", "not", "or", "pass", "raise", "return", "self", "try", "while", "with", "yield"},
      {"int", "float", "str", "bool", "bytes", "list", "dict", "set", "tuple", "object"},
      '@', false};
  static const FamilyRules go{
      "\"'`", "//", "/*", "*/",
      {"break", "case", "chan", "const", "continue", "default", "defer", "else", "fallthrough", "false", "for",
       "func", "go", "goto", "if", "import", "interface", "map", "nil", "package", "range", "return", "select",
       "struct", "switch", "true", "type", "var"},
      {"bool", "byte", "rune", "string", "error", "int", "int8", "int16", "int32", "int64", "uint", "uint8",
       "uint16", "uint32", "uint64", "float32", "float64", "any"},
      '\0', false};
  static const FamilyRules cfamily{
      "\"'", "//", "/*", "*/",
      {"auto", "break", "case", "catch", "class", "const", "constexpr", "continue", "default", "delete", "do",
       "else", "enum", "explicit", "extern", "false", "for", "friend", "goto", "if", "inline", "namespace", "new",
       "noexcept", "nullptr", "operator", "private", "protected", "public", "return", "sizeof", "static", "struct",
       "switch", "template", "this", "throw", "true", "try", "typedef", "typename", "union", "using", "virtual",
       "volatile", "while", "NULL"},
      {"void", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "bool", "size_t",
       "uint8_t", "uint16_t", "uint32_t", "uint64_t", "int32_t", "int64_t"},
      '#', true};
  static const FamilyRules javafamily{
      "\"'", "//", "/*", "*/",
      {"abstract", "as", "break", "case", "catch", "class", "companion", "const", "continue", "data", "default",
       "do", "else", "enum", "extends", "false", "final", "finally", "for", "fun", "if", "implements", "import",
       "in", "instanceof", "interface", "internal", "is", "new", "null", "object", "override", "package",
       "private", "protected", "public", "return", "sealed", "static", "super", "switch", "this", "throw",
       "throws", "true", "try", "val", "var", "when", "while"},
      {"void", "boolean", "byte", "char", "short", "int", "long", "float", "double", "Int", "Long", "Boolean",
       "String", "Unit"},
      '@', false};
  static const FamilyRules shell{
      "\"'", "#", "", "",
      {"if", "then", "else", "elif", "fi", "for", "while", "until", "do", "done", "case", "esac", "in", "function",
       "return", "exit", "export", "local", "set", "echo", "cd", "source"},
      {}, '\0', false};
  static const FamilyRules json{"\"", "//", "", "", {"true", "false", "null"}, {}, '\0', false};
  // The word lists are empty because word_kind classes markup words by their position: after "<"
  // or before "=".
  static const FamilyRules markup{"\"'", "", "<!--", "-->", {}, {}, '\0', false};
  static const FamilyRules css{"\"'", "", "/*", "*/", {"important", "inherit", "initial", "none", "auto"}, {}, '@',
                               false};
  // With all rules empty, the general steps still run: digits become Number, and a word like
  // "Hello" becomes Type through its capital.
  static const FamilyRules plain{"", "", "", "", {}, {}, '\0', false};
  switch (language) {
    case Language::Rust: return rust;
    case Language::Swift: return swift;
    case Language::JavaScript: return javascript;
    case Language::Python: return python;
    case Language::Go: return go;
    case Language::CFamily: return cfamily;
    case Language::JavaFamily: return javafamily;
    case Language::Shell: return shell;
    case Language::Json: return json;
    case Language::Markup: return markup;
    case Language::Css: return css;
    case Language::Plain: break;
  }
  return plain;
}

// Indexed by the enum's value and searched to turn a name back into a kind, so the order here must
// be that of Token.
constexpr std::array<std::string_view, kTokenKinds> kNames{
    "plain", "keyword", "type", "function", "string", "number", "comment", "attribute", "punctuation"};

bool contains(Words words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Hyphens are not included, so "background-color:" in CSS is scanned as the word "background", a
// punctuation mark and the word "color".
bool is_identifier(char32_t c) { return c == '_' || text::is_alphanumeric(c); }

// Beyond ASCII, text::is_uppercase is asked only from the given bound upwards; code points between
// "Z" and the bound are simply not upper case.
bool starts_uppercase(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && text::is_uppercase(c)); }
bool is_lower(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xAA && text::is_lowercase(c)); }

// Keeps only a view of the code, which must stay alive while the scanner runs.
class Scanner {
 public:
  Scanner(std::string_view code, Language language)
      : code_(code), language_(language), rules_(rules_for(language)) {}

  // Meant to be called once per Scanner: it leaves the position at the end and moves the spans
  // out. Empty code gives an empty list.
  std::vector<TokenSpan> run() {
    while (p_ < code_.size()) step();
    if (language_ == Language::Json) mark_json_keys();
    return std::move(out_);
  }

 private:
  // Records the text from p_ to end and advances p_, so callers must work out anything that
  // depends on the old position first. A neighbour of the same kind is extended instead of adding
  // a span: "foo bar" gives one Plain span from 0 to 7, not three.
  void emit(Token kind, std::size_t end) {
    if (!out_.empty() && out_.back().kind == kind && out_.back().end == p_) {
      out_.back().end = end;
    } else {
      out_.push_back({p_, end, kind});
    }
    p_ = end;
  }

  std::string_view at() const { return code_.substr(p_); }

  // The end of the run of identifier characters from `from`.
  std::size_t identifier_run(std::size_t from) const {
    std::size_t q = from;
    while (q < code_.size()) {
      const auto d = text::decode(code_, q);
      if (!is_identifier(d.cp)) break;
      q += d.len;
    }
    return q;
  }

  // Handles one token, and the first test that fits wins. Comment marks come first because their
  // characters would otherwise be taken as punctuation, one by one. Each branch has to move p_
  // forward, or the loop in run would not end.
  void step() {
    const auto [c, len] = text::decode(code_, p_);
    const std::string_view here = at();
    if (!rules_.line_comment.empty() && here.starts_with(rules_.line_comment)) {
      const auto nl = code_.find('\n', p_);
      // The newline stays outside the comment and becomes Plain in the next step. On a last line
      // without one, the comment runs to the end of the code.
      emit(Token::Comment, nl == std::string_view::npos ? code_.size() : nl);
      return;
    }
    if (!rules_.block_open.empty() && here.starts_with(rules_.block_open)) {
      const auto close = code_.find(rules_.block_close, p_ + rules_.block_open.size());
      emit(Token::Comment, close == std::string_view::npos ? code_.size() : close + rules_.block_close.size());
      return;
    }
    // The range test must come before the cast, which keeps only the low byte: code point 0x122
    // would turn into 0x22, the double quote.
    if (c < 0x80 && rules_.quotes.find(static_cast<char>(c)) != std::string_view::npos) {
      string(static_cast<char>(c));
      return;
    }
    if (rules_.marker != '\0' && c == static_cast<unsigned char>(rules_.marker) && marker_counts()) {
      attribute();
      return;
    }
    // Reached only when a number begins a token, since the digits in "x1" are consumed with the
    // word. Letters, dots and underscores are taken along, so "0xFF", "1_000" and "3.14f" are one
    // token each, but "1e-5" is split at the minus sign.
    if (is_ascii_digit(c)) {
      std::size_t q = p_ + 1;
      while (q < code_.size()) {
        const char b = code_[q];
        if (!(is_ascii_letter(static_cast<unsigned char>(b)) || is_ascii_digit(static_cast<unsigned char>(b)) ||
              b == '.' || b == '_')) {
          break;
        }
        ++q;
      }
      emit(Token::Number, q);
      return;
    }
    if (is_ascii_letter(c) || c == '_' || (c >= 0xAA && text::is_alphabetic(c)) ||
        (language_ == Language::Shell && c == '$')) {
      // The run starts after the first character, because the "$" of a shell variable is not an
      // identifier character itself. "$HOME" thus stays one word.
      const std::size_t end = identifier_run(p_ + len);
      emit(word_kind(code_.substr(p_, end - p_), end), end);
      return;
    }
    // Everything left goes one code point at a time, and emit joins neighbours: "();" becomes one
    // Punctuation span.
    emit(text::is_whitespace(c) ? Token::Plain : Token::Punctuation, p_ + len);
  }

  void string(char quote) {
    // In 'a' the closing quote stands two bytes after the opening one, and in '\n' a backslash
    // follows the quote. In 'static neither holds, so only the tick is emitted and "static" is
    // scanned next as a keyword.
    if (language_ == Language::Rust && quote == '\'') {
      // A character literal, or else the tick of a lifetime or loop label.
      const bool one_byte = p_ + 2 < code_.size() && code_[p_ + 2] == '\'';
      const bool escaped = p_ + 1 < code_.size() && code_[p_ + 1] == '\\';
      if (!one_byte && !escaped) {
        emit(Token::Punctuation, p_ + 1);
        return;
      }
    }
    std::size_t q = p_ + 1;
    while (q < code_.size()) {
      const char b = code_[q];
      if (b == '\\') {
        // Steps over the escaped character too, so an escaped quote does not end the string and an
        // escaped newline does not break it off.
        q += 2;
        continue;
      }
      if (b == quote) {
        ++q;
        break;
      }
      // A string left open ends before the newline, which keeps a stray quote from colouring the
      // lines after it. Backtick strings may span lines.
      if (b == '\n' && quote != '`') break;
      ++q;
    }
    // A backslash as the last byte moves q one past the end, so it has to be brought back before
    // it is used as an offset.
    q = std::min(q, code_.size());
    // An escape may have stepped into the middle of a character.
    while (q < code_.size() && (static_cast<unsigned char>(code_[q]) & 0xC0) == 0x80) ++q;
    emit(Token::String, q);
  }

  // Under the strict rule "#include" and "#[derive]" count, while a "#" before a space, a digit or
  // the end of the code falls through to punctuation.
  bool marker_counts() const {
    if (!rules_.marker_strict) return true;
    if (p_ + 1 >= code_.size()) return false;
    const char next = code_[p_ + 1];
    return next == '[' || next == '!' || is_ascii_letter(static_cast<unsigned char>(next));
  }

  void attribute() {
    const std::string_view after = code_.substr(p_ + 1);
    if (after.starts_with('[') || after.starts_with("![")) {
      // Ends at the first closing bracket, even if brackets are nested inside; without one, the
      // rest of the code is taken.
      const auto close = code_.find(']', p_);
      emit(Token::Attribute, close == std::string_view::npos ? code_.size() : close + 1);
      return;
    }
    // Covers the marker and the word after it: "@app.route" gives "@app", and the dot starts the
    // next token. If no word follows, the marker stands alone.
    emit(Token::Attribute, identifier_run(p_ + 1));
  }

  // Classes a word by the lists and by its surroundings. It relies on p_ still being at the start
  // of the word, with `end` just past it. The order of the tests matters: "if (" stays a keyword
  // and "Foo(" a type, because the test for a call comes after both.
  Token word_kind(std::string_view word, std::size_t end) const {
    const Words& keywords = rules_.keywords;
    if (language_ == Language::Json) return contains(keywords, word) ? Token::Keyword : Token::Plain;
    // Only spaces are skipped below, not tabs or newlines, so a bracket on the next line does not
    // make the word a function.
    std::string_view rest = code_.substr(end);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    if (language_ == Language::Markup) {
      std::string_view before = code_.substr(0, p_);
      while (before.ends_with('/')) before.remove_suffix(1);
      // Slashes were removed first, so the tag name in "</div>" counts like the one in "<div>".
      if (before.ends_with('<')) return Token::Keyword;
      return rest.starts_with('=') ? Token::Attribute : Token::Plain;
    }
    // Comes before the keyword list, so a word followed by a colon is coloured as a property even
    // if it is also listed as a keyword.
    if (language_ == Language::Css && rest.starts_with(':')) return Token::Function;
    if (contains(keywords, word)) return Token::Keyword;
    if (contains(rules_.types, word)) return Token::Type;
    if (capitalised(word)) return Token::Type;
    if (rest.starts_with('(')) return Token::Function;
    if (language_ == Language::Rust && rest.starts_with("!(")) return Token::Function;
    // Only shell words can start with "$", as step does not begin a word with it for other
    // languages.
    if (word.starts_with('$')) return Token::Attribute;
    return Token::Plain;
  }

  // Such as String or HashMap, but not URL or MAX_SIZE.
  static bool capitalised(std::string_view word) {
    const auto first = text::decode(word, 0);
    if (!starts_uppercase(first.cp)) return false;
    for (std::size_t q = first.len; q < word.size();) {
      const auto d = text::decode(word, q);
      if (is_lower(d.cp)) return true;
      q += d.len;
    }
    // A single capital such as T ends here too, so word_kind goes on to its later tests.
    return false;
  }

  // Object keys: strings followed, past any white space, by a colon.
  void mark_json_keys() {
    // Runs after the scan, since it needs the finished end of each string. In {"a": "b"} the first
    // string is followed by a colon and becomes Attribute, while the second is followed by a brace
    // and stays String.
    for (auto& span : out_) {
      if (span.kind != Token::String) continue;
      if (text::trim_start(code_.substr(span.end)).starts_with(':')) span.kind = Token::Attribute;
    }
  }

  std::string_view code_;
  Language language_;
  const FamilyRules& rules_;
  std::size_t p_ = 0;
  std::vector<TokenSpan> out_;
};

}  // namespace

std::string_view name(Token kind) { return kNames[static_cast<std::size_t>(kind)]; }

// The reverse of name: surrounding space is ignored but case is not, so "Keyword" gives no result.
std::optional<Token> token_named(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == trimmed) return static_cast<Token>(i);
  }
  return std::nullopt;
}

std::vector<TokenSpan> tokenize(std::string_view code, Language language) { return Scanner(code, language).run(); }

}  // namespace tsr_deck::syntax
