// Writes the spatial theme's model files: "probe.glb", a small probe (a
// glowing hull inside a tilted ring) whose node "hull" plays the looping
// clip "drift": over two seconds it sways 0.3 to the side and back, bobbing
// and turning once about its upright axis. Run it with the asset folder's
// "themes/spatial/models" as its argument and commit what it writes; the
// files are data of the theme, not build products.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tsr_deck/scene_geometry.hpp"

namespace {

using Json = nlohmann::ordered_json;
using tsr_deck::shapes::MeshData;

// Writes the least significant byte first whatever the machine's own order, as the GLB container
// requires: 0x0102 goes out as 02 01 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Gathers the binary payload together with the JSON lists that describe it. Views and accessors
// refer to each other by list index, so entries are only ever appended, and the order of calls
// decides the numbers.
struct Writer {
  Json views = Json::array(), accessors = Json::array();
  std::vector<std::uint8_t> bin;

  std::size_t view(const void* data, std::size_t size, std::optional<int> target) {
    // The offset is read before the bytes are appended below, so it marks where this view starts.
    Json v = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}};
    if (target) v["target"] = *target;
    views.push_back(v);
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The zero padding that follows is not part of byteLength; it keeps the next view's offset a
    // multiple of four, which four-byte components need.
    bin.insert(bin.end(), p, p + size);
    while (bin.size() % 4 != 0) bin.push_back(0);
    return views.size() - 1;
  }
  // Floats of `width` components each; `bounds` adds min and max.
  std::size_t floats(const std::vector<float>& values, std::size_t width, const char* type, bool bounds,
                     std::optional<int> target) {
    const auto v = view(values.data(), values.size() * 4, target);
    // Counts whole elements, not floats: 15 values of width 3 give a count of 5.
    Json a = {{"bufferView", v}, {"componentType", 5126}, {"count", values.size() / width}, {"type", type}};
    if (bounds) {
      Json lo = Json::array(), hi = Json::array();
      for (std::size_t c = 0; c < width; ++c) {
        float l = 1e30F, h = -1e30F;
        // Visits one component at a time by stepping a whole element, so a VEC3 gets three
        // separate minima and maxima.
        for (std::size_t i = c; i < values.size(); i += width) {
          l = std::min(l, values[i]);
          h = std::max(h, values[i]);
        }
        lo.push_back(l);
        hi.push_back(h);
      }
      a["min"] = lo;
      a["max"] = hi;
    }
    accessors.push_back(a);
    return accessors.size() - 1;
  }
  // Appends the mesh's data and returns the JSON that refers to it. The mesh needs a normal for
  // every position, as both are read with the same index.
  Json primitive(const MeshData& mesh, std::size_t material) {
    std::vector<float> positions, normals;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
      const auto& p = mesh.positions[i];
      const auto& n = mesh.normals[i];
      positions.insert(positions.end(), {p.x, p.y, p.z});
      normals.insert(normals.end(), {n.x, n.y, n.z});
    }
    // glTF demands min and max on POSITION accessors; normals go without.
    const auto pa = floats(positions, 3, "VEC3", true, 34962);
    const auto na = floats(normals, 3, "VEC3", false, 34962);
    const auto iv = view(mesh.indices.data(), mesh.indices.size() * 4, 34963);
    accessors.push_back({{"bufferView", iv}, {"componentType", 5125}, {"count", mesh.indices.size()}, {"type", "SCALAR"}});
    return {{"attributes", {{"POSITION", pa}, {"NORMAL", na}}},
            {"indices", accessors.size() - 1},
            {"material", material}};
  }
};

// Tilts about the x axis. The scale is uniform, so it leaves the normals' directions alone and
// they are only turned, keeping their length.
MeshData transformed(MeshData mesh, float scale, float tilt) {
  const float c = std::cos(tilt), s = std::sin(tilt);
  const auto turn = [&](deck_model::Vec3 v) { return deck_model::Vec3{v.x, c * v.y - s * v.z, s * v.y + c * v.z}; };
  for (auto& p : mesh.positions) p = turn(p * scale);
  for (auto& n : mesh.normals) n = turn(n);
  return mesh;
}

Json material(const char* name, std::array<float, 3> base, std::array<float, 3> glow, float roughness) {
  return {{"name", name},
          {"pbrMetallicRoughness",
           {{"baseColorFactor", {base[0], base[1], base[2], 1.0F}}, {"metallicFactor", 0.0F},
            {"roughnessFactor", roughness}}},
          {"emissiveFactor", glow}};
}

