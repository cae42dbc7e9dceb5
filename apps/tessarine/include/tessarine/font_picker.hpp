// The font-family pickers' content: the families that ship with the
// program and those installed on the computer as two titled groups, shared
// by the element's "font" and the deck theme's "theme.font" and
// "theme.heading-font" pickers, and each visible row's sample in its own
// face. Which rows are visible tells the theme loader which shipped fonts
// to read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"

namespace tessarine::font_picker {

// The sample text of a row.
inline constexpr std::string_view kSample = "Aa 123";

// The families whose sample rows are on screen in an open picker, sorted,
// each once. Replaced only when the set differs, so its change flag says
// the visible set changed.
struct VisibleFontSamples {
  static constexpr const char* ecs_type_name = "tessarine::font_picker::VisibleFontSamples";
  std::vector<std::string> names;
  friend bool operator==(const VisibleFontSamples&, const VisibleFontSamples&) = default;
};

// The theme resources' families in their order, then "Fira Sans" and
// "Fira Mono"; each once.
std::vector<std::string> shipped_families();

// One group's choices: sorted by the fully lower-cased name (byte order,
// stable); names equal when lower-cased become one choice keeping the
// spelling that came last. Label, value and sample family are the name.
std::vector<tsr_design::form::spec::Choice> family_choices(const std::vector<std::string>& names);

// The field ids the family lists are stored under: "el.font",
// "dk.theme.font" and "dk.theme.heading-font".
std::vector<tsr_design::form::field::FieldId> font_fields();

// "Shipped" (always) and "Installed" (only when not empty; names matching
// a shipped choice, ignoring ASCII case, are left out), stored once for
// every font field.
std::vector<tsr_design::form::spec::ChoiceGroup> family_groups(const std::vector<std::string>& shipped,
                                                               const std::vector<std::string>& desktop);
void set_choices(tsr_design::popover::PickerChoices& choices, const std::vector<std::string>& desktop);

// Start-up: the engine's font registry's families as the installed ones.
void desktop_fonts(ecs::World& world);
// After the UI layout: the visible sample rows (any vertical overlap with
// their list), each filled once with the sample in its face when the UI
// fonts know that family, and the visible set.
void show_samples(ecs::World& world);

class FontPickerPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::font_picker::FontPickerPlugin"; }
};

}  // namespace tessarine::font_picker
