// The standard material, drawn forward: unlit or lit by the ambient light and
// up to eight directional, point and spot lights (GGX specular with
// Smith-GGX correlated visibility and Schlick Fresnel from reflectance and
// metallic, anisotropic along the tangent when asked, Burley diffuse, energy
// compensation from an analytic split-sum fit, a clear coat lobe, diffuse
// transmission to the far side), its maps, shadows from an array of shadow map layers, then distance
// fog and the alpha mode's output for the blend state its pipeline carries.

// Sections between "// module NAME" and "// end module" are also the
// modules custom materials import by NAME (render3d::shadows imports
// render3d::view).

// module render3d::view
struct Light {
  position: vec4<f32>,   // xyz; w: 0 directional, 1 point, 2 spot
  direction: vec4<f32>,  // xyz the direction the light travels; w range
  color: vec4<f32>,      // linear rgb already scaled by intensity and exposure
  cone: vec4<f32>,       // cos inner, cos outer
  shadow: vec4<f32>,     // first slot, slot count (0: no shadows), cascade overlap
  bias: vec4<f32>,       // depth bias (world units towards the light), normal bias (texels)
}

// One layer of the shadow map array and the light view that drew it.
struct Slot {
  view_proj: mat4x4<f32>,
  info: vec4<f32>,       // layer, texel size in world units (per unit of distance when perspective), perspective, cascade far bound
}

struct View {
  view_proj: mat4x4<f32>,
  camera_position: vec4<f32>,
  ambient: vec4<f32>,
  fog_color: vec4<f32>,
  fog: vec4<f32>,        // start, end, on, encode sRGB
  counts: vec4<f32>,     // light count, tone mapper, target width and height in pixels
  view_z: vec4<f32>,     // the view matrix's third row: view-space z of a world point
  // Rows x, y and w of view_proj, for fragments that project points (the
  // matrix itself is slow to read per fragment on some drivers).
  clip_x: vec4<f32>,
  clip_y: vec4<f32>,
  clip_w: vec4<f32>,
  lights: array<Light, 8>,
  slots: array<Slot, 24>,
}


@group(0) @binding(0) var<uniform> view: View;
// end module

// module render3d::mesh
struct Object {
  model: mat4x4<f32>,
  normal_model: mat4x4<f32>,
  base_color: vec4<f32>,
  emissive: vec4<f32>,
  params: vec4<f32>,     // unlit, perceptual roughness, metallic, alpha mode
  params2: vec4<f32>,    // cutoff, fog enabled, receives shadows, reflectance
  params3: vec4<f32>,    // has a normal map, flips back faces
  specular_tint: vec4<f32>,
  uv_transform: vec4<f32>,  // uv' = (x y; z w) uv + uv_offset
  uv_offset: vec4<f32>,
  params4: vec4<f32>,    // clear coat, its perceptual roughness, anisotropy strength, anisotropy rotation
  params5: vec4<f32>,    // diffuse transmission, specular transmission, thickness (world units), index of refraction
  attenuation: vec4<f32>,  // colour, distance (below 0: none)
}


@group(1) @binding(0) var<uniform> object: Object;
// end module

@group(2) @binding(0) var base_texture: texture_2d<f32>;
@group(2) @binding(1) var base_sampler: sampler;
@group(2) @binding(2) var emissive_texture: texture_2d<f32>;
@group(2) @binding(3) var emissive_sampler: sampler;
@group(2) @binding(4) var metallic_roughness_texture: texture_2d<f32>;
@group(2) @binding(5) var metallic_roughness_sampler: sampler;
@group(2) @binding(6) var normal_texture: texture_2d<f32>;
@group(2) @binding(7) var normal_sampler: sampler;
@group(2) @binding(8) var occlusion_texture: texture_2d<f32>;
@group(2) @binding(9) var occlusion_sampler: sampler;

// module render3d::shadows
@group(3) @binding(0) var shadow_map: texture_depth_2d_array;
@group(3) @binding(1) var shadow_sampler: sampler_comparison;
// The view's opaque picture, for transmissive materials.
@group(3) @binding(2) var transmission_texture: texture_2d<f32>;
@group(3) @binding(3) var transmission_sampler: sampler;


