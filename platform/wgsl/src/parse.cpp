// Lexer and recursive-descent parser of WGSL into the module tree.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

#include "ast.hpp"

namespace wgsl::detail {

namespace {

// Keywords have no kind of their own: `fn` and `foo` both arrive as Ident, and the parser tells
// them apart by text. A lone `_` is Punct, so it cannot be taken for a name.
enum class T { End, Ident, Int, Float, Punct };

// The text is an owned copy rather than a view of the source, because
// Parser::expect_close_template() rewrites it in place when it splits a token such as '>>'. The
// span is a byte offset and length into the source, and the split adjusts it along with the text.
struct Token {
  T kind = T::End;
  std::string text;
  Span span;
};

// Words WGSL reserves or uses as keywords; none may name a declaration.
const std::set<std::string, std::less<>> kKeywords = {"NULL",
                                                      "Self",
                                                      "abstract",
                                                      "active",
                                                      "alignas",
                                                      "alignof",
                                                      "as",
                                                      "asm",
                                                      "asm_fragment",
                                                      "async",
                                                      "attribute",
                                                      "auto",
                                                      "await",
                                                      "become",
                                                      "binding_array",
                                                      "cast",
                                                      "catch",
                                                      "class",
                                                      "co_await",
                                                      "co_return",
                                                      "co_yield",
                                                      "coherent",
                                                      "column_major",
                                                      "common",
                                                      "compile",
                                                      "compile_fragment",
                                                      "concept",
                                                      "const_cast",
                                                      "consteval",
                                                      "constexpr",
                                                      "constinit",
                                                      "crate",
                                                      "debugger",
                                                      "decltype",
                                                      "delete",
                                                      "demote",
                                                      "demote_to_helper",
                                                      "do",
                                                      "dynamic_cast",
                                                      "enum",
                                                      "explicit",
                                                      "export",
                                                      "extends",
                                                      "extern",
                                                      "external",
                                                      "fallthrough",
                                                      "filter",
                                                      "final",
                                                      "finally",
                                                      "friend",
                                                      "from",
                                                      "fxgroup",
                                                      "get",
                                                      "goto",
                                                      "groupshared",
                                                      "highp",
                                                      "impl",
                                                      "implements",
                                                      "import",
                                                      "inline",
                                                      "instanceof",
                                                      "interface",
                                                      "layout",
                                                      "lowp",
                                                      "macro",
                                                      "macro_rules",
                                                      "match",
                                                      "mediump",
                                                      "meta",
                                                      "mod",
                                                      "module",
                                                      "move",
                                                      "mut",
                                                      "mutable",
                                                      "namespace",
                                                      "new",
                                                      "nil",
                                                      "noexcept",
                                                      "noinline",
                                                      "nointerpolation",
                                                      "noperspective",
                                                      "null",
                                                      "nullptr",
                                                      "of",
                                                      "operator",
                                                      "package",
                                                      "packoffset",
                                                      "partition",
                                                      "pass",
                                                      "patch",
                                                      "pixelfragment",
                                                      "precise",
                                                      "precision",
                                                      "premerge",
                                                      "priv",
                                                      "protected",
                                                      "pub",
                                                      "public",
                                                      "readonly",
                                                      "ref",
                                                      "regardless",
                                                      "register",
                                                      "reinterpret_cast",
                                                      "require",
                                                      "resource",
                                                      "restrict",
                                                      "self",
                                                      "set",
                                                      "shared",
                                                      "sizeof",
                                                      "smooth",
                                                      "snorm",
                                                      "static",
                                                      "static_assert",
                                                      "static_cast",
                                                      "std",
                                                      "subroutine",
                                                      "super",
                                                      "target",
                                                      "template",
                                                      "this",
                                                      "thread_local",
                                                      "throw",
                                                      "trait",
                                                      "try",
                                                      "type",
                                                      "typedef",
                                                      "typeid",
                                                      "typename",
                                                      "typeof",
                                                      "union",
                                                      "unless",
                                                      "unorm",
                                                      "unsafe",
                                                      "unsized",
                                                      "use",
                                                      "using",
                                                      "varying",
                                                      "virtual",
                                                      "volatile",
                                                      "wgsl",
                                                      "where",
                                                      "with",
                                                      "writeonly",
                                                      "yield",
                                                      "alias",
                                                      "break",
                                                      "case",
                                                      "const",
                                                      "const_assert",
                                                      "continue",
                                                      "continuing",
                                                      "default",
                                                      "diagnostic",
                                                      "discard",
                                                      "else",
                                                      "enable",
                                                      "false",
                                                      "fn",
                                                      "for",
                                                      "if",
                                                      "let",
                                                      "loop",
                                                      "override",
                                                      "requires",
                                                      "return",
                                                      "struct",
                                                      "switch",
                                                      "true",
                                                      "var",
                                                      "while"};

// Tokens are cut by longest match with no knowledge of the grammar: '>>' comes out as one token
// even where it closes two template lists, and the parser sorts that out. The class holds a view,
// so the source string has to outlive run().
class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  // Alternates between skipping blanks and cutting one token, chosen by its first character. On
  // success the result holds at least the End token. pos_ is not reset, so a Lexer is good for one
  // run.
  std::expected<std::vector<Token>, Failure> run() {
    std::vector<Token> out;
    while (true) {
      if (auto f = skip()) return std::unexpected(*f);
      if (pos_ >= src_.size()) break;
      const std::size_t start = pos_;
      const char c = src_[pos_];
      Token t;
      // The casts to unsigned char are needed because the <cctype> functions are undefined for
      // negative values, which bytes from 0x80 up give where char is signed. Those bytes count as
      // identifier characters, so a UTF-8 name passes whole, with no check of its code points.
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
          static_cast<unsigned char>(c) >= 0x80) {
        while (pos_ < src_.size() &&
               (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_' ||
                static_cast<unsigned char>(src_[pos_]) >= 0x80))
          ++pos_;
        t.kind = T::Ident;
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && pos_ + 1 < src_.size() &&
                  std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
        // A dot starts a number just when a digit follows it: `.5` comes here, while the dot of
        // `v.x` falls through to the punctuation table.
        t.kind = number();
      } else {
        // The first match wins, so longer spellings must stand before their own prefixes. Were '>'
        // listed first, `a >>= 1` would give '>', '>' and '=' in place of one '>>='.
        static constexpr std::string_view kPuncts[] = {
            ">>=", "<<=", "->", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>", "+=",
            "-=",  "*=",  "/=", "%=", "&=", "|=", "^=", "++", "--", "@",  "(",  ")",
            "[",   "]",   "{",  "}",  ",",  ";",  ":",  ".",  "=",  "<",  ">",  "+",
            "-",   "*",   "/",  "%",  "&",  "|",  "^",  "!",  "~",  "_"};
        bool found = false;
        for (std::string_view ps : kPuncts) {
          // Comparing the first character is a cheap filter. substr() clips at the end of the
          // source, so a tail shorter than the candidate compares unequal and needs no bounds
          // check.
          if (ps[0] == c && src_.substr(pos_, ps.size()) == ps) {
            pos_ += ps.size();
            found = true;
            break;
          }
        }
        if (!found)
          return std::unexpected(Failure{ErrorKind::Parse,
                                         std::string("unexpected character '") + c + "'",
                                         Span{static_cast<std::uint32_t>(pos_), 1}});
        t.kind = T::Punct;
      }
      t.text = std::string(src_.substr(start, pos_ - start));
      t.span = Span{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_ - start)};
      // The identifier branch also matches a lone underscore, so it is turned into Punct here;
      // `_x` stays Ident. That makes ident() refuse `_` as a name and lets simple_statement()
      // recognise `_ = f();`.
      if (t.kind == T::Ident && t.text == "_") t.kind = T::Punct;
      out.push_back(std::move(t));
    }
    // The End token has zero length and sits at the end of the source. It gives errors at end of
    // input a position, and since Parser::next() stops on it, Parser::cur() can index without a
    // bounds check.
    Token end;
    end.span = Span{static_cast<std::uint32_t>(src_.size()), 0};
    out.push_back(end);
    return out;
  }

 private:
  // Leaves pos_ on the first character that is neither white space nor part of a comment, or at
  // the end of the source. A `//` comment stops before its newline, which the next turn takes as
  // white space.
  std::optional<Failure> skip() {
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (src_.substr(pos_, 2) == "//") {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else if (src_.substr(pos_, 2) == "/*") {
        // Kept for the error below: the opening mark is a more useful position than the end of the
        // source, where the scan gives up.
        const std::size_t start = pos_;
        int depth = 0;
        do {
          if (src_.substr(pos_, 2) == "/*") {
            ++depth;
            pos_ += 2;
          } else if (src_.substr(pos_, 2) == "*/") {
            --depth;
            pos_ += 2;
          } else {
            ++pos_;
          }
        } while (depth > 0 && pos_ < src_.size());
        if (depth > 0)
          return Failure{ErrorKind::Parse, "unterminated block comment",
                         Span{static_cast<std::uint32_t>(start), 2}};
      } else {
        break;
      }
    }
    return std::nullopt;
  }

  // Moves pos_ over the literal and tells its kind without working out the value;
  // Parser::primary() converts the text later. Expects pos_ on a digit, or on a dot with a digit
  // after it.
  T number() {
    bool is_float = false;
    auto digit = [&](std::size_t i) {
      return i < src_.size() && std::isdigit(static_cast<unsigned char>(src_[i]));
    };
    // Hexadecimal is scanned apart from decimal because 'e' and 'f' are digits here. `0x1e+2`
    // gives 0x1e, '+' and 2 instead of an exponent, and `0x1f` is the integer 31 instead of a
    // float with a suffix.
    if (src_.substr(pos_, 2) == "0x" || src_.substr(pos_, 2) == "0X") {
      pos_ += 2;
      while (pos_ < src_.size() && std::isxdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
      if (pos_ < src_.size() && (src_[pos_] == '.' || src_[pos_] == 'p' || src_[pos_] == 'P')) {
        // Hexadecimal floats: consumed whole, rejected later as unsupported.
        while (pos_ < src_.size() &&
               (std::isxdigit(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '.' ||
                src_[pos_] == 'p' || src_[pos_] == 'P' || src_[pos_] == '+' || src_[pos_] == '-'))
          ++pos_;
        is_float = true;
      }
    } else {
      while (digit(pos_)) ++pos_;
      if (pos_ < src_.size() && src_[pos_] == '.') {
        is_float = true;
        ++pos_;
        while (digit(pos_)) ++pos_;
      }
      // The 'e' belongs to the number just when a digit follows, directly or after a sign.
      // Otherwise it is left for the next token: `1e` gives the Int "1" and the Ident "e".
      if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E') &&
          (digit(pos_ + 1) ||
           ((pos_ + 1 < src_.size() && (src_[pos_ + 1] == '+' || src_[pos_ + 1] == '-')) &&
            digit(pos_ + 2)))) {
        is_float = true;
        // For `1e5` the two characters are 'e' and '5'; for `1e+5` they are 'e' and '+', and the
        // loop below takes the digit already known to follow.
        pos_ += 2;
        while (digit(pos_)) ++pos_;
      }
    }
    // The suffix 'f' or 'h' makes a float out of plain digits, as in `1f`. 'i' and 'u' are taken
    // after integers alone, so in `1.0u` the token ends before the 'u', which then becomes an
    // identifier.
    if (pos_ < src_.size() && (src_[pos_] == 'f' || src_[pos_] == 'h')) {
      ++pos_;
      is_float = true;
    } else if (pos_ < src_.size() && (src_[pos_] == 'i' || src_[pos_] == 'u') && !is_float) {
      ++pos_;
    }
    return is_float ? T::Float : T::Int;
  }

  std::string_view src_;
  std::size_t pos_ = 0;
};

