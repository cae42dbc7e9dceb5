// The asset server's shared state, seen by the image and glTF loaders.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "render3d/asset_server.hpp"

namespace render3d {

struct AssetServer::Inner {
  struct Record {
    std::string path;
    ImageLoaderSettings settings;
    LoadState state = LoadState::Loading;
    std::optional<std::string> error;
  };
  struct Finished {
    std::uint64_t id = 0;
    std::expected<Image, std::string> image;
  };
  // A finished glTF load: what puts its assets into the world, or why
  // there are none.
  using GltfInsert = std::function<void(ecs::World&)>;
  struct GltfRecord {
    std::string path;
    LoadState state = LoadState::Loading;
    std::optional<std::string> error;
  };
  struct GltfFinished {
    std::uint64_t id = 0;
    std::expected<GltfInsert, std::string> insert;
  };

  std::filesystem::path root;
  mutable std::mutex lock;
  std::map<std::string, ImageLoader> loaders;  // by extension
  std::function<void()> wake;
  std::unordered_map<std::uint64_t, Record> records;
  std::vector<Finished> finished;
  std::size_t running = 0;
  std::unordered_map<std::uint64_t, GltfRecord> gltf_records;
  std::vector<GltfFinished> gltf_finished;
  std::size_t gltf_running = 0;
  // "embedded://" files by their full path.
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>> embedded;

  // The loader of an extension (lower case, no dot), if any.
  ImageLoader loader_for(std::string_view extension) const;
};

inline constexpr std::string_view kEmbeddedScheme = "embedded://";

// The bytes of an asset path: an "embedded://" file of the server, or a
// file under the root (confined as `resolve_asset_path` says).
std::expected<std::vector<std::uint8_t>, std::string> read_asset(const AssetServer::Inner& inner,
                                                                 std::string_view path);

}  // namespace render3d
