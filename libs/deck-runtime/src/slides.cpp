// The main world's half of slide surfaces: images and materials of a
// surface, densities, gathering the frame's jobs, the swaps to composited
// images and the redraws that keep frames coming.
#include "deck_runtime/slides.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_model/coords.hpp"
#include "render3d/camera.hpp"
#include "slides_internal.hpp"
#include "ui/paint.hpp"
#include "window/window.hpp"

namespace deck_runtime::slides {

using render3d::Aabb;
using render3d::GlobalTransform;
using render3d::Mat4;
using render3d::Vec3;

namespace {

// Turns a length in points into a pixel count from 1 to kMaxTargetSide: 960 points at a scale of
// 1.5 give 1440, provided the limit allows it.
std::uint32_t target_side(float points, float scale) {
  const float v = std::round(points * scale);  // halves away from zero
  std::uint32_t side = 0;
  // NaN and negative values fail this test and end up as 1 through the clamp. Large values are
  // compared as floats before the cast, since casting a float beyond the integer's range is
  // undefined.
  if (v > 0)
    side = v >= static_cast<float>(kMaxTargetSide) ? kMaxTargetSide : static_cast<std::uint32_t>(v);
  return std::clamp<std::uint32_t>(side, 1, kMaxTargetSide);
}

// Keeps a NaN density from one camera from hiding a real one from another; the result is NaN only
// when both inputs are.
float fold_max(float a, float b) {
  if (std::isnan(b)) return a;
  if (std::isnan(a)) return b;
  return std::max(a, b);
}

}  // namespace

// Works on the box's centre and its three half axes in world space, so a rotated or scaled surface
// needs no new axis-aligned box.
bool outside_frustum(const render3d::Frustum& frustum, const Aabb& box, const Mat4& world) {
  const Vec3 centre = world.transform_point(box.center);
  const Vec3 ax = world.transform_vector({box.half_extents.x, 0, 0});
  const Vec3 ay = world.transform_vector({0, box.half_extents.y, 0});
  const Vec3 az = world.transform_vector({0, 0, box.half_extents.z});
  for (const auto& p : frustum.planes) {
    const Vec3 n = p.xyz();
    // The three absolute dot products add up to the box's reach along the plane normal. With
    // normal (1, 0, 0), w = 0 and a half width of 1, a centre at x = -3 gives -2 and is outside,
    // while x = -0.5 gives 0.5 and stays. A box that only touches the plane counts as outside.
    if (n.dot(centre) + p.w + std::abs(n.dot(ax)) + std::abs(n.dot(ay)) + std::abs(n.dot(az)) <= 0)
      return true;
  }
  return false;
}

// The views point straight into the world's components, so use them before anything adds, moves or
// removes those components. Inactive cameras are listed too; callers check `active` themselves.
void cameras(ecs::World& world, std::vector<CameraView>& out) {
  out.clear();
  for (auto [e, cam, c3, proj, gt] :
       world.query<ecs::Entity, const window::Camera, const render3d::Camera3d,
                   const render3d::Projection, const GlobalTransform>()) {
    (void)c3;
    CameraView v;
    v.entity = e;
    v.active = cam.is_active;
    v.projection = &proj;
    v.transform = &gt;
    v.frustum = world.get<render3d::Frustum>(e);
    v.layers = world.get<render3d::RenderLayers>(e) ? *world.get<render3d::RenderLayers>(e)
                                                    : render3d::RenderLayers{};
    // Without target info the size stays 0 by 0, which update_density takes as a reason to skip
    // the camera.
    if (const auto* info = world.get<window::CameraTargetInfo>(e)) {
      v.width = info->physical_width;
      v.height = info->physical_height;
    }
    out.push_back(v);
  }
}

// Only size and format are set here. The texture is made later in the render world by
// prepare_surface_targets, from this width and height.
render3d::Image slide_image(const deck_model::Slide& slide, float scale) {
  render3d::Image image;
  image.width = target_side(slide.size.x, scale);
  image.height = target_side(slide.size.y, scale);
  image.format = render3d::ImageFormat::Rgba8UnormSrgb;
  return image;
}

// A see-through background, a fade or a screen slide needs blending with premultiplied colour;
// other slides keep the default mode. swap_composited_images calls this again to bring a
// material's mode up to date when the slide changes.
render3d::AlphaMode slide_alpha_mode(const deck_model::Slide& slide) {
  if (slide.background.a < 1.0F || slide.fade.has_value() || slide.screen)
    return {render3d::AlphaModeKind::Premultiplied};
  return {};
}

// White and unlit, so the slide's own pixels reach the screen without the scene's lights or fog,
// and without culling both faces are drawn.
render3d::StandardMaterial slide_material(render3d::Handle<render3d::Image> image,
                                          const deck_model::Slide& slide) {
  render3d::StandardMaterial m;
  m.base_color = render3d::Color::linear(1, 1, 1, 1);
  m.base_color_texture = image;
  m.unlit = true;
  m.double_sided = true;
  m.cull_mode = std::nullopt;
  m.fog_enabled = false;
  m.alpha_mode = slide_alpha_mode(slide);
  return m;
}

deck_sources::MediaMode mode(SourcePlayback playback, const deck_model::SourceRef& source) {
  using deck_model::SourceRef;
  using deck_sources::MediaMode;
  // Cameras are settled before the playback switch: only LiveWithCamera runs them live, and under
  // every other setting they show a poster.
  if (std::holds_alternative<SourceRef::Camera>(source.value))
    return playback == SourcePlayback::LiveWithCamera ? MediaMode::Live : MediaMode::Poster;
  const auto* video = std::get_if<SourceRef::Video>(&source.value);
  const auto* window = std::get_if<SourceRef::Window>(&source.value);
  switch (playback) {
    case SourcePlayback::Live:
    case SourcePlayback::LiveWithCamera:
      if (window && window->snapshot) return MediaMode::Snapshot;
      if (video && video->poster_only) return MediaMode::Poster;
      return MediaMode::Live;
    case SourcePlayback::Posters: return MediaMode::Poster;
    // Videos are held on their poster here, while windows that ask for a snapshot get one and the
    // remaining sources run live.
    case SourcePlayback::StillVideos:
      if (window && window->snapshot) return MediaMode::Snapshot;
      return video ? MediaMode::Poster : MediaMode::Live;
    case SourcePlayback::LiveVideos: break;
  }
  // Reached for LiveVideos only: a video not marked `poster_only` plays, and everything else,
  // windows included, shows its poster.
  if (!video || video->poster_only) return MediaMode::Poster;
  return MediaMode::Live;
}

std::optional<Waiting> SharedCompStats::pending_after(std::uint32_t frame) const {
  std::lock_guard lock(waiting->mutex);
  // Searches from the newest entry back, so if a frame number was pushed twice the later record
  // answers. Nothing is returned for a frame that was not recorded or has already dropped out of
  // the list.
  for (auto it = waiting->value.rbegin(); it != waiting->value.rend(); ++it)
    if (it->first == frame) return it->second;
  return std::nullopt;
}

void SharedCompStats::push_waiting(std::uint32_t frame, Waiting w) const {
  std::lock_guard lock(waiting->mutex);
  // Dropping the oldest entry at 32 bounds the list when nobody reads it; pending_after can look
  // back no further than that.
  if (waiting->value.size() >= 32) waiting->value.pop_front();
  waiting->value.emplace_back(frame, w);
}

// --- density

std::optional<float> required_density(const deck_model::Slide& slide,
                                      const GlobalTransform& surface,
                                      const render3d::Projection& projection,
                                      std::uint32_t target_width, std::uint32_t target_height,
                                      const GlobalTransform& camera) {
  // Projects nine points of the slide, each with one neighbour along x and one along y, and lets
  // density_for_quad work out the density from how far apart they land on the viewport.
  const float w = slide.size.x, h = slide.size.y;
  const auto plane = deck_model::coords::slide_to_plane(w, h);
  auto to_world = [&](float x, float y) {
    // Points on the slide have z = 0, so the plane matrix's third column would add nothing and is
    // left out.
    const auto& c = plane.cols;
    const Vec3 p{c[0][0] * x + c[1][0] * y + c[3][0], c[0][1] * x + c[1][1] * y + c[3][1],
                 c[0][2] * x + c[1][2] * y + c[3][2]};
    return surface.matrix.transform_point(p);
  };
  std::vector<deck_comp::density::SampleTriple> triples;
  triples.reserve(9);
  const float xs[3] = {0, w / 2, w}, ys[3] = {0, h / 2, h};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const float x = xs[i], y = ys[j];
      // The neighbour lies 8 points further on, except at the right and bottom edges, where it
      // steps back: at x = w = 1920 it is 1912. The 8 must match the step passed to
      // density_for_quad below.
      const float nx = i == 2 ? x - 8 : x + 8, ny = j == 2 ? y - 8 : y + 8;
      const auto p = render3d::world_to_viewport(camera, projection, target_width, target_height,
                                                 to_world(x, y));
      const auto px = render3d::world_to_viewport(camera, projection, target_width, target_height,
                                                  to_world(nx, y));
      const auto py = render3d::world_to_viewport(camera, projection, target_width, target_height,
                                                  to_world(x, ny));
      // A sample counts only when all three of its points project. If none does, the caller gets
      // no density from this camera.
      if (p && px && py)
        triples.push_back({{(*p)[0], (*p)[1]}, {(*px)[0], (*px)[1]}, {(*py)[0], (*py)[1]}});
    }
  if (triples.empty()) return std::nullopt;
  return deck_comp::density::density_for_quad(triples, 8.0F);
}