// Predeclared names that take a template list in expressions.
bool templated(std::string_view name) {
  // primary() reads '<' as the start of a template list after these names and as less-than after
  // others, so a predeclared name missing here would have its list parsed as a comparison.
  // std::less<> lets contains() take the string_view without building a std::string.
  static const std::set<std::string, std::less<>> names = {"vec2",
                                                           "vec3",
                                                           "vec4",
                                                           "mat2x2",
                                                           "mat2x3",
                                                           "mat2x4",
                                                           "mat3x2",
                                                           "mat3x3",
                                                           "mat3x4",
                                                           "mat4x2",
                                                           "mat4x3",
                                                           "mat4x4",
                                                           "array",
                                                           "ptr",
                                                           "atomic",
                                                           "bitcast",
                                                           "texture_1d",
                                                           "texture_2d",
                                                           "texture_2d_array",
                                                           "texture_3d",
                                                           "texture_cube",
                                                           "texture_cube_array",
                                                           "texture_multisampled_2d",
                                                           "texture_storage_1d",
                                                           "texture_storage_2d",
                                                           "texture_storage_2d_array",
                                                           "texture_storage_3d"};
  return names.contains(name);
}

// Works without backtracking: a Failure is handed straight up to module() and ends the parse,
// which is why error paths may leave depth_ or template_depth_ raised. Nodes are obtained from the
// Tree. Names are not resolved here, so a declaration may refer to one that comes later in the
// source.
class Parser {
 public:
  // The token list must end with End and so cannot be empty: cur() indexes it unchecked and at()
  // computes size() - 1. Lexer::run() provides that.
  Parser(Tree& tree, std::vector<Token> toks) : tree_(tree), toks_(std::move(toks)) {}