std::vector<std::uint8_t> probe() {
  namespace g = tsr_deck::scene::geometry;
  Writer w;
  // The hull is 0.36 across; the ring's outer edge 0.56, tilted 20 degrees.
  const MeshData hull = transformed(g::build(g::Geometry{g::Icosphere{2}}), 0.36F, 0.0F);
  const MeshData ring = transformed(g::build(g::Geometry{g::Torus{0.08F}}), 0.56F, 0.349F);
  // Braced lists evaluate left to right, so the hull takes accessors 0 to 2 and the ring 3 to 5.
  Json mesh = {{"name", "probe"}, {"primitives", {w.primitive(hull, 0), w.primitive(ring, 1)}}};

  // The clip "drift": keys every half second over two seconds.
  const std::vector<float> times = {0.0F, 0.5F, 1.0F, 1.5F, 2.0F};
  // Five x, y, z triples, one per time. The first and last are equal, so the loop closes without a
  // jump.
  const std::vector<float> moves = {0, 0, 0, 0.15F, 0.04F, 0, 0.3F, 0, 0, 0.15F, -0.04F, 0, 0, 0, 0};
  std::vector<float> turns;
  for (int k = 0; k < 5; ++k) {
    const float half = static_cast<float>(k) * 3.14159265F / 4.0F;  // a quarter turn per key
    // A quaternion in x, y, z, w order, built from half the angle: key 1 turns 90 degrees and
    // gives (0, 0.707, 0, 0.707). Key 4 ends at w = -1, the same orientation as key 0, and
    // neighbouring keys stay close enough that interpolation keeps turning one way.
    turns.insert(turns.end(), {0.0F, std::sin(half), 0.0F, std::cos(half)});
  }
  // Both samplers share these times; glTF requires bounds on an animation's input.
  const auto ta = w.floats(times, 1, "SCALAR", true, std::nullopt);
  const auto ma = w.floats(moves, 3, "VEC3", false, std::nullopt);
  const auto ra = w.floats(turns, 4, "VEC4", false, std::nullopt);
  Json animation = {
      {"name", "drift"},
      {"channels",
       {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}},
        {{"sampler", 1}, {"target", {{"node", 1}, {"path", "rotation"}}}}}},
      {"samplers",
       {{{"input", ta}, {"output", ma}, {"interpolation", "LINEAR"}},
        {{"input", ta}, {"output", ra}, {"interpolation", "LINEAR"}}}}};

  Json doc = {{"asset", {{"version", "2.0"}, {"generator", "tessarine scene models"}}}};
  doc["scene"] = 0;
  doc["scenes"] = {{{"name", "probe"}, {"nodes", {0}}}};
  // The channels above target node 1 by its place in this list. That node carries the whole mesh,
  // so the ring moves along with the hull.
  doc["nodes"] = {{{"name", "probe"}, {"children", {1}}}, {{"name", "hull"}, {"mesh", 0}}};
  doc["meshes"] = {mesh};
  // The order must match the material numbers 0 and 1 given to the primitives.
  doc["materials"] = {material("hull", {0.95F, 0.5F, 0.16F}, {0.85F, 0.38F, 0.08F}, 0.45F),
                      material("ring", {0.78F, 0.86F, 1.0F}, {0.42F, 0.52F, 0.78F}, 0.3F)};
  doc["animations"] = {animation};
  doc["accessors"] = w.accessors;
  doc["bufferViews"] = w.views;
  doc["buffers"] = {{{"byteLength", w.bin.size()}}};

  // Trailing spaces pad the JSON chunk to four bytes without changing its meaning, and they count
  // in its length.
  std::string json = doc.dump();
  while (json.size() % 4 != 0) json.push_back(' ');
  std::vector<std::uint8_t> out;
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  put32(out, 2);
  // The file header, then each chunk's 8-byte header and payload: 1000 bytes of JSON and 2000 of
  // binary give 3028.
  put32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + w.bin.size()));
  put32(out, static_cast<std::uint32_t>(json.size()));
  out.insert(out.end(), {'J', 'S', 'O', 'N'});
  out.insert(out.end(), json.begin(), json.end());
  put32(out, static_cast<std::uint32_t>(w.bin.size()));
  out.insert(out.end(), {'B', 'I', 'N', 0});
  out.insert(out.end(), w.bin.begin(), w.bin.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // An existing folder is fine; a failure throws.
  std::filesystem::create_directories(folder);
  const auto bytes = probe();
  std::ofstream out(folder / "probe.glb", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed and the write does nothing, so this check reports it.
  if (!out) {
    std::fprintf(stderr, "could not write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
