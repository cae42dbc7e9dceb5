// Gathering the frame's slide surfaces into `SlideFrame`, the statistics
// lines and the plugin that orders everything across both worlds.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "deck_runtime/assets.hpp"
#include "deck_runtime/depth_planes.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/measure.hpp"
#include "deck_runtime/media_sample.hpp"
#include "render3d/plugin.hpp"
#include "slides_internal.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "window/window.hpp"

namespace deck_runtime::slides {

using render3d::Aabb;
using render3d::GlobalTransform;
using render3d::Vec3;

namespace {

// vsnprintf returns the length the full text would have had, so the count is capped at what the
// buffer holds: a text of 600 characters comes back as its first 511. A formatting error gives an
// empty string.
[[gnu::format(printf, 1, 2)]] std::string strf(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  const int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return n < 0 ? std::string{}
               : std::string(buffer,
                             std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}
using ull = unsigned long long;

// Determinant of the upper 3 x 3 part, with the first index as the column. It is zero when the
// matrix flattens space, which is how eye_of finds planes it cannot invert.
float det3(const render3d::Mat4& m) {
  const auto& a = m.m;
  return a[0][0] * (a[1][1] * a[2][2] - a[2][1] * a[1][2]) -
         a[1][0] * (a[0][1] * a[2][2] - a[2][1] * a[0][2]) +
         a[2][0] * (a[0][1] * a[1][2] - a[1][1] * a[0][2]);
}

// Finds where the viewer stands relative to a slide, in the slide's own pixels: x and y from its
// top left corner, distance along the plane's normal. The first active perspective camera that
// shares a render layer with the plane is used, so the order of the cameras matters. Returns
// nothing when there is no such camera or no usable position.
std::optional<SlideEye> eye_of(const deck_model::Slide& slide, const GlobalTransform& plane,
                               render3d::RenderLayers layers, const std::vector<CameraView>& cams) {
  const float det = det3(plane.matrix);
  // Written as a negated comparison so that NaN is refused too. A uniform scale of 0.001 gives
  // about 1e-9 and passes; 0.00001 gives about 1e-15 and is refused.
  if (!(std::abs(det) > 1e-12F)) return std::nullopt;
  const CameraView* cam = nullptr;
  for (const CameraView& c : cams)
    if (c.active && std::holds_alternative<render3d::PerspectiveProjection>(c.projection->value) &&
        c.layers.intersects(layers)) {
      cam = &c;
      break;
    }
  if (!cam) return std::nullopt;
  // Only the 3 x 3 part inverts: the translation is taken off first.
  render3d::Mat4 linear = plane.matrix;
  linear.m[3] = {0, 0, 0, 1};
  const Vec3 q =
      linear.inverse().transform_vector(cam->transform->translation() - plane.translation());
  // One unit of the plane is 1000 slide pixels, and slide y grows downwards while plane y grows
  // upwards. On a 1920 x 1080 slide, q = (0.1, 0.2, 2) gives x = 960 + 100 = 1060, y = 540 - 200 =
  // 340 and distance 2000.
  const SlideEye eye{slide.size.x / 2 + q.x * 1000, slide.size.y / 2 - q.y * 1000, q.z * 1000};
  // An eye behind the plane, or within one pixel of it, is refused along with infinite and NaN
  // results.
  if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.distance) ||
      !(eye.distance > 1.0F))
    return std::nullopt;
  return eye;
}

// A UI node is visible on screen when it has area and overlaps every clip
// rectangle strictly (touching an edge is not enough).
bool ui_visible(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform,
                const ui::CalculatedClip* clip) {
  if (!(node.size.x > 0) || !(node.size.y > 0)) return false;  // NaN included
  if (!clip) return true;
  if (clip->clipped_out) return false;
  const float hw = node.size.x / 2, hh = node.size.y / 2;
  // The node's own space has its origin at the node's centre, hence the half sizes with both
  // signs.
  const ui::Vec2 corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  for (const ui::ClipRect& r : clip->rects) {
    ui::Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    for (const ui::Vec2 c : corners) {
      // Each clip rectangle is tested in its own space, which may be rotated against the target.
      // The bounding box of the four moved corners is compared, so a rotated node can count as
      // visible when only its box reaches the rectangle; the test errs towards visible.
      const ui::Vec2 p = r.from_target.transform_point(transform.affine.transform_point(c));
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    if (!(lo.x < r.rect.max.x && hi.x > r.rect.min.x && lo.y < r.rect.max.y && hi.y > r.rect.min.y))
      return false;
  }
  return true;
}

}  // namespace

// Collects every slide surface into the buffers of GatherState, then moves into SlideFrame only
// those parts that differ from the last frame. It must run after transforms, visibility and UI
// layout are up to date, because it reads them to decide what is on screen. The buffers are
// swapped with those of the record, so their memory is used again.
void gather_slides(ecs::World& world) {
  auto& st = world.init_resource<GatherState>();
  auto* storage = world.storage_if<SlideSurface>();
  // Entities that lost their surface are listed first and erased afterwards, since erasing from a
  // map while looping over it would invalidate the iterator. An entity found in both maps is
  // listed twice, which does no harm.
  st.gone.clear();
  for (const auto& [e, c] : st.cache)
    if (!world.has<SlideSurface>(e)) st.gone.push_back(e);
  for (const auto& [e, t] : st.last_targets)
    if (!world.has<SlideSurface>(e)) st.gone.push_back(e);
  for (const ecs::Entity e : st.gone) {
    st.cache.erase(e);
    st.last_targets.erase(e);
  }
  st.jobs.clear();
  st.slides.clear();
  st.playback.clear();
  st.eyes.clear();
  st.visible.clear();
  st.scales.clear();
  cameras(world, st.cameras);
  const auto& cams = st.cameras;
  // Culling is on unless the resource exists and turns it off.
  const bool culling =
      world.get_resource<SlideCulling>() ? world.get_resource<SlideCulling>()->enabled : true;
  const ecs::Tick last = world.last_change_tick();
  const std::size_t count = storage ? storage->entities.size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const ecs::Entity e = storage->entities[i];
    const SlideSurface& surface = storage->values[i];
    const deck_model::SlideId id = surface.slide.id;
    const auto* playback = world.get<SourcePlaybackOf>(e);
    // A surface without the playback component counts as showing posters.
    st.playback.append(id, playback ? playback->value : SourcePlayback::Posters);
    const auto* ui_node = world.get<ui::ComputedNode>(e);
    const auto* ui_transform = world.get<ui::UiGlobalTransform>(e);
    const bool is_ui = ui_node && ui_transform;
    const bool on_screen =
        !is_ui || ui_visible(*ui_node, *ui_transform, world.get<ui::CalculatedClip>(e));
    if (on_screen) st.visible.append(id, {});
    auto cached = st.cache.find(e);
    const bool without_depth = world.has<depth_planes::WithoutDepthLayers>(e);
    // The slide is copied only when the surface changed, is new here, or gained or lost its depth
    // layers. Otherwise the same pointer is handed out again, and the comparison of jobs further
    // down relies on that to recognise a steady frame.
    if (storage->ticks[i].changed > last || cached == st.cache.end() ||
        cached->second.without_depth != without_depth) {
      std::optional<deck_model::Slide> flat =
          without_depth ? depth_planes::without_planes(surface.slide) : std::nullopt;
      // When without_planes returns nothing, the surface's slide is copied as it is.
      auto copy = std::make_shared<const deck_model::Slide>(flat ? std::move(*flat) : surface.slide);
      const bool group = copy->has_group_scene();
      cached = st.cache.insert_or_assign(e, GatherState::Cached{std::move(copy), group, without_depth}).first;
    }
    const SharedSlide& shared = cached->second.slide;
    st.slides.push_back(shared);
    const GlobalTransform* gt = world.get<GlobalTransform>(e);
    const Aabb* box = world.get<Aabb>(e);
    // The eye position is worked out only for slides with a group scene.
    if (cached->second.group_scene) {
      // A UI surface is seen in 3D through the plane that stands for it.
      const GlobalTransform* plane = is_ui ? nullptr : gt;
      ecs::Entity plane_entity = e;
      if (is_ui)
        for (auto [pe, vp, pgt] :
             world.query<ecs::Entity, const SlideViewPlane, const GlobalTransform>())
          if (vp.surface == e) {
            plane = &pgt;
            plane_entity = pe;
            break;
          }
      const auto* layers = plane ? world.get<render3d::RenderLayers>(plane_entity) : nullptr;
      if (plane)
        if (auto eye = eye_of(*shared, *plane, layers ? *layers : render3d::RenderLayers{}, cams))
          st.eyes.append(id, *eye);
    }
    // A surface that lacks a bounding box or a transform cannot be tested against a frustum and
    // counts as in view. The others need at least one active camera whose frustum they are not
    // outside of.
    bool in_view = true;
    if (box && gt) {
      in_view = false;
      for (const CameraView& c : cams)
        if (c.active && c.frustum && !outside_frustum(*c.frustum, *box, gt->matrix)) {
          in_view = true;
          break;
        }
    }
    const auto* inherited = world.get<render3d::InheritedVisibility>(e);
    // A scale is recorded only for surfaces that can be seen now: UI by its clipping, the rest by
    // frustum, inherited visibility and, if they have a transform, the presence of a camera.
    if (is_ui ? on_screen
              : in_view && (!inherited || inherited->visible) && (!gt || !cams.empty())) {
      // NaN and negative scales become 0, which keeps the later maximum meaningful.
      st.scales.append(id, std::isnan(surface.scale) ? 0.0F : std::max(0.0F, surface.scale));
    }
    // A UI surface off screen (scrolled away, or in a hidden panel) is
    // composited when it comes into view: its slide is the job's then, so
    // what it shows is never older than what it holds.
    if (is_ui && culling && !on_screen) continue;
    // Without cameras there is nothing to cull against, so everything is composited.
    const bool needs = !culling || cams.empty() || in_view;
    auto [target, first] = st.last_targets.try_emplace(e, surface.image.id);
    // A new target image has no picture of this slide yet, so it gets a job even when out of view.
    // With culling on, a 3D surface behind the camera is queued once for its image and then again
    // only when it comes into view or its image is replaced.
    const bool changed_target = first || target->second != surface.image.id;
    target->second = surface.image.id;
    if (changed_target || needs) st.jobs.push_back({shared, surface.image.id, surface.scale});
  }