  // Directives have to come before the declarations. The first loop ends at the first token that
  // starts no directive, so a later `enable` reaches global_decl() and fails there as not being a
  // declaration.
  std::optional<Failure> module() {
    while (true) {
      if (peek("enable") || peek("requires")) {
        Span s = cur().span;
        return Failure{ErrorKind::Unsupported, "'" + cur().text + "' directives are not supported",
                       s};
      }
      // Severity and rule are taken as written, and a pair other than the one tested below parses
      // without effect. `diagnostic(off, derivative_uniformity);` sets the flag, while the same
      // rule with `error` does not.
      if (peek("diagnostic")) {
        next();
        if (auto f = expect("(")) return f;
        std::string sev = cur().text;
        next();
        if (auto f = expect(",")) return f;
        std::string rule = cur().text;
        next();
        if (auto f = expect(")")) return f;
        if (auto f = expect(";")) return f;
        if (rule == "derivative_uniformity" && (sev == "off" || sev == "info"))
          tree_.derivative_uniformity_off = true;
        continue;
      }
      break;
    }
    while (cur().kind != T::End) {
      if (accept(";")) continue;
      if (auto f = global_decl()) return f;
    }
    return std::nullopt;
  }

 private:
  const Token& cur() const { return toks_[i_]; }
  // Clamped to the last token, so looking past the end yields End instead of reading out of range.
  const Token& at(std::size_t k) const { return toks_[std::min(i_ + k, toks_.size() - 1)]; }
  bool peek(std::string_view s) const { return cur().kind != T::End && cur().text == s; }
  // Stays on End, so code that steps over a token without checking it, as the directive parsing
  // does, still leaves cur() valid when the source stops short.
  void next() {
    if (i_ + 1 < toks_.size()) ++i_;
  }
  bool accept(std::string_view s) {
    if (!peek(s)) return false;
    next();
    return true;
  }
  Failure error_here(std::string msg) const {
    return Failure{ErrorKind::Parse, std::move(msg), cur().span};
  }
  // On failure nothing is consumed, so the span in the error is that of the token found in place
  // of the expected one.
  std::optional<Failure> expect(std::string_view s) {
    if (accept(s)) return std::nullopt;
    return error_here(
        "expected '" + std::string(s) + "'" +
        (cur().kind == T::End ? std::string(" at end of input") : ", found '" + cur().text + "'"));
  }
  // Closes a template list, splitting '>>' and '>=' as needed.
  std::optional<Failure> expect_close_template() {
    if (accept(">")) return std::nullopt;
    // Drops the leading '>' and leaves the rest as the current token, without calling next(). In
    // `array<vec2<f32>>` the inner list turns '>>' into '>', which the outer list then accepts.
    // Editing the token is possible because the parser does not go back over tokens.
    Token& t = toks_[i_];
    if (t.text == ">>" || t.text == ">=" || t.text == ">>=") {
      t.text = t.text.substr(1);
      t.span.offset += 1;
      t.span.length -= 1;
      return std::nullopt;
    }
    return error_here("expected '>' to close the template list");
  }
  // Refuses keywords, which the lexer delivers as Ident. Attribute names and the names after '.'
  // do not come through here, so they are not held to that rule. `what` is just the wording for
  // the error.
  std::expected<std::string, Failure> ident(std::string_view what) {
    if (cur().kind != T::Ident) return std::unexpected(error_here("expected " + std::string(what)));
    if (kKeywords.contains(cur().text))
      return std::unexpected(error_here("'" + cur().text + "' is a reserved word"));
    std::string s = cur().text;
    next();
    return s;
  }
  // Spans from `start` to the end of the last consumed token, so it has to be called once the
  // construct has been consumed. With start at offset 4 and a last token at offset 10 of length 3,
  // the result is offset 4, length 9. The comparison keeps the unsigned subtraction from wrapping
  // when nothing was consumed.
  Span from(Span start) const {
    const Token& prev = toks_[i_ == 0 ? 0 : i_ - 1];
    const std::uint32_t end = prev.span.offset + prev.span.length;
    return Span{start.offset, end > start.offset ? end - start.offset : 0};
  }

  // Gives an empty vector when no '@' stands here. Names are stored without checking that they are
  // known. Arguments are ordinary expressions, so `@builtin(position)` holds an identifier
  // expression, and a trailing comma is accepted.
  std::expected<std::vector<Attr>, Failure> attributes() {
    std::vector<Attr> out;
    while (peek("@")) {
      Span s = cur().span;
      next();
      Attr a;
      if (cur().kind != T::Ident) return std::unexpected(error_here("expected an attribute name"));
      a.name = cur().text;
      next();
      if (accept("(")) {
        while (!peek(")")) {
          auto e = expression();
          if (!e) return std::unexpected(e.error());
          a.args.push_back(*e);
          if (!accept(",")) break;
        }
        if (auto f = expect(")")) return std::unexpected(*f);
      }
      a.span = from(s);
      out.push_back(std::move(a));
    }
    return out;
  }

  // Called once a declaration is fully parsed, so a syntax error inside it is reported ahead of a
  // name clash. Structs, aliases, functions and variables share one set of names: `struct A` and
  // `fn A` collide. by_name serves lookup, and decls keeps the source order.
  std::optional<Failure> add_decl(const std::string& name, Span span, Decl d) {
    if (tree_.by_name.contains(name))
      return Failure{ErrorKind::Validation, "redeclaration of '" + name + "'", span};
    tree_.by_name.emplace(name, d);
    tree_.decls.push_back(d);
    return std::nullopt;
  }

  std::optional<Failure> global_decl() {
    // Attributes stand before the keyword, so they are read before the kind of declaration is
    // known and moved into the node afterwards.
    auto attrs = attributes();
    if (!attrs) return attrs.error();
    if (peek("struct")) {
      next();
      // The Decl registered below keeps the address of this element, so tree_.structs must leave
      // its elements in place as it grows. The same goes for tree_.aliases and tree_.funcs.
      auto& s = tree_.structs.emplace_back();
      s.attrs = std::move(*attrs);
      s.span = cur().span;
      auto name = ident("a struct name");
      if (!name) return name.error();
      s.name = *name;
      if (auto f = expect("{")) return f;
      while (!peek("}")) {
        Member m;
        auto ma = attributes();
        if (!ma) return ma.error();
        m.attrs = std::move(*ma);
        m.span = cur().span;
        auto mn = ident("a member name");
        if (!mn) return mn.error();
        m.name = *mn;
        if (auto f = expect(":")) return f;
        auto ty = type_expr();
        if (!ty) return ty.error();
        m.type_expr = *ty;
        s.members.push_back(std::move(m));
        // The comma after the last member is optional. Without one the loop ends, and the expect()
        // below insists on the closing brace.
        if (!accept(",")) break;
      }
      if (auto f = expect("}")) return f;
      accept(";");
      return add_decl(s.name, s.span, Decl{DeclKind::Struct, &s});
    }
    if (peek("alias")) {
      next();
      auto& a = tree_.aliases.emplace_back();
      a.span = cur().span;
      auto name = ident("an alias name");
      if (!name) return name.error();
      a.name = *name;
      if (auto f = expect("=")) return f;
      auto ty = type_expr();
      if (!ty) return ty.error();
      a.type_expr = *ty;
      if (auto f = expect(";")) return f;
      return add_decl(a.name, a.span, Decl{DeclKind::Alias, &a});
    }
    if (peek("fn")) return function(std::move(*attrs));
    if (peek("const") || peek("override") || peek("var")) {
      auto v = var_decl(true);
      if (!v) return v.error();
      (*v)->attrs = std::move(*attrs);
      (*v)->global = true;
      if (auto f = expect(";")) return f;
      return add_decl((*v)->name, (*v)->span, Decl{DeclKind::Var, *v});
    }
    if (peek("const_assert")) {
      return Failure{ErrorKind::Unsupported, "'const_assert' is not supported", cur().span};
    }
    // Tested by name so that the message can say where `let` belongs; the general one below would
    // just report an unexpected word.
    if (peek("let")) return error_here("'let' declarations are only allowed inside functions");
    return error_here(cur().kind == T::End ? "expected a declaration"
                                           : "expected a declaration, found '" + cur().text + "'");
  }

