// Trees, sizes and rasters over librsvg and cairo, with a font set of our
// own so that no system font ever shapes a picture's text.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "ecs/log.hpp"

#include "deck_model/layer.hpp"
#include "tsr_model/resources.hpp"
#include "tsr_svg/animation.hpp"
#include "tsr_svg/svg.hpp"

namespace tsr_svg {

// librsvg handles are not safe to use from two threads at once; a shared
// tree renders under its own lock.
struct Tree::Handle {
  RsvgHandle* handle = nullptr;
  mutable std::mutex lock;
  ~Handle() {
    if (handle != nullptr) g_object_unref(handle);
  }
};

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 3> kFaces = {"Inter-Regular.otf", "Inter-Bold.otf", "Inter-Italic.otf"};

// The generic families, mapped as the picture format's text expects.
constexpr const char* kFontRules = R"(<?xml version="1.0"?>
<fontconfig>
  <alias binding="same"><family>serif</family><prefer><family>Inter</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer><family>Inter</family></prefer></alias>
  <alias binding="same"><family>cursive</family><prefer><family>Comic Sans MS</family></prefer></alias>
  <alias binding="same"><family>fantasy</family><prefer><family>Papyrus</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>Courier New</family></prefer></alias>
</fontconfig>
)";

fs::path font_folder() {
  std::error_code error;
  const fs::path installed = tsr_model::resources::asset_root() / "fonts" / "svg";
  if (fs::exists(installed / kFaces[0], error)) return installed;
  return tsr_model::resources::build_assets() / "fonts" / "svg";
}

// The one font configuration of every picture: the three Inter faces and
// nothing else. Made once; shared read-only afterwards.
FcConfig* font_config() {
  static FcConfig* config = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    FcConfig* made = FcConfigCreate();
    if (made == nullptr) return;
    const fs::path folder = font_folder();
    for (const char* face : kFaces) {
      const std::string file = (folder / face).string();
      FcConfigAppFontAddFile(made, reinterpret_cast<const FcChar8*>(file.c_str()));
    }
    FcConfigParseAndLoadFromMemory(made, reinterpret_cast<const FcChar8*>(kFontRules), FcTrue);
    config = made;
  });
  return config;
}

// librsvg lays text out with the thread's default Pango font map; each
// thread gets one over the shared configuration.
void use_picture_fonts() {
  thread_local bool set = false;
  if (set) return;
  set = true;
  FcConfig* config = font_config();
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (map == nullptr) return;
  if (config != nullptr) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
  g_object_unref(map);
}

std::string take_message(GError* error, std::string_view otherwise) {
  if (error == nullptr) return std::string(otherwise);
  std::string message = error->message != nullptr ? error->message : std::string(otherwise);
  g_error_free(error);
  return message;
}

std::pair<float, float> tree_size(RsvgHandle* handle) {
  double width = 0;
  double height = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height))
    return {static_cast<float>(width), static_cast<float>(height)};
  gboolean has_width = FALSE;
  gboolean has_height = FALSE;
  gboolean has_viewbox = FALSE;
  RsvgLength w{};
  RsvgLength h{};
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
  if (has_viewbox) return {static_cast<float>(viewbox.width), static_cast<float>(viewbox.height)};
  return {100.0F, 100.0F};
}

// straight[a * 256 + c]: round(c * 255 / a), at most 255.
const std::array<std::uint8_t, 65536>& unpremultiply_table() {
  static const auto table = [] {
    std::array<std::uint8_t, 65536> t{};
    for (std::uint32_t a = 1; a < 256; ++a)
      for (std::uint32_t c = 0; c < 256; ++c)
        t[a * 256 + c] = static_cast<std::uint8_t>(std::min<std::uint32_t>((c * 255 + a / 2) / a, 255));
    return t;
  }();
  return table;
}

// Colour bleed: transparent pixels take the alpha-weighted colour of their
// visible 3 x 3 neighbours, so that filtering at the artwork's edges does
// not pull in black. Bled pixels keep alpha 0 and so feed no other pixel.
void bleed(std::vector<std::uint8_t>& b, std::size_t pw, std::size_t ph) {
  // Whether any pixel of the 3-wide window around x of a row is visible.
  std::vector<std::uint8_t> near_rows(pw * ph, 0);
  for (std::size_t y = 0; y < ph; ++y) {
    const std::uint8_t* row = b.data() + y * pw * 4;
    std::uint8_t* out = near_rows.data() + y * pw;
    for (std::size_t x = 0; x < pw; ++x) {
      std::uint8_t any = row[x * 4 + 3];
      if (x > 0) any |= row[(x - 1) * 4 + 3];
      if (x + 1 < pw) any |= row[(x + 1) * 4 + 3];
      out[x] = any;
    }
  }
  for (std::size_t y = 0; y < ph; ++y) {
    const std::size_t y0 = y == 0 ? 0 : y - 1;
    const std::size_t y1 = std::min(y + 1, ph - 1);
    for (std::size_t x = 0; x < pw; ++x) {
      std::uint8_t* px = b.data() + (y * pw + x) * 4;
      if (px[3] != 0) continue;
      std::uint8_t any = 0;
      for (std::size_t ny = y0; ny <= y1; ++ny) any |= near_rows[ny * pw + x];
      if (any == 0) continue;
      std::uint64_t sum[3] = {0, 0, 0};
      std::uint64_t weight = 0;
      for (std::size_t ny = y0; ny <= y1; ++ny)
        for (std::size_t nx = x == 0 ? 0 : x - 1; nx <= std::min(x + 1, pw - 1); ++nx) {
          const std::uint8_t* n = b.data() + (ny * pw + nx) * 4;
          if (n[3] == 0) continue;
          for (int k = 0; k < 3; ++k) sum[k] += std::uint64_t{n[k]} * n[3];
          weight += n[3];
        }
      for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>((sum[k] + weight / 2) / weight);
    }
  }
}

