#include "deck_comp/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>

namespace deck_comp::mesh {

namespace detail {
std::span<const std::uint32_t> extrusion_vs_spirv();
std::span<const std::uint32_t> extrusion_fs_spirv();
}  // namespace detail

namespace {
std::span<const std::uint8_t> bytes(const void* data, std::size_t size) {
  return {static_cast<const std::uint8_t*>(data), size};
}
}  // namespace

Mat4 identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0F;
      for (int k = 0; k < 4; ++k) sum += a[k][r] * b[c][k];
      out[c][r] = sum;
    }
  return out;
}

Vec3 transform_point(const Mat4& m, const Vec3& p) {
  Vec3 out{};
  for (int r = 0; r < 3; ++r) out[r] = m[0][r] * p[0] + m[1][r] * p[1] + m[2][r] * p[2] + m[3][r];
  return out;
}

Bounds Bounds::of(const MeshData& data) {
  Bounds b;
  if (data.vertices.empty()) return b;
  b.min = b.max = data.vertices[0].position;
  bool front = false;
  for (const auto& v : data.vertices) {
    for (int a = 0; a < 3; ++a) {
      b.min[a] = std::min(b.min[a], v.position[a]);
      b.max[a] = std::max(b.max[a], v.position[a]);
    }
    if (v.front > 0.5F) {
      if (!front) {
        b.front_min = b.front_max = {v.position[0], v.position[1]};
        front = true;
      }
      for (int a = 0; a < 2; ++a) {
        b.front_min[a] = std::min(b.front_min[a], v.position[a]);
        b.front_max[a] = std::max(b.front_max[a], v.position[a]);
      }
    }
  }
  if (!front) {
    b.front_min = {b.min[0], b.min[1]};
    b.front_max = {b.max[0], b.max[1]};
  }
  return b;
}

gpu::Result<std::optional<Mesh>> Mesh::upload(const gpu::Device& device, const gpu::Queue& queue,
                                              const MeshData& data) {
  if (data.indices.empty() || data.vertices.empty()) return std::optional<Mesh>{};
  static_assert(sizeof(Vertex) == 60, "the vertex layout is fifteen floats");
  Mesh mesh;
  const auto vbytes = static_cast<std::uint64_t>(data.vertices.size() * sizeof(Vertex));
  const auto ibytes = static_cast<std::uint64_t>(data.indices.size() * sizeof(std::uint32_t));
  // Buffer writes go in multiples of four bytes; both sizes already are.
  auto vb = device.create_buffer(
      {"extrusion vertices", vbytes, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst, false});
  if (!vb) return std::unexpected(vb.error());
  auto ib = device.create_buffer(
      {"extrusion indices", ibytes, gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst, false});
  if (!ib) return std::unexpected(ib.error());
  if (auto w = queue.write_buffer(*vb, 0, bytes(data.vertices.data(), vbytes)); !w)
    return std::unexpected(w.error());
  if (auto w = queue.write_buffer(*ib, 0, bytes(data.indices.data(), ibytes)); !w)
    return std::unexpected(w.error());
  mesh.vertices = *vb;
  mesh.indices = *ib;
  mesh.index_count = static_cast<std::uint32_t>(data.indices.size());
  const auto bounds = Bounds::of(data);
  mesh.min = bounds.min;
  mesh.max = bounds.max;
  mesh.front_min = bounds.front_min;
  mesh.front_max = bounds.front_max;
  mesh.letters = data.letters;
  mesh.letter_radius = data.letter_radius;
  mesh.translucent =
      std::ranges::any_of(data.vertices, [](const Vertex& v) { return v.color[3] < 1.0F; });
  return std::optional<Mesh>(std::move(mesh));
}

Vec3 Draw::letter_padding() const {
  if (motion.mode == 0 || letters == 0) return {};
  if (motion.mode >= 4) return {0.0F, std::fabs(motion.amount), 0.0F};
  const float s = 2.0F * letter_radius;
  const Vec3 mask = motion.mode == 1   ? Vec3{0, 1, 1}
                    : motion.mode == 2 ? Vec3{1, 0, 1}
                                       : Vec3{1, 1, 0};
  Vec3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r] += std::fabs(transform[c][r]) * s * mask[c];
  return out;
}

