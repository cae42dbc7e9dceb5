// Image fills: how large a picture is drawn in a box and how it tiles; and
// stencils, which clip any paint to a shape through an alpha matte.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/transform.hpp"
#include "tsr_deck/image_info.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_model::props {
class Props;
}

namespace tsr_deck::decoration {

// An element's effective value of a property key, or none.
using ValueSource = std::function<std::optional<tsr_model::props::PropValue>(std::string_view key)>;

struct Size {
  double width = 0.0, height = 0.0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The drawn size of an iw × ih picture in a w × h box for a size text:
// "cover", "contain", or one or two of "auto", a percentage or a length.
std::optional<Size> image_size(std::string_view text, double w, double h, double iw, double ih);

struct Repeat {
  Size area;   // the tiled area
  Size tiles;  // tiles across and down
  friend bool operator==(const Repeat&, const Repeat&) = default;
};
// "repeat", "repeat-x" or "repeat-y" over a w × h box with tw × th tiles;
// none for anything else.
std::optional<Repeat> image_repeat(std::string_view text, double w, double h, double tw, double th);

// A box filled with a picture.
struct ImageFill {
  std::string path;    // artwork references already resolved
  std::string size;    // the size text; empty when not set
  std::string repeat;  // the repeat text; empty when not set

  // "fill.image" (none when empty or "none"), its artwork reference
  // resolved through the deck's theme, with "fill.image-size" and
  // "fill.image-repeat" as written.
  static std::optional<ImageFill> resolve(const tsr_model::props::Props& props, const ValueSource& source);

  // The picture clipped to the box's geometry, over the base colour when
  // one is given: a group of "image-fill-base" (optional), "image-fill" and
  // the "image-fill-matte" alpha matte.
  deck_model::LayerKind clipped(const ImageInfo& image, deck_model::ShapeGeometry geometry,
                                std::optional<deck_model::Color> base, deck_model::LayerId id, float w,
                                float h) const;
  friend bool operator==(const ImageFill&, const ImageFill&) = default;
};

// The id of a decoration's child layer: the stable id of "{parent}:{part}".
deck_model::LayerId child_id(deck_model::LayerId parent, std::string_view part);

// A group of the paint over (0, 0, w, h) and the matte shape at its
// transform, marked as an alpha matte, so the paint shows only inside it.
deck_model::LayerKind stencil(deck_model::LayerKind paint, deck_model::Shape matte,
                              deck_model::Transform2d matte_transform, deck_model::LayerId id, float w, float h);

// A gradient over a box: the gradient layer itself (rounded by its own
// corner radius), or with four radii a stencil through a rounded rectangle.
deck_model::LayerKind rect_paint(deck_model::Gradient gradient, const deck_model::Transform2d& box,
                                 std::optional<std::array<float, 4>> radii, deck_model::LayerId id);

}  // namespace tsr_deck::decoration
