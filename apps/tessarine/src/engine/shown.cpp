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
#include "tessarine/engine/overflow.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/crop.hpp"
#include "tessarine/stage/key_picker.hpp"
#include "tessarine/stage/mask.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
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

// The slide frame: in the flow while the slide is fitted, else absolutely
// at the zoom's pan with its one-pixel border outside the slide.
// While zoomed, returns where the slide's top-left corner sits in the
// preview area (logical px). With overflow shown the pan may reach the
// content beyond the slide (`content`, slide units).
std::optional<ui::Vec2> place_frame(ecs::World& world, ecs::Entity frame,
                                    const deck_model::Slide& shown, const FrameLayout& fit,
                                    float area_w, float area_h,
                                    const std::optional<stage_overflow::Rect>& content) {
  const auto* node = world.get<ui::Node>(frame);
  if (node == nullptr) return std::nullopt;
  ui::PositionType position = ui::PositionType::Relative;
  ui::Val left = ui::Val::auto_(), top = ui::Val::auto_();
  std::optional<ui::Vec2> corner;
  if (const auto* now = world.get_resource<stage::Stage>(); now != nullptr && now->zoom) {
    ui::Rect bounds{{std::min(0.0F, shown.size.x), std::min(0.0F, shown.size.y)},
                    {std::max(0.0F, shown.size.x), std::max(0.0F, shown.size.y)}};
    if (content)
      bounds = ui::Rect{{content->min.x, content->min.y}, {content->max.x, content->max.y}};
    stage::Stage clamped = *now;
    if (clamped.clamp_pan(bounds, {fit.width, fit.height}, {area_w, area_h}))
      world.resource_mut<stage::Stage>()->get().pan = clamped.pan;
    position = ui::PositionType::Absolute;
    corner = ui::Vec2{std::round((area_w - fit.width) / 2 + clamped.pan.x),
                      std::round((area_h - fit.height) / 2 + clamped.pan.y)};
    left = ui::Val::px(corner->x - 1);
    top = ui::Val::px(corner->y - 1);
  }
  const bool sized = node->width == ui::Val::auto_() && node->height == ui::Val::auto_();
  if (node->position_type == position && node->left == left && node->top == top && sized)
    return corner;
  auto open = world.get_mut<ui::Node>(frame);
  open->get().position_type = position;
  open->get().left = left;
  open->get().top = top;
  // The frame wraps the preview slide.
  open->get().width = ui::Val::auto_();
  open->get().height = ui::Val::auto_();
  return corner;
}

// The overflow view behind the slide frame's other children: one entity
// while an overflow slide is built, none otherwise.
void show_overflow(ecs::World& world, ecs::Entity frame, std::optional<deck_model::Slide> slide,
                   float preview, ui::Vec2 corner, float area_w, float area_h,
                   deck_runtime::slides::SourcePlayback sources) {
  const auto existing = marked<PreviewOverflow>(world);
  if (!slide) {
    for (const ecs::Entity e : existing) world.despawn(e);
    return;
  }
  const float density = overflow_density(preview, slide->size.x, slide->size.y);
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(-corner.x);
  node.top = ui::Val::px(-corner.y);
  node.width = ui::Val::px(area_w);
  node.height = ui::Val::px(area_h);
  if (existing.empty()) {
    const auto image = new_image(world, *slide, density);
    const ecs::Entity e =
        world.spawn(node, ui::ImageNode{}, ui::Pickable::ignore(), ui::ZIndex{-1},
                    deck_runtime::slides::SlideSurface{std::move(*slide), image, density},
                    deck_runtime::slides::SourcePlaybackOf{sources}, PreviewOverflow{});
    world.set_parent(e, frame);
    return;
  }
  const ecs::Entity e = existing.front();
  for (std::size_t i = 1; i < existing.size(); ++i) world.despawn(existing[i]);
  if (auto of = world.get_mut<deck_runtime::slides::SourcePlaybackOf>(e);
      of && of->read().value != sources)
    of->get().value = sources;
  if (auto now = world.get_mut<ui::Node>(e); now && !(now->read() == node)) now->get() = node;
  auto surface = world.get_mut<deck_runtime::slides::SlideSurface>(e);
  if (!surface) return;
  if (surface->read().slide.size != slide->size ||
      std::abs(surface->read().scale - density) > 0.0001F) {
    const auto image = new_image(world, *slide, density);
    const auto replaced = surface->read().image;
    surface->get().scale = density;
    surface->get().image = image;
    deck_runtime::slides::retire_image(world, replaced);
  }
  if (!(surface->read().slide == *slide)) surface->get().slide = std::move(*slide);
}

