// Row builders the element, group and slide forms share: fills, image
// patterns, surface map buttons, theme paint programs, the titled pickers of
// the Make 3D rows and which list options a layout uses.
#include <algorithm>
#include <array>
#include <string>

#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using P = std::pair<std::string_view, std::string_view>;

// Exact, case-sensitive search; an empty value matches only if the list holds one.
bool one_of(std::string_view value, std::span<const std::string_view> values) {
  return std::ranges::find(values, value) != values.end();
}

}  // namespace

// The first row chooses the kind of fill and is always present; the rows after it depend on the
// current kind. An empty or unknown kind leaves just that first row, so a kind can still be
// chosen.
std::vector<spec::RowSpec> fill_rows(Scope scope, std::string_view kind) {
  const auto f = [&](std::string_view key) { return bindings::property(scope, key); };
  static constexpr P kKinds[] = {{"color", "Color"}, {"gradient", "Gradient"}, {"image", "Image"}};
  std::vector<spec::RowSpec> rows;
  rows.push_back(row("Fill", f("fill.kind"), seg_auto(kKinds)));
  if (kind == "color") {
    rows.push_back(row("Fill Color", f("fill.color"), spec::Control::Color{}));
  } else if (kind == "gradient") {
    // Uses the same property as the solid fill, so a colour set there becomes the gradient's start
    // when the kind changes.
    rows.push_back(row("Start", f("fill.color"), spec::Control::Color{}));
    rows.push_back(row("End", f("fill.color2"), spec::Control::Color{}));
    rows.push_back(row("Angle", f("fill.angle"), slider("°", 0, 360, 5)));
    // Takes the whole gradient as text, beside the simple rows for two colours and an angle.
    rows.push_back(row("Gradient", f("fill.gradient"), spec::Control::Text{true})
                       .with_help("A CSS gradient with up to six stops. Example: conic-gradient(from 90deg, "
                                  "#111122, #3399EE 45%, #111122).")
                       .with_explain()
                       .with_advanced());
  } else if (kind == "image") {
    rows.push_back(row("Image", f("fill.image"), spec::Control::Text{false}));
    auto pattern = image_pattern_rows(scope, "fill.image-size", "fill.image-repeat");
    // Index 0 is the Image Size row. This depends on image_pattern_rows returning it first, so a
    // change of order there would mark the wrong row as advanced.
    pattern[0] = std::move(pattern[0]).with_advanced();
    for (auto& r : pattern) rows.push_back(std::move(r));
  }
  return rows;
}

// The property keys are passed in so that other forms can reuse the two rows for images other than
// the fill. Callers may rely on the order: size, then repeat.
std::vector<spec::RowSpec> image_pattern_rows(Scope scope, std::string_view size_key, std::string_view repeat_key) {
  static constexpr P kRepeat[] = {
      {"no-repeat", "None"}, {"repeat", "Both axes"}, {"repeat-x", "Across"}, {"repeat-y", "Down"}};
  std::vector<spec::RowSpec> rows;
  rows.push_back(row("Image Size", bindings::property(scope, size_key), spec::Control::Text{false})
                     .with_help("Cover, contain, auto, or a size such as 120px 60px.")
                     .with_explain());
  // The empty label equals that of "no-repeat", so an unset property reads the same as no
  // repetition.
  rows.push_back(row("Image Repeat", bindings::property(scope, repeat_key),
                     picker({group("", spec::Choice::from_pairs(kRepeat))}, "None")));
  return rows;
}

// Returns an action and label pair, so a caller can place several of these in one row of buttons.
// The label is copied; the action carries the document id, the owner and the surface key.
std::pair<spec::Action, std::string> surface_image_button(const InspectorHost& host, std::uint64_t owner,
                                                          const char* key, std::string_view label) {
  using tsr_app_commands::command::Command;
  using tsr_app_commands::command::ImageFor;
  return {spec::Action::from(Command::ChooseImage(ImageFor::surface(host->id, owner, key))), std::string(label)};
}

// Returns no rows when no theme is chosen or the theme has no shaders, so callers can append the
// result without a check of their own.
std::vector<spec::RowSpec> theme_paint_rows(const InspectorHost& host, Scope scope, std::string_view shader_key,
                                            std::string_view speed_key) {
  const auto* theme = tsr_model::themes::chosen(host->props);
  if (!theme) return {};
  std::vector<spec::Choice> choices;
  for (const auto& [name, shader] : theme->shaders())
    choices.push_back(spec::Choice::new_(name, shader && shader->title ? *shader->title : name));
  // Must come before "Off" is inserted; afterwards the list could never be empty and a theme
  // without shaders would show a picker with nothing to pick.
  if (choices.empty()) return {};
  choices.insert(choices.begin(), spec::Choice::new_("off", "Off"));
  std::vector<spec::RowSpec> rows;
  // The empty label "Theme" stands for an unset property, which is distinct from the explicit
  // "off" choice.
  rows.push_back(row("Theme Shader", bindings::property(scope, shader_key),
                     picker({group("", std::move(choices))}, "Theme"))
                     .with_help("Draw a paint program supplied by this theme."));
  // The step of 0.05 makes num show two decimals, and the range admits negative speeds down to
  // -20.
  rows.push_back(row("Shader Speed", bindings::property(scope, speed_key), num("×", -20, 20, 0.05))
                     .with_help("A speed of 0 holds the shader at its first frame.")
                     .with_advanced());
  return rows;
}

// A picker with one titled group and no label for the empty value.
spec::Control titled_picker(std::string_view title, Pairs pairs) {
  return picker({group(title, spec::Choice::from_pairs(pairs))}, "");
}

// Decides whether a list option has a use in the given layout. For "stairs", "columns" gives false
// but "item-background" gives true.
bool list_option_applies(std::string_view layout, std::string_view key) {
  static constexpr std::array<std::string_view, 7> kColumns = {"flow",    "cards",   "cloud",   "bento",
                                                               "agenda",  "process", "timeline"};
  static constexpr std::array<std::string_view, 6> kItemFill = {"flow", "cards", "bento", "stairs", "process",
                                                                "spotlight"};
  if (key == "columns") return one_of(layout, kColumns);
  if (key == "active") return layout == "spotlight";
  if (key == "item-background" || key == "item-background-opacity") return one_of(layout, kItemFill);
  // Options without a rule apply everywhere, so a new option shows for all layouts until it is
  // restricted above.
  return true;
}

}  // namespace tsr_inspector_ui::definitions
