// Images loaded from files under the asset root, in the background.
//
// `AssetServer::load_image` hands out a handle at once and reads and decodes
// the file on the engine's I/O task pool; `poll_loads` (First, added by
// `AssetServerPlugin`) puts each finished image into `Assets<Image>` under
// that handle, so everything already holding it sees the picture. Every load
// has a state and, when it failed, an error text. Decoding is the loader's:
// the server knows none itself, a host registers one per file extension.
//
// Paths are relative to the asset root and stay inside it: an absolute
// path, a ".." component or a symbolic link leading outside fails the load
// before any byte is read.
//
// Files of "embedded://" paths come from memory (`add_embedded`).
//
// Handles here are plain ids (nothing counts their holders). An id is "weak":
// `live_handle` answers a handle only while its load runs or its image is
// still in the image assets, so a caller that keeps ids can tell when an
// image it did not hold on to has been removed.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"

namespace render3d {

struct Gltf;
struct GltfIds;

enum class LoadState : std::uint8_t { NotLoaded, Loading, Loaded, Failed };

// Settings of one image load, handed to the loader.
struct ImageLoaderSettings {
  bool is_srgb = true;  // colours; false: data (normals, masks)
  // None: the loader's default sampler.
  std::optional<ImageSampler> sampler;
  friend bool operator==(const ImageLoaderSettings&, const ImageLoaderSettings&) = default;
};

// Bytes of a file to an image, or the reason they are none; called on a
// pool thread.
using ImageLoader =
    std::function<std::expected<Image, std::string>(std::span<const std::uint8_t> bytes, const ImageLoaderSettings&)>;

// The file a relative asset path names under `root`, or why it may not be
// read: "absolute paths are not allowed", "the path leaves the asset root".
// Links are followed as far as they exist; the file itself need not exist.
std::expected<std::filesystem::path, std::string> resolve_asset_path(const std::filesystem::path& root,
                                                                     std::string_view path);

// Resource. Copies share one server.
class AssetServer {
 public:
  static constexpr const char* ecs_type_name = "render3d::AssetServer";

  explicit AssetServer(std::filesystem::path root);
  const std::filesystem::path& root() const;

  // The loader for files ending in ".<extension>" (lower case, no dot);
  // a later registration of an extension replaces the earlier one.
  void register_image_loader(std::vector<std::string> extensions, ImageLoader loader);
  // An in-memory file, read by loads of "embedded://..." paths (the path
  // given here includes the scheme).
  void add_embedded(std::string path, std::vector<std::uint8_t> bytes);
  // Called from the loading thread when a load has finished (the host's
  // event-loop wake-up, so a sleeping loop polls it).
  void set_wake(std::function<void()> wake);

  // Starts loading `path` into `images`' next free id. Never blocks and
  // never fails: a failure shows in the state.
  Handle<Image> load_image(const HandleProvider<Image>& ids, std::string path, ImageLoaderSettings settings = {});
  Handle<Image> load_image(const Assets<Image>& images, std::string path, ImageLoaderSettings settings = {}) {
    return load_image(images.handle_provider(), std::move(path), settings);
  }

  LoadState load_state(Handle<Image> handle) const;
  // The reason of a failed load.
  std::optional<std::string> load_error(Handle<Image> handle) const;
  // The path a handle was loaded from.
  std::optional<std::string> path(Handle<Image> handle) const;
  // The settings a handle was loaded with.
  std::optional<ImageLoaderSettings> settings(Handle<Image> handle) const;
  // The handle of a weak id while its load is under way or its image is
  // among `images`; none once it failed or its image was removed.
  std::optional<Handle<Image>> live_handle(const Assets<Image>& images, Handle<Image> id) const;
  // Loads not yet polled (running or finished).
  std::size_t in_flight() const;

  // glTF and binary glTF files (render3d/gltf.hpp): started like images;
  // `poll_gltf` puts finished files and their meshes, images, materials
  // and clips into the world's assets.
  Handle<Gltf> load_gltf(const GltfIds& ids, std::string path);
  LoadState load_state(Handle<Gltf> handle) const;
  std::optional<std::string> load_error(Handle<Gltf> handle) const;
  std::size_t poll_gltf(ecs::World& world);

  // Moves finished images into `images`; returns how many loads finished.
  std::size_t poll(Assets<Image>& images);

  struct Inner;

 private:
  std::shared_ptr<Inner> inner_;
};

// System (First): `AssetServer::poll` on the world's image assets.
void poll_loads(ecs::World& world);

// Inserts an `AssetServer` over `root` (when the world has none) and
// `Assets<Image>` when missing, and polls loads each frame.
class AssetServerPlugin final : public ecs::Plugin {
 public:
  explicit AssetServerPlugin(std::filesystem::path root) : root(std::move(root)) {}
  std::filesystem::path root;
  void build(ecs::App& app) override;
  std::string name() const override { return "render3d::AssetServerPlugin"; }
};

}  // namespace render3d
