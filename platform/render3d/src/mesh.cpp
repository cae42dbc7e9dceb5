#include <cmath>

#include "render3d/assets.hpp"

namespace render3d {

Mesh Mesh::rectangle(float width, float height) {
  Mesh m;
  const float w = width / 2, h = height / 2;
  m.positions = {{-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}};
  m.normals.assign(4, {0, 0, 1});
  m.uv0 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m.indices = {0, 3, 2, 0, 2, 1};
  return m;
}

Mesh Mesh::cuboid(float x_length, float y_length, float z_length) {
  Mesh m;
  const Vec3 h{x_length / 2, y_length / 2, z_length / 2};
  // Each face: its normal and two in-plane axes (u to the right, v up as seen from outside).
  const Vec3 faces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                            {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                            {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  for (const auto& f : faces) {
    const Vec3 n = f[0], u = f[1], v = f[2];
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
      m.positions.push_back((n + u * su[i] + v * sv[i]) * h);
      m.normals.push_back(n);
      m.uv0.push_back({(su[i] + 1) / 2, (1 - sv[i]) / 2});
    }
    for (std::uint32_t i : {0u, 3u, 2u, 0u, 2u, 1u}) m.indices.push_back(base + i);
  }
  return m;
}

Mesh Mesh::uv_sphere(float radius, std::uint32_t sectors, std::uint32_t stacks) {
  Mesh m;
  sectors = std::max<std::uint32_t>(sectors, 3);
  stacks = std::max<std::uint32_t>(stacks, 2);
  const float pi = 3.14159265358979f;
  for (std::uint32_t i = 0; i <= stacks; ++i) {
    const float phi = pi / 2 - pi * static_cast<float>(i) / static_cast<float>(stacks);
    for (std::uint32_t j = 0; j <= sectors; ++j) {
      const float theta = 2 * pi * static_cast<float>(j) / static_cast<float>(sectors);
      const Vec3 n{std::cos(phi) * std::cos(theta), std::sin(phi), -std::cos(phi) * std::sin(theta)};
      m.positions.push_back(n * radius);
      m.normals.push_back(n);
      m.uv0.push_back({static_cast<float>(j) / static_cast<float>(sectors), static_cast<float>(i) / static_cast<float>(stacks)});
    }
  }
  for (std::uint32_t i = 0; i < stacks; ++i)
    for (std::uint32_t j = 0; j < sectors; ++j) {
      const std::uint32_t a = i * (sectors + 1) + j, b = a + sectors + 1;
      if (i != 0) m.indices.insert(m.indices.end(), {a, b, a + 1});
      if (i + 1 != stacks) m.indices.insert(m.indices.end(), {a + 1, b, b + 1});
    }
  return m;
}

bool Mesh::generate_tangents() {
  const std::size_t n = positions.size();
  if (n == 0 || normals.size() != n || uv0.size() != n || indices.empty() || indices.size() % 3 != 0) return false;
  for (std::uint32_t i : indices)
    if (i >= n) return false;
  std::vector<Vec3> tan(n), bitan(n);
  for (std::size_t t = 0; t < indices.size(); t += 3) {
    const std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    const Vec3 e1 = positions[i1] - positions[i0], e2 = positions[i2] - positions[i0];
    const float du1 = uv0[i1][0] - uv0[i0][0], dv1 = uv0[i1][1] - uv0[i0][1];
    const float du2 = uv0[i2][0] - uv0[i0][0], dv2 = uv0[i2][1] - uv0[i0][1];
    const float det = du1 * dv2 - du2 * dv1;
    if (std::abs(det) < 1e-12f) continue;
    const float r = 1.0f / det;
    const Vec3 sdir = (e1 * dv2 - e2 * dv1) * r, tdir = (e2 * du1 - e1 * du2) * r;
    for (std::uint32_t i : {i0, i1, i2}) {
      tan[i] = tan[i] + sdir;
      bitan[i] = bitan[i] + tdir;
    }
  }
  tangents.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 nn = normals[i].normalized();
    Vec3 t = (tan[i] - nn * nn.dot(tan[i])).normalized();
    if (t.length() == 0) t = (std::abs(nn.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0}).cross(nn).normalized();
    // uv v grows downwards, so the bitangent points along -v in the mesh's space.
    const float w = nn.cross(t).dot(bitan[i]) < 0 ? -1.0f : 1.0f;
    tangents[i] = {t.x, t.y, t.z, w};
  }
  return true;
}

std::optional<Aabb> Mesh::compute_aabb() const {
  if (positions.empty()) return std::nullopt;
  Vec3 lo = positions[0], hi = positions[0];
  for (const Vec3& p : positions) {
    lo = lo.min(p);
    hi = hi.max(p);
  }
  return Aabb::from_min_max(lo, hi);
}

Image Image::from_rgba8(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba, bool srgb) {
  Image i;
  i.width = width;
  i.height = height;
  i.format = srgb ? ImageFormat::Rgba8UnormSrgb : ImageFormat::Rgba8Unorm;
  i.data = std::move(rgba);
  return i;
}

gpu::TextureFormat Image::gpu_format(ImageFormat format) {
  switch (format) {
    case ImageFormat::Rgba8UnormSrgb: return gpu::TextureFormat::Rgba8UnormSrgb;
    case ImageFormat::Rgba8Unorm: return gpu::TextureFormat::Rgba8Unorm;
    case ImageFormat::Rgba16Float: return gpu::TextureFormat::Rgba16Float;
  }
  return gpu::TextureFormat::Rgba8Unorm;
}

gpu::Result<Image> Image::render_target(const gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                        ImageFormat format) {
  gpu::TextureDescriptor d;
  d.label = "render3d render target";
  d.size = {width, height, 1};
  d.format = gpu_format(format);
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopySrc |
            gpu::TextureUsage::CopyDst;
  auto t = device.create_texture(d);
  if (!t) return std::unexpected(t.error());
  Image i;
  i.width = width;
  i.height = height;
  i.format = format;
  i.texture = *t;
  return i;
}

Color Color::srgb(float r, float g, float b, float a) {
  auto lin = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
  return {lin(r), lin(g), lin(b), a};
}

}  // namespace render3d