bool density_pending(const SlideSurface& surface, const AutoDensity& density) {
  if (!(density.requested > 0)) return false;
  // Works on a copy, so asking does not advance the level state that update_density owns.
  auto state = density.state;
  const auto max =
      deck_comp::density::max_level(surface.slide.size.x, surface.slide.size.y, kDensityBudget);
  return state.update(max, density.requested) != surface.scale;
}

// Finds the density each surface needs and then applies at most one slide's change per call. The
// other candidates are worked out afresh on the next call, which spreads the cost of new images
// over several frames.
void update_density(ecs::World& world) {
  auto& pending = world.init_resource<DensityScratch>().pending;
  pending.clear();
  bool redraw = false;
  std::vector<CameraView> cams;
  cameras(world, cams);
  auto* storage = world.storage_if<AutoDensity>();
  if (!storage) return;
  for (std::size_t i = 0; i < storage->entities.size(); ++i) {
    const ecs::Entity e = storage->entities[i];
    const SlideSurface* surface = world.get<SlideSurface>(e);
    const GlobalTransform* gt = world.get<GlobalTransform>(e);
    if (!surface || !gt) continue;
    const Aabb* box = world.get<Aabb>(e);
    float needed = 0;
    for (const CameraView& c : cams) {
      if (!c.active) continue;
      // A surface with a box counts only for cameras that have a frustum and see it. A surface
      // without a box is measured for every active camera.
      if (box && (!c.frustum || outside_frustum(*c.frustum, *box, gt->matrix))) continue;
      if (c.width == 0 || c.height == 0) continue;
      if (auto d =
              required_density(surface->slide, *gt, *c.projection, c.width, c.height, *c.transform))
        needed = fold_max(needed, *d);
    }
    const auto max =
        deck_comp::density::max_level(surface->slide.size.x, surface->slide.size.y, kDensityBudget);
    const AutoDensity& peek = storage->values[i];
    // Left before get_mut, so a surface that is unseen and has neither a floor nor decay is not
    // opened for writing.
    if (!(needed > 0) && !(peek.floor > 0) && !peek.decay) continue;
    auto ad = world.get_mut<AutoDensity>(e);
    AutoDensity& a = **ad;
    const float cur = surface->scale;
    if (needed > 0 || a.floor > 0) {
      a.idle = 0;
      // An unseen surface with a floor holds its density instead of dropping to the floor: with a
      // floor of 1 and a scale of 2 the target stays 2.
      const float target = needed > 0 ? std::max(needed, a.floor) : std::max(a.floor, cur);
      a.requested = target;
      auto copy = a.state;
      // The update runs on a copy. If the level stays the same the new state is kept at once;
      // otherwise it travels with the pending entry, so that state, scale and image change
      // together when the entry is chosen.
      const float v = copy.update(max, target);
      if (v == cur)
        a.state = copy;
      else
        pending.push_back({std::abs(std::log(target / cur)), surface->slide.id, v, copy});
    } else {
      a.requested = 0;
      // Stops at the largest value, since wrapping to zero would start the wait over.
      if (a.idle != std::numeric_limits<std::uint32_t>::max()) ++a.idle;
      // From the 60th unseen pass in a row the surface may fall to the lowest density. Only
      // surfaces with `decay` get here, because the early exit above drops the others. The
      // priority of -1 sorts behind real needs, whose absolute logarithms are zero or more.
      if (a.idle > 59 && kLowestDensity < cur)
        pending.push_back({-1.0F, surface->slide.id, kLowestDensity,
                           deck_comp::density::DensityState{1, deck_comp::density::kLowestLevel}});
    }
    // Passes are counted, not seconds, so a still scene must keep drawing or the idle count would
    // not reach its limit.
    if (a.decay && a.idle != 0 && kLowestDensity < cur) redraw = true;
  }
  if (redraw) world.write_message(ecs::RequestRedraw{});
  if (pending.empty()) return;
  // Largest change first. The priority is the logarithm of a ratio, so going from 1 to 2 and from
  // 2 to 1 both weigh about 0.69. strong_order also ranks NaN, which a plain `>` could not do
  // consistently for a sort, and equal priorities keep their storage order.
  std::stable_sort(
      pending.begin(), pending.end(), [](const PendingDensity& x, const PendingDensity& y) {
        return std::strong_order(x.priority, y.priority) == std::strong_ordering::greater;
      });
  const PendingDensity chosen = pending.front();
  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  auto& steps = world.init_resource<DensitySteps>();
  // Every auto-density surface with the chosen slide id takes the same state and scale, so several
  // surfaces of one slide do not drift apart.
  for (std::size_t i = 0; i < storage->entities.size(); ++i) {
    const ecs::Entity e = storage->entities[i];
    const SlideSurface* peek = world.get<SlideSurface>(e);
    if (!peek || peek->slide.id != chosen.slide) continue;
    ++steps.value;
    (*world.get_mut<AutoDensity>(e))->state = chosen.state;
    auto s = world.get_mut<SlideSurface>(e);
    if (images) {
      // The old image is only listed for removal, because a material or image node may go on
      // showing it until the new one has been composited.
      world.init_resource<RetiredImages>().ids.push_back((*s)->image.id);
      (*s)->image = images->add(slide_image((*s)->slide, chosen.density));
    }
    (*s)->scale = chosen.density;
  }
  if (auto steps_mut = world.resource_mut<DensitySteps>()) steps_mut->set_changed();
}

