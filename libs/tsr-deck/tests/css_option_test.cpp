/*
 * Table-driven tests for option(), which turns a CSS style string and a property key into an
 * optional typed value. A row pairs a style and key with the value wanted, and check() runs a
 * whole table through same_value. The first test covers single declarations and the keys derived
 * from them, the second the path and motion keys, and the third the background family, where
 * several declarations combine and their order changes the answer. An absent result is as
 * deliberate an expectation as a present one, so many rows pin down rejected input.
 */
#include <gtest/gtest.h>

#include "tsr_deck/css.hpp"

namespace tsr_deck::css {
namespace {

std::optional<PropValue> num(double v) { return PropValue::number(v); }
std::optional<PropValue> txt(std::string v) { return PropValue::text(std::move(v)); }
std::optional<PropValue> yes(bool v) { return PropValue::boolean(v); }
// Means option() yields no value at all. It is not the same as txt(""), which is a present but
// empty text: "mask-image: none" gives txt("") for mask.gradient, while "mask-image: url(a.png)"
// gives nothing.
const std::optional<PropValue> nothing;

// The style and key are views that own no characters, so rows must be built from string literals
// or other storage that outlives the table; a temporary std::string would leave them dangling.
struct Case {
  std::string_view style, key;
  std::optional<PropValue> want;
};

// Takes a span so that tables of different lengths share one loop. EXPECT rather than ASSERT lets
// the loop go on after a mismatch, so one run reports every failing row.
void check(std::span<const Case> cases) {
  for (const auto& c : cases) {
    // The streamed message is evaluated only on failure, and it calls option() again, so it shows
    // the compared value only as long as option() gives the same answer for the same input.
    EXPECT_TRUE(tsr_model::props::same_value(option(c.style, c.key), c.want))
        << c.style << " / " << c.key << " gave "
        << (option(c.style, c.key) ? option(c.style, c.key)->display() : "nothing");
  }
}

// One declaration can feed several keys that judge it separately: weight 1200 still counts as bold
// but gives no weight, and 700px gives bold false. A supported transform fills all its keys, so
// rotateY(30deg) also yields 0 for rotate-x, translate-z and transform-perspective, whereas
// scale(2) yields nothing. A single border-radius length goes to rounded and corner-radius, while
// two lengths go to corner-radii instead.
TEST(Option, ConvertsDeclarations) {
  // Out-of-range input is handled per property. Opacity is scaled to percent and clamped, so 0.35
  // becomes 35, 2 becomes 100 and -1 becomes 0, but a column-count of 0 or 13 is dropped rather
  // than clamped. A trailing empty "color:" does not override the earlier red. Keywords are
  // matched by case here: "Italic" gives italic false and "Round" gives no line cap.
  const Case cases[] = {
      {"color: red; color:", "color", txt("red")},
      {"color: 'red'", "color", txt("red")},
      {"font-weight: 300; font-weight: bold", "bold", yes(true)},
      {"font-weight: 300; font-weight: bold", "weight", num(700)},
      {"font-weight: 650", "bold", yes(true)},
      {"font-weight: 650", "weight", num(650)},
      {"font-weight: 1200", "bold", yes(true)},
      {"font-weight: 1200", "weight", nothing},
      {"font-weight: 700px", "bold", yes(false)},
      {"font-weight: normal", "weight", num(400)},
      {"font-family: 'My Font', monospace", "font", txt("My Font")},
      {"font-size: 24px", "size", nothing},
      {"font-size: 150%", "size", num(150)},
      {"opacity: 0.35", "opacity", num(35)},
      {"opacity: 2", "opacity", num(100)},
      {"opacity: -1", "opacity", num(0)},
      {"opacity: 50%", "opacity", nothing},
      {"column-count: 0", "column-count", nothing},
      {"column-count: 13", "column-count", nothing},
      {"column-count: +3", "column-count", num(3)},
      {"column-count: -3", "column-count", nothing},
      {"column-count: auto", "column-count", num(1)},
      {"widows: 32", "widows", num(32)},
      {"orphans: 256", "orphans", nothing},
      {"initial-letter: normal", "initial-letter", num(0)},
      {"column-gap: -2px", "column-gap", nothing},
      {"column-gap: normal", "column-gap", txt("normal")},
      {"transform: rotateY(30deg)", "rotate-y", num(30)},
      {"transform: rotateY(30deg)", "rotate-x", num(0)},
      {"transform: rotateY(30deg)", "translate-z", num(0)},
      {"transform: rotateY(30deg)", "transform-perspective", num(0)},
      {"transform: scale(2)", "rotate-y", nothing},
      {"border-radius: 12px", "rounded", num(12)},
      {"border-radius: 12px", "corner-radius", num(12)},
      {"border-radius: 12px", "corner-radii", nothing},
      {"border-radius: 12px 4px", "corner-radii", txt("12px 4px")},
      {"border-radius: 12px 4px", "rounded", nothing},
      {"border-radius: 12px -4px", "corner-radii", nothing},
      {"mask-image: none", "mask", txt("none")},
      {"mask-image: none", "mask.gradient", txt("")},
      {"mask-image: linear-gradient(red, blue)", "mask", txt("gradient")},
      {"mask-image: url(a.png)", "mask", nothing},
      {"mask-image: url(a.png)", "mask.gradient", nothing},
      {"text-align: justify", "block_alignment", nothing},
      {"text-align: center", "block_alignment", txt("center")},
      {"text-transform: uppercase", "case", txt("upper")},
      {"text-decoration: underline line-through", "strikethrough", yes(true)},
      {"font-style: Italic", "italic", yes(false)},
      {"width: 12pt", "width", num(12)},
      {"line-height: 1.5deg", "line-height", num(1.5)},
      {"width: inf", "width", nothing},
      {"backdrop-filter: blur(8px)", "backdrop-blur", num(8)},
      {"backdrop-filter: none", "backdrop-blur", num(0)},
      {"writing-mode: vertical-rl", "writing-mode", txt("vertical-rl")},
      {"writing-mode: upright", "writing-mode", nothing},
      {"border-color: #223344", "border-color", txt("#223344")},
      {"border-color: nonsense", "border-color", nothing},
      {"stroke-dasharray: 10, 5", "stroke-dasharray", txt("10, 5")},
      {"stroke-dasharray: -4 2", "stroke-dasharray", nothing},
      {"stroke-dashoffset: 4px", "stroke-dashoffset", num(4)},
      {"stroke-dashoffset: 50%", "stroke-dashoffset", txt("50%")},
      {"stroke-linecap: Round", "stroke-linecap", nothing},
      {"border-style: dotted", "border-style", txt("dotted")},
      {"-tessa-text-fit: shrink", "auto-fit", yes(true)},
      {"box-shadow: 0 2px 4px black", "box-shadow", txt("0 2px 4px black")},
      {"color: red", "shadow.color", nothing},
  };
  check(cases);
}

// A path alone also switches motion-orient to true; an explicit offset-rotate replaces that, so
// 90deg comes back as text. With "offset-path: none" the path is present but empty and there is no
// orientation.
TEST(Option, ReadsPathValues) {
  // The function name may be in any case, but a space before the parenthesis, mismatched quotes or
  // a command lacking its coordinates, as in "M0 0 Q", rejects the path. A distance needs a unit
  // or percent sign, with a bare 0 as the exception: "0" is kept and "40" is dropped.
  const Case cases[] = {
      {"offset-path: path('M0 0 L100 0')", "motion-path", txt("M0 0 L100 0")},
      {"offset-path: path('M0 0 L100 0')", "motion-orient", yes(true)},
      {"offset-path: none", "motion-path", txt("")},
      {"offset-path: none", "motion-orient", nothing},
      {"offset-path: PATH(\"M0 0 L1 1\")", "motion-path", txt("M0 0 L1 1")},
      {"offset-path: path ('M0 0 L1 1')", "motion-path", nothing},
      {"offset-path: path('M0 0 L1 1\")", "motion-path", nothing},
      {"offset-path: path('M0 0 Q')", "motion-path", nothing},
      {"offset-path: path('M0 0 L100 0'); offset-rotate: 90deg", "motion-orient", txt("90deg")},
      {"offset-rotate: auto", "motion-orient", yes(true)},
      {"offset-rotate: auto auto", "motion-orient", nothing},
      {"offset-rotate: reverse 45deg", "motion-orient", txt("reverse 45deg")},
      {"d: path('M0 0 L10 10 Z')", "path", txt("M0 0 L10 10 Z")},
      {"offset-distance: 25%", "motion-progress", txt("25%")},
      {"offset-distance: 40px", "motion-progress", txt("40px")},
      {"offset-distance: 0", "motion-progress", txt("0")},
      {"offset-distance: 40", "motion-progress", nothing},
  };
  check(cases);
}

// Declarations apply in order, and the background shorthand resets the longhands before it:
// no-repeat ahead of "background: url(a.png)" ends as repeat, but after it stays no-repeat. An
// image decides fill.kind even when a colour is also set, and the colour remains readable. A
// shorthand that fails to parse changes nothing, so red survives a later url(a b.png).
TEST(Option, RunsTheBackgroundPass) {
  // Two-word repeats collapse to one keyword, "repeat no-repeat" to repeat-x and the reverse to
  // repeat-y, while three words leave the default repeat. The shorthand fills in fill.image as
  // none for a plain colour, but background-color alone leaves that key absent.
  const Case cases[] = {
      {"background: #223344", "fill.kind", txt("color")},
      {"background: #223344", "fill.color", txt("#223344")},
      {"background: #223344", "fill.image", txt("none")},
      {"background: #223344", "fill.image-size", txt("auto")},
      {"background: #223344", "fill.image-repeat", txt("repeat")},
      {"background-image: url('bg.png'); background-color: navy", "fill.kind", txt("image")},
      {"background-image: url('bg.png'); background-color: navy", "fill.image", txt("bg.png")},
      {"background-image: url('bg.png'); background-color: navy", "fill.color", txt("navy")},
      {"background-image: url('bg.png'); background-color: navy", "fill.image-size", txt("auto")},
      {"background-image: url('bg.png'); background-color: navy", "fill.image-repeat", txt("repeat")},
      {"background-repeat: no-repeat; background: url(a.png)", "fill.image-repeat", txt("repeat")},
      {"background: url(a.png); background-repeat: no-repeat", "fill.image-repeat", txt("no-repeat")},
      {"background: url(a.png); background-repeat: repeat no-repeat", "fill.image-repeat", txt("repeat-x")},
      {"background: url(a.png); background-repeat: no-repeat repeat", "fill.image-repeat", txt("repeat-y")},
      {"background: url(a.png); background-repeat: repeat repeat repeat", "fill.image-repeat", txt("repeat")},
      {"background: url(a.png); background-size: cover", "fill.image-size", txt("cover")},
      {"background: url(a.png); background-size: 1 2 3", "fill.image-size", txt("auto")},
      {"background: url(a b.png)", "fill.kind", nothing},
      {"background: url(a b.png)", "fill.image", nothing},
      {"background: url(a b.png)", "fill.image-repeat", nothing},
      {"background: red; background: url(a b.png)", "fill.color", txt("red")},
      {"background-image: none", "fill.kind", txt("color")},
      {"background-image: none", "fill.image", txt("none")},
      {"background-image: none", "fill.color", nothing},
      {"background: linear-gradient(90deg, red, blue)", "fill.kind", txt("gradient")},
      {"background: linear-gradient(90deg, red, blue)", "fill.gradient", txt("linear-gradient(90deg, red, blue)")},
      {"background: linear-gradient(90deg, red, blue)", "fill.image", txt("none")},
      {"background: linear-gradient(90deg, red, blue)", "fill.color", nothing},
      {"background-color: navy", "fill.kind", txt("color")},
      {"background-color: navy", "fill.image", nothing},
      {"color: red", "fill.kind", nothing},
  };
  check(cases);
}

}  // namespace
}  // namespace tsr_deck::css
