// Model view scenes: the model spawned under its rig's holder, measured and
// centred, posed from the layer's angles, its clip started, the camera on
// only while frames are needed, and one finished frame read back as a still.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/quote.hpp"
#include "deck_runtime/model_views.hpp"
#include "render3d/animation.hpp"
#include "render3d/scene.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace deck_runtime::model_views {

namespace {

// Depth first, each parent before its children; the starting entity itself is not included.
void descendants(const ecs::World& world, ecs::Entity e, std::vector<ecs::Entity>& out) {
  for (const ecs::Entity c : world.children(e)) {
    out.push_back(c);
    descendants(world, c, out);
  }
}

// The view's file when it is loaded and its glTF asset is in the store.
const render3d::Gltf* loaded_gltf(const ecs::World& world, const ModelViews& mv, const View& view,
                                  render3d::Handle<render3d::Gltf>* handle = nullptr) {
  const auto f = mv.files.find(view.want.asset);
  if (f == mv.files.end()) return nullptr;
  const auto h = f->second.state.loaded();
  const auto* gltfs = world.get_resource<render3d::Assets<render3d::Gltf>>();
  if (!h || !gltfs) return nullptr;
  // Written before the store lookup, so callers must judge success by the returned pointer and not
  // by the handle.
  if (handle) *handle = *h;
  return gltfs->get(*h);
}

// Divides alpha out of one sRGB channel in linear light: decode, divide, encode again. A value of
// 100 at alpha 128/255 decodes to about 0.127, becomes 0.254 and encodes to 138. The alpha must
// not be 0; straight_rows keeps such pixels away.
std::uint8_t straight(std::uint8_t value, float a) {
  const float c = static_cast<float>(value) / 255.0F;
  const float linear = c <= 0.04045F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F);
  // Rounding in the stored bytes can push the quotient above 1, which would not fit in a byte
  // after encoding.
  const float x = std::min(linear / a, 1.0F);
  const float encoded = x <= 0.0031308F ? 12.92F * x : 1.055F * std::pow(x, 1.0F / 2.4F) - 0.055F;
  return static_cast<std::uint8_t>(std::min(std::round(encoded * 255.0F), 255.0F));
}

}  // namespace

// Accepts "#n", counted from 1, or an exact clip name. "#2" and "#+2" both give index 1. "#walk",
// or a number too large for 64 bits, is looked up as a name instead.
std::optional<std::size_t> find_clip(const render3d::Gltf& gltf, std::string_view text) {
  if (text.size() >= 2 && text.front() == '#') {
    std::string_view digits = text.substr(1);
    if (digits.front() == '+') digits.remove_prefix(1);
    const bool number =
        !digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
    if (number) {
      std::uint64_t n = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (ec == std::errc{} && end == digits.data() + digits.size()) {
        // A valid number out of range fails here and does not fall back to a name, so "#0" never
        // matches a clip.
        if (n == 0 || n > gltf.animations.size()) return std::nullopt;
        return static_cast<std::size_t>(n - 1);
      }
    }
  }
  const auto named = gltf.named_animations.find(std::string(text));
  if (named == gltf.named_animations.end()) return std::nullopt;
  // The name map yields a handle, while callers need an index, so the list is searched for the
  // same handle.
  for (std::size_t i = 0; i < gltf.animations.size(); ++i)
    if (gltf.animations[i] == named->second) return i;
  return std::nullopt;
}

// Packs the rows tightly and turns premultiplied pixels into straight ones. The row stride is
// worked out from the byte count: 512 bytes at 3 by 2 pixels give a stride of 256, of which 12
// bytes per row are kept. Returns nothing if a row is too short for the width.
std::optional<std::vector<std::uint8_t>> straight_rows(std::span<const std::uint8_t> bytes,
                                                       std::uint32_t width, std::uint32_t height) {
  // Counting at least one row avoids dividing by zero; with a height of 0 the loop then copies
  // nothing.
  const std::size_t rows = std::max<std::size_t>(height, 1);
  const std::size_t stride = bytes.size() / rows;
  if (bytes.size() < rows * stride || stride < std::size_t{4} * width) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{4} * width * height);
  for (std::size_t r = 0; r < rows && r < std::max<std::size_t>(height, 0); ++r) {
    const std::uint8_t* row = bytes.data() + r * stride;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row + x * 4;
      const std::uint8_t alpha = p[3];
      // Alpha 0 would divide by zero, and at 255 there is nothing to divide out, so both are
      // copied unchanged.
      if (alpha == 0 || alpha == 255) {
        out.insert(out.end(), p, p + 4);
        continue;
      }
      const float a = static_cast<float>(alpha) / 255.0F;
      out.push_back(straight(p[0], a));
      out.push_back(straight(p[1], a));
      out.push_back(straight(p[2], a));
      out.push_back(alpha);
    }
  }
  return out;
}

