// Frosted backdrops: a layer's backdrop blur is one quad (mode 13) drawn
// before the layer, which the encoder gives a copy of the target as it is
// and a blurred copy; inside the rounded box the quad writes the blurred
// pixels, mixed by the layer's opacity.
#include <algorithm>
#include <cmath>

#include "state.hpp"

namespace deck_comp::compositor {

void Compositor::State::frosted_draw(
    std::vector<Draw>& out, const Layer& layer, const Affine2& m, float opacity,
    const std::optional<deck_model::flat::PlaneProjection>& projection) {
  const auto& blur = *layer.backdrop_blur;
  float x = 0;
  float y = 0;
  float w = layer.transform.size.x;
  float h = layer.transform.size.y;
  if (blur.region)
    std::tie(x, y, w, h) =
        std::tuple{(*blur.region)[0], (*blur.region)[1], (*blur.region)[2], (*blur.region)[3]};
  if (!(w > 0.0F) || !(h > 0.0F) || !std::isfinite(w) || !std::isfinite(h)) return;
  Affine2 at = m;
  at.translation = m.transform_point(Vec2{x, y});
  const float corner = std::clamp(std::isfinite(blur.corner_radius) ? blur.corner_radius : 0.0F,
                                  0.0F, std::min(w, h) / 2.0F);
  // The radius in target pixels, along the longer transformed axis.
  const float axis =
      std::max(std::hypot(m.x_axis.x, m.x_axis.y), std::hypot(m.y_axis.x, m.y_axis.y));
  const float radius = std::min(blur.radius * axis, 100.0F);
  const std::uint32_t slot =
      quad_px(at, {0, 0, w, h}, {w, h, corner, 0}, 13, {radius, 0, 0, 0}, opacity);
  QuadUniform& u = uniforms[slot];
  u.extra = blur.corner_radii.value_or(std::array<float, 4>{-1, -1, -1, -1});
  if (projection) {
    // The quad's own rect starts at the region's corner: its projection
    // moves there too.
    auto shifted = *projection;
    auto& c = shifted.matrix.cols;
    for (int row = 0; row < 4; ++row) c[3][row] += c[0][row] * x + c[1][row] * y;
    set_projection(u, shifted);
  }
  out.push_back({slot, std::nullopt, false, BlendVariant::BackdropFilter, 0, std::nullopt, {}});
}

gpu::Result<void> Compositor::State::frosted_backdrop(gpu::CommandEncoder& to, const Target& target,
                                                      Draw& draw, deck_effects::gpu::PoolTex copy) {
  auto second = pool.acquire(device, target.width, target.height);
  if (!second) {
    pool.release(std::move(copy));
    return std::unexpected(second.error());
  }
  to.copy_texture_to_texture({copy.texture}, {second->texture}, {target.width, target.height, 1});
  deck_effects::gpu::PoolTex blurred = std::move(*second);
  if (effect_renderer)
    blurred = effect_renderer->gaussian(device, to, pool, std::move(blurred),
                                        uniforms[draw.slot].color[0]);
  draw.texture = copy.view;
  draw.second = blurred.view;
  draw.owned.push_back(std::move(copy));
  draw.owned.push_back(std::move(blurred));
  return {};
}

}  // namespace deck_comp::compositor
