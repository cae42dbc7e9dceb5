// The automatic multisampling choice, and cameras that share a target
// following an effects camera's count.
#include <algorithm>
#include <atomic>
#include <tuple>

#include "deck_runtime/camera_fx.hpp"
#include "ecs/render.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace deck_runtime::camera_fx {

namespace {

// Chooses the sample count for cameras with AutoMsaa and makes plain cameras on the same target
// follow. detect_msaa_support probes the adapter and stores the answer in a process-wide atomic
// flag, which msaa_choice reads. auto_msaa writes the choice to EffectsState and, unless an effect
// rules multisampling out, to the camera. match_target_msaa has to run after it, since it copies
// the resulting counts to the other cameras and remembers in MsaaFollower what to give back.
std::atomic<bool>& two_samples() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Which target a camera draws into: kind, window entity or texture.
struct TargetKey {
  int kind = 0;  // 0 window, 1 texture
  ecs::Entity window{};
  const void* texture = nullptr;
  friend bool operator==(const TargetKey&, const TargetKey&) = default;
};

std::optional<ecs::Entity> primary_window(ecs::World& world) {
  for (auto [e, w] : world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)w;
    return e;
  }
  return std::nullopt;
}

// Two cameras share a target when their keys are equal. Primary references are resolved to the
// window entity, so a camera using the primary flag matches one that names that window directly.
// Without a primary window such a camera has no key and takes no part in matching.
std::optional<TargetKey> target_key(const window::Camera& camera, std::optional<ecs::Entity> primary) {
  if (const auto* w = std::get_if<window::WindowRef>(&camera.target.value)) {
    if (!w->primary) return TargetKey{0, w->entity, nullptr};
    if (!primary) return std::nullopt;
    return TargetKey{0, *primary, nullptr};
  }
  const auto& t = std::get<window::TextureTarget>(camera.target.value);
  // Textures are told apart by the address of their implementation object, so handles sharing that
  // object give equal keys.
  return TargetKey{1, {}, t.texture.impl.get()};
}

// Valid target information comes first; before it exists, the scale comes from the texture target
// or the window's resolution. No window found means no scale, which msaa_choice treats like a low
// one.
std::optional<float> target_scale(ecs::World& world, ecs::Entity e, const window::Camera& camera) {
  if (const auto* info = world.get<window::CameraTargetInfo>(e); info && info->valid()) return info->scale_factor;
  if (const auto* t = std::get_if<window::TextureTarget>(&camera.target.value)) return t->scale_factor;
  const auto& ref = std::get<window::WindowRef>(camera.target.value);
  const std::optional<ecs::Entity> w = ref.primary ? primary_window(world) : std::optional(ref.entity);
  if (w)
    if (const auto* win = world.get<window::Window>(*w)) return win->resolution.scale();
  return std::nullopt;
}

struct MatchState {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::MatchState";
  std::vector<std::pair<ecs::Entity, std::uint32_t>> effects;
  std::vector<ecs::Entity> cameras;
  // Makes the first pass do its work even when both remembered lists equal the current ones by
  // being empty.
  bool ran = false;
};

}  // namespace

bool two_sample_support() { return two_samples().load(std::memory_order_acquire); }
void set_two_sample_support(bool supported) { two_samples().store(supported, std::memory_order_release); }
std::uint32_t msaa_2x_or_4x() { return two_sample_support() ? 2 : 4; }

// Being disabled wins over everything. With support, a scale of 2.0 gives 2 samples and 1.5 gives
// 4; an unknown scale also gives 4.
std::uint32_t msaa_choice(bool disabled, std::optional<float> target_scale) {
  if (disabled) return 1;
  if (target_scale && *target_scale >= 2.0F && two_sample_support()) return 2;
  return 4;
}

void detect_msaa_support(ecs::App& app) {
  ecs::SubApp* render = ecs::render_app(app);
  const window::RenderDevice* rd =
      render ? render->world().get_resource<window::RenderDevice>() : nullptr;
  if (!rd) rd = app.world().get_resource<window::RenderDevice>();
  // No verdict is possible without an adapter and a device, so the flag is left alone instead of
  // being set to false.
  if (!rd || !rd->adapter.impl || !rd->device.core) return;
  if (!rd->device.has_feature(gpu::Feature::TextureAdapterSpecificFormatFeatures)) {
    set_two_sample_support(false);
    return;
  }
  // A single format without two-sample support is enough for false, because the colour and depth
  // attachments of one pass must have the same sample count.
  bool all = true;
  for (const auto format :
       {gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Rgba16Float, gpu::TextureFormat::Depth32Float}) {
    if (!rd->adapter.get_texture_format_features(format).supports_sample_count(2)) {
      all = false;
      break;
    }
  }
  set_two_sample_support(all);
}