// The build timeline: under the slide, in the sheet's margins, or pinned
// above the bottom pills while zoomed.
void place_timeline(ecs::World& world, ecs::Entity timeline, bool sheet, bool zoomed) {
  const auto* node = world.get<ui::Node>(timeline);
  if (node == nullptr) return;
  ui::Node want = *node;
  if (sheet) {
    want.position_type = ui::PositionType::Relative;
    want.margin = ui::UiRect{ui::Val::px(20), ui::Val::px(20), ui::Val::zero(), ui::Val::px(20)};
    want.left = want.right = want.top = want.bottom = ui::Val::auto_();
  } else if (zoomed) {
    want.position_type = ui::PositionType::Absolute;
    want.left = ui::Val::px(12);
    want.right = ui::Val::px(12);
    want.bottom = ui::Val::px(48);
    want.top = ui::Val::auto_();
    want.margin = ui::UiRect{};
  } else {
    want.position_type = ui::PositionType::Relative;
    want.margin = ui::UiRect::top_(ui::Val::px(14));
    want.left = want.right = want.top = want.bottom = ui::Val::auto_();
  }
  if (want.position_type == node->position_type && want.margin == node->margin &&
      want.left == node->left && want.right == node->right && want.top == node->top &&
      want.bottom == node->bottom)
    return;
  world.get_mut<ui::Node>(timeline)->get() = want;
}

// The deck's whole-frame effects on the shown slide, on the background's
// clock while it animates.
void add_final_effects(ecs::World& world, const Engine& engine, const preview::Playback& playback,
                       deck_model::Slide& shown) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return;
  const auto* studio = world.get<state::Studio>(*entity);
  if (studio == nullptr) return;
  auto effects = engine.final_effects((*studio)->render_props());
  const auto [animate, time] = playback.background();
  for (auto& effect : effects) effect.set_timeline(animate ? time : 0.0F);
  shown.effects.insert(shown.effects.end(), std::make_move_iterator(effects.begin()),
                       std::make_move_iterator(effects.end()));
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

bool sheet_open(const layout::Chrome& chrome) {
  return chrome.project_settings || chrome.light_table || chrome.export_sheet;
}

FrameLayout frame_layout(float area_width, float area_height, float inset, bool sheet,
                         bool build_controls, float timeline_height, std::optional<float> zoom) {
  FrameLayout out;
  // An open sheet lends the slide the bottom pills' row, less its margin.
  out.available = sheet ? area_height + 48 - 20 : area_height;
  out.reserve = !sheet && build_controls ? timeline_height : 0;
  out.fitted = preview::slide_width(area_width, out.available, inset, out.reserve);
  out.width = zoom ? std::round(*zoom * 1920.0F) : out.fitted;
  out.height = out.width * 1080.0F / 1920.0F;
  return out;
}

