// Material textures by path: each file loaded once through the engine's
// asset server as colour (sRGB) or data, and copies made for the other use
// or for a repeating sampler (with a mip chain) once the file is in.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/assets.hpp"

namespace tsr_scene::textures {

// How a material samples an image.
struct Use {
  bool colour = true;   // sRGB
  bool repeat = false;  // a repeating sampler with mips
  friend bool operator==(const Use&, const Use&) = default;
  friend auto operator<=>(const Use&, const Use&) = default;
  // Repeating: repeat in u and v, linear filters, 8 x anisotropy; else none
  // (the loader's default).
  static std::optional<render3d::ImageSampler> sampler(const Use& use, bool repeat);
};

// Resource, shared by copies; usable from any thread.
class Textures {
 public:
  static constexpr const char* ecs_type_name = "tsr_scene::textures::Textures";
  Textures(render3d::AssetServer server, render3d::HandleProvider<render3d::Image> provider);

  // The image for `path` in that use; it may resolve only later, or never.
  render3d::Handle<render3d::Image> get(std::string_view path, bool colour, bool repeat) const;
  // Makes the copies whose source is in; drops those whose source failed,
  // printing "texture \"{path}\": {error}".
  void fill_copies(render3d::Assets<render3d::Image>& images) const;
  std::size_t pending() const;

  struct Inner;

 private:
  mutable render3d::AssetServer server_;  // a shared handle
  render3d::HandleProvider<render3d::Image> provider_;
  std::shared_ptr<Inner> inner_;
};

// System (Update).
void fill_copies(ecs::World& world);

// Adds a mip chain to an 8-bit RGBA image of one level whose data matches
// its size; leaves anything else alone.
void with_mips(render3d::Image& image);

// Picture files (PNG, JPEG, WebP) decoded by the slide compositor's decoder,
// for the asset server.
std::expected<render3d::Image, std::string> load_picture(std::span<const std::uint8_t> bytes,
                                                         const render3d::ImageLoaderSettings& settings);

// Adds `fill_copies`; once every plugin is built, inserts `Textures` when the
// world has an asset server and image assets, and registers the picture
// loader with that server.
class TexturesPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  void finish(ecs::App& app) override;
  std::string name() const override { return "tsr_scene::textures::TexturesPlugin"; }
};

}  // namespace tsr_scene::textures
