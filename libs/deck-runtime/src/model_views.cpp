// Model views: the requests of the frame's slides, one rig per request, and
// the model files read in the background and loaded as in-memory glTF.
#include "deck_runtime/model_views.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "deck_runtime/camera_fx.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/platform.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/render.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/camera.hpp"
#include "render3d/light.hpp"
#include "render3d/scene.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace deck_runtime::model_views {

namespace {

// Rounds halves away from zero and keeps at least 1.
std::uint32_t side(float v) {
  const float r = std::round(v);
  // Written as a negated test so that NaN, which fails every comparison, also ends up as 1.
  if (!(r >= 1.0F)) return 1;
  // 4294967040 is the largest float below 2^32. Converting a larger float to a 32-bit integer
  // would be undefined.
  return r >= 4294967040.0F ? 4294967040U : static_cast<std::uint32_t>(r);
}

// Raises each side to at least 16, then shrinks both by one factor so that the longer is at most
// 2048 and the aspect ratio holds: 4096 x 1024 becomes 2048 x 512. The shrink comes last, so the
// shorter side of a very long shape can fall below 16 again: 8192 x 16 gives 2048 x 4.
std::pair<std::uint32_t, std::uint32_t> bounded(float w, float h) {
  w = std::max(w, 16.0F);
  h = std::max(h, 16.0F);
  const float longer = std::max(w, h);
  if (longer > 2048.0F) {
    w *= 2048.0F / longer;
    h *= 2048.0F / longer;
  }
  return {side(w), side(h)};
}

// Clip names by asset, shared by the whole process. load_files writes an entry when a model
// finishes loading and clip_names reads it; both must hold the mutex.
struct ClipTable {
  std::mutex mutex;
  std::map<AssetId, std::vector<std::string>> names;
};
ClipTable& CLIPS() {
  static ClipTable table;
  return table;
}

// Takes the text by value because it may come from the state that is overwritten here. Pointers a
// caller holds into the old state are dead afterwards, which is why load_files moves straight on
// to the next file.
void fail(File& file, AssetId asset, std::string text) {
  platform::log_line("3D object " + asset.display() + ": " + text);
  file.state.value = FileState::Failed{std::move(text)};
}

// Reads the whole file in 64 KiB pieces. A short read ends the loop both at the end of the file
// and on an error, so ferror has to tell the two apart.
ReadResult read_path(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::unexpected(path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  const bool bad = std::ferror(f) != 0;
  // Saved before fclose, which may overwrite errno.
  const int err = errno;
  std::fclose(f);
  if (bad) return std::unexpected(path + ": " + std::strerror(err));
  return bytes;
}

// The render size of a want at a resolution level.
std::pair<std::uint32_t, std::uint32_t> render_size(const Want& want, std::int32_t level) {
  // Two levels double the size: level 2 renders at 2x, level 0 at 1x, level -4 at a quarter. A 400
  // x 300 want at level -1 has the factor 0.7071 and gives 283 x 212.
  const float f = std::pow(2.0F, static_cast<float>(level) / 2.0F);
  return bounded(want.size[0] * f, want.size[1] * f);
}

// ceil(2 log2 s), clamped before the cast so that huge scales stay defined.
float doubled_log(float s) { return std::clamp(std::ceil(2.0F * std::log2(s)), -8.0F, 8.0F); }

// Picks the lowest level whose factor still covers the scale, within -4 to 2: 0.6 gives
// ceil(-1.47) = -1, a factor of 0.71. Scales above 2 stay at level 2, and a zero, negative or NaN
// scale also gets level 2.
std::int32_t level_target(float s) {
  if (!(s > 0.0F)) return 2;
  return std::clamp(static_cast<std::int32_t>(doubled_log(s)), -4, 2);
}

// A render-target image of that size: with a device its texture exists at
// once; without one (a world without a GPU) an image nothing draws into.
render3d::Handle<render3d::Image> make_image(ecs::World& world, std::uint32_t w, std::uint32_t h) {
  auto& images = world.init_resource<render3d::Assets<render3d::Image>>();
  if (const auto* device = world.get_resource<window::RenderDevice>();
      device && device->device.core)
    if (auto made = render3d::Image::render_target(device->device, w, h))
      return images.add(std::move(*made));
  // Also reached when the device could not make the target, so the caller still gets a handle to
  // an image of the requested size.
  render3d::Image image;
  image.width = w;
  image.height = h;
  return images.add(std::move(image));
}

// Falls back to a default texture when the image has no render target, as with the plain images of
// make_image.
gpu::Texture texture_of(ecs::World& world, render3d::Handle<render3d::Image> image) {
  const auto& images = world.init_resource<render3d::Assets<render3d::Image>>();
  return render3d::render_target_texture(images, image).value_or(gpu::Texture{});
}

// Seconds since the start, or 0 in a world without a Time resource; sync_views uses it to stamp
// spin_start.
double now(const ecs::World& world) {
  const auto* time = world.get_resource<ecs::Time>();
  return time ? time->elapsed_secs() : 0.0;
}

render3d::DirectionalLight light(render3d::Color color, float lux) {
  render3d::DirectionalLight l;
  l.color = color;
  l.illuminance = lux;
  l.shadows_enabled = false;
  l.shadow_depth_bias = 0.02F;
  l.shadow_normal_bias = 1.8F;
  return l;
}

// Builds the entities of one view: a root with the camera, two lights and an empty holder as its
// children, all on the view's render layer. The caller must have set view.layer, view.image and
// view.drawn_size; rig, camera and holder are filled in here.
void spawn_rig(ecs::World& world, View& view) {
  const auto layers = rig_layers(view.layer);
  // Uses the unwrapped layer number, so two rigs that share a render layer after the modulo in
  // rig_layers still stand at least 100 units apart.
  const float x = static_cast<float>(view.layer - kFirstLayer) * 100.0F;
  view.rig = world.spawn(render3d::Transform::from_xyz(x, -100'000.0F, 0.0F),
                         render3d::Visibility::Visible, layers);

  window::Camera camera;
  camera.target = window::RenderTarget::texture(texture_of(world, view.image), 1.0F);
  // No two live views hold the same layer, so each camera gets an order of its own, at -100 or
  // lower.
  camera.order = -100 - static_cast<std::int32_t>(view.layer);
  // The camera starts switched off, as a new rig has no model under its holder yet.
  camera.is_active = false;
  // Zero alpha leaves the pixels around the model transparent.
  camera.clear_color = window::ClearColorConfig::custom(gpu::Color{0, 0, 0, 0});
  render3d::Camera3d camera3d;
  camera3d.msaa_samples = camera_fx::msaa_2x_or_4x();
  // A vertical field of view of 30 degrees. camera_transform computes its distance from half of
  // that, 15 degrees, so the two must change together.
  const auto projection =
      render3d::Projection{render3d::PerspectiveProjection{3.14159265F / 6.0F, 1.0F, 0.05F, 50.0F}};
  view.camera = world.spawn(camera, camera3d, projection,
                            camera_transform(view.drawn_size[0], view.drawn_size[1]), layers,
                            render3d::AmbientLight{render3d::Color::linear(1, 1, 1), 900.0F});
  world.set_parent(view.camera, view.rig);

  // The stronger light comes from the upper left in front and the weaker, slightly blue one from
  // the right. For directional lights the positions serve only to set the direction towards the
  // origin.
  const ecs::Entity key =
      world.spawn(light(render3d::Color::linear(1, 1, 1), 6000.0F),
                  render3d::Transform::from_xyz(-1, 2, 3).looking_at({0, 0, 0}), layers);
  world.set_parent(key, view.rig);
  const ecs::Entity fill =
      world.spawn(light(render3d::Color::srgb(0.85F, 0.9F, 1.0F), 2000.0F),
                  render3d::Transform::from_xyz(2, 0.5F, 1).looking_at({0, 0, 0}), layers);
  world.set_parent(fill, view.rig);
  view.holder = world.spawn(render3d::Transform{}, render3d::Visibility::Inherited, layers);
  world.set_parent(view.holder, view.rig);
}

// Gives the view a new image when the size differs and otherwise does nothing, so sync_views can
// call it on every run. The camera is pointed at the new texture before the old image is removed,
// so it is not left with a target that is gone.
void resize(ecs::World& world, View& view, std::pair<std::uint32_t, std::uint32_t> size) {
  if (view.drawn_size[0] == size.first && view.drawn_size[1] == size.second) return;
  const auto old = view.image;
  view.image = make_image(world, size.first, size.second);
  const gpu::Texture texture = texture_of(world, view.image);
  if (auto camera = world.get_mut<window::Camera>(view.camera))
    camera->get().target = window::RenderTarget::texture(texture, 1.0F);
  world.init_resource<render3d::Assets<render3d::Image>>().remove(old);
  // The distance depends only on the aspect ratio, so going from 800 x 600 to 400 x 300 leaves the
  // transform unmarked as changed.
  if (auto t = world.get_mut<render3d::Transform>(view.camera))
    t->set_if_neq(camera_transform(size.first, size.second));
  view.drawn_size = {size.first, size.second};
  // The new image is empty, so the view needs frames again even if its model stands still.
  view.frames_left = 3;
}

bool moving(const Want& want) { return want.view.moves(); }

void request_redraw(ecs::World& world) {
  // Does nothing in a world where the redraw message is not registered.
  if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
}

}  // namespace

// Accepts a layer number from kFirstLayer upwards or a plain offset below it, and wraps the result
// into kFirstLayer to 63. Past that range render layers repeat, and only the spacing of the rigs
// keeps them apart.
render3d::RenderLayers rig_layers(unsigned layer) {
  const unsigned n = layer >= kFirstLayer ? layer - kFirstLayer : layer;
  return render3d::RenderLayers::layer(kFirstLayer + n % (64 - kFirstLayer));
}

// Twice the layer size within the limits of bounded, the same result as render_size at level 2:
// 400 x 300 gives 800 x 600, and 1500 x 500 gives 2048 x 683.
std::pair<std::uint32_t, std::uint32_t> still_size(float width, float height) {
  return bounded(2.0F * width, 2.0F * height);
}

// Puts the camera where a sphere of radius 1 around the origin, plus a 4 % margin, touches the
// edges of the view: distance = 1.04 / sin(half angle). Wide and square images are limited by the
// vertical 15 degrees, giving about 4.02. In a tall image the horizontal angle is narrower, so an
// aspect of 0.5 moves the camera back to about 7.83.
render3d::Transform camera_transform(std::uint32_t width, std::uint32_t height) {
  const float a = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0F;
  const float tan15 = std::tan(15.0F * 0.017453292F);
  const float r = a >= 1.0F ? 0.258819F : std::sin(std::atan(a * tan15));
  return render3d::Transform::from_xyz(0, 0, 1.04F / r).looking_at({0, 0, 0}, {0, 1, 0});
}

// Appends to out without clearing it, since it calls itself for groups; callers clear it first. A
// hidden group drops its whole subtree, and the recorded size leaves out the layer's scale.
void model_layers(const std::vector<deck_model::Layer>& layers, std::vector<ModelLayer>& out) {
  for (const deck_model::Layer& layer : layers) {
    if (!layer.visible) continue;
    if (const auto* children = layer.kind.children()) {
      model_layers(*children, out);
      continue;
    }
    const auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value);
    if (!source) continue;
    const auto* model = std::get_if<deck_model::SourceRef::Model>(&source->source.value);
    if (!model) continue;
    out.push_back(
        {layer.id, model->asset, model->view, {layer.transform.size.x, layer.transform.size.y}});
  }
}

// An empty optional means that no presentation is running and puts no limit on the slides, while
// an empty list means that none is presented. Slides can appear twice, which does no harm as
// sync_views only searches the list.
std::optional<std::vector<SlideId>> presented_slides(const ecs::World& world) {
  const auto* presentation = world.get_resource<present::Presentation>();
  if (!presentation || !presentation->is_running()) return std::nullopt;
  const player::Player& player = *presentation->player;
  std::vector<SlideId> out;
  if (const deck_model::Cue* cue = player.cue(player.current())) out.push_back(cue->slide);
  for (const player::SlideEffect& effect : player.effects()) {
    const SlideId surface = effect.surface();
    out.push_back(surface);
    // Adds the other end of the effect, so that both the outgoing and the incoming slide stay
    // active during a transition.
    out.push_back(surface == effect.to_id ? effect.from_id : effect.to_id);
  }
  return out;
}

// Checks for the 12 bytes of a GLB header and its magic only; version and length are left to the
// loader. The size test must come first, as it guards the indexing.
bool is_binary_gltf(std::span<const std::uint8_t> bytes) {
  return bytes.size() > 11 && bytes[0] == 'g' && bytes[1] == 'l' && bytes[2] == 'T' &&
         bytes[3] == 'F';
}

// A local path wins over a media request, which has to be located first. The request is taken by
// value so that it lives in the coroutine across the suspension.
ecs::Async<ReadResult> read_file(ReadRequest request) {
  if (request.path) co_return read_path(*request.path);
  if (!request.media) co_return ReadResult(std::unexpect, "no file");
  live_sources::MediaRequest::Located located = co_await request.media->locate();
  if (!located) co_return ReadResult(std::unexpect, located.error().display());
  co_return read_path(located->locator());
}

// Returns a copy, so the caller holds no lock. The result is an empty optional until the asset has
// loaded once and an empty list for a model without animations; entries stay after the file itself
// is dropped.
std::optional<std::vector<std::string>> clip_names(AssetId asset) {
  auto& table = CLIPS();
  std::lock_guard lock(table.mutex);
  const auto it = table.names.find(asset);
  if (it == table.names.end()) return std::nullopt;
  return it->second;
}

// Brings wants, views and files in line with the current slides, in that order. Dropping old views
// before making new ones lets their layers be reused in the same run, and files come before the
// redraw test, which looks at their state.
void sync_views(ecs::World& world) {
  const auto* frame = world.get_resource<slides::SlideFrame>();
  if (!frame || !world.contains_resource<ModelViews>()) return;
  const std::optional<std::vector<SlideId>> presented = presented_slides(world);
  const double time = now(world);
  auto& mv = *world.get_resource<ModelViews>();

  // Wants: only when the slide list itself was replaced.
  if (mv.seen_slides != frame->slides) {
    mv.seen_slides = frame->slides;
    mv.wants.clear();
    std::vector<ModelLayer> found;
    for (const auto& slide : *frame->slides) {
      if (!slide) continue;
      found.clear();
      model_layers(slide->layers, found);
      for (const ModelLayer& m : found) {
        const auto [w, h] = still_size(m.size[0], m.size[1]);
        // If a slide holds the same layer id twice, the later one wins.
        mv.wants.insert_or_assign(ViewKey{slide->id, m.layer}, Want{m.view, m.asset, w, h, m.size});
      }
    }
    std::set<std::uint64_t> keys;
    // Equal wants yield one key, so the set merges them. The shared cache is trimmed only when
    // this set has changed.
    for (const auto& [k, want] : mv.wants) keys.insert(want.still_key());
    auto& cache = STILLS();
    std::lock_guard lock(cache.mutex);
    if (keys != cache.stills.wanted) {
      cache.stills.wanted = std::move(keys);
      cache.stills.trim(kStillBudget);
    }
  }

  // Views no longer wanted go with their rigs; their layers are reused.
  std::vector<ViewKey> gone;
  // The keys are gathered first because erasing from the map inside this loop would invalidate its
  // iterator.
  for (const auto& [k, view] : mv.views)
    if (!mv.wants.contains(k)) gone.push_back(k);
  for (const ViewKey& k : gone) {
    // Moved out before the erase, as the rig, image and layer number are still needed below.
    View view = std::move(mv.views.at(k));
    mv.views.erase(k);
    world.despawn(view.rig);
    world.init_resource<render3d::Assets<render3d::Image>>().remove(view.image);
    mv.free_layers.push_back(view.layer);
  }

  // Files.
  const auto* source_assets = world.get_resource<slides::SourceAssets>();
  const auto* ticks = world.resource_ticks(ecs::type_id<slides::SourceAssets>());
  const bool assets_changed = ticks && ticks->changed > world.last_change_tick();
  for (const auto& [k, want] : mv.wants) {
    const auto have = mv.files.find(want.asset);
    // Only a failed file is looked at again after the sources change. One that is being read or is
    // already loaded stays as it is.
    const bool retry = have != mv.files.end() && have->second.state.failed() && assets_changed;
    if (have != mv.files.end() && !retry) continue;
    Origin origin;
    std::shared_ptr<const live_sources::MediaRequest> request;
    if (source_assets) {
      if (source_assets->resolver)
        if (auto r = source_assets->resolver->request(want.asset)) {
          // The revision must be taken before the request is moved into the shared pointer.
          origin.request_revision = r->revision();
          request = std::make_shared<const live_sources::MediaRequest>(std::move(*r));
        }
      if (const auto p = source_assets->paths.find(want.asset); p != source_assets->paths.end())
        origin.path = p->second;
      if (const auto r = source_assets->revisions.find(want.asset);
          r != source_assets->revisions.end())
        origin.revision = r->second;
    }
    // A failure stands until the origin differs, so unrelated changes to the sources do not repeat
    // the same failing read.
    if (retry && have->second.origin == origin) continue;
    // With nothing to read, the entry goes away, a failed one included, and the next run looks the
    // asset up afresh.
    if (!origin.path && !request) {
      mv.files.erase(want.asset);
      continue;
    }
    auto task =
        std::make_shared<assets::AssetTask<ReadResult>>(assets::AssetTask<ReadResult>::spawn_waking(
            read_file(ReadRequest{origin.path, request}), mv.wake));
    mv.files.insert_or_assign(
        want.asset, File{FileState{FileState::Reading{std::move(task)}}, std::move(origin)});
  }
  std::erase_if(mv.files, [&](const auto& kv) {
    return std::ranges::none_of(mv.wants,
                                [&](const auto& w) { return w.second.asset == kv.first; });
  });

  // Views.
  const std::map<ViewKey, Want> wants = mv.wants;
  for (const auto& [k, want] : wants) {
    const float* scale = frame->scales.find(k.first);
    // A view is active when its slide has a scale in this frame and, during a presentation, is
    // among the presented slides.
    const bool active = scale != nullptr &&
                        (!presented || std::ranges::find(*presented, k.first) != presented->end());
    const std::optional<float> s = scale ? std::optional(*scale) : std::nullopt;
    const auto it = mv.views.find(k);
    if (it != mv.views.end()) {
      View& view = it->second;
      view.active = active;
      std::int32_t level = view.level;
      // Views that do not move stay at the top level. Moving ones go up at once but down only when
      // the target is at least two levels lower, so a scale hovering at a limit does not make a
      // new image each time. From level 0, a scale of 0.7 (target -1) changes nothing, while 0.5
      // (target -2) drops to -2.
      if (!moving(want)) {
        level = 2;
      } else if (s) {
        const std::int32_t t = level_target(*s);
        if (t > view.level || t < view.level - 1) level = t;
      }
      resize(world, view, render_size(want, level));
      view.level = level;
      if (view.want == want) continue;
      // Another file or clip needs a new scene. The fit is kept when only the clip changes, since
      // it belongs to the model.
      if (view.want.asset != want.asset || view.want.view.clip != want.view.clip) {
        if (view.scene) world.despawn(*view.scene);
        view.scene.reset();
        view.ready = false;
        view.player.reset();
        view.playing.reset();
        if (view.want.asset != want.asset) {
          view.fit.reset();
          view.fit_waits = 0;
        }
      }
      // Restarts the clock so that a changed spin begins at its starting angle.
      if (view.want.view.spin != want.view.spin) view.spin_start = time;
      view.want = want;
      view.captured = false;
      view.error.reset();
      view.frames_left = 3;
      continue;
    }
    View view;
    // Reuses the layer of a dropped view before counting up, which keeps layer numbers low and
    // puts off the wrap in rig_layers.
    if (!mv.free_layers.empty()) {
      view.layer = mv.free_layers.back();
      mv.free_layers.pop_back();
    } else {
      view.layer = mv.next_layer++ + kFirstLayer;
    }
    view.level = 2;
    // There is no earlier level to hold on to here, so the scale decides alone. A scale above 1
    // goes straight to level 2, a scale of 1 gives level 0, and 0.1 gives -6, raised to -4.
    if (moving(want) && s && *s > 0.0F) {
      const auto t = static_cast<std::int32_t>(doubled_log(*s));
      view.level = t >= 1 ? 2 : std::max(t, -4);
    }
    const auto size = render_size(want, view.level);
    view.drawn_size = {size.first, size.second};
    view.image = make_image(world, size.first, size.second);
    view.want = want;
    view.spin_start = time;
    view.active = active;
    // Needs the layer, image and drawn size set above, and must run before the view is moved into
    // the map.
    spawn_rig(world, view);
    mv.views.emplace(k, std::move(view));
  }

  // Redraw while something loads or still has frames to render.
  bool redraw =
      std::ranges::any_of(mv.files, [](const auto& f) { return f.second.state.in_progress(); });
  if (!redraw)
    for (const auto& [k, view] : mv.views) {
      const auto f = mv.files.find(view.want.asset);
      const bool loaded = f != mv.files.end() && f->second.state.loaded();
      // Four cases keep frames coming: rendered is set, a loaded model has frames left, a loaded
      // model without an error still lacks its scene or fit, or an active moving view has its fit.
      // Files still on their way were counted above.
      if (view.rendered || (loaded && view.frames_left > 0 && (!view.error || view.ready)) ||
          (loaded && !view.error && (!view.ready || !view.fit)) ||
          (view.active && moving(view.want) && view.fit)) {
        redraw = true;
        break;
      }
    }
  if (redraw) request_redraw(world);
}

// Moves each file from Reading to Loading to Loaded, at most one step per run, or to Failed from
// either of the first two. A file that has failed is left alone here; only sync_views starts it
// again.
void load_files(ecs::World& world) {
  auto* mv = world.get_resource<ModelViews>();
  if (!mv) return;
  auto* server = world.get_resource<render3d::AssetServer>();
  const auto* gltfs = world.get_resource<render3d::Assets<render3d::Gltf>>();
  for (auto& [asset, file] : mv->files) {
    if (auto* reading = std::get_if<FileState::Reading>(&file.state.value)) {
      auto polled = reading->task->poll();
      if (polled.pending()) continue;
      if (polled.stopped() || !polled.value) {
        fail(file, asset, "reading the file stopped");
        continue;
      }
      // The task itself finished, but the read returned an error, whose text is passed on.
      if (!*polled.value) {
        fail(file, asset, polled.value->error());
        continue;
      }
      std::vector<std::uint8_t>& bytes = **polled.value;
      if (!is_binary_gltf(bytes)) {
        fail(file, asset, "not a binary glTF (.glb) file");
        continue;
      }
      if (!server) {
        fail(file, asset, "no embedded asset source");
        continue;
      }
      const std::string path = "embedded://tsr_models/" + asset.display() + ".glb";
      // The bytes must be registered under the path before load_gltf asks for it.
      server->add_embedded(path, std::move(bytes));
      // The engine's loader never loads a file's cameras.
      const auto handle = render3d::load_gltf(world, path);
      if (handle.is_null()) {
        fail(file, asset, "no embedded asset source");
        continue;
      }
      file.state.value = FileState::Loading{handle};
      // Fetched again because load_gltf had write access to the world, and the store may not have
      // existed when the pointer was first taken.
      gltfs = world.get_resource<render3d::Assets<render3d::Gltf>>();
      continue;
    }
    auto* loading = std::get_if<FileState::Loading>(&file.state.value);
    if (!loading || !server) continue;
    const render3d::LoadState state = server->load_state(loading->handle);
    if (state == render3d::LoadState::Failed) {
      fail(file, asset,
           server->load_error(loading->handle).value_or("the file could not be loaded"));
      continue;
    }
    if (state != render3d::LoadState::Loaded) continue;
    const render3d::Gltf* gltf = gltfs ? gltfs->get(loading->handle) : nullptr;
    // Stays in Loading and tries again on the next run if the parsed model is not in the store
    // yet.
    if (!gltf) continue;
    std::vector<std::string> names;
    // Lists names in animation order. An animation without a name gets its position counted from
    // 1, so an unnamed third one becomes "#3"; if several names lead to one animation, the last
    // one visited is used.
    for (std::size_t i = 0; i < gltf->animations.size(); ++i) {
      std::optional<std::string> name;
      for (const auto& [n, h] : gltf->named_animations)
        if (h == gltf->animations[i]) name = n;
      names.push_back(name.value_or("#" + std::to_string(i + 1)));
    }
    {
      auto& table = CLIPS();
      std::lock_guard lock(table.mutex);
      table.names.insert_or_assign(asset, std::move(names));
    }
    // Set after the names are stored, so code that sees Loaded can already find them through
    // clip_names.
    file.state.value = FileState::Loaded{loading->handle};
  }
}

void ModelViewsPlugin::build(ecs::App& app) {
  auto& world = app.world();
  // Model files load through the engine's glTF loader.
  if (world.contains_resource<render3d::AssetServer>() &&
      !app.is_plugin_added<render3d::GltfPlugin>() &&
      !world.contains_resource<render3d::Assets<render3d::Gltf>>())
    app.add_plugins(render3d::GltfPlugin{});
  ModelViews views;
  // Handed to every read task that sync_views spawns.
  views.wake = assets::AssetWake::new_(world.get_resource<ecs::EventLoopProxy>());
  app.insert_resource(std::move(views));
  app.init_resource<ModelFrames>();
  ecs::extract_resource<ModelFrames>(app);
  world.add_observer([](ecs::Trigger<render3d::SceneInstanceReady>& trigger, ecs::World& w) {
    scene_ready(w, trigger.event().parent);
  });
  // Chained so that a file that finishes loading can be spawned, fitted, started and posed in the
  // same update.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("deck_runtime::model_views::load_files", load_files),
                             ecs::system("deck_runtime::model_views::spawn_models", spawn_models),
                             ecs::system("deck_runtime::model_views::fit_models", fit_models),
                             ecs::system("deck_runtime::model_views::start_clips", start_clips),
                             ecs::system("deck_runtime::model_views::pose_rigs", pose_rigs)));
  // Runs after the slide systems, so the views follow this frame's slides. Reads started here are
  // first polled by load_files in the next update.
  app.add_systems(
      ecs::PostUpdate,
      ecs::chain(ecs::system("deck_runtime::model_views::sync_views", sync_views),
                 ecs::system("deck_runtime::model_views::publish_frames", publish_frames))
          .after(slides::SlideSystems::set()));
}

void ModelViewsPlugin::finish(ecs::App& app) { camera_fx::detect_msaa_support(app); }

}  // namespace deck_runtime::model_views
