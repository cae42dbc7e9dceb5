// Effects on textures: a layer's offscreen render, everything below an
// adjustment layer and the whole slide go through the catalogue's GPU
// runner or its read-back path. Slide-wide effects see the picture's border
// repeated outward, so effects that reach outside pull in no transparent
// black at the slide's edge.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/desktop.hpp"
#include "deck_effects/fx.hpp"
#include "deck_effects/gpu/readback.hpp"
#include "deck_effects/padding.hpp"
#include "state.hpp"

namespace deck_comp::compositor {

using deck_effects::gpu::EffectCtx;
using deck_effects::gpu::PoolTex;

// Turns stored settings into catalogue parameters. Returns nothing when the name is not in the
// catalogue; callers then look for a theme filter program instead.
std::optional<deck_effects::Params> resolve(const deck_model::EffectInstance& effect) {
  const deck_effects::EffectInfo* info = deck_effects::find(effect.effect);
  if (info == nullptr) return std::nullopt;
  std::vector<deck_effects::Params::Pair> pairs;
  if (effect.effect == "ntsc") {
    // A missing or non-numeric setting leaves 0, so preset 0 is loaded in that case.
    float preset = 0;
    if (const auto found = effect.params.find("preset"); found != effect.params.end())
      preset = found->second.as_f32().value_or(0.0F);
    // 2.5 becomes 3 and 64.4 becomes 64, while 64.5 becomes 65 and falls outside the range, so no
    // preset values are added. The finite and range tests also keep the cast to an unsigned
    // integer defined.
    const float rounded = std::round(preset);  // halves away from zero
    if (std::isfinite(rounded) && rounded >= 0.0F && rounded <= 64.0F)
      for (const auto& pair : deck_effects::fx::ntsc::preset(static_cast<std::uint32_t>(rounded)))
        pairs.push_back(pair);
  }
  // The effect's own settings follow the preset's, so a name can occur twice in the list. Values
  // without a numeric reading are dropped here; those of kind Data or Text are carried over in
  // extra below.
  for (const auto& [name, value] : effect.params)
    if (const auto number = value.as_f32()) pairs.emplace_back(name, *number);
  auto params = deck_effects::Params::resolve(*info, pairs);
  // Time is 0 unless effectTime holds a finite number, so NaN or infinity never reaches the effect
  // as a time.
  params.time = 0;
  if (const auto found = effect.params.find("effectTime"); found != effect.params.end())
    if (const auto t = found->second.as_f32(); t && std::isfinite(*t)) params.time = *t;
  for (const auto& [name, value] : effect.params)
    if (value.kind() == deck_model::ParamValue::Kind::Data ||
        value.kind() == deck_model::ParamValue::Kind::Text)
      params.extra.insert_or_assign(name, value);
  return params;
}

// Limits the margin to the effects' reach, to half the larger side, and to what keeps that side
// within 8192 once a margin is added at both ends. For 8000 x 4000 and a reach of 200, room is
// (8192 - 8000) / 2 = 96, so the margin is 96 and the width becomes 8192. Above 8192 the margin is
// 0.
std::uint32_t edge_margin(std::uint32_t width, std::uint32_t height, double reach) {
  const std::uint32_t larger = std::max(width, height);
  const double room = larger > 8192 ? 0.0 : (8192.0 - larger) / 2.0;
  const double margin = std::min({reach, larger / 2.0, room});
  return margin > 0.0 ? static_cast<std::uint32_t>(std::floor(margin)) : 0;
}

// Keeps enabled effects that are in the catalogue or carry a filter program, in their original
// order. Entries hold the address of the effect, so the vector passed in must outlive the result
// and must not be resized meanwhile.
std::vector<Compositor::State::Listed> Compositor::State::listed_effects(
    const std::vector<deck_model::EffectInstance>& effects) {
  std::vector<Listed> out;
  for (const auto& effect : effects) {
    if (!effect.enabled) continue;
    auto params = resolve(effect);
    if (!params && effect.filter_program() == nullptr) continue;
    out.push_back({&effect, std::move(params)});
  }
  return out;
}

// Takes ownership of the input and gives back a texture in every case: when the effect cannot run
// for lack of a program, renderer, queue or encoder, the input itself is returned. Callers can
// therefore chain calls without checking for failure.
PoolTex Compositor::State::apply_effect(const std::optional<deck_effects::Params>& params,
                                        const deck_model::EffectInstance& effect,
                                        const EffectCtx& ctx, PoolTex input) {
  if (!params) {
    if (const auto* program = effect.filter_program()) return theme_filter(*program, ctx, std::move(input));
    return input;
  }
  if (!effect_renderer) return input;
  // One slot per image parameter, in the order image_params gives them. An unbound or unloaded
  // image still takes an empty slot, since leaving it out would shift the later images to the
  // wrong parameter.
  std::vector<std::optional<gpu::TextureView>> inputs;
  for (const auto* spec : deck_effects::image_params(*params->info)) {
    std::optional<gpu::TextureView> view;
    if (const auto asset = effect.inputs.find(spec->name); asset != effect.inputs.end())
      if (const auto image = images.find(asset->second); image != images.end())
        view = image->second.view;
    inputs.push_back(view);
  }
  // Reading back means the work recorded so far has to be submitted in mid-frame. Both uniform
  // writes go to the queue before apply_readback, because a queue carries out writes ahead of the
  // submissions that follow them.
  if (deck_effects::gpu::needs_readback(*params)) {
    // Without a queue nothing can be read back; the layer stays as it is.
    if (!queue || encoder == nullptr) return input;
    // The passes submitted now must find their uniform records.
    upload_uniforms(*queue);
    (void)effect_renderer->finish_frame(*queue);
    stats.counters[4] = effect_renderer->dispatches();
    return deck_effects::gpu::apply_readback(device, *queue, *encoder, pool, *params, ctx,
                                             std::move(input), inputs);
  }
  if (encoder == nullptr) return input;
  return effect_renderer->apply_inputs(device, *encoder, pool, *params, ctx, std::move(input),
                                       inputs);
}

// Draws one quad over the whole target. uv gives left, top, right and bottom of the source area;
// values below 0 or above 1 reach past its border. The encoder is dereferenced without a test, so
// it must be set before the call.
gpu::Result<void> Compositor::State::copy_quad(const Target& target, const gpu::TextureView& source,
                                               std::array<float, 4> uv,
                                               std::optional<gpu::Color> clear,
                                               BlendVariant variant) {
  const float w = static_cast<float>(target.width);
  const float h = static_cast<float>(target.height);
  std::vector<Draw> draws;
  draws.push_back({quad_px(Affine2{}, {0, 0, w, h}, uv, 2, {}, 1.0F),
                   source,
                   false,
                   variant,
                   0,
                   std::nullopt,
                   {}});
  return render_pass(*encoder, target, draws, clear);
}

// Enlarges the picture by a margin, runs the enabled effects in order, then crops back to the
// original size. Owns the input from here on; when a texture or a copy fails, it adds a warning
// and returns the texture it holds at that point.
PoolTex Compositor::State::apply_edge_extended(std::span<const deck_model::EffectInstance> effects,
                                               PoolTex input, float at_density) {
  const std::uint32_t width = input.width;
  const std::uint32_t height = input.height;
  // A zero, negative or non-finite density would spoil the divisions below, so it counts as 1.
  const float d = at_density > 0.0F && std::isfinite(at_density) ? at_density : 1.0F;
  // Padding is computed in units before density and then scaled to texels: 1920 texels at density
  // 2 make a subject 960 wide, and a padding of 10 becomes a reach of 20 texels.
  const std::array<float, 2> subject{static_cast<float>(width) / d, static_cast<float>(height) / d};
  std::vector<std::pair<const deck_model::EffectInstance*, std::optional<deck_effects::Params>>>
      list;
  // The largest single reach counts, not the sum: effects reaching 12 and 30 texels ask for a
  // margin of 30. Effects without catalogue parameters add nothing.
  double reach = 0;
  for (const auto& effect : effects) {
    if (!effect.enabled) continue;
    auto params = resolve(effect);
    if (params)
      reach =
          std::max(reach, std::ceil(double{deck_effects::padding_for_layer(*params, subject)} * d));
    list.emplace_back(&effect, std::move(params));
  }
  // With nothing enabled the input goes back untouched, before a texture is acquired.
  if (list.empty() || encoder == nullptr) return input;
  const std::uint32_t margin = edge_margin(width, height, reach);
  const float m = static_cast<float>(margin);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  PoolTex work = std::move(input);
  if (margin > 0) {
    auto enlarged = pool.acquire(device, width + 2 * margin, height + 2 * margin);
    if (!enlarged) {
      warnings.push_back("deck-comp: " + enlarged.error().message);
      return work;
    }
    // With w = 100 and m = 10, uv runs from -0.1 to 1.1 across 120 texels, so the picture keeps
    // its scale and starts at texel 10.
    const Target big{enlarged->view, deck_effects::gpu::work_format, enlarged->width,
                     enlarged->height};
    // The clamping sampler repeats the border texels into the margin.
    if (auto done = copy_quad(big, work.view, {-m / w, -m / h, 1 + m / w, 1 + m / h}, gpu::Color{});
        !done) {
      warnings.push_back("deck-comp: " + done.error().message);
      pool.release(std::move(*enlarged));
      return work;
    }
    // The old texture goes back to the pool only after the copy that samples it has been recorded;
    // on the failure path above it is still the one returned.
    pool.release(std::move(work));
    work = std::move(*enlarged);
  }
  // The rectangle tells effects where the picture lies inside the enlarged texture, as left, top,
  // right and bottom. Without a margin it covers the whole texture.
  const EffectCtx ctx{{m, m, m + w, m + h}, d};
  for (const auto& [effect, params] : list)
    work = apply_effect(params, *effect, ctx, std::move(work));
  // No margin was added, so the texture already has the original size and needs no crop.
  if (margin == 0) return work;
  auto centre = pool.acquire(device, width, height);
  if (!centre) {
    warnings.push_back("deck-comp: " + centre.error().message);
    return work;
  }
  const float bw = w + 2 * m;
  const float bh = h + 2 * m;
  const Target small{centre->view, deck_effects::gpu::work_format, width, height};
  // Undoes the enlargement at the same scale: with w = 100 and m = 10, uv runs from 10/120 to
  // 110/120, which is exactly the 100 texels of the picture.
  if (auto done =
          copy_quad(small, work.view, {m / bw, m / bh, (m + w) / bw, (m + h) / bh}, gpu::Color{});
      !done) {
    warnings.push_back("deck-comp: " + done.error().message);
    pool.release(std::move(*centre));
    return work;
  }
  pool.release(std::move(work));
  return std::move(*centre);
}

// Feeds the images bound to all the effects given, disabled ones included. Names and other
// settings do not enter the hash here.
void Compositor::State::hash_effect_inputs(
    deck_model::hash::SipHasher13& hasher,
    std::span<const deck_model::EffectInstance> effects) const {
  for (const auto& effect : effects)
    for (const auto& [name, asset] : effect.inputs) {
      (void)name;
      feed_image(hasher, asset);
    }
}

// Spreads the contiguous records over fixed-size buffers. If a buffer held 1000 bytes, 2500 bytes
// would go out as 1000, 1000 and 500. The loop ends with the last buffer, so there must already be
// enough of them for all records.
void Compositor::State::upload_uniforms(const gpu::Queue& queue_to) {
  constexpr std::size_t uniform_buffer_bytes =
      std::size_t{uniforms_per_buffer} * sizeof(QuadUniform);
  const auto bytes = std::as_bytes(std::span(uniforms));
  for (std::size_t i = 0; i < uniform_buffers.size(); ++i) {
    const std::size_t start = i * uniform_buffer_bytes;
    // Buffers past the end of the data are left as they are; this also keeps the subtraction below
    // from wrapping around.
    if (start >= bytes.size()) break;
    const std::size_t length = std::min<std::size_t>(uniform_buffer_bytes, bytes.size() - start);
    const auto chunk = bytes.subspan(start, length);
    (void)queue_to.write_buffer(
        uniform_buffers[i].first, 0,
        std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
  }
}

// Lends the caller's encoder to the state for this one call. It is cleared afterwards so that no
// pointer to it remains once the caller is done with it.
PoolTex Compositor::apply_effect(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                 const std::optional<deck_effects::Params>& params,
                                 const deck_model::EffectInstance& effect, const EffectCtx& ctx,
                                 PoolTex input) {
  (void)device;  // every GPU object comes from the compositor's own device
  State& s = *state_;
  s.encoder = &encoder;
  auto out = s.apply_effect(params, effect, ctx, std::move(input));
  s.encoder = nullptr;
  return out;
}

PoolTex Compositor::apply_edge_extended(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                        std::span<const deck_model::EffectInstance> effects,
                                        PoolTex texture, float density) {
  (void)device;
  State& s = *state_;
  s.encoder = &encoder;
  auto out = s.apply_edge_extended(effects, std::move(texture), density);
  s.encoder = nullptr;
  return out;
}

void Compositor::hash_effect_inputs(std::span<const deck_model::EffectInstance> effects,
                                    deck_model::hash::SipHasher13& hasher) const {
  state_->hash_effect_inputs(hasher, effects);
}

// Returns true only once the result has been drawn to the target. False covers an empty effect
// list, an empty target and failures, the latter with a warning, so the caller must be ready to
// present the source another way.
bool Compositor::apply_final(const gpu::Device& device, gpu::CommandEncoder& encoder,
                             std::span<const deck_model::EffectInstance> effects,
                             const gpu::TextureView& source, const Target& target, float density) {
  (void)device;
  if (std::ranges::none_of(effects, [](const auto& e) { return e.enabled; })) return false;
  if (target.width == 0 || target.height == 0) return false;
  State& s = *state_;
  auto work = s.pool.acquire(s.device, target.width, target.height);
  if (!work) {
    s.warnings.push_back("deck-comp: " + work.error().message);
    return false;
  }
  // From here on every exit has to clear the encoder again, the failure path included.
  s.encoder = &encoder;
  const Target work_target{work->view, deck_effects::gpu::work_format, target.width, target.height};
  // The effects consume a pool texture, while source is only a view, so it is first copied into
  // one. The full uv range scales the source if its size differs from the target.
  auto copied = s.copy_quad(work_target, source, {0, 0, 1, 1}, gpu::Color{});
  if (!copied) {
    s.warnings.push_back("deck-comp: " + copied.error().message);
    s.pool.release(std::move(*work));
    s.encoder = nullptr;
    return false;
  }
  PoolTex result = s.apply_edge_extended(effects, std::move(*work), density);
  // The target is cleared to opaque black first, so it starts out opaque whatever alpha the result
  // carries.
  auto drawn =
      s.copy_quad(target, result.view, {0, 0, 1, 1}, gpu::Color{0, 0, 0, 1}, BlendVariant::Normal);
  s.encoder = nullptr;
  // Released before the outcome is tested, so the texture returns to the pool on success and on
  // failure alike.
  s.pool.release(std::move(result));
  if (!drawn) {
    s.warnings.push_back("deck-comp: " + drawn.error().message);
    return false;
  }
  return true;
}

}  // namespace deck_comp::compositor