// One layer's shadow test: 1 lit, 0 shadowed. The point moves towards the
// light by the depth bias and along the normal by the normal bias in texels
// of that layer.
fn sample_slot(s: i32, p: vec3<f32>, n: vec3<f32>, l: vec3<f32>, light: Light, distance_to_light: f32) -> f32 {
  let slot = view.slots[s];
  var texel = slot.info.y;
  if (slot.info.z > 0.5) {
    texel = texel * distance_to_light;
  }
  let q = p + n * (light.bias.y * texel) + l * light.bias.x;
  let c = slot.view_proj * vec4<f32>(q, 1.0);
  if (c.w <= 0.0) {
    return 1.0;
  }
  let ndc = c.xyz / c.w;
  let uv = vec2<f32>(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || ndc.z > 1.0 || ndc.z < 0.0) {
    return 1.0;
  }
  return textureSampleCompareLevel(shadow_map, shadow_sampler, uv, i32(slot.info.x + 0.5), ndc.z);
}

// A light's shadow at p: the cascade that covers the view depth (blended
// with the next one over their overlap), the cube face of a point light, or
// a spot light's one layer.
fn light_shadow(index: i32, p: vec3<f32>, n: vec3<f32>, l: vec3<f32>, distance_to_light: f32) -> f32 {
  let light = view.lights[index];
  let count = i32(light.shadow.y + 0.5);
  if (count == 0) {
    return 1.0;
  }
  let first = i32(light.shadow.x + 0.5);
  if (light.position.w < 0.5) {
    let depth = -(dot(view.view_z.xyz, p) + view.view_z.w);
    var c = 0;
    loop {
      if (c >= count) {
        break;
      }
      if (depth < view.slots[first + c].info.w) {
        break;
      }
      c = c + 1;
    }
    if (c >= count) {
      return 1.0;
    }
    var s = sample_slot(first + c, p, n, l, light, distance_to_light);
    if (c + 1 < count) {
      let far = view.slots[first + c].info.w;
      let near_next = (1.0 - light.shadow.z) * far;
      if (depth >= near_next && far > near_next) {
        let next = sample_slot(first + c + 1, p, n, l, light, distance_to_light);
        s = mix(s, next, (depth - near_next) / (far - near_next));
      }
    }
    return s;
  }
  if (light.position.w < 1.5) {
    let d = p - light.position.xyz;
    let a = abs(d);
    var face = 0;
    if (a.x >= a.y && a.x >= a.z) {
      face = select(1, 0, d.x > 0.0);
    } else if (a.y >= a.z) {
      face = select(3, 2, d.y > 0.0);
    } else {
      face = select(5, 4, d.z > 0.0);
    }
    return sample_slot(first + face, p, n, l, light, distance_to_light);
  }
  return sample_slot(first, p, n, l, light, distance_to_light);
}
// end module

const PI: f32 = 3.14159265;

struct VertexOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world_position: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) uv: vec2<f32>,
  @location(3) tangent: vec4<f32>,
  @location(4) color: vec4<f32>,
}

@vertex
fn vs(@location(0) position: vec3<f32>, @location(1) normal: vec3<f32>, @location(2) uv: vec2<f32>,
      @location(3) tangent: vec4<f32>, @location(4) color: vec4<f32>) -> VertexOut {
  var out: VertexOut;
  let world = object.model * vec4<f32>(position, 1.0);
  out.clip = view.view_proj * world;
  out.world_position = world.xyz;
  out.normal = (object.normal_model * vec4<f32>(normal, 0.0)).xyz;
  let t = object.uv_transform;
  out.uv = vec2<f32>(t.x * uv.x + t.y * uv.y, t.z * uv.x + t.w * uv.y) + object.uv_offset.xy;
  out.tangent = vec4<f32>((object.model * vec4<f32>(tangent.xyz, 0.0)).xyz, tangent.w);
  out.color = color;
  return out;
}

