/*
 * Turns a slide into ordered lists of textured quads and encodes the render passes that draw them.
 * The composite calls hash what can change the picture and do nothing when a slide's key is
 * unchanged; otherwise prepare_layer walks the layer tree, appends draws whose records lie in the
 * shared `uniforms` list, and render_pass encodes them. Groups that cannot be drawn straight into
 * the target, mattes and effects first render into pooled work textures, whose passes are encoded
 * before the pass that samples them. Pictures come from maps filled by the upload and set calls,
 * and their generation numbers feed the keys. A frame runs begin_frame, the composites, then
 * finish_frame, which uploads the records before the caller submits the encoder.
 */
#include "deck_comp/compositor.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>

#include "deck_effects/padding.hpp"
#include "deck_model/hash.hpp"
#include "hash_bytes.hpp"
#include "state.hpp"
#include "wgsl/wgsl.hpp"

namespace deck_comp {

// The pixels move into shared, read-only storage, so copies of the image share one buffer. Nothing
// is checked here; `valid` or the upload compares the byte count with the size.
ImageData ImageData::srgb(deck_model::AssetId asset, std::uint32_t width, std::uint32_t height,
                          std::vector<std::uint8_t> bytes) {
  return {std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), asset, width, height, false};
}

// The product is taken in 64 bits because large sides would wrap in 32: 65536 x 65536 x 4 would
// come out as 0. A 2 x 3 image needs 24 bytes, or 48 when hdr, and a byte vector that is longer or
// shorter is refused.
bool ImageData::valid(std::uint32_t max_side) const {
  if (width < 1 || height < 1 || width > max_side || height > max_side || !bytes) return false;
  return bytes->size() == std::uint64_t{width} * height * (hdr ? 8 : 4);
}

namespace compositor {

using deck_model::Affine2;
using deck_model::BlendMode;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Vec2;

namespace {

// Records lie back to back, so the size of QuadUniform must be a multiple of the device's
// alignment for dynamic uniform offsets. render_draws derives a record's buffer and offset from
// its slot with the same two numbers.
constexpr std::uint64_t uniform_buffer_bytes = std::uint64_t{uniforms_per_buffer} * sizeof(QuadUniform);

gpu::BlendComponent component(gpu::BlendFactor src, gpu::BlendFactor dst) { return {src, dst, gpu::BlendOperation::Add}; }

// Failures found on the CPU take the same error type as the device's own validation errors, so
// they travel through the same gpu::Result channel.
gpu::Error error(std::string message) { return {gpu::ErrorType::Validation, std::move(message)}; }


}  // namespace

// The factors expect premultiplied colours, so a source is added at full weight and only the
// target is scaled by what the source leaves uncovered. No state means the fragment's output
// overwrites the target.
std::optional<gpu::BlendState> blend_state(BlendVariant variant) {
  using F = gpu::BlendFactor;
  switch (variant) {
    case BlendVariant::Normal:
      return gpu::BlendState{component(F::One, F::OneMinusSrcAlpha), component(F::One, F::OneMinusSrcAlpha)};
    // Colour adds up while alpha still covers: a source of colour 0.25 and alpha 0.25 on an opaque
    // 0.5 gives colour 0.75 and alpha 0.25 + 0.75 = 1.
    case BlendVariant::Add:
      return gpu::BlendState{component(F::One, F::One), component(F::One, F::OneMinusSrcAlpha)};
    // Works out s * (1 - d) + d, so 0.5 on 0.5 gives 0.75 and the colour never passes 1 for inputs
    // from 0 to 1.
    case BlendVariant::Screen:
      return gpu::BlendState{component(F::OneMinusDst, F::One), component(F::One, F::OneMinusSrcAlpha)};
    // First half of multiply: s * d + d * (1 - source alpha). Target alpha is left alone because
    // the second half still has to read the backdrop's alpha; an opaque 0.5 on an opaque 0.4 gives
    // 0.2 here.
    case BlendVariant::MultiplyFirst:
      return gpu::BlendState{component(F::Dst, F::OneMinusSrcAlpha), component(F::Zero, F::One)};
    // Second half of multiply: adds the source where the backdrop is transparent, s * (1 - target
    // alpha), and only now updates alpha. Over an opaque backdrop it adds no colour.
    case BlendVariant::MultiplySecond:
      return gpu::BlendState{component(F::OneMinusDstAlpha, F::One), component(F::One, F::OneMinusSrcAlpha)};
    // The source's colour is ignored and its alpha scales what is already in the target. Colour
    // and alpha are scaled alike, which keeps the target premultiplied.
    case BlendVariant::Mask:
      return gpu::BlendState{component(F::Zero, F::SrcAlpha), component(F::Zero, F::SrcAlpha)};
    case BlendVariant::InverseMask:
      return gpu::BlendState{component(F::Zero, F::OneMinusSrcAlpha), component(F::Zero, F::OneMinusSrcAlpha)};
    // For these the shader's output is the finished pixel: where a backdrop matters the fragment
    // reads a copy of it, so fixed blending on top would count the target twice.
    case BlendVariant::Replace:
    case BlendVariant::ShaderBlend:
    case BlendVariant::BackdropFilter:
      return std::nullopt;
  }
  return std::nullopt;
}

// Lists the passes that realise a mode, in the order they must be drawn. Multiply takes two
// fixed-function passes over the same quad, the colour product first and the uncovered part
// second.
std::vector<BlendPass> blend_passes(BlendMode mode) {
  switch (mode) {
    case BlendMode::Normal:
      return {{BlendVariant::Normal, 0}};
    case BlendMode::Multiply:
      return {{BlendVariant::MultiplyFirst, 0}, {BlendVariant::MultiplySecond, 0}};
    case BlendMode::Screen:
      return {{BlendVariant::Screen, 0}};
    case BlendMode::Add:
      return {{BlendVariant::Add, 0}};
    default:
      // The index is the mode's enum value less 3, so reordering BlendMode changes what the shader
      // is told. A mode of value 5 gets index 2, which render_pass later adds to the record's mode
      // as 2 / 32 = 0.0625.
      return {{BlendVariant::ShaderBlend, static_cast<std::uint8_t>(static_cast<int>(mode) - 3)}};
  }
}


// Appends the quads for a layer's own picture, choosing record mode and texture by layer kind. It
// may append none, or several where a blend mode takes two passes, so callers that adjust the
// records remember the list's length before the call. The mode passed to quad_px selects the
// shader path: 0 solid, 1 gradient, 2 premultiplied picture, 3 straight-alpha picture, 14 tiles.
void Compositor::State::content_draws(std::vector<Draw>& out, const Layer& layer, const Affine2& m, BlendMode mode,
                                      float opacity) {
  const float w = layer.transform.size.x;
  const float h = layer.transform.size.y;
  const std::array<float, 4> box{0, 0, w, h};
  const std::array<float, 4> unit_uv{0, 0, 1, 1};
  std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, LayerKind::Solid>) {
          painted_draws(out, quad_px(m, box, unit_uv, 0, kind.color.to_linear_premul(), opacity), std::nullopt,
                        false, mode);
        } else if constexpr (std::is_same_v<K, LayerKind::Gradient>) {
          const auto& g = kind.gradient;
          const auto slot = quad_px(m, box, unit_uv, 1, {}, opacity);
          QuadUniform& u = uniforms[slot];
          using GK = deck_model::GradientKind;
          // Repeating is carried as a flag beside the shape, so the six gradient kinds reduce to
          // three shape values, 0 linear, 1 radial and 2 conic, with the flag on or off.
          const bool repeat = g.kind == GK::RepeatingLinear || g.kind == GK::RepeatingRadial ||
                              g.kind == GK::RepeatingConic;
          const bool conic = g.kind == GK::Conic || g.kind == GK::RepeatingConic;
          const float kind_value = (g.kind == GK::Linear || g.kind == GK::RepeatingLinear) ? 0.0F
                                   : conic                                                 ? 2.0F
                                                                                           : 1.0F;
          // Stops past max_drawn_stops are dropped, since the record has a fixed number of places
          // for them; the count written below is the reduced one.
          const std::size_t n = std::min(g.stops.size(), deck_model::Gradient::max_drawn_stops);
          u.params[2] = kind_value;
          u.params[3] = static_cast<float>(n);
          // Gradient points are fractions of the layer box and become layer units here: a start of
          // (0.5, 0.5) in a 200 x 100 box becomes (100, 50). A conic gradient's end.x is passed on
          // unscaled, unlike the other kinds.
          u.grad = {g.start.x * w, g.start.y * h, conic ? g.end.x : g.end.x * w, g.end.y * h};
          // A gradient samples no picture, so the record's uv field is reused for the box size,
          // the corner radius (negative values become 0) and the repeat flag.
          u.uv = {w, h, std::max(g.corner_radius, 0.0F), repeat ? 1.0F : 0.0F};
          for (std::size_t i = 0; i < n; ++i) {
            // Positions are packed four to a vector while each colour has a vector of its own:
            // stop 6 has its position in stop_pos[1][2] and its colour in stop_col[6]. Colours are
            // premultiplied before the shader mixes them.
            u.stop_pos[i / 4][i % 4] = g.stops[i].first;
            u.stop_col[i] = g.stops[i].second.to_linear_premul();
          }
          painted_draws(out, slot, std::nullopt, false, mode);
        } else if constexpr (std::is_same_v<K, LayerKind::Image>) {
          const auto found = images.find(kind.asset);
          if (found == images.end()) {
            // A picture that is not uploaded shows as an opaque magenta box. Its later upload
            // changes what feed_image hashes, so the slide is then drawn again.
            painted_draws(out, quad_px(m, box, unit_uv, 0, {1, 0, 1, 1}, opacity), std::nullopt, false, mode);
            return;
          }
          const ImageTex& image = found->second;
          // Tile counts that are zero, negative or not finite count as no tiling, and the picture
          // is framed as usual. media_texel makes the same test and has to stay in step with it.
          if (layer.image_tiles && std::isfinite(layer.image_tiles->first) &&
              std::isfinite(layer.image_tiles->second) && layer.image_tiles->first > 0 &&
              layer.image_tiles->second > 0) {
            // The uv range runs past 1 and the repeating sampler wraps it: counts of 3 and 2 give
            // uv 0 to 3 across and 0 to 2 down, so the picture appears six times. Framing is not
            // applied to tiles.
            const auto slot =
                quad_px(m, box, {0, 0, layer.image_tiles->first, layer.image_tiles->second}, 14, {}, opacity);
            painted_draws(out, slot, image.view, true, mode);
            return;
          }
          const auto [rect, uv] = framed(layer, image.width, image.height, box);
          painted_draws(out, quad_px(m, rect, uv, 3, {}, opacity), image.view, false, mode);
        } else if constexpr (std::is_same_v<K, LayerKind::Text> || std::is_same_v<K, LayerKind::Shape> ||
                             std::is_same_v<K, LayerKind::Source>) {
          constexpr bool source = std::is_same_v<K, LayerKind::Source>;
          // A picture handed in from outside comes first. Its own rect wins when it has one, so a
          // raster can reach past the layer box; otherwise a source is framed by its pixel size,
          // and text or a shape fills the box.
          if (const ExternalTexture* external = external_for(layer)) {
            std::array<float, 4> rect = box;
            std::array<float, 4> uv = unit_uv;
            if (external->rect) {
              rect = *external->rect;
            } else if (source) {
              std::tie(rect, uv) = framed(layer, external->width, external->height, box);
            }
            // The mode tells the shader whether the colour is already multiplied by alpha. A wrong
            // flag would darken or brighten half-transparent edges.
            painted_draws(out, quad_px(m, rect, uv, external->premultiplied ? 2 : 3, {}, opacity), external->view,
                          false, mode);
            return;
          }
          if constexpr (source) {
            // A video without a frame yet shows its poster.
            const auto* video = std::get_if<deck_model::SourceRef::Video>(&kind.source.value);
            // A source without a frame draws nothing unless it is a video with an uploaded poster.
            // Text and shapes without a picture draw nothing either, since this block is compiled
            // for sources only.
            if (!video || !video->poster) return;
            const auto poster = images.find(*video->poster);
            if (poster == images.end()) return;
            const auto [rect, uv] = framed(layer, poster->second.width, poster->second.height, box);
            painted_draws(out, quad_px(m, rect, uv, 3, {}, opacity), poster->second.view, false, mode);
          }
        } else if constexpr (std::is_same_v<K, LayerKind::Procedural>) {
          procedural_draws(out, layer, kind.procedural, m, mode, opacity);
        }
        // Groups and adjustment layers have no content of their own.
      },
      layer.kind.value);
}