  // Expects `fn` as the current token. The function is registered after its body, yet calls to
  // itself or to later functions parse, since the body is not checked against the known names.
  std::optional<Failure> function(std::vector<Attr> attrs) {
    next();  // fn
    auto& f = tree_.funcs.emplace_back();
    f.attrs = std::move(attrs);
    f.span = cur().span;
    auto name = ident("a function name");
    if (!name) return name.error();
    f.name = *name;
    if (auto e = expect("(")) return e;
    while (!peek(")")) {
      auto pa = attributes();
      if (!pa) return pa.error();
      // Parameters are Var nodes like other variables and are told apart by their kind. f.params
      // keeps them in source order.
      Var* p = tree_.var();
      p->kind = VK::Param;
      p->attrs = std::move(*pa);
      p->span = cur().span;
      auto pn = ident("a parameter name");
      if (!pn) return pn.error();
      p->name = *pn;
      if (auto e = expect(":")) return e;
      auto ty = type_expr();
      if (!ty) return ty.error();
      p->type_expr = *ty;
      f.params.push_back(p);
      if (!accept(",")) break;
    }
    if (auto e = expect(")")) return e;
    if (accept("->")) {
      // In `-> @location(0) vec4<f32>` the attribute belongs to the result, so it is stored apart
      // from the attributes written before `fn`.
      auto ra = attributes();
      if (!ra) return ra.error();
      f.ret_attrs = std::move(*ra);
      auto ty = type_expr();
      if (!ty) return ty.error();
      f.ret_expr = *ty;
    }
    auto body = block();
    if (!body) return body.error();
    f.body = std::move(*body);
    return add_decl(f.name, f.span, Decl{DeclKind::Func, &f});
  }

  // The current token must be `var`, `let`, `const` or `override`. This is not checked, and
  // another word would be treated as `var`, so callers peek first. `global` affects just the
  // implied address space; global_decl() marks the node itself. The closing ';' is left to the
  // caller because a `for` header uses this method too.
  std::expected<Var*, Failure> var_decl(bool global) {
    Var* v = tree_.var();
    const std::string kw = cur().text;
    next();
    v->kind = kw == "const"      ? VK::Const
              : kw == "override" ? VK::Override
              : kw == "let"      ? VK::Let
                                 : VK::Var;
    if (v->kind == VK::Var && peek("<")) {
      next();
      v->has_space = true;
      std::string space = cur().text;
      // Saved before stepping on, so that an error about the address space points at its word and
      // not at the token after it.
      Span ss = cur().span;
      next();
      if (const auto named = named_address_space(space)) {
        v->space = *named;
        // Has to be set before the optional access mode below, which overwrites it: `var<storage>`
        // ends with Read, while `var<storage, read_write>` ends with the mode it names.
        if (*named == AddressSpace::Storage) v->access = Access::Read;
      } else if (space == "push_constant" || space == "handle")
        return std::unexpected(
            Failure{ErrorKind::Unsupported, "address space '" + space + "' is not supported", ss});
      else
        return std::unexpected(
            Failure{ErrorKind::Validation, "unknown address space '" + space + "'", ss});
      if (accept(",")) {
        std::string acc = cur().text;
        Span as = cur().span;
        next();
        if (const auto named = named_access(acc))
          v->access = *named;
        else
          return std::unexpected(
              Failure{ErrorKind::Validation, "unknown access mode '" + acc + "'", as});
      }
      if (auto f = expect_close_template()) return std::unexpected(*f);
    } else if (v->kind == VK::Var && !global) {
      // Without a template list the address space follows from the place: function for a local
      // variable, handle at module scope, where textures and samplers are declared. has_space is
      // left alone, so a written space can be told from an implied one.
      v->space = AddressSpace::Function;
    } else if (v->kind == VK::Var) {
      v->space = AddressSpace::Handle;
    }
    // The span covers the name alone, so an error such as a redeclaration points at the name and
    // not at the whole statement.
    v->span = cur().span;
    auto name = ident("a name");
    if (!name) return std::unexpected(name.error());
    v->name = *name;
    // Type and initialiser are both optional at this level, and type_expr or init is set just when
    // its part was written.
    if (accept(":")) {
      auto ty = type_expr();
      if (!ty) return std::unexpected(ty.error());
      v->type_expr = *ty;
    }
    if (accept("=")) {
      auto e = expression();
      if (!e) return std::unexpected(e.error());
      v->init = *e;
    }
    return v;
  }

  // Types are ordinary expression nodes, parsed by primary() instead of expression() so that
  // parsing stops before the '=' of `var a: vec2<f32> = b;`. Template arguments do go through
  // expression(), which allows `array<f32, 2 + 2>`.
  std::expected<Expr*, Failure> type_expr() {
    if (cur().kind != T::Ident) return std::unexpected(error_here("expected a type"));
    return primary();
  }

  // Consumes both braces. Stray semicolons are dropped and leave no Stmt in the result.
  std::expected<std::vector<Stmt*>, Failure> block() {
    if (auto f = expect("{")) return std::unexpected(*f);
    std::vector<Stmt*> out;
    while (!peek("}")) {
      // Without this test, a missing brace at end of input would be reported by statement() as a
      // missing expression.
      if (cur().kind == T::End) return std::unexpected(error_here("expected '}'"));
      if (accept(";")) continue;
      auto s = statement();
      if (!s) return std::unexpected(s.error());
      out.push_back(*s);
    }
    next();
    return out;
  }