void auto_msaa(ecs::World& world) {
  // Copied out so that the loop below can look up and change components after the query has ended.
  std::vector<std::tuple<ecs::Entity, bool, window::Camera>> cams;
  for (auto [e, a, fx, c, c3] :
       world.query<ecs::Entity, const AutoMsaa, const CameraEffects, const window::Camera, const render3d::Camera3d>()) {
    (void)fx;
    (void)c3;
    cams.emplace_back(e, a.disabled, c);
  }
  for (const auto& [e, disabled, camera] : cams) {
    const std::uint32_t n = msaa_choice(disabled, target_scale(world, e, camera));
    // The stored count is updated even while an effect holds the camera at 1. apply_one reads it
    // back when that effect goes, and so restores the current choice and not an old one.
    if (auto st = world.get_mut<EffectsState>(e); st && st->read().samples != n) (*st)->samples = n;
    const CameraEffects& fx = *world.get<CameraEffects>(e);
    if (fx.msaa_off || fx.ssao || fx.ssr || fx.antialias != 0) continue;
    if (auto c = world.get_mut<render3d::Camera3d>(e); c && c->read().msaa_samples != n) (*c)->msaa_samples = n;
  }
}

void match_target_msaa(ecs::World& world) {
  auto& st = world.init_resource<MatchState>();
  std::vector<std::pair<ecs::Entity, std::uint32_t>> effects;
  std::vector<ecs::Entity> cameras;
  for (auto [e, c, c3] : world.query<ecs::Entity, const window::Camera, const render3d::Camera3d>()) {
    (void)c;
    cameras.push_back(e);
    if (world.has<CameraEffects>(e)) effects.emplace_back(e, c3.msaa_samples);
  }
  // Work only when an effects camera's count changed, a camera came or an
  // effects camera went.
  if (st.ran && effects == st.effects && cameras == st.cameras) return;
  st.ran = true;
  st.effects = effects;
  st.cameras = cameras;
  const std::optional<ecs::Entity> primary = primary_window(world);
  std::vector<std::pair<TargetKey, std::uint32_t>> leaders;
  for (const auto& [e, samples] : effects)
    if (const auto key = target_key(*world.get<window::Camera>(e), primary)) leaders.emplace_back(*key, samples);
  for (const ecs::Entity e : cameras) {
    // Effects cameras lead and are not made to follow, even when two of them share a target.
    if (world.has<CameraEffects>(e)) continue;
    const auto key = target_key(*world.get<window::Camera>(e), primary);
    std::optional<std::uint32_t> found;
    if (key)
      for (const auto& [k, samples] : leaders)
        if (k == *key) {
          // When several effects cameras draw into one target, the first in query order decides.
          found = samples;
          break;
        }
    const std::uint32_t own = world.get<render3d::Camera3d>(e)->msaa_samples;
    if (found) {
      // An existing follower keeps its first recorded count. If its own is 4 and the leader has 2,
      // MsaaFollower stores 4 and the camera gets 2; a leader moving to 1 changes the camera only,
      // so 4 can still be restored.
      if (world.has<MsaaFollower>(e)) {
        if (own != *found) (*world.get_mut<render3d::Camera3d>(e))->msaa_samples = *found;
      } else if (own != *found) {
        world.insert(e, MsaaFollower{static_cast<std::uint8_t>(own)});
        (*world.get_mut<render3d::Camera3d>(e))->msaa_samples = *found;
      }
    } else if (const auto* f = world.get<MsaaFollower>(e)) {
      // With no leader left on the target, the camera gets its own count back. Removing the marker
      // lets a later leader record that count afresh.
      const std::uint32_t back = f->own_samples;
      if (own != back) (*world.get_mut<render3d::Camera3d>(e))->msaa_samples = back;
      (void)world.remove<MsaaFollower>(e);
    }
  }
}

}  // namespace deck_runtime::camera_fx
