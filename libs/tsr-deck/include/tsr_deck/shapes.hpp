// Plain triangle meshes and the theme's ready-made shapes: a reader of the
// small binary glTF subset themes ship (raw mesh data only, no scene graph)
// and the process-wide registry of their meshes by file and name.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "deck_model/math.hpp"

namespace tsr_deck::shapes {

// An indexed triangle list: three indices per triangle, into `positions`.
struct MeshData {
  std::vector<deck_model::Vec3> positions;
  std::vector<deck_model::Vec3> normals;  // parallel to `positions`
  std::optional<std::vector<std::array<float, 4>>> colors;  // RGBA per vertex
  std::optional<std::vector<deck_model::Vec2>> uvs;
  std::vector<std::uint32_t> indices;
  friend bool operator==(const MeshData&, const MeshData&) = default;
};

// One glTF primitive.
struct Part {
  MeshData mesh;
  bool glow = false;  // its material's name begins with "glow"
  friend bool operator==(const Part&, const Part&) = default;
};

// One glTF mesh, in the mesh's own coordinates.
struct Shape {
  std::string name;
  std::vector<Part> parts;
  float radius = 0.0F;  // largest vertex distance from the origin
  friend bool operator==(const Shape&, const Shape&) = default;
};

std::expected<std::vector<Shape>, std::string> read_glb(std::span<const std::uint8_t> bytes);

// The registry: file path (relative to the asset root) to shape name to
// shape. Entries are added or replaced, never removed; handed-out shapes are
// immutable and stay valid.
struct Registry {
  using Shapes = std::unordered_map<std::string, std::shared_ptr<const Shape>>;
  std::shared_mutex lock;
  std::unordered_map<std::string, Shapes> files;
};
Registry& models();
// The one process-wide registry, created on first use.
inline Registry& MODELS = models();

// Reads the file's bytes and registers its shapes under `path`, replacing an
// earlier entry; the later of two meshes with one name wins.
std::expected<void, std::string> install(std::string_view path, std::span<const std::uint8_t> bytes);
// The shape, reading and installing the file from the asset folder the first
// time. A file that cannot be read or installed is not remembered, so the
// next call tries again.
std::shared_ptr<const Shape> shape(std::string_view path, std::string_view name);

}  // namespace tsr_deck::shapes
