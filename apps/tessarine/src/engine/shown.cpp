// The live preview's shown slide: the current slide posed at the preview's
// build step, given the fixed preview id, and its slide surface under the
// slide frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "deck_runtime/slides.hpp"
#include "render3d/assets.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/paint.hpp"
#include "window/window.hpp"

namespace tessarine::engine {
namespace {

deck_model::SlideId id_of(std::size_t zeros, std::string_view text) {
  std::array<std::uint8_t, 16> bytes{};
  std::memcpy(bytes.data() + zeros, text.data(), std::min(text.size(), bytes.size() - zeros));
  deck_model::u128 n = 0;
  for (const std::uint8_t b : bytes) n = (n << 8) | b;
  return deck_model::SlideId::from_u128(n);
}

template <class M>
std::vector<ecs::Entity> marked(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
  return out;
}

float window_scale(ecs::World& world) {
  std::vector<float> scales;
  for (auto [e, w] :
       world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    scales.push_back(w.resolution.scale());
  }
  return scales.size() == 1 ? scales.front() : 1.0F;
}

// A render target for the slide at that density; none while the world keeps
// no images.
render3d::Handle<render3d::Image> new_image(ecs::World& world, const deck_model::Slide& slide,
                                            float density) {
  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (images == nullptr) return {};
  return images->add(deck_runtime::slides::slide_image(slide, density));
}

}  // namespace

deck_model::SlideId preview_slide_id() { return id_of(5, "tsr-preview"); }
deck_model::SlideId overflow_slide_id() { return id_of(4, "tsr-overflow"); }

float preview_density(float width, float window_scale) {
  return std::min(width * window_scale / 1920.0F, 4.0F);
}

float overflow_density(float preview, float width, float height) {
  const float side = std::max(width, height);
  const float area = width * height;
  float density = preview;
  if (side > 0) density = std::min(density, 8192.0F / side);
  if (area > 0) density = std::min(density, std::sqrt(16'000'000.0F / area));
  return density;
}

std::optional<deck_model::Slide> shown_slide(Engine& engine, const preview::Playback& playback) {
  if (!engine.current_slide) return std::nullopt;
  const auto& [slide, map] = *engine.current_slide;
  deck_model::Slide shown =
      tsr_deck::pose::pose_builds(slide, map, playback.state(), !playback.video);
  const auto [animate, time] = playback.background();
  shown.set_procedural_time(animate ? std::optional<float>(time) : std::nullopt);
  // The frame a later transition starts from; equal frames are not stored
  // again.
  if (!playback.transition) {
    const std::uint64_t id = map.slide;
    if (!engine.last_frame || engine.last_frame->first != id ||
        !(engine.last_frame->second == shown))
      engine.last_frame = std::pair{id, shown};
  }
  shown.id = preview_slide_id();
  return shown;
}

void update_preview(ecs::World& world) {
  auto* playback = world.get_resource<preview::Playback>();
  auto* engine = world.get_resource<Engine>();
  if (playback == nullptr || engine == nullptr) return;
  // The preview clock runs on even while nothing is drawn.
  const auto* time = world.get_resource<ecs::Time>();
  if (playback->tick(time ? static_cast<float>(time->delta_secs()) : 0.0F))
    playback->stop_transition();

  const auto areas = marked<layout::PreviewArea>(world);
  std::vector<ecs::Entity> frames;
  for (ecs::Entity e : marked<layout::SlideFrame>(world))
    if (!world.has<PreviewSlide>(e) && !world.has<layout::Timeline>(e)) frames.push_back(e);
  if (areas.size() != 1 || frames.size() != 1) return;
  const auto* area = world.get<ui::ComputedNode>(areas.front());
  if (area == nullptr || area->size.x * area->inverse_scale_factor < 20.0F) return;

  auto shown = shown_slide(*engine, *playback);
  if (!shown) return;
  // The drawn size is the slide frame's, laid out by the stage.
  const auto* frame_node = world.get<ui::Node>(frames.front());
  const float w =
      frame_node && frame_node->width.unit == ui::Val::Unit::Px ? frame_node->width.value : 0.0F;
  if (w <= 0) return;
  const float h = w * 1080.0F / 1920.0F;
  const float density = preview_density(w, window_scale(world));
  // While a zoom animates the loop wakes at its deadline, and the existing
  // image is scaled rather than rendered anew at every step.
  std::optional<stage::Instant> zooming;
  if (const auto* stage = world.get_resource<stage::Stage>())
    zooming = stage->pending_zoom(stage::ZoomClock::now(world));
  if (zooming)
    if (auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>())
      deadlines->request(*zooming);
  using deck_runtime::slides::SourcePlayback;
  // Always in editing view while no history version or crop preview is
  // shown; media play live unless the preview rests without its video.
  const SourcePlayback sources =
      !(playback->at_rest && !playback->video) ? SourcePlayback::Live : SourcePlayback::StillVideos;

  const auto existing = marked<PreviewSlide>(world);
  if (existing.empty()) {
    const auto image = new_image(world, *shown, density);
    ui::Node node;
    node.width = ui::Val::px(w);
    node.height = ui::Val::px(h);
    const ecs::Entity e =
        world.spawn(node, deck_runtime::slides::SlideSurface{std::move(*shown), image, density},
                    deck_runtime::slides::SourcePlaybackOf{sources}, PreviewSlide{});
    world.set_parent(e, frames.front());
    return;
  }
  const ecs::Entity e = existing.front();
  if (auto of = world.get_mut<deck_runtime::slides::SourcePlaybackOf>(e);
      of && of->read().value != sources)
    of->get().value = sources;
  if (auto node = world.get_mut<ui::Node>(e)) {
    if (!(node->read().width == ui::Val::px(w)) || !(node->read().height == ui::Val::px(h))) {
      node->get().width = ui::Val::px(w);
      node->get().height = ui::Val::px(h);
    }
  }
  auto surface = world.get_mut<deck_runtime::slides::SlideSurface>(e);
  if (!surface) return;
  if (!zooming && std::abs(surface->read().scale - density) > 0.0001F) {
    const auto image = new_image(world, *shown, density);
    surface->get().scale = density;
    surface->get().image = image;
  }
  if (!(surface->read().slide == *shown)) surface->get().slide = std::move(*shown);
}

}  // namespace tessarine::engine
