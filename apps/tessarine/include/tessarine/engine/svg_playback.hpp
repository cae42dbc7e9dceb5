// Animated SVG pictures while presenting: every visible picture layer of
// the slide being composited whose picture carries SMIL animation keeps a
// clock, is rasterised at that clock's time (on the background compute
// pool, or at once for automated runs) and is pointed at the latest frame
// image instead of the still picture. Outside presentations nothing
// animates.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_runtime/assets.hpp"
#include "ecs/task.hpp"

namespace tsr_blocks {
class Block;
}
namespace tsr_svg::animation {
class Animation;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::engine {
class Engine;
struct PresentedSlide;
}  // namespace tessarine::engine

namespace tessarine::engine::svg_playback {

using SlideImages = deck_runtime::assets::ResolvedSlideImages;

// A rasterised frame: RGBA rows, top to bottom.
struct Rendered {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
using Pending = ecs::Task<std::optional<Rendered>>;

// One playback of one slide's picture layer.
struct Frame {
  bool shown = false;
  double shown_time = 0.0;
  deck_model::AssetId source;
  deck_model::AssetId image;  // the frame image in the slide image list
  double elapsed = 0.0;
  std::optional<Pending> pending;
  double pending_time = 0.0;
  float pending_scale = 0.0F;
  float shown_scale = 0.0F;

  // Puts the pixels in the list under `image`.
  void show(Rendered result, SlideImages& list, bool& changed, double time, float scale);
};

// The frame image id of a slide's layer: the same in every presentation.
deck_model::AssetId frame_image(deck_model::SlideId slide, deck_model::LayerId layer);

class SvgPlayback {
 public:
  std::map<deck_model::AssetId, std::shared_ptr<const tsr_svg::animation::Animation>> animations;
  std::map<std::pair<deck_model::SlideId, deck_model::LayerId>, Frame> frames;
  bool synchronous = false;   // rasterise on the spot instead of on the pool
  std::uint64_t renders = 0;  // frames rasterised or started so far

  // The document's animated SVG pictures, by their asset ids.
  static SvgPlayback load(const Engine& engine, const state::Studio& studio,
                          std::span<const tsr_blocks::Block> blocks);

  // Advances the players of `slide`'s picture layers by `dt` seconds and
  // points those layers at their latest frames.
  void apply(deck_model::Slide& slide, const PresentedSlide& presented, const state::Studio& studio,
             SlideImages& list, bool& changed, double dt);
  // The slide's players start again from 0.
  void restart(deck_model::SlideId slide);
  // Keeps only the players of `slide` (none: every player goes), taking
  // the frame images of the others out of the list.
  void retain_slide(std::optional<deck_model::SlideId> slide, SlideImages& list, bool& changed);

 private:
  void layers(std::vector<deck_model::Layer>& layers, const PresentedSlide& presented,
              const state::Studio& studio, SlideImages& list, bool& changed, float sx, float sy,
              double dt);
};

// The asset ids of the animated SVG pictures the document embeds.
std::set<deck_model::AssetId> animated_svgs(const Engine& engine, const state::Studio& studio,
                                            std::span<const tsr_blocks::Block> blocks);

}  // namespace tessarine::engine::svg_playback
