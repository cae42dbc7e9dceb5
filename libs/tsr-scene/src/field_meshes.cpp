// The backdrop field's meshes, its glow atlas and its materials.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "tsr_scene/field.hpp"
#include "tsr_scene/materials.hpp"

namespace tsr_scene::shaders {
// Builds the geometry, the texture atlas and the custom materials that draw the backdrop field.
// Geometry is gathered in a `Vertices` buffer, which `mesh` turns into an engine mesh, while
// `planet_sphere` only recolours a sphere it is given. `glows` and `atlas_image` share one tile
// numbering: five tiles of 256 texels side by side, clouds in 0 to 2 and radial ramps in 3 and 4.
// The materials start from `base` and carry their parameters as raw float bytes, whose order is
// the contract between writers, readers and shaders.
std::string_view common_text();
std::string_view sky_text();
std::string_view dust_text();
std::string_view route_text();
std::string_view glow_text();
}  // namespace tsr_scene::shaders

namespace tsr_scene::field {


using render3d::Vec3;
using render3d::Vec4;

namespace {

// One test on the reciprocal covers zero length (infinite), overflowing length (zero) and NaN;
// these all give +Z, so callers need no check of their own.
Vec3 direction_of(Vec3 v) {
  const float r = 1.0F / v.length();
  if (!(std::isfinite(r) && r > 0.0F)) return {0, 0, 1};
  return v * r;
}

// Duff et al.'s branchless orthonormal vector of a unit vector.
Vec3 orthonormal(Vec3 n) {
  // Taking the sign of n.z keeps the size of s + n.z at 1 or more, so the division below cannot
  // hit zero. For n = (0, 0, -1), s is -1 and a is 0.5.
  const float s = std::isnan(n.z) ? n.z : std::copysign(1.0F, n.z);
  const float a = -1.0F / (s + n.z);
  return {n.x * n.y * a, s + n.y * n.y * a, -n.y};
}

// Outlines run counter-clockwise in tile coordinates with y up. They must stay convex, because
// `glows` fans triangles from the first corner, and texels outside them are never drawn.
constexpr std::array<std::array<float, 2>, 8> kOutline0{{{0.95F, 0.34F}, {0.31F, 0.98F}, {-0.4F, 0.98F}, {-0.83F, 0.55F},
                                                         {-0.83F, -0.53F}, {-0.48F, -0.88F}, {0.6F, -0.88F}, {0.95F, -0.53F}}};
constexpr std::array<std::array<float, 2>, 8> kOutline1{{{0.93F, 0.46F}, {0.41F, 0.98F}, {-0.39F, 0.98F}, {-0.95F, 0.42F},
                                                         {-0.95F, -0.41F}, {-0.49F, -0.87F}, {0.51F, -0.87F}, {0.93F, -0.45F}}};
constexpr std::array<std::array<float, 2>, 8> kOutline2{{{0.94F, 0.29F}, {0.43F, 0.8F}, {-0.47F, 0.8F}, {-0.93F, 0.34F},
                                                         {-0.93F, -0.54F}, {-0.5F, -0.97F}, {0.43F, -0.97F}, {0.94F, -0.46F}}};
constexpr std::array<std::array<float, 2>, 4> kSquare{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};

// `count` is in floats, not bytes, and `values` must point to at least that many.
std::vector<std::uint8_t> bytes_of(const float* values, std::size_t count) {
  std::vector<std::uint8_t> out(count * sizeof(float));
  std::memcpy(out.data(), values, out.size());
  return out;
}

render3d::CustomMaterial base(std::string_view path, render3d::AlphaModeKind alpha) {
  render3d::CustomMaterial m;
  m.shader_path = std::string(path);
  // The text is the registered module, compiled once per pipeline.
  m.source = "#import " + std::string(path) + "\n";
  m.alpha_mode = render3d::AlphaMode{alpha};
  // No culling, so a quad shows whichever way its winding ends up facing.
  m.cull_mode = std::nullopt;
  m.shadows_enabled = false;
  m.prepass_enabled = false;
  return m;
}

}  // namespace

render3d::Mesh mesh(Vertices v) {
  render3d::Mesh m;
  m.positions = std::move(v.positions);
  m.uv0 = std::move(v.uv0);
  m.tangents.reserve(v.uv1.size());
  // The tangent slot carries a second copy of uv1, not real tangents. It has to be filled before
  // uv1 is moved away below.
  for (const auto& uv : v.uv1) m.tangents.push_back({uv[0], uv[1], 0.0F, 0.0F});
  m.uv1 = std::move(v.uv1);
  m.colors = std::move(v.colors);
  m.indices = std::move(v.indices);
  return m;
}

// Appends one ring of `sides` vertices per point and joins neighbouring rings, leaving the ends
// open. uv1 is not written, and fewer than two points add nothing.
void tube(std::span<const Vec3> points, std::uint32_t sides, const std::function<std::array<float, 2>(std::size_t)>& uv,
          Vec4 color, float radius, Vertices& out) {
  const std::size_t n = points.size();
  if (n < 2) return;
  // Indices are offset by what the buffer already holds, so several tubes can share it.
  const auto base = static_cast<std::uint32_t>(out.positions.size());
  Vec3 normal = orthonormal(direction_of(points[1] - points[0]));
  for (std::size_t i = 0; i < n; ++i) {
    // The direction runs from the previous point to the next; at either end the clamped index
    // makes it one-sided.
    const Vec3 t = direction_of(points[std::min(i + 1, n - 1)] - points[i == 0 ? 0 : i - 1]);
    // The previous ring's normal is carried along by removing its part along the new direction. A
    // fresh normal per ring could jump and twist the tube; that is done only when nothing usable
    // is left of the old one.
    const Vec3 m = normal - t * normal.dot(t);
    const float r = 1.0F / m.length();
    normal = std::isfinite(r) && r > 0.0F ? m * r : orthonormal(t);
    const Vec3 b = t.cross(normal);
    for (std::uint32_t j = 0; j < sides; ++j) {
      const float theta = static_cast<float>(j) * 2.0F * std::numbers::pi_v<float> / static_cast<float>(sides);
      out.positions.push_back(points[i] + (normal * std::cos(theta) + b * std::sin(theta)) * radius);
      out.uv0.push_back(uv(i));
      out.colors.push_back(color);
    }
  }
  for (std::uint32_t k = 0; k + 1 < n; ++k) {
    const std::uint32_t a = base + k * sides, b = a + sides;
    for (std::uint32_t j = 0; j < sides; ++j) {
      // The last side wraps to the ring's first vertex. With base 0, 3 sides, k = 0 and j = 2, the
      // indices are 2, 5, 0 and 0, 5, 3.
      const std::uint32_t j2 = (j + 1) % sides;
      out.indices.insert(out.indices.end(), {a + j, b + j, a + j2, a + j2, b + j, b + j2});
    }
  }
}

std::span<const std::array<float, 2>> outline(std::uint32_t tile) {
  switch (tile) {
    case 0: return kOutline0;
    case 1: return kOutline1;
    case 2: return kOutline2;
    default: return kSquare;
  }
}

std::array<float, 3> display(const deck_model::Color& c) { return {c.r, c.g, c.b}; }

// Turns wisps into sprites, puts them ahead of the caller's sprites, and emits one fan of
// triangles for each.
render3d::Mesh glows(std::span<const dfield::Wisp> wisps, std::span<const Sprite> sprites) {
  std::vector<Sprite> all;
  all.reserve(wisps.size() + sprites.size());
  for (const auto& w : wisps) {
    const auto c = display(w.color);
    // Wisp sizes are full extents, hence the halving. The modulo keeps wisps on the cloud tiles:
    // variant 4 uses tile 1.
    all.push_back({vec3(w.position), {w.size.first * 0.5F, w.size.second * 0.5F}, w.angle, w.variant % 3,
                   {c[0], c[1], c[2], w.opacity}});
  }
  all.insert(all.end(), sprites.begin(), sprites.end());
  Vertices v;
  for (const Sprite& s : all) {
    const auto f = static_cast<std::uint32_t>(v.positions.size());
    const auto corners = outline(s.tile);
    const float cs = std::cos(s.angle), sn = std::sin(s.angle);
    for (const auto& [x, y] : corners) {
      // Every corner sits at the centre, so the triangles have no area until the offset in uv0 is
      // applied.
      v.positions.push_back(s.centre);
      // The corner is scaled first, then rotated. With half extents (2, 1), corner (1, 1) gives
      // (2, 1) at angle 0 and (-1, 2) at a quarter turn.
      v.uv0.push_back({s.half[0] * x * cs - s.half[1] * y * sn, s.half[0] * x * sn + s.half[1] * y * cs});
      // 0.498046875 is 127.5 / 256, so the extremes land on the centres of a tile's outermost
      // texels and filtering does not reach the neighbour. Tile 3 at x = 1 samples texel position
      // 1023.5 of 1280. v is flipped because image rows run downwards.
      v.uv1.push_back({(static_cast<float>(s.tile) + 0.5F + 0.498046875F * x) / 5.0F, 0.5F - 0.498046875F * y});
      v.colors.push_back(s.color);
    }
    for (std::uint32_t k = 1; k + 1 < corners.size(); ++k) v.indices.insert(v.indices.end(), {f, f + k, f + k + 1});
  }
  return mesh(std::move(v));
}

render3d::Mesh dust_quads(std::span<const dfield::Mote> motes) {
  Vertices v;
  for (std::size_t i = 0; i < motes.size(); ++i) {
    const auto& m = motes[i];
    // Equals the current vertex count, since the buffer starts empty and each mote adds four.
    const auto f = static_cast<std::uint32_t>(4 * i);
    for (const auto& corner : kSquare) {
      v.positions.push_back(vec3(m.position));
      v.uv0.push_back(corner);
      v.uv1.push_back({m.size, m.phase});
      v.colors.push_back({m.color[0], m.color[1], m.color[2], 1.0F});
    }
    v.indices.insert(v.indices.end(), {f, f + 1, f + 2, f, f + 2, f + 3});
  }
  return mesh(std::move(v));
}

// Replaces the sphere's colours with one per normal, so the normals must be present. As h goes
// from 0 to 1 the light shading and the rim tint fade out.
void planet_sphere(render3d::Mesh& sphere, const dfield::Planet& planet, float h) {
  const Vec3 light = vec3(planet.light), toward = vec3(planet.toward);
  sphere.colors.clear();
  sphere.colors.reserve(sphere.normals.size());
  for (const Vec3& n : sphere.normals) {
    // The offset wraps light past the terminator: shading starts at a cosine of -0.35 and is full
    // at 0.65. A cosine of 0.15 gives d = 0.5 and s = 0.87.
    const float d = std::clamp(n.dot(light) + 0.35F, 0.0F, 1.0F);
    const float s = 0.74F + 0.26F * d * d * (3.0F - 2.0F * d);
    const float b = s + h * (1.0F - s);
    const float t = std::clamp(n.dot(toward), 0.0F, 1.0F);
    const float k = 0.88F + 0.12F * std::pow(t, 0.35F);
    const float m = (1.0F - h) * (1.0F - t) * 0.25F;
    const std::array<float, 3> tint{1.0F, 0.99F, 1.0F};
    Vec4 c{0, 0, 0, 1};
    float* out[3] = {&c.x, &c.y, &c.z};
    for (int i = 0; i < 3; ++i) {
      // Mixing happens in display space, and only the result is converted to linear.
      const float display_value = 0.84F * (m * planet.color[static_cast<std::size_t>(i)] +
                                           (1.0F - m) * b * k * tint[static_cast<std::size_t>(i)]);
      *out[i] = deck_model::Color::srgb_to_linear(display_value);
    }
    sphere.colors.push_back(c);
  }
}

render3d::Image atlas_image() {
  constexpr std::uint32_t kWidth = 1280, kHeight = 256;
  std::vector<float> coverage(static_cast<std::size_t>(kWidth) * kHeight, 0.0F);
  for (std::uint32_t v = 0; v < 3; ++v) {
    const auto cloud = dfield::cloud_texture(v);
    for (std::uint32_t y = 0; y < 256; ++y)
      std::copy_n(cloud.begin() + static_cast<std::ptrdiff_t>(y * 256), 256,
                  coverage.begin() + static_cast<std::ptrdiff_t>(y * kWidth + 256 * v));
  }
  struct Point {
    float d, c;
  };
  // Each ramp lists distance and coverage. Distances must rise strictly, as the interpolation
  // divides by their difference, and must reach 1 to cover the whole disc.
  const std::array<std::vector<Point>, 2> ramps{
      std::vector<Point>{{0, 1}, {0.22F, 0.35F}, {1, 0}},
      std::vector<Point>{{0, 0.9F}, {0.34F, 0.75F}, {0.40F, 0.32F}, {0.62F, 0.08F}, {1, 0}}};
  for (std::uint32_t tile = 3; tile < 5; ++tile) {
    const auto& ramp = ramps[tile - 3];
    for (std::uint32_t y = 0; y < 256; ++y) {
      for (std::uint32_t x = 0; x < 256; ++x) {
        const float dy = static_cast<float>(y) + 0.5F - 128.0F, dx = static_cast<float>(x) + 0.5F - 128.0F;
        const float d = std::sqrt(dy * dy + dx * dx) / 128.0F;
        float c = 0.0F;
        if (d <= 1.0F) {
          for (std::size_t i = 1; i < ramp.size(); ++i) {
            // Finds the first segment ending at or beyond d. On tile 3, d = 0.61 lies halfway
            // between 0.22 and 1, so c is 0.175.
            if (ramp[i].d < d) continue;
            const Point a = ramp[i - 1], b = ramp[i];
            c = a.c + (b.c - a.c) * std::clamp((d - a.d) / (b.d - a.d), 0.0F, 1.0F);
            break;
          }
        }
        coverage[static_cast<std::size_t>(y) * kWidth + 256 * tile + x] = c;
      }
    }
  }
  render3d::Image image;
  image.width = kWidth;
  image.height = kHeight;
  image.format = render3d::ImageFormat::Rgba8Unorm;
  image.mip_level_count = 1;
  image.data.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    // `std::clamp` would let NaN through, and converting NaN to an integer is undefined.
    const float c = std::isnan(coverage[i]) ? 0.0F : std::clamp(coverage[i], 0.0F, 1.0F);
    image.data[i * 4 + 0] = image.data[i * 4 + 1] = image.data[i * 4 + 2] = 255;
    image.data[i * 4 + 3] = static_cast<std::uint8_t>(std::min(std::round(c * 255.0F), 255.0F));
  }
  return image;
}