// The matte layer is drawn into a cleared work texture of the target's size;
// one quad over the whole target then keeps (or, inverted, erases) what is
// already there where that picture is opaque (alpha) or bright (luma).
void Compositor::State::matte_draws(std::vector<Draw>& out, const Layer& layer, const Affine2& parent,
                                    const std::optional<PlaneContext>& plane) {
  // This counter counts renders into work textures; offscreen_render adds to it as well, but not
  // when it reuses a kept picture.
  ++stats.counters[3];
  auto work = pool.acquire(device, target_width, target_height);
  // On failure no mask quad is added, so the layers below stay unmasked, and the warning is the
  // only sign of it.
  if (!work) {
    warnings.push_back("deck-comp: " + work.error().message);
    return;
  }
  std::vector<Draw> inner;
  // With `drawing_matte` set the layer is drawn as a plain picture instead of coming back here,
  // and its blend counts as normal. At opacity 0 the list stays empty but the mask quad still
  // follows: an ordinary matte then erases what lies below, and an inverted one leaves it as it
  // is.
  if (layer.opacity > 0.0F) prepare_layer(inner, layer, parent, 1.0F, true, plane);
  const Target matte_target{work->view, deck_effects::gpu::work_format, target_width, target_height};
  // This pass is encoded at once, while the draws in `out` are only listed. The matte's picture is
  // therefore finished by the time the quad that samples it is encoded.
  if (auto done = render_pass(*encoder, matte_target, inner, gpu::Color{}); !done) {
    warnings.push_back("deck-comp: " + done.error().message);
    pool.release(std::move(*work));
    return;
  }
  const float w = static_cast<float>(target_width);
  const float h = static_cast<float>(target_height);
  // The mask blend states use only the alpha of the quad's output. Mode 2 passes the picture's
  // alpha through, and mode 9 is the luma case.
  const std::uint32_t mode = layer.matte->source == deck_model::MatteSource::Alpha ? 2 : 9;
  out.push_back({quad_px(Affine2{}, {0, 0, w, h}, {0, 0, 1, 1}, mode, {}, 1.0F), work->view, false,
                 layer.matte->invert ? BlendVariant::InverseMask : BlendVariant::Mask, 0, std::nullopt, {}});
  // The draw takes over the texture, and render_draws gives it back to the pool once its pass is
  // encoded. Releasing it here would let another acquire draw over it before it is sampled.
  out.back().owned.push_back(std::move(*work));
}

// A group at partial opacity, with a blend mode or with children that need
// its own target, and any layer with effects: its children (or its content)
// are drawn into a work texture of their own at the layer's density (a
// matte among them masks only what that texture holds), enlarged on every
// side by the effects' padding; the effects run over it in order, and the
// result is drawn into the parent like a picture.
void Compositor::State::offscreen_render(std::vector<Draw>& out, const Layer& layer, const Affine2& m,
                                         float opacity, BlendMode blend,
                                         const std::optional<deck_model::flat::PlaneProjection>& projection,
                                         const std::vector<Listed>& effects) {
  // Longest side of a layer's own texture, padding included. Larger layers are rendered at a lower
  // density and stretched when drawn rather than refused.
  constexpr float max_side = 8192.0F;
  const float w = layer.transform.size.x;
  const float h = layer.transform.size.y;
  // Texture pixels per layer unit, following the layer's own scale so that an enlarged layer stays
  // sharp. The floor of 0.001 keeps the density above zero when the scale is 0.
  float layer_density = density * std::max({std::abs(layer.transform.scale.x), std::abs(layer.transform.scale.y), 0.001F});
  if (!(w > 0.0F) || !(h > 0.0F) || !std::isfinite(w) || !std::isfinite(h)) return;
  float pad = 0.0F;
  // Paddings add up because each effect works on the result of the one before and can spread it
  // further. Effects without parameters add nothing.
  for (const auto& listed : effects)
    if (listed.params) pad += deck_effects::padding_for_layer(*listed.params, {w, h});
  if (!std::isfinite(pad)) pad = 0.0F;
  // A layer 8000 units wide with 96 of padding at density 2 would need 16000 + 384 = 16384 pixels;
  // the density is halved to 1 and the side becomes 8192.
  if (const float larger = std::max(w, h) * layer_density + 2.0F * pad * layer_density; larger > max_side)
    layer_density *= max_side / larger;
  const float full_w = w + 2.0F * pad;
  const float full_h = h + 2.0F * pad;
  // Rounding up keeps a partly covered last pixel, and the minimum of 1 keeps the texture valid
  // for tiny layers.
  const auto tw = std::max(1U, static_cast<std::uint32_t>(std::ceil(full_w * layer_density)));
  const auto th = std::max(1U, static_cast<std::uint32_t>(std::ceil(full_h * layer_density)));
  // The render is drawn like a picture, in the layer's plane when it has one.
  const auto put = [&](const gpu::TextureView& view, std::optional<deck_effects::gpu::PoolTex> owned) {
    const std::size_t first = out.size();
    const auto painted = stats.counters[2];  // a rendered layer is not a painted draw
    // The rect is widened by the padding so that the content lands where the layer stands. Opacity
    // and blend mode are applied here and not to the children, so overlapping children fade as one
    // picture.
    painted_draws(out, quad_px(m, {-pad, -pad, w + pad, h + pad}, {0, 0, 1, 1}, 2, {}, opacity), view, false, blend);
    stats.counters[2] = painted;
    // A blend mode can append several draws, and each has a record of its own, so the projection
    // is set on all that were added.
    if (projection)
      for (std::size_t i = first; i < out.size(); ++i) set_projection(uniforms[out[i].slot], *projection);
    // The last draw owns the texture, which keeps it out of the pool until each pass of a two-pass
    // blend has sampled it.
    if (owned && out.size() > first) out.back().owned.push_back(std::move(*owned));
  };
  auto lookup =
      held_lookup(Held::Layer, layer.id, [&] { return offscreen_key(layer, layer_density, pad, tw, th); });
  // A kept picture with the same key is drawn again without rendering the children. It stays with
  // the cache, so the draw owns nothing and does not release it.
  if (lookup.outcome == HeldLookup::Outcome::Hit) {
    put(lookup.entry->texture->view, std::nullopt);
    return;
  }
  ++stats.counters[3];
  auto work = pool.acquire(device, tw, th);
  if (!work) {
    warnings.push_back("deck-comp: " + work.error().message);
    return;
  }
  // The children see the texture as their target.
  const auto saved = std::tuple{target_width, target_height, density};
  target_width = tw;
  target_height = th;
  density = layer_density;
  // Rounding up makes the texture slightly larger than density times size, so the scale is taken
  // from the real size: 10.5 units in 11 pixels give about 1.048. The padded box then fills the
  // texture exactly, as the uv range 0 to 1 in `put` expects.
  const float sx = static_cast<float>(tw) / full_w;
  const float sy = static_cast<float>(th) / full_h;
  // Children are placed in the layer's own space, shifted by the padding. The layer's transform is
  // left out because `put` applies it to the finished picture.
  const Affine2 inside{{sx, 0.0F}, {0.0F, sy}, {pad * sx, pad * sy}};
  std::vector<Draw> inner;
  if (const auto* children = layer.kind.children()) {
    // Children start at opacity 1 and without a plane, since the group's opacity, blend and
    // projection belong to the picture as a whole.
    prepare_projected(inner, *children, inside, 1.0F);
  } else {
    content_draws(inner, layer, inside, BlendMode::Normal, 1.0F);
  }
  // Restored before the render pass can fail, so no return path leaves the parent's later layers
  // with this texture's size and density.
  std::tie(target_width, target_height, density) = saved;
  const Target own_target{work->view, deck_effects::gpu::work_format, tw, th};
  if (auto done = render_pass(*encoder, own_target, inner, gpu::Color{}); !done) {
    warnings.push_back("deck-comp: " + done.error().message);
    pool.release(std::move(*work));
    return;
  }
  deck_effects::gpu::PoolTex result = std::move(*work);
  // Effects get the content's box in texture pixels without the padding: 100 units at scale 2 with
  // 10 of padding span 20 to 220.
  const deck_effects::gpu::EffectCtx ctx{{pad * sx, pad * sy, (pad + w) * sx, (pad + h) * sy}, layer_density};
  // Each effect takes over the texture and hands back the one that holds its result, so the order
  // of the list decides the look.
  for (const auto& listed : effects) result = apply_effect(listed.params, *listed.effect, ctx, std::move(result));
  // Whatever ownership held_store hands back travels with the draw, and the view is what gets
  // sampled in either case.
  auto [view, owned] = held_store(lookup, std::move(result));
  put(view, std::move(owned));
}

