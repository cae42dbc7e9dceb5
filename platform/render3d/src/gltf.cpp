// glTF files read with tinygltf into the engine's assets: reading and
// checking accessors, primitives to meshes, core materials, images through
// the server's image loaders, animations to clips; and the loads' polling.
// The parser's own file access and image decoding are replaced below.
#include <tiny_gltf.h>

#include "render3d/gltf.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <memory>

#include "asset_server_internal.hpp"
#include "ecs/task.hpp"

namespace render3d {

namespace {

using Bytes = std::vector<std::uint8_t>;
template <class T>
using Result = std::expected<T, std::string>;

// Strings, views and literals go through here; arithmetic types take the overload below.
void append(std::string& out, std::string_view text) { out += text; }
template <class N>
  requires std::is_arithmetic_v<N>
void append(std::string& out, N n) {
  // Going through long long drops any fraction, so a double such as 7.0 prints as "7" in the index
  // errors of primitive_mesh.
  out += std::to_string(static_cast<long long>(n));
}
// The pieces of a message, numbers written as integers.
template <class... A>
std::string cat(const A&... parts) {
  // The comma fold runs append once per argument from left to right, so the pieces land in the
  // order they were written.
  std::string out;
  (append(out, parts), ...);
  return out;
}

// ---- file access for tinygltf: URIs beside the file, never outside

struct Files {
  // Borrowed, not owned: load() sets it from its own argument, and it has to stay valid for as
  // long as the parser may call read_file.
  const AssetServer::Inner* inner = nullptr;
  std::string directory;  // of the glTF file, with its trailing '/' ("" at the root)
  std::string refused;    // the first refused or unreadable URI
};

bool has_scheme(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  // Taking the character as unsigned char matters: std::isalnum is undefined for negative values,
  // which a plain char can hold for non-ASCII bytes.
  return std::ranges::all_of(uri.substr(0, colon), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// Turns a URI from the glTF file into an asset path by putting the file's directory in front. An
// empty URI, a leading slash or backslash, a scheme, or a ".." segment gives an error text
// instead, with the URI quoted in it.
Result<std::string> beside(const Files& files, std::string_view uri) {
  const auto quoted = cat("\"", uri, "\"");
  if (uri.empty()) return std::unexpected(cat("the URI ", quoted, " is empty"));
  if (uri.front() == '/' || uri.front() == '\\' || has_scheme(uri))
    return std::unexpected(cat("the URI ", quoted, " is not a file beside the glTF file"));
  // Walks the segments between slashes of either kind. For "tex/../a.png" the segments are "tex",
  // then "..", which is refused. Only a whole segment counts, so "a..b.png" passes. When no
  // separator is left, end is the URI's size and start moves one beyond it, which ends the loop.
  std::size_t start = 0;
  while (start <= uri.size()) {
    const auto end = std::min(uri.find_first_of("/\\", start), uri.size());
    if (uri.substr(start, end - start) == "..")
      return std::unexpected(cat("the URI ", quoted, " leaves the glTF file's directory"));
    start = end + 1;
  }
  return files.directory + std::string(uri);
}

// Answering yes to everything sends the parser on to read_file, where the URI is checked and a
// failure gets a reason that can be reported.
bool file_exists(const std::string&, void*) { return true; }
// Unchanged, so that read_file sees the URI and not an expanded path.
std::string expand_path(const std::string& path, void*) { return path; }
// The parser is used only for reading here, so every write reports failure.
bool write_file(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// The parser's callback for external files; user is the Files object that load() registered. It
// checks the URI with beside(), reads through the asset server, and leaves out untouched on
// failure.
bool read_file(std::vector<unsigned char>* out, std::string* err, const std::string& uri, void* user) {
  auto& files = *static_cast<Files*>(user);
  const auto path = beside(files, uri);
  Result<Bytes> bytes = path ? read_asset(*files.inner, *path) : std::unexpected(path.error());
  if (!bytes) {
    // The errors from beside() already quote the URI, so only a read error gets it put in front.
    const auto reason = path ? cat("\"", uri, "\": ", bytes.error()) : bytes.error();
    // Only the first failure is kept; load() tests this field after parsing and reports it in
    // preference to the parser's own text.
    if (files.refused.empty()) files.refused = reason;
    if (err) *err = reason;
    return false;
  }
  *out = std::move(*bytes);
  return true;
}

// Images stay encoded until their use (colour or data) is known.
bool keep_image(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                int size, void*) {
  // Copies the encoded bytes, since the parser's pointer is only lent for the call.
  // Loader::texture decodes them later, once per use as colour or as data.
  image->image.assign(bytes, bytes + size);
  image->width = image->height = 0;
  return true;
}

// ---- accessors

std::size_t component_size(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// Numbers per element. Types not listed give 0, which matches no width that the callers ask for,
// and so they are refused as the wrong type.
std::size_t component_count(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

// Reads one component as a double, which holds every 32-bit integer and every float exactly, so
// indices and positions can share this path. The caller has already checked that the bytes at p
// exist.
double component(const std::uint8_t* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f = 0;
      // Copied with memcpy, here and below, because p may lie at any byte offset and need not be
      // aligned for the type.
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? *p / 255.0 : *p;
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const auto v = static_cast<std::int8_t>(*p);
      // Signed bytes reach -128, and -128 / 127 is about -1.008, so the result is clamped to -1.
      // The 16-bit case below does the same for -32768.
      return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t v = 0;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      std::int16_t v = 0;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      std::uint32_t v = 0;
      std::memcpy(&v, p, 4);
      return v;
    }
    case TINYGLTF_COMPONENT_TYPE_INT: {
      std::int32_t v = 0;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: return 0;
  }
}

// An accessor's elements as `width` numbers each, every read checked
// against its buffer view and buffer.
Result<std::vector<double>> read_accessor(const tinygltf::Model& model, int index, std::size_t width) {
  // The index comes straight from the file, and tinygltf marks an absent reference with -1, so
  // both ends of the range are tested before the cast is used as a subscript.
  if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size())
    return std::unexpected(cat("accessor ", index, " does not exist"));
  const auto& a = model.accessors[static_cast<std::size_t>(index)];
  const std::size_t count = a.count, n = component_count(a.type), size = component_size(a.componentType);
  // The width is the caller's demand: asking for 3 accepts only VEC3. Component types are not
  // restricted here; a caller that cares, such as the index code in primitive_mesh, tests them
  // itself.
  if (n != width || size == 0)
    return std::unexpected(cat("accessor ", index, " has the wrong type for its use"));
  if (a.sparse.isSparse) return std::unexpected(cat("accessor ", index, " is sparse, which is not supported"));
  std::vector<double> out(count * n, 0.0);
  // An accessor without a buffer view is defined by glTF as zeros, which is how out was filled.
  if (a.bufferView < 0) return out;  // all zeros
  if (static_cast<std::size_t>(a.bufferView) >= model.bufferViews.size())
    return std::unexpected(cat("accessor ", index, " names a missing buffer view"));
  const auto& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
  if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size())
    return std::unexpected(cat("accessor ", index, " names a missing buffer"));
  const auto& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
  const std::size_t element = n * size;
  // A byteStride of 0 means tightly packed elements. Three floats make an element of 12 bytes, so
  // the stride is then 12; an interleaved view might give 32.
  const std::size_t stride = view.byteStride ? view.byteStride : element;
  if (stride < element) return std::unexpected(cat("accessor ", index, " has a stride below its element size"));
  // Written with a subtraction so that offset plus length can't wrap around. With 12 bytes of
  // data, offset 8 and length 4 fit, since 4 is not above 12 - 8; length 5 does not.
  const auto past = [&](std::size_t a_, std::size_t b) { return a_ > data.size() || b > data.size() - a_; };
  if (past(view.byteOffset, view.byteLength))
    return std::unexpected(cat("buffer view ", a.bufferView, " lies past its buffer"));
  if (count > 0) {
    // The last element needs no padding after it: 3 elements of 12 bytes at stride 16 need 2 * 16
    // + 12 = 44 bytes, not 48. An overflow here only wraps, and the division test that comes first
    // in the condition below then refuses the accessor before span_bytes is used. The guard on
    // count keeps count - 1 from wrapping.
    const std::size_t span_bytes = (count - 1) * stride + element;
    if (count - 1 > (SIZE_MAX - element) / stride || a.byteOffset > view.byteLength ||
        span_bytes > view.byteLength - a.byteOffset)
      return std::unexpected(cat("accessor ", index, " lies past its buffer"));
  }
  // The view's offset is relative to the buffer and the accessor's to the view, so both are added.
  // With VEC3 floats at stride 16, element 2 and component 1 are read from base + 36 and stored in
  // out[7].
  const std::uint8_t* base = data.data() + view.byteOffset + a.byteOffset;
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t c = 0; c < n; ++c)
      out[i * n + c] = component(base + i * stride + c * size, a.componentType, a.normalized);
  return out;
}

template <std::size_t N>
Result<std::vector<std::array<float, N>>> read_vectors(const tinygltf::Model& model, int index) {
  // Asking for width N makes read_accessor refuse other element types, so the size of raw is a
  // multiple of N and the division below is exact.
  auto raw = read_accessor(model, index, N);
  if (!raw) return std::unexpected(raw.error());
  std::vector<std::array<float, N>> out(raw->size() / N);
  for (std::size_t i = 0; i < out.size(); ++i)
    for (std::size_t c = 0; c < N; ++c) out[i][c] = static_cast<float>((*raw)[i * N + c]);
  return out;
}

// ---- meshes

struct Pending {
  // Its handles name the assets in the lists below. They resolve only after the closure built in
  // AssetServer::load_gltf has moved those assets into the world's stores.
  Gltf gltf;
  // In this list and the next three, each asset is paired with the handle reserved for it, so that
  // other assets can refer to it before it is stored.
  std::vector<std::pair<Handle<Mesh>, Mesh>> meshes;
  std::vector<std::pair<Handle<Image>, Image>> images;
  std::vector<std::pair<Handle<StandardMaterial>, StandardMaterial>> materials;
  std::vector<std::pair<Handle<AnimationClip>, AnimationClip>> clips;
};

// Builds one mesh from a primitive that convert() has accepted as a triangle list. Positions are
// required and set the vertex count; other attributes are optional but must match that count. The
// resulting index list is never left out and its length is a multiple of 3.
Result<Mesh> primitive_mesh(const tinygltf::Model& model, const tinygltf::Primitive& p) {
  Mesh mesh;
  // Gives the accessor index or -1 when the attribute is absent, so a negative value means the
  // same here as in the parser's own fields.
  const auto attribute = [&](const char* name) -> int {
    const auto it = p.attributes.find(name);
    return it == p.attributes.end() ? -1 : it->second;
  };
  if (attribute("POSITION") < 0) return std::unexpected(std::string("a primitive has no positions"));
  auto positions = read_vectors<3>(model, attribute("POSITION"));
  if (!positions) return std::unexpected(positions.error());
  for (const auto& v : *positions) mesh.positions.push_back({v[0], v[1], v[2]});
  const std::size_t n = mesh.positions.size();
  // The attributes are parallel arrays indexed by vertex, so a list of any other length would pair
  // values with the wrong vertices or run short.
  const auto check = [&](std::size_t got, const char* what) -> Result<void> {
    if (got != n) return std::unexpected(cat("a primitive's ", what, " count ", got, " differs from its ", n, " positions"));
    return {};
  };
  if (attribute("NORMAL") >= 0) {
    auto v = read_vectors<3>(model, attribute("NORMAL"));
    if (!v) return std::unexpected(v.error());
    if (auto c = check(v->size(), "normal"); !c) return std::unexpected(c.error());
    for (const auto& x : *v) mesh.normals.push_back({x[0], x[1], x[2]});
  }
  // A missing set leaves its target vector empty. The pointers lead into mesh, so the move below
  // fills the mesh directly.
  for (const auto& [name, target] : {std::pair{"TEXCOORD_0", &mesh.uv0}, std::pair{"TEXCOORD_1", &mesh.uv1}}) {
    if (attribute(name) < 0) continue;
    auto v = read_vectors<2>(model, attribute(name));
    if (!v) return std::unexpected(v.error());
    if (auto c = check(v->size(), "texture coordinate"); !c) return std::unexpected(c.error());
    *target = std::move(*v);
  }
  if (attribute("TANGENT") >= 0) {
    auto v = read_vectors<4>(model, attribute("TANGENT"));
    if (!v) return std::unexpected(v.error());
    if (auto c = check(v->size(), "tangent"); !c) return std::unexpected(c.error());
    for (const auto& x : *v) mesh.tangents.push_back({x[0], x[1], x[2], x[3]});
  }
  // glTF allows colours with three or four components, so the width is taken from the accessor
  // itself. A missing accessor or any other type falls to 4, and read_accessor then reports the
  // error. Three-component colours get an alpha of 1.
  if (const int colour = attribute("COLOR_0"); colour >= 0) {
    const std::size_t width =
        static_cast<std::size_t>(colour) < model.accessors.size() &&
                model.accessors[static_cast<std::size_t>(colour)].type == TINYGLTF_TYPE_VEC3
            ? 3
            : 4;
    auto v = read_accessor(model, colour, width);
    if (!v) return std::unexpected(v.error());
    if (auto c = check(v->size() / width, "colour"); !c) return std::unexpected(c.error());
    for (std::size_t i = 0; i < n; ++i)
      mesh.colors.push_back({static_cast<float>((*v)[i * width]), static_cast<float>((*v)[i * width + 1]),
                             static_cast<float>((*v)[i * width + 2]),
                             width == 4 ? static_cast<float>((*v)[i * width + 3]) : 1.0F});
  }
  if (p.indices >= 0) {
    // read_accessor makes this test too, but the component type is looked up first, directly in
    // model.accessors.
    if (static_cast<std::size_t>(p.indices) >= model.accessors.size())
      return std::unexpected(cat("accessor ", p.indices, " does not exist"));
    const auto& a = model.accessors[static_cast<std::size_t>(p.indices)];
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
      return std::unexpected(cat("index accessor ", p.indices, " is not of unsigned integers"));
    auto v = read_accessor(model, p.indices, 1);
    if (!v) return std::unexpected(v.error());
    for (const double i : *v) {
      // With n vertices the valid indices are 0 to n - 1: for n = 4, index 3 passes and index 4
      // fails. Testing before the cast keeps any index outside the vertex arrays out of the mesh.
      if (!(i < static_cast<double>(n))) return std::unexpected(cat("an index ", i, " is past the ", n, " vertices"));
      mesh.indices.push_back(static_cast<std::uint32_t>(i));
    }
  } else {
    // Without an index accessor the vertices are used in order, 0, 1, 2 and so on, so meshes from
    // both kinds of primitive carry an index list.
    for (std::size_t i = 0; i < n; ++i) mesh.indices.push_back(static_cast<std::uint32_t>(i));
  }
  // Covers the generated list as well: an unindexed primitive with 4 positions ends up with 4
  // indices and is refused.
  if (mesh.indices.size() % 3 != 0)
    return std::unexpected(cat("a triangle list has ", mesh.indices.size(), " indices, not a multiple of 3"));
  return mesh;
}

// ---- materials and images

gpu::AddressMode address(int wrap) {
  // Anything that is neither clamp nor mirror becomes Repeat, which is also the glTF default.
  switch (wrap) {
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return gpu::AddressMode::ClampToEdge;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return gpu::AddressMode::MirrorRepeat;
    default: return gpu::AddressMode::Repeat;
  }
}

struct Loader {
  // The references are only borrowed from convert(), so a Loader must not outlive that call. The
  // images it decodes go into out.
  const tinygltf::Model& model;
  const AssetServer::Inner& inner;
  const GltfIds& ids;
  Pending& out;
  std::map<std::pair<int, bool>, Handle<Image>> images;  // (texture, colour)

  // Gives the handle of a texture's decoded image, decoding it on first use. A negative index
  // means that the material has no such map, and gives a null handle rather than an error.
  Result<Handle<Image>> texture(int index, bool colour) {
    if (index < 0) return Handle<Image>{};
    // The key includes the colour flag because the same bytes decode differently: a texture used
    // for both base colour and occlusion gets two images, one sRGB and one linear.
    if (const auto it = images.find({index, colour}); it != images.end()) return it->second;
    if (static_cast<std::size_t>(index) >= model.textures.size())
      return std::unexpected(cat("texture ", index, " does not exist"));
    const auto& t = model.textures[static_cast<std::size_t>(index)];
    if (t.source < 0 || static_cast<std::size_t>(t.source) >= model.images.size())
      return std::unexpected(cat("texture ", index, " has no image"));
    const auto& image = model.images[static_cast<std::size_t>(t.source)];
    if (image.image.empty()) return std::unexpected(cat("image ", t.source, " has no data"));
    // The MIME type decides when it is PNG or JPEG; otherwise the text after the URI's last dot is
    // used. If neither helps, the extension stays empty and goes to loader_for as it is.
    std::string extension;
    if (image.mimeType == "image/png") extension = "png";
    else if (image.mimeType == "image/jpeg") extension = "jpg";
    else if (const auto dot = image.uri.rfind('.'); dot != std::string::npos) extension = image.uri.substr(dot + 1);
    const ImageLoader loader = inner.loader_for(extension);
    if (!loader) return std::unexpected(cat("image ", t.source, ": no image loader for this kind of file"));
    ImageLoaderSettings settings{.is_srgb = colour, .sampler = std::nullopt};
    if (t.sampler >= 0 && static_cast<std::size_t>(t.sampler) < model.samplers.size()) {
      const auto& s = model.samplers[static_cast<std::size_t>(t.sampler)];
      ImageSampler sampler;
      sampler.address_mode_u = address(s.wrapS);
      sampler.address_mode_v = address(s.wrapT);
      if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) sampler.mag_filter = gpu::FilterMode::Nearest;
      // For the mipmapped filters only the part that applies within a level is used: the two
      // NEAREST_MIPMAP kinds become Nearest, whichever way they blend between levels. Other values
      // leave the sampler's default.
      if (s.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST || s.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST ||
          s.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR)
        sampler.min_filter = gpu::FilterMode::Nearest;
      settings.sampler = sampler;
    } else {
      // A texture without a valid sampler repeats in both directions, as glTF prescribes.
      settings.sampler = ImageSampler{gpu::AddressMode::Repeat, gpu::AddressMode::Repeat};
    }
    auto decoded = loader(std::span<const std::uint8_t>(image.image.data(), image.image.size()), settings);
    if (!decoded) return std::unexpected(cat("image ", t.source, ": ", decoded.error()));
    // The sampler is set again on the decoded image, so the file's choice holds whatever the
    // loader did with the settings.
    if (settings.sampler) decoded->sampler = *settings.sampler;
    // The handle is reserved and cached only after decoding has succeeded, so a failed image
    // leaves no entry behind.
    const Handle<Image> h = ids.images.reserve();
    out.images.emplace_back(h, std::move(*decoded));
    images[{index, colour}] = h;
    return h;
  }

  Result<StandardMaterial> material(const tinygltf::Material& m) {
    StandardMaterial s;
    const auto& pbr = m.pbrMetallicRoughness;
    // Factors are applied only when the vector has the full number of components; otherwise the
    // StandardMaterial default stands.
    if (pbr.baseColorFactor.size() == 4)
      s.base_color = Color::linear(static_cast<float>(pbr.baseColorFactor[0]), static_cast<float>(pbr.baseColorFactor[1]),
                                   static_cast<float>(pbr.baseColorFactor[2]), static_cast<float>(pbr.baseColorFactor[3]));
    s.metallic = static_cast<float>(pbr.metallicFactor);
    s.perceptual_roughness = static_cast<float>(pbr.roughnessFactor);
    if (m.emissiveFactor.size() == 3)
      s.emissive = Color::linear(static_cast<float>(m.emissiveFactor[0]), static_cast<float>(m.emissiveFactor[1]),
                                 static_cast<float>(m.emissiveFactor[2]), 1);
    // The entries run parallel to slots below, so both lists must keep the same order and length.
    // The flag marks colour maps: base colour and emissive are decoded as sRGB, while the other
    // three hold data and stay linear.
    const std::pair<int, bool> maps[] = {{pbr.baseColorTexture.index, true},
                                         {pbr.metallicRoughnessTexture.index, false},
                                         {m.normalTexture.index, false},
                                         {m.occlusionTexture.index, false},
                                         {m.emissiveTexture.index, true}};
    Handle<Image>* slots[] = {&s.base_color_texture, &s.metallic_roughness_texture, &s.normal_map_texture,
                              &s.occlusion_texture, &s.emissive_texture};
    for (std::size_t i = 0; i < 5; ++i) {
      auto h = texture(maps[i].first, maps[i].second);
      // One map that can't be loaded fails the material, and through convert() the whole glTF
      // load.
      if (!h) return std::unexpected(h.error());
      *slots[i] = *h;
    }
    // Any other mode, OPAQUE among them, keeps the material's default alpha mode. The cutoff is
    // used only for MASK.
    if (m.alphaMode == "MASK") s.alpha_mode = AlphaMode::mask(static_cast<float>(m.alphaCutoff));
    else if (m.alphaMode == "BLEND") s.alpha_mode = AlphaMode{AlphaModeKind::Blend};
    if (m.doubleSided) {
      // Both settings are needed: without clearing the cull mode, back faces could still be
      // discarded before the double_sided flag had any effect.
      s.double_sided = true;
      s.cull_mode = std::nullopt;
    }
    if (m.extensions.contains("KHR_materials_unlit")) s.unlit = true;
    return s;
  }
};

// ---- nodes and animations

Transform node_transform(const tinygltf::Node& node) {
  Transform t;
  // A full matrix takes precedence over separate translation, rotation and scale, and is split
  // into those three parts.
  if (node.matrix.size() == 16) {
    const auto& m = node.matrix;
    // glTF matrices are stored column by column, so column c starts at entry 4c: col(3), the
    // translation, reads entries 12, 13 and 14. The fourth number of each column is not read.
    const auto col = [&](int c) {
      return Vec3{static_cast<float>(m[static_cast<std::size_t>(c * 4)]), static_cast<float>(m[static_cast<std::size_t>(c * 4 + 1)]),
                  static_cast<float>(m[static_cast<std::size_t>(c * 4 + 2)])};
    };
    t.translation = col(3);
    Vec3 x = col(0), y = col(1), z = col(2);
    // The lengths of the first three columns are the scale. Dividing them out leaves the rotation;
    // a column of length 0 is left as it is to avoid dividing by zero.
    t.scale = {x.length(), y.length(), z.length()};
    if (t.scale.x > 0) x = x * (1 / t.scale.x);
    if (t.scale.y > 0) y = y * (1 / t.scale.y);
    if (t.scale.z > 0) z = z * (1 / t.scale.z);
    // Rotation matrix (columns x, y, z) to a quaternion.
    const float trace = x.x + y.y + z.z;
    Quat q;
    // Each branch divides by four times one quaternion component, and the tests pick one that is
    // not close to zero. For the identity, trace is 3, s is sqrt(4) * 2 = 4 and w is 1. For a half
    // turn about x the trace is -1, so the next branch runs: s is again 4 and the result is (1, 0,
    // 0, 0).
    if (trace > 0) {
      const float s = std::sqrt(trace + 1) * 2;
      q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, s / 4};
    } else if (x.x > y.y && x.x > z.z) {
      const float s = std::sqrt(1 + x.x - y.y - z.z) * 2;
      q = {s / 4, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (y.y > z.z) {
      const float s = std::sqrt(1 + y.y - x.x - z.z) * 2;
      q = {(y.x + x.y) / s, s / 4, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
      const float s = std::sqrt(1 + z.z - x.x - y.y) * 2;
      q = {(z.x + x.z) / s, (z.y + y.z) / s, s / 4, (x.y - y.x) / s};
    }
    t.rotation = q;
    return t;
  }
  // Without a matrix, each part that the node leaves out keeps the default of Transform.
  if (node.translation.size() == 3)
    t.translation = {static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                     static_cast<float>(node.translation[2])};
  if (node.rotation.size() == 4)
    t.rotation = {static_cast<float>(node.rotation[0]), static_cast<float>(node.rotation[1]),
                  static_cast<float>(node.rotation[2]), static_cast<float>(node.rotation[3])};
  if (node.scale.size() == 3)
    t.scale = {static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]), static_cast<float>(node.scale[2])};
  return t;
}

// Makes one curve per channel that moves a node. Channels without a supported target are skipped,
// but a bad node, sampler or accessor fails the whole load.
Result<AnimationClip> clip(const tinygltf::Model& model, const tinygltf::Animation& a) {
  AnimationClip out;
  for (const auto& channel : a.channels) {
    AnimationCurve curve;
    if (channel.target_path == "translation") curve.property = AnimatedProperty::Translation;
    else if (channel.target_path == "rotation") curve.property = AnimatedProperty::Rotation;
    else if (channel.target_path == "scale") curve.property = AnimatedProperty::Scale;
    else continue;  // morph weights: not drawn
    if (channel.target_node < 0 || static_cast<std::size_t>(channel.target_node) >= model.nodes.size())
      return std::unexpected(cat("an animation channel targets missing node ", channel.target_node));
    if (channel.sampler < 0 || static_cast<std::size_t>(channel.sampler) >= a.samplers.size())
      return std::unexpected(cat("an animation channel names missing sampler ", channel.sampler));
    const auto& sampler = a.samplers[static_cast<std::size_t>(channel.sampler)];
    // This is the node's index in the glTF file, which is also its index in Gltf::nodes, because
    // convert() adds the nodes in file order.
    curve.node = static_cast<std::uint32_t>(channel.target_node);
    curve.interpolation = sampler.interpolation == "STEP"          ? Interpolation::Step
                          : sampler.interpolation == "CUBICSPLINE" ? Interpolation::CubicSpline
                                                                   : Interpolation::Linear;
    auto times = read_accessor(model, sampler.input, 1);
    if (!times) return std::unexpected(times.error());
    for (const double t : *times) curve.times.push_back(static_cast<float>(t));
    // Equal neighbouring times pass; only a step backwards is refused.
    if (!std::ranges::is_sorted(curve.times)) return std::unexpected(std::string("animation key times are not rising"));
    const std::size_t width = curve.property == AnimatedProperty::Rotation ? 4 : 3;
    auto values = read_accessor(model, sampler.output, width);
    if (!values) return std::unexpected(values.error());
    // A cubic spline stores an in-tangent, the value and an out-tangent for each key, so 2 keys
    // need 6 values, where the other modes need 2. The triples are copied in file order.
    const std::size_t per_key = curve.interpolation == Interpolation::CubicSpline ? 3 : 1;
    if (values->size() / width != curve.times.size() * per_key)
      return std::unexpected(cat("an animation has ", values->size() / width, " values for ", curve.times.size(), " key times"));
    for (std::size_t i = 0; i < values->size() / width; ++i) {
      const auto v = [&](std::size_t c) { return static_cast<float>((*values)[i * width + c]); };
      // Values are held in four components for all properties; translation and scale put 0 in the
      // last one.
      curve.values.push_back({v(0), v(1), v(2), width == 4 ? v(3) : 0.0F});
    }
    // The clip lasts until the latest final key of its curves: curves ending at 1.5 and 2.0 give
    // 2.0. Since the times are sorted, back() is the largest of its curve.
    if (!curve.times.empty()) out.duration = std::max(out.duration, curve.times.back());
    out.curves.push_back(std::move(curve));
  }
  return out;
}

// Turns the parsed model into assets without touching the world: handles are reserved through ids
// and the assets gather in out. Materials, meshes, nodes and scenes keep the file's order, so
// indices from the file can be used unchanged. The first error ends the conversion and drops what
// was gathered.
Result<Pending> convert(const tinygltf::Model& model, const AssetServer::Inner& inner, const GltfIds& ids) {
  Pending out;
  Loader loader{model, inner, ids, out, {}};
  Gltf& g = out.gltf;
  for (const auto& m : model.materials) {
    auto s = loader.material(m);
    if (!s) return std::unexpected(s.error());
    const auto h = ids.materials.reserve();
    out.materials.emplace_back(h, std::move(*s));
    g.materials.push_back(h);
  }
  for (std::size_t i = 0; i < model.meshes.size(); ++i) {
    const auto& m = model.meshes[i];
    GltfMesh mesh{m.name, {}};
    for (const auto& p : m.primitives) {
      // -1 is the parser's value for an unset mode, and glTF's default mode is triangles. Strips
      // and fans are skipped too.
      if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;  // points and lines are not drawn
      auto built = primitive_mesh(model, p);
      if (!built) return std::unexpected(cat("mesh ", i, ": ", built.error()));
      const auto h = ids.meshes.reserve();
      out.meshes.emplace_back(h, std::move(*built));
      std::optional<std::size_t> material;
      if (p.material >= 0) {
        if (static_cast<std::size_t>(p.material) >= model.materials.size())
          return std::unexpected(cat("mesh ", i, ": material ", p.material, " does not exist"));
        material = static_cast<std::size_t>(p.material);
      }
      // The default material is made on first need and then shared by the primitives without a
      // material. It is not added to g.materials, as that would shift the match with the file's
      // indices.
      if (!material && g.default_material.is_null()) {
        g.default_material = ids.materials.reserve();
        out.materials.emplace_back(g.default_material, StandardMaterial{});
      }
      mesh.primitives.push_back({h, material});
    }
    if (!m.name.empty()) g.named_meshes.emplace(m.name, i);
    // Added even when all its primitives were skipped, so that the mesh indices held by nodes
    // still fit.
    g.meshes.push_back(std::move(mesh));
  }
  for (const auto& n : model.nodes) {
    GltfNode node{n.name, node_transform(n), std::nullopt, {}};
    if (n.mesh >= 0) {
      if (static_cast<std::size_t>(n.mesh) >= model.meshes.size())
        return std::unexpected(cat("node \"", n.name, "\" names missing mesh ", n.mesh));
      node.mesh = static_cast<std::size_t>(n.mesh);
    }
    // n.camera is left alone: cameras are not loaded.
    for (const int c : n.children) {
      // Has to be tested before the index is stored, because the parent count below uses it as a
      // subscript without a further test.
      if (c < 0 || static_cast<std::size_t>(c) >= model.nodes.size())
        return std::unexpected(cat("node \"", n.name, "\" names missing child ", c));
      node.children.push_back(static_cast<std::size_t>(c));
    }
    g.nodes.push_back(std::move(node));
  }
  // A node reachable twice (a cycle or a shared child) would be spawned
  // without end.
  {
    std::vector<int> parents(g.nodes.size(), 0);
    for (const auto& n : g.nodes)
      for (const auto c : n.children)
        if (++parents[c] > 1) return std::unexpected(cat("node ", c, " has more than one parent"));
  }
  for (const auto& s : model.scenes) {
    GltfScene scene{s.name, {}};
    for (const int r : s.nodes) {
      if (r < 0 || static_cast<std::size_t>(r) >= model.nodes.size())
        return std::unexpected(cat("scene \"", s.name, "\" names missing node ", r));
      scene.roots.push_back(static_cast<std::size_t>(r));
    }
    g.scenes.push_back(std::move(scene));
  }
  // A default scene that is out of range is treated as not given, unlike the bad references above,
  // which fail the load.
  if (model.defaultScene >= 0 && static_cast<std::size_t>(model.defaultScene) < g.scenes.size())
    g.default_scene = static_cast<std::size_t>(model.defaultScene);
  for (const auto& a : model.animations) {
    auto c = clip(model, a);
    if (!c) return std::unexpected(c.error());
    const auto h = ids.clips.reserve();
    out.clips.emplace_back(h, std::move(*c));
    g.animations.push_back(h);
    if (!a.name.empty()) g.named_animations.emplace(a.name, h);
  }
  return out;
}

// Reads, parses and converts one file. It runs inside the job that AssetServer::load_gltf spawns,
// so it works only with the server's inner state and the handle providers and never with the
// world.
Result<Pending> load(const AssetServer::Inner& inner, const std::string& path, const GltfIds& ids) {
  auto bytes = read_asset(inner, path);
  if (!bytes) return std::unexpected(bytes.error());
  Files files{&inner, {}, {}};
  // Keeps the slash, since beside() simply joins the two strings: "models/ship.gltf" gives
  // "models/", and a path without a slash leaves the directory empty.
  if (const auto slash = path.rfind('/'); slash != std::string::npos) files.directory = path.substr(0, slash + 1);
  tinygltf::TinyGLTF parser;
  // The parser keeps a pointer to files, which therefore has to live until parsing is over. The
  // empty base directory passed to both parse calls leaves URIs as written, and beside() adds the
  // directory.
  parser.SetFsCallbacks(tinygltf::FsCallbacks{file_exists, expand_path, read_file, write_file, &files});
  parser.SetImageLoader(keep_image, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  // The first four bytes choose the parser, not the file name, so a binary file named .gltf still
  // loads.
  const bool binary = bytes->size() >= 4 && std::memcmp(bytes->data(), "glTF", 4) == 0;
  const bool ok = binary ? parser.LoadBinaryFromMemory(&model, &err, &warn, bytes->data(),
                                                        static_cast<unsigned int>(bytes->size()), "")
                         : parser.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes->data()),
                                                      static_cast<unsigned int>(bytes->size()), "");
  // Tested before ok, so a file that could not be read fails the load even if the parser itself
  // reported success.
  if (!files.refused.empty()) return std::unexpected(files.refused);
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    // Only the first line of the parser's message is kept, after trailing newlines and spaces have
    // been cut.
    if (const auto nl = err.find('\n'); nl != std::string::npos) err.resize(nl);
    return std::unexpected(err.empty() ? std::string("not a glTF file") : err);
  }
  return convert(model, inner, ids);
}

}  // namespace

