#include "lexer.hpp"

#include <array>
#include <cstring>
#include <limits>

namespace rhai {

char32_t decode_utf8(std::string_view s, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (n < 0 || i + n >= s.size() + (n == 0 ? 1 : 0)) {
    if (n != 0) {
      ++i;
      return 0xFFFD;
    }
  }
  if (n == 0) {
    ++i;
    return b;
  }
  char32_t c = b & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    if (i + k >= s.size()) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  i += n + 1;
  return c;
}

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

namespace {

// Longest first so that maximal munch works by trying in order.
constexpr std::array<const char*, 60> kSymbols = {
    "**=", "<<=", ">>=", "...", "..=", "===", "!==", "::<", "#{", "?.", "?[", "??", "==", "!=", "<=",
    ">=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>", "**", "..", "=>",
    "::", "->", "<-", ":=", "++", "--", "|>", "<|", "+", "-", "*", "/", "%", "&", "|", "^", "!",
    "=", "<", ">", "(", ")", "[", "]", "{", "}", ",", ";", ":"};
constexpr std::array<const char*, 4> kSymbols2 = {".", "#", "@", "$"};

struct Lexer {
  std::string_view s;
  std::size_t i = 0;
  int line;
  int col;
  std::vector<Token> out;

  bool at_end() const { return i >= s.size(); }
  char peek(std::size_t k = 0) const { return i + k < s.size() ? s[i + k] : '\0'; }
  Position here() const { return {line, col}; }

  // Advances one code point, tracking line and column.
  // At the end of the input there is nothing to step over: callers that
  // step past a closing character they have not checked for stay in range.
  char32_t next() {
    if (at_end()) return 0;
    char32_t c = decode_utf8(s, i);
    if (c == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
    return c;
  }

  void error(Position p, std::string variant, std::string msg) {
    Token t;
    t.t = Tok::Error;
    t.pos = p;
    t.error = std::move(variant);
    t.text = std::move(msg);
    out.push_back(std::move(t));
  }

  // Skips white space and comments; false after an unterminated comment.
  bool skip_space() {
    while (!at_end()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        next();
      } else if (c == '/' && peek(1) == '/') {
        while (!at_end() && peek() != '\n') next();
      } else if (c == '/' && peek(1) == '*') {
        Position p = here();
        next();
        next();
        int depth = 1;
        while (depth > 0) {
          if (at_end()) {
            error(p, "BadInput:UnterminatedComment", "Unterminated comment");
            return false;
          }
          if (peek() == '/' && peek(1) == '*') {
            next();
            next();
            ++depth;
          } else if (peek() == '*' && peek(1) == '/') {
            next();
            next();
            --depth;
          } else {
            next();
          }
        }
      } else {
        break;
      }
    }
    return true;
  }

  static int hexval(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
  }

  // Reads an escape after the backslash; false on a malformed one.
  bool escape(std::string& out_s, char32_t quote, int start_col, bool& ok) {
    ok = true;
    char32_t c = next();
    switch (c) {
      case 'n': out_s += '\n'; return true;
      case 't': out_s += '\t'; return true;
      case 'r': out_s += '\r'; return true;
      case '0': out_s += '\0'; return true;
      case '\\': out_s += '\\'; return true;
      case '"': out_s += '"'; return true;
      case '\'': out_s += '\''; return true;
      case '\n': {
        // Line continuation: skip the indentation up to the string's column.
        int skipped = 0;
        while (!at_end() && (peek() == ' ' || peek() == '\t') && skipped < start_col) {
          next();
          ++skipped;
        }
        return true;
      }
      case 'x':
      case 'u':
      case 'U': {
        int n = c == 'x' ? 2 : c == 'u' ? 4 : 8;
        char32_t v = 0;
        for (int k = 0; k < n; ++k) {
          if (at_end()) {
            ok = false;
            return false;
          }
          int h = hexval(static_cast<unsigned char>(peek()));
          if (h < 0) {
            ok = false;
            return false;
          }
          next();
          v = v * 16 + char32_t(h);
        }
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
          ok = false;
          return false;
        }
        append_utf8(out_s, v);
        return true;
      }
      default:
        if (c == quote) {
          append_utf8(out_s, c);
          return true;
        }
        ok = false;
        return false;
    }
  }

