/*
 * Rasterizes shape and text layers to pixels and caches the results across frames. Two maps share
 * the rasters: entries_ is keyed by content and scale, so identical layers share one raster, while
 * slots_ remembers what each slide and layer pair last showed. When a frame's render budget is
 * spent, a slot's raster at an older scale can stand in. begin_frame starts a frame by resetting
 * the counters and trimming the cache; feed_slide then asks for each layer's raster and passes the
 * changed ones to a sink. Code that changes either map must bump edits_, because held() caches its
 * totals by that number.
 */
#include "deck_text/vector_raster.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>
#include <unordered_set>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "deck_text/extrude_layers.hpp"
#include "deck_model/layer.hpp"
#include "deck_text/density.hpp"
#include "deck_text/draw.hpp"
#include "deck_text/vector_shape.hpp"

namespace deck_text {
namespace {

void write_u64(deck_model::hash::SipHasher13& h, uint64_t v) {
  uint8_t b[8];
  // Least significant byte first, whatever the host's byte order, so a value hashes the same
  // everywhere.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  h.write(std::span<const uint8_t>(b, 8));
}

void write_f32(deck_model::hash::SipHasher13& h, float f) {
  // Hashes the bit pattern, not the value: 0.0 and -0.0 give different keys.
  const uint32_t v = std::bit_cast<uint32_t>(f);
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  h.write(std::span<const uint8_t>(b, 4));
}

}  // namespace

size_t VectorRasterizer::SlotKeyHash::operator()(
    const std::pair<deck_model::SlideId, deck_model::LayerId>& k) const {
  const size_t a = std::hash<deck_model::SlideId>{}(k.first);
  const size_t b = std::hash<deck_model::LayerId>{}(k.second);
  // The shifts make the mix depend on order, so swapping the two hashes normally gives another
  // result.
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

VectorRasterizer::VectorRasterizer(Fonts fonts)
    : fonts_(std::move(fonts)), renderer_(std::make_unique<SceneRenderer>()) {}
VectorRasterizer::~VectorRasterizer() = default;
VectorRasterizer::VectorRasterizer(VectorRasterizer&&) noexcept = default;
VectorRasterizer& VectorRasterizer::operator=(VectorRasterizer&&) noexcept = default;

void VectorRasterizer::warn(std::string message) {
  // Each distinct message is kept once, so a problem that recurs every frame does not grow the
  // list.
  if (std::find(warnings_.begin(), warnings_.end(), message) == warnings_.end()) {
    warnings_.push_back(std::move(message));
  }
}

void VectorRasterizer::begin_frame() {
  pixels_rendered = 0;
  rasters_rendered = 0;
  cache_hits = 0;
  stale_reuses = 0;
  render_cost = 0;
  ++frame;
  uint64_t total = 0;
  // The limit counts pixels, not bytes. The sum is 64-bit because each product is widened before
  // multiplying.
  for (const auto& [key, e] : entries_) total += uint64_t{e.raster.width} * e.raster.height;
  if (total <= cache_limit) return;
  std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> items;
  items.reserve(entries_.size());
  for (const auto& [key, e] : entries_) {
    // last_used comes first in the tuple, so sorting puts the least recently used entries in
    // front.
    items.emplace_back(e.last_used, key, uint64_t{e.raster.width} * e.raster.height);
  }
  std::sort(items.begin(), items.end());
  uint64_t excess = total - cache_limit;
  for (const auto& [last_used, key, pixels] : items) {
    // What the frame just finished used stays, even above the limit.
    if (excess == 0 || last_used + 1 >= frame) break;
    // Only the content entry goes. A slot that shows the same raster keeps sharing its pixels.
    entries_.erase(key);
    ++edits_;
    excess -= std::min(excess, pixels);
  }
}

std::optional<Raster> VectorRasterizer::raster(deck_model::SlideId slide, const deck_model::Layer& layer,
                                               float scale) {
  const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&layer.kind.value);
  const bool text = std::holds_alternative<deck_model::LayerKind::Text>(layer.kind.value);
  if (shape == nullptr && !text) return std::nullopt;

  deck_model::hash::SipHasher13 gh;
  // The geometry hash leaves out the scale, which is what lets a slot tell a mere zoom from a real
  // change. Neither hash includes the slide or layer id, so equal layers on different slides meet
  // in one entry.
  write_u64(gh, deck_model::hash::content_hash(layer.kind));
  write_f32(gh, layer.transform.size.x);
  write_f32(gh, layer.transform.size.y);
  const uint64_t geometry_hash = gh.finish();
  deck_model::hash::SipHasher13 ch;
  write_u64(ch, geometry_hash);
  write_f32(ch, scale);
  const uint64_t content_key = ch.finish();
  const auto slot_key = std::make_pair(slide, layer.id);

  if (auto it = entries_.find(content_key); it != entries_.end()) {
    it->second.last_used = frame;
    ++cache_hits;
    // A hit also updates the slot, so a later over-budget call falls back to this raster and not
    // to an older one.
    slots_.insert_or_assign(slot_key, Slot{geometry_hash, content_key, it->second.raster});
    ++edits_;
    return it->second.raster;
  }
  // Applies only when the slot holds the same geometry at another scale. A new or edited layer is
  // drawn even over budget, since there is no correct older picture of it. Without a render_budget
  // there is no fallback at all.
  if (auto it = slots_.find(slot_key); it != slots_.end() && it->second.geometry_hash == geometry_hash &&
                                       it->second.content_key != content_key && render_budget &&
                                       render_cost >= *render_budget) {
    // Only the scale changed and this frame's budget is spent: keep showing
    // the previous scale and let the caller ask again next frame.
    ++stale_reuses;
    return it->second.raster;
  }

  const float w = layer.transform.size.x, h = layer.transform.size.y;
  scene_.reset();
  std::optional<flow::TextLayout> laid_out;
  RasterRect bounds;
  if (shape != nullptr) {
    bounds = shape_raster_bounds(shape->shape, w, h);
  } else {
    const auto& block = std::get<deck_model::LayerKind::Text>(layer.kind.value).text;
    laid_out = fonts_.layout_in_box(block, w, h);
    bounds = text_raster_bounds(*laid_out, block, w, h);
  }
  const RasterPixels px = raster_pixels(bounds, scale);
  const double s = px.scale;
  // Moves the top left corner of the bounds to pixel 0,0. With x0 = -4 and scale 2, x = -4 lands
  // on 2 * -4 + 8 = 0. The scale is the one raster_pixels settled on, not the one requested.
  const geometry::Affine t{{s, 0.0, 0.0, s, -bounds.x0 * s, -bounds.y0 * s}};
  if (shape != nullptr) {
    draw_shape(scene_, shape->shape, t, w, h);
  } else {
    draw_layout(scene_, *laid_out, t);
  }
  auto pixels = renderer_->render(scene_, px.width, px.height);
  // A failure leaves both maps and the counters alone, so the next call tries again.
  if (!pixels) {
    warn("a raster could not be drawn");
    return std::nullopt;
  }
  if (renderer_->drew_uncoloured_layers()) warn("COLR glyph colour is not drawn yet");
  // Each render takes a new id. feed_slide uses it as the generation that tells the sink whether
  // its copy is current.
  Raster r{bounds, ++next_raster_id_, std::make_shared<const Pixels>(std::move(*pixels)), px.width,
           px.height};
  ++rasters_rendered;
  const uint64_t area = uint64_t{px.width} * px.height;
  pixels_rendered += area;
  // The fixed overhead makes many tiny rasters use up the budget too.
  render_cost += area + kRenderOverhead;
  entries_.insert_or_assign(content_key, Entry{frame, r});
  slots_.insert_or_assign(slot_key, Slot{geometry_hash, content_key, r});
  ++edits_;
  return r;
}

std::pair<uint32_t, uint64_t> VectorRasterizer::held() const {
  if (held_ && held_->first == edits_) return held_->second;
  std::unordered_set<uint64_t> seen;
  uint32_t count = 0;
  uint64_t bytes = 0;
  auto visit = [&](const Raster& r) {
    // An entry and several slots can share one raster, so it is counted by id: a 100 by 50 raster
    // held three times is one raster of 20000 bytes.
    if (seen.insert(r.id).second) {
      ++count;
      bytes += uint64_t{r.width} * r.height * 4;
    }
  };
  for (const auto& [k, e] : entries_) visit(e.raster);
  for (const auto& [k, s] : slots_) visit(s.raster);
  held_ = std::pair{edits_, std::pair{count, bytes}};
  return {count, bytes};
}

void VectorRasterizer::retain(const std::function<bool(deck_model::SlideId)>& keep) {
  // Drops slots only. Content entries stay until begin_frame evicts them, so a slide that comes
  // back may still hit the cache.
  std::erase_if(slots_, [&](const auto& kv) { return !keep(kv.first.first); });
  ++edits_;
}

void VectorRasterizer::replace_fonts(Fonts fonts) {
  fonts_ = std::move(fonts);
  // The renderer's faces hold the old fonts' bytes.
  renderer_ = std::make_unique<SceneRenderer>();
  // The keys know nothing of fonts, so old text rasters would still match and must go.
  entries_.clear();
  slots_.clear();
  ++edits_;
  ++font_generation;
}

bool feed_slide(VectorRasterizer& rasterizer, RasterSink& sink, const deck_model::Slide& slide, float density) {
  // The counter is compared at the end: false means at least one layer is shown at an older scale
  // and the slide should be fed again.
  const uint32_t stale = rasterizer.stale_reuses;
  for (const auto& [layer_id, d] : deck_comp::density::layer_densities(slide, density)) {
    const deck_model::Layer* layer = slide.find_layer(layer_id);
    if (layer == nullptr) continue;
    auto r = rasterizer.raster(slide.id, *layer, deck_comp::density::quantize_density(d));
    if (!r) continue;
    const auto held = sink.slide_external_generation(slide.id, layer_id);
    // The sink already holds this very raster, so the upload is skipped.
    if (held && *held == r->id) continue;
    sink.set_slide_external(slide.id, layer_id, *r, r->id, r->rect);
  }
  if (auto* meshes = sink.mesh_sink())
    extrude::feed_meshes(slide, slide.layers, *meshes, rasterizer.fonts(), rasterizer.font_generation);
  return rasterizer.stale_reuses == stale;
}

}  // namespace deck_text