const Attribute* reference(const Element& e) {
  for (const auto& a : e.attributes)
    if (a.local == "href" && a.value.starts_with('#')) return &a;
  return nullptr;
}

}  // namespace

std::size_t expanded_elements(const Document& document, std::size_t cap) {
  const auto& elements = document.elements;
  const std::size_t n = elements.size();
  std::unordered_map<std::string_view, std::size_t> ids;
  for (std::size_t i = 0; i < n; ++i)
    if (const Attribute* id = elements[i].attribute("id"); id != nullptr) ids.emplace(id->value, i);
  // What each element draws: itself, its children and, for a `use`, what
  // its target draws. Elements come in document order, so children follow
  // their parent; targets may be anywhere, so they are worked out on demand
  // with a stack of our own (reference chains can be thousands long).
  std::vector<std::vector<std::size_t>> next(n);
  for (std::size_t i = 1; i < n; ++i)
    if (elements[i].parent) next[*elements[i].parent].push_back(i);
  for (std::size_t i = 0; i < n; ++i)
    if (elements[i].local == "use")
      if (const Attribute* href = reference(elements[i]))
        if (auto it = ids.find(std::string_view(href->value).substr(1)); it != ids.end()) next[i].push_back(it->second);
  enum : std::uint8_t { kNew, kOpen, kDone };
  std::vector<std::uint8_t> state(n, kNew);
  std::vector<std::size_t> count(n, 0);
  const auto add = [cap](std::size_t a, std::size_t b) { return std::min(a + b, cap + 1); };
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // element, next link to visit
  if (n == 0) return 0;
  stack.emplace_back(0, 0);
  state[0] = kOpen;
  count[0] = 1;
  while (!stack.empty()) {
    auto& [at, link] = stack.back();
    if (link == next[at].size()) {
      state[at] = kDone;
      const std::size_t done = at;
      stack.pop_back();
      if (!stack.empty()) count[stack.back().first] = add(count[stack.back().first], count[done]);
      continue;
    }
    const std::size_t to = next[at][link++];
    if (state[to] == kDone) {
      count[at] = add(count[at], count[to]);
    } else if (state[to] == kNew) {
      state[to] = kOpen;
      count[to] = 1;
      stack.emplace_back(to, 0);
    }
    // An open element is a cycle: it adds nothing.
  }
  return count[0];
}

std::expected<Tree, std::string> tree(const Document& document, bool require_visible) {
  use_picture_fonts();
  std::string_view text = document.source;
  std::string bounded;
  if (expanded_elements(document) > kMaxUseExpansion) {
    // Blanking each reference leaves every `use` empty and every byte
    // offset where it was; the picture's own shapes still draw.
    bounded.assign(document.source);
    for (const auto& e : document.elements)
      if (e.local == "use")
        if (const Attribute* href = reference(e)) std::fill(bounded.begin() + href->begin, bounded.begin() + href->end, ' ');
    text = bounded;
    ecs::log::warn("SVG: its use references expand to more than " + std::to_string(kMaxUseExpansion) +
                   " elements; they are left out");
  }
  GError* error = nullptr;
  // No base file: librsvg then resolves no reference outside the text.
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
  if (handle == nullptr) return std::unexpected("Could not read the SVG: " + take_message(error, "unknown error"));
  auto owned = std::make_shared<Tree::Handle>();
  owned->handle = handle;
  const auto [width, height] = tree_size(handle);
  if (require_visible) {
    RsvgRectangle ink{};
    RsvgRectangle logical{};
    GError* geometry_error = nullptr;
    const bool measured = rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, &geometry_error);
    if (geometry_error != nullptr) g_error_free(geometry_error);
    if (!measured || !(ink.width > 0) || !(ink.height > 0))
      return std::unexpected(std::string("The SVG has no visible artwork"));
  }
  return Tree(std::move(owned), width, height);
}

std::expected<Tree, std::string> parse(std::string_view source) {
  auto document = checked_xml(source);
  if (!document) return std::unexpected(document.error());
  if (const auto animated = animation::Animation::from_xml(*document))
    if (auto first = animated->frame(false, 0.0)) return std::move(*first);
  return tree(*document, true);
}

