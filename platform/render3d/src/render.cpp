// The render world's half: extraction of views, objects, lights and shadow
// layers from the main world (uploading meshes and images whose generation
// changed, freeing those whose asset went), then in Core3d's main pass the
// shadow layers and, per camera, the prepass, the forward pass (opaque and
// masked objects with depth, then transparent ones back to front) and the
// HDR picture's effects and tone mapping.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gpu/activity.hpp"
#include "render_internal.hpp"
#include "visible.hpp"

namespace render3d::detail {

namespace {

// Draws of a camera with a viewport land inside it only.
void limit_to_viewport(gpu::RenderPassEncoder& pass, const ExtractedView& v) {
  // Without a viewport the pass keeps its defaults, the whole attachment. The pass state is lost
  // when a pass ends, so the main pass calls this again after it restarts for transmissive draws.
  if (!v.viewport) return;
  const window::Viewport& r = *v.viewport;
  pass.set_viewport(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                    static_cast<float>(r.height), r.min_depth, r.max_depth);
  // The viewport only maps coordinates, so the scissor cuts off what would still land outside.
  // Neither one limits a clear load op, which fills the whole attachment.
  pass.set_scissor_rect(r.x, r.y, r.width, r.height);
}

// Rebuilds the frame's views, lights and shadow layers from scratch, while the GPU copies in
// `Pipelines` stay from frame to frame. The order matters: stale copies are dropped and changed
// assets uploaded first, because the caster and draw loops below take an object only if its mesh
// is in `p.meshes`. Shared shadow slots must be written into `out.lights` before the views copy
// those lights.
void extract_system(World& render) {
  auto* main_ref = render.get_resource<ecs::MainWorld>();
  const auto* rd = render.get_resource<window::RenderDevice>();
  if (!main_ref || !rd) return;
  World& main = *main_ref->world;
  Extracted& out = render.init_resource<Extracted>();
  Pipelines& p = render.init_resource<Pipelines>();
  // Setup is tried until it works or fails once. `failed` is a latch that keeps a broken setup
  // from being retried and logged again on each frame, and `draw_system` honours the same flag.
  if (!p.vs.impl && !p.failed)
    if (auto ok = init(p, *rd); !ok) {
      p.failed = true;
      ecs::log::error("render3d: " + ok.error().message);
    }
  if (p.failed) return;
  // These three are refilled below. `default_clear` is not reset, so it keeps its last value if
  // the main world has no `ClearColor`.
  out.views.clear();
  out.lights.clear();
  out.light_layers.clear();
  if (const auto* clear = main.get_resource<window::ClearColor>()) out.default_clear = clear->color;
  // Ambient light takes the same exposure factor as the lights below, so their relative strengths
  // hold. The camera loop uses this too, for a camera with an `AmbientLight` of its own.
  const auto ambient_of = [](const AmbientLight& a) {
    return Color{a.color.r * a.brightness * kExposure, a.color.g * a.brightness * kExposure,
                 a.color.b * a.brightness * kExposure, 1};
  };
  out.ambient = ambient_of(main.get_resource<AmbientLight>() ? *main.get_resource<AmbientLight>() : AmbientLight{});
  const auto layers_of = [&](Entity e) {
    const auto* layers = main.get<RenderLayers>(e);
    return layers ? *layers : RenderLayers{};
  };

  // GPU copies of assets that were removed go with them.
  const auto* meshes = main.get_resource<Assets<Mesh>>();
  const auto* images = main.get_resource<Assets<Image>>();
  const auto* materials = main.get_resource<Assets<StandardMaterial>>();
  const auto* customs = main.get_resource<Assets<CustomMaterial>>();
  // The caches are keyed by asset id, so a handle is made from the id to ask whether the asset
  // still exists. If the asset collection itself is missing, its whole cache is emptied.
  std::erase_if(p.meshes, [&](const auto& kv) { return !meshes || !meshes->get(Handle<Mesh>{kv.first}); });
  std::erase_if(p.images, [&](const auto& kv) { return !images || !images->get(Handle<Image>{kv.first}); });
  std::erase_if(p.custom, [&](const auto& kv) { return !customs || !customs->get(Handle<CustomMaterial>{kv.first}); });

  // Assets that changed since they were last uploaded.
  if (meshes)
    for (auto [e, m] : main.query<Entity, const Mesh3d>()) {
      // Generation 0 means there is nothing to upload. That test also guards the dereference of
      // `meshes->get` below, so it has to stay ahead of it. An equal generation means that the GPU
      // copy is current.
      const std::uint64_t gen = meshes->generation(m.mesh);
      const auto it = p.meshes.find(m.mesh.id);
      if (gen == 0 || (it != p.meshes.end() && it->second.generation == gen)) continue;
      // A failed upload is only logged. An object whose mesh has no entry in `p.meshes` is then
      // passed over as a caster and as a draw, and the rest of the frame goes on.
      if (auto ok = upload_mesh(p, *rd, m.mesh.id, gen, *meshes->get(m.mesh)); !ok)
        ecs::log::error("render3d: mesh upload: " + ok.error().message);
    }
  // Uploads an image if its generation changed, by the same rule as for meshes. Null handles and
  // images not yet loaded are left alone, and drawing puts the white texture in their place.
  auto use_image = [&](Handle<Image> h) {
    if (!images || h.is_null()) return;
    const std::uint64_t gen = images->generation(h);
    const auto it = p.images.find(h.id);
    if (gen == 0 || (it != p.images.end() && it->second.generation == gen)) return;
    if (auto ok = upload_image(p, *rd, h.id, gen, *images->get(h)); !ok)
      ecs::log::error("render3d: image upload: " + ok.error().message);
  };
  // Images are reached through the materials that entities use, so an image that no entity's
  // material names is not uploaded here.
  if (materials)
    for (auto [e, m] : main.query<Entity, const MeshMaterial3d>()) {
      const StandardMaterial* mat = materials->get(m.material);
      if (!mat) continue;
      for (Handle<Image> h : {mat->base_color_texture, mat->emissive_texture, mat->metallic_roughness_texture,
                              mat->normal_map_texture, mat->occlusion_texture})
        use_image(h);
    }
  if (customs)
    for (auto [e, m] : main.query<Entity, const CustomMaterial3d>()) {
      const CustomMaterial* cm = customs->get(m.material);
      if (!cm) continue;
      const std::uint64_t gen = customs->generation(m.material);
      const auto it = p.custom.find(m.material.id);
      // A module is prepared again when the material's generation moves on. A module marked
      // `failed` stays in the map, and the draw loops test that mark and pass over its objects.
      if (gen != 0 && (it == p.custom.end() || it->second.generation != gen)) prepare_custom(p, *rd, m.material.id, gen, *cm, main.get_resource<ShaderLibrary>());
      for (Handle<Image> h : cm->textures) use_image(h);
    }

  // Lights. Shadowed ones are noted with what their layers need.
  struct DirectionalShadow {
    // Index into `out.lights`. It is read as `out.lights.size()` just before the light is pushed,
    // so the push of the light must follow in the same iteration.
    std::size_t light;
    Vec3 direction;
    CascadeShadowConfig config;
  };
  std::vector<DirectionalShadow> directional;
  struct SharedShadow {
    std::size_t light;
    std::vector<Mat4> views;
    // Width of one shadow texel at distance 1, which grows in proportion to the distance. A cube
    // face spans 90 degrees, so it is 2 units wide at distance 1; with a map of 1024 texels that
    // would be 2 / 1024, about 0.002.
    float texel;  // per unit of distance
  };
  std::vector<SharedShadow> shared;
  // Runs parallel to `out.lights`: each light loop pushes one entry here for each light it adds,
  // and the loop after them copies the values over by index.
  std::vector<std::array<float, 2>> biases;
  out.casters.clear();
  out.layers.clear();
  for (auto [e, light, gt] : main.query<Entity, const DirectionalLight, const GlobalTransform>()) {
    // A light shines along its local -Z axis. Transforming it as a vector leaves out the
    // translation, and normalizing removes any scale of the entity.
    const Vec3 d = gt.matrix.transform_vector({0, 0, -1}).normalized();
    if (light.shadows_enabled) {
      const auto* config = main.get<CascadeShadowConfig>(e);
      directional.push_back({out.lights.size(), d, config ? *config : CascadeShadowConfig::build()});
    }
    const float s = light.illuminance * kExposure;
    // The fourth number of the position tells the kinds apart: 0 for directional, 1 for point and
    // 2 for spot. The members left as {} are zero, so a light has a shadow layer count of 0 until
    // layers are assigned to it.
    out.lights.push_back({{0, 0, 0, 0}, {d.x, d.y, d.z, 0}, {light.color.r * s, light.color.g * s, light.color.b * s, 0}, {}, {}, {}});
    out.light_layers.push_back(layers_of(e));
    biases.push_back({light.shadow_depth_bias, light.shadow_normal_bias});
  }
  // Point and spot intensities are spread over the full sphere of 4 pi, about 12.566. An intensity
  // of 1256.6 thus becomes about 100 before exposure and colour are applied.
  const float four_pi = 4 * 3.14159265f;
  for (auto [e, light, gt] : main.query<Entity, const PointLight, const GlobalTransform>()) {
    const Vec3 at = gt.translation();
    if (light.shadows_enabled) {
      // A point light needs a view for each face of a cube around it, and so takes up several
      // layers where a spot light takes one.
      const auto faces = cube_faces(at, light.range);
      shared.push_back({out.lights.size(), {faces.begin(), faces.end()}, 2.0f / static_cast<float>(kShadowMapSize)});
    }
    const float s = light.intensity / four_pi * kExposure;
    // A point light has no direction, so a fixed one fills the slot. The fourth number beside it
    // carries the range, as it does for spot lights.
    out.lights.push_back({{at.x, at.y, at.z, 1}, {0, 0, -1, light.range}, {light.color.r * s, light.color.g * s, light.color.b * s, 0}, {}, {}, {}});
    out.light_layers.push_back(layers_of(e));
    biases.push_back({light.shadow_depth_bias, light.shadow_normal_bias});
  }
  for (auto [e, light, gt] : main.query<Entity, const SpotLight, const GlobalTransform>()) {
    const Vec3 at = gt.translation();
    const Vec3 d = gt.matrix.transform_vector({0, 0, -1}).normalized();
    if (light.shadows_enabled) {
      // The clamp keeps the tangent above zero and finite: 1.55 is just under a quarter turn
      // (1.5708), where the tangent is about 48 and would soon run off to infinity.
      const float half = std::clamp(light.outer_angle, 0.005f, 1.55f);
      shared.push_back({out.lights.size(), {spot_view(at, d, light.outer_angle, light.range)},
                        2.0f * std::tan(half) / static_cast<float>(kShadowMapSize)});
    }
    const float s = light.intensity / four_pi * kExposure;
    // The cone is stored as cosines, so the order turns round: a smaller inner angle gives the
    // larger number. An inner angle of 0 gives 1, and an outer angle of 60 degrees gives 0.5.
    out.lights.push_back({{at.x, at.y, at.z, 2}, {d.x, d.y, d.z, light.range},
                          {light.color.r * s, light.color.g * s, light.color.b * s, 0},
                          {std::cos(light.inner_angle), std::cos(light.outer_angle), 0, 0}, {}, {}});
    out.light_layers.push_back(layers_of(e));
    biases.push_back({light.shadow_depth_bias, light.shadow_normal_bias});
  }
  // This must run before the views copy the lights, or their copies would have no bias.
  for (std::size_t l = 0; l < out.lights.size(); ++l) {
    out.lights[l].bias[0] = biases[l][0];
    out.lights[l].bias[1] = biases[l][1];
  }

  // Casters: visible, opaque or masked, not marked; their bounds reach the cascades.
  Vec3 lo = Vec3::splat(std::numeric_limits<float>::max()), hi = Vec3::splat(-std::numeric_limits<float>::max());
  // With no shadowed light the casters are not gathered at all. `lo` and `hi` then stay inverted,
  // which does no harm because `casting` is false and no cascade is built from them.
  if (!directional.empty() || !shared.empty())
    for (auto [o, mesh, gt, iv, aabb] : main.query<Entity, const Mesh3d, const GlobalTransform, const InheritedVisibility, const Aabb>()) {
      // The test is on inherited visibility and not on a camera's frustum, since an object outside
      // the picture can still throw its shadow into it.
      if (!iv.visible || main.has<NotShadowCaster>(o) || !p.meshes.contains(mesh.mesh.id)) continue;
      // The standard material is looked up first, and the custom one counts only if that component
      // is absent. An object with neither, or whose material asset is missing, casts nothing.
      if (const auto* mm = main.get<MeshMaterial3d>(o)) {
        const StandardMaterial* mat = materials ? materials->get(mm->material) : nullptr;
        if (!mat || is_transparent(mat->alpha_mode.kind)) continue;
      } else if (const auto* cm = main.get<CustomMaterial3d>(o)) {
        const CustomMaterial* c = customs ? customs->get(cm->material) : nullptr;
        if (!c || !c->shadows_enabled || is_transparent(c->alpha_mode.kind)) continue;
      } else {
        continue;
      }
      out.casters.push_back({gt.matrix, mesh.mesh, aabb});
      // The three bits of `corner` choose the sign on x, y and z. Corner 5 is binary 101 and gives
      // (+1, -1, +1). Transforming all eight corners keeps the world bounds right for rotated
      // objects, where two opposite corners would not be enough.
      for (int corner = 0; corner < 8; ++corner) {
        const Vec3 sign{corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
        const Vec3 w = gt.matrix.transform_point(aabb.center + aabb.half_extents * sign);
        lo = lo.min(w);
        hi = hi.max(w);
      }
    }
  // Without casters no layers are made, and the lights keep their layer count of 0.
  const bool casting = !out.casters.empty();
  // Point and spot layers come first and are the same slots in every view.
  std::vector<ShadowSlot> shared_slots;
  if (casting)
    for (const SharedShadow& s : shared) {
      // Both limits are tested for the whole light before anything is pushed, so a light gets its
      // full set of layers or none. With `continue`, a later light that needs fewer layers can
      // still fit: if two slots were left, a point light would be refused and a spot light taken.
      if (shared_slots.size() + s.views.size() > kMaxSlots || out.layers.size() + s.views.size() > kMaxLayers) {
        p.warn_once("more shadow map layers than " + std::to_string(kMaxSlots) + " a view; further lights cast no shadows");
        continue;
      }
      GpuLight& light = out.lights[s.light];
      // First slot and number of slots. The slot index is the same in every view, because each
      // view's slot list starts with a copy of `shared_slots`.
      light.shadow[0] = static_cast<float>(shared_slots.size());
      light.shadow[1] = static_cast<float>(s.views.size());
      for (const Mat4& m : s.views) {
        // The layer index is read before the push below, so it names the layer that is about to be
        // added. The last field is the far bound of a cascade, which these lights do not have.
        shared_slots.push_back({out.layers.size(), m, s.texel, true, 0});
        out.layers.push_back(m);
      }
    }

  const auto* requests = main.get_resource<PostProcessRequests>();
  for (auto [e, camera, camera3d, projection, gt, info, frustum] :
       main.query<Entity, const window::Camera, const Camera3d, const Projection, const GlobalTransform,
                  const window::CameraTargetInfo, const Frustum>()) {
    // An inactive camera, or one whose target has no valid size yet, gets no view this frame.
    if (!camera.is_active || !info.valid()) continue;
    ExtractedView v;
    v.camera = e;
    v.order = camera.order;
    v.clear = camera.clear_color;
    v.target = info;
    v.viewport = fit_viewport(camera.viewport, info.physical_width, info.physical_height);
    v.view = view_matrix(gt);
    v.projection = projection.matrix();
    v.view_proj = v.projection * v.view;
    v.position = gt.translation();
    if (const auto* persp = std::get_if<PerspectiveProjection>(&projection.value)) {
      v.near = persp->near;
      v.far = persp->far;
      v.fov = persp->fov;
      v.perspective = true;
    } else {
      // `std::get` throws if the variant holds something else, so a third kind of projection would
      // need a branch of its own here. `fov` is left at its default for orthographic cameras.
      const auto& ortho = std::get<OrthographicProjection>(projection.value);
      v.near = ortho.near;
      v.far = ortho.far;
      v.perspective = false;
    }
    // Sample counts are reduced to 1 or 4: a request for 2 or 3 gives 1, and one for 8 gives 4.
    // Pipelines and attachments are keyed by this number.
    v.samples = camera3d.msaa_samples >= 4 ? 4 : 1;
    v.tonemapping = camera3d.tonemapping;
    v.hdr = camera3d.hdr;
    v.fxaa = main.has<Fxaa>(e);
    // Any one of these sends the camera's picture through its own source and destination textures,
    // which `output_system` later copies into the target.
    v.post_processing = camera3d.post_processing || v.fxaa || (requests && requests->any(main, e));
    v.depth_prepass = main.has<DepthPrepass>(e);
    v.normal_prepass = main.has<NormalPrepass>(e);
    if (const auto* b = main.get<Bloom>(e)) v.bloom = *b;
    if (const auto* d = main.get<DepthOfField>(e)) v.dof = *d;
    if (const auto* fog = main.get<DistanceFog>(e)) v.fog = *fog;
    const RenderLayers view_layers = layers_of(e);
    v.ambient = out.ambient;
    // The camera's own ambient light replaces the world's and is not added to it.
    if (const auto* own = main.get<AmbientLight>(e)) v.ambient = ambient_of(*own);
    // This view's lights: those on its layers, at most eight, with the
    // shared slots, then its own cascades.
    std::vector<std::size_t> index_in_view(out.lights.size(), kMaxLights);
    // `kMaxLights` in `index_in_view` means "not in this view", as real indices stay below it. A
    // light cut off by the limit keeps that mark and so gets no cascades either. The list holds
    // directional lights first, then point and spot lights, so the later kinds are the first to be
    // left out.
    for (std::size_t l = 0; l < out.lights.size(); ++l) {
      if (!out.light_layers[l].intersects(view_layers)) continue;
      if (v.lights.size() == kMaxLights) {
        p.warn_once("more than 8 lights on a view; the rest are not drawn");
        break;
      }
      index_in_view[l] = v.lights.size();
      v.lights.push_back(out.lights[l]);
    }
    // The shared slots are copied even for lights that this view does not use, because the slot
    // numbers stored in the lights count from the start of this list.
    v.slots = shared_slots;
    if (casting)
      for (const DirectionalShadow& d : directional) {
        // Cascades are built for a view and a light together, since they follow the camera's own
        // depth range. Two cameras looking at one shadowed sun therefore use two sets of layers.
        if (index_in_view[d.light] == kMaxLights) continue;
        const auto made = cascades(v, d.direction, d.config, lo, hi);
        if (made.empty()) continue;
        // `v.slots` limits one view, while `out.layers` adds up over the shared lights and the
        // views handled so far. A later view can run out of layers although its own slots are
        // nearly empty.
        if (v.slots.size() + made.size() > kMaxSlots || out.layers.size() + made.size() > kMaxLayers) {
          p.warn_once("more shadow map layers than " + std::to_string(kMaxSlots) + " a view; further lights cast no shadows");
          continue;
        }
        // This changes the view's copy and not `out.lights`, because the slots belong to this view
        // alone.
        GpuLight& light = v.lights[index_in_view[d.light]];
        light.shadow[0] = static_cast<float>(v.slots.size());
        light.shadow[1] = static_cast<float>(made.size());
        light.shadow[2] = d.config.overlap_proportion;
        for (const Cascade& c : made) {
          v.slots.push_back({out.layers.size(), c.view_proj, c.texel, false, c.far_bound});
          out.layers.push_back(c.view_proj);
        }
      }
    const ViewCull cull{frustum, view_layers};
    if (materials)
      for (auto [o, mesh, material, ogt] : main.query<Entity, const Mesh3d, const MeshMaterial3d, const GlobalTransform>()) {
        const StandardMaterial* mat = materials->get(material.material);
        if (!mat || !p.meshes.contains(mesh.mesh.id) || !visible_in(main, o, ogt, cull)) continue;
        // The camera looks along -Z in view space, so the sign is turned to make depth grow with
        // distance. An object at view z -5 has depth 5, and with a depth bias of 2 it is sorted as
        // if at 3. The distance is measured to the object's origin, not to its nearest point.
        const float depth = -v.view.transform_point(ogt.translation()).z;
        // A positive bias brings the object towards the camera in the order.
        v.draws.push_back({ogt.matrix, mesh.mesh, *mat, !main.has<NotShadowReceiver>(o), depth - mat->depth_bias});
      }
    if (customs)
      for (auto [o, mesh, material, ogt] : main.query<Entity, const Mesh3d, const CustomMaterial3d, const GlobalTransform>()) {
        const CustomMaterial* cm = customs->get(material.material);
        const auto mod = p.custom.find(material.material.id);
        // Besides its asset, a custom draw needs a prepared module that has not failed. `draw`
        // tests the module again before it uses it.
        if (!cm || mod == p.custom.end() || mod->second.failed || !p.meshes.contains(mesh.mesh.id) ||
            !visible_in(main, o, ogt, cull))
          continue;
        // A custom material is carried as a standard one that holds only its alpha mode, depth
        // bias and culling. Phase sorting, the prepass and the pipeline description can then treat
        // both kinds of draw alike.
        StandardMaterial keys;
        keys.alpha_mode = cm->alpha_mode;
        keys.depth_bias = cm->depth_bias;
        keys.cull_mode = cm->cull_mode;
        const float depth = -v.view.transform_point(ogt.translation()).z;
        v.draws.push_back({ogt.matrix, mesh.mesh, keys, !main.has<NotShadowReceiver>(o), depth - cm->depth_bias,
                           material.material.id, cm->prepass_enabled});
      }
    out.views.push_back(std::move(v));
  }
  // Textures of cameras that are gone.
  std::erase_if(p.cameras, [&](const auto& kv) { return !main.is_alive(kv.first) || !main.has<Camera3d>(kv.first); });
}

// Where each image goes in a material's bind group (0 for "none": the white texture).
using MaterialKey = std::array<std::uint64_t, 5>;

// Mixes the ids one after another, so the same image in another position gives a different sum
// before the next step. Collisions are harmless, since the map still compares whole keys.
struct MaterialKeyHash {
  std::size_t operator()(const MaterialKey& k) const {
    std::size_t h = 0;
    for (std::uint64_t v : k) h = h * 1000003u ^ std::hash<std::uint64_t>{}(v);
    return h;
  }
};

// What a frame's submission draws beyond its uniform bytes: the targets and
// how they load, the pipelines, and the meshes and images by identity and
// generation. With the same key, and no write since into a texture it samples
// or into a target it drew, every target still holds what the frame would
// draw.
struct FrameKey {
  // `words` is the recorded content that gets compared. `alive` holds references to the objects
  // whose addresses stand in it: while they are held, no new object can appear at an old address
  // and pass for the old one.
  std::vector<std::uint64_t> words;
  std::vector<std::shared_ptr<const void>> alive;
  // The textures the frame samples from outside, and the targets it leaves
  // its pictures in (`drawn`); its own intermediate textures are not needed.
  struct Watched {
    gpu::Texture texture;
    bool drawn = false;
  };
  std::vector<Watched> watched;
  // False when something of the frame is not in the key: a pipeline still
  // compiling, outputs that other systems of the frame go on to use, or a
  // pass that draws over what its target held.
  bool complete = true;
  // Counts the shadow and main passes recorded. Zero means that the frame drew nothing, which
  // `draw` treats apart from an ordinary frame.
  std::size_t passes = 0;

  void watch(const gpu::Texture& texture, bool drawn) {
    // A texture is listed once, however many draws use it, and once marked as drawn it stays so.
    // `writes` relies on this when it adds a single write for each drawn texture.
    for (Watched& w : watched)
      if (w.texture.impl == texture.impl) {
        w.drawn = w.drawn || drawn;
        return;
      }
    watched.push_back({texture, drawn});
  }
  // The watched textures' write counts now, and as this frame's submission
  // leaves them; none when one of them is not counted.
  std::optional<std::vector<std::uint64_t>> writes(const gpu::Queue& queue, bool after_drawing) const {
    std::vector<std::uint64_t> out;
    for (const Watched& w : watched) {
      const auto n = gpu::texture_writes(queue, w.texture);
      if (!n) return std::nullopt;
      // A submission is counted as one write to a drawn texture, whatever its number of passes. A
      // target at 7 is expected at 8 afterwards, while a texture that is only sampled is expected
      // to stay at 7.
      out.push_back(*n + (after_drawing && w.drawn ? 1 : 0));
    }
    return out;
  }

  void word(std::uint64_t w) { words.push_back(w); }
  // The bits are kept as they are, so the comparison is exact and without tolerance. Values that
  // compare equal but differ in bits, such as 0.0 and -0.0, just cause a redraw.
  void number(double d) { word(std::bit_cast<std::uint64_t>(d)); }
  void object(std::shared_ptr<const void> impl) {
    // The address has to be read before the pointer is moved into `alive`.
    word(reinterpret_cast<std::uintptr_t>(impl.get()));
    alive.push_back(std::move(impl));
  }
  void attachment(const gpu::RenderPassColorAttachment& a, const gpu::Texture& texture) {
    object(texture.impl);
    word(static_cast<std::uint64_t>(a.load_op));
    for (const double c : {a.clear_value.r, a.clear_value.g, a.clear_value.b, a.clear_value.a}) number(c);
  }
  // Joins the uniform bytes of the views and objects with the recorded words into one block, so
  // that two frames are compared by a single vector comparison. Unused bytes must therefore be the
  // same from frame to frame, which is why the GPU structs are zeroed before they are filled.
  std::vector<std::uint8_t> bytes(std::span<const std::uint8_t> views, std::span<const std::uint8_t> objects) const {
    std::vector<std::uint8_t> out(views.begin(), views.end());
    out.insert(out.end(), objects.begin(), objects.end());
    const auto* w = reinterpret_cast<const std::uint8_t*>(words.data());
    out.insert(out.end(), w, w + words.size() * sizeof(std::uint64_t));
    return out;
  }
};

// Packs a draw's matrix and material into the uniform layout the shaders read. The place of each
// number in its group of four is a contract with the shader code, so both must change together.
// The prepass and the main pass share it.
void fill_object(GpuObject& go, const Draw& d) {
  put_mat(go.model, d.model);
  // Normals take the inverse transpose.
  const Mat4 inverse = d.model.inverse();
  // Swapping the two indices transposes the inverse. A model stretched by 2 along x gives 0.5
  // there, which keeps normals at right angles to the stretched surface.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) go.normal_model[c * 4 + r] = inverse.m[r][c];
  const StandardMaterial& m = d.material;
  const float base[4] = {m.base_color.r, m.base_color.g, m.base_color.b, m.base_color.a};
  const float emissive[4] = {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a};
  const float params[4] = {m.unlit ? 1.0f : 0.0f, m.perceptual_roughness, m.metallic, static_cast<float>(m.alpha_mode.kind)};
  const float params2[4] = {m.alpha_mode.cutoff, m.fog_enabled ? 1.0f : 0.0f, d.receives_shadows ? 1.0f : 0.0f, m.reflectance};
  // The first number tells the shader whether there is a normal map. The second is set whenever
  // back faces can be seen: for a double-sided material, with culling off, or when the front faces
  // are the ones culled.
  const float params3[4] = {m.normal_map_texture.is_null() ? 0.0f : 1.0f,
                            m.double_sided || !m.cull_mode || *m.cull_mode == Face::Front ? 1.0f : 0.0f, 0, 0};
  const float tint[4] = {m.specular_tint.r, m.specular_tint.g, m.specular_tint.b, 1};
  const auto& t = m.uv_transform;
  // The six numbers of the transform are split into a group of four and an offset of two, padded
  // to four.
  const float uv[4] = {t[0], t[1], t[2], t[3]};
  const float offset[4] = {t[4], t[5], 0, 0};
  std::memcpy(go.base_color, base, sizeof base);
  std::memcpy(go.emissive, emissive, sizeof emissive);
  std::memcpy(go.params, params, sizeof params);
  std::memcpy(go.params2, params2, sizeof params2);
  std::memcpy(go.params3, params3, sizeof params3);
  std::memcpy(go.specular_tint, tint, sizeof tint);
  std::memcpy(go.uv_transform, uv, sizeof uv);
  std::memcpy(go.uv_offset, offset, sizeof offset);
  const float params4[4] = {m.clearcoat, m.clearcoat_perceptual_roughness, m.anisotropy_strength, m.anisotropy_rotation};
  // The thickness is in the object's units, scaled by its largest axis.
  const float scale = std::max({Vec3{d.model.m[0][0], d.model.m[0][1], d.model.m[0][2]}.length(),
                                Vec3{d.model.m[1][0], d.model.m[1][1], d.model.m[1][2]}.length(),
                                Vec3{d.model.m[2][0], d.model.m[2][1], d.model.m[2][2]}.length()});
  // With a model scaled by (2, 1, 3), a thickness of 0.1 becomes 0.3.
  const float params5[4] = {m.diffuse_transmission, m.specular_transmission, m.thickness * scale, m.ior};
  // An infinite distance means no attenuation. It is passed as -1, a value no real distance has,
  // so that the shader need not deal with infinity.
  const float attenuation[4] = {m.attenuation_color.r, m.attenuation_color.g, m.attenuation_color.b,
                                std::isfinite(m.attenuation_distance) ? m.attenuation_distance : -1.0f};
  std::memcpy(go.params4, params4, sizeof params4);
  std::memcpy(go.params5, params5, sizeof params5);
  std::memcpy(go.attenuation, attenuation, sizeof attenuation);
}

// Records the whole frame into one encoder while gathering its uniform data in memory and its
// identity in `frame`. Only at the end is it decided whether the recording is submitted or dropped
// because the last frame is still good. Recording before the uniform upload works because the
// commands run at submission. Any error returns before the submission and leaves the frame
// undrawn.
gpu::Result<void> draw(World& render, Pipelines& p, const window::RenderDevice& rd, Extracted& ex) {
  const gpu::Device& device = rd.device;
  const auto* frames = render.get_resource<window::WindowFrames>();
  std::vector<std::size_t> order(ex.views.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Cameras are drawn by their order number, and equal ones by entity index, so the result does
  // not depend on how the query listed them. Only the indices are sorted, as the uniform slots go
  // by the position in `ex.views`.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (ex.views[a].order != ex.views[b].order) return ex.views[a].order < ex.views[b].order;
    return ex.views[a].camera.index < ex.views[b].camera.index;
  });
  // An upper bound, counted before culling: every caster in every layer, and every draw once or,
  // with a prepass, twice. With 10 casters, 4 layers and one view of 20 draws with a prepass, that
  // is 40 + 40 = 80. `put_object` does not check its bounds, so a new pass that draws objects has
  // to be counted here.
  std::size_t objects = ex.casters.size() * ex.layers.size();
  for (const auto& v : ex.views) objects += v.draws.size() * (v.prepass() ? 2 : 1);
  // Rounded up to a multiple of `kStride`, as dynamic offsets must be aligned. With a stride of
  // 256, a size of 1000 would become 1024.
  const std::uint64_t view_stride = (sizeof(GpuView) + kStride - 1) / kStride * kStride;
  // Slots: each view's main pass, each view's tone mapping, each shadow
  // layer, then the views' effect passes.
  std::size_t slots = 2 * ex.views.size() + ex.layers.size();
  // The effects take their slots through `next_slot` while they record, so `effect_slots` must
  // count as many as they use.
  for (const auto& v : ex.views) slots += effect_slots(v);
  // At least one slot is asked for, so that the buffer exists for the bind group even when there
  // is nothing to draw.
  if (auto ok = ensure_buffer(device, p.views, p.view_capacity, std::max<std::size_t>(slots, 1) * view_stride, gpu::BufferUsage::Uniform, "render3d views"); !ok) return ok;
  if (auto ok = ensure_buffer(device, p.objects, p.object_capacity, std::max<std::size_t>(objects, 1) * kStride, gpu::BufferUsage::Uniform, "render3d objects"); !ok) return ok;
  if (auto ok = ensure_shadow_layers(p, device, ex.layers.size()); !ok) return ok;
  std::vector<std::uint8_t> view_bytes(slots * view_stride), object_bytes(objects * kStride);
  // First slot for the effects. With 2 views and 3 layers, the main passes use slots 0 and 1, tone
  // mapping 2 and 3, the layers 4 to 6, and the effects start at 7.
  std::size_t next_slot = 2 * ex.views.size() + ex.layers.size();
  auto& post_views = render.init_resource<PostProcessViews>();
  // Emptied even if nothing is drawn, so that later systems do not pick up last frame's textures
  // or a camera that has gone.
  post_views.views.clear();
  auto& prepass_views = render.init_resource<PrepassViews>();
  prepass_views.views.clear();
  auto& post_targets = p.post_targets;
  post_targets.clear();
  p.fxaa_cameras.clear();

  // The binding covers a single `GpuView`, and each pass moves it with a dynamic offset. It is
  // made after `ensure_buffer`, which may have put a new buffer in place.
  auto view_group = device.create_bind_group({"render3d view", p.view_layout, {{0, gpu::BufferBinding{p.views, 0, sizeof(GpuView)}, {}, {}}}});
  if (!view_group) return std::unexpected(view_group.error());
  auto object_group = device.create_bind_group({"render3d object", p.object_layout, {{0, gpu::BufferBinding{p.objects, 0, sizeof(GpuObject)}, {}, {}}}});
  if (!object_group) return std::unexpected(object_group.error());
  std::unordered_map<MaterialKey, gpu::BindGroup, MaterialKeyHash> texture_groups;
  FrameKey frame;
  // Finds or makes the bind group for a material's five images. The images go into the frame key
  // on every call, before the cache is looked at, because the key has to describe each draw and
  // not just each new group.
  auto texture_group = [&](const StandardMaterial& m) -> gpu::Result<gpu::BindGroup> {
    MaterialKey key{};
    const std::array<Handle<Image>, 5> handles{m.base_color_texture, m.emissive_texture, m.metallic_roughness_texture,
                                               m.normal_map_texture, m.occlusion_texture};
    for (std::size_t i = 0; i < 5; ++i) {
      const auto img = p.images.find(handles[i].id);
      // An image without a GPU copy counts as 0, so materials that lack it share a group, and the
      // group is built with the white texture and a default sampler.
      key[i] = img != p.images.end() ? handles[i].id : 0;
      frame.word(key[i]);
      if (img == p.images.end()) continue;
      frame.word(img->second.generation);
      frame.object(img->second.texture.impl);
      frame.watch(img->second.texture, false);
    }
    if (auto it = texture_groups.find(key); it != texture_groups.end()) return it->second;
    gpu::BindGroupDescriptor gd{"render3d material", p.texture_layout, {}};
    for (std::uint32_t i = 0; i < 5; ++i) {
      const auto img = p.images.find(key[i]);
      const bool have = key[i] != 0 && img != p.images.end();
      auto sampler = sampler_for(p, device, have ? img->second.sampler : ImageSampler{});
      if (!sampler) return std::unexpected(sampler.error());
      auto view = (have ? img->second.texture : p.white).create_view();
      if (!view) return std::unexpected(view.error());
      // Image i uses binding 2i for the texture and 2i + 1 for its sampler. The normal map is the
      // fourth, i = 3, and so takes bindings 6 and 7.
      gd.entries.push_back({2 * i, {}, {}, *view});
      gd.entries.push_back({2 * i + 1, {}, *sampler, {}});
    }
    auto group = device.create_bind_group(gd);
    if (!group) return std::unexpected(group.error());
    texture_groups.emplace(key, *group);
    return *group;
  };

  // A key naming something no one else holds any more can never match again.
  if (std::ranges::any_of(p.kept_alive, [](const auto& kept) { return kept.use_count() == 1; })) {
    p.drawn_key.reset();
    p.kept_alive.clear();
  }
  const auto* cache = render.get_resource<PipelineCache>();
  settle_pipelines(p, cache, true);
  gpu::CommandEncoder encoder = device.create_command_encoder({"render3d"});
  // The targets already met this frame, by identity. The first camera on a target may clear it,
  // and later ones draw on top.
  std::unordered_set<const void*> cleared;
  std::vector<gpu::Texture> drawn_textures;
  std::size_t object_at = 0;
  std::uint64_t draws = 0;
  // Copies the data into the next free place and returns the byte offset of that place. With a
  // stride of 256, the third object would get offset 512.
  auto put_object = [&](const GpuObject& go) {
    std::memcpy(object_bytes.data() + object_at * kStride, &go, sizeof go);
    return static_cast<std::uint32_t>(object_at++ * kStride);
  };
  // Sets group 1 and the mesh's buffers, and draws. The pipeline and the other groups must have
  // been set by the caller. The mesh enters the frame key here, so shadow, prepass and main draws
  // are covered alike.
  auto draw_mesh = [&](gpu::RenderPassEncoder& pass, const GpuMesh& mesh, std::uint32_t object_offset) {
    frame.object(mesh.vertices.impl);
    frame.word(mesh.generation);
    pass.set_bind_group(1, *object_group, std::span<const std::uint32_t>(&object_offset, 1));
    pass.set_vertex_buffer(0, mesh.vertices);
    pass.set_index_buffer(mesh.indices, gpu::IndexFormat::Uint32);
    pass.draw_indexed(mesh.index_count);
  };
  // Every shadow layer drawn this frame, each from its light's view.
  for (std::size_t layer = 0; layer < ex.layers.size(); ++layer) {
    // Only the matrix is filled in for a layer. The rest of the view stays zero.
    GpuView light{};
    put_mat(light.view_proj, ex.layers[layer]);
    const std::size_t slot = 2 * ex.views.size() + layer;
    std::memcpy(view_bytes.data() + slot * view_stride, &light, sizeof light);
    gpu::TextureViewDescriptor lvd;
    // A view of one layer as a plain 2D texture, because a pass renders into one layer of the
    // array at a time.
    lvd.dimension = gpu::TextureViewDimension::D2;
    lvd.base_array_layer = static_cast<std::uint32_t>(layer);
    lvd.array_layer_count = 1;
    auto map_view = p.shadow_map.create_view(lvd);
    if (!map_view) return std::unexpected(map_view.error());
    // There is no colour attachment, as a shadow layer holds nothing but depth.
    gpu::RenderPassEncoder pass = encoder.begin_render_pass({"render3d shadow", {}, gpu::RenderPassDepthStencilAttachment{*map_view}});
    frame.object(p.shadow_map.impl);
    ++frame.passes;
    pass.set_pipeline(p.shadow_pipeline);
    const auto light_offset = static_cast<std::uint32_t>(slot * view_stride);
    pass.set_bind_group(0, *view_group, std::span<const std::uint32_t>(&light_offset, 1));
    // Only the casters inside this layer's light view.
    const Frustum frustum = Frustum::from_view_projection(ex.layers[layer]);
    for (const Caster& c : ex.casters) {
      const auto mesh = p.meshes.find(c.mesh.id);
      if (mesh == p.meshes.end() || !frustum.intersects_obb(c.bounds, c.model)) continue;
      // Casters need no material data, so only the model matrix is set. A masked caster thus
      // throws the shadow of its whole mesh.
      GpuObject go{};
      put_mat(go.model, c.model);
      draw_mesh(pass, mesh->second, put_object(go));
    }
    pass.end();
  }
  for (std::size_t i : order) {
    ExtractedView& v = ex.views[i];
    gpu::Texture target = v.target.texture;
    // A window's frame is used only if the camera has no texture of its own. While the frames are
    // held there is no window target, and the view is skipped below.
    if (!target.impl && frames && !frames->held)
      if (auto it = frames->frames.find(v.target.window); it != frames->frames.end()) target = it->second;
    if (!target.impl) continue;
    // Only texture targets are listed, not window frames. The list goes to `parts->submit` at the
    // end.
    if (v.target.texture.impl) drawn_textures.push_back(v.target.texture);

    GpuView gv{};
    put_mat(gv.view_proj, v.view_proj);
    const float cam[4] = {v.position.x, v.position.y, v.position.z, 1};
    std::memcpy(gv.camera_position, cam, sizeof cam);
    const float amb[4] = {v.ambient.r, v.ambient.g, v.ambient.b, 1};
    std::memcpy(gv.ambient, amb, sizeof amb);
    if (v.fog) {
      const float fc[4] = {v.fog->color.r, v.fog->color.g, v.fog->color.b, 1};
      std::memcpy(gv.fog_color, fc, sizeof fc);
      gv.fog[0] = v.fog->start;
      gv.fog[1] = v.fog->end;
      gv.fog[2] = 1;
    }
    // A target whose format is not sRGB does not encode on write, so this flag asks the shader to
    // do it.
    gv.fog[3] = is_srgb(target.format()) ? 0.0f : 1.0f;
    gv.counts[0] = static_cast<float>(v.lights.size());
    gv.counts[1] = static_cast<float>(v.tonemapping);
    gv.counts[2] = static_cast<float>(target.width());
    gv.counts[3] = static_cast<float>(target.height());
    // The dot product of this row with a world position gives its view-space z, so the shader can
    // get it without the whole view matrix. The rows copied below give clip x, y and w in the same
    // way.
    const Vec4 z = v.view.row(2);
    const float view_z[4] = {z.x, z.y, z.z, z.w};
    std::memcpy(gv.view_z, view_z, sizeof view_z);
    for (auto [row, out] : {std::pair{0, gv.clip_x}, std::pair{1, gv.clip_y}, std::pair{3, gv.clip_w}}) {
      const Vec4 r = v.view_proj.row(row);
      const float values[4] = {r.x, r.y, r.z, r.w};
      std::memcpy(out, values, sizeof values);
    }
    // The arrays in `gv` have a fixed size. The extraction keeps the lights within `kMaxLights`
    // and the slots within `kMaxSlots`, so these loops need no check.
    for (std::size_t l = 0; l < v.lights.size(); ++l) gv.lights[l] = v.lights[l];
    for (std::size_t s = 0; s < v.slots.size(); ++s) {
      put_mat(gv.slots[s].view_proj, v.slots[s].view_proj);
      const float info[4] = {static_cast<float>(v.slots[s].layer), v.slots[s].texel, v.slots[s].perspective ? 1.0f : 0.0f,
                             v.slots[s].far_bound};
      std::memcpy(gv.slots[s].info, info, sizeof info);
    }
    const bool picture = v.picture();
    if (picture) {
      // The main pass writes linear light; tone mapping and encoding come after.
      std::memcpy(view_bytes.data() + (ex.views.size() + i) * view_stride, &gv, sizeof gv);
      // The copy for tone mapping is taken before these two are zeroed. The other way round, the
      // last step would lose both the tone mapping choice and the encoding flag.
      gv.counts[1] = 0;
      gv.fog[3] = 0;
    }
    std::memcpy(view_bytes.data() + i * view_stride, &gv, sizeof gv);
    const auto view_offset = static_cast<std::uint32_t>(i * view_stride);
    // The camera's own textures: its HDR picture, the slot's pair, the
    // bloom chain and the prepass outputs.
    Pipelines::CameraTextures* own = nullptr;
    // `own` stays null for a camera that draws straight into its target, and the later uses depend
    // on the same three conditions.
    if (picture || v.post_processing || v.prepass()) {
      auto made = camera_textures(p, device, v, target);
      if (!made) return std::unexpected(made.error());
      own = *made;
    }
    const gpu::TextureFormat color_format = picture ? gpu::TextureFormat::Rgba16Float : target.format();

    // Opaque and masked first (nearest first), then transmissive and
    // transparent ones, each back to front.
    std::stable_sort(v.draws.begin(), v.draws.end(), [](const Draw& a, const Draw& b) {
      // The stable sort keeps equal draws in the order they were extracted. Draws at 3 and 7 come
      // out as 3, 7 when opaque, so that near ones hide far ones early, and as 7, 3 when blended,
      // so that near ones lie over far ones.
      const int pa = phase_of(a), pb = phase_of(b);
      if (pa != pb) return pa < pb;
      return pa > 0 ? a.sort > b.sort : a.sort < b.sort;
    });

    // Prepass and post-processing outputs are read by other systems.
    if (v.prepass() || v.post_processing) frame.complete = false;
    if (v.prepass()) {
      // Depth and world normals of what writes depth, single-sampled.
      auto normal_view = own->normal.create_view();
      if (!normal_view) return std::unexpected(normal_view.error());
      auto depth_view = own->depth.create_view();
      if (!depth_view) return std::unexpected(depth_view.error());
      gpu::RenderPassColorAttachment color{*normal_view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 0}};
      gpu::RenderPassEncoder pass = encoder.begin_render_pass({"render3d prepass", {color}, gpu::RenderPassDepthStencilAttachment{*depth_view}});
      limit_to_viewport(pass, v);
      pass.set_bind_group(0, *view_group, std::span<const std::uint32_t>(&view_offset, 1));
      auto maps = view_group3(p, device, nullptr);
      if (!maps) return std::unexpected(maps.error());
      pass.set_bind_group(3, *maps);
      for (const Draw& d : v.draws) {
        // Blended draws write no depth and stay out. A custom material can also opt out through
        // `prepass_enabled`.
        if (is_transparent(d.material.alpha_mode.kind) || (d.custom && !d.prepass)) continue;
        const auto mesh = p.meshes.find(d.mesh.id);
        if (mesh == p.meshes.end()) continue;
        auto pipeline = prepass_pipeline_for(p, device, d.material);
        if (!pipeline) return std::unexpected(pipeline.error());
        // Custom materials draw their shape with the standard vertex stage and no maps.
        StandardMaterial m = d.material;
        if (d.custom) m = StandardMaterial{};
        auto group = texture_group(m);
        if (!group) return std::unexpected(group.error());
        GpuObject go{};
        Draw shape = d;
        shape.material = m;
        // The culling is put back after the custom material's data was replaced by defaults, so
        // that the two-sided flag from `fill_object` agrees with the pipeline.
        shape.material.cull_mode = d.material.cull_mode;
        fill_object(go, shape);
        pass.set_pipeline(*pipeline);
        pass.set_bind_group(2, *group);
        draw_mesh(pass, mesh->second, put_object(go));
      }
      pass.end();
      // The depth is handed on also when depth of field is on. An output that was not asked for is
      // left as an empty texture.
      prepass_views.views.push_back({v.camera, v.depth_prepass || v.dof ? own->depth : gpu::Texture{},
                                     v.normal_prepass ? own->normal : gpu::Texture{}});
    }

    // Cameras with the same target size, sample count and format share one set of attachments.
    // They can do so because the views are recorded one after another and do not need each other's
    // depth.
    const auto key = std::make_tuple(target.width(), target.height(), v.samples, static_cast<int>(color_format));
    auto& att = p.attachments[key];
    if (!att.depth.impl) {
      gpu::TextureDescriptor dd;
      dd.label = "render3d depth";
      dd.size = {target.width(), target.height(), 1};
      dd.format = gpu::TextureFormat::Depth32Float;
      dd.sample_count = v.samples;
      dd.usage = gpu::TextureUsage::RenderAttachment;
      auto depth = device.create_texture(dd);
      if (!depth) return std::unexpected(depth.error());
      att.depth = *depth;
      // The descriptor is reused with the size, samples and usage of the depth texture, as the
      // attachments of a pass must agree on them. Without multisampling `att.color` stays empty.
      if (v.samples > 1) {
        dd.label = "render3d multisampled colour";
        dd.format = color_format;
        auto color = device.create_texture(dd);
        if (!color) return std::unexpected(color.error());
        att.color = *color;
      }
    }
    // The first place the picture goes: the HDR texture if effects or tone mapping follow, else
    // the post-processing source, else the target itself.
    auto target_view = (picture ? own->hdr : v.post_processing ? own->source : target).create_view();
    if (!target_view) return std::unexpected(target_view.error());
    auto depth_view = att.depth.create_view();
    if (!depth_view) return std::unexpected(depth_view.error());
    gpu::RenderPassColorAttachment color{*target_view, {}, gpu::LoadOp::Load, gpu::StoreOp::Store, {}};
    // With multisampling the draws go to the shared multisampled texture, and the view chosen
    // above receives the resolved result.
    if (v.samples > 1) {
      auto msaa_view = att.color.create_view();
      if (!msaa_view) return std::unexpected(msaa_view.error());
      color.view = *msaa_view;
      color.resolve_target = *target_view;
      // The multisampled colour starts from the clear colour, not from what the target holds.
      color.load_op = gpu::LoadOp::Clear;
      color.clear_value = v.clear.kind == window::ClearColorConfig::Kind::Custom ? v.clear.color : ex.default_clear;
    }
    // The insertion comes first in the condition and so happens whatever the clear setting is. A
    // first camera set to `None` still marks the target, and a later camera on it will not clear
    // it.
    if (cleared.insert(target.impl.get()).second && v.clear.kind != window::ClearColorConfig::Kind::None) {
      color.load_op = gpu::LoadOp::Clear;
      color.clear_value = v.clear.kind == window::ClearColorConfig::Kind::Custom ? v.clear.color : ex.default_clear;
    }
    if (own && (picture || v.post_processing) && color.load_op == gpu::LoadOp::Load) {
      // A picture of the camera's own starts empty: it replaces the target.
      color.load_op = gpu::LoadOp::Clear;
      color.clear_value = {0, 0, 0, 0};
    }
    // Transmissive draws see a copy of the opaque picture: the pass stops
    // before them, the picture is copied and the pass goes on.
    const gpu::Texture& picture_texture = picture ? own->hdr : v.post_processing ? own->source : target;
    bool transmissive = std::any_of(v.draws.begin(), v.draws.end(), [](const Draw& d) { return phase_of(d) == 1; });
    // The copy is made from this texture, so it needs the `CopySrc` usage. Without it the
    // transmissive objects are still drawn, but in the one main pass and with no picture behind
    // them.
    if (transmissive && !(picture_texture.usage() & gpu::TextureUsage::CopySrc)) {
      p.warn_once("a target that cannot be copied from shows nothing through transmissive materials");
      transmissive = false;
    }
    auto maps = view_group3(p, device, nullptr);
    if (!maps) return std::unexpected(maps.error());
    // A pass that loads its target draws over what it held, which a kept frame would not.
    if (color.load_op != gpu::LoadOp::Clear) frame.complete = false;
    frame.attachment(color, picture ? own->hdr : v.post_processing ? own->source : target);
    frame.watch(target, true);
    frame.object(att.depth.impl);
    frame.object(att.color.impl);
    // The viewport is set on the pass and is not in the uniform bytes, so the key would miss a
    // change of it without these numbers.
    if (v.viewport)
      for (const double d : {double(v.viewport->x), double(v.viewport->y), double(v.viewport->width),
                             double(v.viewport->height), double(v.viewport->min_depth), double(v.viewport->max_depth)})
        frame.number(d);
    frame.word(v.samples);
    // The attachment recorded above is then the HDR texture, so the target that tone mapping
    // writes to has to be named as well.
    if (picture) frame.object(target.impl);
    ++frame.passes;
    // Held in an optional because the transmissive step ends this pass and puts a new one in its
    // place.
    std::optional<gpu::RenderPassEncoder> main_pass;
    main_pass.emplace(encoder.begin_render_pass({"render3d main", {color}, gpu::RenderPassDepthStencilAttachment{*depth_view}}));
    limit_to_viewport(*main_pass, v);
    main_pass->set_bind_group(0, *view_group, std::span<const std::uint32_t>(&view_offset, 1));
    main_pass->set_bind_group(3, *maps);
    bool writes_depth = false;
    for (const Draw& d : v.draws) writes_depth = writes_depth || !is_transparent(d.material.alpha_mode.kind);
    bool copied = false;
    for (const Draw& d : v.draws) {
      // The draws are sorted by phase, so this is reached once, at the first transmissive draw,
      // with all opaque and masked ones already recorded. Transparent draws come later and stay in
      // the new pass.
      if (transmissive && !copied && phase_of(d) >= 1) {
        main_pass->end();
        main_pass.reset();
        auto& through = p.cameras[v.camera].transmission;
        // The copy texture is kept for each camera and made anew only when the picture's size or
        // format changes.
        if (!through.impl || through.width() != picture_texture.width() || through.height() != picture_texture.height() ||
            through.format() != picture_texture.format()) {
          auto made = color_texture(device, picture_texture.width(), picture_texture.height(), picture_texture.format(),
                                    "render3d transmission");
          if (!made) return std::unexpected(made.error());
          through = *made;
        }
        // A copy cannot be recorded inside a render pass, which is why the pass was ended first.
        // With multisampling, ending it also resolved the samples into the texture that is copied
        // here.
        encoder.copy_texture_to_texture({picture_texture}, {through}, {picture_texture.width(), picture_texture.height(), 1});
        auto through_maps = view_group3(p, device, &through);
        if (!through_maps) return std::unexpected(through_maps.error());
        gpu::RenderPassColorAttachment again = color;
        // Colour and depth are both loaded, so the opaque picture stays and still hides what lies
        // behind it. Clearing either one would lose that.
        again.load_op = gpu::LoadOp::Load;
        gpu::RenderPassDepthStencilAttachment depth_again{*depth_view};
        depth_again.depth_load_op = gpu::LoadOp::Load;
        main_pass.emplace(encoder.begin_render_pass({"render3d transmissive", {again}, depth_again}));
        limit_to_viewport(*main_pass, v);
        // A new pass starts without bindings, so the view group and group 3 are set again, the
        // latter now with the copied picture.
        main_pass->set_bind_group(0, *view_group, std::span<const std::uint32_t>(&view_offset, 1));
        main_pass->set_bind_group(3, *through_maps);
        copied = true;
      }
      gpu::RenderPassEncoder& pass = *main_pass;
      const auto mesh = p.meshes.find(d.mesh.id);
      if (mesh == p.meshes.end()) continue;
      gpu::RenderPipeline pipeline;
      gpu::BindGroup group;
      if (d.custom) {
        const auto mit = p.custom.find(d.custom);
        if (mit == p.custom.end() || mit->second.failed) continue;
        CustomModule& mod = mit->second;
        // One pipeline for each colour format and sample count, within the module of one material.
        // The lookup creates an empty entry at first use.
        CustomPipeline& cp = mod.pipelines[{static_cast<int>(color_format), v.samples}];
        if (cp.failed) continue;
        if (!cp.ready.impl) {
          // The object is left out until its pipeline is ready. The frame is marked incomplete so
          // that it is not kept, and a later frame gets to draw the object.
          frame.complete = false;
          if (!cp.pending)
            cp.pending = device.create_render_pipeline_async(describe(mod.layout, mod.vs ? *mod.vs : p.vs, mod.fs,
                                                                      color_format, v.samples, d.material, mod.path,
                                                                      true, 5));
          continue;
        }
        // The group is built at the first draw that needs it and then reused.
        if (!mod.group) {
          gpu::BindGroupDescriptor gd{mod.path, mod.group_layout, {{0, gpu::BufferBinding{mod.uniform, 0, {}}, {}, {}}}};
          for (std::uint32_t t = 0; t < mod.textures.size(); ++t) {
            const auto img = p.images.find(mod.textures[t].id);
            const gpu::Texture& tex = img == p.images.end() ? p.white : img->second.texture;
            auto sampler = sampler_for(p, device, img == p.images.end() ? ImageSampler{} : img->second.sampler);
            if (!sampler) return std::unexpected(sampler.error());
            auto tv = tex.create_view();
            if (!tv) return std::unexpected(tv.error());
            // Binding 0 is the uniform buffer, so texture t takes 1 + 2t and its sampler 2 + 2t:
            // the second texture has bindings 3 and 4.
            gd.entries.push_back({1 + 2 * t, {}, {}, *tv});
            gd.entries.push_back({2 + 2 * t, {}, *sampler, {}});
          }
          auto made = device.create_bind_group(gd);
          if (!made) return std::unexpected(made.error());
          mod.group = *made;
        }
        pipeline = cp.ready;
        group = *mod.group;
        frame.word(d.custom);
        frame.word(mod.generation);
        // The group's identity stands for the textures bound in it, and watching them below
        // catches a later write into one of them.
        frame.object(mod.group->impl);
        for (const Handle<Image> h : mod.textures)
          if (const auto img = p.images.find(h.id); img != p.images.end()) frame.watch(img->second.texture, false);
      } else {
        // True for a draw that needs no mask, emissive map, vertex colours, fog or tone mapping,
        // and so can use a simpler pipeline. With an HDR picture tone mapping happens later, so it
        // does not count against the draw.
        const bool plain_unlit = d.material.unlit && d.material.alpha_mode.kind != AlphaModeKind::Mask &&
                                 d.material.emissive_texture.is_null() && !mesh->second.has_colors &&
                                 (!v.fog || !d.material.fog_enabled) &&
                                 (picture || v.tonemapping == Tonemapping::None);
        auto made = pipeline_for(p, device, color_format, v.samples, d.material, plain_unlit,
                                 writes_depth || !is_transparent(d.material.alpha_mode.kind));
        if (!made) return std::unexpected(made.error());
        auto tg = texture_group(d.material);
        if (!tg) return std::unexpected(tg.error());
        pipeline = *made;
        group = *tg;
      }
      GpuObject go{};
      fill_object(go, d);
      // Pipeline state such as blending and culling is not in the uniform bytes. The pipeline's
      // identity stands for it in the key.
      frame.object(pipeline.impl);
      pass.set_pipeline(pipeline);
      pass.set_bind_group(2, group);
      draw_mesh(pass, mesh->second, put_object(go));
      ++draws;
    }
    main_pass->end();
    if (picture) {
      // These are local handles, so the effects can change which texture holds the picture without
      // altering the camera's own set. Depth of field comes first, then bloom, and tone mapping
      // last, as the effects work on linear light.
      gpu::Texture pic = own->hdr, spare = own->hdr2;
      if (v.dof)
        if (auto ok = depth_of_field(encoder, p, device, v, pic, spare, own->depth, *view_group, view_bytes, view_stride, next_slot); !ok)
          return ok;
      if (v.bloom)
        if (auto ok = bloom(encoder, p, device, v, pic, own->bloom, *view_group, view_bytes, view_stride, next_slot); !ok)
          return ok;
      const gpu::Texture& out = v.post_processing ? own->source : target;
      // The second block of view slots holds the data with the real tone mapping and encoding
      // values.
      const auto offset = static_cast<std::uint32_t>((ex.views.size() + i) * view_stride);
      if (auto ok = full_frame(encoder, p, device, pic, out, *view_group, offset); !ok) return ok;
    }
    if (v.post_processing) {
      const PrepassViews::View* pre = prepass_views.find(v.camera);
      // Hands the picture on to the post-processing systems. The real target is kept apart in
      // `post_targets`, where `output_system` looks it up by camera.
      post_views.views.push_back({v.camera, own->source, own->destination, pre ? pre->depth : gpu::Texture{},
                                  pre ? pre->normal : gpu::Texture{}});
      post_targets[v.camera] = target;
      if (v.fxaa) p.fxaa_cameras.insert(v.camera);
    }
  }
  auto& stats = render.init_resource<RenderStats>();
  stats.gpu_meshes = p.meshes.size();
  stats.gpu_images = p.images.size();
  std::optional<std::vector<std::uint8_t>> key;
  // An incomplete frame has no key. It cannot be matched with the last one and is not remembered
  // for the next.
  if (frame.complete && frame.passes > 0) key = frame.bytes(view_bytes, object_bytes);
  // A frame the same as the last one drawn, with nothing written since into
  // what it samples or draws, is not drawn again: its targets still hold its
  // pixels. Drawn in parts with the interface (`window::FrameParts`), the
  // whole frame is kept or drawn; when it is drawn, targets that still hold
  // what this frame would draw (textures no part wrote) are left so.
  auto* parts = render.get_resource<window::FrameParts>();
  const bool in_parts = parts && parts->holding();
  // A frame with a key counts as unchanged if the key equals the last one. A frame without a key
  // counts as unchanged only if it drew nothing, and the last one drew nothing either.
  const bool kept_whole =
      in_parts && parts->keep(rd.queue, key ? p.drawn_key == key : frame.passes == 0 && p.drew_nothing);
  // The write counts are asked for only after the keys matched. No value here means "draw",
  // whether the keys differ or a texture is not counted.
  const auto now = !kept_whole && key && p.drawn_key == key ? frame.writes(rd.queue, false) : std::nullopt;
  if (kept_whole || (now && now == p.writes_after_draw)) {
    settle_pipelines(p, cache, false);
    // The recorded commands are dropped unsubmitted, and nothing has been uploaded yet, so the
    // buffers still hold the bytes of the last drawn frame.
    ++stats.frames_kept;
    return {};
  }
  // A frame that draws nothing leaves the targets as the last one drew them.
  if (frame.passes > 0) p.drawn_key.reset();
  p.drew_nothing = frame.passes == 0;
  // The upload must come before the submission, as the recorded passes read these buffers when
  // they run. For a frame with passes the old key is already gone, so an error from here on cannot
  // leave a key that matches a frame never finished.
  if (!view_bytes.empty())
    if (auto w = rd.queue.write_buffer(p.views, 0, view_bytes); !w) return w;
  if (!object_bytes.empty())
    if (auto w = rd.queue.write_buffer(p.objects, 0, object_bytes); !w) return w;
  auto commands = encoder.finish();
  if (!commands) return std::unexpected(commands.error());
  // Read before submitting, so a texture written meanwhile by another thread
  // makes the counts differ from what this frame accounts for.
  auto writes = key ? frame.writes(rd.queue, true) : std::nullopt;
  if (in_parts)
    parts->submit(rd.queue, std::move(*commands), drawn_textures);
  else
    rd.queue.submit({*commands});
  // The frame is remembered only if every watched texture has a write count. Otherwise the next
  // frame is drawn in any case.
  if (key && writes) {
    p.drawn_key = std::move(key);
    p.kept_alive = std::move(frame.alive);
    p.writes_after_draw = std::move(writes);
  }
  settle_pipelines(p, cache, false);
  stats.views = ex.views.size();
  stats.draws = draws;
  stats.shadow_layers = ex.layers.size();
  return {};
}

// Runs the setup itself if the extraction has not done so, under the same `failed` latch. An error
// from `draw` is logged but does not set the latch, so the next frame tries again.
void draw_system(World& render) {
  const auto* rd = render.get_resource<window::RenderDevice>();
  auto* ex = render.get_resource<Extracted>();
  if (!rd || !ex) return;
  Pipelines& p = render.init_resource<Pipelines>();
  if (p.failed) return;
  if (!p.vs.impl) {
    if (auto ok = init(p, *rd); !ok) {
      p.failed = true;
      ecs::log::error("render3d: " + ok.error().message);
      return;
    }
  }
  if (auto ok = draw(render, p, *rd, *ex); !ok) ecs::log::error("render3d: " + ok.error().message);
}

// The FXAA effect, in the post-processing set.
void fxaa_system(World& render) {
  const auto* rd = render.get_resource<window::RenderDevice>();
  auto* views = render.get_resource<PostProcessViews>();
  auto* p = render.get_resource<Pipelines>();
  // Does nothing when no camera drawn this frame asked for FXAA. `draw` fills that set, so this
  // system depends on running after the main pass.
  if (!rd || !views || !p || p->fxaa_cameras.empty()) return;
  gpu::CommandEncoder encoder = rd->device.create_command_encoder({"render3d fxaa"});
  for (auto& v : views->views) {
    if (!p->fxaa_cameras.contains(v.camera)) continue;
    if (auto ok = full_frame(encoder, *p, rd->device, v.source, v.destination, p->blit_view_group, 0, &p->fxaa_fs); !ok) {
      ecs::log::error("render3d: fxaa: " + ok.error().message);
      return;
    }
    // The smoothed picture was written to the destination. The swap makes it the source, which is
    // what the next effect and `output_system` read.
    v.swap();
  }
  auto commands = encoder.finish();
  if (!commands) return ecs::log::error("render3d: fxaa: " + commands.error().message);
  rd->queue.submit({*commands});
}

// After the post-processing set: each post-processed view's last picture
// into its camera's target.
void output_system(World& render) {
  const auto* rd = render.get_resource<window::RenderDevice>();
  auto* views = render.get_resource<PostProcessViews>();
  auto* p = render.get_resource<Pipelines>();
  if (!rd || !views || !p || views->views.empty()) return;
  gpu::CommandEncoder encoder = rd->device.create_command_encoder({"render3d view output"});
  for (const auto& v : views->views) {
    const auto target = p->post_targets.find(v.camera);
    // A view is passed over if `draw` noted no target for its camera or if it has no picture.
    if (target == p->post_targets.end() || !v.source.impl) continue;
    // Unlike the FXAA call, this names no fragment shader, so the pass uses the default of
    // `full_frame`.
    if (auto ok = full_frame(encoder, *p, rd->device, v.source, target->second, p->blit_view_group, 0); !ok) {
      ecs::log::error("render3d: " + ok.error().message);
      return;
    }
  }
  auto commands = encoder.finish();
  if (!commands) return ecs::log::error("render3d: " + commands.error().message);
  rd->queue.submit({*commands});
}

}  // namespace

// Without a render sub-app nothing is registered, so an app that does not render can call this
// too.
void add_render(ecs::App& app) {
  ecs::SubApp* render = ecs::render_app(app);
  if (!render) return;
  render->add_systems(ecs::ExtractSchedule, ecs::system("render3d::extract", extract_system));
  render->add_systems(ecs::Core3d, ecs::system("render3d::main_pass", draw_system).in_set(ecs::Core3dSet::main_pass()));
  // The output set is ordered after post-processing, so the effects have made their last swap
  // before the picture is copied into the target.
  render->configure_sets(ecs::Core3d, ecs::SetConfigs(Render3dSystems::view_output()).after(ecs::Core3dSet::post_process()));
  render->add_systems(ecs::Core3d, ecs::system("render3d::view_output", output_system).in_set(Render3dSystems::view_output()));
  render->add_systems(ecs::Core3d, ecs::system("render3d::fxaa", fxaa_system).in_set(ecs::Core3dSet::post_process()));
}

}  // namespace render3d::detail
