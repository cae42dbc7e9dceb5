// Extruded layers drawn by themselves: the layer's mesh, posed by its tilt
// and roll about its centre, in front of a perspective eye, rendered into a
// work texture and drawn into the parent like a picture.
#include <cmath>
#include <numbers>

#include "deck_comp/reflection.hpp"
#include "deck_effects/padding.hpp"
#include "hash_bytes.hpp"
#include "state.hpp"

namespace deck_comp::compositor {

void Compositor::prepare_mesh(deck_model::SlideId slide, deck_model::LayerId layer,
                              std::uint64_t key,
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

// Drops the meshes of one slide's layers that the callback rejects. The callback is asked only
// about layers of that slide, since the slide comparison comes first; other slides' entries stay.
// The composite key goes only if something was really erased.
void Compositor::retain_meshes(deck_model::SlideId slide,
                               const std::function<bool(deck_model::LayerId)>& keep) {
  auto& s = *state_;
  const auto dropped = std::erase_if(s.meshes, [&](const auto& entry) {
    return entry.first.first == slide && !keep(entry.first.second);
  });
  if (dropped > 0) s.composite_keys.erase(slide);
}

namespace {

using mesh::Mat4;

// Each Mat4 row written here is a column of the matrix: m[0] to m[2] are where the x, y and z axes
// land and m[3] is the offset. In mesh::multiply(a, b) it is b that acts first, an order the pose
// and placement products below depend on.
Mat4 translation(float x, float y, float z) {
  Mat4 m = mesh::identity();
  m[3] = {x, y, z, 1.0F};
  return m;
}

// Angles are in radians. A quarter turn takes the y axis {0, 1, 0} to {0, 0, 1} and z to {0, -1,
// 0}.
Mat4 rotation_x(float a) {
  Mat4 m = mesh::identity();
  m[1] = {0, std::cos(a), std::sin(a), 0};
  m[2] = {0, -std::sin(a), std::cos(a), 0};
  return m;
}
// The sine signs are the reverse of the other two rotations' pattern: a quarter turn takes z to x,
// and x to minus z.
Mat4 rotation_y(float a) {
  Mat4 m = mesh::identity();
  m[0] = {std::cos(a), 0, -std::sin(a), 0};
  m[2] = {std::sin(a), 0, std::cos(a), 0};
  return m;
}
// A quarter turn takes x to y, which looks clockwise on a slide whose y grows downwards.
Mat4 rotation_z(float a) {
  Mat4 m = mesh::identity();
  m[0] = {std::cos(a), std::sin(a), 0, 0};
  m[1] = {-std::sin(a), std::cos(a), 0, 0};
  return m;
}

}  // namespace

// Performs the upload that prepare_mesh put off, on the first request with a queue and a current
// slide. Null means no mesh to draw: no entry, a failed upload, or an upload that gave nothing.
std::shared_ptr<const mesh::Mesh> Compositor::State::layer_mesh(deck_model::LayerId layer) {
  if (!current_slide || !queue) return nullptr;
  const auto found = meshes.find({*current_slide, layer});
  if (found == meshes.end()) return nullptr;
  auto& entry = found->second;
  if (entry.pending) {
    auto uploaded = mesh::Mesh::upload(device, *queue, *entry.pending);
    // Cleared before the result is looked at, so a failed upload warns once and is not tried again
    // until prepare_mesh stores new data.
    entry.pending.reset();
    if (!uploaded) {
      warnings.push_back("deck-comp: " + uploaded.error().message);
    } else if (*uploaded) {
      entry.mesh = std::make_shared<const mesh::Mesh>(std::move(**uploaded));
    }
  }
  return entry.mesh;
}

// A layer with an extrusion drawn by itself (a group of extruded children
// among them): its draws in front of the eye, a text layer fitted to its box.
std::optional<mesh::Scene> Compositor::State::mesh_scene(const Layer& layer) {
  if (!layer.extrusion) return std::nullopt;
  auto draws = extrusion_draws(layer, *layer.extrusion);
  if (!draws) return std::nullopt;
  const bool text = std::holds_alternative<LayerKind::Text>(layer.kind.value);
  return mesh::Scene::new_(std::move(*draws), text, std::nullopt, std::nullopt,
                           layer.transform.size.x, layer.transform.size.y, layer.extrusion->roll);
}

bool Compositor::State::extrusion_render(
    std::vector<Draw>& out, const Layer& layer, const Affine2& m, float opacity, BlendMode blend,
    const std::optional<deck_model::flat::PlaneProjection>& projection,
    const std::vector<Listed>& effects) {
  // A false result means nothing was added to out: render_scene gives up only before its first
  // draw is appended.
  auto scene = mesh_scene(layer);
  if (!scene || !queue) return false;
  return render_scene(out, layer, *scene, m, opacity, blend, projection, effects, {});
}

// A scene rendered into a work texture of the layer's box grown by the
// scene's padding, then drawn into the parent like a picture.
bool Compositor::State::render_scene(
    std::vector<Draw>& out, const Layer& layer, const mesh::Scene& scene_value, const Affine2& m,
    float opacity, BlendMode blend,
    const std::optional<deck_model::flat::PlaneProjection>& projection,
    const std::vector<Listed>& effects, std::vector<deck_effects::gpu::PoolTex> keep,
    HeldLookup* held) {
  // Takes over the textures in keep, which the scene's draws may sample. They must stay out of the
  // pool while the scene is being rendered, and each way out either hands them to the last draw or
  // gives them back through release_kept.
  const auto* scene = &scene_value;
  const auto release_kept = [&] {
    for (auto& t : keep) pool.release(std::move(t));
    keep.clear();
  };
  if (!ensure_mesh_renderer()) {
    release_kept();
    return false;
  }
  constexpr float max_side = 8190.0F;
  const float w = layer.transform.size.x, h = layer.transform.size.y;
  // Pixels per layer unit, taken from the larger of the two scales so neither axis is
  // undersampled. The 0.001 floor keeps a layer scaled to nothing from giving a zero density, by
  // which lengths are divided further down.
  float layer_density = density * std::max({std::abs(layer.transform.scale.x),
                                            std::abs(layer.transform.scale.y), 0.001F});
  float pad = scene->padding(w, h);
  const bool reflects = layer.z_reflection > 0.0F;
  const bool frosted = reflects && layer.reflection_mode == deck_model::ReflectionMode::Frosted;
  // The frosted blur grows with the scene's height.
  const float blur_radius = std::clamp(0.22F * std::max(scene->bounds[3] - scene->bounds[1], 0.0F), 10.0F, 48.0F);
  if (reflects) pad += reflection::padding(layer.reflection_mode, blur_radius);
  // A studio without effects or a reflection is padded no further than the
  // target shows: 2 pixels beyond what the target's corners reach.
  const float det = m.x_axis.x * m.y_axis.y - m.x_axis.y * m.y_axis.x;
  // Effects and reflections rule the trimming out because they can carry pixels from beyond the
  // target's edge into it. The determinant test guards the division that inverts m.
  if (layer.scene_3d && effects.empty() && !reflects && std::fabs(det) > 1e-8F) {
    float reach = 0.0F;
    const auto tw_f = static_cast<float>(target_width), th_f = static_cast<float>(target_height);
    // Takes the target's corners back into layer space and finds how far they lie outside the box.
    // Corners are enough, since an affine map sends the target to a parallelogram whose extremes
    // are at its corners. With a density of 2 and a corner 30 units left of the box, the padding
    // is capped at 1 + 30 = 31 units.
    for (const auto& [px, py] : {std::pair{0.0F, 0.0F}, {tw_f, 0.0F}, {0.0F, th_f}, {tw_f, th_f}}) {
      const float dx = px - m.translation.x, dy = py - m.translation.y;
      const float lx = (m.y_axis.y * dx - m.y_axis.x * dy) / det;
      const float ly = (-m.x_axis.y * dx + m.x_axis.x * dy) / det;
      reach = std::max({reach, -lx, lx - w, -ly, ly - h});
    }
    pad = std::min(pad, 2.0F / layer_density + reach);
  }
  // The paddings of successive effects add up, because each effect works on the already grown
  // result of the one before.
  for (const auto& listed : effects)
    if (listed.params) pad += deck_effects::padding_for_layer(*listed.params, {w, h});
  // Checked before the casts below: turning an infinite or NaN float into an unsigned integer is
  // undefined.
  if (!std::isfinite(pad)) {
    release_kept();
    return false;
  }
  // Lowers the density rather than cropping. A box 4000 wide with 47.5 of padding spans 4095
  // units; at density 4 that is 16380 pixels, so the density falls to 4 * 8190 / 16380 = 2. The
  // sides then come to 8000 + 2 * 95 = 8190. Rounding up can add at most two pixels to that.
  if (const float larger = (std::max(w, h) + 2.0F * pad) * layer_density; larger > max_side)
    layer_density *= max_side / larger;
  const auto pad_px = static_cast<std::uint32_t>(std::ceil(pad * layer_density));
  const auto tw =
      std::max(1U, static_cast<std::uint32_t>(std::ceil(w * layer_density)) + 2 * pad_px);
  const auto th =
      std::max(1U, static_cast<std::uint32_t>(std::ceil(h * layer_density)) + 2 * pad_px);
  // The padding read back from whole pixels, so that texels and layer units agree exactly: 10.3
  // units at density 2 become 21 pixels, hence 10.5 units. Using pad itself would shift the
  // picture by a fraction of a pixel.
  const float p = static_cast<float>(pad_px) / layer_density;
  // The rectangle the texture spans, as left, top, right, bottom in layer units from the box's
  // corner. The render and the later quads must share it, or the picture would land off its place.
  // Right and bottom come from the rounded texture size, not from w and h.
  const std::array<float, 4> covered{-p, -p, static_cast<float>(tw) / layer_density - p,
                                     static_cast<float>(th) / layer_density - p};
  ++stats.counters[3];
  auto work = pool.acquire(device, tw, th);
  if (!work) {
    warnings.push_back("deck-comp: " + work.error().message);
    release_kept();
    return false;
  }
  mesh::RenderContext context;
  context.placeholder = dummy_view;
  context.slide_settings = slide_studio ? &*slide_studio : nullptr;
  // Called back by the renderer for an environment's lighting. A failed bake adds a warning and
  // yields no probe, and the render goes on.
  context.probe = [this](const deck_model::ReflectionEnvironment& environment) -> std::optional<gpu::TextureView> {
    if (!environments) return std::nullopt;
    auto baked = environments->probe(device, *encoder, environment, images, dummy_view);
    if (!baked) {
      warnings.push_back("deck-comp: " + baked.error().message);
      return std::nullopt;
    }
    return *baked;
  };
  // Declared outside the call because with_surface_maps may return a reference into it, which must
  // live until render returns.
  std::optional<mesh::Scene> mapped;
  if (auto done = mesh_renderer->render(device, *queue, *encoder, work->view, tw, th, covered,
                                        with_surface_maps(*scene, mapped), context);
      !done) {
    warnings.push_back("deck-comp: " + done.error().message);
    pool.release(std::move(*work));
    release_kept();
    return false;
  }
  stats.counters[5] += scene->casts_shadows() ? 2 : 1;
  deck_effects::gpu::PoolTex result = std::move(*work);
  const float sx = layer_density;
  // The layer's box within the texture, in pixels: with 21 pixels of padding at density 2, a box
  // 100 wide runs from 21 to 221.
  const deck_effects::gpu::EffectCtx ctx{{p * sx, p * sx, (p + w) * sx, (p + h) * sx},
                                         layer_density};
  // Each effect consumes the texture it is given and returns the one to go on with, so the list's
  // order shows in the picture.
  for (const auto& listed : effects)
    result = apply_effect(listed.params, *listed.effect, ctx, std::move(result));
  const std::size_t first = out.size();
  // Drawing the finished render into the parent is not counted as painting, so this value is put
  // back after the draws.
  const auto painted = stats.counters[2];
  if (frosted) {
    // A blurred copy under the layer's own draw.
    auto blurred = blur_reflection(result.view, tw, th, blur_radius * layer_density);
    if (!blurred) {
      warnings.push_back("deck-comp: " + blurred.error().message);
    } else {
      const std::size_t before = out.size();
      painted_draws(out,
                    quad_px(m, covered, {0, 0, 1, 1}, 2, {}, reflection::strength(opacity, layer.z_reflection)),
                    blurred->view, false, BlendMode::Normal);
      // Each draw carries its own uniform slot, so the projection has to be written for every draw
      // added since before.
      if (projection)
        for (std::size_t i = before; i < out.size(); ++i) set_projection(uniforms[out[i].slot], *projection);
      // The last draw keeps the texture out of the pool while the draws still need it. When
      // painted_draws added nothing there is no owner, and the texture goes straight back.
      if (out.size() > before) {
        out.back().owned.push_back(std::move(*blurred));
      } else {
        pool.release(std::move(*blurred));
      }
    }
  } else if (reflects) {
    // Mirrored about the content's lower edge, squashed and faded, under
    // the layer's own draw.
    const float top = std::clamp(scene->bounds[1], covered[1], covered[3]);
    const float bottom = std::clamp(scene->bounds[3], covered[1], covered[3]);
    // At least 1, as an empty or flat scene would otherwise give a content height of zero.
    const float content = std::max(bottom - top, 1.0F);
    const auto r = reflection::preset(layer.reflection_mode, content);
    const float cx = (covered[0] + covered[2]) / 2.0F;
    // Flips y about bottom and keeps the horizontal centre in place. With bottom 100, squash 0.5
    // and gap 4, y = 100 lands at -50 + 150 + 4 = 104 and y = 60 at -30 + 150 + 4 = 124, so the
    // picture hangs upside down from just under the content at half its height.
    const Affine2 mirror{{r.width_scale, 0.0F},
                         {0.0F, -r.squash},
                         {(1.0F - r.width_scale) * cx, (1.0F + r.squash) * bottom + r.gap}};
    const auto slot =
        quad_px(compose(m, mirror), covered, {0, 0, 1, 1}, r.quad_mode, {r.width_scale, 0, 0, 0},
                reflection::strength(opacity, layer.z_reflection));
    // The feather is turned into fractions of the covered rectangle, while bottom and content stay
    // in layer units.
    uniforms[slot].grad = {r.feather / (covered[2] - covered[0]),
                           r.feather / (covered[3] - covered[1]), bottom, content};
    const std::size_t before = out.size();
    painted_draws(out, slot, result.view, false, BlendMode::Normal);
    if (projection)
      for (std::size_t i = before; i < out.size(); ++i)
        set_projection(uniforms[out[i].slot], *projection);
  }
  // A render with a reflection never takes this path, because two draws would need the texture and
  // the held entry records only one rectangle.
  if (held != nullptr && !reflects) {
    // Kept for the frames to come (or owned by the draw when not kept).
    if (held->entry != nullptr) held->entry->covered = covered;
    auto [view, owned] = held_store(*held, std::move(result));
    scene_picture(out, view, std::move(owned), m, covered, opacity, blend, projection);
    if (out.size() > first) {
      for (auto& t : keep) out.back().owned.push_back(std::move(t));
    } else {
      release_kept();
    }
    return true;
  }
  // Appended after the reflection so that the layer lies on top of it. The index also keeps the
  // projection loop below off the reflection's draws, which have theirs already.
  const std::size_t own = out.size();
  painted_draws(
      out,
      quad_px(m, {covered[0], covered[1], covered[2], covered[3]}, {0, 0, 1, 1}, 2, {}, opacity),
      result.view, false, blend);
  stats.counters[2] = painted;
  if (projection)
    for (std::size_t i = own; i < out.size(); ++i)
      set_projection(uniforms[out[i].slot], *projection);
  // Compares with first, not own: if only the reflection was drawn, it still samples result and
  // must own it.
  if (out.size() > first) {
    out.back().owned.push_back(std::move(result));
    for (auto& t : keep) out.back().owned.push_back(std::move(t));
  } else {
    pool.release(std::move(result));
    release_kept();
  }
  return true;
}

gpu::Result<deck_effects::gpu::PoolTex> Compositor::State::blur_reflection(const gpu::TextureView& picture,
                                                                          std::uint32_t width, std::uint32_t height,
                                                                          float radius) {
  // Halves rounded up, so 101 pixels become 51 and a one-pixel side stays 1.
  const std::uint32_t hw = std::max(1U, (width + 1) / 2), hh = std::max(1U, (height + 1) / 2);
  auto half = pool.acquire(device, hw, hh);
  if (!half) return std::unexpected(half.error());
  std::vector<Draw> draws;
  const auto hw_f = static_cast<float>(hw), hh_f = static_cast<float>(hh);
  painted_draws(draws, quad_px(Affine2{}, {0, 0, hw_f, hh_f}, {0, 0, 1, 1}, 2, {}, 1.0F), picture, false,
                BlendMode::Normal);
  const Target half_target{half->view, deck_effects::gpu::work_format, hw, hh};
  // The target size is shared state, so the pass runs with the half texture's size and the old one
  // is put back before the error check. Returning early without that would leave later draws
  // scaled to the small texture.
  const auto saved = std::tuple{target_width, target_height};
  std::tie(target_width, target_height) = std::tuple{hw, hh};
  auto drawn = render_pass(*encoder, half_target, draws, gpu::Color{});
  std::tie(target_width, target_height) = saved;
  if (!drawn) {
    pool.release(std::move(*half));
    return std::unexpected(drawn.error());
  }
  deck_effects::gpu::PoolTex out = std::move(*half);
  // At half size a radius of 40 covers the same area as 20, so it is halved too. Without an effect
  // renderer the plain half-size copy is returned.
  if (effect_renderer) out = effect_renderer->gaussian(device, *encoder, pool, std::move(out), radius * 0.5);
  return out;
}

// Creates the renderer at the first need. A failure leaves mesh_renderer empty, so the next call
// tries again and warns again. The environments get one attempt only, since the early return above
// them is taken once the renderer exists.
bool Compositor::State::ensure_mesh_renderer() {
  if (mesh_renderer) return true;
  auto made = mesh::Renderer::create(device);
  if (!made) {
    warnings.push_back("deck-comp: " + made.error().message);
    return false;
  }
  mesh_renderer.emplace(std::move(*made));
  // Without probes the meshes still draw, lit by the renderer's neutral one.
  if (auto probes = environment::Environments::create(device)) {
    environments.emplace(std::move(*probes));
  } else {
    warnings.push_back("deck-comp: " + probes.error().message);
  }
  return true;
}

// Fills in the textures for materials that name a normal or roughness map. The scene is copied
// into mapped only when a draw needs one; otherwise the input itself comes back. The returned
// reference is good only as long as both arguments live.
const mesh::Scene& Compositor::State::with_surface_maps(const mesh::Scene& scene,
                                                        std::optional<mesh::Scene>& mapped) {
  if (!environments) return scene;
  const auto map_of = [&](const std::optional<deck_model::AssetId>& asset) -> std::optional<gpu::TextureView> {
    if (!asset) return std::nullopt;
    // An asset that has no loaded image gives no map and no warning, and the draw goes on without
    // it.
    const auto found = images.find(*asset);
    if (found == images.end()) return std::nullopt;
    auto chain = environments->data_map(device, *encoder, found->second);
    if (!chain) {
      warnings.push_back("deck-comp: " + chain.error().message);
      return std::nullopt;
    }
    return *chain;
  };
  for (std::size_t i = 0; i < scene.draws.size(); ++i) {
    const auto& finish = scene.draws[i].material.finish;
    if (!finish.normal_map && !finish.roughness_map) continue;
    if (!mapped) mapped = scene;
    auto& draw = mapped->draws[i];
    // A view the draw already has is kept; only missing ones are looked up.
    if (!draw.normal_map) draw.normal_map = map_of(finish.normal_map);
    if (!draw.roughness_map) draw.roughness_map = map_of(finish.roughness_map);
  }
  return mapped ? *mapped : scene;
}

namespace {

// Lifts a 2D transform into space at depth z. The z axis is left as it is, so a layer scaled by 2
// doubles in width and height but not in thickness.
Mat4 placement(const Affine2& a, float z) {
  Mat4 m = mesh::identity();
  m[0] = {a.x_axis.x, a.x_axis.y, 0, 0};
  m[1] = {a.y_axis.x, a.y_axis.y, 0, 0};
  m[3] = {a.translation.x, a.translation.y, z, 1};
  return m;
}

// A missing, infinite or NaN parameter yields the fallback, so the wipe arithmetic below works on
// finite inputs.
float effect_param(const deck_model::EffectInstance& effect, std::string_view name,
                   float fallback) {
  const auto value = effect.f(name);
  return value && std::isfinite(*value) ? *value : fallback;
}

}  // namespace

// Turns an extruded layer, or each visible child of an extruded group, into posed mesh draws. No
// value means the layer can't be shown this way, and one unsuitable child is enough for that: a
// group is never drawn in part. An empty list is a different answer, meaning nothing in it is
// visible.
std::optional<std::vector<mesh::Draw>> Compositor::State::extrusion_draws(
    const Layer& L, const deck_model::Extrusion& E) {
  if (!current_slide) return std::nullopt;
  if (!std::isfinite(E.depth) || !(E.depth > 0.0F) || !std::isfinite(E.bevel) ||
      !std::isfinite(E.tilt.x) || !std::isfinite(E.tilt.y) || !std::isfinite(E.roll))
    return std::nullopt;
  // Tilt about x acts first, then tilt about y, then the roll. Rotations don't commute, so another
  // order would give another pose.
  const Mat4 rotation = mesh::multiply(rotation_z(E.roll),
                                       mesh::multiply(rotation_y(E.tilt.y), rotation_x(E.tilt.x)));
  const auto* children = L.kind.children();
  std::vector<const Layer*> walked;
  if (children != nullptr) {
    for (const auto& c : *children) walked.push_back(&c);
  } else {
    walked.push_back(&L);
  }
  std::optional<Vec2> pivot;
  bool pivot_from_slice = false;
  // The first layer whose name starts with "slice-" sets the pivot to its box centre, carried into
  // the group's space. It counts even when it is hidden, so hiding it does not move the turning
  // point.
  for (const Layer* w : walked) {
    if (!w->name.starts_with("slice-")) continue;
    pivot =
        w->transform.affine().transform_point({w->transform.size.x / 2, w->transform.size.y / 2});
    pivot_from_slice = true;
    break;
  }
  if (!pivot) pivot = Vec2{L.transform.size.x / 2, L.transform.size.y / 2};
  // Read from right to left: move the pivot to the origin, turn, move it back. The pivot itself
  // therefore stays put whatever the tilt.
  const Mat4 pose = mesh::multiply(translation(pivot->x, pivot->y, 0),
                                   mesh::multiply(rotation, translation(-pivot->x, -pivot->y, 0)));
  std::vector<mesh::Draw> draws;
  for (const Layer* w : walked) {
    if (!w->visible || !(w->opacity > 0.0F)) continue;
    auto found = layer_mesh(w->id);
    if (!found) return std::nullopt;
    // A child's own extrusion supplies its material and depth offset; a child without one uses the
    // group's. The tilt and roll come from E in either case.
    const auto& used = w->extrusion && children != nullptr ? *w->extrusion : E;
    mesh::Draw d;
    d.mesh = found;
    d.bounds = mesh::Bounds::of(*found);
    d.letters = found->letters;
    d.letter_radius = found->letter_radius;
    d.material = used.material;
    if (w->letter_motion) {
      const auto& lm = *w->letter_motion;
      // The kind goes in raised by one, so a kind of 0 arrives as 1.
      d.motion = {static_cast<std::uint32_t>(lm.kind) + 1, lm.amount,    lm.time,     lm.period,
                  static_cast<float>(lm.repeat),           lm.delays[0], lm.delays[1]};
    }
    const float cw = w->transform.size.x, ch = w->transform.size.y;
    if (children == nullptr) {
      d.transform = pose;
      // The layer's own opacity is left out here because it is applied when the render is drawn
      // into the parent.
      d.opacity = 1.0F;
    } else {
      // Mattes and blend modes need 2D compositing, which a list of mesh draws can't express.
      if (w->matte || w->blend != BlendMode::Normal) return std::nullopt;
      const Affine2 a = w->transform.affine();
      // Requires a positive determinant, which turns away mirrored children as well as flattened
      // ones: scaling x by -1 gives -1. The division by det in the radial wipe relies on this.
      if (!(a.x_axis.x * a.y_axis.y - a.x_axis.y * a.y_axis.x > 1e-8F)) return std::nullopt;
      // The child is set in its place first and the group's pose acts on the result, so all parts
      // turn together as one solid about the shared pivot.
      d.transform = mesh::multiply(pose, placement(a, used.offset_z));
      d.opacity = w->opacity;
      for (const auto& effect : w->effects) {
        if (!effect.enabled) continue;
        // The two wipes can be done as a clip on the mesh; an enabled effect of another kind
        // rejects the whole group. A draw has room for one clip, so the last enabled wipe sets it.
        if (effect.effect != "radial_wipe" && effect.effect != "linear_wipe") return std::nullopt;
        const float h = std::clamp(effect_param(effect, "completion", 0.5F), 0.0F, 1.0F);
        if (effect.effect == "radial_wipe") {
          d.clip_kind = 1;
          d.clip = {h, 0, 0, 0};
          Vec2 centre{cw / 2, ch / 2};
          // Slices of one whole have to wipe around the same point, so the shared pivot replaces
          // the child's own box centre.
          if (pivot_from_slice) {
            // The pivot carried into the child's own space.
            const float det = a.x_axis.x * a.y_axis.y - a.x_axis.y * a.y_axis.x;
            const float px = pivot->x - a.translation.x, py = pivot->y - a.translation.y;
            centre = {(a.y_axis.y * px - a.y_axis.x * py) / det,
                      (-a.x_axis.y * px + a.x_axis.x * py) / det};
          }
          d.clip_centre = {centre.x, centre.y};
        } else if (h > 0.0F) {
          const float theta =
              effect_param(effect, "angle", 0.0F) * std::numbers::pi_v<float> / 180.0F;
          // Half the box's extent along the wipe direction. A box of 200 by 100 gives 100 at angle
          // 0 and 50 at 90 degrees.
          const float half =
              (cw * std::fabs(std::cos(theta)) + ch * std::fabs(std::sin(theta))) / 2.0F;
          const auto f = effect.f("feather");
          // The feather is a share of the full extent: without the parameter, a half extent of 100
          // gives 100 * 0.2 = 20. The small floor on the next line keeps the width above zero.
          const float factor = f && std::isfinite(*f) ? 2.0F * *f : 0.2F;
          const float feather = std::max(half * factor, 0.001F);
          d.clip_kind = 2;
          // The third number moves the edge along the direction, measured from the box's centre.
          // With half 100 and feather 20 it is -120 + 220 * h: near -120 when the wipe starts, -10
          // halfway and 100 at the end. Adding the feather's width, the band travels from just
          // before the box to just past it, so neither end leaves a partly faded strip inside.
          d.clip = {std::cos(theta), std::sin(theta), -half - feather + h * (2.0F * half + feather),
                    feather};
          d.clip_centre = {cw / 2, ch / 2};
        } else {
          d.clip_kind = 0;
        }
      }
    }
    // The front face shows the layer's picture: an image, or a video's
    // frame or poster.
    std::optional<std::pair<gpu::TextureView, std::pair<std::uint32_t, std::uint32_t>>> picture;
    if (const auto* image = std::get_if<LayerKind::Image>(&w->kind.value)) {
      if (const auto it = images.find(image->asset); it != images.end())
        picture = {it->second.view, {it->second.width, it->second.height}};
    } else if (const auto* source = std::get_if<LayerKind::Source>(&w->kind.value)) {
      if (const auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value)) {
        // The live frame comes first, and the poster stands in when there is none or when only the
        // poster is wanted. If neither is found the face stays without a picture and the mesh is
        // drawn with its material.
        const ExternalTexture* frame = video->poster_only ? nullptr : external_for(*w);
        if (frame != nullptr) {
          picture = {frame->view, {frame->width, frame->height}};
          d.face_premultiplied = frame->premultiplied;
        } else if (video->poster) {
          if (const auto it = images.find(*video->poster); it != images.end())
            picture = {it->second.view, {it->second.width, it->second.height}};
        }
      }
    }
    if (picture) {
      d.face = picture->first;
      const auto [rect, uv] =
          framed(*w, picture->second.first, picture->second.second, {0, 0, cw, ch});
      const auto& b = d.bounds;
      // Carries a position in the layer's box to the mesh's front face, whose bounds may differ
      // from the box. With a box 200 wide and a front from 4 to 196, 50 becomes 4 + 0.25 * 192 =
      // 52. A box of zero size maps to the front's lower bound instead of dividing by zero.
      const auto at = [&](float v, float size, int axis) {
        return b.front_min[axis] +
               (size > 0 ? v / size : 0.0F) * (b.front_max[axis] - b.front_min[axis]);
      };
      d.face_rect = {at(rect[0], cw, 0), at(rect[1], ch, 1), at(rect[2], cw, 0),
                     at(rect[3], ch, 1)};
      d.face_uv = uv;
    }
    draws.push_back(std::move(d));
  }
  return draws;
}

// Draws a child flat into a texture of its own and returns a card mesh showing it. The draw holds
// only a view of that texture, so the caller must keep the returned texture until the scene has
// been rendered.
std::optional<std::pair<mesh::Draw, deck_effects::gpu::PoolTex>> Compositor::State::scene_card(
    const Layer& layer, float s) {
  if (!ensure_mesh_renderer() || !queue) return std::nullopt;
  auto card = mesh_renderer->unit_card(device, *queue);
  if (!card) {
    warnings.push_back("deck-comp: " + card.error().message);
    return std::nullopt;
  }
  const float w = layer.transform.size.x, h = layer.transform.size.y;
  float pe = 0.0F;
  for (const auto& listed : listed_effects(layer.effects))
    if (listed.params) pe += deck_effects::padding_for_layer(*listed.params, {w, h});
  float pm = 0.0F;
  if (layer.extrusion) {
    // These draws serve only to measure how far the tilted solid reaches past its box; the child
    // is really drawn by prepare_projected below.
    if (auto draws = extrusion_draws(layer, *layer.extrusion)) {
      const bool text = std::holds_alternative<LayerKind::Text>(layer.kind.value);
      pm = mesh::Scene::new_(std::move(*draws), text, std::nullopt, std::nullopt, w, h,
                             layer.extrusion->roll)
               .padding(w, h);
    }
  }
  const float margin = pe + pm + 2.0F;
  const auto [tw, th, k] = mesh::card_size(w, h, margin, s, layer.transform.scale);
  auto work = pool.acquire(device, tw, th);
  if (!work) {
    warnings.push_back("deck-comp: " + work.error().message);
    return std::nullopt;
  }
  Layer copy = layer;
  // The copy sits unturned and unscaled, one margin in from the corner, because the card's
  // placement applies the child's real transform. Keeping it here too would apply it twice.
  copy.transform = deck_model::Transform2d::rect(margin, margin, w, h);
  // The opacity is applied once, through d.opacity. Left on the copy as well, 0.5 would show as
  // 0.25.
  copy.opacity = 1.0F;
  // The child's layers read their target size and density from this shared state, so both are
  // switched to the card's while its draws are prepared and then restored for the parent.
  const auto saved = std::tuple{target_width, target_height, density};
  target_width = tw;
  target_height = th;
  density = k;
  std::vector<Draw> inner;
  prepare_projected(inner, std::span(&copy, 1), Affine2{{k, 0}, {0, k}, {0, 0}}, 1.0F);
  std::tie(target_width, target_height, density) = saved;
  const Target own{work->view, deck_effects::gpu::work_format, tw, th};
  if (auto done = render_pass(*encoder, own, inner, gpu::Color{}); !done) {
    warnings.push_back("deck-comp: " + done.error().message);
    pool.release(std::move(*work));
    return std::nullopt;
  }
  const auto place = mesh::card_placement(layer.transform.affine(), margin, tw, th, k);
  const Vec2 x_axis = place.x_axis, y_axis = place.y_axis, origin = place.origin;
  const auto uv = place.uv;
  mesh::Draw d;
  d.mesh = *card;
  d.bounds = mesh::Bounds::of(**card);
  d.transform = mesh::identity();
  // The card mesh is stretched by its columns: the two axes span the card's edges and the origin
  // places its corner, at the child's depth offset if it has an extrusion.
  d.transform[0] = {x_axis.x, x_axis.y, 0, 0};
  d.transform[1] = {y_axis.x, y_axis.y, 0, 0};
  d.transform[3] = {origin.x, origin.y, layer.extrusion ? layer.extrusion->offset_z : 0.0F, 1};
  d.face = work->view;
  d.face_premultiplied = true;
  d.face_rect = {0, 0, 1, 1};
  d.face_uv = uv;
  d.opacity = layer.opacity;
  d.flat_effects = true;
  return std::pair{std::move(d), std::move(*work)};
}

// Draws a finished render as one picture. Without an owned texture the view belongs to someone
// else, as with a held studio render, and nothing is released here; an owned one goes to the last
// draw, or back to the pool if nothing was drawn.
void Compositor::State::scene_picture(
    std::vector<Draw>& out, const gpu::TextureView& view,
    std::optional<deck_effects::gpu::PoolTex> owned, const Affine2& m, std::array<float, 4> covered,
    float opacity, BlendMode blend,
    const std::optional<deck_model::flat::PlaneProjection>& projection) {
  const std::size_t first = out.size();
  const auto painted = stats.counters[2];  // a rendered layer is not a painted draw
  painted_draws(out, quad_px(m, covered, {0, 0, 1, 1}, 2, {}, opacity), view, false, blend);
  stats.counters[2] = painted;
  if (projection)
    for (std::size_t i = first; i < out.size(); ++i)
      set_projection(uniforms[out[i].slot], *projection);
  if (!owned) return;
  if (out.size() > first) {
    out.back().owned.push_back(std::move(*owned));
  } else {
    pool.release(std::move(*owned));
  }
}

namespace {

using hash_bytes::feed_bytes;

}  // namespace

// Hashes what the studio's render depends on; an input added to the render must be added here too,
// or a held picture would be shown after it changed. Opacity, blend and projection are left out
// because they act when the picture is drawn, so a fade reuses the render. The caller must have
// checked current_slide, which is dereferenced below.
std::uint64_t Compositor::State::studio_key(const Layer& layer, const Affine2& m) const {
  deck_model::hash::SipHasher13 hasher;
  const std::uint64_t content = deck_model::hash::content_hash(layer.kind);
  feed_bytes(hasher, &content, 8);
  const std::uint64_t look =
      deck_model::hash::content_hash(std::tuple{layer.scene_3d, layer.effects, layer.extrusion});
  feed_bytes(hasher, &look, 8);
  // The box, its place in the target (the render is padded to what the
  // target shows) and the density the cards are drawn at.
  const std::array<float, 11> placed{layer.transform.size.x,
                                     layer.transform.size.y,
                                     layer.transform.scale.x,
                                     layer.transform.scale.y,
                                     m.x_axis.x,
                                     m.x_axis.y,
                                     m.y_axis.x,
                                     m.y_axis.y,
                                     m.translation.x,
                                     m.translation.y,
                                     density};
  feed_bytes(hasher, placed.data(), sizeof placed);
  const std::array<std::uint32_t, 2> target{target_width, target_height};
  feed_bytes(hasher, target.data(), sizeof target);
  // The slide's own studio settings light the solids where the group has none.
  const std::uint64_t studio = deck_model::hash::content_hash(slide_studio);
  feed_bytes(hasher, &studio, 8);
  // The settings hash covers the panorama's reference, so the image behind it is fed separately.
  if (slide_studio && slide_studio->reflections.panorama)
    feed_image(hasher, *slide_studio->reflections.panorama);
  // Pictures, meshes and the group eyes inside.
  hash_layer_inputs(hasher, layer, *current_slide, Eyes::Included);
  return hasher.finish();
}

// A group with 3D scene settings whose children need no 2D compositing: a
// studio of extruded children and flat cards, turned by its yaw. Its render
// is held under its key, at rest too, so that a slide whose set does not
// change (a transition, a build, an animated background) draws the set
// once; a held render expires 12 frames after its last use.
bool Compositor::State::studio_render(
    std::vector<Draw>& out, const Layer& layer, const Affine2& m, float opacity, BlendMode blend,
    const std::optional<deck_model::flat::PlaneProjection>& projection) {
  // False means this path doesn't apply and nothing was drawn. True means the studio is dealt
  // with, even if it had nothing to show.
  const auto* children = layer.kind.children();
  if (children == nullptr || !layer.scene_3d || !queue) return false;
  for (const auto& child : *children) {
    if (!child.visible) continue;
    // Each of these needs the pixels of other layers, which a mesh in a shared 3D scene has no
    // access to. Hidden children are passed over first, so they don't rule the studio out.
    if (child.matte || child.backdrop_blur || child.blend != BlendMode::Normal ||
        std::holds_alternative<LayerKind::Adjustment>(child.kind.value))
      return false;
  }
  // A floor reflection is drawn from the render with the scene's bounds:
  // such a studio renders in every composite.
  HeldLookup lookup;
  if (!(layer.z_reflection > 0.0F) && current_slide)
    lookup = held_lookup(
        Held::Studio, layer.id, [&] { return studio_key(layer, m); }, true);
  if (lookup.outcome == HeldLookup::Outcome::Hit) {
    // No owned texture is passed, since the held entry keeps it for later frames.
    scene_picture(out, lookup.entry->texture->view, std::nullopt, m, lookup.entry->covered, opacity,
                  blend, projection);
    return true;
  }
  std::vector<mesh::Draw> draws;
  std::vector<deck_effects::gpu::PoolTex> keep;
  for (const auto& child : *children) {
    if (!child.visible || !(child.opacity > 0.0F)) continue;
    const Affine2 a = child.transform.affine();
    // A plain child goes into the scene as real geometry; the others become flat cards. Enabled
    // effects and reflections need a finished 2D picture, and a mirrored or flattened transform is
    // unsuitable for a solid.
    const bool plain =
        child.extrusion && !child.matte && child.blend == BlendMode::Normal &&
        std::ranges::none_of(child.effects, [](const auto& e) { return e.enabled; }) &&
        !(child.z_reflection > 0.0F) && a.x_axis.x * a.y_axis.y - a.x_axis.y * a.y_axis.x > 1e-8F;
    if (plain) {
      // When the draws are refused or empty, control falls through to the card below, so the child
      // still gets its chance to appear.
      if (auto made = extrusion_draws(child, *child.extrusion); made && !made->empty()) {
        // The child is posed like a group child of its own: its placement
        // in the studio after its tilt. An extruded group's draws already
        // stand at their parts' distance from the slide plane.
        const float z = child.kind.children() != nullptr ? 0.0F : child.extrusion->offset_z;
        for (auto& d : *made) {
          d.transform = mesh::multiply(placement(a, z), d.transform);
          d.opacity = child.opacity;
          draws.push_back(std::move(d));
        }
        continue;
      }
    }
    auto card = scene_card(child, density);
    // One failed card leaves out that child alone; the rest of the studio is still drawn.
    if (!card) continue;
    draws.push_back(std::move(card->first));
    keep.push_back(std::move(card->second));
  }
  if (draws.empty()) {
    for (auto& t : keep) pool.release(std::move(t));
    return true;  // a scene without draws draws nothing
  }
  const float w = layer.transform.size.x, h = layer.transform.size.y;
  // The composite's eye in the group's own space, when it has one.
  std::optional<mesh::Camera> camera;
  // Without an eye of its own the camera stays empty, and Scene::studio is left to choose.
  if (const auto eye = group_eyes.find(layer.id); eye != group_eyes.end())
    camera = mesh::Camera{eye->second.x, eye->second.y, eye->second.distance};
  const auto scene = mesh::Scene::studio(std::move(draws), *layer.scene_3d, camera, w, h);
  ++stats.studio_renders;
  // No effects are passed on, so render_scene may trim the padding to the target unless there is a
  // reflection. The lookup goes along only when the result is to be stored; otherwise the texture
  // belongs to the draw.
  return render_scene(out, layer, scene, m, opacity, blend, projection, {}, std::move(keep),
                      lookup.outcome == HeldLookup::Outcome::Store ? &lookup : nullptr);
}
}  // namespace deck_comp::compositor