std::optional<std::pair<float, float>> size(std::string_view source) {
  const auto parsed = parse(source);
  if (!parsed) return std::nullopt;
  return std::pair{parsed->width(), parsed->height()};
}

deck_model::Vec2 shown_size(const deck_model::Layer& layer, deck_model::Vec2 parent_scale,
                            deck_model::Vec2 own_size) {
  const auto floor_abs = [](float v) { return std::max(std::abs(v), 0.001F); };
  deck_model::Vec2 drawn = layer.transform.size;
  if (layer.framing) {
    const auto placed = layer.framing->place(own_size, layer.transform.size);
    drawn = {(placed.dest_max.x - placed.dest_min.x) / floor_abs(placed.uv_max.x - placed.uv_min.x),
             (placed.dest_max.y - placed.dest_min.y) / floor_abs(placed.uv_max.y - placed.uv_min.y)};
  }
  if (layer.image_tiles) {
    drawn.x /= floor_abs(layer.image_tiles->first);
    drawn.y /= floor_abs(layer.image_tiles->second);
  }
  return {std::abs(parent_scale.x * drawn.x * layer.transform.scale.x),
          std::abs(parent_scale.y * drawn.y * layer.transform.scale.y)};
}

float raster_scale(deck_model::Vec2 own_size, deck_model::Vec2 shown, float budget) {
  const float w = own_size.x;
  const float h = own_size.y;
  if (!(std::min(w, h) > 0) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(shown.x) ||
      !std::isfinite(shown.y))
    return 1.0F;
  const float r = std::max(std::max(2.0F * shown.x / w, 2.0F * shown.y / h), 0.001F);
  const float s = std::exp2(std::ceil(4.0F * std::log2(r)) / 4.0F);
  return std::min({s, std::sqrt(budget / (w * h)), kMaxRasterSide / std::max(w, h)});
}

std::expected<Picture, std::string> pixels(const Tree& tree, float scale) {
  use_picture_fonts();
  const float w = tree.width();
  const float h = tree.height();
  const float effective = std::min(scale, kMaxRasterSide / std::max(w, h));
  const auto side = [](float v) {
    const float c = std::ceil(v);
    if (!(c >= 1.0F)) return std::uint32_t{1};
    return static_cast<std::uint32_t>(std::min(c, 1.0e9F));
  };
  Picture picture;
  picture.width = side(w * effective);
  picture.height = side(h * effective);
  const std::string no_texture = "Could not allocate the SVG texture";
  if (picture.width > 32767 || picture.height > 32767) return std::unexpected(no_texture);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(picture.width),
                                                        static_cast<int>(picture.height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::unexpected(no_texture);
  }
  cairo_t* cr = cairo_create(surface);
  if (std::isfinite(effective) && effective > 0) cairo_scale(cr, effective, effective);
  const RsvgRectangle viewport{0, 0, w, h};
  {
    const std::lock_guard hold(tree.handle().lock);
    GError* error = nullptr;
    // A render error leaves what was drawn so far; librsvg only reports
    // limits met part-way, so the picture is still shown.
    if (!rsvg_handle_render_document(tree.handle().handle, cr, &viewport, &error) && error != nullptr)
      g_error_free(error);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  // Premultiplied native-endian ARGB into straight RGBA.
  const auto* data = cairo_image_surface_get_data(surface);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  const std::size_t pw = picture.width;
  const std::size_t ph = picture.height;
  const auto& straight = unpremultiply_table();
  picture.bytes.assign(pw * ph * 4, 0);
  for (std::size_t y = 0; y < ph; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    std::uint8_t* out = picture.bytes.data() + y * pw * 4;
    for (std::size_t x = 0; x < pw; ++x, out += 4) {
      const std::uint32_t p = row[x];
      const std::uint32_t a = p >> 24;
      if (a == 0) continue;
      const std::uint8_t* lut = straight.data() + (a << 8);
      out[0] = lut[(p >> 16) & 0xFF];
      out[1] = lut[(p >> 8) & 0xFF];
      out[2] = lut[p & 0xFF];
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  cairo_surface_destroy(surface);
  bleed(picture.bytes, pw, ph);
  return picture;
}

std::expected<Picture, std::string> rasterize(std::string_view source) { return rasterize_scaled(source, 1.0F); }

std::expected<Picture, std::string> rasterize_scaled(std::string_view source, float scale) {
  const auto parsed = parse(source);
  if (!parsed) return std::unexpected(parsed.error());
  return pixels(*parsed, scale);
}

std::expected<Picture, std::string> rasterize_preview(std::string_view source) {
  const auto parsed = parse(source);
  if (!parsed) return std::unexpected(parsed.error());
  const float longest = std::max(parsed->width(), parsed->height());
  return pixels(*parsed, std::max(512.0F / longest, 1.0F));
}

}  // namespace tsr_svg
