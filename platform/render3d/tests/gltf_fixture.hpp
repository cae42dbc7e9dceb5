// Small glTF files written by the tests: a triangle mesh, nodes, scenes,
// materials and a translation clip, as ".gltf" text with a buffer or as a
// ".glb". Options break one thing at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace gltf_fixture {

// Builds a small glTF asset in memory, ready to be written to disk or embedded. buffer() lays out
// the vertex, index and animation bytes, json() fills a template that describes them, and glb() or
// text() packages the result. Apart from the total length, the JSON's offsets are literals, so
// they must change together with the arrays in buffer(). The two count options alter just the JSON
// and last_index alters just the bytes, which is how a file is made to disagree with itself.
struct Options {
  std::optional<std::string> buffer_uri;  // none: the GLB's own chunk
  std::uint32_t position_count = 3;       // above 3: past the buffer
  std::uint16_t last_index = 2;           // 3 and above: past the vertices
  std::uint32_t normal_count = 3;         // not 3: mismatched
  std::string alpha_mode = "MASK";
  float cutoff = 0.25F;
  // Scenes beyond the first hold node 2 alone and have no name. The first scene is written even
  // for 0.
  int scenes = 1;
  bool camera = true;
  std::string interpolation = "LINEAR";
  bool animation = true;
  // One animation is written per name, and they share the same two accessors. Names enter the JSON
  // unescaped, so they must hold no quotes or backslashes.
  std::vector<std::string> animation_names = {"slide"};
  bool second_root = false;  // node "c" (the same mesh) in the first scene too
  std::optional<std::string> image_uri;  // a base-colour image by URI
};

