// Animated SVG pictures while presenting.
#include "tessarine/engine/svg_playback.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "deck_comp/compositor.hpp"
#include "deck_model/hash.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_svg/animation.hpp"
#include "tsr_svg/svg.hpp"

namespace tessarine::engine::svg_playback {

namespace {

using Animation = tsr_svg::animation::Animation;

// A frame of up to this many pixels is drawn for a playing picture.
constexpr float kPixelBudget = 2'400'000.0F;

// Compares the last four characters with ASCII letters lowered, so "Logo.SVG" passes. The length
// test must come first: size() - 4 is unsigned and would wrap for a shorter name.
bool svg_name(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  std::ranges::transform(tail, tail.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return tail == ".svg";
}

// Distinct SVG picture names the blocks embed, in first-seen order.
std::vector<std::string> svg_names(std::span<const tsr_blocks::Block> blocks) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& path) {
    // Dropping repeats here means a picture embedded several times is read and parsed once.
    if (svg_name(path) && std::ranges::find(names, path) == names.end()) names.push_back(path);
  };
  for (const auto& block : blocks) {
    for (const auto& embed : block.embeds) {
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value))
        add(image->path);
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value))
        add(image->path);
    }
  }
  return names;
}

// Reads and parses each distinct SVG and hands found the image id with the animation. A file that
// can't be had, or that yields no animation, is skipped without an error. Both load and
// animated_svgs go through here, so they agree on which pictures are animated.
template <class F>
void each_animation(const Engine& engine, const state::Studio& studio,
                    std::span<const tsr_blocks::Block> blocks, F&& found) {
  for (const auto& name : svg_names(blocks)) {
    const auto bytes = image_file(studio, name);
    if (!bytes) continue;
    // This only views the bytes, which live until the end of this pass of the loop.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto animation = Animation::read(text);
    if (!animation) continue;
    found(engine.image_id(name), std::move(*animation));
  }
}

// Takes all it needs as arguments and touches no playback state, so layers can also run it on the
// task pool.
std::optional<Rendered> render(const Animation& animation, bool once, double t, float scale) {
  auto picture = animation.render(once, t, scale);
  if (!picture) return std::nullopt;
  return Rendered{picture->width, picture->height, std::move(picture->bytes)};
}

// Exactly "once" plays once; any other value (or none) loops.
bool plays_once(const state::Studio& studio, const PresentedSlide& presented,
                deck_model::LayerId layer) {
  const auto* element = presented.map.element_of(layer);
  if (element == nullptr) return false;
  const auto& slides = studio->deck.slides;
  // An index past the end of the deck gives a null slide instead of reading outside the list.
  const tsr_model::deck::Slide* slide =
      presented.index < slides.size() ? &slides[presented.index] : nullptr;
  const auto value = tsr_deck::element_style_value(studio->props, slide, element->id, "playback");
  const auto text = value ? value->as_str() : std::nullopt;
  // The match is exact and needs a text value, so "Once" loops.
  return value && value->is_text() && text == "once";
}

}  // namespace

// The id is hashed from slide and layer, not from the picture. Each new frame therefore replaces
// the last under one id, and two layers with the same SVG can show different moments.
deck_model::AssetId frame_image(deck_model::SlideId slide, deck_model::LayerId layer) {
  const std::string text = "tsr-svg-playback:" + slide.debug() + ":" + layer.debug();
  return deck_model::AssetId::from_u128(deck_model::hash::stable_id(text));
}

// Records the time and scale the pixels were drawn for, which for a background render may lie
// behind the present ones. The comparison in layers relies on these to see that a newer picture is
// needed.
void Frame::show(Rendered result, SlideImages& list, bool& changed, double time, float scale) {
  list.images.insert_or_assign(image, deck_comp::ImageData::srgb(image, result.width, result.height,
                                                                 std::move(result.pixels)));
  changed = true;
  shown = true;
  shown_time = time;
  shown_scale = scale;
}

SvgPlayback SvgPlayback::load(const Engine& engine, const state::Studio& studio,
                              std::span<const tsr_blocks::Block> blocks) {
  SvgPlayback playback;
  each_animation(engine, studio, blocks, [&](deck_model::AssetId id, Animation animation) {
    // Held by shared pointer so a running task can keep its animation alive by itself.
    playback.animations.insert_or_assign(id,
                                         std::make_shared<const Animation>(std::move(animation)));
  });
  return playback;
}

std::set<deck_model::AssetId> animated_svgs(const Engine& engine, const state::Studio& studio,
                                            std::span<const tsr_blocks::Block> blocks) {
  std::set<deck_model::AssetId> ids;
  each_animation(engine, studio, blocks,
                 [&](deck_model::AssetId id, const Animation&) { ids.insert(id); });
  return ids;
}

