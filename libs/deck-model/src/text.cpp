/*
 * Serialises styled text and its layout options, converts writing modes to and from their CSS
 * names, and computes the motion of single letters. A block is a list of runs that each carry
 * their own style, and optional parts are written only when they differ from their defaults.
 * Letter motion starts from phase, which places a letter within its cycle; angle and lift build on
 * it, and for a given kind at most one of them is nonzero.
 */
#include "deck_model/text.hpp"

#include <cmath>
#include <numbers>

#include "deck_model/json.hpp"

namespace deck_model {

// TextStyle uses this to leave out the whole typography object, so a new member has to be tested
// here too or its value can be lost on saving.
bool Typography::is_default() const {
  return features.empty() && variations.empty() && language.empty() && word_spacing == 0.0F &&
         !balance;
}

void Typography::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("features", features);
  w.field("variations", variations);
  w.field("wordSpacing", word_spacing);
  w.field("balance", balance);
  if (!language.empty()) w.field("language", language);
  w.end_object();
}

void TextStyle::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("family", family);
  w.field("size", size);
  w.field("weight", weight);
  w.field("italic", italic);
  w.field("color", color);
  if (!is_false(underline)) w.field("underline", underline);
  w.field_if_present("link", link);
  if (!is_zero(letter_spacing)) w.field("letterSpacing", letter_spacing);
  w.field_if_present("background", background);
  if (!is_false(strikethrough)) w.field("strikethrough", strikethrough);
  w.field_if_present("backgroundShape", background_shape);
  if (!typography.is_default()) w.field("typography", typography);
  w.end_object();
}

void TextRun::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("text", text);
  w.field("style", style);
  w.end_object();
}

std::string_view json_name(TextAlign v) {
  switch (v) {
    case TextAlign::Start:
      return "start";
    case TextAlign::Center:
      return "center";
    case TextAlign::End:
      return "end";
    case TextAlign::Justify:
      return "justify";
  }
  return "start";
}

// Falls back to "manual", not to the first enumerator's name.
std::string_view json_name(Hyphens v) {
  switch (v) {
    case Hyphens::None:
      return "none";
    case Hyphens::Manual:
      return "manual";
    case Hyphens::Auto:
      return "auto";
  }
  return "manual";
}

namespace {

// Indexed by the numeric value of WritingMode in both directions, so the names must follow the
// order of the enumerators, counted from 0.
constexpr std::string_view writing_mode_names[] = {"horizontal-tb", "vertical-rl", "vertical-lr",
                                                   "sideways-rl", "sideways-lr"};

}  // namespace

// There is no fallback here: the value must be one of the five modes, or the read goes past the
// table.
std::string_view json_name(WritingMode v) {
  return writing_mode_names[static_cast<std::size_t>(v)];
}

// The match is exact and case-sensitive; "Vertical-RL" or surrounding spaces give nullopt.
std::optional<WritingMode> writing_mode_from_css(std::string_view text) {
  for (std::size_t i = 0; i < std::size(writing_mode_names); ++i) {
    if (writing_mode_names[i] == text) return static_cast<WritingMode>(i);
  }
  return std::nullopt;
}

// Compares with a fresh TextFlow, so changed member defaults are picked up without an edit here.
bool TextFlow::is_default() const { return *this == TextFlow{}; }

void TextFlow::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("columns", columns);
  w.field("gap", gap);
  w.field("orphans", orphans);
  w.field("widows", widows);
  w.field("initialLetter", initial_letter);
  // The namespace is spelled out because the member is_default would otherwise hide the free
  // function.
  if (!deck_model::is_default(hyphens)) w.field("hyphens", hyphens);
  if (!deck_model::is_default(writing_mode)) w.field("writingMode", writing_mode);
  w.end_object();
}

TextBlock TextBlock::plain(std::string text, TextStyle style) {
  TextBlock block;
  block.runs.push_back({std::move(text), std::move(style)});
  return block;
}