  // Several surfaces may show the same slide id, so duplicates are merged here. For scales the
  // largest wins: 0.5 and 1.25 keep 1.25, enough for the sharpest use.
  const auto later_wins = [](auto& kept, auto&& later) { kept = later; };
  st.playback.settle(later_wins);
  st.visible.settle(later_wins);
  st.eyes.settle(later_wins);
  st.scales.settle([](float& kept, float later) { kept = std::max(kept, later); });

  // Written through a plain pointer: only a real change stamps the record,
  // so a steady frame is neither copied to the render world nor redrawn.
  SlideFrame* fp = world.get_resource<SlideFrame>();
  if (!fp) return;
  SlideFrame& f = *fp;
  bool changed = false;
  if (f.eyes != st.eyes) std::swap(f.eyes, st.eyes), changed = true;
  if (f.playback != st.playback) std::swap(f.playback, st.playback), changed = true;
  if (f.visible != st.visible) std::swap(f.visible, st.visible), changed = true;
  // A new scale is stored but does not count as a change: alone it neither raises the serial nor
  // asks for a redraw.
  if (f.scales != st.scales) std::swap(f.scales, st.scales);
  const bool same_jobs = std::equal(
      f.jobs.begin(), f.jobs.end(), st.jobs.begin(), st.jobs.end(), [](const Job& a, const Job& b) {
        // Slides are compared by pointer, which is cheap and works because the cache keeps a
        // pointer until its surface changes.
        return a.slide == b.slide && a.target == b.target && a.density == b.density;
      });
  if (!same_jobs) std::swap(f.jobs, st.jobs), changed = true;
  if (!std::equal(f.slides->begin(), f.slides->end(), st.slides.begin(), st.slides.end())) {
    // The list is shared and constant, so a change builds a new one and leaves earlier holders
    // with theirs.
    f.slides = std::make_shared<const std::vector<SharedSlide>>(std::move(st.slides));
    st.slides = {};
    changed = true;
  }
  // First a cheap check in storage order. If that fails, the ids are compared without regard to
  // order: A, B, C turning into C, A, B keeps the old list and causes no redraw.
  bool live_same = f.live->size() == count;
  for (std::size_t i = 0; live_same && i < count; ++i)
    live_same = (*f.live)[i] == storage->values[i].slide.id;
  if (!live_same) {
    std::vector<deck_model::SlideId> ids;
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) ids.push_back(storage->values[i].slide.id);
    bool kept = ids.size() == f.live->size();
    for (std::size_t i = 0; kept && i < ids.size(); ++i)
      kept = std::find(f.live->begin(), f.live->end(), ids[i]) != f.live->end();
    if (!kept) {
      f.live = std::make_shared<const std::vector<deck_model::SlideId>>(std::move(ids));
      changed = true;
    }
  }
  // The serial, the change mark and the redraw request go together, so one frame with several
  // differences counts as one change.
  if (changed) {
    ++f.serial;
    world.resource_mut<SlideFrame>()->set_changed();
    world.write_message(ecs::RequestRedraw{});
  }
}

