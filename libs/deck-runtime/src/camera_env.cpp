// Environment maps: a gradient from the fog colour, or a picture of six
// square faces stacked vertically, read from the deck's own folders only.
#include <algorithm>
#include <cmath>
#include <string>
#include <fstream>
#include <iterator>
#include <system_error>

#include "camera_components.hpp"
#include "deck_runtime/asset_task.hpp"
#include "deck_runtime/assets.hpp"
#include "deck_runtime/camera_fx.hpp"
#include "deck_runtime/platform.hpp"

namespace deck_runtime::camera_fx {

namespace fs = std::filesystem;

struct DecodedEnvironment {
  std::uint32_t width = 0, height = 0;
  bool hdr = false;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};
using EnvironmentResult = std::expected<DecodedEnvironment, std::string>;

struct LoadedEnvironment {
  std::optional<assets::AssetTask<EnvironmentResult>> task;
  // A path that could not be resolved fails without a task.
  std::optional<std::string> refused;
};

Gradient gradient_of(std::array<float, 3> c) {
  const auto mix = [](std::array<float, 3> from, float to, float f) {
    for (float& v : from) v = v + (to - v) * f;
    return from;
  };
  return {mix(c, 1.0F, 0.45F), mix(c, 1.0F, 0.2F), mix(c, 0.0F, 0.5F)};
}

std::optional<fs::path> resolve_environment(const EnvironmentRoots& roots, std::string_view text) {
  if (text.empty()) return std::nullopt;
  const fs::path relative(text);
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
  for (const auto& part : relative)
    if (part == "..") return std::nullopt;
  std::vector<fs::path> bases;
  if (roots.asset_root) bases.push_back(*roots.asset_root);
  if (roots.deck_folder) {
    bases.push_back(*roots.deck_folder);
    bases.push_back(*roots.deck_folder / "assets");
  }
  for (const fs::path& base : bases) {
    std::error_code ec;
    const fs::path root = fs::canonical(base, ec);
    if (ec) continue;
    const fs::path file = fs::canonical(root / relative, ec);
    if (ec || !fs::is_regular_file(file, ec)) continue;
    // A link inside the folder may not lead out of it.
    const auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (r != root.end()) continue;
    return file;
  }
  return std::nullopt;
}

std::expected<std::uint32_t, std::string> cube_face(std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t layers) {
  std::uint32_t face_w = width, face_h = height;
  if (layers != 6) {
    if (layers != 1 || width == 0 || height != width * 6)
      return std::unexpected("DECK_FX environment image is not six square faces stacked vertically");
    face_h = height / 6;
  }
  const bool power_of_two = face_w != 0 && (face_w & (face_w - 1)) == 0;
  if (face_w != face_h || !power_of_two || face_w > 8192)
    return std::unexpected("DECK_FX environment image faces are " + std::to_string(face_w) + "x" +
                           std::to_string(face_h) + ": they must be square, a power of two and at most 8192");
  return face_w;
}

namespace {

EnvironmentResult read_environment(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + file.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = assets::decode_image(deck_model::AssetId{}, bytes);
  if (!image) return std::unexpected(image.error());
  return DecodedEnvironment{image->width, image->height, image->hdr, image->bytes};
}

using components::drop;
using components::put;

}  // namespace

namespace detail {

void apply_environment(ecs::World& world, ecs::Entity e, const CameraEffects& fx) {
  const float brightness = fx.skybox_brightness * 1000.0F;
  if (!fx.environment) {
    drop<EnvironmentMapLight>(world, e);
    drop<GeneratedEnvironmentMapLight>(world, e);
    drop<Skybox>(world, e);
    drop<EnvironmentImage>(world, e);
    return;
  }
  if (*fx.environment == "gradient") {
    const Gradient g = gradient_of(fx.fog_color);
    put(world, e, EnvironmentMapLight{g, fx.environment_intensity * 600.0F});
    if (fx.skybox)
      put(world, e, Skybox{g, brightness});
    else
      drop<Skybox>(world, e);
    drop<GeneratedEnvironmentMapLight>(world, e);
    drop<EnvironmentImage>(world, e);
    return;
  }
  const float intensity = fx.environment_intensity * 1000.0F;
  if (const EnvironmentImage* held = world.get<EnvironmentImage>(e); held && held->path == *fx.environment) {
    EnvironmentImage next = *held;
    next.intensity = intensity;
    next.skybox = fx.skybox;
    next.skybox_brightness = brightness;
    if (const auto* gen = world.get<GeneratedEnvironmentMapLight>(e); gen && gen->intensity != intensity)
      world.insert(e, GeneratedEnvironmentMapLight{gen->cube, intensity});
    if (const auto* light = world.get<EnvironmentMapLight>(e); light && light->intensity != intensity)
      world.insert(e, EnvironmentMapLight{light->source, intensity});
    const GeneratedEnvironmentMapLight* gen = world.get<GeneratedEnvironmentMapLight>(e);
    const EnvironmentMapLight* light = world.get<EnvironmentMapLight>(e);
    std::optional<EnvironmentSource> cube;
    if (gen) cube = gen->cube;
    if (!cube && light) cube = light->source;
    if (fx.skybox && cube)
      put(world, e, Skybox{*cube, brightness});
    else
      drop<Skybox>(world, e);
    world.insert(e, std::move(next));
    return;
  }
  drop<EnvironmentMapLight>(world, e);
  drop<GeneratedEnvironmentMapLight>(world, e);
  drop<Skybox>(world, e);
  auto load = std::make_shared<LoadedEnvironment>();
  const EnvironmentRoots roots = world.get_resource<EnvironmentRoots>() ? *world.get_resource<EnvironmentRoots>()
                                                                        : EnvironmentRoots{};
  if (const auto file = resolve_environment(roots, *fx.environment)) {
    load->task.emplace(assets::AssetTask<EnvironmentResult>::spawn_waking(
        [path = *file] { return read_environment(path); },
        world.get_resource<assets::AssetWake>() ? *world.get_resource<assets::AssetWake>() : assets::AssetWake{}));
  } else {
    load->refused = *fx.environment + " is not a file in the deck's folders";
  }
  world.insert(e, EnvironmentImage{*fx.environment, fx.skybox, brightness, {}, intensity, false, std::move(load)});
}

}  // namespace detail

void finish_environment(ecs::World& world) {
  std::vector<ecs::Entity> pending;
  for (auto [e, img] : world.query<ecs::Entity, const EnvironmentImage>())
    if (!img.ready) pending.push_back(e);
  for (const ecs::Entity e : pending) {
    EnvironmentImage img = *world.get<EnvironmentImage>(e);
    std::optional<EnvironmentResult> result;
    if (img.load && img.load->refused) {
      result = std::unexpected(*img.load->refused);
    } else if (img.load && img.load->task) {
      auto poll = img.load->task->poll();
      if (poll.pending()) continue;
      if (poll.ready())
        result = std::move(*poll.value);
      else
        result = std::unexpected(std::string("the load stopped"));
    } else {
      result = std::unexpected(std::string("nothing to load"));
    }
    img.ready = true;
    img.load.reset();
    if (!result->has_value()) {
      platform::log_line("DECK_FX environment image failed: " + result->error());
      world.insert(e, std::move(img));
      continue;
    }
    const DecodedEnvironment& d = **result;
    const auto face = cube_face(d.width, d.height, 1);
    if (!face) {
      platform::log_line(face.error());
      world.insert(e, std::move(img));
      continue;
    }
    render3d::Image image;
    image.width = d.width;
    image.height = d.height;
    image.format = d.hdr ? render3d::ImageFormat::Rgba16Float : render3d::ImageFormat::Rgba8UnormSrgb;
    image.data = *d.bytes;
    img.image = world.init_resource<render3d::Assets<render3d::Image>>().add(std::move(image));
    const EnvironmentCube cube{img.image, *face};
    drop<EnvironmentMapLight>(world, e);
    world.insert(e, GeneratedEnvironmentMapLight{cube, img.intensity});
    if (img.skybox)
      world.insert(e, Skybox{cube, img.skybox_brightness});
    else
      drop<Skybox>(world, e);
    world.insert(e, std::move(img));
  }
}

}  // namespace deck_runtime::camera_fx