std::array<float, 2> Scene::project(const Vec3& p) const {
  const float k = distance / (distance - p[2]);
  return {fit_offset[0] + fit_scale[0] * (eye[0] + (p[0] - eye[0]) * k),
          fit_offset[1] + fit_scale[1] * (eye[1] + (p[1] - eye[1]) * k)};
}

Scene Scene::new_(std::vector<Draw> draws, bool fit, float width, float height,
                  float fit_rotation) {
  Scene s;
  std::vector<Vec3> corners;
  Vec3 pad{};
  for (const auto& d : draws) {
    const auto& b = d.bounds;
    for (int i = 0; i < 8; ++i) {
      const Vec3 c{(i & 1) ? b.max[0] : b.min[0], (i & 2) ? b.max[1] : b.min[1],
                   (i & 4) ? b.max[2] : b.min[2]};
      corners.push_back(transform_point(d.transform, c));
    }
    const auto p = d.letter_padding();
    for (int a = 0; a < 3; ++a) pad[a] = std::max(pad[a], p[a]);
  }
  float zmin = 0.0F, zmax = 0.0F;  // the slide plane always counts
  for (const auto& c : corners) {
    zmin = std::min(zmin, c[2]);
    zmax = std::max(zmax, c[2]);
  }
  s.near_z = zmin - pad[2];
  s.far_z = zmax + pad[2];
  s.distance = std::max(3.4F * std::max(width, height), 2.0F * s.far_z + 2.0F);
  s.eye = {width / 2.0F, height / 2.0F};
  const auto bounds_of = [&](const Vec3& grow) {
    std::array<float, 4> out{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::lowest(),
                             std::numeric_limits<float>::lowest()};
    for (const auto& c : corners)
      for (int k = 0; k < 8; ++k) {
        const Vec3 q{c[0] + ((k & 1) ? grow[0] : -grow[0]), c[1] + ((k & 2) ? grow[1] : -grow[1]),
                     c[2] + ((k & 4) ? grow[2] : -grow[2])};
        const auto p = s.project(q);
        out = {std::min(out[0], p[0]), std::min(out[1], p[1]), std::max(out[2], p[0]),
               std::max(out[3], p[1])};
      }
    if (corners.empty()) out = {0, 0, 0, 0};
    return out;
  };
  s.bounds = bounds_of(Vec3{});
  if (fit && draws.size() == 1) {
    const auto& b = draws[0].bounds;
    const float w = b.front_max[0] - b.front_min[0], h = b.front_max[1] - b.front_min[1];
    const float c = std::fabs(std::cos(fit_rotation)), sn = std::fabs(std::sin(fit_rotation));
    const std::array<float, 2> flat{c * w + sn * h, sn * w + c * h};
    const std::array<float, 2> projected{s.bounds[2] - s.bounds[0], s.bounds[3] - s.bounds[1]};
    for (int a = 0; a < 2; ++a) {
      s.fit_scale[a] = std::clamp(flat[a] / std::max(projected[a], 0.01F), 0.8F, 1.2F);
      s.fit_offset[a] =
          ((b.front_min[a] + b.front_max[a]) - (s.bounds[a] + s.bounds[a + 2]) * s.fit_scale[a]) /
          2.0F;
    }
    s.bounds = bounds_of(Vec3{});
  }
  if (pad[0] != 0.0F || pad[1] != 0.0F || pad[2] != 0.0F) {
    s.bounds = bounds_of(pad);
  }
  s.draws = std::move(draws);
  return s;
}

Scene Scene::studio(std::vector<Draw> draws, const deck_model::GroupScene& settings, float width,
                    float height) {
  const float yaw = settings.yaw * std::numbers::pi_v<float> / 180.0F;
  const float c = std::cos(yaw), sn = std::sin(yaw);
  // x' = cos x + sin z, z' = -sin x + cos z about (width / 2, height / 2, 0).
  Mat4 turn = identity();
  turn[0] = {c, 0, -sn, 0};
  turn[2] = {sn, 0, c, 0};
  Mat4 to = identity(), back = identity();
  to[3] = {width / 2, height / 2, 0, 1};
  back[3] = {-width / 2, -height / 2, 0, 1};
  const Mat4 pose = multiply(to, multiply(turn, back));
  for (auto& d : draws) d.transform = multiply(pose, d.transform);
  return new_(std::move(draws), false, width, height, 0.0F);
}

