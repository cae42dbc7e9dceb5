// Slide transitions, held renders and the paint order of flat-3D groups.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "deck_effects/transition.hpp"
#include "hash_bytes.hpp"
#include "state.hpp"

namespace deck_comp::compositor {

namespace detail {
// The "deck-comp transition" module, compiled to SPIR-V at build time.
std::span<const std::uint32_t> transition_vs_spirv();
std::span<const std::uint32_t> transition_fs_spirv();
}  // namespace detail

namespace {

using hash_bytes::feed_bytes;

// A parameter that is absent or not finite takes its default.
float param(const deck_model::EffectInstance& effect, std::string_view name, float fallback) {
  const auto value = effect.f(name);
  return value && std::isfinite(*value) ? *value : fallback;
}

}  // namespace

// Decides whether a render can be reused, must be drawn and stored, or is drawn outside the cache.
// The early returns leave the lookup without an entry, and held_store then hands the texture back
// to the caller. A Store outcome must be followed by held_store, which records the new key.
Compositor::State::HeldLookup Compositor::State::held_lookup(
    Held kind, deck_model::LayerId layer, const std::function<std::uint64_t()>& key_of,
    bool at_rest) {
  HeldLookup lookup;
  // Only a slide composited in the frames just before keeps renders, unless
  // the render is worth keeping at rest too.
  if ((!animating && !at_rest) || !current_slide) return lookup;
  // Computed after the checks above, so nothing is hashed when no render could be kept, and key
  // functions may rely on current_slide being set.
  lookup.key = key_of();
  const auto [found, fresh] = held.try_emplace({*current_slide, layer, kind});
  HeldImage& entry = found->second;
  // The same layer twice in one composite with different renders: the first
  // render stays.
  if (!fresh && entry.serial == composite_serial && entry.key != lookup.key) return lookup;
  // Marks the entry as used in this composite, which the check above reads. If a layer stored key
  // A in composite 12 and comes again in composite 12 with key B, the second one is drawn without
  // touching the entry.
  entry.serial = composite_serial;
  entry.frame = frame;
  // The caller draws the layer between this point and held_store, so the entry must not move or be
  // erased in that time.
  lookup.entry = &entry;
  // Layer renders count hits in 7 and stores in 8, transition inputs in 9 and 10. Studio hits go
  // to studio_reuses and studio stores are not counted.
  const std::size_t hit_counter = kind == Held::Layer ? 7 : 9;
  // The key can match while the texture is missing, because held_store records the key of a render
  // it did not keep.
  if (entry.texture && entry.key == lookup.key) {
    lookup.outcome = HeldLookup::Outcome::Hit;
    if (kind == Held::Studio) {
      ++stats.studio_reuses;
    } else {
      ++stats.counters[hit_counter];
    }
    return lookup;
  }
  // Kept when the key is new or stayed the same; a changing render is not,
  // but for a studio's, whose next render costs far more than the texture
  // kept (a slide's set changes once when the shown slide does).
  lookup.outcome = HeldLookup::Outcome::Store;
  // Take a layer held under key A. When the key becomes B, the render is not kept but B is
  // recorded; the next composite with B stores its render, and the one after that is a hit. A
  // layer that changes on each frame therefore holds no texture.
  lookup.keep = fresh || entry.key == lookup.key || kind == Held::Studio;
  if (kind != Held::Studio) ++stats.counters[hit_counter + 1];
  return lookup;
}

// Returns the view to sample and, when the cache did not take the texture, the texture itself,
// which the caller must then keep until its draw is done.
std::pair<gpu::TextureView, std::optional<deck_effects::gpu::PoolTex>>
Compositor::State::held_store(HeldLookup& lookup, deck_effects::gpu::PoolTex work) {
  if (lookup.outcome != HeldLookup::Outcome::Store || lookup.entry == nullptr)
    return {work.view, std::move(work)};
  HeldImage& entry = *lookup.entry;
  // Recorded even when the render is not kept, so that the next lookup can tell whether the key
  // has settled.
  entry.key = lookup.key;
  if (entry.texture) pool.release(std::move(*entry.texture));
  // Moving out of an optional leaves it engaged; without the reset held_lookup would take the
  // moved-from texture for a held one.
  entry.texture.reset();
  if (!lookup.keep) {
    sync_held();
    return {work.view, std::move(work)};
  }
  // Taken before the texture moves into the entry.
  const gpu::TextureView view = work.view;
  entry.texture = std::move(work);
  sync_held();
  return {view, std::nullopt};
}

// Covers the child's content, the input's size and density, the scene hash and what
// hash_layer_inputs adds. Anything else that comes to affect the rendered input must be fed in
// here, or a stale texture will be reused. Needs current_slide to be set, which held_lookup checks
// before calling.
std::uint64_t Compositor::State::transition_key(const Layer& child, std::uint32_t width,
                                                std::uint32_t height, float input_density) const {
  deck_model::hash::SipHasher13 hasher;
  const std::uint64_t content = deck_model::hash::content_hash(child);
  feed_bytes(hasher, &content, 8);
  feed_bytes(hasher, &input_density, 4);
  feed_bytes(hasher, &width, 4);
  feed_bytes(hasher, &height, 4);
  feed_bytes(hasher, &scene_hash, 8);
  hash_layer_inputs(hasher, child, *current_slide, Eyes::Included);
  return hasher.finish();
}

// A group carrying an enabled "transition:" effect with a known name: its
// first two children (outgoing, incoming) are rendered into textures of
// their own, held while they do not change, and one quad over the group's
// box blends them.
std::optional<Draw> Compositor::State::transition_draw(const Layer& layer, const Affine2& m,
                                                       float group_density, float opacity) {
  const auto* children = layer.kind.children();
  if (children == nullptr || layer.effects.empty()) return std::nullopt;
  const deck_model::EffectInstance* effect = nullptr;
  const deck_effects::transition::TransitionInfo* info = nullptr;
  // The first enabled effect with a known name wins; disabled and unknown ones are passed over.
  for (const auto& candidate : layer.effects) {
    if (!candidate.enabled) continue;
    info = deck_effects::transition::from_effect(candidate.effect);
    if (info != nullptr) {
      effect = &candidate;
      break;
    }
  }
  // Past this line `effect` and `info` are both set, since the loop assigns the effect just when
  // the info was found.
  if (effect == nullptr || children->size() < 2) return std::nullopt;

  constexpr float max_side = 8192.0F;
  const float w = layer.transform.size.x;
  const float h = layer.transform.size.y;
  // The larger axis scale sets the density, so neither axis is rendered too coarsely. The floor of
  // 0.001 keeps the density above zero for a group scaled to nothing.
  float o = group_density * std::max({std::abs(layer.transform.scale.x),
                                      std::abs(layer.transform.scale.y), 0.001F});
  float tw = w * o;
  float th = h * o;
  // Too large a picture is drawn at a lower density, never cropped.
  if (const float larger = std::max(tw, th); larger > max_side) {
    // Both sides shrink by the same factor, which keeps the aspect. A 4000x1000 box at density 4
    // would need 16000x4000; the density drops to 2.048 and the texture becomes 8192x2048.
    o *= max_side / larger;
    tw = w * o;
    th = h * o;
  }
  // Rounds up so that a partial pixel still has room: 100.2 gives 101. Sizes of 1 or less, NaN and
  // infinity give 1, which avoids an empty texture and an undefined float to integer conversion.
  const auto side = [&](float v) {
    return std::isfinite(v) && v > 1.0F
               ? static_cast<std::uint32_t>(std::min(std::ceil(v), max_side))
               : 1U;
  };
  const std::uint32_t pw = side(tw);
  const std::uint32_t ph = side(th);

  Draw draw;
  draw.transition = true;
  // A theme's own transition draws when its program builds; the built-in
  // effect of the name stands in otherwise.
  if (effect->program) {
    draw.program = *effect->program;
    draw.program_kind = theme_shader::Kind::Transition;
  }
  // Child 0 is the outgoing picture and child 1 the incoming one; any further children are not
  // drawn here.
  for (std::size_t i = 0; i < 2; ++i) {
    const Layer& child = (*children)[i];
    auto lookup =
        held_lookup(Held::Transition, child.id, [&] { return transition_key(child, pw, ph, o); });
    std::optional<gpu::TextureView> view;
    if (lookup.outcome == HeldLookup::Outcome::Hit) {
      // On a hit the texture stays with the cache entry, and the draw merely borrows its view.
      view = lookup.entry->texture->view;
    } else {
      // Counts inputs that have to be rendered, including those whose render then fails.
      ++stats.counters[3];
      auto work = pool.acquire(device, pw, ph);
      if (!work) {
        warnings.push_back("deck-comp: " + work.error().message);
        return std::nullopt;
      }
      // While the child is prepared, the state's target size and density must describe the input
      // texture instead of the surface the group is drawn on. They are put back straight after,
      // before any error return below.
      const auto saved = std::tuple{target_width, target_height, density};
      target_width = pw;
      target_height = ph;
      density = o;
      // A plain group child is drawn straight into the input (see
      // `prepare_layer`), without a texture of its own.
      std::vector<Draw> inner;
      // The matrix maps the group's own units to texture pixels with its origin at the corner: at
      // o = 2 the point (100, 50) lands on (200, 100). The group's placement and opacity are left
      // out, as they are applied to the final quad.
      prepare_projected(inner, std::span(&child, 1), Affine2{{o, 0.0F}, {0.0F, o}, {0.0F, 0.0F}},
                        1.0F);
      std::tie(target_width, target_height, density) = saved;
      const Target input{work->view, deck_effects::gpu::work_format, pw, ph};
      // Recorded now, ahead of the pass that will sample this texture. Needs a non-null encoder.
      if (auto done = render_pass(*encoder, input, inner, gpu::Color{}); !done) {
        warnings.push_back("deck-comp: " + done.error().message);
        pool.release(std::move(*work));
        return std::nullopt;
      }
      // Just a texture the cache did not take comes back in `owned`; it goes to the draw so that
      // it outlives the sampling pass.
      auto [stored, owned] = held_store(lookup, std::move(*work));
      view = stored;
      if (owned) draw.owned.push_back(std::move(*owned));
    }
    (i == 0 ? draw.texture : draw.second) = view;
  }

  // Progress is not clamped, so an overshooting ease reaches the shader, while linear stays within
  // 0 to 1. Each value falls back on the one before: an effect with just progress = 1.2 gets
  // linear = 1 and time = 1.
  const float progress = param(*effect, "progress", 0.0F);
  const float linear = std::clamp(param(*effect, "linear", progress), 0.0F, 1.0F);
  const float time = param(*effect, "time", linear);
  // The colour argument carries the box size in layer units, the density and the time; the theme
  // template reads size from q.color.xy and time from q.color.w.
  draw.slot = quad_px(m, {0, 0, w, h}, {0, 0, 1, 1}, 0, {w, h, group_density, time}, opacity);
  // Fetched by slot after the quad is made. Do not hold this reference across anything that
  // appends to `uniforms`, which may move the records.
  QuadUniform& u = uniforms[draw.slot];
  // The order is effect index, opacity, eased progress, linear progress; the theme template tests
  // the last one to show a slide at rest.
  u.params = {static_cast<float>(info->index), opacity, progress, linear};
  u.grad = {param(*effect, "directionX", 0.0F), param(*effect, "directionY", 0.0F),
            std::clamp(param(*effect, "open", 0.0F), 0.0F, 1.0F), 0.0F};
  // Counts transitions that produced a draw; the failure paths return before it.
  ++stats.counters[2];
  return draw;
}

// Members are assigned at the end, once all objects exist, so a failure leaves none of them half
// replaced.
gpu::Result<void> Compositor::State::create_transition_objects() {
  auto vertex =
      device.create_shader_module({"deck-comp transition", detail::transition_vs_spirv()});
  if (!vertex) return std::unexpected(vertex.error());
  auto fragment =
      device.create_shader_module({"deck-comp transition", detail::transition_fs_spirv()});
  if (!fragment) return std::unexpected(fragment.error());
  gpu::BindGroupLayoutDescriptor d;
  d.label = "deck-comp transition textures";
  // Bindings 0 and 1 are the outgoing and incoming textures and 2 is the sampler. They must match
  // the @group(1) declarations in the theme transition template, whose pipelines use this layout
  // too.
  d.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt,
                       gpu::TextureBindingLayout{}, std::nullopt});
  d.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt,
                       gpu::TextureBindingLayout{}, std::nullopt});
  d.entries.push_back({2, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{},
                       std::nullopt, std::nullopt});
  auto textures = device.create_bind_group_layout(d);
  if (!textures) return std::unexpected(textures.error());
  // The position in the list is the group number: uniforms are group 0, the textures group 1.
  auto layout =
      device.create_pipeline_layout({"deck-comp transition", {uniform_layout, *textures}});
  if (!layout) return std::unexpected(layout.error());
  transition_vertex = *vertex;
  transition_fragment = *fragment;
  transition_textures = *textures;
  transition_layout = *layout;
  return {};
}