// Collects the handle providers while the world is at hand, so that a job can reserve handles
// without it. All five stores must exist; if one is missing there is no result.
std::optional<GltfIds> GltfIds::of(const ecs::World& world) {
  const auto* gltfs = world.get_resource<Assets<Gltf>>();
  const auto* meshes = world.get_resource<Assets<Mesh>>();
  const auto* images = world.get_resource<Assets<Image>>();
  const auto* materials = world.get_resource<Assets<StandardMaterial>>();
  const auto* clips = world.get_resource<Assets<AnimationClip>>();
  if (!gltfs || !meshes || !images || !materials || !clips) return std::nullopt;
  return GltfIds{gltfs->handle_provider(), meshes->handle_provider(), images->handle_provider(),
                 materials->handle_provider(), clips->handle_provider()};
}

Handle<Gltf> load_gltf(ecs::World& world, std::string path) {
  auto* server = world.get_resource<AssetServer>();
  const auto ids = GltfIds::of(world);
  // A null handle tells the caller that the server or one of the asset stores is missing; no load
  // is started.
  if (!server || !ids) return {};
  return server->load_gltf(*ids, std::move(path));
}

// Returns the handle at once and does the work in a background job. The job queues a closure,
// which poll_gltf later runs with the world; until then the handle has a record but no asset.
Handle<Gltf> AssetServer::load_gltf(const GltfIds& ids, std::string path) {
  const Handle<Gltf> handle = ids.gltfs.reserve();
  {
    // The record and the count are in place before the job is spawned, so a job that finishes
    // immediately still finds them, and load_state reports Loading from the start.
    const std::lock_guard guard(inner_->lock);
    inner_->gltf_records.emplace(handle.id, Inner::GltfRecord{path, LoadState::Loading, std::nullopt});
    ++inner_->gltf_running;
  }
  // A weak pointer, so that a waiting job does not keep the server's state alive. If the state is
  // gone when the job starts, the job ends without a result; once locked, it stays alive until the
  // job is done.
  std::weak_ptr<Inner> weak = inner_;
  auto job = [weak, path = std::move(path), ids, id = handle.id] {
    const auto inner = weak.lock();
    if (!inner) return;
    auto pending = load(*inner, path, ids);
    // The empty error is only a starting value; both branches below replace it.
    std::expected<Inner::GltfInsert, std::string> insert = std::unexpected(std::string());
    if (pending) {
      // Behind a shared_ptr the closure can be copied without copying the assets. It moves them
      // out when run, so it can be run only once.
      auto shared = std::make_shared<Pending>(std::move(*pending));
      insert = [shared, id](ecs::World& world) {
        Pending& p = *shared;
        // Each list is inserted only if its store exists. The Gltf itself goes in last, after the
        // assets that its handles refer to.
        if (auto* meshes = world.get_resource<Assets<Mesh>>())
          for (auto& [h, m] : p.meshes) meshes->insert(h, std::move(m));
        if (auto images = world.resource_mut<Assets<Image>>())
          for (auto& [h, m] : p.images) (*images)->insert(h, std::move(m));
        if (auto* materials = world.get_resource<Assets<StandardMaterial>>())
          for (auto& [h, m] : p.materials) materials->insert(h, std::move(m));
        if (auto* clips = world.get_resource<Assets<AnimationClip>>())
          for (auto& [h, c] : p.clips) clips->insert(h, std::move(c));
        if (auto* gltfs = world.get_resource<Assets<Gltf>>()) gltfs->insert(Handle<Gltf>{id}, std::move(p.gltf));
      };
    } else {
      insert = std::unexpected(pending.error());
    }
    // The callback is copied under the lock and called after its release, so it may take the lock
    // itself. The result is queued first, so whoever is woken finds it.
    std::function<void()> wake;
    {
      const std::lock_guard guard(inner->lock);
      inner->gltf_finished.push_back(Inner::GltfFinished{id, std::move(insert)});
      wake = inner->wake;
    }
    if (wake) wake();
  };
  // Detached, because the result comes back through gltf_finished and nobody waits for the task.
  ecs::io_task_pool().spawn(std::move(job)).detach();
  return handle;
}

