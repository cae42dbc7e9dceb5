#include "tsr_deck/shapes.hpp"

#include <cmath>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "deck_assets/resolver.hpp"
#include "tsr_model/resources.hpp"

namespace tsr_deck::shapes {
namespace {

using Json = nlohmann::json;
using Error = std::unexpected<std::string>;

// Theme shapes are small; anything larger is not a shape file.
constexpr std::uint64_t kFileLimit = 256ULL * 1024 * 1024;

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

const Json& array_member(const Json& object, const char* key) {
  static const Json empty = Json::array();
  if (!object.is_object()) return empty;
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : empty;
}

// A non-negative integer member (unsigned, or a signed value of at least 0).
std::optional<std::uint64_t> index_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

struct Values {
  std::vector<float> floats;
  std::vector<std::uint32_t> ints;
};

struct Reader {
  const Json& accessors;
  const Json& views;
  std::span<const std::uint8_t> bin;

  std::expected<Values, std::string> read(std::uint64_t index) const {
    if (index >= accessors.size()) return Error("bad accessor");
    const Json& a = accessors[index];
    const auto view_index = index_member(a, "bufferView");
    if (!view_index) return Error("sparse accessors are not read");
    if (*view_index >= views.size()) return Error("bad buffer view");
    const Json& view = views[*view_index];
    const auto count = index_member(a, "count");
    if (!count) return Error("accessor without count");
    std::size_t components = 0;
    const auto type = a.is_object() ? a.find("type") : a.end();
    const bool type_text = a.is_object() && type != a.end() && type->is_string();
    const std::string type_name = type_text ? type->get<std::string>() : std::string();
    if (type_name == "SCALAR") components = 1;
    else if (type_name == "VEC3") components = 3;
    else if (type_name == "VEC4") components = 4;
    if (!type_text || components == 0) {
      return Error("accessor type " + (type_text ? "Some(" + Json(type_name).dump() + ")" : std::string("None")) +
                   " is not read");
    }
    const auto component_type = index_member(a, "componentType");
    if (!component_type) return Error("accessor without component type");
    std::size_t size = 0;
    switch (*component_type) {
      case 5121: size = 1; break;
      case 5123: size = 2; break;
      case 5125:
      case 5126: size = 4; break;
      default: return Error("component type " + std::to_string(*component_type) + " is not read");
    }
    const std::uint64_t view_offset = index_member(view, "byteOffset").value_or(0);
    const std::uint64_t offset = index_member(a, "byteOffset").value_or(0);
    const std::uint64_t stride = index_member(view, "byteStride").value_or(size * components);
    // Overlapping elements (a stride below the element size) could repeat
    // one element without end; no real file holds more values than bytes.
    if (*count > bin.size() / components) return Error("accessor outside the buffer");
    Values out;
    for (std::uint64_t k = 0; k < *count; ++k) {
      for (std::size_t c = 0; c < components; ++c) {
        // Hostile offsets and strides must not wrap around.
        std::uint64_t at = 0;
        if (__builtin_mul_overflow(k, stride, &at) || __builtin_add_overflow(at, view_offset, &at) ||
            __builtin_add_overflow(at, offset, &at) || __builtin_add_overflow(at, c * size, &at) ||
            at > bin.size() || bin.size() - at < size) {
          return Error("accessor outside the buffer");
        }
        const auto p = static_cast<std::size_t>(at);
        switch (*component_type) {
          case 5121: out.ints.push_back(bin[p]); break;
          case 5123: out.ints.push_back(static_cast<std::uint32_t>(bin[p] | (bin[p + 1] << 8))); break;
          case 5125: out.ints.push_back(u32_at(bin, p)); break;
          default: {
            const std::uint32_t bits = u32_at(bin, p);
            float f = 0.0F;
            std::memcpy(&f, &bits, sizeof f);
            out.floats.push_back(f);
          }
        }
      }
    }
    return out;
  }
};

std::vector<deck_model::Vec3> threes(const std::vector<float>& f) {
  std::vector<deck_model::Vec3> out;
  out.reserve(f.size() / 3);
  for (std::size_t i = 0; i + 2 < f.size(); i += 3) out.push_back({f[i], f[i + 1], f[i + 2]});
  return out;
}

std::expected<Part, std::string> read_primitive(const Json& primitive, const Reader& reader, const Json& materials) {
  const auto attributes = primitive.is_object() ? primitive.find("attributes") : primitive.end();
  if (!primitive.is_object() || attributes == primitive.end()) return Error("primitive without attributes");
  const auto position = index_member(*attributes, "POSITION");
  if (!position) return Error("primitive without positions");
  auto positions = reader.read(*position);
  if (!positions) return Error(positions.error());
  const auto normal = index_member(*attributes, "NORMAL");
  if (!normal) return Error("primitive without normals");
  auto normals = reader.read(*normal);
  if (!normals) return Error(normals.error());
  Part part;
  part.mesh.positions = threes(positions->floats);
  part.mesh.normals = threes(normals->floats);
  if (const auto indices = index_member(primitive, "indices")) {
    auto values = reader.read(*indices);
    if (!values) return Error(values.error());
    part.mesh.indices = std::move(values->ints);
  } else {
    part.mesh.indices.resize(part.mesh.positions.size());
    for (std::size_t i = 0; i < part.mesh.indices.size(); ++i) part.mesh.indices[i] = static_cast<std::uint32_t>(i);
  }
  // Engine meshes trust their indices and normals: a file that breaks them
  // is refused here.
  if (part.mesh.normals.size() < part.mesh.positions.size()) return Error("bad accessor");
  for (const auto i : part.mesh.indices) {
    if (i >= part.mesh.positions.size()) return Error("bad accessor");
  }
  std::string material = "body";
  if (const auto m = index_member(primitive, "material"); m && *m < materials.size()) {
    const Json& entry = materials[*m];
    if (entry.is_object()) {
      const auto name = entry.find("name");
      if (name != entry.end() && name->is_string()) material = name->get<std::string>();
    }
  }
  part.glow = material.starts_with("glow");
  return part;
}

}  // namespace

std::expected<std::vector<Shape>, std::string> read_glb(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "glTF", 4) != 0) return Error("not a binary glTF");
  if (bytes.size() < 16) return Error("truncated");
  if (bytes.size() < 20 || std::memcmp(bytes.data() + 16, "JSON", 4) != 0) return Error("first chunk is not JSON");
  const std::uint64_t json_length = u32_at(bytes, 12);
  if (20 + json_length > bytes.size()) return Error("truncated JSON");
  Json doc = Json::parse(bytes.begin() + 20, bytes.begin() + static_cast<std::ptrdiff_t>(20 + json_length), nullptr,
                         false);
  if (doc.is_discarded()) {
    // The parser's own message: parse again with exceptions to get it.
    try {
      const Json probe = Json::parse(bytes.begin() + 20, bytes.begin() + static_cast<std::ptrdiff_t>(20 + json_length));
      (void)probe;
    } catch (const Json::exception& e) {
      return Error(e.what());
    }
    return Error("invalid JSON");
  }
  if (24 + json_length > bytes.size()) return Error("no binary chunk");
  const std::uint64_t bin_length = u32_at(bytes, static_cast<std::size_t>(20 + json_length));
  if (28 + json_length + bin_length > bytes.size()) return Error("truncated binary chunk");
  const Reader reader{array_member(doc, "accessors"), array_member(doc, "bufferViews"),
                      bytes.subspan(static_cast<std::size_t>(28 + json_length), static_cast<std::size_t>(bin_length))};
  const Json& materials = array_member(doc, "materials");
  std::vector<Shape> shapes;
  for (const Json& mesh : array_member(doc, "meshes")) {
    Shape shape;
    if (mesh.is_object()) {
      const auto name = mesh.find("name");
      if (name != mesh.end() && name->is_string()) shape.name = name->get<std::string>();
    }
    for (const Json& primitive : array_member(mesh, "primitives")) {
      auto part = read_primitive(primitive, reader, materials);
      if (!part) return Error(part.error());
      shape.parts.push_back(std::move(*part));
    }
    for (const auto& part : shape.parts) {
      for (const auto& p : part.mesh.positions) {
        const float length = p.length();
        if (length > shape.radius) shape.radius = length;  // a NaN never wins
      }
    }
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

Registry& models() {
  static Registry registry;
  return registry;
}

std::expected<void, std::string> install(std::string_view path, std::span<const std::uint8_t> bytes) {
  auto shapes = read_glb(bytes);
  if (!shapes) return Error(shapes.error());
  if (shapes->empty()) return Error(std::string(path) + ": no meshes");
  Registry::Shapes map;
  for (auto& s : *shapes) {
    auto name = s.name;
    map.insert_or_assign(std::move(name), std::make_shared<const Shape>(std::move(s)));
  }
  Registry& r = models();
  std::unique_lock lock(r.lock);
  r.files.insert_or_assign(std::string(path), std::move(map));
  return {};
}

std::shared_ptr<const Shape> shape(std::string_view path, std::string_view name) {
  Registry& r = models();
  bool known = false;
  {
    std::shared_lock lock(r.lock);
    known = r.files.contains(std::string(path));
  }
  if (!known) {
    // Confined to the asset folder: a recipe's path cannot reach outside it.
    const deck_assets::CancelSignal never;
    auto bytes = deck_assets::read_local(tsr_model::resources::asset_root(), path, kFileLimit, never, 0);
    if (bytes && *bytes) (void)install(path, **bytes);
  }
  std::shared_lock lock(r.lock);
  const auto file = r.files.find(std::string(path));
  if (file == r.files.end()) return nullptr;
  const auto it = file->second.find(std::string(name));
  return it == file->second.end() ? nullptr : it->second;
}

}  // namespace tsr_deck::shapes