namespace {

using hash_bytes::feed_bytes;

}  // namespace

// Feeds a picture's upload generation, not its pixels. A picture that is not uploaded feeds eight
// zero bytes, an uploaded one a 1 and its generation, so uploading, replacing and removing a
// picture each change the key.
void Compositor::State::feed_image(deck_model::hash::SipHasher13& hasher, deck_model::AssetId asset) const {
  const auto found = images.find(asset);
  const std::array<std::uint64_t, 2> fed{1, found == images.end() ? 0 : found->second.generation};
  if (found == images.end()) {
    feed_bytes(hasher, &fed[1], 8);
  } else {
    feed_bytes(hasher, fed.data(), 16);
  }
}

// Feeds what a layer's content hash cannot see because it lives in the compositor's maps: uploaded
// pictures, external textures, video frames, meshes and eyes. Children are reached through
// hash_inputs. Anything new that drawing looks up in such a map has to be fed here, or an
// unchanged key would leave an old picture on screen.
void Compositor::State::hash_layer_inputs(deck_model::hash::SipHasher13& hasher, const Layer& layer,
                                          deck_model::SlideId slide, Eyes eyes) const {
  for (const auto asset : layer.surface_images()) feed_image(hasher, asset);
  hash_effect_inputs(hasher, layer.effects);
  // A held video shows its poster whatever frames arrive.
  const auto& store = std::holds_alternative<LayerKind::Source>(layer.kind.value) ? source_frames : slide_externals;
  if (const auto external = store.find({slide, layer.id}); external != store.end() && !held_video(layer))
    feed_bytes(hasher, &external->second.generation, 8);
  if (eyes == Eyes::Included) {
    // The mesh the layer is drawn with, when it has an entry.
    const auto entry = meshes.find({slide, layer.id});
    // Both the presence of an entry and whether it has anything to draw are fed. A mesh still
    // waiting for upload counts as present when it has indices, so the upload itself does not
    // change the key.
    const std::uint64_t has_entry = entry != meshes.end() ? 1 : 0;
    feed_bytes(hasher, &has_entry, 8);
    if (entry != meshes.end()) {
      feed_bytes(hasher, &entry->second.key, 8);
      const std::uint8_t present =
          entry->second.mesh || (entry->second.pending && !entry->second.pending->indices.empty()) ? 1 : 0;
      feed_bytes(hasher, &present, 1);
    }
  }
  // composite_hashed fills group_eyes after it has formed its own key, so the map matches the
  // current slide only for hashes taken while that slide is being drawn.
  if (eyes == Eyes::Included && layer.scene_3d) {
    if (const auto eye = group_eyes.find(layer.id); eye != group_eyes.end()) {
      const std::array<std::uint64_t, 1> present{1};
      feed_bytes(hasher, present.data(), 8);
      const std::array<float, 3> bits{eye->second.x, eye->second.y, eye->second.distance};
      feed_bytes(hasher, bits.data(), 12);
    } else {
      const std::uint64_t absent = 0;
      feed_bytes(hasher, &absent, 8);
    }
  }
  // Only the pictures a layer names are fed here; which ones it names is already part of the
  // content hash.
  if (const auto* image = std::get_if<LayerKind::Image>(&layer.kind.value)) {
    feed_image(hasher, image->asset);
  } else if (const auto* children = layer.kind.children()) {
    hash_inputs(hasher, *children, slide, eyes);
  } else if (const auto* source = std::get_if<LayerKind::Source>(&layer.kind.value)) {
    // The poster is fed even while frames arrive, because the layer falls back to it as soon as
    // its frame is removed.
    if (const auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value); video && video->poster)
      feed_image(hasher, *video->poster);
  }
}

void Compositor::State::hash_inputs(deck_model::hash::SipHasher13& hasher, const std::vector<Layer>& layers,
                                    deck_model::SlideId slide, Eyes eyes) const {
  // Layer order is part of the hash, since the bytes of each layer follow those of the one before.
  for (const Layer& layer : layers) hash_layer_inputs(hasher, layer, slide, eyes);
}

// Everything that shapes a group's render: its content (children included),
// its size, the texture it is drawn into and the pictures it uses.
std::uint64_t Compositor::State::offscreen_key(const Layer& layer, float layer_density, float padding,
                                               std::uint32_t tw, std::uint32_t th) const {
  // Position, opacity and blend mode are left out because offscreen_render applies them when it
  // draws the finished picture. A group that only moves or fades therefore keeps its key, while a
  // change of scale alters the density and renders it again.
  deck_model::hash::SipHasher13 hasher;
  const std::uint64_t content = deck_model::hash::content_hash(layer.kind);
  feed_bytes(hasher, &content, 8);
  const std::uint64_t look = deck_model::hash::content_hash(
      std::tuple{layer.effects, layer.extrusion, layer.framing, layer.image_tiles});
  feed_bytes(hasher, &look, 8);
  const std::array<float, 2> size{layer.transform.size.x, layer.transform.size.y};
  feed_bytes(hasher, size.data(), 8);
  // The layer's own 3D pose, which puts its children under its camera.
  const std::uint64_t posed = layer.flat ? 1 : 0;
  // The flag is fed before the pose, so a layer without a pose cannot be confused with one whose
  // later bytes happen to match.
  feed_bytes(hasher, &posed, 8);
  if (layer.flat) {
    const std::uint64_t pose = deck_model::hash::content_hash(*layer.flat);
    feed_bytes(hasher, &pose, 8);
  }
  feed_bytes(hasher, &layer_density, 4);
  feed_bytes(hasher, &padding, 4);
  feed_bytes(hasher, &tw, 4);
  feed_bytes(hasher, &th, 4);
  // Solids and studios inside the render are lit by the slide's own studio
  // settings where they have none.
  feed_bytes(hasher, &scene_hash, 8);
  // Needs current_slide, which composite_hashed sets for the length of a composite; a key cannot
  // be formed outside one.
  hash_layer_inputs(hasher, layer, *current_slide, Eyes::Included);
  return hasher.finish();
}

// Tries the ways to draw a layer in a fixed order: matte, flat 3D group, transition, studio,
// solid, effects, group, own content. The first one that takes the layer ends the call; a frosted
// backdrop is added on the way and does not. `parent` maps the parent's space to target pixels,
// and `opacity` is the product of the opacities above.
void Compositor::State::prepare_layer(std::vector<Draw>& out, const Layer& layer, const Affine2& parent,
                                      float opacity, bool drawing_matte, const std::optional<PlaneContext>& plane) {
  using deck_model::flat::PlaneProjection;
  if (!layer.visible) return;
  // An adjustment layer's effects are applied by the slide to everything
  // below it; it draws nothing itself.
  if (std::holds_alternative<LayerKind::Adjustment>(layer.kind.value)) return;
  // This comes after the visibility test, so a hidden matte layer masks nothing. The surrounding
  // opacity is not passed on, so a matte does not weaken when its group fades.
  if (layer.matte && !drawing_matte) {
    matte_draws(out, layer, parent, plane);
    return;
  }
  const Affine2 m = compose(parent, layer.transform.affine());
  // Opacities multiply down the tree: a layer at 0.5 in a group at 0.5 is drawn at 0.25.
  const float alpha = opacity * layer.opacity;
  // A layer in a parent's plane, or turned in 3D itself, is drawn through its
  // own plane projection.
  std::optional<PlaneProjection> projection;
  if (plane || layer.flat) {
    // Without a plane from the parent the chain starts from the parent's affine transform, so a
    // layer turned in 3D within a flat group still lands where the group puts it.
    projection = PlaneProjection::layer(plane ? plane->projection : PlaneProjection::affine(parent), layer.transform,
                                        layer.flat);
    // A projection with values that are not finite would put such positions into the record, so
    // the layer is left out, its children included.
    if (!finite(*projection)) return;
    if (layer.flat && layer.flat->hide_backface && projection->backface()) return;
  }
  // preserves_flat_3d has to imply that `flat` is set and that the layer has children: the
  // projection is dereferenced here and flat_group reads both.
  if (layer.preserves_flat_3d()) {
    flat_group(out, layer, *projection, m, alpha, plane);
    return;
  }
  // The backdrop quad has to come before the layer in the list, as it replaces the pixels the
  // layer is then drawn over. A matte's picture is drawn without one.
  if (!drawing_matte && frosted(layer)) frosted_draw(out, layer, m, alpha, projection);
  // A running transition stands in for the layer's usual drawing, so effects, children and content
  // below are not reached.
  if (auto draw = transition_draw(layer, m, density, alpha)) {
    if (projection) set_projection(uniforms[draw->slot], *projection);
    out.push_back(std::move(*draw));
    return;
  }
  // While drawing a matte the layer's blend counts as normal.
  const BlendMode blend = drawing_matte ? BlendMode::Normal : layer.blend;
  const auto effects = listed_effects(layer.effects);
  // A 3D-scene group becomes a studio of solids and cards; one whose
  // children need 2D compositing of their own goes on like any layer.
  if (layer.scene_3d && studio_render(out, layer, m, alpha, blend, projection)) return;
  // An extruded layer with its mesh is drawn as a solid (with its floor
  // reflection); without one (a layer whose mesh was not fed or is empty, a
  // group with a child the solids cannot show) it is drawn flat, and only
  // solids reflect.
  if (layer.extrusion && extrusion_render(out, layer, m, alpha, blend, projection, effects)) return;
  // Effects need the finished picture as a texture, even for a layer with a single quad.
  if (!effects.empty()) {
    offscreen_render(out, layer, m, alpha, blend, projection, effects);
    return;
  }
  if (const auto* children = layer.kind.children()) {
    // At full opacity with normal blending, and with children that are only
    // laid over each other, the group's picture over the target equals its
    // children drawn straight into it, without a texture. In a plane that
    // holds only while no child is turned in 3D of its own: those are
    // flattened into the group's picture first.
    if (layer.opacity != 1.0F || blend != BlendMode::Normal || needs_own_target(*children) ||
        (projection && std::ranges::any_of(*children, has_flat))) {
      offscreen_render(out, layer, m, alpha, blend, projection, {});
      return;
    }
    // Children inherit the plane together with the request to keep their order, so an outer flat
    // 3D group still sorts quads that come from a plain group inside it.
    std::optional<PlaneContext> inner;
    if (projection) inner = PlaneContext{*projection, plane && plane->keep_order};
    prepare_projected(out, *children, m, alpha, inner);
    return;
  }
  // Only the draws this layer adds may receive its projection; those before `first` belong to
  // layers below.
  const std::size_t first = out.size();
  content_draws(out, layer, m, blend, alpha);
  if (projection)
    for (std::size_t i = first; i < out.size(); ++i) set_projection(uniforms[out[i].slot], *projection);
}