  bool lex_string(Position p) {
    int start_col = p.column;
    next();  // opening quote
    std::string v;
    for (;;) {
      if (at_end()) {
        error(p, "BadInput:UnterminatedString", "Open string is not terminated");
        return false;
      }
      char c = peek();
      if (c == '"') {
        next();
        if (peek() == '"') {  // "" inside a string is one quote
          next();
          v += '"';
          continue;
        }
        break;
      }
      if (c == '\\') {
        Position ep = here();
        next();
        bool ok;
        escape(v, '"', start_col, ok);
        if (!ok) {
          error(ep, "BadInput:MalformedEscapeSequence", "Invalid escape sequence");
          return false;
        }
        continue;
      }
      if (c == '\n') {
        error(p, "BadInput:UnterminatedString", "Open string is not terminated");
        return false;
      }
      std::size_t b = i;
      next();
      v.append(s.substr(b, i - b));
    }
    Token t;
    t.t = Tok::Str;
    t.text = std::move(v);
    t.pos = p;
    out.push_back(std::move(t));
    return true;
  }

  bool lex_raw_string(Position p) {
    int hashes = 0;
    while (peek() == '#') {
      next();
      ++hashes;
    }
    next();  // the quote
    std::string v;
    for (;;) {
      if (at_end()) {
        error(p, "BadInput:UnterminatedString", "Open string is not terminated");
        return false;
      }
      if (peek() == '"') {
        int k = 0;
        while (k < hashes && peek(1 + k) == '#') ++k;
        if (k == hashes) {
          next();
          for (int j = 0; j < hashes; ++j) next();
          break;
        }
      }
      std::size_t b = i;
      next();
      v.append(s.substr(b, i - b));
    }
    if (!v.empty() && v[0] == '\n') v.erase(0, 1);
    else if (v.size() > 1 && v[0] == '\r' && v[1] == '\n') v.erase(0, 2);
    Token t;
    t.t = Tok::Str;
    t.text = std::move(v);
    t.pos = p;
    out.push_back(std::move(t));
    return true;
  }

  bool lex_template(Position p) {
    next();  // `
    Token t;
    t.t = Tok::Template;
    t.pos = p;
    TemplatePart cur;
    cur.pos = here();
    bool first = true;
    for (;;) {
      if (at_end()) {
        error(p, "BadInput:UnterminatedString", "Open string is not terminated");
        return false;
      }
      char c = peek();
      if (first && (c == '\n' || (c == '\r' && peek(1) == '\n'))) {
        // A line break right after the opening back-tick is dropped.
        if (c == '\r') next();
        next();
        cur.pos = here();
        first = false;
        continue;
      }
      first = false;
      if (c == '`') {
        next();
        if (peek() == '`') {
          next();
          cur.text += '`';
          continue;
        }
        break;
      }
      if (c == '$' && peek(1) == '{') {
        next();
        next();
        if (!cur.text.empty()) t.parts.push_back(cur);
        TemplatePart e;
        e.is_expr = true;
        e.pos = here();
        int depth = 1;
        std::size_t b = i;
        for (;;) {
          if (at_end()) {
            error(p, "BadInput:UnterminatedString", "Open string is not terminated");
            return false;
          }
          char d = peek();
          if (d == '{') e.nesting = std::max<std::size_t>(e.nesting, std::size_t(++depth));
          if (d == '}' && --depth == 0) break;
          if (d == '"') {  // skip a string inside the expression
            next();
            while (!at_end() && peek() != '"') {
              if (peek() == '\\') next();
              next();
            }
            if (at_end()) continue;  // reported as an open string above
          }
          next();
        }
        e.text = std::string(s.substr(b, i - b));
        next();  // }
        t.parts.push_back(std::move(e));
        cur = TemplatePart{};
        cur.pos = here();
        continue;
      }
      std::size_t b = i;
      next();
      cur.text.append(s.substr(b, i - b));
    }
    if (!cur.text.empty() || t.parts.empty()) t.parts.push_back(std::move(cur));
    out.push_back(std::move(t));
    return true;
  }