  std::expected<Stmt*, Failure> statement() {
    // depth_ is shared with unary(), so nested statements and the expressions inside them count
    // against one limit. The early return leaves the counter raised, which does not matter because
    // the failure ends the parse.
    if (++depth_ > kMaxDepth) return std::unexpected(error_here("statements nest too deeply"));
    auto r = statement_inner();
    --depth_;
    return r;
  }

  std::expected<Stmt*, Failure> statement_inner() {
    // Kept as a copy for from() at the end, which needs the position of the first token once the
    // whole statement has been consumed.
    Span start = cur().span;
    if (peek("@")) {
      // Statement attributes (e.g. @diagnostic) are valid but not supported.
      return std::unexpected(
          Failure{ErrorKind::Unsupported, "statement attributes are not supported", start});
    }
    // The branches below fill this node in, except the last one, which takes over the node made by
    // simple_statement().
    Stmt* s = tree_.stmt();
    if (peek("{")) {
      auto b = block();
      if (!b) return std::unexpected(b.error());
      s->kind = SK::Block;
      s->body = std::move(*b);
    } else if (peek("var") || peek("let") || peek("const")) {
      auto v = var_decl(false);
      if (!v) return std::unexpected(v.error());
      s->kind = SK::Decl;
      s->var = *v;
      if (auto f = expect(";")) return std::unexpected(*f);
    } else if (peek("if")) {
      next();
      s->kind = SK::If;
      // WGSL needs no parentheses around the condition; if written, they are part of the
      // expression. Parsing stops at '{' because that is not an operator.
      auto c = expression();
      if (!c) return std::unexpected(c.error());
      s->a = *c;
      auto b = block();
      if (!b) return std::unexpected(b.error());
      s->body = std::move(*b);
      if (accept("else")) {
        // `else if` becomes an If statement standing alone in else_body, so later passes meet
        // plain nesting. Each link goes through statement() and adds one to depth_, so a very long
        // chain runs into kMaxDepth although it looks flat in the source.
        if (peek("if")) {
          auto e = statement();
          if (!e) return std::unexpected(e.error());
          s->else_body.push_back(*e);
        } else {
          auto e = block();
          if (!e) return std::unexpected(e.error());
          s->else_body = std::move(*e);
        }
      }
    } else if (peek("for")) {
      next();
      s->kind = SK::For;
      if (auto f = expect("(")) return std::unexpected(*f);
      // The three parts of the header may each be missing, as in `for (;;)`. simple_statement()
      // does not take the separator, so it is expected here.
      if (!peek(";")) {
        auto i = simple_statement();
        if (!i) return std::unexpected(i.error());
        s->init = *i;
      }
      if (auto f = expect(";")) return std::unexpected(*f);
      if (!peek(";")) {
        auto c = expression();
        if (!c) return std::unexpected(c.error());
        s->a = *c;
      }
      if (auto f = expect(";")) return std::unexpected(*f);
      if (!peek(")")) {
        auto u = simple_statement();
        if (!u) return std::unexpected(u.error());
        s->update = *u;
      }
      if (auto f = expect(")")) return std::unexpected(*f);
      auto b = block();
      if (!b) return std::unexpected(b.error());
      s->body = std::move(*b);
    } else if (peek("while")) {
      next();
      s->kind = SK::While;
      auto c = expression();
      if (!c) return std::unexpected(c.error());
      s->a = *c;
      auto b = block();
      if (!b) return std::unexpected(b.error());
      s->body = std::move(*b);
    } else if (peek("loop")) {
      next();
      s->kind = SK::Loop;
      if (auto f = expect("{")) return std::unexpected(*f);
      while (!peek("}")) {
        if (cur().kind == T::End) return std::unexpected(error_here("expected '}'"));
        if (accept(";")) continue;
        // Handled here because it is part of the loop. Elsewhere the word reaches primary(), which
        // refuses it as a keyword.
        if (peek("continuing")) {
          next();
          // Lets later code tell an empty `continuing {}` from a loop without one.
          s->has_continuing = true;
          if (auto f = expect("{")) return std::unexpected(*f);
          while (!peek("}")) {
            if (cur().kind == T::End) return std::unexpected(error_here("expected '}'"));
            // Needs a second token of lookahead: a plain `break;` goes on to statement(), which in
            // turn refuses `break if`. This is the one place that builds a BreakIf node.
            if (peek("break") && at(1).text == "if") {
              Stmt* bi = tree_.stmt();
              bi->span = cur().span;
              next();
              next();
              bi->kind = SK::BreakIf;
              auto c = expression();
              if (!c) return std::unexpected(c.error());
              bi->a = *c;
              if (auto f = expect(";")) return std::unexpected(*f);
              s->continuing.push_back(bi);
              continue;
            }
            auto cs = statement();
            if (!cs) return std::unexpected(cs.error());
            s->continuing.push_back(*cs);
          }
          next();
          continue;
        }
        auto st = statement();
        if (!st) return std::unexpected(st.error());
        s->body.push_back(*st);
      }
      next();
    } else if (peek("switch")) {
      next();
      s->kind = SK::Switch;
      auto c = expression();
      if (!c) return std::unexpected(c.error());
      s->a = *c;
      if (auto f = expect("{")) return std::unexpected(*f);
      while (!peek("}")) {
        Case cs;
        cs.span = cur().span;
        if (accept("default")) {
          // A null selector stands for `default`, both here and inside a list such as `case 1,
          // default`. Code that walks the selectors has to test for it before following the
          // pointer.
          cs.selectors.push_back(nullptr);
        } else {
          if (auto f = expect("case")) return std::unexpected(*f);
          // Testing for ':' and '{' on each turn allows a trailing comma, as in `case 1, 2, {`.
          while (!peek(":") && !peek("{")) {
            if (accept("default")) {
              cs.selectors.push_back(nullptr);
            } else {
              auto e = expression();
              if (!e) return std::unexpected(e.error());
              cs.selectors.push_back(*e);
            }
            if (!accept(",")) break;
          }
        }
        // The colon is optional in WGSL, so the result is not used: `case 1: {` and `case 1 {`
        // parse alike.
        accept(":");
        auto b = block();
        if (!b) return std::unexpected(b.error());
        cs.body = std::move(*b);
        s->cases.push_back(std::move(cs));
      }
      next();
    } else if (peek("break")) {
      next();
      s->kind = SK::Break;
      // Gives a message about the rule itself, where the expect() below would just ask for a ';'.
      if (peek("if"))
        return std::unexpected(
            error_here("'break if' is only allowed at the end of a continuing block"));
      if (auto f = expect(";")) return std::unexpected(*f);
    } else if (peek("continue")) {
      next();
      s->kind = SK::Continue;
      if (auto f = expect(";")) return std::unexpected(*f);
    } else if (peek("return")) {
      next();
      s->kind = SK::Return;
      // A bare `return;` leaves s->a as it was created.
      if (!peek(";")) {
        auto e = expression();
        if (!e) return std::unexpected(e.error());
        s->a = *e;
      }
      if (auto f = expect(";")) return std::unexpected(*f);
    } else if (peek("discard")) {
      next();
      s->kind = SK::Discard;
      if (auto f = expect(";")) return std::unexpected(*f);
    } else if (peek("const_assert")) {
      return std::unexpected(
          Failure{ErrorKind::Unsupported, "'const_assert' is not supported", start});
    } else {
      auto ss = simple_statement();
      if (!ss) return std::unexpected(ss.error());
      // Replaces the node made at the top. The span set below then also covers the ';', which
      // simple_statement() leaves to its caller.
      s = *ss;
      if (auto f = expect(";")) return std::unexpected(*f);
    }
    s->span = from(start);
    return s;
  }