// Depth only, from a light's view (group 0 then holds that view).
@vertex
fn shadow_vs(@location(0) position: vec3<f32>) -> @builtin(position) vec4<f32> {
  return view.view_proj * object.model * vec4<f32>(position, 1.0);
}

fn srgb_encode(c: f32) -> f32 {
  if (c <= 0.0031308) {
    return c * 12.92;
  }
  return 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

fn srgb_decode(c: f32) -> f32 {
  if (c <= 0.04045) {
    return c / 12.92;
  }
  return pow((c + 0.055) / 1.055, 2.4);
}

fn luminance(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

fn reinhard_luminance(c: vec3<f32>) -> vec3<f32> {
  let l = luminance(c);
  if (l <= 0.0) {
    return c;
  }
  return c * ((l / (1.0 + l)) / l);
}

fn aces_fit(x: vec3<f32>) -> vec3<f32> {
  return (x * (x + 0.0245786) - 0.000090537) / (x * (0.983729 * x + 0.4329510) + 0.238081);
}

fn agx_curve(v: vec3<f32>) -> vec3<f32> {
  let min_ev = -12.47393;
  let max_ev = 4.026069;
  var x = clamp(log2(max(v, vec3<f32>(1e-10))), vec3<f32>(min_ev), vec3<f32>(max_ev));
  x = (x - min_ev) / (max_ev - min_ev);
  let x2 = x * x;
  let x4 = x2 * x2;
  return 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 + 0.1191 * x - 0.00232;
}

fn hable(x: vec3<f32>) -> vec3<f32> {
  let a = 0.15;
  let b = 0.50;
  let c = 0.10;
  let d = 0.20;
  let e = 0.02;
  let f = 0.30;
  return ((x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f)) - e / f;
}

// The same curves as render3d::tonemap on the CPU.
fn tonemap(c_in: vec3<f32>, mode: f32) -> vec3<f32> {
  let c = max(c_in, vec3<f32>(0.0));
  let m = i32(mode + 0.5);
  if (m == 1) {
    return c / (1.0 + c);
  }
  if (m == 2) {
    return reinhard_luminance(c);
  }
  if (m == 3) {
    let v = vec3<f32>(dot(vec3<f32>(0.59719, 0.35458, 0.04823), c), dot(vec3<f32>(0.07600, 0.90834, 0.01566), c),
                      dot(vec3<f32>(0.02840, 0.13383, 0.83777), c));
    let w = aces_fit(v);
    return clamp(vec3<f32>(dot(vec3<f32>(1.60475, -0.53108, -0.07367), w), dot(vec3<f32>(-0.10208, 1.10813, -0.00605), w),
                           dot(vec3<f32>(-0.00327, -0.07276, 1.07602), w)), vec3<f32>(0.0), vec3<f32>(1.0));
  }
  if (m == 4) {
    let v = vec3<f32>(dot(vec3<f32>(0.842479062253094, 0.0784335999999992, 0.0792237451477643), c),
                      dot(vec3<f32>(0.0423282422610123, 0.878468636469772, 0.0791661274605434), c),
                      dot(vec3<f32>(0.0423756549057051, 0.0784336, 0.879142973793104), c));
    let k = agx_curve(v);
    let o = max(vec3<f32>(dot(vec3<f32>(1.19687900512017, -0.0980208811401368, -0.0990297440797205), k),
                          dot(vec3<f32>(-0.0528968517574562, 1.15190312990417, -0.0989611768448433), k),
                          dot(vec3<f32>(-0.0529716355144438, -0.0980434501171241, 1.15107367264116), k)), vec3<f32>(0.0));
    return clamp(pow(o, vec3<f32>(2.2)), vec3<f32>(0.0), vec3<f32>(1.0));
  }
  if (m == 5) {
    let r = reinhard_luminance(c);
    let l = luminance(r);
    let k = min(l * l * l * l, 1.0);
    return clamp(r * (1.0 - k) + vec3<f32>(l) * k, vec3<f32>(0.0), vec3<f32>(1.0));
  }
  if (m == 6) {
    return clamp((c / (1.0 + c) + reinhard_luminance(c)) * 0.5, vec3<f32>(0.0), vec3<f32>(1.0));
  }
  if (m == 7) {
    return clamp(hable(c) / hable(vec3<f32>(11.2)), vec3<f32>(0.0), vec3<f32>(1.0));
  }
  return c;
}

fn fresnel(f0: vec3<f32>, f90: f32, u: f32) -> vec3<f32> {
  return f0 + (vec3<f32>(f90) - f0) * pow(1.0 - u, 5.0);
}

// The split-sum directional albedo fit (scale, bias) for a perceptual
// roughness and n.v.
fn env_brdf(perceptual_roughness: f32, n_dot_v: f32) -> vec2<f32> {
  let c0 = vec4<f32>(-1.0, -0.0275, -0.572, 0.022);
  let c1 = vec4<f32>(1.0, 0.0425, 1.04, -0.04);
  let r = perceptual_roughness * c0 + c1;
  let a004 = min(r.x * r.x, exp2(-9.28 * n_dot_v)) * r.x + r.y;
  return vec2<f32>(-1.04, 1.04) * a004 + r.zw;
}

struct Surface {
  n: vec3<f32>,
  v: vec3<f32>,
  diffuse: vec3<f32>,
  f0: vec3<f32>,
  perceptual_roughness: f32,
  roughness: f32,
  energy: vec3<f32>,
  // Anisotropy: the stretched direction and the one across it (zero when
  // the surface is isotropic), and the roughness along each.
  t: vec3<f32>,
  b: vec3<f32>,
  roughness_t: f32,
  roughness_b: f32,
  clearcoat: f32,
  clearcoat_roughness: f32,
  // Diffuse light passed through to the far side.
  transmitted: vec3<f32>,
}

// The light's direction towards it, and its unshadowed scale at p.
fn light_direction(light: Light, p: vec3<f32>) -> vec4<f32> {
  if (light.position.w < 0.5) {
    return vec4<f32>(-light.direction.xyz, 1.0);
  }
  let to_light = light.position.xyz - p;
  let d = length(to_light);
  let l = to_light / max(d, 0.0001);
  let range = light.direction.w;
  let falloff = clamp(1.0 - pow(d / range, 4.0), 0.0, 1.0);
  var scale = falloff * falloff / max(d * d, 0.0001);
  if (light.position.w > 1.5) {
    let cos_angle = dot(-l, light.direction.xyz);
    scale = scale * smoothstep(light.cone.y, light.cone.x, cos_angle);
  }
  return vec4<f32>(l, scale);
}

fn light_at(index: i32, p: vec3<f32>, surface: Surface, receives: bool) -> vec3<f32> {
  let light = view.lights[index];
  let ls = light_direction(light, p);
  let l = ls.xyz;
  var scale = ls.w;
  var distance_to_light = 1.0;
  if (light.position.w > 0.5) {
    distance_to_light = length(light.position.xyz - p);
  }
  let n = surface.n;
  let n_dot_l_signed = dot(n, l);
  if (scale <= 0.0) {
    return vec3<f32>(0.0);
  }
  if (n_dot_l_signed <= 0.0) {
    // Lit from behind: only what the surface lets through diffusely.
    if (surface.transmitted.r + surface.transmitted.g + surface.transmitted.b <= 0.0) {
      return vec3<f32>(0.0);
    }
    if (receives) {
      scale = scale * light_shadow(index, p, -n, l, distance_to_light);
    }
    return surface.transmitted * (1.0 / PI) * light.color.rgb * (-n_dot_l_signed) * scale;
  }
  let n_dot_l = clamp(n_dot_l_signed, 0.0, 1.0);
  if (receives) {
    scale = scale * light_shadow(index, p, n, l, distance_to_light);
  }
  let v = surface.v;
  let h = normalize(l + v);
  let n_dot_v = max(dot(n, v), 0.0001);
  let n_dot_h = clamp(dot(n, h), 0.0, 1.0);
  let l_dot_h = clamp(dot(l, h), 0.0, 1.0);
  let a = surface.roughness;
  let a2 = a * a;
  var distribution = 0.0;
  var visibility = 0.0;
  if (length(surface.t) > 0.0) {
    let at = surface.roughness_t;
    let ab = surface.roughness_b;
    let t_h = dot(surface.t, h);
    let b_h = dot(surface.b, h);
    let d = t_h * t_h / (at * at) + b_h * b_h / (ab * ab) + n_dot_h * n_dot_h;
    distribution = 1.0 / (PI * at * ab * d * d);
    let lv = length(vec3<f32>(at * dot(surface.t, v), ab * dot(surface.b, v), n_dot_v));
    let ll = length(vec3<f32>(at * dot(surface.t, l), ab * dot(surface.b, l), n_dot_l));
    visibility = 0.5 / (n_dot_l * lv + n_dot_v * ll);
  } else {
    let k = n_dot_h * n_dot_h * (a2 - 1.0) + 1.0;
    distribution = a2 / (PI * k * k);
    visibility = 0.5 / (n_dot_l * sqrt(n_dot_v * n_dot_v * (1.0 - a2) + a2) + n_dot_v * sqrt(n_dot_l * n_dot_l * (1.0 - a2) + a2));
  }
  let f90 = clamp(dot(surface.f0, vec3<f32>(50.0 * 0.33)), 0.0, 1.0);
  let specular = distribution * visibility * fresnel(surface.f0, f90, l_dot_h) * surface.energy;
  let fd90 = 0.5 + 2.0 * a * l_dot_h * l_dot_h;
  let light_scatter = 1.0 + (fd90 - 1.0) * pow(1.0 - n_dot_l, 5.0);
  let view_scatter = 1.0 + (fd90 - 1.0) * pow(1.0 - n_dot_v, 5.0);
  let diffuse = surface.diffuse * (light_scatter * view_scatter / PI);
  var color = diffuse + specular;
  if (surface.clearcoat > 0.0) {
    // A clear coat over the base: GGX with Kelemen visibility and a fixed
    // f0 of 0.04; the base gets what the coat lets through.
    let ca = surface.clearcoat_roughness;
    let ca2 = ca * ca;
    let ck = n_dot_h * n_dot_h * (ca2 - 1.0) + 1.0;
    let cd = ca2 / (PI * ck * ck);
    let cv = 0.25 / max(l_dot_h * l_dot_h, 0.0001);
    let fc = (0.04 + 0.96 * pow(1.0 - l_dot_h, 5.0)) * surface.clearcoat;
    color = (diffuse + specular * (1.0 - fc)) * (1.0 - fc) + vec3<f32>(cd * cv * fc);
  }
  return color * light.color.rgb * n_dot_l * scale;
}

// The shading normal: turned to the viewer on the back of a double-sided
// material, then bent by the normal map where the material has one and the
// mesh has tangents.
fn surface_normal(normal: vec3<f32>, tangent: vec4<f32>, front: bool, normal_map: vec4<f32>) -> vec3<f32> {
  var n = normalize(normal);
  if (object.params3.y > 0.5 && !front) {
    n = -n;
  }
  let t_len = length(tangent.xyz);
  if (object.params3.x > 0.5 && t_len > 0.0) {
    var t = tangent.xyz / t_len;
    t = normalize(t - n * dot(n, t));
    var sign = tangent.w;
    if (sign == 0.0) {
      sign = 1.0;
    }
    let b = cross(n, t) * sign;
    let m = normal_map.rgb * 2.0 - vec3<f32>(1.0);
    n = normalize(t * m.x + b * m.y + n * m.z);
  }
  return n;
}

@fragment
fn fs(in: VertexOut, @builtin(front_facing) front: bool) -> @location(0) vec4<f32> {
  // Every map is read up front, in uniform control flow.
  var base = object.base_color * in.color * textureSample(base_texture, base_sampler, in.uv);
  let emissive_map = textureSample(emissive_texture, emissive_sampler, in.uv);
  let mr = textureSample(metallic_roughness_texture, metallic_roughness_sampler, in.uv);
  let normal_map = textureSample(normal_texture, normal_sampler, in.uv);
  let occlusion = textureSample(occlusion_texture, occlusion_sampler, in.uv).r;
  let mode = object.params.w;
  if (mode > 0.5 && mode < 1.5) {
    if (base.a < object.params2.x) {
      discard;
    }
    base.a = 1.0;
  }
  var rgb = base.rgb;
  if (object.params.x < 0.5) {
    let n = surface_normal(in.normal, in.tangent, front, normal_map);
    let t_len = length(in.tangent.xyz);
    let v = normalize(view.camera_position.xyz - in.world_position);
    let perceptual_roughness = clamp(object.params.y * mr.g, 0.089, 1.0);
    let metallic = clamp(object.params.z * mr.b, 0.0, 1.0);
    let reflectance = object.params2.w;
    let diffuse_transmission = clamp(object.params5.x, 0.0, 1.0);
    let specular_transmission = clamp(object.params5.y, 0.0, 1.0);
    var surface: Surface;
    surface.n = n;
    surface.v = v;
    let diffuse_color = base.rgb * (1.0 - metallic);
    surface.diffuse = diffuse_color * (1.0 - specular_transmission) * (1.0 - diffuse_transmission);
    surface.transmitted = diffuse_color * (1.0 - specular_transmission) * diffuse_transmission;
    surface.f0 = 0.16 * reflectance * reflectance * (1.0 - metallic) * object.specular_tint.rgb + base.rgb * metallic;
    surface.perceptual_roughness = perceptual_roughness;
    surface.roughness = perceptual_roughness * perceptual_roughness;
    surface.t = vec3<f32>(0.0);
    surface.b = vec3<f32>(0.0);
    let anisotropy = clamp(object.params4.z, -1.0, 1.0);
    if (anisotropy != 0.0 && t_len > 0.0) {
      // The tangent turned by the rotation within the surface.
      var t = in.tangent.xyz / t_len;
      t = normalize(t - n * dot(n, t));
      var sign = in.tangent.w;
      if (sign == 0.0) {
        sign = 1.0;
      }
      let b = cross(n, t) * sign;
      let r = object.params4.w;
      surface.t = t * cos(r) + b * sin(r);
      surface.b = cross(n, surface.t);
      surface.roughness_t = max(surface.roughness * (1.0 + anisotropy), 0.001);
      surface.roughness_b = max(surface.roughness * (1.0 - anisotropy), 0.001);
    }
    surface.clearcoat = clamp(object.params4.x, 0.0, 1.0);
    let clearcoat_perceptual = clamp(object.params4.y, 0.089, 1.0);
    surface.clearcoat_roughness = clearcoat_perceptual * clearcoat_perceptual;
    let n_dot_v = max(dot(n, v), 0.0001);
    let ab = env_brdf(perceptual_roughness, n_dot_v);
    surface.energy = vec3<f32>(1.0) + surface.f0 * (1.0 / max(ab.x + ab.y, 0.0001) - 1.0);
    let ab_diffuse = env_brdf(1.0, n_dot_v);
    var ambient = surface.diffuse * (ab_diffuse.x + ab_diffuse.y) + surface.f0 * ab.x + vec3<f32>(ab.y);
    if (surface.clearcoat > 0.0) {
      let fc = (0.04 + 0.96 * pow(1.0 - n_dot_v, 5.0)) * surface.clearcoat;
      let abc = env_brdf(clearcoat_perceptual, n_dot_v);
      ambient = ambient * (1.0 - fc) + vec3<f32>((0.04 * abc.x + abc.y) * surface.clearcoat);
    }
    ambient = ambient * view.ambient.rgb * occlusion;
    rgb = ambient;
    if (specular_transmission > 0.0) {
      // What lies behind, seen along the refracted ray where it leaves the
      // object's thickness, dimmed by the volume's attenuation and by what
      // the surface reflects.
      let r = refract(-v, n, 1.0 / max(object.params5.w, 1.0));
      let exit = in.world_position + r * object.params5.z;
      let e = vec4<f32>(exit, 1.0);
      let ndc = vec2<f32>(dot(view.clip_x, e), dot(view.clip_y, e)) / max(dot(view.clip_w, e), 0.0001);
      var behind = textureSampleLevel(transmission_texture, transmission_sampler, vec2<f32>(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5), 0.0).rgb;
      if (view.fog.w > 0.5) {
        behind = vec3<f32>(srgb_decode(behind.r), srgb_decode(behind.g), srgb_decode(behind.b));
      }
      var through = vec3<f32>(1.0);
      if (object.attenuation.w > 0.0) {
        through = pow(max(object.attenuation.rgb, vec3<f32>(0.0001)), vec3<f32>(object.params5.z / object.attenuation.w));
      }
      let reflected = surface.f0 * ab.x + vec3<f32>(ab.y);
      rgb = rgb + diffuse_color * specular_transmission * behind * through * (vec3<f32>(1.0) - reflected);
    }
    let count = i32(view.counts.x);
    let receives = object.params2.z > 0.5;
    for (var i = 0; i < count; i = i + 1) {
      rgb = rgb + light_at(i, in.world_position, surface, receives);
    }
  }
  rgb = rgb + object.emissive.rgb * emissive_map.rgb;
  if (view.fog.z > 0.5 && object.params2.y > 0.5) {
    let d = distance(view.camera_position.xyz, in.world_position);
    let f = clamp((d - view.fog.x) / max(view.fog.y - view.fog.x, 0.0001), 0.0, 1.0);
    rgb = mix(rgb, view.fog_color.rgb, f);
  }
  rgb = tonemap(rgb, view.counts.y);
  var out = vec4<f32>(rgb, 1.0);
  if (mode > 1.5 && mode < 2.5) {
    out = vec4<f32>(rgb * base.a, base.a);
  } else if (mode > 2.5 && mode < 3.5) {
    out = vec4<f32>(rgb, base.a);
  } else if (mode > 3.5 && mode < 4.5) {
    out = vec4<f32>(rgb * base.a, 0.0);
  } else if (mode > 4.5) {
    out = vec4<f32>(mix(vec3<f32>(1.0), rgb, base.a), 1.0);
  }
  if (view.fog.w > 0.5) {
    out = vec4<f32>(srgb_encode(out.r), srgb_encode(out.g), srgb_encode(out.b), out.a);
  }
  return out;
}

// The depth and normal prepass: world normals (as n * 0.5 + 0.5, normal map
// applied) of opaque and masked surfaces.
@fragment
fn prepass_fs(in: VertexOut, @builtin(front_facing) front: bool) -> @location(0) vec4<f32> {
  let base = object.base_color * in.color * textureSample(base_texture, base_sampler, in.uv);
  let normal_map = textureSample(normal_texture, normal_sampler, in.uv);
  let mode = object.params.w;
  if (mode > 0.5 && mode < 1.5 && base.a < object.params2.x) {
    discard;
  }
  let n = surface_normal(in.normal, in.tangent, front, normal_map);
  return vec4<f32>(n * 0.5 + vec3<f32>(0.5), 1.0);
}

// Unlit materials other than masked ones and ones with an emissive map, on
// meshes without vertex colours, in views without fog or tone mapping
// (slide planes): the texture times the base colour and the alpha mode's
// output, nothing else (no discard, which would cost every fragment, and
// only the uv interpolated).
@fragment
fn fs_unlit(@location(2) uv: vec2<f32>) -> @location(0) vec4<f32> {
  let base = object.base_color * textureSample(base_texture, base_sampler, uv);
  let mode = object.params.w;
  let rgb = base.rgb + object.emissive.rgb;
  var out = vec4<f32>(rgb, 1.0);
  if (mode > 1.5 && mode < 2.5) {
    out = vec4<f32>(rgb * base.a, base.a);
  } else if (mode > 2.5 && mode < 3.5) {
    out = vec4<f32>(rgb, base.a);
  } else if (mode > 3.5 && mode < 4.5) {
    out = vec4<f32>(rgb * base.a, 0.0);
  } else if (mode > 4.5) {
    out = vec4<f32>(mix(vec3<f32>(1.0), rgb, base.a), 1.0);
  }
  if (view.fog.w > 0.5) {
    out = vec4<f32>(srgb_encode(out.r), srgb_encode(out.g), srgb_encode(out.b), out.a);
  }
  return out;
}

// Full-frame passes after the main pass of an HDR camera: tone mapping from
// its HDR picture (view: the camera's tone mapper and sRGB flag), and the
// final copy out of the post-processing slot (view: none of either).
@group(1) @binding(2) var post_source: texture_2d<f32>;
@group(1) @binding(3) var post_sampler: sampler;

struct PostOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

@vertex
fn post_vs(@builtin(vertex_index) index: u32) -> PostOut {
  var x = 0.0;
  var y = 0.0;
  if (index == 1u) {
    x = 2.0;
  }
  if (index == 2u) {
    y = 2.0;
  }
  var out: PostOut;
  out.clip = vec4<f32>(x * 2.0 - 1.0, 1.0 - y * 2.0, 0.0, 1.0);
  out.uv = vec2<f32>(x, y);
  return out;
}

@fragment
fn post_fs(in: PostOut) -> @location(0) vec4<f32> {
  let c = textureSample(post_source, post_sampler, in.uv);
  var rgb = tonemap(c.rgb, view.counts.y);
  if (view.fog.w > 0.5) {
    rgb = vec3<f32>(srgb_encode(rgb.r), srgb_encode(rgb.g), srgb_encode(rgb.b));
  }
  return vec4<f32>(rgb, c.a);
}

fn fxaa_luma(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.299, 0.587, 0.114));
}