// Points animated image layers at their current frame and moves their clocks on by dt. Give it a
// slide that still has its original assets, since those are the keys into animations.
void SvgPlayback::apply(deck_model::Slide& slide, const PresentedSlide& presented,
                        const state::Studio& studio, SlideImages& list, bool& changed, double dt) {
  if (animations.empty()) return;
  layers(slide.layers, presented, studio, list, changed, 1.0F, 1.0F, dt);
}

void SvgPlayback::layers(std::vector<deck_model::Layer>& list_of, const PresentedSlide& presented,
                         const state::Studio& studio, SlideImages& list, bool& changed, float sx,
                         float sy, double dt) {
  for (auto& layer : list_of) {
    // A hidden or fully transparent layer is passed over with everything inside it, so its clock
    // stands still until it shows again.
    if (!layer.visible || !(layer.opacity > 0.0F)) continue;
    // Group scales multiply on the way down: a group at -2 inside one at 0.5 gives its pictures a
    // factor of 1.
    if (auto* group = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value)) {
      // A mirrored group draws its picture at the same size.
      layers(group->layers, presented, studio, list, changed,
             sx * std::abs(layer.transform.scale.x), sy * std::abs(layer.transform.scale.y), dt);
      continue;
    }
    auto* image = std::get_if<deck_model::LayerKind::Image>(&layer.kind.value);
    if (image == nullptr) continue;
    const auto found = animations.find(image->asset);
    if (found == animations.end()) continue;
    const std::shared_ptr<const Animation> animation = found->second;
    const auto [w, h] = animation->size();
    const deck_model::Vec2 own{w, h};
    // The drawing scale follows the size shown on the slide, with the pixel budget as a limit.
    const float scale =
        tsr_svg::raster_scale(own, tsr_svg::shown_size(layer, {sx, sy}, own), kPixelBudget);

    auto [it, fresh] = frames.try_emplace({presented.id, layer.id});
    Frame& frame = it->second;
    if (fresh) frame.image = frame_image(presented.id, layer.id);
    // When the layer's picture is swapped, its clock starts again and any render under way is
    // dropped, so the old picture can't appear late.
    if (frame.source != image->asset) {
      frame.source = image->asset;
      frame.elapsed = 0.0;
      frame.shown = false;
      frame.pending.reset();
    }
    const bool once = plays_once(studio, presented, layer.id);
    // The time is sampled before the clock advances, so playback starts at 0: with a dt of 0.02
    // the passes sample 0, 0.02 and 0.04.
    const double t = animation->sample(once, frame.elapsed);
    frame.elapsed += dt;

    if (frame.pending) {
      auto polled = frame.pending->poll();
      if (!polled.pending()) {
        // Cleared before the test below, so a new render can start in this same pass. If the
        // finished one gave no picture, the previous frame stays up.
        frame.pending.reset();
        if (polled.ready() && *polled.value)
          frame.show(std::move(**polled.value), list, changed, frame.pending_time,
                     frame.pending_scale);
      }
    }
    // Nothing is drawn while time and scale both match the shown picture, as when sample keeps
    // returning the same time.
    if (!frame.shown || frame.shown_time != t || frame.shown_scale != scale) {
      if (synchronous) {
        renders += 1;
        if (auto result = render(*animation, once, t, scale))
          frame.show(std::move(*result), list, changed, t, scale);
      } else if (!frame.pending) {
        renders += 1;
        // At most one render per layer is under way. Times that pass meanwhile are skipped, not
        // queued, so a slow picture loses frames but doesn't fall further behind. The captures are
        // copies, so the task doesn't depend on this object.
        frame.pending = ecs::compute_task_pool().spawn(
            [animation, once, t, scale]() { return render(*animation, once, t, scale); });
        frame.pending_time = t;
        frame.pending_scale = scale;
      }
    }
    // Until a first frame is ready the layer keeps its original asset.
    if (frame.shown) image->asset = frame.image;
  }
}

// Sets every frame of the slide back to time 0. Pending renders are dropped so that one from the
// earlier run can't show after the restart.
void SvgPlayback::restart(deck_model::SlideId slide) {
  for (auto& [key, frame] : frames) {
    if (key.first != slide) continue;
    frame.elapsed = 0.0;
    frame.shown = false;
    frame.pending.reset();
  }
}

// Keeps the frames of the given slide and drops the others with their images; with no slide given,
// all go. The changed flag is set only if something was dropped.
void SvgPlayback::retain_slide(std::optional<deck_model::SlideId> slide, SlideImages& list,
                               bool& changed) {
  for (auto it = frames.begin(); it != frames.end();) {
    if (slide && it->first.first == *slide) {
      ++it;
      continue;
    }
    list.images.erase(it->second.image);
    changed = true;
    // erase returns the next entry, so the loop must not step forward itself here.
    it = frames.erase(it);
  }
}

}  // namespace tessarine::engine::svg_playback
