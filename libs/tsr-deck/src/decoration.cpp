#include "tsr_deck/decoration.hpp"

#include <algorithm>
#include <cmath>

#include "numbers.hpp"
#include "text.hpp"

namespace tsr_deck::decoration {
namespace {

struct Token {
  bool is_auto = true;
  double value = 0.0;
};

std::optional<Token> size_token(std::string_view t, double basis) {
  if (t == "auto") return Token{};
  double v = 0.0;
  if (t.ends_with('%')) {
    const auto n = numbers::parse_decimal(t.substr(0, t.size() - 1));
    if (!n) return std::nullopt;
    v = *n / 100.0 * basis;
  } else {
    const auto n = numbers::parse_decimal(numbers::strip_all(numbers::strip_all(t, "px"), "pt"));
    if (!n) return std::nullopt;
    v = *n;
  }
  if (!std::isfinite(v) || !(v > 0.0)) return std::nullopt;
  return Token{false, v};
}

}  // namespace

std::optional<Size> image_size(std::string_view t, double w, double h, double iw, double ih) {
  if (t == "cover") {
    const double s = std::max(w / iw, h / ih);
    return Size{iw * s, ih * s};
  }
  if (t == "contain") {
    const double s = std::min(w / iw, h / ih);
    return Size{iw * s, ih * s};
  }
  const auto words = text::split_whitespace(t);
  if (words.empty() || words.size() > 2) return std::nullopt;
  const auto a = size_token(words[0], w);
  const auto b = words.size() == 2 ? size_token(words[1], h) : std::optional<Token>(Token{});
  if (!a || !b) return std::nullopt;
  Size out;
  if (a->is_auto && b->is_auto) out = {iw, ih};
  else if (b->is_auto) out = {a->value, ih * a->value / iw};
  else if (a->is_auto) out = {iw * b->value / ih, b->value};
  else out = {a->value, b->value};
  if (!std::isfinite(out.width) || !std::isfinite(out.height) || !(std::min(out.width, out.height) > 0.0))
    return std::nullopt;
  return out;
}

std::optional<Repeat> image_repeat(std::string_view t, double w, double h, double tw, double th) {
  // A tile size that is no number counts as 1.
  const double tx = std::isnan(tw) ? 1.0 : std::max(tw, 1.0);
  const double ty = std::isnan(th) ? 1.0 : std::max(th, 1.0);
  if (t == "repeat") return Repeat{{w, h}, {w / tx, h / ty}};
  if (t == "repeat-x") return Repeat{{w, ty}, {w / tx, 1.0}};
  if (t == "repeat-y") return Repeat{{tx, h}, {1.0, h / ty}};
  return std::nullopt;
}

}  // namespace tsr_deck::decoration
