// A loaded picture as the converter's picture lookup hands it on.
#pragma once

#include <cstdint>

#include "deck_model/ids.hpp"

namespace tsr_deck {

struct ImageInfo {
  deck_model::AssetId asset;
  std::uint32_t width = 0;  // pixels
  std::uint32_t height = 0;
  friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

}  // namespace tsr_deck