// Turns running totals into figures over a sliding window by subtracting the oldest sample from
// the newest. Does nothing unless both the frame statistics and the shared compositor counters
// exist.
void show_stats(ecs::World& world) {
  if (!world.contains_resource<measure::FrameStats>() ||
      !world.contains_resource<SharedCompStats>())
    return;
  auto& win = world.init_resource<StatsWindows>();
  auto* stats = world.get_resource<measure::FrameStats>();
  const auto* shared = world.get_resource<SharedCompStats>();
  RenderWork now;
  {
    // The counters are copied under the lock, so the formatting below does not hold it.
    std::lock_guard lock(shared->render_work->mutex);
    now = shared->render_work->value;
  }
  const std::uint64_t steps =
      world.get_resource<DensitySteps>() ? world.get_resource<DensitySteps>()->value : 0;
  // 601 samples span 600 intervals. On the first run the oldest sample is also the newest, so all
  // differences are 0.
  win.work.emplace_back(now, steps);
  while (win.work.size() > 601) win.work.pop_front();
  const auto& [old, old_steps] = win.work.front();
  auto set = [&](const char* key, std::string value) {
    if (auto m = world.resource_mut<measure::FrameStats>()) m->set_changed();
    stats->set_extra(key, std::move(value));
  };
  const std::uint64_t frames = now.frames - old.frames;
  // At least 1, so that a window without new frames does not divide by zero.
  const double d = static_cast<double>(std::max<std::uint64_t>(frames, 1));
  set("compositor window",
      strf("%llu frames: %.2f slides/frame, %.1f dispatches/frame, %llu frames with GPU work",
           ull(frames), static_cast<double>(now.composited_total - old.composited_total) / d,
           static_cast<double>(now.dispatches_total - old.dispatches_total) / d,
           ull(now.gpu_frames - old.gpu_frames)));
  set("text window",
      strf("%llu density steps, %llu rasters in %llu frames, %.1f MP rastered",
           ull(steps - old_steps), ull(now.rasters_total - old.rasters_total),
           ull(now.raster_frames - old.raster_frames),
           static_cast<double>(now.raster_pixels_total - old.raster_pixels_total) / 1e6));
  const SlideSurface* watched = nullptr;
  const AutoDensity* watched_density = nullptr;
  bool overlay = false;
  for (auto [e, s, a] : world.query<ecs::Entity, const SlideSurface, const AutoDensity>()) {
    const bool o = world.has<OverlaySlide>(e);
    // Ordinary slides replace each other until an overlay slide turns up; from then on only
    // overlays do. The last overlay wins, or the last slide of all if there is none.
    if (o || !overlay) {
      watched = &s;
      watched_density = &a;
      overlay = overlay || o;
    }
  }
  if (watched) {
    // Converting a float that does not fit the integer is undefined in C++, so NaN and negative
    // values become 0 and large ones the maximum. The limit itself rounds to 4294967296 as a
    // float, hence the >=.
    auto side = [](float v) -> std::uint32_t {
      if (!(v > 0)) return 0;
      return v >= 4294967295.0F ? 4294967295U : static_cast<std::uint32_t>(v);
    };
    set("density", strf("required %.2f, raster %.2f (%ux%u)", double(watched_density->requested),
                        double(watched->scale), side(watched->slide.size.x * watched->scale),
                        side(watched->slide.size.y * watched->scale)));
  }
  std::vector<SourceStatsEntry> sources;
  {
    std::lock_guard lock(shared->source_stats->mutex);
    sources = shared->source_stats->value;
  }
  if (!sources.empty()) {
    // Samples are added only while there are sources, so this window can cover a different stretch
    // of time than the one for the work counters.
    win.sources.push_back(sources);
    while (win.sources.size() > 601) win.sources.pop_front();
    std::uint64_t max_ns = 0;
    for (const auto& list : win.sources)
      for (const auto& s : list) max_ns = std::max(max_ns, s.last_latency_ns);
    // Sums saturate: a window of durations never overflows into nonsense.
    auto add = [](std::uint64_t a, std::uint64_t b) {
      return a > std::numeric_limits<std::uint64_t>::max() - b
                 ? std::numeric_limits<std::uint64_t>::max()
                 : a + b;
    };
    // A counter that started over gives 0 instead of wrapping round: 20 after 500 counts as no
    // progress.
    auto sub = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
    for (const auto& s : sources) {
      // The baseline is the oldest sample in the window that knows this key, so a source that
      // appeared later is measured from its first sample.
      const SourceStatsEntry* first = &s;
      for (const auto& list : win.sources) {
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.key == s.key; });
        if (it != list.end()) {
          first = &*it;
          break;
        }
      }
      const std::uint64_t produced = sub(s.frames_produced, first->frames_produced);
      const std::uint64_t shown = sub(s.frames_imported, first->frames_imported);
      const double div = static_cast<double>(std::max<std::uint64_t>(shown, 1));
      // Nanoseconds to milliseconds per shown frame: 30,000,000 ns more of decoding and importing
      // over 10 shown frames is 3.000 ms.
      const double cpu = static_cast<double>(sub(add(s.decode_ns, s.import_ns),
                                                 add(first->decode_ns, first->import_ns))) /
                         1e6 / div;
      const double mean =
          static_cast<double>(sub(s.latency_sum_ns, first->latency_sum_ns)) / 1e6 / div;
      set("source",
          strf(
              "%s: %llu produced, %llu shown, CPU %.3f ms/frame, produced->import mean %.1f ms max "
              "%.1f ms",
              s.label.c_str(), ull(produced), ull(shown), cpu, mean,
              static_cast<double>(max_ns) / 1e6));
    }
  }
  // The format below takes these six numbers by position, so their order must match the words.
  const auto& c = now.last_stats;
  set("compositor",
      strf("%u composited, %u cached, %u layers, %u offscreen, %u dispatches, %u passes", c[0],
           c[1], c[2], c[3], c[4], c[5]));
}