LoadState AssetServer::load_state(Handle<Gltf> handle) const {
  const std::lock_guard guard(inner_->lock);
  const auto it = inner_->gltf_records.find(handle.id);
  // A handle without a record, such as a null one or one from elsewhere, counts as NotLoaded.
  return it == inner_->gltf_records.end() ? LoadState::NotLoaded : it->second.state;
}

std::optional<std::string> AssetServer::load_error(Handle<Gltf> handle) const {
  const std::lock_guard guard(inner_->lock);
  const auto it = inner_->gltf_records.find(handle.id);
  // An empty result covers both an unknown handle and a load that has not failed; load_state tells
  // them apart.
  return it == inner_->gltf_records.end() ? std::nullopt : it->second.error;
}

// Brings finished loads into the world and returns how many there were, failed ones included. The
// lock is taken twice, and the inserts run between the two without it.
std::size_t AssetServer::poll_gltf(ecs::World& world) {
  std::vector<Inner::GltfFinished> done;
  {
    const std::lock_guard guard(inner_->lock);
    // Swapping with an empty vector takes the whole queue in one step, so jobs can go on adding
    // results while these are handled.
    done.swap(inner_->gltf_finished);
    // The count is unsigned, and the min keeps it from wrapping below zero.
    inner_->gltf_running -= std::min(inner_->gltf_running, done.size());
  }
  for (auto& f : done)
    if (f.insert) (*f.insert)(world);
  // States change only after the inserts, so a reader that sees Loaded can rely on the closure
  // having run. A failed load keeps its error text here for load_error.
  const std::lock_guard guard(inner_->lock);
  for (auto& f : done) {
    auto& record = inner_->gltf_records[f.id];
    record.state = f.insert ? LoadState::Loaded : LoadState::Failed;
    record.error = f.insert ? std::nullopt : std::optional<std::string>(f.insert.error());
  }
  return done.size();
}

void poll_gltf_loads(ecs::World& world) {
  auto* server = world.get_resource<AssetServer>();
  // Leaves early when there is no server or nothing is in flight, so it costs little to call
  // often.
  if (!server || server->in_flight() == 0) return;
  // The poll runs on a copy, so the object at work does not sit inside the world that the insert
  // closures are changing.
  AssetServer copy = *server;
  (void)copy.poll_gltf(world);
}

}  // namespace render3d