// First step for a view: once its file is loaded, the scene is spawned a single time. scene_ready
// must then mark it before fit_models, start_clips and pose_rigs do anything with it.
void spawn_models(ecs::World& world) {
  auto* mv = world.get_resource<ModelViews>();
  if (!mv) return;
  for (auto& [k, view] : mv->views) {
    if (view.scene || view.error) continue;
    render3d::Handle<render3d::Gltf> handle{};
    const render3d::Gltf* gltf = loaded_gltf(world, *mv, view, &handle);
    if (!gltf) continue;
    if (gltf->scenes.empty()) {
      view.error = "the file has no scene";
      continue;
    }
    const std::size_t scene = gltf->default_scene.value_or(0);
    render3d::Transform at{};
    // A view that was measured earlier is centred from the start, since fit_models skips views
    // that have a fit.
    if (view.fit) at.translation = -view.fit->center;
    const ecs::Entity e =
        world.spawn(render3d::SceneRoot{handle, scene}, at, rig_layers(view.layer));
    // The holder carries turn and scale while the scene's own transform carries the centring, so
    // the model turns about its middle.
    world.set_parent(e, view.holder);
    view.scene = e;
  }
}

// Finds the view that owns the instance, opens it to the later steps and asks for three frames. An
// instance that belongs to no view is ignored.
void scene_ready(ecs::World& world, ecs::Entity instance) {
  auto* mv = world.get_resource<ModelViews>();
  if (!mv) return;
  for (auto& [k, view] : mv->views) {
    if (view.scene != instance) continue;
    view.ready = true;
    view.frames_left = 3;
    // Meshes of the scene would otherwise sit on the main scene's layer.
    std::vector<ecs::Entity> all;
    descendants(world, instance, all);
    for (const ecs::Entity d : all) world.insert(d, rig_layers(view.layer));
    return;
  }
}

// Measures the model once per view, in the scene root's own space. Going through the inverse of
// the root's matrix cancels the holder's turn and scale, so the result does not depend on the
// current pose.
void fit_models(ecs::World& world) {
  auto* mv = world.get_resource<ModelViews>();
  if (!mv) return;
  constexpr float inf = std::numeric_limits<float>::infinity();
  for (auto& [k, view] : mv->views) {
    if (!view.scene || !view.ready || view.fit) continue;
    const auto* root = world.get<render3d::GlobalTransform>(*view.scene);
    if (!root) continue;
    const render3d::Mat4 inverse = root->matrix.inverse();
    // The box starts inside out, so a scene without any bounds leaves infinities behind, which the
    // check below detects.
    render3d::Vec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    std::vector<ecs::Entity> all;
    descendants(world, *view.scene, all);
    for (const ecs::Entity d : all) {
      const auto* box = world.get<render3d::Aabb>(d);
      const auto* global = world.get<render3d::GlobalTransform>(d);
      if (!box || !global) continue;
      for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the signs: 5 is binary 101 and gives +x, -y, +z. All
        // eight corners are needed because a rotated part can reach furthest with any of them.
        const render3d::Vec3 sign{i & 1 ? 1.0F : -1.0F, i & 2 ? 1.0F : -1.0F, i & 4 ? 1.0F : -1.0F};
        const render3d::Vec3 corner{box->center.x + sign.x * box->half_extents.x,
                                    box->center.y + sign.y * box->half_extents.y,
                                    box->center.z + sign.z * box->half_extents.z};
        const render3d::Vec3 p = inverse.transform_point(global->matrix.transform_point(corner));
        lo = lo.min(p);
        hi = hi.max(p);
      }
    }
    const bool finite = std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(lo.z) &&
                        std::isfinite(hi.x) && std::isfinite(hi.y) && std::isfinite(hi.z);
    Fit fit;
    if (!finite) {
      // Bounds may not be there yet, so up to 30 runs are skipped before a unit fit at the origin
      // is accepted.
      if (++view.fit_waits <= 30) continue;
      fit = Fit{{0, 0, 0}, 1.0F};
    } else {
      fit.center = (lo + hi) * 0.5F;
      // Half the box diagonal: a box of 2 by 2 by 1 has a diagonal of 3 and a radius of 1.5.
      fit.radius = (hi - lo).length() / 2.0F;
      // Written as a negation so that NaN is caught too. A near-zero radius would blow up the
      // scale in pose_rigs, which divides by it.
      if (!(fit.radius > 1e-6F)) fit.radius = 1.0F;
    }
    view.fit = fit;
    view.frames_left = 3;
    if (auto t = world.get_mut<render3d::Transform>(*view.scene)) {
      render3d::Transform moved = t->read();
      moved.translation = -fit.center;
      t->set_if_neq(moved);
    }
  }
}

