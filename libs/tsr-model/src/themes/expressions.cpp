/*
 * Turns property texts holding var(--name) references and calc(...) arithmetic into plain values.
 * A reference is parsed by reference, looked up through the caller's Lookup and expanded
 * recursively by expand, which hands the finished text to evaluate and its Calc parser. Two limits
 * travel down the recursion: a depth, and a budget of replacements shared by reference. resolve
 * gives each value a fresh budget, while expand_source spends a single one over a whole source
 * text and escapes what it inserts.
 */
#include "tsr_model/themes/expressions.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tsr_model::themes::expressions {

namespace {

bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string_view trim(std::string_view text) { return props::trim_unicode_space(text); }

}  // namespace

// Parses the reference whose "var(" starts at position, which the caller has already found. An
// identifier character just before it means a longer word, so "myvar(--x)" is no reference. The
// returned name and fallback are views into text, and end is the index of the closing parenthesis.
std::optional<Reference> reference(std::string_view text, std::size_t position) {
  if (position > 0 && ident_char(text[position - 1])) return std::nullopt;
  const std::size_t inner = position + 4;  // after "var("
  if (inner >= text.size()) return std::nullopt;
  // Counting inner parentheses finds the matching close: in "var(--a, var(--b))" the one at 16
  // only lowers depth, and the one at 17 ends the reference.
  int depth = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = inner; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      if (depth == 0) {
        close = i;
        break;
      }
      --depth;
    }
  }
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view body = text.substr(inner, close - inner);
  Reference ref;
  ref.end = close;
  std::string_view name_part = body;
  // Only the first comma splits, so later commas belong to the fallback. "var(--a,)" has a
  // fallback that is present but empty, unlike "var(--a)", which has none.
  if (auto comma = body.find(','); comma != std::string_view::npos) {
    name_part = body.substr(0, comma);
    ref.fallback = trim(body.substr(comma + 1));
  }
  name_part = trim(name_part);
  if (name_part.size() <= 2 || !name_part.starts_with("--")) return std::nullopt;
  for (char c : name_part.substr(2)) {
    if (!ident_char(c)) return std::nullopt;
  }
  ref.name = name_part.substr(2);
  return ref;
}

void append_value(std::string& out, const PropValue& value) {
  if (!value.is_number()) {
    out += value.display();
    return;
  }
  // as_f64 refuses non-finite numbers; their display is "NaN", "inf", "-inf".
  const auto number = value.as_f64();
  if (!number) {
    out += value.display();
    return;
  }
  // Fixed notation matters because Calc::atom reads digits and dots but no exponent, so "1e-07"
  // inside a calc would fail. Written out this way the longest double takes under 350 characters,
  // which the buffer holds.
  char buffer[512];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *number, std::chars_format::fixed);
  out.append(buffer, end);
}

void Calc::skip_space() {
  const std::string_view rest = text_.substr(at_);
  const std::string_view trimmed = props::trim_unicode_space(rest);
  if (trimmed.empty()) {
    at_ = text_.size();
  } else {
    // The trimmed text starts with a non-space and only spaces precede it, so its first occurrence
    // gives the length of the leading space.
    at_ += rest.find(trimmed);
  }
}

// Adds and subtracts products from left to right, so "10 - 4 - 3" is 3 and "2 + 3 * 4" is 14. It
// stops without an error at the first character it can't use; the caller must check what follows.
std::optional<double> Calc::sum(int nesting) {
  auto value = product(nesting);
  if (!value) return std::nullopt;
  while (true) {
    skip_space();
    if (at_ >= text_.size() || (text_[at_] != '+' && text_[at_] != '-')) return value;
    const char op = text_[at_++];
    auto rhs = product(nesting);
    if (!rhs) return std::nullopt;
    *value = op == '+' ? *value + *rhs : *value - *rhs;
  }
}

// Binds tighter than sum by taking atoms as operands. Division by zero isn't stopped here;
// evaluate refuses a final result that is not finite.
std::optional<double> Calc::product(int nesting) {
  auto value = atom(nesting);
  if (!value) return std::nullopt;
  while (true) {
    skip_space();
    if (at_ >= text_.size() || (text_[at_] != '*' && text_[at_] != '/')) return value;
    const char op = text_[at_++];
    auto rhs = atom(nesting);
    if (!rhs) return std::nullopt;
    *value = op == '*' ? *value * *rhs : *value / *rhs;
  }
}

std::optional<double> Calc::atom(int nesting) {
  // Signs and parentheses both raise nesting, so a long run of "-" or "(" ends here instead of
  // exhausting the stack.
  if (nesting > kMaxCalcNesting) return std::nullopt;
  skip_space();
  if (at_ >= text_.size()) return std::nullopt;
  const char c = text_[at_];
  if (c == '-' || c == '+') {
    ++at_;
    auto inner = atom(nesting + 1);
    if (!inner) return std::nullopt;
    return c == '-' ? -*inner : *inner;
  }
  if (c == '(') {
    ++at_;
    auto inner = sum(nesting + 1);
    if (!inner) return std::nullopt;
    skip_space();
    if (at_ >= text_.size() || text_[at_] != ')') return std::nullopt;
    ++at_;
    return inner;
  }
  std::size_t end = at_;
  while (end < text_.size() && ((text_[end] >= '0' && text_[end] <= '9') || text_[end] == '.')) ++end;
  const std::string_view digits = text_.substr(at_, end - at_);
  // An empty run means a letter or a stray operator. A unit isn't consumed: "10px" yields 10 and
  // leaves "px", which makes evaluate reject the whole expression.
  if (digits.empty() || digits == "." || digits.find('.') != digits.rfind('.')) return std::nullopt;
  double value = 0;
  // from_chars takes "5." and ".5" in the general format.
  auto [parsed, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || parsed != digits.data() + digits.size()) return std::nullopt;
  at_ = end;
  return value;
}

