// Node styles and geometry of the slide layout: small style values for the
// flexbox and grid engine, an element's box limits (minimum and maximum
// sizes, aspect ratio) read from its properties, the number lists of box
// padding texts, the absolute rectangles of a laid-out tree, the transform
// of a rectangle layer, a two-colour gradient, and the build settings of a
// slide's background art. Lengths are slide units.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/transform.hpp"
#include "flexgrid/layout.hpp"
#include "tsr_deck/decoration.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::layout {

// Between columns a, between rows b.
flexgrid::Size<flexgrid::Length> gap(float a, float b);
// Left a, right b, top c, bottom d.
flexgrid::Rect<flexgrid::Length> pad(float a, float b, float c, float d);
// Width 100 %, height automatic.
flexgrid::Size<flexgrid::Length> full_w();
// Width 0, height automatic: a minimum size that lets a box shrink.
flexgrid::Size<flexgrid::Length> min_w0();
// Centre for 1, flex end for 2, flex start otherwise; never safe.
flexgrid::Alignment justify_of(std::uint8_t block_align);

// x, y, width, height.
using NodeRect = std::array<float, 4>;
// The absolute rectangle of the node and every node below it, the node's
// parent placed at (x, y).
void rects(const flexgrid::Tree& tree, flexgrid::NodeId node, std::map<flexgrid::NodeId, NodeRect>& out, float x,
           float y);
// The box at least 1 unit wide and high.
deck_model::Transform2d rect_layer(const NodeRect& rect);
// Linear from `start` to `end` along `degrees` (0 top to bottom, 90 left to
// right), stops exactly at 0 and 1.
deck_model::Gradient two_stop_gradient(deck_model::Color start, deck_model::Color end, float degrees,
                                       float corner_radius);

// "background-image.build{suffix}" of the slide's master, else the deck's,
// when it reads as a finite number.
std::optional<float> artwork_build(const tsr_model::props::Props& props, std::string_view master,
                                   std::string_view suffix);

// Box limits: each of "min-width", "max-width", "min-height", "max-height"
// that is a positive length sets that limit; "aspect-ratio" (a number, or
// "w/h") sets the ratio when it is positive and finite. Other fields stay.
void apply_box_limits(flexgrid::Style& style, const decoration::ValueSource& lookup);
// The lookup of an element's node: the element's value, else the theme's
// default for its kind.
decoration::ValueSource element_lookup(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                                       const look::Look& look);
// The lookup of a container's node: only the value stored on it, theme
// expressions expanded.
decoration::ValueSource container_lookup(const tsr_model::props::Props& props, std::uint64_t id);
// The lookup's value as display text.
std::optional<std::string> element_text(const decoration::ValueSource& lookup, std::string_view key);

// Every white-space separated token that reads whole as a 32-bit number,
// in order; the rest dropped.
std::vector<float> lenient_numbers(std::string_view text);
// The same, keeping only finite numbers.
std::vector<float> finite_numbers(std::string_view text);
// Every token must be a finite number, or the whole text is refused; none
// also for a text without tokens.
std::optional<std::vector<float>> container_padding(std::string_view text);

}  // namespace tsr_deck::layout
