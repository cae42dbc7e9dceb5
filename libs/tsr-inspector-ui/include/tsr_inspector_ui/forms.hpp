// The inspector's element and slide forms, the layout and arrangement
// sections they share with the group form, and the two adaptations of a
// built form to the selection: several elements' forms merged into one,
// and advanced rows that hold a value brought into view.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_design/form/spec.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_model/props/target.hpp"

namespace tsr_model::deck {
struct ElementKind;
}
namespace tsr_model::anim {
enum class Phase : std::uint8_t;
}
namespace tsr_model::effects {
struct Entry;
struct Preset;
}  // namespace tsr_model::effects
namespace tsr_deck::syntax {
struct CodeTheme;
}
namespace tsr_deck::background {
struct Background;
}
namespace tsr_model::deck {
struct Slide;
}

namespace tsr_inspector_ui {

class InspectorHost;

// A text row of a list-valued property that the form also shows as
// structured rows (another row edits the field or one of its parts).
bool structured_text_row(std::span<const tsr_design::form::spec::SectionSpec> sections,
                         const tsr_design::form::spec::RowSpec& row);

}  // namespace tsr_inspector_ui

namespace tsr_inspector_ui::definitions {

namespace spec = tsr_design::form::spec;
using bindings::Scope;

// ---------------------------------------------------------------- mixed selections

// The rows of the primary sections that every other element's form has
// too, each with a control that fits all of them; sections left empty go,
// their headings pass to the next survivor without one.
std::vector<spec::SectionSpec> shared_sections(std::vector<spec::SectionSpec> primary,
                                               std::span<const std::vector<spec::SectionSpec>> others);
// The control of one row that fits both elements; none when they differ.
std::optional<spec::Control> shared_control(const spec::Control& primary, const spec::Control& other);
// Clears the advanced flag of the rows whose fields hold an own value.
void promote_set(const InspectorHost& host, spec::Form& form);

// ---------------------------------------------------------------- layout and arrangement

// "el-arrange", "Order & Visibility", for the current selection.
spec::SectionSpec arrange_section(const InspectorHost& host);
// Two element-scope numbers side by side, step 1, no unit, no decimals.
spec::Control number_pair(std::pair<std::string_view, std::string_view> first,
                          std::pair<std::string_view, std::string_view> second, double min, double max);
// "box-limits", "Sizing Limits", closed.
spec::SectionSpec sizing_limits(Scope scope);
// "flat-transform", "Perspective & Tilt", closed.
spec::SectionSpec flat_transform_section(Scope scope);
// "grid-placement" for a node inside a grid container with named areas.
std::optional<spec::SectionSpec> grid_placement_section(const InspectorHost& host, std::uint64_t node, Scope scope);
// The "Depth" row for a slide that stands in a spatial deck.
std::optional<spec::RowSpec> space_depth_row(const InspectorHost& host, Scope scope);

// ---------------------------------------------------------------- animation

// "on-click" Click, "with-previous" With, "after-previous" After.
spec::Control trigger_control();
// Straight and diagonal directions and "custom", "Default" for no match.
spec::Control direction_control();
// How a text reveals: all at once, by line, item, word or letter.
spec::Control reveal_text();
// One untitled group of the thirteen easings.
std::vector<spec::ChoiceGroup> easing_choices();
// 33 samples from progress 0 to 1 of the easing the target shows for the key.
std::vector<float> easing_samples(const InspectorHost& host, const tsr_model::props::Target& target,
                                  std::string_view key);
// The effect picker's groups of a build phase for an element kind.
std::vector<spec::ChoiceGroup> effect_groups(const tsr_model::deck::ElementKind& kind, tsr_model::anim::Phase phase);
// One phase section of an element or group; the Emphasis phase is always
// the element's emphasis list.
spec::SectionSpec anim_section(const InspectorHost& host, Scope scope, std::uint64_t owner,
                               const tsr_model::deck::ElementKind& kind, tsr_model::anim::Phase phase);
// Build In, Emphasis, Build Out of one element.
std::vector<spec::SectionSpec> animate_sections(const InspectorHost& host, std::uint64_t element,
                                                const tsr_model::deck::ElementKind& kind);
// The current slide's build order, one item per build, cue or video start.
std::vector<spec::ListItem> build_rows(const InspectorHost& host);
// "theme-motion" with the chosen theme's animations and fitting programs;
// none without a theme or anything to offer.
std::optional<spec::SectionSpec> theme_motion(const InspectorHost& host, tsr_model::props::Owner::Kind owner,
                                              std::uint64_t owner_id, Scope scope);
// Tessarine, New in 2.0 and, with theme programs, Theme.
std::vector<spec::ChoiceGroup> transition_groups(const InspectorHost& host);
// The "Default Build" choices: every animation type but the chart builds.
std::vector<spec::Choice> slide_animation_choices();
// The element form's Animate sub-tab and the slide form's Animate tab.
std::vector<spec::SectionSpec> element_animate_sections(const InspectorHost& host, std::uint64_t element,
                                                        const tsr_model::deck::ElementKind& kind);
std::vector<spec::SectionSpec> slide_animate_sections(const InspectorHost& host);

// ---------------------------------------------------------------- effects

// "{prefix}-effects": the owner's stack with the "Add Effect" picker.
spec::SectionSpec effects_section(const InspectorHost& host, const tsr_model::props::Owner& owner);
// Presets, featured effects, theme shaders, then each non-empty category.
std::vector<spec::ChoiceGroup> add_effect_groups(const InspectorHost& host, const tsr_model::props::Owner& owner);
// The parameter rows of one stack entry; none for an effect nobody knows.
std::vector<spec::RowSpec> effect_rows(const tsr_model::props::Owner& owner, const tsr_model::effects::Entry& entry);
// The sub-heading of an NTSC parameter.
std::optional<std::string> ntsc_group(std::string_view key);
// A one-effect preset's lower-case effect name, else "{n} effects".
std::string preset_tag(const InspectorHost& host, const tsr_model::effects::Preset& preset);
// The preset's effect names joined with " + ".
std::string preset_effects(const InspectorHost& host, const tsr_model::effects::Preset& preset);

// ---------------------------------------------------------------- style

// The Style sub-tab of one element: media, kind, text, appearance, effects
// and mask sections; at least the last three.
std::vector<spec::SectionSpec> style_sections(const InspectorHost& host, std::uint64_t element,
                                              const tsr_model::deck::ElementKind& kind);
// The Make 3D rows as a section of their own; the Appearance section takes
// its rows over.
spec::SectionSpec make_3d_section(const InspectorHost& host, std::uint64_t element,
                                  const tsr_model::deck::ElementKind& kind);
// The View and Material pickers: one group under the title, no text for an
// unmatched value.
spec::Control titled_picker(std::string_view title, Pairs pairs);
// "Fill" and the rows of the current fill kind (empty when unset).
std::vector<spec::RowSpec> fill_rows(Scope scope, std::string_view kind);
// "Image Size" and "Image Repeat" on the two keys.
std::vector<spec::RowSpec> image_pattern_rows(Scope scope, std::string_view size_key, std::string_view repeat_key);
// A "Choose…" button that asks for the image of a surface map; `key` is
// static text.
std::pair<spec::Action, std::string> surface_image_button(const InspectorHost& host, std::uint64_t owner,
                                                          const char* key, std::string_view label);
// "Theme Shader" and "Shader Speed" when the chosen theme has shaders.
std::vector<spec::RowSpec> theme_paint_rows(const InspectorHost& host, Scope scope, std::string_view shader_key,
                                            std::string_view speed_key);
// Whether a list option applies to the layout ("layout" always does).
bool list_option_applies(std::string_view layout, std::string_view key);
// The element rows of the catalog scope's keys; unknown keys give none.
std::vector<spec::RowSpec> catalog_rows(std::string_view scope, std::span<const std::string_view> keys);
// The built-in code themes, "Dark" then "Light".
spec::Control code_theme_picker();
// Background, keyword, function, string and number as "#RRGGBB".
std::vector<std::string> code_theme_palette(const tsr_deck::syntax::CodeTheme& theme);
// Puts the chosen theme's code themes first in the "el.theme" pickers.
void with_theme_code_themes(const InspectorHost& host, std::vector<spec::RowSpec>& rows);
// "el-chart", "el-chart-data", "el-chart-axes".
std::vector<spec::SectionSpec> chart_sections(const InspectorHost& host, std::uint64_t element);
// "el-shape", the shape's geometry, stroke and text.
spec::SectionSpec shape_section(const InspectorHost& host, std::uint64_t element);

// ---------------------------------------------------------------- groups

// An entered group's form: 0 Style, 1 Arrange, any other Animate.
std::vector<spec::SectionSpec> group_sections(const InspectorHost& host, std::uint64_t group, std::uint8_t subtab);

// ---------------------------------------------------------------- slide backgrounds and look

// The rows of one background's settings, in setting order.
std::vector<spec::RowSpec> background_rows(const tsr_deck::background::Background& background);
// The slide's background layer list and, when the slide stores its own
// list, "Use Theme Animation".
std::vector<spec::RowSpec> background_section(const InspectorHost& host, std::uint64_t slide);
// Background, Header & Footer, Webcam, Surface and the slide's effects.
std::vector<spec::SectionSpec> slide_style_sections(const InspectorHost& host, const tsr_model::deck::Slide& slide);
// "dk-look"; without `spatial` only bloom and a read-only depth of field.
spec::SectionSpec look_section(const InspectorHost& host, bool spatial);
// "dk-atmosphere": shadows, environment light and fog.
spec::SectionSpec atmosphere_section(const InspectorHost& host);
// "dk-camera-fx": the screen-space and lens effects.
spec::SectionSpec camera_section();
// The floor reflection rows: scope 3 the deck's "slide." defaults, any
// other value the current slide's own keys.
std::vector<spec::RowSpec> reflection_rows(const InspectorHost& host, std::uint8_t scope);
// The spatial arrangements of the catalog, "Stack" for no match.
spec::Control arrangement_picker();

// ---------------------------------------------------------------- deck form

// Tab 0 Theme (no sections), 1 Overrides, 2 Presets, 3 Scripts, any other
// Stats.
spec::Form deck_form(const InspectorHost& host, std::uint8_t tab);
// Theme Overrides, Look, (spatial: Atmosphere, Camera Effects, Scene),
// Final Image and Defaults, captions kept.
std::vector<spec::SectionSpec> override_sections(const InspectorHost& host);
// "dk-presets", the deck's effect presets in their stored order.
spec::SectionSpec presets_section(const InspectorHost& host);

// ---------------------------------------------------------------- element form

// The form of the session's sub-tab for the whole selection.
spec::Form element_form(const InspectorHost& host);
// Sub-tab 0 Style, 1 Arrange, any other Animate.
spec::Form element_form_on(const InspectorHost& host, std::uint8_t subtab);
// The current element's (or entered group's) form alone.
spec::Form primary_element_form(const InspectorHost& host);
spec::Form primary_element_form_on(const InspectorHost& host, std::uint8_t subtab);
std::vector<spec::SectionSpec> element_sections(const InspectorHost& host, std::uint64_t element,
                                                const tsr_model::deck::ElementKind& kind, std::uint8_t subtab);

// ---------------------------------------------------------------- slide form

// The form of the session's slide tab.
spec::Form slide_form(const InspectorHost& host);
// Tab 0 Style, 1 Layout, any other Animate.
spec::Form slide_form_on(const InspectorHost& host, std::uint8_t tab);
// The template choices with a theme's masters (id, label): a known id
// replaces its choice in place, a new one is appended.
std::vector<spec::Choice> merge_masters(std::vector<spec::Choice> choices,
                                        const std::map<std::string, std::string, std::less<>>& masters);

}  // namespace tsr_inspector_ui::definitions
