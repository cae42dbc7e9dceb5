// Small engine routines for the editor's views: the still of a slide with
// every build done, the editor look of window-capture sources, live slide
// thumbnails, the selection handles of an outline, the deck's whole-frame
// effects for a camera or a deck, and the test that every visible slide
// surface has its composited image.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/layer.hpp"
#include "deck_runtime/final_fx.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "ui/paint.hpp"

namespace tsr_deck {
struct SlideMap;
}
namespace tsr_model::props {
class Props;
}
namespace tsr_model::anim {
struct Step;
}

namespace tessarine::engine {

class Engine;

// The slide as it looks once every build has run: a copy with its code
// walkthroughs at their last moment and no procedural time.
deck_model::Slide completed_still(const deck_model::Slide& slide, const tsr_deck::SlideMap& map,
                                  std::span<const tsr_model::anim::Step> steps);

// Window captures are still in the editor and greyed (saturation -45)
// unless their element sets "live-in-editor" in the "appWindow" scope;
// groups are searched too.
void preview_windows(std::vector<deck_model::Layer>& layers, const tsr_deck::SlideMap& map,
                     const tsr_model::props::Props& store);

// The render-target image of each slide's live thumbnail, by slide id, so a
// thumbnail drawn again at the same size reuses its image.
struct ThumbnailImages {
  static constexpr const char* ecs_type_name = "tessarine::engine::ThumbnailImages";
  std::unordered_map<deck_model::SlideId, render3d::Handle<render3d::Image>> images;
};

// Lets go of the thumbnail images that no slide surface shows any more
// (rows scrolled away, cells gone), removing their render targets, so the
// table holds what is mounted, not every slide ever seen. Runs after the
// systems that spawn thumbnails again in the same frame, which keeps an
// image across a rebuild.
void drop_unshown_thumbnails(ecs::World& world);

// Spawns one live thumbnail of the slide under `parent`: a node `width`
// logical px wide at 16:9, showing a slide surface at width x scale / 1920.
ecs::Entity thumbnail(ecs::World& world, ecs::Entity parent, const deck_model::Slide& slide,
                      float width, float scale);

// The selection handles of an outline box `width` x `height` px, as
// children of `parent`: eight pickable 7 px squares just outside its
// corners and edge middles, then the rotation stem and its round knob above
// the top edge.
void spawn_handles(ecs::World& world, ecs::Entity parent, float width, float height);

// The deck's whole-frame effects with the engine's pictures, for a camera
// frame of 1920 x 1080.
deck_runtime::final_fx::FinalEffects final_camera_effects(const Engine& engine,
                                                          const tsr_model::props::Props& props);
// The slide with the effects appended to its effect list, after its own.
deck_model::Slide with_final_effects(deck_model::Slide slide,
                                     std::span<const deck_model::EffectInstance> effects);

// True when every one of these entities that has a slide surface shows a
// complete composite of its current image, made for the surface's slide
// size and density, with no density change pending.
bool surfaces_settled(ecs::World& world, std::span<const ecs::Entity> visible);
// The running presentation's surfaces the current cue shows (all of them
// before it plays), and how many presentation cameras exist: a capture of
// the presentation waits for one camera and these surfaces settled.
std::vector<ecs::Entity> visible_present_surfaces(ecs::World& world);
std::size_t present_cameras(ecs::World& world);

// The full-window backdrop (token 0, above everything else) that an
// offscreen capture shows while it works: a centred column holding the
// 640 x 360 picture of `image`, to which the caller adds its own lines.
struct CaptureOverlay {
  ecs::Entity root;
  ecs::Entity picture;
};
CaptureOverlay spawn_capture_overlay(ecs::World& world, ui::ImageNode image);

}  // namespace tessarine::engine