  // Assignment, increment, call or declaration: what may stand in a for header.
  std::expected<Stmt*, Failure> simple_statement() {
    Span start = cur().span;
    Stmt* s = tree_.stmt();
    if (peek("var") || peek("let") || peek("const")) {
      auto v = var_decl(false);
      if (!v) return std::unexpected(v.error());
      s->kind = SK::Decl;
      s->var = *v;
      s->span = from(start);
      return s;
    }
    // Works because the lexer makes a lone `_` a Punct token. The value goes into `a`, whereas an
    // assignment keeps its target in `a` and the value in `b`.
    if (peek("_")) {
      next();
      if (auto f = expect("=")) return std::unexpected(*f);
      auto e = expression();
      if (!e) return std::unexpected(e.error());
      s->kind = SK::Phony;
      s->a = *e;
      s->span = from(start);
      return s;
    }
    // The left side is read by unary(), not expression(), so `*p = 1`, `a.b[i] += 2` and `f(x)`
    // fit, while `a + b = c` stops at the '+' and fails below.
    auto lhs = unary();
    if (!lhs) return std::unexpected(lhs.error());
    s->a = *lhs;
    static const char* const kCompound[] = {
        "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    if (accept("=")) {
      auto e = expression();
      if (!e) return std::unexpected(e.error());
      s->kind = SK::Assign;
      s->b = *e;
    } else if (accept("++")) {
      s->kind = SK::Incr;
    } else if (accept("--")) {
      s->kind = SK::Decr;
    } else {
      bool compound = false;
      for (const char* c : kCompound) {
        if (peek(c)) {
          // Stores the operator without its final '=': '+=' becomes "+" and '<<=' becomes "<<".
          s->op = std::string(c).substr(0, std::string(c).size() - 1);
          next();
          compound = true;
          break;
        }
      }
      if (compound) {
        auto e = expression();
        if (!e) return std::unexpected(e.error());
        s->kind = SK::Compound;
        s->b = *e;
      } else if ((*lhs)->kind == EK::Call) {
        // The outermost node has to be the call itself: `f(x);` passes, while `f(x).y;` and
        // `(f(x));` have another kind on top and end in the error below.
        s->kind = SK::Call;
      } else {
        return std::unexpected(
            Failure{ErrorKind::Parse, "expected an assignment or a function call", (*lhs)->span});
      }
    }
    s->span = from(start);
    return s;
  }

 public:
  // Entry point for a full expression. The height is tested here because binary() and its helpers
  // extend operator chains in loops without testing it. Whether '>' is an operator depends on
  // template_depth_, which callers that open a bracket set to 0 first.
  std::expected<Expr*, Failure> expression() {
    auto e = binary(0);
    if (e)
      if (auto f = too_tall(*e)) return std::unexpected(*f);
    return e;
  }

 private:
  // WGSL's expression grammar: bitwise operators take unary operands and do
  // not mix; relational operators do not chain; '&&' and '||' do not mix
  // with each other. Inside a template list '>' and '>>' close the list.
  Expr* make_binary(const std::string& op, Expr* l, Expr* r) {
    Expr* e = tree_.expr();
    e->kind = EK::Binary;
    e->text = op;
    e->args = {l, r};
    // The left operand starts before the right one, so the unsigned subtraction cannot wrap. With
    // l at offset 10 and r at offset 14 of length 1, the length is 14 + 1 - 10 = 5.
    e->span = Span{l->span.offset, r->span.offset + r->span.length - l->span.offset};
    // In `a + b + c + d` the left operand is the tree built so far, so each operator in a chain
    // adds one level. That is what too_tall() has to catch, as depth_ stays flat over such a
    // chain.
    e->height = std::max(l->height, r->height) + 1;
    return e;
  }

  // Long operator chains grow the tree without recursion here, but every
  // later pass recurses over it.
  static constexpr int kMaxHeight = 512;
  std::optional<Failure> too_tall(const Expr* e) {
    if (e->height > kMaxHeight) return Failure{ErrorKind::Parse, "expression is too long", e->span};
    return std::nullopt;
  }

  // Inside a template list '>' and '>>' are reported as no operator, which makes the expression
  // stop so that the list can close. Parentheses, index brackets and call arguments set
  // template_depth_ to 0, so `array<i32, (4 >> 1)>` still shifts.
  bool at_op(std::initializer_list<std::string_view> ops) const {
    if (cur().kind != T::Punct) return false;
    for (auto op : ops)
      if (cur().text == op) return !(template_depth_ > 0 && (op == ">" || op == ">>"));
    return false;
  }

  // Runs after a loop has consumed its operands joined by `op`, so another binary operator at this
  // point means a mix: `a & b | c` fails at the '|'. Going through at_op() keeps a '>' that closes
  // a template list from being counted.
  std::optional<Failure> no_mixing(const std::string& op) {
    static const std::initializer_list<std::string_view> kBinary = {
        "&",  "|",  "^",  "&&", "||", "<", ">", "<=", ">=",
        "==", "!=", "<<", ">>", "+",  "-", "*", "/",  "%"};
    if (at_op(kBinary) && cur().text != op)
      return Failure{ErrorKind::Parse,
                     "mixing '" + op + "' and '" + cur().text + "' requires parentheses",
                     cur().span};
    return std::nullopt;
  }

  // Reads one unary operand, and the token after it picks the path. A bitwise operator leads to a
  // flat loop over unary operands. Otherwise the operand is handed down through relational(),
  // shift() and multiplicative(), each of which continues from an operand already read, so nothing
  // is parsed twice.
  std::expected<Expr*, Failure> binary(int) {
    auto first = unary();
    if (!first) return first;
    if (at_op({"&", "|", "^"})) {
      // Copied because the loop moves cur() on and still has to compare with the first operator.
      // Accepting just that one makes the chain left-associative: `a | b | c` becomes ((a | b) |
      // c).
      const std::string op = cur().text;
      Expr* e = *first;
      while (at_op({op})) {
        next();
        auto r = unary();
        if (!r) return r;
        e = make_binary(op, e, *r);
      }
      if (auto f = no_mixing(op)) return std::unexpected(*f);
      return e;
    }
    auto rel = relational(*first);
    if (!rel) return rel;
    // Both sides are relational expressions, so `a < b && c < d` needs no parentheses. `a && b ||
    // c` leaves the loop at '||' and is refused by no_mixing().
    if (at_op({"&&", "||"})) {
      const std::string op = cur().text;
      Expr* e = *rel;
      while (at_op({op})) {
        next();
        auto u = unary();
        if (!u) return u;
        auto r = relational(*u);
        if (!r) return r;
        e = make_binary(op, e, *r);
      }
      if (auto f = no_mixing(op)) return std::unexpected(*f);
      return e;
    }
    return rel;
  }

