// Procedural layers: the record's generator, clock, seed and palette mapped
// onto one quad uniform, whose mode picks the generator in the quad shader.
// A shader generator draws the theme's paint program instead.
#include <algorithm>
#include <cmath>

#include "state.hpp"

namespace deck_comp::compositor {

namespace {

// Clamped into lo to hi; a NaN counts as lo.
float bounded(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }
// At least lo; a NaN counts as lo.
float at_least(float v, float lo) { return std::isnan(v) ? lo : std::max(v, lo); }

// The shape travels to the shader as its enumerator's number, so renumbering StippleShape changes
// what the shader receives.
float figure(deck_model::StippleShape shape) { return static_cast<float>(static_cast<int>(shape)); }

// The palette's colours in the stop slots: `filled` of them, a missing one
// repeating the last colour (opaque white without any); without `filled`,
// only the colours there are (at most six).
void palette(QuadUniform& u, const std::vector<deck_model::Color>& colors,
             std::optional<std::size_t> filled) {
  // With `filled` 6 and two colours A and B, the slots become A, B, B, B, B, B. Without `filled`,
  // eight colours write six slots and an empty list writes none. A caller's `filled` is not capped
  // here, so it must not exceed the number of stop slots.
  const std::size_t n = filled.value_or(std::min<std::size_t>(colors.size(), 6));
  for (std::size_t i = 0; i < n; ++i) {
    const deck_model::Color c = i < colors.size() ? colors[i]
                                : colors.empty()  ? deck_model::Color::rgba(1, 1, 1, 1)
                                                  : colors.back();
    u.stop_col[i] = c.to_linear_premul();
  }
}

}  // namespace

// Takes one quad slot covering the whole layer, overwrites the uniform fields its generator needs,
// then lets painted_draws emit the draws for that slot. For a shader generator those draws are
// tagged with the theme's program afterwards.
void Compositor::State::procedural_draws(std::vector<Draw>& out, const Layer& layer,
                                         const deck_model::Procedural& record, const Affine2& m,
                                         BlendMode mode, float opacity) {
  using G = deck_model::Generator;
  const float w = layer.transform.size.x;
  const float h = layer.transform.size.y;
  const std::uint32_t slot =
      quad_px(m, {0, 0, w, h}, {w, h, 0, 0}, 0, record.base.to_linear_premul(), opacity);
  // Bound after quad_px has returned the slot and last used before painted_draws, so the reference
  // does not have to survive either call.
  QuadUniform& u = uniforms[slot];
  u.params[2] = record.time * record.pace;
  // Only the low 12 bits are kept, so the value is 0 to 4095 and exact as a float; seeds 1 and
  // 4097 both arrive as 1.
  u.params[3] = static_cast<float>(record.seed & 0xFFFU);
  const float colours = static_cast<float>(std::min<std::size_t>(record.colors.size(), 6));
  // For generators that must not be told of zero colours; Glow is given the plain count, which can
  // be 0.
  const float colours_at_least_one = std::max(colours, 1.0F);
  const deck_model::SharedText* program = nullptr;
  // The branches reuse grad and extra with a different meaning per generator, so the order of the
  // values must match what the shader function of that mode reads.
  std::visit(
      [&](const auto& g) {
        using K = std::decay_t<decltype(g)>;
        // Mode 0 is the solid base colour; Shader keeps it, as does a generator type without a
        // branch here.
        float generator_mode = 0;
        if constexpr (std::is_same_v<K, G::Shader>) {
          u.uv = {0, 0, 1, 1};
          // Passed on unclamped, unlike the numbers of the built-in generators.
          u.extra = g.params;
          palette(u, record.colors, 6);
          program = &g.source;
        } else if constexpr (std::is_same_v<K, G::Stipple>) {
          generator_mode = 4;
          u.grad = {figure(g.shape), at_least(g.cell, 0.5F), bounded(g.opacity, 0, 1),
                    g.invert ? 1.0F : 0.0F};
          u.extra = {at_least(g.flow, 0), g.toward ? figure(g.toward->first) : 0.0F,
                     g.toward ? bounded(g.toward->second, 0, 1) : 0.0F, 0};
          palette(u, record.colors, std::nullopt);
        } else if constexpr (std::is_same_v<K, G::Glow>) {
          generator_mode = 5;
          u.grad = {at_least(g.intensity, 0), at_least(g.radius, 0.01F), colours, 0};
          palette(u, record.colors, std::nullopt);
        } else if constexpr (std::is_same_v<K, G::SineGrid>) {
          generator_mode = 6;
          u.grad = {bounded(g.cells, 2, 400), bounded(g.amplitude, 0, 1.5F),
                    bounded(g.frequency, 0, 4), at_least(g.line, 0)};
          // Scroll has no range to clamp to, so only NaN and infinities are replaced, by 0.
          u.extra = {bounded(g.opacity, 0, 1), std::isfinite(g.scroll) ? g.scroll : 0.0F,
                     colours_at_least_one, 0};
          palette(u, record.colors, std::nullopt);
        } else if constexpr (std::is_same_v<K, G::Shapes>) {
          generator_mode = 7;
          // Clamped as an integer before the conversion: 0 becomes 1 and 9 becomes 6.
          u.grad = {static_cast<float>(std::clamp<std::uint32_t>(g.count, 1, 6)),
                    at_least(g.line, 0), at_least(g.dash, 0), bounded(g.fill, 0, 1)};
          u.extra = {bounded(g.opacity, 0, 1), colours_at_least_one,
                     g.toward ? static_cast<float>(g.toward->first & 0xFFFU) : 0.0F,
                     g.toward ? bounded(g.toward->second, 0, 1) : 0.0F};
          palette(u, record.colors, std::nullopt);
        } else if constexpr (std::is_same_v<K, G::Cubes>) {
          generator_mode = 8;
          u.grad = {static_cast<float>(std::clamp<std::uint32_t>(g.count, 1, 24)),
                    bounded(g.size, 0.05F, 4), bounded(g.opacity, 0, 1),
                    std::isfinite(g.pan) ? g.pan : 0.0F};
          u.extra = {colours_at_least_one, 0, 0, 0};
          palette(u, record.colors, std::nullopt);
        } else if constexpr (std::is_same_v<K, G::LightCurtain>) {
          generator_mode = 12;
          u.grad = {bounded(g.center, 0, 1), bounded(g.width, 0.05F, 1), bounded(g.intensity, 0, 1),
                    0};
          // No colour count is sent for this mode, so three slots are filled whatever the palette
          // holds.
          palette(u, record.colors, 3);
        }
        u.params[0] = generator_mode;
      },
      record.generator.value);
  // `out` may already hold other draws; remembering its size limits the program to the ones added
  // below.
  const std::size_t first = out.size();
  painted_draws(out, slot, std::nullopt, false, mode);
  if (program == nullptr) return;
  for (std::size_t i = first; i < out.size(); ++i) {
    out[i].program = *program;
    out[i].program_kind = theme_shader::Kind::Paint;
  }
}

}  // namespace deck_comp::compositor
