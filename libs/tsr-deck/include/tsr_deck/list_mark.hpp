// The decorations of the named list layouts: a box (pill, card, step, tile,
// rule or track segment), a dot and a chevron. A mark is drawn into the box
// of the node it decorates once that box is known.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "deck_model/color.hpp"
#include "deck_model/shape.hpp"

namespace tsr_deck::layout::lists {

struct Mark {
  struct Rect {
    std::optional<deck_model::Color> fill;
    std::optional<std::pair<float, deck_model::Color>> stroke;  // width, colour
    float radius = 0.0F;
    friend bool operator==(const Rect&, const Rect&) = default;
  };
  struct Dot {
    deck_model::Color color{};
    friend bool operator==(const Dot&, const Dot&) = default;
  };
  struct Chevron {
    deck_model::Color color{};
    float stroke_width = 0.0F;
    friend bool operator==(const Chevron&, const Chevron&) = default;
  };
  std::variant<Rect, Dot, Chevron> value;

  // The shape in a box of that size with its origin at the top-left corner;
  // a corner radius above half the shorter side is reduced to it.
  deck_model::Shape shape(float width, float height) const;
  friend bool operator==(const Mark&, const Mark&) = default;
};

}  // namespace tsr_deck::layout::lists