  // Continues from a first operand the caller has already read, and returns it unchanged if no
  // operator follows.
  std::expected<Expr*, Failure> relational(Expr* first) {
    auto l = shift(first);
    if (!l) return l;
    if (at_op({"<", ">", "<=", ">=", "==", "!="})) {
      const std::string op = cur().text;
      next();
      auto u = unary();
      if (!u) return u;
      auto r = shift(*u);
      if (!r) return r;
      Expr* e = make_binary(op, *l, *r);
      // One comparison has been built, so a second one here is a chain such as `a < b < c`.
      // Written as `(a < b) == c` it passes, since the parentheses make the left side a single
      // operand.
      if (at_op({"<", ">", "<=", ">=", "==", "!="}))
        return std::unexpected(Failure{
            ErrorKind::Parse, "comparisons cannot be chained without parentheses", cur().span});
      return e;
    }
    return l;
  }

  std::expected<Expr*, Failure> shift(Expr* first) {
    // Both operands of a shift must be unary, so the node is built at once from `first` and the
    // next unary. `a << b + 1` is refused after that, while `a << (b + 1)` passes.
    if (at_op({"<<", ">>"})) {
      if (first->kind == EK::Binary)
        return std::unexpected(
            error_here("mixing operators with '" + cur().text + "' requires parentheses"));
      const std::string op = cur().text;
      next();
      auto r = unary();
      if (!r) return r;
      Expr* e = make_binary(op, first, *r);
      if (at_op({"<<", ">>", "+", "-", "*", "/", "%"}))
        return std::unexpected(Failure{
            ErrorKind::Parse, "mixing '" + op + "' and '" + cur().text + "' requires parentheses",
            cur().span});
      return e;
    }
    Expr* e = first;
    auto m = multiplicative(e);
    if (!m) return m;
    e = *m;
    // The right operand goes through multiplicative() before it is joined, which gives '*' the
    // higher precedence: `a + b * c - d` becomes ((a + (b * c)) - d).
    while (at_op({"+", "-"})) {
      const std::string op = cur().text;
      next();
      auto u = unary();
      if (!u) return u;
      auto r = multiplicative(*u);
      if (!r) return r;
      e = make_binary(op, e, *r);
    }
    // Catches a shift after a sum or product, such as `a + b << c`; the test at the top sees just
    // a shift that directly follows the first operand.
    if (at_op({"<<", ">>"}))
      return std::unexpected(
          error_here("mixing operators with '" + cur().text + "' requires parentheses"));
    return e;
  }

  // The three operators share one precedence and group from the left: `a / b * c` becomes ((a / b)
  // * c).
  std::expected<Expr*, Failure> multiplicative(Expr* first) {
    Expr* e = first;
    while (at_op({"*", "/", "%"})) {
      const std::string op = cur().text;
      next();
      auto r = unary();
      if (!r) return r;
      e = make_binary(op, e, *r);
    }
    return e;
  }

  std::expected<Expr*, Failure> unary() {
    // Sources may come from theme packages: bound the recursion.
    if (++depth_ > kMaxDepth) return std::unexpected(error_here("expression nests too deeply"));
    // Nested expressions come back through unary(), whether by prefix operator, parenthesis,
    // index, call argument or template argument, so counting here bounds them. In a module-scope
    // initialiser 127 nested parentheses put the innermost operand at depth 128, which passes; one
    // more pair fails.
    auto r = unary_inner();
    --depth_;
    return r;
  }

  std::expected<Expr*, Failure> unary_inner() {
    // The lexer delivers '--' and '&&' as single tokens, so `--x` is not a double negation but `-
    // -x` is. '*' and '&' are prefix operators here because no operand has been read yet; after an
    // operand, the binary methods take them.
    if (peek("-") || peek("!") || peek("~") || peek("*") || peek("&")) {
      Span s = cur().span;
      std::string op = cur().text;
      next();
      // Calling unary() again allows stacked prefixes such as `!!a`, and its way down through
      // postfix() makes suffixes bind tighter: `-v.x` negates v.x.
      auto operand = unary();
      if (!operand) return operand;
      Expr* e = tree_.expr();
      e->kind = EK::Unary;
      e->text = op;
      e->args = {*operand};
      e->span = from(s);
      e->height = (*operand)->height + 1;
      if (auto f = too_tall(e)) return std::unexpected(*f);
      return e;
    }
    return postfix();
  }

  std::expected<Expr*, Failure> postfix() {
    auto base = primary();
    if (!base) return base;
    // The tree grows outwards, each suffix wrapping what came before: `a.b[i]` becomes an Index
    // over a Member over `a`. The height is tested at each step because this loop adds levels
    // without recursion.
    Expr* e = *base;
    while (true) {
      if (peek("[")) {
        next();
        // Between brackets '>' is an operator again, even if the index stands inside a template
        // list. The old depth is put back afterwards so that the enclosing list can still close.
        const int saved = template_depth_;
        template_depth_ = 0;
        auto idx = expression();
        template_depth_ = saved;
        if (!idx) return idx;
        if (auto f = expect("]")) return std::unexpected(*f);
        Expr* n = tree_.expr();
        n->kind = EK::Index;
        n->args = {e, *idx};
        n->span = from(e->span);
        n->height = std::max(e->height, (*idx)->height) + 1;
        e = n;
        if (auto f = too_tall(e)) return std::unexpected(*f);
      } else if (peek(".")) {
        next();
        if (cur().kind != T::Ident) return std::unexpected(error_here("expected a member name"));
        Expr* n = tree_.expr();
        n->kind = EK::Member;
        // Stored as plain text: a swizzle such as `v.xyz` and a struct member look the same here,
        // and telling them apart needs the type of the base.
        n->text = cur().text;
        n->args = {e};
        next();
        n->span = from(e->span);
        n->height = e->height + 1;
        e = n;
        if (auto f = too_tall(e)) return std::unexpected(*f);
      } else {
        break;
      }
    }
    return e;
  }