  bool lex_char(Position p) {
    next();  // '
    if (peek() == '\'') {
      error(p, "BadInput:MalformedChar", "Invalid character: ''");
      return false;
    }
    std::string v;
    if (peek() == '\\') {
      next();
      bool ok;
      escape(v, '\'', 0, ok);
      if (!ok) {
        error(p, "BadInput:MalformedChar", "Invalid character");
        return false;
      }
    } else {
      if (at_end()) {
        error(p, "BadInput:MalformedChar", "Invalid character");
        return false;
      }
      std::size_t b = i;
      next();
      v.append(s.substr(b, i - b));
    }
    if (peek() != '\'') {
      error(p, "BadInput:MalformedChar", "Invalid character");
      return false;
    }
    next();
    std::size_t k = 0;
    Token t;
    t.t = Tok::Char;
    t.c = decode_utf8(v, k);
    if (k != v.size()) {
      error(p, "BadInput:MalformedChar", "Invalid character");
      return false;
    }
    t.pos = p;
    out.push_back(std::move(t));
    return true;
  }

  static bool ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  bool lex_number(Position p) {
    std::string digits;
    Token t;
    t.pos = p;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X' || peek(1) == 'o' || peek(1) == 'O' ||
                          peek(1) == 'b' || peek(1) == 'B')) {
      char base_c = static_cast<char>(std::tolower(peek(1)));
      int base = base_c == 'x' ? 16 : base_c == 'o' ? 8 : 2;
      next();
      next();
      std::uint64_t v = 0;
      bool any = false;
      while (!at_end() && (ident_char(peek()))) {
        char c = peek();
        if (c == '_') {
          next();
          continue;
        }
        int h = hexval(static_cast<unsigned char>(c));
        if (h < 0 || h >= base) {
          error(p, "BadInput:MalformedNumber", "Invalid number");
          return false;
        }
        if (v > (~std::uint64_t{0} - std::uint64_t(h)) / std::uint64_t(base)) {
          error(p, "BadInput:MalformedNumber", "Invalid number");
          return false;
        }
        v = v * std::uint64_t(base) + std::uint64_t(h);
        any = true;
        next();
      }
      if (!any || (peek() == '.' && ident_char(peek(1)) && !(peek(1) >= 'a' && peek(1) <= 'z'))) {
        error(p, "BadInput:MalformedNumber", "Invalid number");
        return false;
      }
      if (peek() == '.' && peek(1) >= '0' && peek(1) <= '9') {
        error(p, "BadInput:MalformedNumber", "Invalid number");
        return false;
      }
      t.t = Tok::Int;
      t.i = static_cast<INT>(v);
      out.push_back(std::move(t));
      return true;
    }
    bool is_float = false;
    while (!at_end() && ((peek() >= '0' && peek() <= '9') || peek() == '_')) {
      if (peek() != '_') digits += peek();
      next();
    }
    if (peek() == '.' && peek(1) != '.' && !(ident_char(peek(1)) && !(peek(1) >= '0' && peek(1) <= '9'))) {
      is_float = true;
      digits += '.';
      next();
      while (!at_end() && ((peek() >= '0' && peek() <= '9') || peek() == '_')) {
        if (peek() != '_') digits += peek();
        next();
      }
    }
    if ((peek() == 'e' || peek() == 'E') &&
        ((peek(1) >= '0' && peek(1) <= '9') ||
         ((peek(1) == '-' || peek(1) == '+') && peek(2) >= '0' && peek(2) <= '9'))) {
      is_float = true;
      digits += 'e';
      next();
      if (peek() == '-' || peek() == '+') digits += static_cast<char>(next());
      while (!at_end() && peek() >= '0' && peek() <= '9') digits += static_cast<char>(next());
    }
    if (!at_end() && ident_char(peek()) && !(is_float && false)) {
      // A letter glued to a number is no valid literal.
      if (!(peek() >= 'a' && peek() <= 'z') || is_float) {
        error(p, "BadInput:MalformedNumber", "Invalid number: " + digits);
        return false;
      }
    }
    if (is_float) {
      t.t = Tok::Float;
      t.f = std::strtof(digits.c_str(), nullptr);
    } else {
      errno = 0;
      char* end = nullptr;
      long long v = std::strtoll(digits.c_str(), &end, 10);
      if (errno == ERANGE) {
        // The one literal that only fits negated: i64::MIN after a minus.
        bool after_minus = !out.empty() && out.back().t == Tok::Sym && out.back().text == "-";
        if (!(after_minus && digits == "9223372036854775808")) {
          error(p, "BadInput:MalformedNumber", "Invalid number: " + digits);
          return false;
        }
        v = std::numeric_limits<long long>::min();
      }
      t.t = Tok::Int;
      t.i = v;
    }
    out.push_back(std::move(t));
    return true;
  }

  void run() {
    if (s.starts_with("#!")) {
      while (!at_end() && peek() != '\n') next();
    }
    for (;;) {
      if (!skip_space()) return;
      if (at_end()) break;
      Position p = here();
      char c = peek();
      if (c == '"') {
        if (!lex_string(p)) return;
        continue;
      }
      if (c == '#' && (peek(1) == '"' || (peek(1) == '#' && (peek(2) == '"' || peek(2) == '#')))) {
        if (!lex_raw_string(p)) return;
        continue;
      }
      if (c == '`') {
        if (!lex_template(p)) return;
        continue;
      }
      if (c == '\'') {
        if (!lex_char(p)) return;
        continue;
      }
      if (c >= '0' && c <= '9') {
        if (!lex_number(p)) return;
        continue;
      }
      if (ident_char(c)) {
        std::size_t b = i;
        while (!at_end() && ident_char(peek())) next();
        Token t;
        t.t = Tok::Ident;
        t.text = std::string(s.substr(b, i - b));
        t.pos = p;
        bool letter = false;
        for (char ch : t.text)
          if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) letter = true;
        if (!letter && t.text != "_") {
          error(p, "BadInput:MalformedIdentifier", "Invalid identifier: '" + t.text + "'");
          return;
        }
        if (static_cast<unsigned char>(peek()) >= 0x80) {
          error(p, "BadInput:MalformedIdentifier", "Invalid identifier");
          return;
        }
        out.push_back(std::move(t));
        continue;
      }
      bool matched = false;
      for (const char* sym : kSymbols) {
        if (sym[0] != c) continue;
        std::size_t n = std::strlen(sym);
        if (s.substr(i, n) == sym) {
          Token t;
          t.t = Tok::Sym;
          t.text = sym;
          t.pos = p;
          for (std::size_t k = 0; k < n; ++k) next();
          out.push_back(std::move(t));
          matched = true;
          break;
        }
      }
      if (!matched) {
        for (const char* sym : kSymbols2) {
          if (c == sym[0]) {
            Token t;
            t.t = Tok::Sym;
            t.text = sym;
            t.pos = p;
            next();
            out.push_back(std::move(t));
            matched = true;
            break;
          }
        }
      }
      if (!matched) {
        std::size_t b = i;
        next();
        error(p, "BadInput:UnexpectedInput", "Unexpected '" + std::string(s.substr(b, i - b)) + "'");
        return;
      }
    }
    Token e;
    e.t = Tok::Eof;
    e.pos = here();
    out.push_back(std::move(e));
  }
};

}  // namespace

std::vector<Token> lex(std::string_view src, Position start) {
  Lexer l{src, 0, start.line, start.column, {}};
  l.run();
  return std::move(l.out);
}

}  // namespace rhai