std::optional<deck_model::Slide> shown_slide(Engine& engine, preview::Playback& playback) {
  if (!engine.current_slide) return std::nullopt;
  const auto& [slide, map] = *engine.current_slide;
  const bool into_next = playback.next_slide && engine.incoming_slide &&
                         engine.incoming_slide->first == *playback.next_slide;
  // Scene entrances end with reduced motion, on another slide, or once
  // played out.
  if (playback.content_transition) {
    const deck_model::Slide& owner = into_next ? engine.incoming_slide->second : slide;
    const auto& [id, elapsed] = *playback.content_transition;
    if (playback.reduce_motion || id != owner.id || elapsed >= owner.scene_entrance_duration())
      playback.content_transition.reset();
  }
  deck_model::Slide shown =
      tsr_deck::pose::pose_builds(slide, map, playback.state(), !playback.video);
  const auto [animate, time] = playback.background();
  const std::optional<float> background = animate ? std::optional<float>(time) : std::nullopt;
  shown.set_procedural_time(background);
  if (!playback.next_slide && playback.transition) {
    // Into this slide: from what was shown before, else from its bare
    // background.
    if (!engine.outgoing_slide) {
      engine.outgoing_slide = shown;
      engine.outgoing_slide->layers.clear();
    }
    const std::uint64_t id = map.slide;
    if (!engine.arriving_slide || engine.arriving_slide->first != id ||
        !(engine.arriving_slide->second == shown))
      engine.arriving_slide = std::pair{id, shown};
    deck_model::Slide from = *engine.outgoing_slide;
    from.set_procedural_time(background);
    shown = preview::transition_frame(playback, std::move(from), std::move(shown));
  } else if (!playback.next_slide && !playback.transition && playback.content_transition) {
    shown.apply_scene_entrances(playback.content_transition->second);
  } else if (into_next) {
    deck_model::Slide to = engine.incoming_slide->second;
    to.set_procedural_time(background);
    shown = preview::transition_frame(playback, std::move(shown), std::move(to));
  }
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

void prepare_transition_slides(ecs::World& world, Engine& engine,
                               const preview::Playback& playback) {
  if (!playback.transition) return;
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return;
  const auto* document = world.get<doc::EditorDocument>(*entity);
  const auto* studio = world.get<state::Studio>(*entity);
  if (document == nullptr || studio == nullptr) return;
  const auto& slides = (*studio)->deck.slides;
  const auto& props = (*studio)->props;
  if (!playback.next_slide) {
    const std::uint64_t id = engine.current_slide ? engine.current_slide->second.slide : 0;
    if (engine.outgoing_slide) {
      // Moved on while a transition ran: the new one leaves the slide that
      // was coming in, so quick steps never fade in over a slide left long
      // ago.
      if (engine.arriving_slide && engine.arriving_slide->first != id) {
        engine.outgoing_slide = std::move(engine.arriving_slide->second);
        engine.arriving_slide.reset();
      }
      return;
    }
    if (engine.last_frame && engine.last_frame->first != id) {
      // Moved from another slide: the transition starts from what was on
      // screen.
      engine.outgoing_slide = std::move(engine.last_frame->second);
      engine.last_frame.reset();
      return;
    }
    const std::size_t current = (*studio)->current;
    if (current >= 1 && current - 1 < slides.size())
      engine.outgoing_slide =
          engine.convert_slide(slides[current - 1], document->editor.blocks(), props, true).slide;
    return;
  }
  engine.outgoing_slide.reset();
  engine.arriving_slide.reset();
  const std::size_t next = *playback.next_slide;
  if ((engine.incoming_slide && engine.incoming_slide->first == next) || next >= slides.size())
    return;
  auto converted = engine.convert_slide(slides[next], document->editor.blocks(), props, true);
  const auto steps = tsr_deck::steps(props, slides[next]);
  const auto start = tsr_deck::pose::BuildState::at(steps, 0, 0.0F);
  engine.incoming_slide.emplace(
      next, tsr_deck::pose::pose_builds(converted.slide, converted.map, start, true));
}

void update_preview(ecs::World& world) {
  auto* playback = world.get_resource<preview::Playback>();
  auto* engine = world.get_resource<Engine>();
  if (playback == nullptr || engine == nullptr) return;
  // The preview clock runs on even while nothing is drawn.
  const auto* time = world.get_resource<ecs::Time>();
  if (playback->tick(time ? static_cast<float>(time->delta_secs()) : 0.0F))
    playback->stop_transition();
  if (!playback->transition) {
    engine->outgoing_slide.reset();
    engine->incoming_slide.reset();
    engine->arriving_slide.reset();
  }

  const auto areas = marked<layout::PreviewArea>(world);
  std::vector<ecs::Entity> frames;
  for (ecs::Entity e : marked<layout::SlideFrame>(world))
    if (!world.has<PreviewSlide>(e) && !world.has<layout::Timeline>(e)) frames.push_back(e);
  if (areas.size() != 1 || frames.size() != 1) return;
  const auto* area = world.get<ui::ComputedNode>(areas.front());
  if (area == nullptr || area->size.x * area->inverse_scale_factor < 20.0F) return;

  prepare_transition_slides(world, *engine, *playback);
  auto shown = shown_slide(*engine, *playback);
  if (!shown) return;
  // A browsed saved version shows its own slide, as the history panel
  // rendered it.
  bool browsed = false;
  if (const auto* history = world.get_resource<::tessarine::sync::history::History>()) {
    const auto active = tsr_document_session::document::active_document_entity(world);
    const auto* studio = active && world.is_alive(*active) ? world.get<state::Studio>(*active) : nullptr;
    if (const auto* stage = studio ? history->displayed_stage((*studio)->id) : nullptr) {
      shown = *stage;
      browsed = true;
    }
  }
  // The stage's editing modes preview on the live deck only.
  if (const auto* modes = world.get_resource<stage::Stage>(); modes && !browsed) {
    if (modes->crop) stage::crop::preview(*shown, *modes->crop);
    if (modes->mask) stage::mask::preview(*shown, *modes->mask);
    if (modes->key_picker) stage::key_picker::preview(*shown, *modes->key_picker);
  }
  // The frame layout: how large the slide is drawn, where the frame and the
  // timeline sit, and the stage's scale, origin and pan.
  const float k = area->inverse_scale_factor;
  const float area_w = area->size.x * k, area_h = area->size.y * k;
  const float inset = area->padding.top * k;
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool sheet = chrome != nullptr && sheet_open(*chrome);
  const auto timelines = marked<layout::Timeline>(world);
  float timeline_h = 0;
  if (timelines.size() == 1)
    if (const auto* t = world.get<ui::ComputedNode>(timelines.front()))
      timeline_h = t->size.y * t->inverse_scale_factor;
  const auto* stage_now = world.get_resource<stage::Stage>();
  const std::optional<float> zoom = stage_now ? stage_now->zoom : std::nullopt;
  const FrameLayout fit =
      frame_layout(area_w, area_h, inset, sheet, playback->has_build_controls() && !browsed, timeline_h, zoom);
  const float w = fit.width;
  const float h = fit.height;
  if (stage_now != nullptr) {
    const float scale = w / 1920.0F;
    const ui::Vec2 origin{0, inset + 1 + fit.fitted * 1080.0F / 1920.0F / 2 - area_h / 2};
    if (stage_now->scale != scale || stage_now->fit_offset != origin) {
      auto stage = world.resource_mut<stage::Stage>();
      stage->get().scale = scale;
      stage->get().fit_offset = origin;
    }
  }
  // The 3D view draws the slide in space: no overflow view, no whole-frame
  // effects on the flat slide.
  const auto* view3d = world.get_resource<preview3d::View3d>();
  const bool spatial = view3d != nullptr && view3d->shown;
  // Content beyond the slide's edges shows while editing at rest, with no
  // video preview, content transition or open sheet.
  const bool overflow = playback->is_editing() && !playback->video &&
                        !playback->content_transition && !sheet && !spatial && !browsed;
  const tsr_deck::SlideMap* map = engine->current_slide ? &engine->current_slide->second : nullptr;
  std::optional<stage_overflow::Rect> content;
  if (overflow && map != nullptr) content = stage_overflow::content_bounds(*map, shown->size);
  const auto corner = place_frame(world, frames.front(), *shown, fit, area_w, area_h, content);
  if (timelines.size() == 1) place_timeline(world, timelines.front(), sheet, zoom.has_value());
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
  // Media play live in editing view, unless the preview rests without its
  // video; a browsed version is not the editing view and keeps them still.
  const SourcePlayback sources = !browsed && !(playback->at_rest && !playback->video)
                                     ? SourcePlayback::Live
                                     : SourcePlayback::StillVideos;

  // The overflow view, while zoomed: the visible area in slide units.
  std::optional<deck_model::Slide> beyond;
  const float slide_scale = shown->size.x > 0 ? w / shown->size.x : 0.0F;
  if (overflow && map != nullptr && corner && slide_scale > 0) {
    const stage_overflow::Rect visible{
        {-corner->x / slide_scale, -corner->y / slide_scale},
        {(-corner->x + area_w) / slide_scale, (-corner->y + area_h) / slide_scale}};
    beyond = stage_overflow::surface(*shown, *map, visible, slide_scale);
  }
  show_overflow(world, frames.front(), std::move(beyond), density, corner.value_or(ui::Vec2{}),
                area_w, area_h, sources);
  if (!spatial) add_final_effects(world, *engine, *playback, *shown);

  const auto existing = marked<PreviewSlide>(world);
  if (existing.empty()) {
    const auto image = new_image(world, *shown, density);
    ui::Node node;
    node.width = ui::Val::px(w);
    node.height = ui::Val::px(h);
    // The image node stays empty until the slide runtime has composited the
    // image; it then shows the image's texture.
    const ecs::Entity e =
        world.spawn(node, ui::ImageNode{},
                    deck_runtime::slides::SlideSurface{std::move(*shown), image, density},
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
    const auto replaced = surface->read().image;
    surface->get().scale = density;
    surface->get().image = image;
    deck_runtime::slides::retire_image(world, replaced);
  }
  if (!(surface->read().slide == *shown)) surface->get().slide = std::move(*shown);
}

}  // namespace tessarine::engine