// Gives a number for a valid calc and otherwise the text exactly as passed, untrimmed. For
// "calc(1+2)", nine characters long, the parser gets the three from index 5, "1+2".
PropValue evaluate(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (!trimmed.starts_with("calc(") || !trimmed.ends_with(')') || trimmed.size() < 6) {
    return PropValue::text(std::string(text));
  }
  Calc calc(trimmed.substr(5, trimmed.size() - 6));
  auto result = calc.sum(0);
  // The leftover check catches texts that merely begin and end like one calc: "calc(1) + calc(2)"
  // leaves ") + calc(2" after the 1 and stays text.
  if (!result || !trim(calc.rest()).empty() || !std::isfinite(*result)) return PropValue::text(std::string(text));
  return PropValue::number(*result);
}

// Returns nothing when a reference has neither a usable value nor a usable fallback, or when a
// limit is hit. A token that refers to itself ends at kMaxDepth.
std::optional<PropValue> expand(const PropValue& value, const Lookup& lookup, std::size_t depth,
                                std::size_t& budget) {
  const auto text_view = value.as_str();
  if (!text_view) return value;
  const std::string_view text = *text_view;
  // This comes before the limits, so a plain text longer than kMaxText still passes through
  // unchanged.
  if (text.find("var(") == std::string_view::npos && !trim(text).starts_with("calc(")) return value;
  if (depth >= kMaxDepth || text.size() > kMaxText) return std::nullopt;

  std::string out;
  std::size_t at = 0;
  bool replaced = false;
  while (true) {
    const std::size_t found = text.find("var(", at);
    if (found == std::string_view::npos) break;
    const auto ref = reference(text, found);
    if (!ref) {
      // Copying just past "var(" moves the search forward, yet leaves a valid reference nested
      // further in to be found.
      out.append(text.substr(at, found + 4 - at));
      at = found + 4;
      continue;
    }
    if (budget == 0) return std::nullopt;
    --budget;
    std::optional<PropValue> replacement;
    // A missing token and one that fails to expand both lead to the fallback. Budget spent on the
    // failed attempt is not given back.
    if (auto looked = lookup(ref->name)) replacement = expand(*looked, lookup, depth + 1, budget);
    if (!replacement) {
      if (!ref->fallback) return std::nullopt;
      replacement = expand(PropValue::text(std::string(*ref->fallback)), lookup, depth + 1, budget);
      if (!replacement) return std::nullopt;
    }
    // With a token holding the number 12, "var(--size)" returns the number, while "var(--size) "
    // with its trailing space goes on to build text.
    if (found == 0 && ref->end + 1 == text.size()) return replacement;  // the whole text: keeps its type
    out.append(text.substr(at, found - at));
    append_value(out, *replacement);
    if (out.size() > kMaxText) return std::nullopt;
    at = ref->end + 1;
    replaced = true;
  }
  if (replaced) {
    out.append(text.substr(at));
    // Arithmetic waits until all references are replaced: with a token of 4, "calc(var(--a) * 2)"
    // becomes "calc(4 * 2)" and then 8.
    return evaluate(out);
  }
  return evaluate(text);
}

std::optional<PropValue> resolve(const PropValue& value, const Lookup& lookup) {
  std::size_t budget = kValueBudget;
  return expand(value, lookup, 0, budget);
}

// Unlike expand, this can't fail: a reference that doesn't resolve stays in the output as written.
// A calc is computed only inside a reference's value or fallback, not in the surrounding source.
std::string expand_source(std::string_view text, const Lookup& lookup) {
  if (text.find("var(") == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t budget = kSourceBudget;
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find("var(", at);
    if (found == std::string_view::npos) break;
    const auto ref = reference(text, found);
    if (!ref) {
      out.append(text.substr(at, found + 4 - at));
      at = found + 4;
      continue;
    }
    out.append(text.substr(at, found - at));
    const std::string_view own = text.substr(found, ref->end + 1 - found);
    auto replacement = expand(PropValue::text(std::string(own)), lookup, 0, budget);
    if (!replacement) {
      out.append(own);
    } else {
      std::string shown;
      append_value(shown, *replacement);
      // The value lands inside markup, so its special characters become entities; a raw "<" or
      // quote would change the structure around it.
      for (char c : shown) {
        switch (c) {
          case '"': out += "&quot;"; break;
          case '&': out += "&amp;"; break;
          case '\'': out += "&apos;"; break;
          case '<': out += "&lt;"; break;
          case '>': out += "&gt;"; break;
          default: out += c;
        }
      }
    }
    at = ref->end + 1;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace tsr_model::themes::expressions
