// Appearance editing: the CSS-like appearance of an element (corner radii,
// border, outline, text and box shadows, the border's gradient) shown as
// groups of rows, one row per part of a compound value, and the slide
// background gradient. Readers take a part out of the stored text and fall
// back to what the renderer would draw; editors rebuild the whole text and
// write it through the session. Nothing is kept between calls, and no part
// key is ever stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/shape.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_document_session {
struct SessionState;
}
namespace tsr_model::deck {
struct Slide;
}
namespace tsr_model::props {
class Props;
}

namespace tsr_inspector_ui::appearance {

namespace spec = tsr_design::form::spec;
using tsr_document_session::SessionState;
using tsr_model::props::PropValue;

// ------------------------------------------------------------ groups

// Appends the Corners, Border, Outline, Text shadow (only with
// `text_shadow`) and Box shadow groups of the element or group.
spec::SectionSpec groups(spec::SectionSpec section, const SessionState& state, std::uint64_t id,
                         bool text_shadow);
// Whether the group ("border", "box-shadow", ...) is on for the element.
bool enabled(const SessionState& state, std::uint64_t id, std::string_view group);
// The element's effective style value of the key.
std::optional<PropValue> source(const SessionState& state, std::uint64_t id, std::string_view key);
// The group (one of six, static) and the part of an appearance key.
std::optional<std::pair<std::string_view, std::string_view>> field(std::string_view key);
// The shown value of one appearance field, or of a plain border or outline
// key; none for keys read the ordinary way.
std::optional<spec::Shown> shown(const SessionState& state, std::uint64_t id, std::string_view key);
// Applies one edit (no value: a reset). True when the key was consumed,
// whether or not anything was written.
bool edit(SessionState& state, std::uint64_t id, std::string_view key, std::optional<PropValue> value);
// Top-left, top-right, bottom-right, bottom-left.
std::array<float, 4> radii(const SessionState& state, std::uint64_t id);

struct ShadowParts {
  std::vector<double> numbers;  // x, y, blur and, for "box-shadow", spread
  std::optional<std::string> color;
  friend bool operator==(const ShadowParts&, const ShadowParts&) = default;
};
ShadowParts shadow_parts(const SessionState& state, std::uint64_t id, std::string_view group);
// "x" 0, "y" 1, "blur" 2, "spread" 3.
std::optional<std::size_t> shadow_index(std::string_view part);

// ------------------------------------------------------------ gradients

// A fixed row on the key "{group}.{part}" in the scope.
spec::RowSpec control(bindings::Scope scope, std::string_view group, std::string_view part, std::string_view label,
                      spec::Control control);
// The element's border gradient; the default gradient when none parses.
deck_model::Gradient gradient(const SessionState& state, std::uint64_t id);
// Appends the rows of a gradient with `count` stops of the kind.
spec::SectionSpec gradient_details(spec::SectionSpec section, bindings::Scope scope, std::string_view group,
                                   std::size_t count, deck_model::GradientKind kind);
std::optional<spec::Value> gradient_value(const deck_model::Gradient& gradient, std::string_view part);
// The new gradient text after one part edit; none when the edit does not
// apply or the text would not parse again.
std::optional<std::string> edit_gradient(deck_model::Gradient gradient, std::string_view part,
                                         const PropValue& value);
// "#rrggbbaa", lower case.
std::string color_string(const deck_model::Color& color);

// The slide's "Gradient" row and, with a background gradient, its rows.
spec::SectionSpec slide_gradient_section(spec::SectionSpec section, const SessionState& state,
                                         const tsr_model::deck::Slide& slide);
// The part after "background-gradient.".
std::optional<std::string_view> slide_gradient_part(std::string_view key);
std::optional<spec::Shown> slide_gradient_shown(const tsr_model::props::Props& props, std::uint64_t slide,
                                                const std::optional<deck_model::Gradient>& gradient,
                                                std::string_view part);
void edit_slide_gradient(SessionState& state, std::uint64_t slide, std::string_view part,
                         std::optional<PropValue> value);

}  // namespace tsr_inspector_ui::appearance
