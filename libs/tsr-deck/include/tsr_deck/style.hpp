// Element style resolution: everything the element builder, the arranger
// and the layer emitters need about one element's look, resolved once per
// layout pass from four sources (what the author set on the element, its
// style text, the deck's value for all elements, and the slide's look for
// the element's kind), each key with its own precedence, default, clamp and
// unit. Also the small value readers the rest of the slide layout reuses.
// Nothing here fails: unusable values fall back to their defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/source.hpp"
#include "deck_model/text.hpp"
#include "deck_model/transform.hpp"
#include "tsr_deck/borders.hpp"
#include "tsr_deck/decoration.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/syntax/code_theme.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::layout {

using deck_model::Color;
using tsr_model::deck::Element;
using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Props;

// The paint of an element's box. The nested records carry no member
// initialisers: g++ 12 would not see them as default-constructible inside
// the enclosing class; the variant value-initialises them.
struct Fill {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Solid {
    Color color;
    friend bool operator==(const Solid&, const Solid&) = default;
  };
  // Two colours along an angle in degrees (0 runs top to bottom).
  struct Linear {
    Color from, to;
    float angle;
    friend bool operator==(const Linear&, const Linear&) = default;
  };
  struct Gradient {
    deck_model::Gradient gradient;
    friend bool operator==(const Gradient&, const Gradient&) = default;
  };
  struct Image {
    decoration::ImageFill image;
    std::optional<Color> tint;
    friend bool operator==(const Image&, const Image&) = default;
  };

  std::variant<None, Solid, Linear, Gradient, Image> value;

  bool is_none() const { return std::holds_alternative<None>(value); }
  friend bool operator==(const Fill&, const Fill&) = default;
};

// How an element's layers blend: a known mode, or a name no mode has (the
// element builder reports it and draws the element normally).
struct Blend {
  struct Mode {
    deck_model::BlendMode mode;
    friend bool operator==(const Mode&, const Mode&) = default;
  };
  struct Other {
    std::string name;  // trimmed
    friend bool operator==(const Other&, const Other&) = default;
  };
  std::variant<Mode, Other> value;
  friend bool operator==(const Blend&, const Blend&) = default;
};

// One element's resolved style for one layout pass.
struct ElStyle {
  std::optional<decoration::Border> border;  // none for shapes
  deck_model::TextStyle text;
  std::string case_;         // letter case applied to the element's runs
  std::string slant_anchor;  // empty when unset
  std::string stagger = "none";  // the build's stagger unit
  Blend blend;
  std::optional<deck_model::Procedural> procedural;  // set by the element builder for shader fills
  std::vector<effects::Fx> effects;  // set by the element builder: its stack, else the theme's list
  std::optional<std::string> key;
  Fill fill;
  deck_model::TextFlow flow;
  // At least 8 whenever a number was given; `*_set` only for a positive one.
  std::optional<float> width, height;
  bool width_set = false, height_set = false;
  std::optional<syntax::CodeTheme> code_theme;  // code elements only
  std::string builds;                           // how a table builds
  look::Padding box_padding;
  float x = 0.0F, y = 0.0F;  // offset from the arranged place
  std::size_t parts = 1;     // build parts
  float line_height = 1.2F;  // a multiple of the font size
  float opacity = 1.0F;
  float radius = 0.0F;
  float backdrop_blur = 0.0F;
  float scale = 1.0F;
  float rotation = 0.0F;  // radians
  float slant = 0.0F, skew = 0.0F;
  bool boxed = false;             // paints a box behind its content
  std::uint8_t block_align = 0;   // 0 left, 1 centre, 2 right
};

// Whether hidden elements are laid out (as ghosts) or left out.
enum class Hidden : std::uint8_t { Leave, Show };

struct StyleContext {
  std::uint64_t slide_id = 0;
  std::uint8_t default_block_align = 0;
  Hidden hidden = Hidden::Leave;
  float scale = 1.0F;  // slide units per authored unit
};

// None when the element is not laid out at all (removed, or hidden while
// hidden elements are left out).
std::optional<ElStyle> el_style(const Props& props, const Element& element, const look::Look& look,
                                const StyleContext& context);

// The element's value of a key: its own (theme expressions expanded), else
// what its style text says, else the deck's "element.{key}".
std::optional<PropValue> ev(const Props& props, std::uint64_t element_id, std::string_view key);
// The fully resolved value in the element kind's catalog scope.
std::optional<PropValue> kv(const Props& props, const Element& element, std::string_view key);
// The kind the look is asked about: the slide's title counts as a level-1
// headline and every other level-1 headline as level 2.
ElementKind type_role(const Element& element, const look::Look& look);
// The look's value of a key for the element's role.
std::optional<PropValue> look_value(const Props& props, const Element& element, const look::Look& look,
                                    std::string_view key);
// `ev`, and only when it gives nothing, `look_value`.
std::optional<PropValue> ev_or_look(const Props& props, const Element& element, const look::Look& look,
                                    std::string_view key);
decoration::ValueSource element_source(const Props& props, const Element& element, const look::Look& look);

std::string element_font(const Props& props, const Element& element, const look::Look& look);
syntax::CodeTheme element_code_theme(const Props& props, std::uint64_t element_id, const look::Look& look);
// A number as it is; a text such as "(12; 4)" by its first number.
std::optional<float> radius_of(const PropValue& value);
// The value as a number above 0 and finite, narrowed to 32 bits.
std::optional<float> positive(const std::optional<PropValue>& value);
Blend blend_mode(std::string_view name);

}  // namespace tsr_deck::layout
