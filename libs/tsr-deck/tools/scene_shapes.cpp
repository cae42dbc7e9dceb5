// Writes the spatial theme's shape files from the scene geometry builders:
// rings for gates and the spine, and rocks for scatters. Run it with the
// asset folder's "themes/spatial/shapes" as its argument and commit what it
// writes; the files are data of the theme, not build products.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tsr_deck/scene_geometry.hpp"

namespace {

using tsr_deck::scene::geometry::Geometry;
using tsr_deck::shapes::MeshData;

// The name is written twice by glb, on the mesh and on the node that places it, so a lookup by
// either finds the same shape.
struct Named {
  std::string name;
  MeshData mesh;
};

// Zero bytes after each block keep the buffer's length a multiple of four, so the next block
// starts aligned for its floats or 32-bit indices.
void append(std::vector<std::uint8_t>& bin, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  bin.insert(bin.end(), p, p + size);
  while (bin.size() % 4 != 0) bin.push_back(0);
}

// Shifting out the low byte first gives little-endian output on any host: 0x01020304 becomes 04 03
// 02 01.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One mesh and one node per shape, positions, normals and 32-bit indices.
std::vector<std::uint8_t> glb(const std::vector<Named>& shapes) {
  using Json = nlohmann::ordered_json;
  Json doc = {{"asset", {{"version", "2.0"}, {"generator", "tessarine scene shapes"}}}};
  Json views = Json::array(), accessors = Json::array(), meshes = Json::array(),
       nodes = Json::array();
  std::vector<std::uint8_t> bin;
  // The byte offset is read from the buffer before append grows it, so the view must be recorded
  // first. Its length is the unpadded size; the returned index is what an accessor refers to.
  const auto view = [&](const void* data, std::size_t size, int target) {
    views.push_back(
        {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}, {"target", target}});
    append(bin, data, size);
    return views.size() - 1;
  };
  for (const auto& s : shapes) {
    // The bounds start inverted so that the first vertex replaces both. glTF requires min and max
    // on position accessors.
    float lo[3] = {1e30F, 1e30F, 1e30F}, hi[3] = {-1e30F, -1e30F, -1e30F};
    for (const auto& p : s.mesh.positions) {
      const float v[3] = {p.x, p.y, p.z};
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], v[i]);
        hi[i] = std::max(hi[i], v[i]);
      }
    }
    const auto count = s.mesh.positions.size();
    // Twelve bytes are three packed floats, so the position and normal elements must have exactly
    // that layout. The normals reuse this count and need at least as many entries.
    const auto pv = view(s.mesh.positions.data(), count * 12, 34962);
    accessors.push_back({{"bufferView", pv},
                         {"componentType", 5126},
                         {"count", count},
                         {"type", "VEC3"},
                         {"min", {lo[0], lo[1], lo[2]}},
                         {"max", {hi[0], hi[1], hi[2]}}});
    const auto nv = view(s.mesh.normals.data(), count * 12, 34962);
    accessors.push_back(
        {{"bufferView", nv}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
    const auto iv = view(s.mesh.indices.data(), s.mesh.indices.size() * 4, 34963);
    accessors.push_back({{"bufferView", iv},
                         {"componentType", 5125},
                         {"count", s.mesh.indices.size()},
                         {"type", "SCALAR"}});
    // Each shape adds exactly three accessors, in the order positions, normals, indices. For the
    // second shape the size is 6, so base is 3 and its indices are accessor 5.
    const auto base = accessors.size() - 3;
    meshes.push_back(
        {{"name", s.name},
         {"primitives",
          {{{"attributes", {{"POSITION", base}, {"NORMAL", base + 1}}}, {"indices", base + 2}}}}});
    nodes.push_back({{"name", s.name}, {"mesh", meshes.size() - 1}});
  }
  Json roots = Json::array();
  for (std::size_t i = 0; i < nodes.size(); ++i) roots.push_back(i);
  doc["scene"] = 0;
  // The extra brace level makes this an array holding one object; the buffers entry below relies
  // on the same.
  doc["scenes"] = {{{"nodes", roots}}};
  doc["nodes"] = nodes;
  doc["meshes"] = meshes;
  doc["accessors"] = accessors;
  doc["bufferViews"] = views;
  doc["buffers"] = {{{"byteLength", bin.size()}}};
  // The JSON is padded with spaces, which parsers ignore after the document, because GLB chunks
  // must end on a four-byte boundary.
  std::string json = doc.dump();
  while (json.size() % 4 != 0) json.push_back(' ');
  std::vector<std::uint8_t> out;
  // The file header takes 12 bytes and each chunk header 8: 400 bytes of JSON and 96 of binary
  // data give 524.
  const auto total = 12 + 8 + json.size() + 8 + bin.size();
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  put32(out, 2);
  put32(out, static_cast<std::uint32_t>(total));
  put32(out, static_cast<std::uint32_t>(json.size()));
  out.insert(out.end(), {'J', 'S', 'O', 'N'});
  out.insert(out.end(), json.begin(), json.end());
  put32(out, static_cast<std::uint32_t>(bin.size()));
  out.insert(out.end(), {'B', 'I', 'N', 0});
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

// Works on its own copy. Normals stay untouched because a uniform positive scale does not change
// their directions.
MeshData scaled(MeshData mesh, float k) {
  for (auto& p : mesh.positions) p = p * k;
  return mesh;
}

// Replaces an existing file. A failed open leaves the stream in a failed state, so the final test
// covers it too.
bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  namespace g = tsr_deck::scene::geometry;
  // Rings lie in the XZ plane with an outer radius of 1, so a gate's scale
  // is its radius.
  const std::vector<Named> rings = {
      {"ring", scaled(g::build(Geometry{g::Torus{0.12F}}), 2.0F)},
      {"ring-thin", scaled(g::build(Geometry{g::Torus{0.05F}}), 2.0F)}};
  const std::vector<Named> rocks = {{"rock-a", g::build(Geometry{g::Icosahedron{}})},
                                    {"rock-b", g::build(Geometry{g::Dodecahedron{}})},
                                    {"rock-c", g::build(Geometry{g::Octahedron{}})}};
  // A failure on the rings skips the rocks; a failure on the rocks leaves the new rings file in
  // place.
  if (!write(folder / "rings.glb", glb(rings)) || !write(folder / "rocks.glb", glb(rocks))) {
    std::fprintf(stderr, "could not write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