// Joins the runs without a separator, so "Hel" and "lo" give "Hello". The first pass adds up the
// sizes so the string is allocated once.
std::string TextBlock::text() const {
  std::size_t total = 0;
  for (const auto& run : runs) total += run.text.size();
  std::string out;
  out.reserve(total);
  for (const auto& run : runs) out += run.text;
  return out;
}

void TextBlock::write_fields(JsonWriter& w) const {
  w.field("runs", runs);
  w.field("align", align);
  w.field("lineHeight", line_height);
  if (!flow.is_default()) w.field("flow", flow);
}

void TextBlock::write_json(JsonWriter& w) const {
  w.begin_object();
  write_fields(w);
  w.end_object();
}

std::string_view json_name(LetterMotionKind v) {
  switch (v) {
    case LetterMotionKind::RotateX:
      return "rotateX";
    case LetterMotionKind::RotateY:
      return "rotateY";
    case LetterMotionKind::RotateZ:
      return "rotateZ";
    case LetterMotionKind::JumpSine:
      return "jumpSine";
    case LetterMotionKind::JumpSmooth:
      return "jumpSmooth";
    case LetterMotionKind::JumpArc:
      return "jumpArc";
  }
  return "jumpSine";
}

// Position of one letter in its current cycle, from 0 up to 1, or nullopt while it rests. With
// delays 0.5 and 0.1, letter 3 starts at 0.8; at time 1.2 it has run for 0.4, which is 0.8 of a
// 0.5 period.
std::optional<float> LetterMotion::phase(std::size_t index) const {
  const float own = time - (delays[0] + static_cast<float>(index) * delays[1]);
  // Covers the time before the start and after the last repeat. A zero period or a NaN also fails
  // the test, so the division below has a nonzero divisor.
  if (!(own > 0.0F && own < period * static_cast<float>(repeat))) return std::nullopt;
  const float cycles = own / period;
  const float t = cycles - std::floor(cycles);
  // A very small period can overflow the division, and infinity minus infinity is NaN.
  if (!std::isfinite(t)) return std::nullopt;
  return t;
}

float LetterMotion::angle(std::size_t index) const {
  if (!is_rotation(kind)) return 0.0F;
  const auto t = phase(index);
  if (!t) return 0.0F;
  // Eases in and out: the curve is 0 at the start, 0.5 halfway and 1 at the end. Amount counts
  // full turns, so amount 1 is half a turn at the midpoint.
  const float s = *t * *t * (3.0F - 2.0F * *t);
  return 2.0F * std::numbers::pi_v<float> * amount * s;
}

// The three curves are 0 at both ends and peak at 1 in the middle. At a quarter of the cycle the
// sine gives about 0.71, the smooth one 0.5 and the arc 0.75.
float LetterMotion::lift(std::size_t index) const {
  if (is_rotation(kind)) return 0.0F;
  const auto t = phase(index);
  if (!t) return 0.0F;
  const float pi = std::numbers::pi_v<float>;
  float j = 0.0F;
  switch (kind) {
    case LetterMotionKind::JumpSine:
      j = std::sin(pi * *t);
      break;
    case LetterMotionKind::JumpSmooth:
      j = std::sin(pi * *t) * std::sin(pi * *t);
      break;
    // Rotations have returned above, so this handles the arc.
    default:
      j = 4.0F * *t * (1.0F - *t);
      break;
  }
  return amount * j;
}

// The curves stay between 0 and 1, so a lift is not larger than the amount; the absolute value
// also covers negative amounts.
float LetterMotion::reserved_lift() const { return is_rotation(kind) ? 0.0F : std::fabs(amount); }

void LetterMotion::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("kind", kind);
  w.field("amount", amount);
  w.field("time", time);
  w.field("period", period);
  w.field("repeat", repeat);
  w.field("delays", delays);
  w.end_object();
}

}  // namespace deck_model