gpu::Result<std::shared_ptr<const Mesh>> Renderer::unit_card(const gpu::Device& device,
                                                             const gpu::Queue& queue) {
  if (unit_card_) return unit_card_;
  MeshData data;
  for (const auto& p : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) {
    Vertex v;
    v.position = p;
    v.normal = {0, 0, 1};
    v.color = {1, 1, 1, 1};
    v.front = 1;
    data.vertices.push_back(v);
  }
  data.indices = {0, 2, 1, 0, 3, 2};
  auto uploaded = Mesh::upload(device, queue, data);
  if (!uploaded) return std::unexpected(uploaded.error());
  if (!*uploaded)
    return std::unexpected(gpu::Error{gpu::ErrorType::Internal, "a quad has two triangles"});
  unit_card_ = std::make_shared<const Mesh>(std::move(**uploaded));
  return unit_card_;
}

float Scene::padding(float width, float height) const {
  return std::max({-bounds[0], -bounds[1], bounds[2] - width, bounds[3] - height, 0.0F}) + 2.0F;
}

Mat4 Scene::projection(const std::array<float, 4>& viewport) const {
  const float D = distance;
  const float ex = eye[0], ey = eye[1], sx = fit_scale[0], sy = fit_scale[1], ox = fit_offset[0],
              oy = fit_offset[1];
  const float l = viewport[0], t = viewport[1], r = viewport[2], b = viewport[3];
  const float ax = 2.0F / (r - l), bx = -2.0F * l / (r - l) - 1.0F;
  const float ay = -2.0F / (b - t), by = 1.0F + 2.0F * t / (b - t);
  const float g = (D - near_z + 1.0F) / (far_z - near_z + 2.0F);
  Mat4 m{};
  // x' (D - z) = sx D x + (-sx ex - ox) z + ox D, likewise y'.
  m[0] = {ax * sx * D, 0.0F, 0.0F, 0.0F};
  m[1] = {0.0F, ay * sy * D, 0.0F, 0.0F};
  m[2] = {ax * (-sx * ex - ox) - bx, ay * (-sy * ey - oy) - by, -g, -1.0F};
  m[3] = {ax * ox * D + bx * D, ay * oy * D + by * D, g * (far_z + 1.0F), D};
  // x' = ox + sx (ex + (x - ex) D / (D - z)) gives x' (D - z) with the eye
  // term sx ex (D - z) - sx ex D = -sx ex z folded in above.
  return m;
}

CardSize card_size(float w, float h, float margin, float s, deck_model::Vec2 scale) {
  const float W = w + 2.0F * margin, H = h + 2.0F * margin;
  float k = s * std::max(std::abs(scale.x), std::abs(scale.y));
  if (std::isnan(k)) k = 0.001F;
  k = std::min(std::max(k, 0.001F), 8192.0F / std::max({W, H, 1.0F}));
  const auto side = [&](float v) {
    const float px = std::ceil(v * k);
    return px >= 1.0F && std::isfinite(px) ? static_cast<std::uint32_t>(px) : 1U;
  };
  return {side(W), side(H), k};
}

CardPlacement card_placement(const deck_model::Affine2& A, float margin, std::uint32_t width,
                             std::uint32_t height, float density) {
  const float ex = static_cast<float>(width) / density, ey = static_cast<float>(height) / density;
  CardPlacement out;
  out.x_axis = {A.x_axis.x * ex, A.x_axis.y * ex};
  out.y_axis = {A.y_axis.x * ey, A.y_axis.y * ey};
  out.origin = {-margin * (A.x_axis.x + A.y_axis.x) + A.translation.x,
                -margin * (A.x_axis.y + A.y_axis.y) + A.translation.y};
  if (A.x_axis.x * A.y_axis.y - A.x_axis.y * A.y_axis.x < 0.0F) {
    out.origin = {out.origin.x + out.x_axis.x, out.origin.y + out.x_axis.y};
    out.x_axis = {-out.x_axis.x, -out.x_axis.y};
    out.uv = {1, 0, 0, 1};
  }
  return out;
}