// Keeps one pipeline per target format. A failure is not remembered, so the next call tries again.
// create_transition_objects must have succeeded first.
gpu::Result<gpu::RenderPipeline> Compositor::State::transition_pipeline(gpu::TextureFormat format) {
  if (auto found = transition_pipelines.find(format); found != transition_pipelines.end())
    return found->second;
  gpu::RenderPipelineDescriptor d;
  d.label = "deck-comp transition";
  d.layout = transition_layout;
  d.vertex = {transition_vertex, "main", {}};
  d.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
  d.primitive.cull_mode = gpu::CullMode::None;
  d.fragment =
      gpu::FragmentState{transition_fragment,
                         "main",
                         {{format, blend_state(BlendVariant::Normal), gpu::ColorWrite::All}}};
  auto made = device.create_render_pipeline(d);
  if (!made) return std::unexpected(made.error());
  transition_pipelines.emplace(format, *made);
  return *made;
}

// Turns each draw's quad into a polygon and lists the resulting fragments in paint order. A draw
// may come out as several parts, or drop out when it yields no polygon or no fragment. Ownership
// of work textures passes to the returned draws or back to the pool.
std::vector<Draw> Compositor::State::order_flat_depth(std::vector<Draw> draws) {
  std::vector<flat_depth::Polygon> polygons;
  // The index goes in as the polygon's draw number, which is how a fragment finds its draw again.
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const QuadUniform& u = uniforms[draws[i].slot];
    if (auto polygon = flat_depth::Polygon::quad(static_cast<std::uint32_t>(i), u.rect, u))
      polygons.push_back(std::move(*polygon));
  }
  const auto fragments = flat_depth::paint_order(std::move(polygons));
  std::vector<std::size_t> left(draws.size(), 0);
  // Counts the parts still to be emitted. A draw cut in three starts at 3, hands out two borrowing
  // copies and is itself moved out at the third, so it must not be read after that.
  for (const auto& fragment : fragments) ++left[fragment.draw];
  std::vector<Draw> out;
  out.reserve(fragments.size());
  for (const auto& fragment : fragments) {
    Draw& draw = draws[fragment.draw];
    std::uint32_t slot = draw.slot;
    if (fragment.triangle) {
      // Each triangle gets a record of its own, because the parts of one draw differ in their
      // corners. It is copied by value since the push_back below may move the records.
      QuadUniform copy = uniforms[draw.slot];
      const auto& t = *fragment.triangle;
      copy.triangle_a = {t[0][0], t[0][1], t[1][0], t[1][1]};
      copy.triangle_b = {t[2][0], t[2][1], 1.0F, 0.0F};
      uniforms.push_back(copy);
      slot = static_cast<std::uint32_t>(uniforms.size() - 1);
    }
    // Every part but the last borrows the draw's textures; the last takes
    // the draw with the work textures it owns.
    if (--left[fragment.draw] > 0) {
      Draw part = draw;
      // The copy must own nothing, or the same work textures would belong to two draws.
      part.owned.clear();
      part.slot = slot;
      out.push_back(std::move(part));
    } else {
      draw.slot = slot;
      out.push_back(std::move(draw));
    }
  }
  for (std::size_t i = 0; i < draws.size(); ++i) {
    if (left[i] != 0) continue;
    // Moved-from draws own nothing; the dropped ones give their textures back.
    for (auto& texture : draws[i].owned) pool.release(std::move(texture));
    draws[i].owned.clear();
  }
  return out;
}