// ---- Materials

std::string_view shader_source(std::string_view path) {
  if (path == kCommonShader) return shaders::common_text();
  if (path == kSkyShader) return shaders::sky_text();
  if (path == kDustShader) return shaders::dust_text();
  if (path == kRouteShader) return shaders::route_text();
  if (path == kGlowShader) return shaders::glow_text();
  return {};
}

// Packs seven vectors, 112 bytes, with the glow first, where `first_vector` finds it.
render3d::CustomMaterial sky_material(const SkyUniform& u) {
  auto m = base(kSkyShader, render3d::AlphaModeKind::Opaque);
  m.uniform = bytes_of(u.glow.data(), 4);
  for (const auto* v : {&u.c0, &u.c1, &u.c2, &u.c3, &u.steps_a, &u.steps_b}) {
    const auto more = bytes_of(v->data(), 4);
    m.uniform.insert(m.uniform.end(), more.begin(), more.end());
  }
  return m;
}

render3d::CustomMaterial dust_material(std::array<float, 4> params) {
  auto m = base(kDustShader, render3d::AlphaModeKind::Add);
  m.uniform = bytes_of(params.data(), 4);
  return m;
}

// `route_uniform` reads these four vectors back by position, so both functions must change
// together.
void set_route_uniform(render3d::CustomMaterial& m, const RouteUniform& u) {
  m.uniform.clear();
  for (const auto* v : {&u.params, &u.look, &u.from_color, &u.to_color}) {
    const auto more = bytes_of(v->data(), 4);
    m.uniform.insert(m.uniform.end(), more.begin(), more.end());
  }
}

