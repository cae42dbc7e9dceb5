// Image fills: how large a picture is drawn in a box and how it tiles.
#pragma once

#include <optional>
#include <string_view>

namespace tsr_deck::decoration {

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

}  // namespace tsr_deck::decoration