// Carries the eye down the layer tree by undoing each group's transform, and records it for groups
// with scene_3d. Groups without it still pass the eye on to their children. Existing entries are
// overwritten but not removed, so emptying the cache is up to the caller.
void group_eyes(std::span<const deck_model::Layer> layers, Eye eye, GroupEyes& cache) {
  for (const Layer& layer : layers) {
    const auto* children = layer.kind.children();
    if (children == nullptr) continue;
    const Affine2 m = layer.transform.affine();
    const float det = m.x_axis.x * m.y_axis.y - m.y_axis.x * m.x_axis.y;
    // Written as a negated test so that a NaN determinant is caught too. A group flattened to
    // nearly no area has no usable inverse, so its whole subtree is skipped.
    if (!(std::abs(det) >= 1e-8F)) continue;
    const float dx = eye.x - m.translation.x;
    const float dy = eye.y - m.translation.y;
    // Applies the inverse of the 2x2 part to the offset. With scale 2, translation (10, 20) and
    // the eye at (30, 60), dx = 20, dy = 40 and det = 4, which gives (10, 20). The distance is
    // passed on unscaled.
    const Eye local{(m.y_axis.y * dx - m.y_axis.x * dy) / det,
                    (-m.x_axis.y * dx + m.x_axis.x * dy) / det, eye.distance};
    if (!std::isfinite(local.x) || !std::isfinite(local.y) || !std::isfinite(local.distance))
      continue;
    if (layer.scene_3d) cache.insert_or_assign(layer.id, local);
    group_eyes(*children, local, cache);
  }
}

