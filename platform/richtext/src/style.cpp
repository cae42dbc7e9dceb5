/*
 * Parses the CSS values for font features, font variations and language tags, and writes one
 * property into a Style. Both list parsers move a Reader along the text: a quoted tag, then its
 * value, then a comma or the end. An engaged but empty vector stands for "normal", while nullopt
 * means the whole value is rejected, even when earlier entries were good.
 */
#include "richtext/style.hpp"

#include "css_text.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace richtext {

namespace {

using css_text::is_space;

using css_text::iequals;

// A cursor over one CSS declaration value.
struct Reader {
  std::string_view text;
  std::size_t i = 0;

  void skip() {
    while (i < text.size() && is_space(text[i])) ++i;
  }
  // Moves past trailing whitespace before testing, so "'salt' 3  " counts as finished after the 3.
  bool done() {
    skip();
    return i == text.size();
  }
  bool eat(char c) {
    skip();
    if (i < text.size() && text[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // A quoted four-character tag of printable ASCII.
  std::optional<Tag> tag() {
    skip();
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
    const char quote = text[i];
    // Four characters and the closing quote must follow the opening one: for "tnum" quoted at i =
    // 0 the closing quote is at 5. The size test comes first, so a short tag never reads past the
    // view.
    if (i + 5 >= text.size() || text[i + 5] != quote) return std::nullopt;
    Tag t{};
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + 1 + k];
      // Bytes of 0x80 and up fail either way: they are negative where char is signed and above
      // 0x7E where it is not.
      if (c < 0x20 || c > 0x7E) return std::nullopt;
      t[k] = c;
    }
    i += 6;
    return t;
  }
  // Stops at whitespace or a comma without consuming it. The result is empty at the end of the
  // text or on a comma, so callers must handle an empty word.
  std::string_view word() {
    skip();
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i]) && text[i] != ',') ++i;
    return text.substr(start, i - start);
  }
};

std::optional<float> parse_number(std::string_view word) {
  if (word.empty()) return std::nullopt;
  if (word.front() == '+') word.remove_prefix(1);
  float value = 0.0F;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The number must fill the whole word, so "650px" fails. from_chars also reads "inf" and "nan",
  // which the finite test turns away.
  if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<Feature>> parse_features(std::string_view css) {
  Reader r{css};
  std::vector<Feature> out;
  if (r.done()) return std::nullopt;
  {
    // Looks ahead on a copy, so r still stands at the start if the value is not a lone "normal".
    Reader probe = r;
    if (iequals(probe.word(), "normal") && probe.done()) return out;
  }
  while (true) {
    const auto tag = r.tag();
    if (!tag) return std::nullopt;
    Feature f{*tag, 1};
    r.skip();
    if (r.i < css.size() && css[r.i] != ',') {
      const std::string_view word = r.word();
      if (iequals(word, "on")) {
        f.value = 1;
      } else if (iequals(word, "off")) {
        f.value = 0;
      } else {
        // An unsigned target makes from_chars refuse "-1", and a number too large for 32 bits sets
        // ec.
        std::uint32_t v = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
        f.value = v;
      }
    }
    out.push_back(f);
    if (r.done()) return out;
    // After a comma the loop demands another tag, which is how a trailing comma is rejected.
    if (!r.eat(',')) return std::nullopt;
  }
}

std::optional<std::vector<Variation>> parse_variations(std::string_view css) {
  Reader r{css};
  std::vector<Variation> out;
  if (r.done()) return std::nullopt;
  {
    Reader probe = r;
    if (iequals(probe.word(), "normal") && probe.done()) return out;
  }
  while (true) {
    const auto tag = r.tag();
    if (!tag) return std::nullopt;
    // Unlike a feature, a variation has no default: a missing value gives an empty word, which
    // parse_number refuses.
    const auto value = parse_number(r.word());
    if (!value) return std::nullopt;
    out.push_back({*tag, *value});
    if (r.done()) return out;
    if (!r.eat(',')) return std::nullopt;
  }
}

bool is_language_tag(std::string_view tag) {
  // language ["-" subtag]*, each subtag 1 to 8 letters or digits; the first
  // 2 to 8 letters, or a private-use or grandfathered "x"/"i" prefix.
  if (tag.empty()) return false;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const std::size_t dash = tag.find('-', start);
    const std::string_view sub =
        tag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    // An empty subtag comes from a leading, trailing or doubled dash, as in "-en" or "en-".
    if (sub.empty() || sub.size() > 8) return false;
    for (const char c : sub) {
      // The ctype functions are undefined for negative values other than EOF, hence the cast.
      const auto u = static_cast<unsigned char>(c);
      if (first ? std::isalpha(u) == 0 : std::isalnum(u) == 0) return false;
    }
    if (first && sub.size() == 1 && !iequals(sub, "x") && !iequals(sub, "i")) return false;
    first = false;
    if (dash == std::string_view::npos) return true;
    start = dash + 1;
  }
}

// Overwrites one field and leaves the others alone, so with repeated calls the last value for a
// field wins. std::visit needs a callable overload for each alternative of StyleProperty; a new
// one must be handled here or the build fails.
void apply(Style& style, const StyleProperty& property) {
  struct Visitor {
    Style& s;
    void operator()(const prop::Families& p) { s.families = p.value; }
    void operator()(const prop::Size& p) { s.size = p.value; }
    void operator()(const prop::Weight& p) { s.weight = p.value; }
    void operator()(const prop::Italic& p) { s.italic = p.value; }
    void operator()(const prop::LetterSpacing& p) { s.letter_spacing = p.value; }
    void operator()(const prop::WordSpacing& p) { s.word_spacing = p.value; }
    void operator()(const prop::Features& p) { s.features = p.value; }
    void operator()(const prop::Variations& p) { s.variations = p.value; }
    void operator()(const prop::Locale& p) { s.locale = p.value; }
    void operator()(const prop::LineHeight& p) { s.line_height = p.value; }
    void operator()(const prop::Brush& p) { s.brush = p.value; }
  };
  std::visit(Visitor{style}, property);
}

}  // namespace richtext