// --- the plugin

void redraw_live_sources(ecs::World& world) {
  const auto* diagnostics = world.get_resource<live_sources::SlideDiagnostics>();
  if (!diagnostics) return;
  // The lock is held only for the scan; it is released before the redraw message is written.
  const bool wanted = [&] {
    std::lock_guard lock(diagnostics->shared->mutex);
    return std::ranges::any_of(diagnostics->shared->value.sources,
                               [](const live_sources::SourceStatus& s) { return s.redraw; });
  }();
  if (wanted) world.write_message(ecs::RequestRedraw{});
}

// Sets up the main world first, then the render side if there is one. The resources go in ahead of
// the systems that read them.
void SlidePlugin::build(ecs::App& app) {
  // The same object becomes a resource of the main world and is passed to add_render_side below,
  // so both sides start from one set of counters.
  const SharedCompStats shared;
  const live_sources::SlideDiagnostics diagnostics;
  const live_sources::SourceRetry retry;
  const media_sample::MediaSamples samples;
  app.init_resource<SourceAssets>();
  app.init_resource<live_sources::SteppedMedia>();
  app.insert_resource(diagnostics);
  app.insert_resource(retry);
  app.insert_resource(samples);
  app.init_resource<SlideFrame>();
  app.init_resource<SlideImages>();
  // The deck's own pictures and fonts: the render world takes its copy of
  // `DeckFonts` from here, and a change of it feeds every slide's text again.
  app.add_plugins(assets::DeckAssetsPlugin{});
  app.init_resource<DensitySteps>();
  app.insert_resource(shared);
  app.add_message<ecs::RequestRedraw>();
  app.init_resource<SlideCulling>();
  app.configure_sets(ecs::PostUpdate, ecs::SetConfigs(SlideSystems::set())
                                          .after(render3d::Render3dSystems::visibility())
                                          .after(render3d::Render3dSystems::transforms()));
  // The chain puts the density update first, so a surface it changes is gathered in the same
  // frame.
  app.add_systems(ecs::PostUpdate,
                  ecs::chain(ecs::system("deck_runtime::slides::update_density", update_density),
                             ecs::system("deck_runtime::slides::gather_slides", gather_slides))
                      .in_set(SlideSystems::set()));
  app.add_systems(ecs::PostUpdate,
                  ecs::system("deck_runtime::slides::apply_distance_fade", apply_distance_fade)
                      .after(render3d::Render3dSystems::transforms()));
  // After every Update system: a surface spawned this frame (a rebuilt
  // navigator row whose image is already composited) shows its picture in
  // this frame, not blank for one frame.
  app.add_systems(ecs::PostUpdate,
                  ecs::system("deck_runtime::slides::swap_composited_images", swap_composited_images)
                      .before(ui::UiSystems::prepare())
                      .before(SlideSystems::set()));
  app.add_systems(ecs::Update,
                  ecs::group(ecs::system("deck_runtime::slides::show_stats", show_stats),
                             ecs::system("deck_runtime::slides::redraw_live_sources", redraw_live_sources)));
  ecs::SubApp* render = ecs::render_app(app);
  // Without a render app the main world's systems still run, but nothing composites, so there is
  // no point in waiting for a composited picture.
  if (!render) return;
  app.add_systems(ecs::First, ecs::system("deck_runtime::slides::redraw_until_composited",
                                          redraw_until_composited));
  add_render_side(app, *render, shared);
}

}  // namespace deck_runtime::slides