gpu::Result<gpu::RenderPipeline> Compositor::transition_pipeline(const gpu::Device& device,
                                                                 gpu::TextureFormat format) {
  (void)device;  // every GPU object comes from the compositor's own device
  return state_->transition_pipeline(format);
}

// Draws one transition from textures the caller owns, which must stay alive until the recorded
// pass has run. The record has to be packed as in State::transition_draw, since it is used as
// given.
gpu::Result<void> Compositor::draw_transition(gpu::CommandEncoder& encoder, const Target& target,
                                              const gpu::TextureView& outgoing,
                                              const gpu::TextureView& incoming,
                                              const QuadUniform& record) {
  State& s = *state_;
  s.uniforms.push_back(record);
  std::vector<Draw> draws(1);
  // The slot is an index, so it stays right even if the list of records grows and moves.
  draws[0].slot = static_cast<std::uint32_t>(s.uniforms.size() - 1);
  draws[0].texture = outgoing;
  draws[0].second = incoming;
  draws[0].transition = true;
  return s.render_pass(encoder, target, draws, gpu::Color{});
}

// Gives nullopt for a group with no recorded eye, for instance one whose transform could not be
// inverted.
std::optional<Eye> Compositor::group_eye(deck_model::LayerId group) const {
  const auto found = state_->group_eyes.find(group);
  if (found == state_->group_eyes.end()) return std::nullopt;
  return found->second;
}

}  // namespace deck_comp::compositor
