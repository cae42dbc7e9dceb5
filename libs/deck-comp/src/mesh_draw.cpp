// Extruded layers drawn by themselves: the layer's mesh, posed by its tilt
// and roll about its centre, in front of a perspective eye, rendered into a
// work texture and drawn into the parent like a picture.
#include <cmath>

#include "deck_comp/reflection.hpp"
#include "deck_effects/padding.hpp"
#include "state.hpp"

namespace deck_comp::compositor {

void Compositor::prepare_mesh(deck_model::SlideId slide, deck_model::LayerId layer, std::uint64_t key,
                              const std::function<deck_text::extrude::MeshData()>& build) {
  auto& s = *state_;
  const auto at = std::pair{slide, layer};
  if (auto found = s.meshes.find(at); found != s.meshes.end() && found->second.key == key) return;
  auto& entry = s.meshes[at];
  entry.key = key;
  entry.pending = build();
  entry.mesh.reset();
  s.composite_keys.erase(slide);
}

void Compositor::retain_meshes(deck_model::SlideId slide, const std::function<bool(deck_model::LayerId)>& keep) {
  auto& s = *state_;
  const auto dropped = std::erase_if(s.meshes, [&](const auto& entry) {
    return entry.first.first == slide && !keep(entry.first.second);
  });
  if (dropped > 0) s.composite_keys.erase(slide);
}

namespace {

using mesh::Mat4;

Mat4 translation(float x, float y, float z) {
  Mat4 m = mesh::identity();
  m[3] = {x, y, z, 1.0F};
  return m;
}

Mat4 rotation_x(float a) {
  Mat4 m = mesh::identity();
  m[1] = {0, std::cos(a), std::sin(a), 0};
  m[2] = {0, -std::sin(a), std::cos(a), 0};
  return m;
}
Mat4 rotation_y(float a) {
  Mat4 m = mesh::identity();
  m[0] = {std::cos(a), 0, -std::sin(a), 0};
  m[2] = {std::sin(a), 0, std::cos(a), 0};
  return m;
}
Mat4 rotation_z(float a) {
  Mat4 m = mesh::identity();
  m[0] = {std::cos(a), std::sin(a), 0, 0};
  m[1] = {-std::sin(a), std::cos(a), 0, 0};
  return m;
}

}  // namespace

std::shared_ptr<const mesh::Mesh> Compositor::State::layer_mesh(deck_model::LayerId layer) {
  if (!current_slide || !queue) return nullptr;
  const auto found = meshes.find({*current_slide, layer});
  if (found == meshes.end()) return nullptr;
  auto& entry = found->second;
  if (entry.pending) {
    auto uploaded = mesh::Mesh::upload(device, *queue, *entry.pending);
    entry.pending.reset();
    if (!uploaded) {
      warnings.push_back("deck-comp: " + uploaded.error().message);
    } else if (*uploaded) {
      entry.mesh = std::make_shared<const mesh::Mesh>(std::move(**uploaded));
    }
  }
  return entry.mesh;
}

// A layer with an extrusion drawn by itself: one draw, turned by the
// extrusion's tilt and roll about the layer's centre.
std::optional<mesh::Scene> Compositor::State::mesh_scene(const Layer& layer) {
  if (!layer.extrusion || !current_slide) return std::nullopt;
  const auto& e = *layer.extrusion;
  if (!std::isfinite(e.depth) || !(e.depth > 0.0F) || !std::isfinite(e.bevel) || !std::isfinite(e.tilt.x) ||
      !std::isfinite(e.tilt.y) || !std::isfinite(e.roll))
    return std::nullopt;
  const auto found = layer_mesh(layer.id);
  if (!found) return std::nullopt;
  const float w = layer.transform.size.x, h = layer.transform.size.y;
  const Mat4 rotation =
      mesh::multiply(rotation_z(e.roll), mesh::multiply(rotation_y(e.tilt.y), rotation_x(e.tilt.x)));
  mesh::Draw draw;
  draw.mesh = found;
  draw.bounds = mesh::Bounds::of(*found);
  draw.letters = found->letters;
  draw.letter_radius = found->letter_radius;
  draw.transform = mesh::multiply(translation(w / 2, h / 2, 0), mesh::multiply(rotation, translation(-w / 2, -h / 2, 0)));
  draw.opacity = 1.0F;
  draw.material = e.material;
  const bool text = std::holds_alternative<LayerKind::Text>(layer.kind.value);
  std::vector<mesh::Draw> draws;
  draws.push_back(std::move(draw));
  return mesh::Scene::new_(std::move(draws), text, w, h, e.roll);
}

bool Compositor::State::extrusion_render(std::vector<Draw>& out, const Layer& layer, const Affine2& m, float opacity,
                                         BlendMode blend,
                                         const std::optional<deck_model::flat::PlaneProjection>& projection,
                                         const std::vector<Listed>& effects) {
  auto scene = mesh_scene(layer);
  if (!scene || !queue) return false;
  if (!mesh_renderer) {
    auto made = mesh::Renderer::create(device);
    if (!made) {
      warnings.push_back("deck-comp: " + made.error().message);
      return false;
    }
    mesh_renderer.emplace(std::move(*made));
  }
  constexpr float max_side = 8190.0F;
  const float w = layer.transform.size.x, h = layer.transform.size.y;
  float layer_density =
      density * std::max({std::abs(layer.transform.scale.x), std::abs(layer.transform.scale.y), 0.001F});
  float pad = scene->padding(w, h);
  const bool reflects = layer.z_reflection > 0.0F && layer.reflection_mode != deck_model::ReflectionMode::Frosted;
  if (reflects) pad += reflection::padding(layer.reflection_mode, 0.0F);
  for (const auto& listed : effects)
    if (listed.params) pad += deck_effects::padding_for_layer(*listed.params, {w, h});
  if (!std::isfinite(pad)) return false;
  if (const float larger = (std::max(w, h) + 2.0F * pad) * layer_density; larger > max_side)
    layer_density *= max_side / larger;
  const auto pad_px = static_cast<std::uint32_t>(std::ceil(pad * layer_density));
  const auto tw = std::max(1U, static_cast<std::uint32_t>(std::ceil(w * layer_density)) + 2 * pad_px);
  const auto th = std::max(1U, static_cast<std::uint32_t>(std::ceil(h * layer_density)) + 2 * pad_px);
  const float p = static_cast<float>(pad_px) / layer_density;
  const std::array<float, 4> covered{-p, -p, static_cast<float>(tw) / layer_density - p,
                                     static_cast<float>(th) / layer_density - p};
  ++stats.counters[3];
  auto work = pool.acquire(device, tw, th);
  if (!work) {
    warnings.push_back("deck-comp: " + work.error().message);
    return false;
  }
  if (auto done = mesh_renderer->render(device, *queue, *encoder, work->view, tw, th, covered, *scene, dummy_view);
      !done) {
    warnings.push_back("deck-comp: " + done.error().message);
    pool.release(std::move(*work));
    return false;
  }
  ++stats.counters[5];
  deck_effects::gpu::PoolTex result = std::move(*work);
  const float sx = layer_density;
  const deck_effects::gpu::EffectCtx ctx{{p * sx, p * sx, (p + w) * sx, (p + h) * sx}, layer_density};
  for (const auto& listed : effects) result = apply_effect(listed.params, *listed.effect, ctx, std::move(result));
  const std::size_t first = out.size();
  const auto painted = stats.counters[2];
  if (reflects) {
    // Mirrored about the content's lower edge, squashed and faded, under
    // the layer's own draw.
    const float top = std::clamp(scene->bounds[1], covered[1], covered[3]);
    const float bottom = std::clamp(scene->bounds[3], covered[1], covered[3]);
    const float content = std::max(bottom - top, 1.0F);
    const auto r = reflection::preset(layer.reflection_mode, content);
    const float cx = (covered[0] + covered[2]) / 2.0F;
    const Affine2 mirror{{r.width_scale, 0.0F}, {0.0F, -r.squash},
                         {(1.0F - r.width_scale) * cx, (1.0F + r.squash) * bottom + r.gap}};
    const auto slot = quad_px(compose(m, mirror), covered, {0, 0, 1, 1}, r.quad_mode, {r.width_scale, 0, 0, 0},
                              reflection::strength(opacity, layer.z_reflection));
    uniforms[slot].grad = {r.feather / (covered[2] - covered[0]), r.feather / (covered[3] - covered[1]), bottom, content};
    const std::size_t before = out.size();
    painted_draws(out, slot, result.view, false, BlendMode::Normal);
    if (projection)
      for (std::size_t i = before; i < out.size(); ++i) set_projection(uniforms[out[i].slot], *projection);
  }
  const std::size_t own = out.size();
  painted_draws(out, quad_px(m, {covered[0], covered[1], covered[2], covered[3]}, {0, 0, 1, 1}, 2, {}, opacity),
                result.view, false, blend);
  stats.counters[2] = painted;
  if (projection)
    for (std::size_t i = own; i < out.size(); ++i) set_projection(uniforms[out[i].slot], *projection);
  if (out.size() > first) {
    out.back().owned.push_back(std::move(result));
  } else {
    pool.release(std::move(result));
  }
  return true;
}

}  // namespace deck_comp::compositor