// --- showing

void retire_image(ecs::World& world, render3d::Handle<render3d::Image> image) {
  if (image.is_null()) return;
  auto& retired = world.init_resource<RetiredImages>().ids;
  // An id is listed once however often it is retired, and a null handle is ignored above.
  if (std::find(retired.begin(), retired.end(), image.id) == retired.end())
    retired.push_back(image.id);
}

void swap_composited_images(ecs::World& world) {
  auto* shared = world.get_resource<SharedCompStats>();
  if (!shared) return;
  auto* materials = world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  // Held to the end of the function, since the set is read and erased from throughout while
  // composite_slides adds to it under the same mutex.
  std::lock_guard lock(shared->composited_images->mutex);
  auto& set = shared->composited_images->value;
  if (materials)
    for (auto [e, surface, sm] :
         world.query<ecs::Entity, const SlideSurface, const SlideMaterial>()) {
      (void)e;
      const render3d::StandardMaterial* m = materials->get(sm.material);
      if (!m) continue;
      const bool same = !m->base_color_texture.is_null() && m->base_color_texture == surface.image;
      const auto mode = slide_alpha_mode(surface.slide);
      if (same && m->alpha_mode == mode) continue;
      // Until the surface's image is in the composited set, the material keeps its old texture and
      // alpha mode, so no empty target is shown.
      if (!set.contains(surface.image.id)) continue;
      if (!same && !m->base_color_texture.is_null()) set.erase(m->base_color_texture.id);
      render3d::StandardMaterial* open = materials->get_mut(sm.material);
      open->base_color_texture = surface.image;
      open->alpha_mode = mode;
    }
  // UI surfaces: the image node takes the texture the render world drew
  // into, once that texture holds a complete composite.
  if (images) {
    // Switches are collected first and applied after the query, because inserting ShownImage
    // changes component storage while it would still be walked.
    std::vector<std::pair<ecs::Entity, gpu::Texture>> switches;
    for (auto [e, surface, node] :
         world.query<ecs::Entity, const SlideSurface, const ui::ImageNode>()) {
      const auto* shown = world.get<ShownImage>(e);
      // Nothing to do when this image was already switched in; a node that has lost its texture
      // goes through again.
      if (shown && shown->image == surface.image && node.texture.impl) continue;
      if (!set.contains(surface.image.id)) continue;
      const auto texture = render3d::render_target_texture(*images, surface.image);
      if (!texture) continue;
      switches.emplace_back(e, *texture);
    }
    for (auto& [e, texture] : switches) {
      const auto image = world.get<SlideSurface>(e)->image;
      if (const auto* shown = world.get<ShownImage>(e); shown && shown->image != image)
        set.erase(shown->image.id);
      (*world.get_mut<ui::ImageNode>(e))->texture = std::move(texture);
      world.insert(e, ShownImage{image});
    }
  }
  // Replaced images go once nothing shows them, and their textures with them.
  auto* retired = world.get_resource<RetiredImages>();
  if (!retired || retired->ids.empty() || !images) return;
  // An id leaves the list only when no surface, surface material or image node uses it. Removing
  // the image here also makes extract_slides drop its texture from the render world at the next
  // extraction.
  std::erase_if(retired->ids, [&](std::uint64_t id) {
    for (auto [e, surface] : world.query<ecs::Entity, const SlideSurface>()) {
      (void)e;
      if (surface.image.id == id) return false;
    }
    if (materials)
      for (auto [e, sm] : world.query<ecs::Entity, const SlideMaterial>()) {
        (void)e;
        const auto* m = materials->get(sm.material);
        if (m && m->base_color_texture.id == id) return false;
      }
    for (auto [e, shown] : world.query<ecs::Entity, const ShownImage>()) {
      (void)e;
      // A ShownImage left on an entity that no longer has an image node does not keep the image
      // alive.
      if (shown.image.id == id && world.has<ui::ImageNode>(e)) return false;
    }
    images->remove(render3d::Handle<render3d::Image>{id});
    set.erase(id);
    return true;
  });
}

