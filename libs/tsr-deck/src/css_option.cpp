// The style option reader: which declarations feed which property key, and
// how each value converts. The fill keys come from one pass over all the
// background declarations, since a shorthand resets earlier longhands.
#include <array>
#include <cmath>
#include <cstdint>

#include "deck_model/text.hpp"
#include "numbers.hpp"
#include "text.hpp"
#include "tsr_deck/css.hpp"
#include "tsr_deck/decoration.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/motion.hpp"
#include "tsr_deck/shape_paths.hpp"

namespace tsr_deck::css {
namespace {

using numbers::parse_decimal;
using numbers::strip_all;
using Answer = std::optional<PropValue>;
using Convert = Answer (*)(std::string_view);

// An empty answer makes option skip the declaration, so an earlier readable one stays in force.
Answer number_value(std::string_view v) {
  // Units carry no meaning here: "12px", "12pt" and "12deg" are all 12.
  const auto n = parse_decimal(text::trim(strip_all(strip_all(strip_all(v, "px"), "pt"), "deg")));
  // A non-finite number is no usable property value.
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return PropValue::number(*n);
}

// Outer quotes are removed before the emptiness test, so a value of just two quotes gives no
// answer.
Answer text_value(std::string_view v) {
  const auto t = css::text(v);
  if (t.empty()) return std::nullopt;
  return PropValue::text(std::string(t));
}

// Unlike text_value, this keeps quotes and answers even for an empty value.
Answer verbatim(std::string_view v) { return PropValue::text(std::string(v)); }

// The match is exact and case-sensitive; a word outside the list gives no answer.
Answer keywords(std::string_view v, std::initializer_list<std::string_view> words) {
  for (const auto w : words) {
    if (v == w) return text_value(v);
  }
  return std::nullopt;
}

// Takes plain digits with one optional plus sign, so "+3" is 3 while "2.0" and "-1" are refused.
// The bounds are inclusive.
Answer small_integer(std::string_view v, unsigned lo, unsigned hi) {
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  unsigned n = 0;
  for (const char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Stopping above 255 keeps n from overflowing on long digit runs. It also caps what hi can
    // usefully be.
    if (n > 255) return std::nullopt;
  }
  if (n < lo || n > hi) return std::nullopt;
  return PropValue::number(n);
}

// Both bounds are inclusive. The answer must be empty or hold a number, because as_f64 is
// dereferenced unchecked; NaN would pass both comparisons, so callers feed it from number_value,
// which filters that out.
Answer finite_in(Answer a, double lo, double hi) {
  if (!a) return a;
  const double n = *a->as_f64();
  if (n < lo || n > hi) return std::nullopt;
  return a;
}

// The slot must be 0 to 3, in the order of the array below, as the index is not checked. The whole
// transform has to parse before any slot answers, so one bad function silences all four keys.
Answer transform_slot(std::string_view v, int slot) {
  const auto t = flat_transform(v);
  if (!t) return std::nullopt;
  const std::array<double, 4> slots = {t->rotate_x, t->rotate_y, t->translate_z, t->perspective};
  return PropValue::number(slots[static_cast<std::size_t>(slot)]);
}

// Same name test as in background_image: the text before the first parenthesis decides, and the
// gradient itself is not parsed.
bool is_gradient_text(std::string_view v) {
  const auto open = v.find('(');
  return open != std::string_view::npos && v.substr(0, open).ends_with("-gradient");
}

// "none", or path('…') whose data the motion path reader accepts.
Answer path_value(std::string_view v) {
  // An empty text is an answer, not a refusal: it overrides an earlier path, and option takes it
  // as no path when it derives motion-orient.
  if (v == "none") return PropValue::text("");
  const auto open = v.find('(');
  if (open == std::string_view::npos || text::ascii_lower(v.substr(0, open)) != "path") return std::nullopt;
  auto rest = v.substr(open + 1);
  if (!rest.ends_with(')')) return std::nullopt;
  rest.remove_suffix(1);
  rest = text::trim(rest);
  // The size test rejects a lone quote, which would otherwise count as both the opening and the
  // closing one.
  if (rest.size() < 2) return std::nullopt;
  const char q = rest.front();
  if ((q != '\'' && q != '"') || rest.back() != q) return std::nullopt;
  const auto data = rest.substr(1, rest.size() - 2);
  if (!motion::valid_path(data)) return std::nullopt;
  return PropValue::text(std::string(data));
}

// Ties a property key to the one declaration that feeds it. An empty result from convert means the
// declaration is ignored. Convert is a plain function pointer, so lambdas used here cannot capture
// anything.
struct Rule {
  std::string_view key;
  std::string_view declaration;
  Convert convert;
};

// Several rows may share a declaration, as bold and weight do, but a key needs a single row
// because rule_for stops at the first match. Declaration names must be lowercase to match the
// parsed ones, and a new one also belongs in supported_names in css.cpp, or unsupported will
// report it. The fill keys have no rows here because option sends them to fill_option.
const std::array rules = {
    Rule{"font", "font-family",
         [](std::string_view v) -> Answer {
           // Just the first family counts: "'Body', serif" gives Body. Without a comma, find
           // returns npos and substr takes the whole value.
           return text_value(text::trim(v.substr(0, v.find(','))));
         }},
    Rule{"bold", "font-weight",
         [](std::string_view v) -> Answer {
           if (v == "bold" || v == "bolder") return PropValue::boolean(true);
           const auto n = parse_decimal(v);
           // This key answers for any value: "700" is true, while "500" and unreadable text are
           // false. A later declaration therefore always replaces an earlier one here, unlike
           // weight below, which can decline.
           return PropValue::boolean(n && *n >= 600.0);
         }},
    Rule{"weight", "font-weight",
         [](std::string_view v) -> Answer {
           if (v == "bold" || v == "bolder") return PropValue::number(700);
           if (v == "normal") return PropValue::number(400);
           return finite_in(number_value(v), 1.0, 1000.0);
         }},
    Rule{"italic", "font-style",
         [](std::string_view v) -> Answer { return PropValue::boolean(v == "italic" || v == "oblique"); }},
    Rule{"size", "font-size",
         [](std::string_view v) -> Answer {
           // Only percentages answer this key: "120%" gives 120, and "12px" gives nothing.
           if (!v.ends_with('%')) return std::nullopt;
           return number_value(v.substr(0, v.size() - 1));
         }},
    Rule{"case", "text-transform",
         [](std::string_view v) -> Answer {
           if (v == "capitalize") return PropValue::text("capitalize");
           if (v == "uppercase") return PropValue::text("upper");
           if (v == "lowercase") return PropValue::text("lower");
           return std::nullopt;
         }},
    Rule{"underline", "text-decoration",
         [](std::string_view v) -> Answer {
           // Searching for the word lets one declaration set both keys: "underline line-through"
           // is true here and for strikethrough, and "none" is false for both.
           return PropValue::boolean(v.find("underline") != std::string_view::npos);
         }},
    Rule{"strikethrough", "text-decoration",
         [](std::string_view v) -> Answer {
           return PropValue::boolean(v.find("line-through") != std::string_view::npos);
         }},
    Rule{"block_alignment", "text-align",
         [](std::string_view v) -> Answer {
           if (v == "left" || v == "center" || v == "right") return verbatim(v);
           return std::nullopt;
         }},
    Rule{"opacity", "opacity",
         [](std::string_view v) -> Answer {
           const auto n = parse_decimal(v);
           // Infinity may pass because the clamp brings it into range; NaN would survive the
           // clamp, so it is refused here.
           if (!n || std::isnan(*n)) return std::nullopt;
           // Scales a fraction to percent and clamps it: "0.5" gives 50 and "1.5" gives 100.
           return PropValue::number(std::clamp(*n * 100.0, 0.0, 100.0));
         }},
    Rule{"auto-fit", "-tessa-text-fit",
         [](std::string_view v) -> Answer {
           if (v == "none") return PropValue::boolean(false);
           if (v == "shrink") return PropValue::boolean(true);
           return std::nullopt;
         }},
    Rule{"column-count", "column-count",
         [](std::string_view v) -> Answer {
           if (v == "auto") return PropValue::number(1);
           return small_integer(v, 1, 12);
         }},
    Rule{"column-gap", "column-gap",
         [](std::string_view v) -> Answer {
           // The keyword stays text while a length becomes a number, so readers of this key have
           // to handle both types.
           if (v == "normal") return PropValue::text("normal");
           // With HUGE_VAL as the upper bound, this range refuses just negative gaps.
           return finite_in(number_value(v), 0.0, HUGE_VAL);
         }},
    Rule{"widows", "widows", [](std::string_view v) { return small_integer(v, 1, 32); }},
    Rule{"orphans", "orphans", [](std::string_view v) { return small_integer(v, 1, 32); }},
    Rule{"initial-letter", "initial-letter",
         [](std::string_view v) -> Answer {
           // Zero stands for no initial letter. It cannot clash with a written size, since
           // small_integer starts at 1 here.
           if (v == "normal") return PropValue::number(0);
           return small_integer(v, 1, 8);
         }},
    Rule{"word-spacing", "word-spacing",
         [](std::string_view v) -> Answer {
           if (v == "normal") return PropValue::number(0);
           return number_value(v);
         }},
    Rule{"perspective", "perspective",
         [](std::string_view v) -> Answer {
           if (v == "none") return PropValue::number(0);
           return number_value(v);
         }},
    Rule{"rotate-x", "transform", [](std::string_view v) { return transform_slot(v, 0); }},
    Rule{"rotate-y", "transform", [](std::string_view v) { return transform_slot(v, 1); }},
    Rule{"translate-z", "transform", [](std::string_view v) { return transform_slot(v, 2); }},
    Rule{"transform-perspective", "transform", [](std::string_view v) { return transform_slot(v, 3); }},
    Rule{"backdrop-blur", "backdrop-filter",
         [](std::string_view v) -> Answer {
           if (v == "none") return PropValue::number(0);
           // The 6 counts "blur(" plus ")": "blur(8px)" has 9 characters, so 3 remain and "8px"
           // reads as 8.
           if (v.starts_with("blur(") && v.ends_with(")") && v.size() >= 6)
             return number_value(v.substr(5, v.size() - 6));
           return std::nullopt;
         }},
    Rule{"writing-mode", "writing-mode",
         [](std::string_view v) -> Answer {
           auto t = text_value(v);
           // The conversion serves as a check; the answer keeps the CSS keyword itself. The test
           // on t comes first because text_value may have given nothing to dereference.
           if (t && !deck_model::writing_mode_from_css(*t->as_str())) return std::nullopt;
           return t;
         }},
    Rule{"border-color", "border-color",
         [](std::string_view v) -> Answer {
           auto t = text_value(v);
           // The colour is parsed just to validate it, and the written text is returned. An
           // unreadable colour gives no answer, so an earlier border colour stays.
           if (t && !look::parse_color(*t->as_str())) return std::nullopt;
           return t;
         }},
    Rule{"outline-color", "outline-color",
         [](std::string_view v) -> Answer {
           auto t = text_value(v);
           if (t && !look::parse_color(*t->as_str())) return std::nullopt;
           return t;
         }},
    Rule{"stroke-dasharray", "stroke-dasharray",
         [](std::string_view v) -> Answer {
           auto t = text_value(v);
           // The pattern is parsed only to accept or refuse it; readers receive the text and parse
           // it again themselves if they need numbers.
           if (t && !shape_paths::parse_dash_pattern(*t->as_str())) return std::nullopt;
           return t;
         }},
    Rule{"stroke-dashoffset", "stroke-dashoffset",
         [](std::string_view v) -> Answer {
           const auto l = Length::parse(v);
           if (!l) return std::nullopt;
           // Pixel lengths become numbers, so "12px" gives 12. A percentage such as "50%" stays
           // text because no basis is known here.
           if (l->unit == Length::Unit::Px) return PropValue::number(l->value);
           return verbatim(v);
         }},
    Rule{"rounded", "border-radius", number_value},
    Rule{"corner-radius", "border-radius", number_value},
    Rule{"corner-radii", "border-radius",
         [](std::string_view v) -> Answer {
           // A single radius is declined, since rounded and corner-radius read that form. From two
           // words on, corner_radii has to accept the list before its text is passed through.
           if (text::split_whitespace(v).size() < 2 || !shape_paths::corner_radii(v)) return std::nullopt;
           return verbatim(v);
         }},
    Rule{"mask", "mask-image",
         [](std::string_view v) -> Answer {
           if (v == "none") return PropValue::text("none");
           // Reports just the kind of mask; the gradient text comes from mask.gradient, which
           // reads the same declaration. The two tests must agree so that both keys describe the
           // same mask.
           if (is_gradient_text(v)) return PropValue::text("gradient");
           return std::nullopt;
         }},
    Rule{"mask.gradient", "mask-image",
         [](std::string_view v) -> Answer {
           // Empty text replaces a gradient from an earlier mask-image, matching the "none" that
           // mask gives for the same value.
           if (v == "none") return PropValue::text("");
           if (is_gradient_text(v)) return text_value(v);
           return std::nullopt;
         }},
    Rule{"path", "d", path_value},
    Rule{"motion-path", "offset-path", path_value},
    Rule{"motion-progress", "offset-distance",
         [](std::string_view v) -> Answer {
           const auto l = Length::parse(v);
           if (!l) return std::nullopt;
           // The unit is kept by returning the text, so "50%" stays "50%" and readers can tell it
           // from a length.
           if (l->unit == Length::Unit::Percent) return text_value(v);
           // A bare non-zero number would read as a fraction elsewhere.
           if (l->value == 0.0 || v.ends_with("px") || v.ends_with("pt")) return text_value(v);
           return std::nullopt;
         }},
    Rule{"motion-orient", "offset-rotate",
         [](std::string_view v) -> Answer {
           if (!motion::Rotation::parse(v)) return std::nullopt;
           // Gives the same answer that option falls back to when a motion path has no readable
           // offset-rotate.
           if (v == "auto") return PropValue::boolean(true);
           return verbatim(v);
         }},
    Rule{"text-shadow", "text-shadow", verbatim},
    Rule{"box-shadow", "box-shadow", verbatim},
    Rule{"font-features", "font-feature-settings", verbatim},
    Rule{"font-variations", "font-variation-settings", verbatim},
    Rule{"text-wrap", "text-wrap", [](std::string_view v) { return keywords(v, {"wrap", "balance"}); }},
    Rule{"hyphens", "hyphens", [](std::string_view v) { return keywords(v, {"manual", "none", "auto"}); }},
    Rule{"transform-style", "transform-style",
         [](std::string_view v) { return keywords(v, {"preserve-3d", "flat"}); }},
    Rule{"backface-visibility", "backface-visibility",
         [](std::string_view v) { return keywords(v, {"hidden", "visible"}); }},
    Rule{"fill-rule", "fill-rule", [](std::string_view v) { return keywords(v, {"nonzero", "evenodd"}); }},
    Rule{"stroke-linecap", "stroke-linecap",
         [](std::string_view v) { return keywords(v, {"butt", "round", "square"}); }},
    Rule{"stroke-linejoin", "stroke-linejoin",
         [](std::string_view v) { return keywords(v, {"miter", "round", "bevel"}); }},
    Rule{"border-style", "border-style",
         [](std::string_view v) { return keywords(v, {"none", "dashed", "dotted", "solid"}); }},
    Rule{"outline-style", "outline-style",
         [](std::string_view v) { return keywords(v, {"none", "dashed", "dotted", "solid"}); }},
    Rule{"color", "color", text_value},
    Rule{"blend", "mix-blend-mode", text_value},
    Rule{"aspect-ratio", "aspect-ratio", text_value},
    Rule{"fill.shader", "-tessa-fill-shader", text_value},
    Rule{"text-language", "-tessa-language", text_value},
    Rule{"highlight", "-tessa-text-background", text_value},
    Rule{"highlight-padding", "-tessa-text-background-padding", text_value},
    Rule{"slant-anchor", "-tessa-text-slant-anchor", text_value},
    Rule{"fill.shader-speed", "-tessa-shader-speed", number_value},
    Rule{"line-height", "line-height", number_value},
    Rule{"spacing", "letter-spacing", number_value},
    Rule{"width", "width", number_value},
    Rule{"height", "height", number_value},
    Rule{"min-width", "min-width", number_value},
    Rule{"max-width", "max-width", number_value},
    Rule{"min-height", "min-height", number_value},
    Rule{"max-height", "max-height", number_value},
    Rule{"border-width", "border-width", number_value},
    Rule{"outline-width", "outline-width", number_value},
    Rule{"outline-offset", "outline-offset", number_value},
    Rule{"highlight-radius", "-tessa-text-background-radius", number_value},
    Rule{"highlight-skew", "-tessa-text-background-skew", number_value},
    Rule{"slant", "-tessa-text-slant", number_value},
    Rule{"skew", "-tessa-skew", number_value},
};

// The pointer refers into the constant table, so it stays valid after the call; an unknown key
// gives null.
const Rule* rule_for(std::string_view key) {
  for (const auto& r : rules) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

// What the background declarations add up to once read in order. An unset member means nothing
// readable was declared for it, which fill_option keeps apart from an explicit "none". The views
// may point into the style text, so the struct must not outlive it.
struct Background {
  std::optional<BackgroundImage> image;
  std::optional<std::string_view> color;
  std::optional<std::string_view> size;
  std::optional<std::string_view> repeat;
};

// Folds one or two words into the four single-word modes. With two words the first is the
// horizontal axis and the second the vertical: "repeat no-repeat" gives repeat-x. Other words, or
// more than two, give no answer.
std::optional<std::string_view> repeat_mode(std::string_view v) {
  const auto words = text::split_whitespace(v);
  if (words.empty() || words.size() > 2) return std::nullopt;
  const auto a = words[0];
  const auto b = words.size() == 2 ? words[1] : std::string_view{};
  if (words.size() == 1) {
    if (a == "no-repeat" || a == "repeat" || a == "repeat-x" || a == "repeat-y") return a;
    return std::nullopt;
  }
  if (a == "no-repeat" && b == "no-repeat") return "no-repeat";
  if (a == "repeat" && b == "repeat") return "repeat";
  if (a == "repeat" && b == "no-repeat") return "repeat-x";
  if (a == "no-repeat" && b == "repeat") return "repeat-y";
  return std::nullopt;
}

// Order decides the result. "background-image: url(a.png); background: red" ends with no picture
// and the colour red, while the reverse order keeps red and adds the picture.
Background background_state(std::string_view style) {
  Background s;
  for (const auto& d : declarations(style)) {
    const auto v = d.value;
    if (d.name == "background") {
      if (v.empty()) continue;
      auto image = background_image(v);
      // An unreadable picture address resets nothing.
      if (!image && v.starts_with("url(")) continue;
      if (image) {
        s.image = std::move(image);
        s.color.reset();
      } else {
        // Anything that is not a picture is taken whole as the colour, without checking it. The
        // image is set to None instead of being reset, so that fill.image answers "none" and an
        // earlier picture is gone.
        s.image = BackgroundImage{BackgroundImage::Kind::None, {}};
        s.color = v;
      }
      // The shorthand restores the defaults of both longhands, so a size or repeat written before
      // it is lost and one written after it still counts.
      s.size = "auto";
      s.repeat = "repeat";
    } else if (d.name == "background-size") {
      // The four ones are placeholder dimensions: the result is used only to see whether the size
      // is readable, and the text itself is stored.
      if (decoration::image_size(v, 1, 1, 1, 1)) s.size = v;
    } else if (d.name == "background-image") {
      // An unreadable picture leaves the earlier one in place, and the colour is untouched because
      // this longhand does not reset it.
      if (auto image = background_image(v)) s.image = std::move(image);
    } else if (d.name == "background-color") {
      if (!v.empty()) s.color = v;
    } else if (d.name == "background-repeat") {
      if (const auto mode = repeat_mode(v)) s.repeat = *mode;
    }
  }
  return s;
}

// Works out the complete background state on each call and then picks the part the key asks for.
// An empty answer tells the caller that the style does not settle this key.
Answer fill_option(std::string_view style, std::string_view key) {
  using Kind = BackgroundImage::Kind;
  const auto s = background_state(style);
  const bool has_image = s.image.has_value();
  const Kind kind = has_image ? s.image->kind : Kind::None;
  const bool is_url = has_image && kind == Kind::Url;
  const bool is_gradient = has_image && kind == Kind::Gradient;
  std::optional<std::string_view> answer;
  if (key == "fill.kind") {
    if (is_gradient) answer = "gradient";
    else if (is_url) answer = "image";
    else if (has_image || s.color) answer = "color";
  } else if (key == "fill.color") {
    answer = s.color;
  } else if (key == "fill.image") {
    if (is_url) answer = s.image->text;
    else if (has_image) answer = "none";
  } else if (key == "fill.gradient") {
    if (is_gradient) answer = s.image->text;
  } else if (key == "fill.image-size") {
    if (s.size) answer = s.size;
    else if (is_url) answer = "auto";
  } else if (key == "fill.image-repeat") {
    if (s.repeat) answer = s.repeat;
    else if (is_url) answer = "repeat";
  }
  if (!answer) return std::nullopt;
  // The answer may point into s, which ends with this call, so text_value has to build its own
  // string before returning.
  return text_value(*answer);
}

// Must list the same keys as the branches of fill_option; a key added only there would go to the
// rule table and find no row.
bool is_fill_key(std::string_view key) {
  return key == "fill.kind" || key == "fill.color" || key == "fill.image" || key == "fill.gradient" ||
         key == "fill.image-size" || key == "fill.image-repeat";
}

}  // namespace

// Answers one property key from a style. An unknown key and a key without a readable declaration
// both give nothing, so callers cannot tell them apart.
std::optional<PropValue> option(std::string_view style, std::string_view key) {
  if (is_fill_key(key)) return fill_option(style, key);
  const Rule* rule = rule_for(key);
  if (rule == nullptr) return std::nullopt;
  Answer answer;
  for (const auto& d : declarations(style)) {
    if (d.name != rule->declaration) continue;
    // The last declaration that converts wins, not simply the last one: "font-size: 120%;
    // font-size: 12px" still gives 120. This differs from declaration, which returns the last
    // value whether or not it is readable.
    if (auto v = rule->convert(d.value)) answer = std::move(v);
  }
  // A path without a readable offset-rotate turns the motion to follow it. The nested call asks
  // for a different key, so the recursion ends after one level, and the empty text from
  // "offset-path: none" does not count as a path.
  if (!answer && key == "motion-orient") {
    const auto path = option(style, "motion-path");
    if (path && path->as_str() && !path->as_str()->empty()) answer = PropValue::boolean(true);
  }
  return answer;
}

}  // namespace tsr_deck::css
