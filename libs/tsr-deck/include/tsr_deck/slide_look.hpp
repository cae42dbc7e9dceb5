// The resolved look of a slide: the colours, fonts, padding, alignment and
// background that its master, the theme and the deck give it, made once per
// slide and handed to every element of it. Beside it the lookups the rest of
// the converter reads theme values through: per master, per element kind,
// for code, and theme artwork references. Read-only over the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "deck_model/color.hpp"
#include "deck_model/scene.hpp"
#include "deck_model/shape.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::look {

using tsr_model::props::PropValue;
using tsr_model::props::Props;

struct BackgroundImage {
  std::string path;  // artwork references resolved
  float opacity = 1.0F;
  friend bool operator==(const BackgroundImage&, const BackgroundImage&) = default;
};

struct Look {
  // The slide's title drawn as extruded 3D text; only `for_slide` sets it.
  std::optional<std::uint64_t> extruded_title;
  std::string master;
  std::string font;          // body family; empty when the theme gives none
  std::string heading_font;  // may be empty
  std::optional<deck_model::Gradient> background_gradient;
  std::optional<BackgroundImage> background_image;
  std::optional<std::string> valign;
  std::optional<std::string> code_theme;
  std::optional<std::string> code_font;
  Color background = Color::rgba(1, 1, 1, 1);
  Color text{};
  Color accent{};
  std::optional<Color> strong, emphasis, inline_code, inline_code_background;
  std::optional<Padding> padding;
  bool centred = false;
  bool code_master = false;
  bool emphasis_italic = true;
  friend bool operator==(const Look&, const Look&) = default;
};

// The look the slide layout uses; the master is the slide's own.
Look for_slide(const Props& props, const tsr_model::deck::Slide& slide);
// The look by slide id alone, with the master from `master`.
Look look(const Props& props, std::uint64_t slide_id);
// The slide's effective "master" as text; "regular1" without one.
std::string master(const Props& props, std::uint64_t slide_id);
Look resolved_look(const Props& props, std::uint64_t slide_id, std::string_view master);

// The extruded-title settings ("display.extrude" and its family) of a
// master, else of the deck; none unless "display.extrude" is true.
std::optional<deck_model::Extrusion> display_extrusion(const Props& props, std::string_view master);

// "theme.{master}.{key}", else "theme.{key}", as deck-level values.
std::optional<PropValue> master_or_deck(const Props& props, std::string_view master, std::string_view key);
// The theme's value of a key for an element kind, most specific key first:
// master and kind, master and family, kind, family.
std::optional<PropValue> element_value(const Props& props, std::string_view master,
                                       const tsr_model::deck::ElementKind& kind, std::string_view key);
// `master_or_deck` of "code-{name}", else of "walkthrough-{name}".
std::optional<PropValue> code_theme_value(const Props& props, std::string_view master, std::string_view name);
// "artwork:{id}" becomes the chosen theme's path for the id when it has
// one; every other value comes back unchanged.
std::string artwork_path(const Props& props, std::string_view value);

}  // namespace tsr_deck::look