// FXAA over a view's mapped picture: the edge direction from the luma of
// the four diagonal neighbours, two or four taps along it, and the wider
// blend only where it stays within the neighbourhood's luma range.
@fragment
fn fxaa_fs(in: PostOut) -> @location(0) vec4<f32> {
  let size = vec2<f32>(textureDimensions(post_source));
  let px = vec2<f32>(1.0, 1.0) / size;
  let m = textureSample(post_source, post_sampler, in.uv);
  let nw = fxaa_luma(textureSample(post_source, post_sampler, in.uv + vec2<f32>(-1.0, -1.0) * px).rgb);
  let ne = fxaa_luma(textureSample(post_source, post_sampler, in.uv + vec2<f32>(1.0, -1.0) * px).rgb);
  let sw = fxaa_luma(textureSample(post_source, post_sampler, in.uv + vec2<f32>(-1.0, 1.0) * px).rgb);
  let se = fxaa_luma(textureSample(post_source, post_sampler, in.uv + vec2<f32>(1.0, 1.0) * px).rgb);
  let lm = fxaa_luma(m.rgb);
  let luma_min = min(lm, min(min(nw, ne), min(sw, se)));
  let luma_max = max(lm, max(max(nw, ne), max(sw, se)));
  var dir = vec2<f32>(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
  let reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
  let rcp_min = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * rcp_min, vec2<f32>(-8.0, -8.0), vec2<f32>(8.0, 8.0)) * px;
  let a = 0.5 * (textureSample(post_source, post_sampler, in.uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                 textureSample(post_source, post_sampler, in.uv + dir * (2.0 / 3.0 - 0.5)).rgb);
  let b = a * 0.5 + 0.25 * (textureSample(post_source, post_sampler, in.uv + dir * -0.5).rgb +
                            textureSample(post_source, post_sampler, in.uv + dir * 0.5).rgb);
  let lb = fxaa_luma(b);
  if (lb < luma_min || lb > luma_max) {
    return vec4<f32>(a, m.a);
  }
  return vec4<f32>(b, m.a);
}