// Copies values as they lie in memory, which matches glTF's little-endian layout on a
// little-endian host.
inline void put(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// positions 0..36, normals 36..72, indices 72..78 (+2 pad), times 80..88,
// translations 88..112.
inline std::vector<std::uint8_t> buffer(const Options& o) {
  std::vector<std::uint8_t> bin;
  const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  // The fourth index is padding: 4 * 2 bytes end at 80, so the floats that follow start on a
  // multiple of 4.
  const std::uint16_t indices[] = {0, 1, o.last_index, 0};
  const float times[] = {0, 1};
  const float moves[] = {0, 0, 0, 1, 0, 0};
  put(bin, positions, sizeof positions);
  put(bin, normals, sizeof normals);
  put(bin, indices, sizeof indices);
  put(bin, times, sizeof times);
  put(bin, moves, sizeof moves);
  return bin;
}

// Replaces the first occurrence. An absent key makes find return npos, and std::string::replace
// then throws std::out_of_range instead of leaving the text unchanged.
inline void replace(std::string& text, const std::string& key, const std::string& value) {
  text.replace(text.find(key), key.size(), value);
}

inline std::string number(float f) {
  std::ostringstream out;
  out << f;
  return out.str();
}

inline std::string json(const Options& o, std::size_t buffer_length) {
  // Node 1 is not listed because it hangs below node 0. The defaults give [0,3], and second_root
  // gives [0,2,3].
  std::string roots = o.second_root ? "[0,2" : "[0";
  roots += o.camera ? ",3]" : "]";
  std::string scenes = std::string(R"({"name":"main","nodes":)") + roots + "}";
  for (int i = 1; i < o.scenes; ++i) scenes += R"(,{"nodes":[2]})";
  std::string nodes = R"({"name":"a","translation":[1,0,0],"children":[1]},)"
                      R"({"name":"b","translation":[0,2,0],"mesh":0},{"name":"c","mesh":0})";
  if (o.camera) nodes += R"(,{"name":"eye","camera":0})";
  std::string animations;
  if (o.animation) {
    for (const auto& name : o.animation_names)
      animations += std::string(animations.empty() ? "" : ",") + R"({"name":")" + name +
                    R"(","channels":[{"sampler":0,"target":{"node":1,"path":"translation"}}],)"
                    R"("samplers":[{"input":3,"output":4,"interpolation":")" +
                    o.interpolation + R"("}]})";
    // The comma leads the fragment, so an empty replacement still leaves valid JSON when
    // animations are off. The images below work the same way.
    animations = R"(,"animations":[)" + animations + "]";
  }
  const std::string images =
      o.image_uri ? R"(,"images":[{"uri":")" + *o.image_uri + R"("}],"textures":[{"source":0}])" : "";
  // View 1 is 6 bytes long and leaves the index padding out. View 2 holds 8 bytes of times and
  // then 24 of translations, hence the byteOffset of 8.
  std::string text =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[$SCENES],"nodes":[$NODES],)"
      R"("cameras":[{"type":"perspective","perspective":{"yfov":0.8,"znear":0.1}}],)"
      R"("meshes":[{"name":"tri","primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"material":0}]}],)"
      R"("materials":[{"name":"m","alphaMode":"$ALPHA","alphaCutoff":$CUTOFF,"pbrMetallicRoughness":)"
      R"({"baseColorFactor":[1,0.5,0.25,1],"metallicFactor":0.75,"roughnessFactor":0.5$TEXTURE}}],)"
      R"("accessors":[)"
      R"({"bufferView":0,"componentType":5126,"count":$POSITIONS,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
      R"({"bufferView":0,"byteOffset":36,"componentType":5126,"count":$NORMALS,"type":"VEC3"},)"
      R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
      R"({"bufferView":2,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},)"
      R"({"bufferView":2,"byteOffset":8,"componentType":5126,"count":2,"type":"VEC3"}],)"
      R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":72},{"buffer":0,"byteOffset":72,"byteLength":6},)"
      R"({"buffer":0,"byteOffset":80,"byteLength":32}],)"
      R"("buffers":[{"byteLength":$LENGTH$URI}]$ANIMATIONS$IMAGES})";
  replace(text, "$SCENES", scenes);
  replace(text, "$NODES", nodes);
  replace(text, "$ALPHA", o.alpha_mode);
  replace(text, "$CUTOFF", number(o.cutoff));
  replace(text, "$TEXTURE", o.image_uri ? R"(,"baseColorTexture":{"index":0})" : "");
  replace(text, "$POSITIONS", std::to_string(o.position_count));
  replace(text, "$NORMALS", std::to_string(o.normal_count));
  replace(text, "$LENGTH", std::to_string(buffer_length));
  // Without a URI the key is left out altogether, which in a GLB refers the buffer to the binary
  // chunk.
  replace(text, "$URI", o.buffer_uri ? R"(,"uri":")" + *o.buffer_uri + "\"" : "");
  replace(text, "$ANIMATIONS", animations);
  replace(text, "$IMAGES", images);
  return text;
}

inline std::vector<std::uint8_t> glb(const std::string& text, std::vector<std::uint8_t> bin) {
  // GLB chunks must end on a multiple of 4. JSON is padded with spaces, which parsers skip, and
  // the binary chunk with zeros.
  std::string j = text;
  while (j.size() % 4) j += ' ';
  while (bin.size() % 4) bin.push_back(0);
  std::vector<std::uint8_t> out;
  const auto u32 = [&](std::uint32_t v) { put(out, &v, 4); };
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  u32(2);
  // The total covers the 12-byte header, two 8-byte chunk headers and both padded chunks, so it
  // has to be computed after the padding.
  u32(static_cast<std::uint32_t>(12 + 8 + j.size() + 8 + bin.size()));
  u32(static_cast<std::uint32_t>(j.size()));
  u32(0x4E4F534A);
  put(out, j.data(), j.size());
  u32(static_cast<std::uint32_t>(bin.size()));
  u32(0x004E4942);
  put(out, bin.data(), bin.size());
  return out;
}

inline std::vector<std::uint8_t> glb(const Options& o) {
  // The buffer comes first because its length goes into the JSON.
  const auto bin = buffer(o);
  return glb(json(o, bin.size()), bin);
}

// Returns the JSON alone. The buffer is built here for its length, and a caller that sets
// buffer_uri must store buffer(o) under that name itself.
inline std::vector<std::uint8_t> text(const Options& o) {
  const auto j = json(o, buffer(o).size());
  return {j.begin(), j.end()};
}

}  // namespace gltf_fixture