// A group whose children share its flat-3D space: they are prepared under
// its camera (perspective around its anchor when it sets one) and ordered
// back to front, unless an outer flat-3D group orders the whole context.
void Compositor::State::flat_group(std::vector<Draw>& out, const Layer& layer,
                                   const deck_model::flat::PlaneProjection& projection, const Affine2& m,
                                   float opacity, const std::optional<PlaneContext>& plane) {
  // The anchor is a fraction of the size, so 0.5 on a layer 400 units wide puts the camera's
  // centre at 200. Without a perspective of its own the group passes false and a distance of 0.
  const auto& t = layer.transform;
  const std::optional<float> perspective = layer.flat->child_perspective;
  const auto camera = deck_model::flat::PlaneProjection::camera(
      projection, perspective.has_value(), t.anchor.x * t.size.x, t.anchor.y * t.size.y, perspective.value_or(0.0F));
  // Children that need a texture of their own read `density`, so it follows the group's scale
  // while they are prepared and is put back afterwards.
  const float saved = density;
  density *= std::max({std::abs(t.scale.x), std::abs(t.scale.y), 0.001F});
  std::vector<Draw> inner;
  // The group's opacity goes to each child by itself, so overlapping children show through one
  // another, unlike in offscreen_render. The `true` tells nested flat 3D groups not to sort.
  prepare_projected(inner, *layer.kind.children(), m, opacity, PlaneContext{camera, true});
  density = saved;
  // Only the outermost group sorts, because quads of nested groups can cut those of their
  // neighbours and have to be ordered together.
  if (!(plane && plane->keep_order)) inner = order_flat_depth(std::move(inner));
  std::ranges::move(inner, std::back_inserter(out));
}

namespace {

// The quad module with its specialised entries, validated once per process;
// each entry is compiled to SPIR-V when first asked for and kept, as the
// words do not depend on a device.
class QuadSpirv {
 public:
  // A function-local static is initialised once even when several threads arrive together, so the
  // module is compiled a single time.
  static QuadSpirv& shared() {
    static QuadSpirv instance;
    return instance;
  }

  // The lock is held during translation, so two threads asking for one entry do not both translate
  // it. The words are returned as a copy, as the map may change once the lock is released. A
  // failed translation is not kept and is tried again on the next request; a module that failed to
  // compile returns the same error each time.
  std::expected<std::vector<std::uint32_t>, std::string> entry(const std::string& name) {
    const std::lock_guard lock(mutex_);
    if (!program_) return std::unexpected(error_);
    if (auto found = words_.find(name); found != words_.end()) return found->second;
    if (!program_->reflection().entry_point(name)) return std::unexpected("deck-comp quad has no entry " + name);
    // The GPU layer already keeps WebGPU's clip space (y up); a second flip
    // would turn every slide upside down.
    wgsl::GlslOptions options;
    options.flip_vertex_y = false;
    auto words = program_->spirv(name, options);
    if (!words) return std::unexpected("deck-comp quad " + name + ": " + words.error());
    return words_.emplace(name, std::move(*words)).first->second;
  }

 private:
  QuadSpirv() {
    // The general shader and the specialised entries are compiled as one module, so the entries
    // can use its functions and bindings.
    auto program = wgsl::compile(std::string(quad_wgsl()) + quad_family_wgsl());
    if (program) {
      program_.emplace(std::move(*program));
    } else {
      error_ = "deck-comp quad: " + program.error().rendered;
    }
  }

  std::mutex mutex_;
  std::optional<wgsl::Program> program_;
  std::string error_;
  std::map<std::string, std::vector<std::uint32_t>> words_;
};

}  // namespace

// Starts the compilation ahead of time. The result can be dropped because `create` asks for the
// same entry and reports any error then.
void prepare_shaders() { (void)QuadSpirv::shared().entry("vs"); }

// Tells whether each texel covers exactly one whole pixel, in which case nearest sampling reads
// the same colours as linear. It must answer false when in doubt, since nearest sampling would
// show steps on a picture that is shifted or scaled.
bool texel_exact(const QuadUniform& u, std::uint32_t width, std::uint32_t height) {
  // Offsets below this part of a pixel leave linear filtering's weights at 0.
  constexpr float slack = 1.0F / 1024.0F;
  // A record with a projection or one that paints a single triangle is not examined further.
  if (u.projection != QuadUniform::V{0, 0, 1, 0} || u.triangle_b[2] > 0.0F) return false;
  // Rotation, skew, mirroring and zero scale are ruled out, which leaves the two axes independent
  // of each other.
  if (u.m0[1] != 0.0F || u.m0[2] != 0.0F || !(u.m0[0] > 0.0F) || !(u.m0[3] > 0.0F)) return false;
  // At scale 2 a rect from 0 to 100 spans 200 pixels and matches 200 texels. With a shift of 10
  // the first texel starts on pixel edge 10 and passes; with 10.5 it is half a pixel off and
  // fails.
  const auto axis = [&](float scale, float shift, float r0, float r1, float t0, float t1, std::uint32_t texels) {
    const float n = static_cast<float>(texels);
    if (!(r1 > r0) || !(t1 > t0)) return false;
    const float span_px = scale * (r1 - r0);
    // Written as a negated comparison so that a value that is not a number fails as well.
    if (!(std::abs(span_px - (t1 - t0) * n) < slack)) return false;
    const float origin = scale * r0 + shift - t0 * n;  // pixel edge of texel edge 0
    return std::abs(origin - std::round(origin)) < slack;
  };
  return axis(u.m0[0], u.m1[0], u.rect[0], u.rect[2], u.uv[0], u.uv[2], width) &&
         axis(u.m0[3], u.m1[1], u.rect[1], u.rect[3], u.uv[1], u.uv[3], height);
}

// Modules belong to one device, so they are kept per compositor, while the words they are made
// from are shared by the process.
gpu::Result<gpu::ShaderModule> Compositor::State::fragment_module(const std::string& entry) {
  if (auto found = fragment_modules.find(entry); found != fragment_modules.end()) return found->second;
  auto words = QuadSpirv::shared().entry(entry);
  if (!words) return std::unexpected(error(words.error()));
  auto made = device.create_shader_module({"deck-comp quad", *words});
  if (!made) return std::unexpected(made.error());
  fragment_modules.emplace(entry, *made);
  return *made;
}

// Pipelines are made on first use and kept by format, blend variant and shader entry, so the first
// draw with a new combination pays for building it.
gpu::Result<gpu::RenderPipeline> Compositor::State::pipeline(gpu::TextureFormat format, BlendVariant variant,
                                                             QuadFamily family) {
  // Read before the variant is changed below, because the shader entry still depends on it.
  const bool shader_blend = variant == BlendVariant::ShaderBlend;
  // Both read the backdrop in the shader and need no fixed blending, so they share the blend state
  // of Replace instead of filling the cache with equal pipelines.
  if (variant == BlendVariant::ShaderBlend || variant == BlendVariant::BackdropFilter) variant = BlendVariant::Replace;
  auto key = std::tuple{format, variant, fragment_entry(family, shader_blend)};
  if (auto found = pipelines.find(key); found != pipelines.end()) return found->second;
  auto module = fragment_module(std::get<2>(key));
  if (!module) return std::unexpected(module.error());
  gpu::RenderPipelineDescriptor d;
  d.label = "deck-comp quad";
  d.layout = pipeline_layout;
  // Each stage is its own SPIR-V module, whose entry point is "main".
  d.vertex = {vertex_module, "main", {}};
  // There are no vertex buffers: the vertex stage makes the four corners from the vertex index and
  // the record. Culling is off so that mirrored layers and the backs of turned ones are still
  // drawn.
  d.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
  d.primitive.cull_mode = gpu::CullMode::None;
  d.fragment = gpu::FragmentState{*module, "main", {{format, blend_state(variant), gpu::ColorWrite::All}}};
  auto made = device.create_render_pipeline(d);
  if (!made) return std::unexpected(made.error());
  pipelines.emplace(std::move(key), *made);
  return *made;
}

// Bind groups are kept by the addresses of their views. A kept group holds its views, so an
// address cannot pass to another view while its entry exists. Each use stamps the frame, and
// begin_frame drops those the last frame did not use.
gpu::Result<gpu::BindGroup> Compositor::State::texture_group(const gpu::TextureView& texture,
                                                             const gpu::TextureView& second, Sampling sampling) {
  const GroupKey key{texture.impl.get(), second.impl.get(), sampling};
  if (auto found = texture_groups.find(key); found != texture_groups.end()) {
    found->second.frame = frame;
    return found->second.group;
  }
  gpu::BindGroupDescriptor d;
  d.label = sampling == Sampling::Transition ? "deck-comp transition textures" : "deck-comp quad texture";
  d.layout = sampling == Sampling::Transition ? transition_textures : texture_layout;
  const gpu::Sampler& sampler = sampling == Sampling::Repeating ? repeating
                                : sampling == Sampling::Nearest ? nearest
                                                                : linear;
  // The binding order differs between the two layouts: a transition has both textures first and
  // the sampler at 2, a quad has the sampler at 1 and the second texture at 2.
  if (sampling == Sampling::Transition) {
    d.entries.push_back({0, std::nullopt, std::nullopt, texture});
    d.entries.push_back({1, std::nullopt, std::nullopt, second});
    d.entries.push_back({2, std::nullopt, sampler, std::nullopt});
  } else {
    d.entries.push_back({0, std::nullopt, std::nullopt, texture});
    d.entries.push_back({1, std::nullopt, sampler, std::nullopt});
    d.entries.push_back({2, std::nullopt, std::nullopt, second});
  }
  auto group = device.create_bind_group(d);
  if (!group) return std::unexpected(group.error());
  texture_groups.emplace(key, KeptGroup{*group, frame});
  return *group;
}

