// Fixed defaults by key, then defaults by animation phase and by
// transition setting. Keys are compared exactly; a string_view comparison
// tests the length first, so a miss costs little.
#include "tsr_inspector_ui/defaults.hpp"

#include <variant>

#include "deck_model/text.hpp"
#include "tsr_model/anim/build.hpp"

namespace tsr_inspector_ui {

namespace {

using tsr_model::props::PropValue;

// One entry of the fixed table. The views point at string literals, which live as long as the
// program, so copying an entry is cheap and cannot leave a dangling key.
struct Fixed {
  std::string_view key;
  // Numbers in the table are written as 0.0 because a plain 0 does not select the double
  // alternative and fails to compile.
  std::variant<bool, double, std::string_view> value;
};

// The text-flow numbers come from the render model (`text_flow`).
constexpr Fixed kFixed[] = {
    {"x", 0.0},
    {"y", 0.0},
    {"opacity", 100.0},
    {"rounded", 0.0},
    {"blur", 0.0},
    {"slant", 0.0},
    {"spacing", 0.0},
    {"auto-advance", 0.0},
    {"highlight", std::string_view("none")},
    {"highlight-skew", 0.0},
    {"highlight-radius", 0.0},
    {"hyphens", std::string_view("manual")},
    {"writing-mode", std::string_view("horizontal-tb")},
    {"shadow.x", 0.0},
    {"shadow.y", 4.0},
    {"shadow.blur", 12.0},
    {"shadow.spread", 0.0},
    {"shadow.color", std::string_view("#000000")},
    {"shadow.opacity", 50.0},
    {"fit.x", 50.0},
    {"fit.y", 50.0},
    {"crop.top", 0.0},
    {"crop.right", 0.0},
    {"crop.bottom", 0.0},
    {"crop.left", 0.0},
    {"mask", std::string_view("none")},
    {"mask.source", std::string_view("alpha")},
    {"mask.invert", false},
    {"mask.feather", 0.0},
    {"mask.radius", 48.0},
    {"mask.inset", 0.0},
    {"theme.fade", false},
    {"theme.fade.near", 560.0},
    {"theme.fade.far", 5120.0},
    {"theme.framing", 100.0},
    {"theme.camera.fov", 30.0},
    {"theme.camera.yaw", 0.0},
    {"theme.flight.duration", 1.0},
    {"theme.flight.arc", 0.0},
    {"theme.flight.lift", 0.0},
    {"theme.plane-depth", 0.0},
    {"theme.plane-radius", 0.0},
    {"theme.scene.density", 100.0},
    {"theme.scene.twinkle", 0.0},
    {"theme.code-duration", 0.0},
    {"theme.code-enter", std::string_view("theme")},
    {"theme.code-exit", std::string_view("theme")},
    {"theme.walkthrough-duration", 0.0},
    {"theme.walkthrough-enter", std::string_view("theme")},
    {"theme.walkthrough-exit", std::string_view("theme")},
};

// Turns a table value into a property value. Text is copied into a std::string, so the result does
// not refer back to the table. The last std::get cannot throw, because the two checks above it
// have ruled out the other alternatives.
PropValue of(const std::variant<bool, double, std::string_view>& v) {
  if (const bool* b = std::get_if<bool>(&v)) return PropValue::boolean(*b);
  if (const double* n = std::get_if<double>(&v)) return PropValue::number(*n);
  return PropValue::text(std::string(std::get<std::string_view>(v)));
}

// Reads the numbers from the render model's own default instead of repeating them in the table, so
// the inspector follows a change made there. A key outside these four yields nullopt and lets the
// caller go on searching.
std::optional<PropValue> text_flow(std::string_view key) {
  const deck_model::TextFlow flow = deck_model::TextFlow::default_();
  if (key == "column-count") return PropValue::number(flow.columns);
  if (key == "orphans") return PropValue::number(flow.orphans);
  if (key == "widows") return PropValue::number(flow.widows);
  if (key == "initial-letter") return PropValue::number(flow.initial_letter);
  return std::nullopt;
}

// Resolves the part of a key after the phase name. The settings down to "stagger-delay" have a
// default in all phases; those below the phase check have one for Emphasis alone.
std::optional<PropValue> phase_setting(tsr_model::anim::Phase phase, std::string_view setting) {
  using tsr_model::anim::Phase;
  const auto text = [](std::string_view t) { return PropValue::text(std::string(t)); };
  const auto num = [](double n) { return PropValue::number(n); };
  if (setting == "trigger") return text("on-click");
  if (setting == "delay") return num(0);
  if (setting == "duration")
    return num(static_cast<double>(tsr_model::anim::default_duration(phase)));
  if (setting == "easing") return text("ease-out");
  // Only the Out phase defaults to "right"; the others start from "left".
  if (setting == "direction") return text(phase == Phase::Out ? "right" : "left");
  if (setting == "distance") return num(120);
  if (setting == "intensity") return num(100);
  if (setting == "origin") return text("center");
  if (setting == "repeat") return num(1);
  if (setting == "stagger") return text("none");
  if (setting == "stagger-delay") return num(0.06);
  // Cuts off the emphasis settings for the other phases: "emphasis.letter-axis" gives "y", while
  // "animate-in.letter-axis" gives nullopt.
  if (phase != Phase::Emphasis) return std::nullopt;
  if (setting == "repeat-delay") return num(0.5);
  if (setting == "letter-axis") return text("y");
  if (setting == "letter-turns") return num(1);
  // Widening the float keeps its rounding, so the result is about 0.30000001 and does not compare
  // equal to the double 0.3.
  if (setting == "letter-offset") return num(static_cast<double>(0.3f));
  if (setting == "jump-height") return num(24);
  if (setting == "jump-curve") return text("sine");
  return std::nullopt;
}

}  // namespace

// Searches from the specific to the general: text-flow keys, then the fixed table, then a key
// split into head and setting. A nullopt means that no default is known here, which callers must
// keep apart from a default of 0 or false.
std::optional<PropValue> field_default(std::string_view key) {
  if (key.empty()) return std::nullopt;
  if (auto flow = text_flow(key)) return flow;
  for (const Fixed& f : kFixed)
    if (f.key == key) return of(f.value);
  // Splits at the first dot, so "animate-out.delay" becomes "animate-out" and "delay". Keys with
  // several dots, such as "theme.fade.near", have already been answered by the table.
  const auto dot = key.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view head = key.substr(0, dot);
  const std::string_view setting = key.substr(dot + 1);
  using tsr_model::anim::Phase;
  if (head == "animate-in") return phase_setting(Phase::In, setting);
  if (head == "emphasis") return phase_setting(Phase::Emphasis, setting);
  if (head == "animate-out") return phase_setting(Phase::Out, setting);
  // An unlisted transition setting falls through to the nullopt below, as does an unknown head.
  if (head == "transition") {
    if (setting == "duration") return PropValue::number(0.6);
    if (setting == "easing") return PropValue::text("ease-in-out");
    if (setting == "direction") return PropValue::text("left");
  }
  return std::nullopt;
}

}  // namespace tsr_inspector_ui