// Starts the wanted clip once the scene is ready. A view with an error, or with playing already
// set, is passed over.
void start_clips(ecs::World& world) {
  auto* mv = world.get_resource<ModelViews>();
  if (!mv) return;
  for (auto& [k, view] : mv->views) {
    if (!view.want.view.clip || !view.ready || !view.scene || view.playing || view.error) continue;
    const render3d::Gltf* gltf = loaded_gltf(world, *mv, view);
    if (!gltf) continue;
    const std::string& text = *view.want.view.clip;
    const auto clip = find_clip(*gltf, text);
    // Set whether or not the clip is found, so the search is not repeated on every run.
    view.playing = text;
    if (!clip) {
      view.error = "no animation " + common::debug_quoted(text);
      continue;
    }
    std::optional<ecs::Entity> player;
    std::vector<ecs::Entity> all;
    descendants(world, *view.scene, all);
    // The first player in depth-first order gets the clip; further players are left alone.
    for (const ecs::Entity d : all)
      if (world.has<render3d::AnimationPlayer>(d)) {
        player = d;
        break;
      }
    if (!player) {
      view.error = "its scene has no animation player";
      continue;
    }
    auto& graphs = world.init_resource<render3d::Assets<render3d::AnimationGraph>>();
    auto [graph, node] = render3d::AnimationGraph::from_clip(gltf->animations[*clip]);
    const auto graph_handle = graphs.add(std::move(graph));
    if (auto p = world.get_mut<render3d::AnimationPlayer>(*player)) {
      // Dropping what was active keeps older animations from blending with the new one.
      p->get().active.clear();
      p->get().play(node).repeat();
    }
    // The node played above belongs to this graph, so the player's entity must carry the same
    // graph.
    world.insert(*player, render3d::AnimationGraphHandle{graph_handle});
    view.player = player;
    view.frames_left = 3;
  }
}

// For each view this poses the holder, switches the camera and, when the requested frames are used
// up, takes the still. Views that are not ready or not measured keep their camera off.
void pose_rigs(ecs::World& world) {
  auto* mv = world.get_resource<ModelViews>();
  if (!mv) return;
  const auto* time = world.get_resource<ecs::Time>();
  const double t = time ? time->elapsed_secs() : 0.0;
  for (auto& [k, view] : mv->views) {
    const bool posable = view.ready && view.fit.has_value();
    // Draws while requested frames remain, or for as long as an active view keeps moving.
    const bool render =
        posable && (view.frames_left > 0 || (view.active && view.want.view.moves()));
    if (render) {
      // Angles are in degrees: a yaw of 30 with a spin of 90 is at 210 after 2 seconds. The time
      // difference is taken in double first, so a long uptime costs no precision.
      const float yaw =
          view.want.view.yaw + view.want.view.spin * static_cast<float>(t - view.spin_start);
      const float rad = 0.017453292F;
      // Pitch is applied first and yaw second, so the model always spins about the upright axis.
      const render3d::Quat rotation = render3d::Quat::from_rotation_y(yaw * rad) *
                                      render3d::Quat::from_rotation_x(view.want.view.pitch * rad);
      // Dividing by the radius brings models of any size to the same scale: radius 4 at zoom 1
      // gives 0.25.
      const float s = view.want.view.zoom / view.fit->radius;
      if (auto h = world.get_mut<render3d::Transform>(view.holder)) {
        const render3d::Transform& have = h->read();
        if (!(have.rotation == rotation) || have.scale.x != s || have.scale.y != s ||
            have.scale.z != s) {
          h->get().rotation = rotation;
          h->get().scale = {s, s, s};
        }
      }
    }
    if (auto camera = world.get_mut<window::Camera>(view.camera);
        camera && camera->read().is_active != render)
      camera->get().is_active = render;
    // Looks at the previous run's flag, so a generation is given only after a frame was asked for.
    // For a new view with three frames left, the second run gives the first generation and the
    // third reaches zero and takes the still.
    if (view.rendered) view.generation = ++mv->frame_counter;
    view.rendered = render;
    if (render && view.frames_left > 0) --view.frames_left;

    if (!posable || view.frames_left != 0 || view.captured || view.generation == 0) continue;
    // Set before the texture check, so a view without a GPU texture does not come back here every
    // run.
    view.captured = true;
    const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
    const auto texture =
        images ? render3d::render_target_texture(*images, view.image) : std::nullopt;
    // Without a GPU there is nothing to read back.
    if (!texture) continue;
    // The capture arrives later, when the view may have changed or gone, so the observer gets
    // copies of key, layer and size.
    const std::uint64_t still = view.want.still_key();
    const ViewKey layer = k;
    const auto size = view.drawn_size;
    const ecs::Entity shot = world.spawn(window::Screenshot::texture(*texture));
    world.observe(shot, [still, layer, size](ecs::Trigger<window::ScreenshotCaptured>& captured) {
      const window::Image& image = captured->image;
      auto rows = straight_rows(image.rgba, size[0], size[1]);
      if (!rows) return;
      Still kept{std::make_shared<const std::vector<std::uint8_t>>(std::move(*rows)), size[0],
                 size[1]};
      auto& cache = STILLS();
      // The cache is shared by the whole process, so the insert and the trimming it triggers
      // happen under the lock.
      std::lock_guard lock(cache.mutex);
      cache.stills.insert(layer, still, std::move(kept), kStillBudget);
    });
  }
}

}  // namespace deck_runtime::model_views