gpu::Result<void> Compositor::State::ensure_uniform_buffers() {
  // Rounds up to whole buffers: at 256 records per buffer, 300 records need (300 + 255) / 256 = 2.
  // Buffers are added but not removed, so later frames reuse them.
  const std::size_t wanted = (uniforms.size() + uniforms_per_buffer - 1) / uniforms_per_buffer;
  while (uniform_buffers.size() < wanted) {
    auto buffer = device.create_buffer(
        {"deck-comp quads", uniform_buffer_bytes, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, false});
    if (!buffer) return std::unexpected(buffer.error());
    gpu::BindGroupDescriptor d;
    d.label = "deck-comp quads";
    d.layout = uniform_layout;
    // The binding covers one record at offset 0; the dynamic offset given with each draw moves it
    // to that draw's record.
    d.entries.push_back({0, gpu::BufferBinding{*buffer, 0, sizeof(QuadUniform)}, std::nullopt, std::nullopt});
    auto group = device.create_bind_group(d);
    if (!group) return std::unexpected(group.error());
    uniform_buffers.emplace_back(*buffer, *group);
  }
  return {};
}

// Splits the list at every draw that reads the backdrop: that draw gets a
// copy of the target as it is at that point, so a later reader sees an
// earlier one's result. The target must then be a work texture (copyable).
gpu::Result<void> Compositor::State::render_pass(gpu::CommandEncoder& encoder, const Target& target,
                                                 std::vector<Draw>& draws, std::optional<gpu::Color> clear) {
  // `start` is the first draw not yet encoded, and `drawn` tells whether the clear has been used
  // up. A second clear would wipe the earlier passes.
  std::size_t start = 0;
  bool drawn = false;
  const std::span all(draws);
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const bool frosted = draws[i].variant == BlendVariant::BackdropFilter;
    if (draws[i].variant != BlendVariant::ShaderBlend && !frosted) continue;
    // An empty run is still encoded when nothing has been drawn, so that the copy below reads a
    // cleared target and not what it held before.
    if (i > start || !drawn) {
      if (auto done = render_draws(encoder, target, all.subspan(start, i - start), drawn ? std::nullopt : clear);
          !done)
        return done;
      drawn = true;
    }
    auto copy = pool.acquire(device, target.width, target.height);
    if (!copy) return std::unexpected(copy.error());
    // A pass cannot sample the texture it draws into, so the backdrop is read from a copy made
    // between two passes.
    encoder.copy_texture_to_texture({target.view.texture()}, {copy->texture}, {target.width, target.height, 1});
    if (frosted) {
      if (auto done = frosted_backdrop(encoder, target, draws[i], std::move(*copy)); !done) return done;
    } else {
      // The blend index rides in the fraction of the mode: mode 3 with index 4 becomes 3.125, and
      // render_draws still reads 3 from it. The index has to stay below 32. As the record itself
      // is changed, a draw may go through here only once.
      uniforms[draws[i].slot].params[0] += static_cast<float>(draws[i].index) / 32.0F;
      draws[i].second = copy->view;
      draws[i].owned.push_back(std::move(*copy));
    }
    // The reader gets a pass of its own that loads the target, and the draws after it start a new
    // run.
    if (auto done = render_draws(encoder, target, all.subspan(i, 1), std::nullopt); !done) return done;
    start = i + 1;
  }
  // An empty list still gets one pass, which is what clears the target to its background.
  if (start < draws.size() || !drawn)
    return render_draws(encoder, target, all.subspan(start), drawn ? std::nullopt : clear);
  return {};
}

gpu::Result<void> Compositor::State::render_draws(gpu::CommandEncoder& encoder, const Target& target,
                                                  std::span<Draw> draws, std::optional<gpu::Color> clear) {
  // Pipelines and bind groups are gathered before the pass begins, so a failure among them returns
  // without leaving a pass open. Buffers come first, since each slot needs one to be bound later.
  if (auto made = ensure_uniform_buffers(); !made) return made;
  std::vector<std::pair<gpu::RenderPipeline, gpu::BindGroup>> bound;
  bound.reserve(draws.size());
  for (const Draw& draw : draws) {
    QuadUniform& u = uniforms[draw.slot];
    // The target's size is known only now, so it is put into the record here. finish_frame uploads
    // the records afterwards, which is why this still reaches the GPU.
    u.m1[2] = static_cast<float>(target.width);
    u.m1[3] = static_cast<float>(target.height);
    // A theme's transition that yields no pipeline falls back to the built-in one. A side without
    // a texture reads the transparent placeholder.
    if (draw.transition) {
      std::optional<gpu::RenderPipeline> theme;
      if (draw.program)
        theme = theme_pipeline(draw.program->str(), target.format, BlendVariant::Normal,
                               theme_shader::Kind::Transition);
      auto pipe = theme ? gpu::Result<gpu::RenderPipeline>(*theme) : transition_pipeline(target.format);
      if (!pipe) return std::unexpected(pipe.error());
      auto group = texture_group(draw.texture.value_or(dummy_view), draw.second.value_or(dummy_view),
                                 Sampling::Transition);
      if (!group) return std::unexpected(group.error());
      bound.emplace_back(*pipe, *group);
      continue;
    }
    if (draw.program) {
      // When the theme's program yields no pipeline, control falls through and the quad is drawn
      // with the built-in shader.
      if (auto theme = theme_pipeline(draw.program->str(), target.format, draw.variant, draw.program_kind)) {
        auto group = texture_group(draw.texture.value_or(dummy_view), draw.second.value_or(dummy_view),
                                   draw.repeating ? Sampling::Repeating : Sampling::Linear);
        if (!group) return std::unexpected(group.error());
        bound.emplace_back(*theme, *group);
        continue;
      }
    }
    const bool specialised = entries == FragmentEntries::Specialised;
    // A mode value outside the built-in range goes to `fs`, which draws it
    // as a straight-alpha picture.
    const float mode_value = u.params[0];
    // The range is tested first because converting a float outside the integer's range is
    // undefined; a value that is not a number also ends up as 32. The cast drops the blend index:
    // 3.125 gives 3.
    const std::uint32_t mode = mode_value >= 0.0F && mode_value < 32.0F ? static_cast<std::uint32_t>(mode_value) : 32;
    auto pipe = pipeline(target.format, draw.variant, specialised ? quad_family(mode) : QuadFamily::General);
    if (!pipe) return std::unexpected(pipe.error());
    Sampling sampling = draw.repeating ? Sampling::Repeating : Sampling::Linear;
    // Tiles are left out because they need the repeating sampler.
    if (specialised && !draw.repeating && draw.texture && texel_exact(u, draw.texture->texture().width(),
                                                                       draw.texture->texture().height()))
      sampling = Sampling::Nearest;
    auto group = texture_group(draw.texture.value_or(dummy_view), draw.second.value_or(dummy_view), sampling);
    if (!group) return std::unexpected(group.error());
    bound.emplace_back(*pipe, *group);
  }
  gpu::RenderPassDescriptor pass_descriptor;
  pass_descriptor.label = "deck-comp";
  gpu::RenderPassColorAttachment attachment;
  attachment.view = target.view;
  attachment.load_op = clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
  attachment.clear_value = clear.value_or(gpu::Color{});
  pass_descriptor.color_attachments.push_back(attachment);
  auto pass = encoder.begin_render_pass(pass_descriptor);
  // State a draw shares with the one before is not set again: a software
  // rasterizer revalidates on every bind.
  const void* last_pipeline = nullptr;
  const void* last_group = nullptr;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const std::uint32_t slot = draws[i].slot;
    // The slot selects buffer and place: at 256 records per buffer, slot 300 is record 44 of
    // buffer 1.
    const std::uint32_t offset = (slot % uniforms_per_buffer) * static_cast<std::uint32_t>(sizeof(QuadUniform));
    if (bound[i].first.impl.get() != last_pipeline) pass.set_pipeline(bound[i].first);
    // Set for each draw, as the offset differs even where the buffer is the same.
    pass.set_bind_group(0, uniform_buffers[slot / uniforms_per_buffer].second, std::span(&offset, 1));
    if (bound[i].second.impl.get() != last_group) pass.set_bind_group(1, bound[i].second);
    last_pipeline = bound[i].first.impl.get();
    last_group = bound[i].second.impl.get();
    pass.draw(4);
  }
  pass.end();
  // Counts render passes, so splits at backdrop readers show up in the statistics.
  ++stats.counters[5];
  // Textures can go back once their pass is encoded: a later pass may draw into them, but the GPU
  // runs the commands in the order they were encoded, so this pass has read them by then.
  for (Draw& draw : draws) {
    for (auto& texture : draw.owned) pool.release(std::move(texture));
    draw.owned.clear();
  }
  return {};
}

// ---------------------------------------------------------------- Compositor