std::uint32_t shadow_map_size(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t larger = std::max(width, height);
  if (larger < 2) return 256;
  std::uint32_t size = 1;
  while (size < larger && size < 2048) size <<= 1;
  return std::clamp<std::uint32_t>(size, 256, 2048);
}

namespace {

struct Uniform {
  Mat4 transform, normals, projection;
  std::array<float, 4> camera, modes, clip, material, environment, motion, letter_delay, face_rect,
      face_uv;
  Mat4 light_projection;
  std::array<float, 4> key_light, shadow_extent, key_color, fill_color, finish, tint, reverse_tint,
      maps, probe_rotation;
};
static_assert(sizeof(Uniform) == 544);

// The transpose of the inverse of the upper 3 x 3, for normals.
Mat4 normal_matrix(const Mat4& m) {
  const float a = m[0][0], b = m[1][0], c = m[2][0];
  const float d = m[0][1], e = m[1][1], f = m[2][1];
  const float g = m[0][2], h = m[1][2], i = m[2][2];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  Mat4 out = identity();
  if (!(std::fabs(det) > 1e-20F)) return out;
  const float k = 1.0F / det;
  // inverse rows; the transpose puts them as columns
  const float inv[3][3] = {{(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k},
                           {(f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k},
                           {(d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k}};
  for (int r = 0; r < 3; ++r)
    for (int c2 = 0; c2 < 3; ++c2)
      out[r][c2] = inv[r][c2];  // out[col=r][row=c2] = inv[r][c2] = transpose
  return out;
}

}  // namespace

gpu::Result<Renderer> Renderer::create(const gpu::Device& device) {
  Renderer out;
  auto vs = device.create_shader_module({"extrusion", detail::extrusion_vs_spirv()});
  if (!vs) return std::unexpected(vs.error());
  auto fs = device.create_shader_module({"extrusion", detail::extrusion_fs_spirv()});
  if (!fs) return std::unexpected(fs.error());
  gpu::BindGroupLayoutDescriptor d;
  d.label = "mesh object";
  d.entries.push_back(
      {0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment,
       gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, false, sizeof(Uniform)},
       std::nullopt, std::nullopt, std::nullopt});
  d.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt,
                       gpu::TextureBindingLayout{}, std::nullopt});
  d.entries.push_back({2, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{},
                       std::nullopt, std::nullopt});
  auto layout = device.create_bind_group_layout(d);
  if (!layout) return std::unexpected(layout.error());
  auto pipeline_layout = device.create_pipeline_layout({"extrusion", {*layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  gpu::RenderPipelineDescriptor p;
  p.label = "extrusion";
  p.layout = *pipeline_layout;
  gpu::VertexBufferLayout vl;
  vl.array_stride = sizeof(Vertex);
  vl.attributes = {{gpu::VertexFormat::Float32x3, 0, 0},
                   {gpu::VertexFormat::Float32x3, 12, 1},
                   {gpu::VertexFormat::Float32x4, 24, 2},
                   {gpu::VertexFormat::Float32, 40, 3},
                   {gpu::VertexFormat::Float32x4, 44, 4}};
  p.vertex = {*vs, "main", {vl}};
  p.primitive.topology = gpu::PrimitiveTopology::TriangleList;
  p.primitive.cull_mode = gpu::CullMode::None;
  p.depth_stencil =
      gpu::DepthStencilState{gpu::TextureFormat::Depth24Plus, true, gpu::CompareFunction::Less};
  p.multisample.count = 4;
  p.fragment =
      gpu::FragmentState{*fs,
                         "main",
                         {{gpu::TextureFormat::Rgba16Float,
                           gpu::BlendState::premultiplied_alpha_blending(), gpu::ColorWrite::All}}};
  auto pipeline = device.create_render_pipeline(p);
  if (!pipeline) return std::unexpected(pipeline.error());
  gpu::SamplerDescriptor sd;
  sd.label = "extrusion face";
  sd.mag_filter = gpu::FilterMode::Linear;
  sd.min_filter = gpu::FilterMode::Linear;
  auto sampler = device.create_sampler(sd);
  if (!sampler) return std::unexpected(sampler.error());
  out.object_layout_ = *layout;
  out.layout_ = *pipeline_layout;
  out.pipeline_ = *pipeline;
  out.sampler_ = *sampler;
  return out;
}

gpu::Result<void> Renderer::render(const gpu::Device& device, const gpu::Queue& queue,
                                   gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                                   std::uint32_t width, std::uint32_t height,
                                   const std::array<float, 4>& viewport, const Scene& scene,
                                   const gpu::TextureView& placeholder) {
  const auto attachment = [&](const char* label, gpu::TextureFormat format) {
    gpu::TextureDescriptor t;
    t.label = label;
    t.size = {width, height, 1};
    t.sample_count = 4;
    t.format = format;
    t.usage = gpu::TextureUsage::RenderAttachment;
    return device.create_texture(t);
  };
  auto colour = attachment("extrusion color", gpu::TextureFormat::Rgba16Float);
  if (!colour) return std::unexpected(colour.error());
  auto depth = attachment("extrusion depth", gpu::TextureFormat::Depth24Plus);
  if (!depth) return std::unexpected(depth.error());
  auto colour_view = colour->create_view();
  if (!colour_view) return std::unexpected(colour_view.error());
  auto depth_view = depth->create_view();
  if (!depth_view) return std::unexpected(depth_view.error());
  const Mat4 projection = scene.projection(viewport);
  std::vector<gpu::BindGroup> groups;
  for (const auto& draw : scene.draws) {
    Uniform u{};
    u.transform = draw.transform;
    u.normals = normal_matrix(draw.transform);
    u.projection = projection;
    u.camera = {scene.eye[0], scene.eye[1], scene.distance, draw.opacity};
    u.material = {draw.material.roughness, draw.material.highlights, draw.material.metallic,
                  draw.material.grain};
    const auto& m = draw.motion;
    u.motion = {m.time, m.period, m.repeat, static_cast<float>(m.mode)};
    u.letter_delay = {m.delay, m.per_letter, m.amount, 0.0F};
    u.face_rect = draw.face_rect;
    u.face_uv = draw.face_uv;
    u.modes = {draw.clip_centre[0], draw.clip_centre[1], static_cast<float>(draw.clip_kind),
               draw.face ? (draw.face_premultiplied ? 2.0F : 1.0F) : 0.0F};
    u.clip = draw.clip;
    u.environment = {draw.material.environment ? 1.0F : 0.0F, 0.0F, draw.flat_effects ? 1.0F : 0.0F,
                     0.0F};
    u.light_projection = identity();
    auto buffer =
        device.create_buffer({"extrusion uniform", sizeof(Uniform),
                              gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, false});
    if (!buffer) return std::unexpected(buffer.error());
    if (auto w = queue.write_buffer(*buffer, 0, bytes(&u, sizeof u)); !w)
      return std::unexpected(w.error());
    gpu::BindGroupDescriptor bd;
    bd.label = "extrusion bindings";
    bd.layout = object_layout_;
    bd.entries.push_back(
        {0, gpu::BufferBinding{*buffer, 0, sizeof(Uniform)}, std::nullopt, std::nullopt});
    bd.entries.push_back({1, std::nullopt, std::nullopt, draw.face ? *draw.face : placeholder});
    bd.entries.push_back({2, std::nullopt, sampler_, std::nullopt});
    auto group = device.create_bind_group(bd);
    if (!group) return std::unexpected(group.error());
    groups.push_back(*group);
  }
  gpu::RenderPassDescriptor rp;
  rp.label = "extrusion";
  rp.color_attachments.push_back(
      {*colour_view, target, gpu::LoadOp::Clear, gpu::StoreOp::Store, gpu::Color{}});
  rp.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{*depth_view};
  auto pass = encoder.begin_render_pass(rp);
  pass.set_pipeline(pipeline_);
  for (std::size_t i = 0; i < scene.draws.size(); ++i) {
    const auto& draw = scene.draws[i];
    if (!draw.mesh) continue;
    pass.set_bind_group(0, groups[i]);
    pass.set_vertex_buffer(0, draw.mesh->vertices);
    pass.set_index_buffer(draw.mesh->indices, gpu::IndexFormat::Uint32);
    pass.draw_indexed(draw.mesh->index_count);
  }
  pass.end();
  return {};
}

}  // namespace deck_comp::mesh