  // Parses literals, parenthesised expressions, names and calls, and through type_expr() the types
  // as well. The node made up front is used by the branches except the call, which returns one of
  // its own.
  std::expected<Expr*, Failure> primary() {
    Span s = cur().span;
    Expr* e = tree_.expr();
    if (cur().kind == T::Int || cur().kind == T::Float) {
      e->kind = EK::Literal;
      e->text = cur().text;
      e->is_float_lit = cur().kind == T::Float;
      // A working copy that loses its suffix below, while e->text keeps the literal as written.
      std::string t = cur().text;
      next();
      const bool hex = t.size() > 1 && (t[1] == 'x' || t[1] == 'X');
      if (!t.empty() &&
          (t.back() == 'i' || t.back() == 'u' || t.back() == 'h' || (t.back() == 'f' && !hex))) {
        // An 'f' at the end of a hexadecimal literal is a digit, not a suffix: `0x1f` is 31
        // without a suffix, and `0x1fu` is 31 with suffix 'u'.
        e->suffix = t.back();
        t.pop_back();
      }
      if (e->is_float_lit) {
        if (hex)
          return std::unexpected(
              Failure{ErrorKind::Unsupported, "hexadecimal float literals are not supported", s});
        // strtod() gives infinity on overflow, so `1e999` fails the test below. The range tested
        // is that of double; narrower float types are not considered here.
        e->fvalue = std::strtod(t.c_str(), nullptr);
        if (!std::isfinite(e->fvalue))
          return std::unexpected(Failure{ErrorKind::Validation, "float literal out of range", s});
      } else {
        std::uint64_t v = 0;
        // from_chars() does not accept a "0x" prefix, so it is stepped over: `0x10` is read as
        // "10" in base 16, which gives 16. A bare `0x` leaves no digits and ends in the error
        // below.
        const char* b = t.data() + (hex ? 2 : 0);
        auto r = std::from_chars(b, t.data() + t.size(), v, hex ? 16 : 10);
        // The bound is the largest std::int64_t, so the cast into ivalue keeps the value. The
        // width implied by a suffix is not tested here.
        if (r.ec != std::errc() || v > 0x7fffffffffffffffull)
          return std::unexpected(Failure{ErrorKind::Validation, "integer literal out of range", s});
        // The suffix is already gone at this point, so `0u` is seen as "0" and passes, while `07`
        // and `00` are refused.
        if (!hex && t.size() > 1 && t[0] == '0')
          return std::unexpected(
              Failure{ErrorKind::Parse, "integer literals must not have leading zeros", s});
        e->ivalue = static_cast<std::int64_t>(v);
      }
      e->span = s;
      return e;
    }
    // Must come before the keyword test further down, because both words are in kKeywords and
    // would be refused there.
    if (peek("true") || peek("false")) {
      e->kind = EK::Literal;
      e->is_bool_lit = true;
      e->ivalue = peek("true") ? 1 : 0;
      e->text = cur().text;
      next();
      e->span = s;
      return e;
    }
    if (peek("(")) {
      next();
      // Inside parentheses '>' compares and '>>' shifts again, which is how such an operator can
      // be written within a template list.
      const int saved = template_depth_;
      template_depth_ = 0;
      auto inner = expression();
      template_depth_ = saved;
      if (!inner) return inner;
      if (auto f = expect(")")) return std::unexpected(*f);
      e->kind = EK::Paren;
      e->args = {*inner};
      e->span = from(s);
      e->height = (*inner)->height + 1;
      return e;
    }
    if (cur().kind == T::Ident) {
      if (kKeywords.contains(cur().text))
        return std::unexpected(error_here("expected an expression, found '" + cur().text + "'"));
      e->kind = EK::Ident;
      e->text = cur().text;
      next();
      // Without the name test, the comparison in `a < b` would be read as the start of a template
      // list.
      if (peek("<") && templated(e->text)) {
        next();
        e->has_tmpl = true;
        // A count and not a flag, because lists nest. In `array<vec2<f32>>` it stands at 2 when
        // '>>' ends the `f32` argument. The inner list lowers it to 1 and splits the token, so the
        // remaining '>' is still no operator and closes the outer list.
        ++template_depth_;
        while (!peek(">") && !peek(">>") && !peek(">=")) {
          auto a = expression();
          if (!a) return a;
          e->tmpl.push_back(*a);
          if (!accept(",")) break;
        }
        --template_depth_;
        if (auto f = expect_close_template()) return std::unexpected(*f);
      }
      if (peek("(")) {
        next();
        const int saved = template_depth_;
        // Arguments are enclosed by their own parentheses, so '>' is an operator in them again.
        // The early return in the loop skips the restore, which does not matter because the
        // failure ends the parse.
        template_depth_ = 0;
        // A constructor such as `vec2<f32>(1, 2)` is parsed as a call too. The callee is kept as
        // its text and template arguments, copied from the identifier node, which is not linked
        // into the call.
        Expr* call = tree_.expr();
        call->kind = EK::Call;
        call->text = e->text;
        call->tmpl = e->tmpl;
        call->has_tmpl = e->has_tmpl;
        while (!peek(")")) {
          auto a = expression();
          if (!a) return a;
          call->args.push_back(*a);
          if (!accept(",")) break;
        }
        template_depth_ = saved;
        if (auto f = expect(")")) return std::unexpected(*f);
        call->span = from(s);
        // Template arguments count as well as call arguments, since a pass over the tree descends
        // into both. The limit itself is tested by expression() or by the next suffix in
        // postfix().
        for (const Expr* a : call->args) call->height = std::max(call->height, a->height + 1);
        for (const Expr* a : call->tmpl) call->height = std::max(call->height, a->height + 1);
        return call;
      }
      e->span = from(s);
      return e;
    }
    return std::unexpected(error_here(cur().kind == T::End
                                          ? "expected an expression at end of input"
                                          : "expected an expression, found '" + cur().text + "'"));
  }

  // Bounds the recursion of the parser itself, whereas kMaxHeight bounds the height of the tree
  // handed to later passes.
  static constexpr int kMaxDepth = 128;
  Tree& tree_;
  // Owned and not const, because expect_close_template() shortens tokens in place.
  std::vector<Token> toks_;
  std::size_t i_ = 0;
  // Number of template lists open around the current token, counted from the innermost enclosing
  // bracket or parenthesis; above 0, at_op() does not see '>' and '>>'.
  int template_depth_ = 0;
  int depth_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<Tree>, Failure> parse_tree(std::string source) {
  auto tree = std::make_unique<Tree>();
  // The tree takes the source before lexing starts, because the lexer keeps a view of it and the
  // spans are offsets into it. After the move, `source` must not be read.
  tree->source = std::move(source);
  Lexer lexer(tree->source);
  auto toks = lexer.run();
  if (!toks) return std::unexpected(toks.error());
  Parser parser(*tree, std::move(*toks));
  // On failure the tree is destroyed together with its partly built nodes, so the caller gets
  // either a complete tree or the first error.
  if (auto f = parser.module()) return std::unexpected(*f);
  // Returning moves just the unique_ptr. The Tree stays where it is on the heap, so the pointers
  // held in its Decl entries remain valid.
  return tree;
}

}  // namespace wgsl::detail