Compositor::Compositor(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is a complete type, because the unique_ptr has to be able to destroy
// it.
Compositor::Compositor(Compositor&&) noexcept = default;
Compositor& Compositor::operator=(Compositor&&) noexcept = default;
Compositor::~Compositor() = default;

// Builds what each frame needs regardless of the slide. The first failure returns its error and
// the partly filled state is destroyed with its pointer.
gpu::Result<Compositor> Compositor::create(const gpu::Device& device, const gpu::Queue& queue,
                                           std::optional<gpu::TextureFormat> output_format) {
  auto state = std::make_unique<State>();
  state->device = device;
  state->queue = queue;
  state->output_format = output_format;

  auto vertex_words = QuadSpirv::shared().entry("vs");
  if (!vertex_words) return std::unexpected(error(vertex_words.error()));
  auto vertex_module = device.create_shader_module({"deck-comp quad", *vertex_words});
  if (!vertex_module) return std::unexpected(vertex_module.error());
  state->vertex_module = *vertex_module;

  gpu::BindGroupLayoutDescriptor uniform_d;
  uniform_d.label = "deck-comp quad uniform";
  // The `true` asks for a dynamic offset, so one bind group serves a whole buffer of records, and
  // the minimum size is one record.
  uniform_d.entries.push_back({0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment,
                               gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, true, sizeof(QuadUniform)},
                               std::nullopt, std::nullopt, std::nullopt});
  auto uniform_layout = device.create_bind_group_layout(uniform_d);
  if (!uniform_layout) return std::unexpected(uniform_layout.error());
  gpu::BindGroupLayoutDescriptor texture_d;
  texture_d.label = "deck-comp quad texture";
  // These numbers have to match the shader and the entries that texture_group writes.
  texture_d.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt,
                               gpu::TextureBindingLayout{}, std::nullopt});
  texture_d.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{},
                               std::nullopt, std::nullopt});
  texture_d.entries.push_back({2, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt,
                               gpu::TextureBindingLayout{}, std::nullopt});
  auto texture_layout = device.create_bind_group_layout(texture_d);
  if (!texture_layout) return std::unexpected(texture_layout.error());
  auto pipeline_layout = device.create_pipeline_layout({"deck-comp quad", {*uniform_layout, *texture_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  state->uniform_layout = *uniform_layout;
  state->texture_layout = *texture_layout;
  state->pipeline_layout = *pipeline_layout;

  gpu::SamplerDescriptor linear_d;
  linear_d.label = "deck-comp linear";
  linear_d.mag_filter = gpu::FilterMode::Linear;
  linear_d.min_filter = gpu::FilterMode::Linear;
  auto linear = device.create_sampler(linear_d);
  if (!linear) return std::unexpected(linear.error());
  gpu::SamplerDescriptor repeating_d = linear_d;
  repeating_d.label = "deck-comp repeating image";
  repeating_d.address_mode_u = gpu::AddressMode::Repeat;
  repeating_d.address_mode_v = gpu::AddressMode::Repeat;
  auto repeating = device.create_sampler(repeating_d);
  if (!repeating) return std::unexpected(repeating.error());
  // Keeps the descriptor's default filters instead of the linear ones set for the other two.
  gpu::SamplerDescriptor nearest_d;
  nearest_d.label = "deck-comp nearest";
  auto nearest = device.create_sampler(nearest_d);
  if (!nearest) return std::unexpected(nearest.error());
  state->linear = *linear;
  state->repeating = *repeating;
  state->nearest = *nearest;

  // Vulkan leaves new textures undefined: the placeholder is cleared once
  // so that it reads as transparent black.
  gpu::TextureDescriptor dummy_d;
  dummy_d.label = "deck-comp dummy";
  dummy_d.format = gpu::TextureFormat::Rgba8Unorm;
  dummy_d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
  auto dummy = device.create_texture(dummy_d);
  if (!dummy) return std::unexpected(dummy.error());
  const std::array<std::uint8_t, 4> zero{};
  if (auto written = queue.write_texture({*dummy}, zero, {0, 4, 1}, {1, 1, 1}); !written)
    return std::unexpected(written.error());
  auto dummy_view = dummy->create_view();
  if (!dummy_view) return std::unexpected(dummy_view.error());
  state->dummy = *dummy;
  state->dummy_view = *dummy_view;

  if (auto made = state->create_transition_objects(); !made) return std::unexpected(made.error());
  auto effects = deck_effects::gpu::EffectRenderer::create(device);
  if (!effects) return std::unexpected(effects.error());
  state->effect_renderer.emplace(std::move(*effects));

  // Pipelines are made when a draw first needs them: building every blend
  // variant for two formats up front held up the first frame, and most
  // slides draw with a few of them.
  return Compositor(std::move(state));
}

// Has to run before a frame's first composite: it empties the record list, so slots from an
// earlier frame no longer point to their records. Kept pictures, bind groups and composite times
// are aged here by the frame number.
void Compositor::begin_frame() {
  State& s = *state_;
  s.uniforms.clear();
  s.stats = {};
  s.pool.begin_frame();
  s.trim_theme_shaders();
  if (s.effect_renderer) s.effect_renderer->begin_frame();
  ++s.frame;
  const std::uint64_t now = s.frame;
  // A kept picture stamped with frame 8 survives frame 20, a difference of 12, and is dropped at
  // frame 21.
  s.drop_held([&](const auto&, const State::HeldImage& entry) { return now - entry.frame > 12; }, true);
  // Bind groups the last frame did not use would keep their textures alive.
  std::erase_if(s.texture_groups, [&](const auto& entry) { return now - entry.second.frame > 1; });
  // The bound of 13 matches the test for `animating` in composite_hashed, so removing an entry
  // does not change that answer.
  std::erase_if(s.last_composited, [&](const auto& entry) { return now - entry.second >= 13; });
}

// The queue is kept for raster uploads made by set_slide_external, which takes none itself.
void Compositor::begin_frame_with_queue(const gpu::Queue& queue) {
  state_->queue = queue;
  begin_frame();
}

namespace {

// Eight bytes go in whatever the value, so neighbouring fields of a key cannot run into each
// other.
void feed_u64(deck_model::hash::SipHasher13& hasher, std::uint64_t value) {
  std::array<std::uint8_t, 8> bytes{};
  std::memcpy(bytes.data(), &value, 8);
  hasher.write(std::span<const std::uint8_t>(bytes));
}

void feed_u32(deck_model::hash::SipHasher13& hasher, std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &value, 4);
  hasher.write(std::span<const std::uint8_t>(bytes));
}

}  // namespace

// Hashes the whole slide on each call. composite_shared_from_view avoids that for slides held by a
// shared pointer.
bool Compositor::composite_slide(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                 const deck_model::Slide& slide, const Target& target, float density) {
  return composite_hashed(device, encoder, slide, deck_model::hash::content_hash(slide), target, std::nullopt,
                          density);
}

bool Compositor::composite_shared_from_view(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                            const std::shared_ptr<const deck_model::Slide>& slide,
                                            const Target& target, std::optional<Eye> eye, float density) {
  if (!slide) return false;
  State& s = *state_;
  std::uint64_t content = 0;
  // The content hash is reused as long as the pointer is the same. The map holds the pointer, so
  // its address cannot pass to another slide, but the slide must not be changed through some other
  // handle, or the old hash would be taken for its new content.
  if (auto found = s.shared_hashes.find(slide->id); found != s.shared_hashes.end() && found->second.first == slide) {
    content = found->second.second;
    ++s.stats.counters[6];
  } else {
    content = deck_model::hash::content_hash(*slide);
    s.shared_hashes.insert_or_assign(slide->id, std::pair{slide, content});
  }
  return composite_hashed(device, encoder, *slide, content, target, eye, density);
}

bool Compositor::composite_hashed(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                  const deck_model::Slide& slide, std::uint64_t content_hash, const Target& target,
                                  std::optional<Eye> eye, float density) {
  // Returns true when the slide was composited, even if that failed along the way, and false when
  // nothing was encoded. Errors are found in the warnings.
  State& s = *state_;
  (void)device;  // every GPU object comes from the compositor's own device
  // An empty target has no pixels to draw; render passes refuse it.
  if (target.width == 0 || target.height == 0) return false;
  // Only a finite eye in front of the slide (farther than 1) takes part.
  if (eye && !(std::isfinite(eye->x) && std::isfinite(eye->y) && std::isfinite(eye->distance) && eye->distance > 1.0F))
    eye.reset();

  // The composite key: what can change the picture.
  deck_model::hash::SipHasher13 hasher;
  feed_u64(hasher, content_hash);
  if (eye) {
    // The length is given explicitly because the zero byte in the other branch would otherwise end
    // the string at once, leaving no mark for an absent eye.
    hasher.write(std::string_view("\1", 1));
    for (const float v : {eye->x, eye->y, eye->distance}) feed_u32(hasher, std::bit_cast<std::uint32_t>(v));
  } else {
    hasher.write(std::string_view("\0", 1));
  }
  // Density and size are compared bit for bit, so the smallest change draws the slide again.
  feed_u32(hasher, std::bit_cast<std::uint32_t>(density));
  feed_u32(hasher, target.width);
  feed_u32(hasher, target.height);
  s.hash_effect_inputs(hasher, slide.effects);
  // The panorama the slide's own studio reflects.
  if (slide.surface_studio && slide.surface_studio->reflections.panorama)
    s.feed_image(hasher, *slide.surface_studio->reflections.panorama);
  s.hash_inputs(hasher, slide.layers, slide.id);
  const std::uint64_t key = hasher.finish();
  // An equal key assumes the target still holds the last picture. Keys are kept per slide and not
  // per target, so a caller that switches to a fresh texture has to call `invalidate` first.
  if (auto found = s.composite_keys.find(slide.id); found != s.composite_keys.end() && found->second == key) {
    ++s.stats.counters[1];
    return false;
  }
  // Stored before drawing and erased again at the end if the drawing fails, so that the next call
  // tries again.
  s.composite_keys[slide.id] = key;
  ++s.stats.counters[0];
  // The serial tells kept pictures used in this composite from older ones of the same slide, which
  // are dropped at the end.
  ++s.composite_serial;
  // Messages gathered since the last composite, such as failed raster uploads, start the new list;
  // the warnings of the previous composite are replaced.
  s.warnings = std::move(s.pending);
  s.pending.clear();

  // Maps slide units to target pixels for each axis by itself: a slide 960 wide on a 1920 target
  // gets a factor of 2. A target of another shape stretches the picture.
  const Affine2 to_target{{static_cast<float>(target.width) / slide.size.x, 0.0F},
                          {0.0F, static_cast<float>(target.height) / slide.size.y},
                          {0.0F, 0.0F}};
  const bool edge_effects = std::ranges::any_of(slide.effects, [](const auto& e) { return e.enabled; });
  // Used on the slide's top-level layers only. An adjustment layer inside a group draws nothing,
  // as prepare_layer skips it.
  const auto adjusts = [](const Layer& layer) {
    return layer.visible && std::holds_alternative<LayerKind::Adjustment>(layer.kind.value) &&
           std::ranges::any_of(layer.effects, [](const auto& e) { return e.enabled; });
  };
  const auto previous = s.last_composited.find(slide.id);
  // True when the slide was composited fewer than 13 frames ago: last drawn at frame 10 it counts
  // at frame 22 and no longer at 23. This has to be read before the entry is overwritten below.
  s.animating = previous != s.last_composited.end() && s.frame - previous->second < 13;
  s.last_composited[slide.id] = s.frame;
  s.current_slide = slide.id;
  s.slide_studio = slide.surface_studio;
  s.scene_hash = s.animating ? deck_model::hash::content_hash(slide.surface_studio) : 0;
  s.group_eyes.clear();
  if (eye) group_eyes(slide.layers, *eye, s.group_eyes);
  // Borrowed for the length of this call, as nested renders encode their passes through it; it is
  // cleared before returning.
  s.encoder = &encoder;
  s.density = density;
  s.target_width = target.width;
  s.target_height = target.height;

  const auto background = slide.background.to_linear_premul();
  const gpu::Color clear{background[0], background[1], background[2], background[3]};
  auto drawn = [&]() -> gpu::Result<void> {
    // The direct path is open only when nothing has to read the target, since the caller's texture
    // may not allow copies out of it.
    if (!edge_effects && std::ranges::none_of(slide.layers, adjusts) &&
        std::ranges::none_of(slide.layers, [](const Layer& layer) { return reads_backdrop(layer); })) {
      std::vector<Draw> draws;
      s.prepare_projected(draws, slide.layers, to_target, 1.0F);
      return s.render_pass(encoder, target, draws, clear);
    }
    // Effects over the slide and backdrop copies need a texture of their
    // own: the layers go into a work texture, which one quad then copies
    // onto the target.
    auto acquired = s.pool.acquire(s.device, target.width, target.height);
    if (!acquired) return std::unexpected(acquired.error());
    deck_effects::gpu::PoolTex work = std::move(*acquired);
    bool cleared = false;
    // The layers since the last split, drawn over what the texture holds.
    const auto draw_run = [&](std::span<const Layer> run) -> gpu::Result<void> {
      // The first run clears the work texture to the background and later ones load it, so layers
      // above an adjustment are drawn over its result.
      std::vector<Draw> draws;
      s.prepare_projected(draws, run, to_target, 1.0F);
      const Target work_target{work.view, deck_effects::gpu::work_format, target.width, target.height};
      auto done = s.render_pass(encoder, work_target, draws, cleared ? std::nullopt : std::optional(clear));
      cleared = true;
      return done;
    };
    std::size_t start = 0;
    const std::span<const Layer> layers(slide.layers);
    for (std::size_t i = 0; i < layers.size(); ++i) {
      if (!adjusts(layers[i])) continue;
      // The run can be empty, as when the lowest layer is an adjustment; it then only clears, and
      // the effects work on the background alone.
      if (auto done = draw_run(layers.subspan(start, i - start)); !done) {
        s.pool.release(std::move(work));
        return done;
      }
      const auto ctx = deck_effects::gpu::EffectCtx::full(target.width, target.height, density);
      // The effects replace the work texture with their result, so they touch everything drawn so
      // far and nothing that comes above.
      for (const auto& listed : State::listed_effects(layers[i].effects))
        work = s.apply_effect(listed.params, *listed.effect, ctx, std::move(work));
      start = i + 1;
    }
    // Skipped when the topmost layer was an adjustment, unless nothing has been drawn yet: a slide
    // without layers still needs its background.
    if (start < layers.size() || !cleared) {
      if (auto done = draw_run(layers.subspan(start)); !done) {
        s.pool.release(std::move(work));
        return done;
      }
    }
    // The slide's own effects come last, over its layers and their adjustments.
    if (edge_effects) work = s.apply_edge_extended(slide.effects, std::move(work), density);
    std::vector<Draw> copy;
    const float w = static_cast<float>(target.width);
    const float h = static_cast<float>(target.height);
    // Replace is used because blending would mix in what the target held before. The quad covers
    // the whole target, so the pass needs no clear.
    copy.push_back({s.quad_px(Affine2{}, {0, 0, w, h}, {0, 0, 1, 1}, 2, {}, 1.0F), work.view, false,
                    BlendVariant::Replace, 0, std::nullopt, {}});
    copy.back().owned.push_back(std::move(work));
    return s.render_pass(encoder, target, copy, std::nullopt);
  }();
  s.encoder = nullptr;
  const std::uint64_t serial = s.composite_serial;
  // Drops this slide's kept pictures that the composite did not use, such as those of layers that
  // were removed or are now drawn directly.
  s.drop_held(
      [&](const auto& id, const State::HeldImage& entry) { return std::get<0>(id) == slide.id && entry.serial != serial; },
      false);
  // Cleared whether or not the drawing succeeded, so nothing from this slide leaks into the next
  // composite.
  s.animating = false;
  s.current_slide.reset();
  s.slide_studio.reset();
  s.scene_hash = 0;
  if (!drawn) {
    // A composite has no error channel of its own; the line says what failed
    // and the slide composites again next time.
    s.warnings.push_back("deck-comp: " + drawn.error().message);
    s.composite_keys.erase(slide.id);
  }
  return true;
}

// Call it after the frame's last composite and before submitting the encoder: render_draws still
// writes into the records, and the passes read whatever is in the buffers when they run.
void Compositor::finish_frame(const gpu::Queue& queue) {
  State& s = *state_;
  s.upload_uniforms(queue);
  if (s.effect_renderer) {
    if (auto done = s.effect_renderer->finish_frame(queue); !done)
      s.warnings.push_back("deck-comp: " + done.error().message);
    s.stats.counters[4] = s.effect_renderer->dispatches();
  }
}

// Forgets both the key and the kept pictures, so the next composite draws the slide again from its
// layers.
void Compositor::invalidate(deck_model::SlideId slide) {
  state_->composite_keys.erase(slide);
  state_->drop_held([&](const auto& id, const auto&) { return std::get<0>(id) == slide; }, false);
}

// Drops what is kept for slides that `keep` refuses. Uploaded images stay, as they belong to
// assets that several slides may share; remove_image drops those.
void Compositor::retain_slides(const std::function<bool(deck_model::SlideId)>& keep) {
  State& s = *state_;
  std::erase_if(s.composite_keys, [&](const auto& entry) { return !keep(entry.first); });
  std::erase_if(s.last_composited, [&](const auto& entry) { return !keep(entry.first); });
  std::erase_if(s.shared_hashes, [&](const auto& entry) { return !keep(entry.first); });
  std::erase_if(s.slide_externals, [&](const auto& entry) { return !keep(entry.first.first); });
  std::erase_if(s.source_frames, [&](const auto& entry) { return !keep(entry.first.first); });
  s.drop_held([&](const auto& id, const auto&) { return !keep(std::get<0>(id)); }, false);
}

// Frees the kept pictures but leaves the composite key, so an unchanged slide is still skipped
// afterwards.
void Compositor::release_held(deck_model::SlideId slide) {
  state_->drop_held([&](const auto& id, const auto&) { return std::get<0>(id) == slide; }, false);
}

// Checks size and byte count, creates and fills the texture, and only then touches the image map,
// so a failed upload leaves the earlier picture in use.
gpu::Result<void> Compositor::upload_pixels(const gpu::Device& device, const gpu::Queue& queue,
                                            deck_model::AssetId asset, std::uint32_t width, std::uint32_t height,
                                            bool hdr, std::span<const std::uint8_t> bytes) {
  const std::uint32_t max_side = device.limits().max_texture_dimension_2d;
  if (width < 1 || height < 1 || width > max_side || height > max_side)
    return std::unexpected(error("image size " + std::to_string(width) + " x " + std::to_string(height) +
                                 " is outside 1 to " + std::to_string(max_side)));
  // An hdr texel has four 16-bit floats, hence 8 bytes; the other format has four single bytes.
  const std::uint64_t texel = hdr ? 8 : 4;
  if (bytes.size() != std::uint64_t{width} * height * texel)
    return std::unexpected(error("image of " + std::to_string(width) + " x " + std::to_string(height) + " needs " +
                                 std::to_string(std::uint64_t{width} * height * texel) + " bytes, got " +
                                 std::to_string(bytes.size())));
  gpu::TextureDescriptor d;
  d.label = "deck-comp image";
  d.size = {width, height, 1};
  d.format = hdr ? gpu::TextureFormat::Rgba16Float : gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  // Allows a second view that reads the stored bytes without sRGB decoding, as pictures used for
  // normals or roughness need.
  if (!hdr) d.view_formats = {gpu::TextureFormat::Rgba8Unorm};
  auto texture = device.create_texture(d);
  if (!texture) return std::unexpected(texture.error());
  const auto row = static_cast<std::uint32_t>(width * texel);
  if (auto written = queue.write_texture({*texture}, bytes, {0, row, height}, {width, height, 1}); !written)
    return std::unexpected(written.error());
  auto view = texture->create_view();
  if (!view) return std::unexpected(view.error());
  State& s = *state_;
  // The old view has to be forgotten while the entry still holds it, before the new picture takes
  // its place.
  if (const auto old = s.images.find(asset); old != s.images.end()) s.forget_view(old->second.view);
  // The generation rises with each upload, even of equal pixels, so slides that use the picture
  // get a new key.
  s.images[asset] = ImageTex{*texture, *view, width, height, ++s.image_generation};
  return {};
}

gpu::Result<void> Compositor::upload(const gpu::Device& device, const gpu::Queue& queue, const ImageData& image) {
  // The pixels are dereferenced below, so an image without them is refused first.
  if (!image.bytes) return std::unexpected(error("image without pixels"));
  return upload_pixels(device, queue, image.asset, image.width, image.height, image.hdr, *image.bytes);
}

std::optional<ImageTex> Compositor::image_frame(deck_model::AssetId asset) const {
  const auto found = state_->images.find(asset);
  if (found == state_->images.end()) return std::nullopt;
  return found->second;
}

// After this, image layers that name the asset show the magenta box until it is uploaded again.
void Compositor::remove_image(deck_model::AssetId asset) {
  State& s = *state_;
  if (const auto found = s.images.find(asset); found != s.images.end()) {
    s.forget_view(found->second.view);
    s.images.erase(found);
  }
}

// Keys see only the texture's generation, so new content has to come with a new number; otherwise
// the slide counts as unchanged and is not drawn.
void Compositor::set_slide_external(deck_model::SlideId slide, deck_model::LayerId layer, ExternalTexture texture) {
  state_->slide_externals.insert_or_assign({slide, layer}, std::move(texture));
}

std::optional<std::uint64_t> Compositor::slide_external_generation(deck_model::SlideId slide,
                                                                   deck_model::LayerId layer) const {
  const auto found = state_->slide_externals.find({slide, layer});
  if (found == state_->slide_externals.end()) return std::nullopt;
  return found->second.generation;
}

void Compositor::set_slide_external(deck_model::SlideId slide, deck_model::LayerId layer,
                                    const deck_text::Raster& raster, std::uint64_t generation,
                                    deck_text::RasterRect rect) {
  State& s = *state_;
  // A raster without pixels gives an empty span, which the size check in upload_external turns
  // into an error.
  const std::span<const std::uint8_t> bytes =
      raster.pixels ? std::span<const std::uint8_t>(raster.pixels->rgba) : std::span<const std::uint8_t>();
  // This error stands when no queue is set, so both ways to fail share the handling below.
  gpu::Result<ExternalTexture> uploaded = std::unexpected(error("no queue to upload with"));
  if (s.queue)
    uploaded = upload_external(s.device, *s.queue, raster.width, raster.height, bytes, generation,
                               std::array{rect.x0, rect.y0, rect.x1, rect.y1});
  if (!uploaded) {
    // The old picture would show content that is no longer there; the
    // slide's next composite draws and says why.
    s.slide_externals.erase({slide, layer});
    s.composite_keys.erase(slide);
    s.pending.push_back("deck-comp: raster of layer " + layer.display() + ": " + uploaded.error().message);
    return;
  }
  s.slide_externals.insert_or_assign({slide, layer}, std::move(*uploaded));
}

// Frames are kept apart from the other external pictures, and the same rule holds: a new frame
// needs a new generation to be drawn.
void Compositor::set_source_frame(deck_model::SlideId slide, deck_model::LayerId layer, ExternalTexture texture) {
  state_->source_frames.insert_or_assign({slide, layer}, std::move(texture));
}

// Without a frame a video goes back to its poster, and other sources draw nothing.
void Compositor::remove_source_frame(deck_model::SlideId slide, deck_model::LayerId layer) {
  state_->source_frames.erase({slide, layer});
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> Compositor::source_frame_size(
    deck_model::SlideId slide, deck_model::LayerId layer) const {
  const auto found = state_->source_frames.find({slide, layer});
  if (found == state_->source_frames.end()) return std::nullopt;
  return std::pair{found->second.width, found->second.height};
}

std::optional<std::uint64_t> Compositor::source_frame_generation(deck_model::SlideId slide,
                                                                 deck_model::LayerId layer) const {
  const auto found = state_->source_frames.find({slide, layer});
  if (found == state_->source_frames.end()) return std::nullopt;
  return found->second.generation;
}

// Decides layer by layer, whereas retain_slides drops the frames of whole slides.
void Compositor::retain_source_frames(const std::function<bool(deck_model::SlideId, deck_model::LayerId)>& keep) {
  std::erase_if(state_->source_frames, [&](const auto& entry) { return !keep(entry.first.first, entry.first.second); });
}

namespace {

// For a scale of 2 and a shift of (10, 0) the result is a scale of 0.5 and a shift of (-5, 0), so
// x = 30 goes back to 10. A determinant near zero, as with a scale of 0, has no inverse.
std::optional<Affine2> inverse(const Affine2& m) {
  const float det = m.x_axis.x * m.y_axis.y - m.y_axis.x * m.x_axis.y;
  if (!std::isfinite(det) || std::abs(det) < 1e-12F) return std::nullopt;
  const Vec2 x{m.y_axis.y / det, -m.x_axis.y / det};
  const Vec2 y{-m.y_axis.x / det, m.x_axis.x / det};
  const Vec2 t{-(x.x * m.translation.x + y.x * m.translation.y), -(x.y * m.translation.x + y.y * m.translation.y)};
  return Affine2{x, y, t};
}

// The layer with that id and the point carried into its own space.
std::optional<std::pair<const Layer*, Vec2>> find_local(const std::vector<Layer>& layers, deck_model::LayerId id,
                                                        Vec2 point) {
  for (const Layer& layer : layers) {
    // A layer that cannot be inverted is skipped with its children, as no single point of it lies
    // under the given one. Only the flat transforms are undone, not 3D poses.
    const auto to_local = inverse(layer.transform.affine());
    if (!to_local) continue;
    const Vec2 local = to_local->transform_point(point);
    if (layer.id == id) return std::pair{&layer, local};
    if (const auto* children = layer.kind.children())
      if (auto found = find_local(*children, id, local)) return found;
  }
  return std::nullopt;
}

}  // namespace

// Finds the texel of an image or video that lies under a slide point. It repeats the choice of
// picture, framing and tiling made in content_draws, so a change to one has to be made in the
// other, or the answer no longer matches what is on screen.
std::optional<MediaTexel> Compositor::media_texel(const deck_model::Slide& slide, deck_model::LayerId layer_id,
                                                  Vec2 point) const {
  const State& s = *state_;
  const auto found = find_local(slide.layers, layer_id, point);
  if (!found) return std::nullopt;
  const auto& [layer, local] = *found;
  const std::array<float, 4> box{0, 0, layer->transform.size.x, layer->transform.size.y};
  gpu::Texture texture;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::array<float, 4> rect = box;
  std::array<float, 4> range{0, 0, 1, 1};
  bool tiled = false;
  bool premultiplied = false;
  gpu::TextureView view;
  const auto image_of = [&](deck_model::AssetId asset) {
    const auto image = s.images.find(asset);
    if (image == s.images.end()) return false;
    texture = image->second.texture;
    view = image->second.view;
    width = image->second.width;
    height = image->second.height;
    return true;
  };
  if (const auto* image = std::get_if<LayerKind::Image>(&layer->kind.value)) {
    if (!image_of(image->asset)) return std::nullopt;
    const auto& tiles = layer->image_tiles;
    if (tiles && std::isfinite(tiles->first) && std::isfinite(tiles->second) && tiles->first > 0 &&
        tiles->second > 0) {
      range = {0, 0, tiles->first, tiles->second};
      tiled = true;
    } else {
      std::tie(rect, range) = framed(*layer, width, height, box);
    }
  } else if (const auto* source = std::get_if<LayerKind::Source>(&layer->kind.value)) {
    using Ref = deck_model::SourceRef;
    // Models and test patterns have no picture to pick from, so they give no answer even when a
    // frame is stored for them.
    const bool media = !std::holds_alternative<Ref::Model>(source->source.value) &&
                       !std::holds_alternative<Ref::TestPattern>(source->source.value);
    if (!media) return std::nullopt;
    // A held video shows its poster, so its frames are passed over even when they are there.
    const auto frame = held_video(*layer) ? s.source_frames.end() : s.source_frames.find({slide.id, layer_id});
    if (frame != s.source_frames.end()) {
      texture = frame->second.texture;
      width = frame->second.width;
      height = frame->second.height;
      premultiplied = frame->second.premultiplied;
      view = frame->second.view;
      if (frame->second.rect) {
        rect = *frame->second.rect;
      } else {
        std::tie(rect, range) = framed(*layer, width, height, box);
      }
    } else {
      const auto* video = std::get_if<Ref::Video>(&source->source.value);
      if (!video || !video->poster || !image_of(*video->poster)) return std::nullopt;
      std::tie(rect, range) = framed(*layer, width, height, box);
    }
  } else {
    return std::nullopt;
  }
  // Position within the drawn rect, from 0 to 1. A rect without width or height divides by zero
  // and is caught by the finite test below, and points outside the rect give no answer.
  const float bx = (local.x - rect[0]) / (rect[2] - rect[0]);
  const float by = (local.y - rect[1]) / (rect[3] - rect[1]);
  if (!std::isfinite(bx) || !std::isfinite(by) || bx < 0 || bx > 1 || by < 0 || by > 1) return std::nullopt;
  // Carries the position into the part of the picture that is shown: halfway across a range of
  // 0.25 to 0.75 gives 0.5.
  float u = range[0] + bx * (range[2] - range[0]);
  float v = range[1] + by * (range[3] - range[1]);
  // Wraps as the repeating sampler does: 2.25 becomes 0.25, and the far edge at 3 becomes 0, the
  // first texel of the next tile.
  if (tiled) {
    u -= std::floor(u);
    v -= std::floor(v);
  }
  // The far edge would lie one past the end: 1.0 of 100 texels gives 100 and is held to 99, while
  // 0.25 gives 25.
  const auto texel = [](float at, std::uint32_t size) {
    const float scaled = std::floor(at * static_cast<float>(size));
    return static_cast<std::uint32_t>(std::clamp(scaled, 0.0F, static_cast<float>(size - 1)));
  };
  return MediaTexel{texture, texel(u, width), texel(v, height), premultiplied, view};
}

// Creates and fills a texture without touching a compositor; the result takes part in drawing once
// it is passed to set_slide_external or set_source_frame.
gpu::Result<ExternalTexture> upload_external(const gpu::Device& device, const gpu::Queue& queue, std::uint32_t width,
                                             std::uint32_t height, std::span<const std::uint8_t> bytes,
                                             std::uint64_t generation, std::optional<std::array<float, 4>> rect) {
  const std::uint32_t max_side = device.limits().max_texture_dimension_2d;
  if (width < 1 || height < 1 || width > max_side || height > max_side)
    return std::unexpected(error("picture size " + std::to_string(width) + " x " + std::to_string(height) +
                                 " is outside 1 to " + std::to_string(max_side)));
  if (bytes.size() != std::uint64_t{width} * height * 4)
    return std::unexpected(error("picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                 " needs " + std::to_string(std::uint64_t{width} * height * 4) + " bytes, got " +
                                 std::to_string(bytes.size())));
  // The rect goes straight into quad positions, so values that are not finite are refused here.
  if (rect && !std::ranges::all_of(*rect, [](float v) { return std::isfinite(v); }))
    return std::unexpected(error("picture rect is not finite"));
  gpu::TextureDescriptor d;
  d.label = "deck-comp external";
  d.size = {width, height, 1};
  d.format = gpu::TextureFormat::Rgba8Unorm;
  d.usage = gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  d.view_formats = {gpu::TextureFormat::Rgba8UnormSrgb};
  auto texture = device.create_texture(d);
  if (!texture) return std::unexpected(texture.error());
  if (auto written = queue.write_texture({*texture}, bytes, {0, width * 4, height}, {width, height, 1}); !written)
    return std::unexpected(written.error());
  gpu::TextureViewDescriptor view_d;
  view_d.label = "deck-comp external";
  // The texture stores plain bytes and this view decodes them from sRGB when sampled, so the
  // shader works on linear colour while copies still see the stored bytes.
  view_d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  auto view = texture->create_view(view_d);
  if (!view) return std::unexpected(view.error());
  // The last value marks the colour as not premultiplied, which makes content_draws use mode 3 for
  // it.
  return ExternalTexture{*texture, *view, width, height, gpu::TextureFormat::Rgba8UnormSrgb, generation, rect, false};
}

gpu::Result<gpu::RenderPipeline> Compositor::pipeline(const gpu::Device& device, gpu::TextureFormat format,
                                                      BlendVariant variant, QuadFamily family) {
  (void)device;
  return state_->pipeline(format, variant, family);
}

// The choice is not part of the composite key, so a slide that is already drawn changes only at
// its next real composite.
void Compositor::set_fragment_entries(FragmentEntries entries) { state_->entries = entries; }

// The counters are reset by begin_frame, so they have to be read before the next frame starts.
const CompStats& Compositor::stats() const { return state_->stats; }
// Holds the messages of the last composite that drew; one that was skipped leaves them in place.
const std::vector<std::string>& Compositor::warnings() const { return state_->warnings; }
deck_effects::gpu::TexturePool& Compositor::pool() { return state_->pool; }

}  // namespace compositor
}  // namespace deck_comp