void redraw_until_composited(ecs::World& world) {
  const auto* shared = world.get_resource<SharedCompStats>();
  const auto* frame = world.get_resource<SlideFrame>();
  if (!shared || !frame) return;
  // The acquire load pairs with the release store in composite_slides, which publishes a serial
  // once nothing of that frame is pending. Until the two match, each call asks for another frame.
  if (shared->composited_serial->load(std::memory_order_acquire) != frame->serial)
    world.write_message(ecs::RequestRedraw{});
}

// --- distance fade

void apply_distance_fade(ecs::World& world) {
  auto* materials = world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  if (!materials) return;
  for (auto [e, fade, mm] :
       world.query<ecs::Entity, const DistanceFade, const render3d::MeshMaterial3d>()) {
    const GlobalTransform* viewer = world.get<GlobalTransform>(fade.viewer);
    if (!viewer) continue;
    const Vec3 p = viewer->translation();
    const deck_model::Vec3 at{p.x, p.y, p.z};
    const float o = fade.fade.opacity(at);
    // The opacity goes into all four channels, as premultiplied blending needs: at 0.5 the colour
    // is (0.5, 0.5, 0.5, 0.5). The rim below stays white and fades by alpha alone.
    const render3d::Color surface{o, o, o, o};
    // Compared first, so a viewer standing still does not open the material for writing on every
    // frame.
    if (const auto* m = materials->get(mm.material); m && m->base_color != surface)
      materials->get_mut(mm.material)->base_color = surface;
    const render3d::Color rim{1, 1, 1, fade.fade.edge_opacity(at)};
    if (const auto* children = world.get<ecs::Children>(e))
      for (const ecs::Entity child : children->entities) {
        const auto* edge = world.get<FadingEdge>(child);
        const auto* cm = world.get<render3d::MeshMaterial3d>(child);
        // Only children that have an edge marked as fading and a material of their own follow the
        // fade.
        if (!edge || !edge->fades || !cm) continue;
        if (const auto* m = materials->get(cm->material); m && m->base_color != rim)
          materials->get_mut(cm->material)->base_color = rim;
      }
  }
}

}  // namespace deck_runtime::slides
