// Model stills and published frames: the process's cache of read-back
// renders for export, the map of rendered images the compositor binds, and
// the one-line description of each view.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "common/quote.hpp"
#include "deck_comp/compositor.hpp"
#include "deck_model/hash.hpp"
#include "deck_runtime/model_views.hpp"

namespace deck_runtime::model_views {

namespace {

// Bytes go in lowest first whatever the machine's own order, so equal values hash alike
// everywhere.
void write_u32(deck_model::hash::SipHasher13& h, std::uint32_t v) {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  h.write(std::span<const std::uint8_t>(b, 4));
}

void write_u128(deck_model::hash::SipHasher13& h, deck_model::u128 v) {
  std::uint8_t b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  h.write(std::span<const std::uint8_t>(b, 16));
}

// The shortest decimal that reads back to the same float, never with an
// exponent.
std::string shortest(float v) {
  // Large enough for every finite float in fixed notation, even the smallest, where some forty
  // zeros follow the point.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc{}) return "?";
  return std::string(buf, end);
}

std::string fixed2(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}

// Keeps the labels in describe() short; different ids can share the same low bits, so the result
// is not a unique name.
std::uint32_t low32(deck_model::u128 v) { return static_cast<std::uint32_t>(v); }

}  // namespace

std::uint64_t key(AssetId asset, const deck_model::ModelView& view, std::uint32_t width,
                  std::uint32_t height) {
  deck_model::hash::SipHasher13 h(0, 0);
  write_u128(h, asset.as_u128());
  write_u32(h, std::bit_cast<std::uint32_t>(view.yaw));
  write_u32(h, std::bit_cast<std::uint32_t>(view.pitch));
  write_u32(h, std::bit_cast<std::uint32_t>(view.zoom));
  // The leading 1 or 0 separates an empty clip name from no clip, and the length keeps the name's
  // bytes from running into the size that follows.
  if (view.clip) {
    write_u32(h, 1);
    write_u32(h, static_cast<std::uint32_t>(view.clip->size()));
    h.write(*view.clip);
  } else {
    write_u32(h, 0);
  }
  write_u32(h, width);
  write_u32(h, height);
  return h.finish();
}

std::uint64_t still_key(AssetId asset, const deck_model::ModelView& view, float width,
                        float height) {
  // Sizes in floats are first turned into pixels, so a lookup finds a still only if it was stored
  // with the same pixel size.
  const auto [w, h] = still_size(width, height);
  return key(asset, view, w, h);
}

std::uint64_t Want::still_key() const { return key(asset, view, width, height); }

// Stamps the still as newest and binds the layer to it. The layer's former still loses that
// binding and is dropped by the trim, unless it is wanted or another layer is bound to it.
void Stills::insert(ViewKey layer, std::uint64_t k, Still still, std::uint64_t budget) {
  ++counter;
  entries.insert_or_assign(k, std::pair{std::move(still), counter});
  bound.insert_or_assign(layer, k);
  trim(budget);
}

// Works in three steps: drop what is neither wanted nor bound, evict the oldest of the rest down
// to the budget, then clear bindings to stills that are gone.
void Stills::trim(std::uint64_t budget) {
  std::set<std::uint64_t> in_use;
  for (const auto& [layer, k] : bound) in_use.insert(k);
  std::erase_if(entries, [&](const auto& e) {
    return !wanted.contains(e.first) && !in_use.contains(e.first);
  });
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> candidates;
  std::uint64_t total = 0;
  for (const auto& [k, entry] : entries) {
    // Wanted stills are neither counted nor evicted, so the cache as a whole can exceed the
    // budget.
    if (wanted.contains(k)) continue;
    const std::uint64_t size = entry.first.pixels ? entry.first.pixels->size() : 0;
    candidates.emplace_back(entry.second, k, size);
    total += size;
  }
  // The stamp comes first in the tuple, so the oldest go first. With sizes 60, 50 and 40 from
  // oldest to newest and a budget of 100, dropping the 60 leaves 90 and the loop stops.
  std::sort(candidates.begin(), candidates.end());
  for (const auto& [stamp, k, size] : candidates) {
    if (total <= budget) break;
    entries.erase(k);
    total -= size;
  }
  std::erase_if(bound, [&](const auto& b) { return !entries.contains(b.second); });
}

StillCache& STILLS() {
  static StillCache cache;
  return cache;
}

// Takes a snapshot under the lock. The pixels are held by shared pointers, so only the pointers
// are copied, and a later trim does not free pixels the snapshot still holds.
std::map<std::uint64_t, Still> stills() {
  auto& cache = STILLS();
  std::lock_guard lock(cache.mutex);
  std::map<std::uint64_t, Still> out;
  for (const auto& [k, entry] : cache.stills.entries) out.emplace(k, entry.first);
  return out;
}

// Builds the frames of all views afresh and puts them in place only if something differs from the
// last published map.
void publish_frames(ecs::World& world) {
  const auto* mv = world.get_resource<ModelViews>();
  if (!mv || !world.contains_resource<ModelFrames>()) return;
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  const auto texture = [&](render3d::Handle<render3d::Image> image) {
    return images ? render3d::render_target_texture(*images, image).value_or(gpu::Texture{})
                  : gpu::Texture{};
  };
  std::map<SlideId, std::vector<ModelFrame>> next;
  for (const auto& [k, view] : mv->views) {
    const View* shown = &view;
    // A view that has not drawn yet borrows the image of another view that wants exactly the same;
    // if there is none, it is left out.
    if (view.generation == 0) {
      shown = nullptr;
      for (const auto& [other_key, other] : mv->views)
        if (other.generation != 0 && other.want == view.want) {
          shown = &other;
          break;
        }
      if (!shown) continue;
    }
    next[k.first].push_back(
        ModelFrame{shown->image.id, k.second, shown->generation, texture(shown->image)});
  }
  if (*world.get_resource<ModelFrames>()->frames == next) return;
  // The map is replaced and never edited, so whoever holds the old pointer keeps a consistent set.
  world.resource_mut<ModelFrames>()->get().frames =
      std::make_shared<const std::map<SlideId, std::vector<ModelFrame>>>(std::move(next));
}

// Hands the compositor the slide's frames that it does not have yet. A slide without frames
// changes nothing, and neither does a frame without a texture.
void bind(deck_comp::compositor::Compositor& compositor, SlideId slide, const ModelFrames& frames) {
  const auto it = frames.frames->find(slide);
  if (it == frames.frames->end()) return;
  for (const ModelFrame& frame : it->second) {
    // The same tagged number is compared here and stored below; if the two differed, the frame
    // would be bound again on every call.
    const std::uint64_t tagged = frame.generation | kGenerationTag;
    if (compositor.source_frame_generation(slide, frame.layer) == tagged) continue;
    if (!frame.texture.impl) continue;
    auto view = frame.texture.create_view();
    if (!view) continue;
    deck_comp::compositor::ExternalTexture external;
    external.texture = frame.texture;
    external.view = *view;
    external.width = frame.texture.width();
    external.height = frame.texture.height();
    external.format = frame.texture.format();
    external.generation = tagged;
    // The rig renders premultiplied colour over a transparent background.
    external.premultiplied = true;
    compositor.set_source_frame(slide, frame.layer, std::move(external));
  }
}

// Gives one line per view, with the file's state first and the view's own error near the end.
std::vector<std::string> describe(const ModelViews& views) {
  std::vector<std::string> lines;
  for (const auto& [k, view] : views.views) {
    const auto f = views.files.find(view.want.asset);
    std::string status;
    bool failed = false;
    if (f == views.files.end()) {
      status = "waiting for its file";
    } else {
      const auto& state = f->second.state.value;
      if (std::holds_alternative<FileState::Reading>(state)) status = "reading";
      if (std::holds_alternative<FileState::Loading>(state)) status = "loading";
      if (std::holds_alternative<FileState::Loaded>(state)) status = "loaded";
      if (const auto* text = f->second.state.failed()) {
        status = "failed: " + *text;
        failed = true;
      }
    }
    // Once the model is measured and ready, this replaces the file's state, but never hides a
    // failure.
    if (!view.error && !failed && view.fit && view.ready)
      status = "drawn · radius " + fixed2(view.fit->radius);
    std::string line = "model " + std::to_string(low32(k.first.as_u128())) + "/" +
                       std::to_string(low32(k.second.as_u128())) + " · " + status + " · " +
                       std::to_string(view.want.width) + "x" + std::to_string(view.want.height);
    // Shown only while the image still has a different size from the one wanted.
    if (view.drawn_size[0] != view.want.width || view.drawn_size[1] != view.want.height)
      line += " · drawn at " + std::to_string(view.drawn_size[0]) + "x" +
              std::to_string(view.drawn_size[1]);
    const auto& v = view.want.view;
    line += " · yaw " + shortest(v.yaw) + " pitch " + shortest(v.pitch) + " spin " +
            shortest(v.spin) + " zoom " + fixed2(v.zoom);
    if (view.playing) line += " · playing " + common::debug_quoted(*view.playing);
    if (view.error) line += " · " + *view.error;
    if (view.frames_left > 0 || view.rendered) line += " · rendering";
    lines.push_back(std::move(line));
  }
  // Sorted as text, so "model 10/1" comes before "model 2/1".
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace deck_runtime::model_views
