// The box a group draws behind its members and how it lays them out: its
// layout kind, fill, border, outline, shadow, corners, padding, gap,
// alignment and fixed size or offset, read from the group's properties into
// one record; and the render layers of that box with stable ids.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/transform.hpp"
#include "tsr_deck/borders.hpp"
#include "tsr_deck/decoration.hpp"
#include "tsr_deck/image_info.hpp"

namespace tsr_model::props {
class Props;
}

namespace tsr_deck::container {

enum class Layout : std::uint8_t { Column, Row, Grid };
enum class Sizing : std::uint8_t { Hug, Equal };
enum class Align : std::uint8_t { Start, Center, End, Stretch };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween };

struct BoxFill {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Solid {
    deck_model::Color color;
    friend bool operator==(const Solid&, const Solid&) = default;
  };
  struct TwoStop {
    deck_model::Color from, to;
    float angle = 0.0F;  // degrees
    friend bool operator==(const TwoStop&, const TwoStop&) = default;
  };
  struct Parsed {
    deck_model::Gradient gradient;
    friend bool operator==(const Parsed&, const Parsed&) = default;
  };
  struct Image {
    decoration::ImageFill image;
    std::optional<deck_model::Color> color;  // "fill.color" beside it
    friend bool operator==(const Image&, const Image&) = default;
  };
  std::variant<None, Solid, TwoStop, Parsed, Image> value;
  bool empty() const { return std::holds_alternative<None>(value); }
  friend bool operator==(const BoxFill&, const BoxFill&) = default;
};

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const Padding&, const Padding&) = default;
};

struct Container {
  Layout layout = Layout::Column;
  BoxFill fill;
  std::optional<decoration::Border> border;
  std::optional<decoration::Outline> outline;
  std::optional<std::string> box_shadow;  // not "none"
  std::optional<std::array<float, 4>> corner_radii;
  float rounded = 0.0F;
  float gap = 24.0F;
  Padding padding;
  std::optional<float> width, height;  // finite and above 0
  float x = 0.0F, y = 0.0F;
  Sizing sizing = Sizing::Hug;
  Align align = Align::Stretch;
  Justify justify = Justify::Start;

  std::optional<std::string> image_path() const;
  float border_width() const { return border ? border->width : 0.0F; }
  bool draws_box() const { return !fill.empty() || border || outline || box_shadow; }
};

// None when the group has no valid "layout" (or the id is not a group).
// Borders and outlines without a colour of their own take `default_color`.
std::optional<Container> read(const tsr_model::props::Props& props, std::uint64_t group,
                              deck_model::Color default_color);
// The group's container has a fill, border, outline or box shadow.
bool draws_box(const tsr_model::props::Props& props, std::uint64_t group);
// The stable id of "tsr-group:{group}:{part}".
deck_model::LayerId box_layer_id(std::uint64_t group, std::string_view part);
// Fill, border and outline over the box, in drawing order. The box shadow is
// not drawn yet: callers warn for it. An image fill without image
// information falls back to "fill.color", else draws no fill.
std::vector<deck_model::Layer> box_layers(const Container& container, std::uint64_t group,
                                          const deck_model::Transform2d& box,
                                          const std::optional<ImageInfo>& image);

}  // namespace tsr_deck::container