render3d::CustomMaterial route_material(const RouteUniform& u) {
  auto m = base(kRouteShader, render3d::AlphaModeKind::Add);
  set_route_uniform(m, u);
  return m;
}

RouteUniform route_uniform(const render3d::CustomMaterial& m) {
  RouteUniform u;
  // Starts zeroed, so a short uniform leaves its missing values at 0; bytes past 64 are ignored.
  std::array<float, 16> all{};
  std::memcpy(all.data(), m.uniform.data(), std::min(m.uniform.size(), sizeof all));
  std::copy_n(all.begin(), 4, u.params.begin());
  std::copy_n(all.begin() + 4, 4, u.look.begin());
  std::copy_n(all.begin() + 8, 4, u.from_color.begin());
  std::copy_n(all.begin() + 12, 4, u.to_color.begin());
  return u;
}

render3d::CustomMaterial glow_material(render3d::Handle<render3d::Image> atlas) {
  auto m = base(kGlowShader, render3d::AlphaModeKind::Add);
  m.uniform.assign(16, 0);
  m.textures = {atlas};
  return m;
}

std::array<float, 4> first_vector(const render3d::CustomMaterial& m) {
  std::array<float, 4> out{};
  std::memcpy(out.data(), m.uniform.data(), std::min(m.uniform.size(), sizeof out));
  return out;
}

}  // namespace tsr_scene::field
