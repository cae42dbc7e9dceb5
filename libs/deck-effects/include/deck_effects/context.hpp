// Where a layer lies in an effect's image: its rectangle in texels and the
// render density (texels per layer unit). A small value, passed by copy.
#pragma once

#include <array>
#include <cstdint>

namespace deck_effects::gpu {

struct EffectCtx {
  std::array<float, 4> rect{0, 0, 0, 0};  // x0, y0, x1, y1 in texels
  float density = 1;

  // The layer fills the whole image.
  static EffectCtx full(std::uint32_t width, std::uint32_t height, float density);
  // The layer of size (w, h) inside an image enlarged by `pad` on every side.
  static EffectCtx padded(std::array<float, 2> layer, float density, float pad);

  std::array<float, 2> layer_size() const;
  std::array<float, 2> to_layer(std::array<float, 2> texel) const;
  std::array<float, 2> to_texel(std::array<float, 2> layer) const;
};

}  // namespace deck_effects::gpu
