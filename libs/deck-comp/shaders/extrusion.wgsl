// Extruded text, shapes and cards: letters posed for their motion, clips of
// the wipe reveals, the front face textured with a picture, a soft shadow
// from one key light, and three shading models: the studio model
// (anisotropic GGX with a clear coat under the key light and the
// environment probe), the card reflection model and the plain model (a body
// colour under a soft key light with a glossy highlight).
// Scene units: x right, y down, z towards the viewer.

struct Uniform {
  transform: mat4x4<f32>,
  normals: mat4x4<f32>,
  projection: mat4x4<f32>,
  camera: vec4<f32>,
  modes: vec4<f32>,
  clip: vec4<f32>,
  material: vec4<f32>,
  environment: vec4<f32>,
  motion: vec4<f32>,
  letter_delay: vec4<f32>,
  face_rect: vec4<f32>,
  face_uv: vec4<f32>,
  light_projection: mat4x4<f32>,
  key_light: vec4<f32>,
  shadow_extent: vec4<f32>,
  key_color: vec4<f32>,
  fill_color: vec4<f32>,
  finish: vec4<f32>,
  tint: vec4<f32>,
  reverse_tint: vec4<f32>,
  maps: vec4<f32>,
  probe_rotation: vec4<f32>,
};

@group(0) @binding(0) var<uniform> u: Uniform;
@group(0) @binding(1) var face: texture_2d<f32>;
@group(0) @binding(2) var face_sampler: sampler;
// The environment probe: a lat-long image, one mip level per roughness step.
@group(0) @binding(3) var studio: texture_2d<f32>;
@group(0) @binding(4) var studio_sampler: sampler;
@group(0) @binding(5) var normal_map: texture_2d<f32>;
@group(0) @binding(6) var roughness_map: texture_2d<f32>;
@group(0) @binding(7) var detail_sampler: sampler;
@group(1) @binding(0) var shadow_map: texture_depth_2d;
@group(1) @binding(1) var shadow_sampler: sampler_comparison;

const PI: f32 = 3.14159265359;
const TAU: f32 = 6.28318530718;

struct VsIn {
  @location(0) position: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) color: vec4<f32>,
  @location(3) front: f32,
  @location(4) letter: vec4<f32>,
};

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) local: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) world: vec3<f32>,
  @location(3) rest_normal: vec3<f32>,
  @location(4) color: vec4<f32>,
  @location(5) @interpolate(flat) front: f32,
};

fn rotate(v: vec3<f32>, axis: vec3<f32>, angle: f32) -> vec3<f32> {
  let c = cos(angle);
  let s = sin(angle);
  return v * c + cross(axis, v) * s + axis * dot(axis, v) * (1.0 - c);
}

// The vertex posed for its letter's motion: model position and normal, and
// the scene point (a jump lifts the letter up the view after the transform).
struct Posed {
  world: vec3<f32>,
  normal: vec3<f32>,
};

fn pose(in: VsIn) -> Posed {
  var position = in.position;
  var normal = in.normal;
  var lift = 0.0;
  let mode = u32(u.motion.w + 0.5);
  if (in.letter.w >= 0.0 && mode > 0u) {
    let local_time = u.motion.x - (u.letter_delay.x + in.letter.w * u.letter_delay.y);
    let period = max(u.motion.y, 0.0001);
    if (local_time > 0.0 && local_time < period * u.motion.z) {
      let t = fract(local_time / period);
      let amount = u.letter_delay.z;
      if (mode <= 3u) {
        var axis = vec3<f32>(1.0, 0.0, 0.0);
        if (mode == 2u) {
          axis = vec3<f32>(0.0, 1.0, 0.0);
        } else if (mode == 3u) {
          axis = vec3<f32>(0.0, 0.0, 1.0);
        }
        let angle = TAU * amount * (t * t * (3.0 - 2.0 * t));
        position = in.letter.xyz + rotate(position - in.letter.xyz, axis, angle);
        normal = rotate(normal, axis, angle);
      } else {
        var jump = sin(PI * t);
        if (mode == 5u) {
          jump = jump * jump;
        } else if (mode == 6u) {
          jump = 4.0 * t * (1.0 - t);
        }
        lift = amount * jump;
      }
    }
  }
  var world = (u.transform * vec4<f32>(position, 1.0)).xyz;
  world.y = world.y - lift;
  var out: Posed;
  out.world = world;
  out.normal = normal;
  return out;
}

fn vertex_out(in: VsIn, posed: Posed, clip: vec4<f32>) -> VsOut {
  var out: VsOut;
  out.clip = clip;
  out.local = in.position;
  out.normal = (u.normals * vec4<f32>(posed.normal, 0.0)).xyz;
  out.world = posed.world;
  out.rest_normal = in.normal;
  out.color = in.color;
  out.front = in.front;
  return out;
}

@vertex
fn vs(in: VsIn) -> VsOut {
  let posed = pose(in);
  return vertex_out(in, posed, u.projection * vec4<f32>(posed.world, 1.0));
}

@vertex
fn vs_shadow(in: VsIn) -> VsOut {
  let posed = pose(in);
  return vertex_out(in, posed, u.light_projection * vec4<f32>(posed.world, 1.0));
}

fn coverage(local: vec3<f32>) -> f32 {
  let kind = u32(u.modes.z + 0.5);
  let q = local.xy - u.modes.xy;
  if (kind == 1u) {
    let hidden = u.clip.x;
    if (hidden >= 1.0) {
      return 0.0;
    }
    if (hidden > 0.0 && fract(atan2(q.x, -q.y) / TAU) > 1.0 - hidden) {
      return 0.0;
    }
    return 1.0;
  }
  if (kind == 2u) {
    return smoothstep(u.clip.z, u.clip.z + u.clip.w, dot(q, u.clip.xy));
  }
  return 1.0;
}

// The face picture's placement: uv over the face rectangle.
fn face_coords(local: vec3<f32>) -> vec2<f32> {
  return (local.xy - u.face_rect.xy) / (u.face_rect.zw - u.face_rect.xy);
}

fn face_lookup(uv: vec2<f32>) -> vec2<f32> {
  return mix(u.face_uv.xy, u.face_uv.zw, clamp(uv, vec2<f32>(0.0), vec2<f32>(1.0)));
}

fn is_textured(in: VsOut, uv: vec2<f32>) -> bool {
  // A card is its picture everywhere (its edges sample the clamped border).
  let inside = all(uv >= vec2<f32>(0.0)) && all(uv <= vec2<f32>(1.0));
  return in.front > 0.5 && u.modes.w > 0.5 && (inside || u.environment.z > 0.5);
}

fn premultiplied(picture: vec4<f32>) -> vec4<f32> {
  if (u.modes.w < 1.5) {
    return vec4<f32>(picture.rgb * picture.a, picture.a);
  }
  return picture;
}

fn bayer(pixel: vec4<f32>) -> f32 {
  var m = array<f32, 16>(0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0,
                         7.0, 13.0, 5.0);
  let x = u32(pixel.x) % 4u;
  let y = u32(pixel.y) % 4u;
  return m[y * 4u + x];
}

// Shadow casters: cut-outs keep their holes and shadows fade during builds
// through an ordered dither of the caster's alpha.
@fragment
fn fs_shadow(in: VsOut) {
  let uv = face_coords(in.local);
  let picture = textureSample(face, face_sampler, face_lookup(uv));
  var alpha = in.color.a;
  if (is_textured(in, uv)) {
    alpha = picture.a;
  }
  alpha = alpha * coverage(in.local) * u.camera.w;
  if (alpha <= (bayer(in.clip) + 0.5) / 16.0) {
    discard;
  }
}

fn disk(i: u32) -> vec2<f32> {
  var points = array<vec2<f32>, 16>(
      vec2<f32>(0.0, 0.0), vec2<f32>(-0.23, 0.19), vec2<f32>(0.18, -0.35), vec2<f32>(0.31, 0.30),
      vec2<f32>(-0.49, -0.09), vec2<f32>(0.47, -0.29), vec2<f32>(-0.15, 0.59),
      vec2<f32>(-0.32, -0.58), vec2<f32>(0.69, 0.16), vec2<f32>(-0.65, 0.39),
      vec2<f32>(0.23, -0.77), vec2<f32>(0.35, 0.77), vec2<f32>(-0.84, -0.28),
      vec2<f32>(0.84, -0.40), vec2<f32>(-0.35, 0.90), vec2<f32>(-0.27, -0.95));
  return points[i];
}

// How much of the key light reaches a point: a percentage-closer soft
// shadow whose penumbra grows with the gap to the blocker. Search and filter
// work in slide units, so the light keeps its size at any render density.
fn shadow_visibility(world: vec3<f32>, normal: vec3<f32>) -> f32 {
  let strength = u.key_light.w;
  if (strength <= 0.0) {
    return 1.0;
  }
  let p = (u.light_projection * vec4<f32>(world, 1.0)).xyz;
  let uv = p.xy * vec2<f32>(0.5, -0.5) + 0.5;
  let depth = p.z - 0.00015;
  let size = vec2<f32>(textureDimensions(shadow_map));
  let texel = 1.0 / size;
  let extent = u.shadow_extent.xyz;
  // The receiver's depth slope over the map, so wide filters do not shadow
  // the surface they sample.
  let n = (u.light_projection * vec4<f32>(normal, 0.0)).xyz * vec3<f32>(0.5, -0.5, 1.0) * extent *
      extent;
  var slope = vec2<f32>(0.0);
  if (abs(n.z) > 0.001) {
    slope = clamp(-n.xy / n.z, vec2<f32>(-4.0), vec2<f32>(4.0));
  }
  let cell = floor(uv * size);
  let angle = TAU * fract(52.9829189 * fract(dot(cell, vec2<f32>(0.06711056, 0.00583715))));
  let c = cos(angle);
  let s = sin(angle);
  var radius = 1.4 * texel;
  let light_size = u.shadow_extent.w;
  let last = vec2<i32>(size) - vec2<i32>(1);
  if (light_size > 0.0) {
    let search = min(110.0, max(p.z, 0.0) * extent.z * light_size) / extent.xy;
    var blockers = 0.0;
    var gap = 0.0;
    for (var i = 0u; i < 16u; i = i + 1u) {
      let d = disk(i);
      let offset = vec2<f32>(c * d.x - s * d.y, s * d.x + c * d.y) * search;
      let at = clamp(vec2<i32>(floor((uv + offset) * size)), vec2<i32>(0), last);
      let stored = textureLoad(shadow_map, at, 0);
      let g = depth + dot(offset, slope) - stored;
      if (g > 0.0003) {
        blockers = blockers + 1.0;
        gap = gap + g;
      }
    }
    if (blockers < 0.5) {
      let lit = textureSampleCompareLevel(shadow_map, shadow_sampler, uv, depth);
      return mix(1.0, lit, strength);
    }
    let penumbra = extent.z * (gap / blockers) * light_size;
    radius = max(radius, vec2<f32>(min(110.0, penumbra)) / extent.xy);
  }
  var sum = 0.0;
  for (var i = 0u; i < 32u; i = i + 1u) {
    var d = disk(i % 16u);
    if (i >= 16u) {
      d = vec2<f32>(-d.y, d.x);
    }
    let offset = vec2<f32>(c * d.x - s * d.y, s * d.x + c * d.y) * radius;
    sum = sum + textureSampleCompareLevel(shadow_map, shadow_sampler, uv + offset,
                                          depth + dot(offset, slope));
  }
  return mix(1.0, sum / 32.0, strength);
}

// The probe along a direction, turned by the environment's yaw, at a
// roughness (one mip level per step).
fn probe(direction: vec3<f32>, roughness: f32) -> vec3<f32> {
  let s = u.probe_rotation.x;
  let c = u.probe_rotation.y;
  let d = normalize(vec3<f32>(c * direction.x + s * direction.z, direction.y,
                              -s * direction.x + c * direction.z));
  let uv = vec2<f32>(atan2(d.x, d.z) / TAU + 0.5, acos(clamp(-d.y, -1.0, 1.0)) / PI);
  let levels = f32(textureNumLevels(studio));
  let level = clamp(roughness, 0.0, 1.0) * (levels - 1.0);
  return textureSampleLevel(studio, studio_sampler, uv, level).rgb;
}

fn luminance(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

fn schlick(f0: vec3<f32>, x: f32) -> vec3<f32> {
  return f0 + (vec3<f32>(1.0) - f0) * pow(1.0 - clamp(x, 0.0, 1.0), 5.0);
}

fn coat_fresnel(x: f32) -> f32 {
  return 0.04 + 0.96 * pow(1.0 - clamp(x, 0.0, 1.0), 5.0);
}

// Everything a fragment needs that takes screen derivatives or implicit
// texture levels, gathered while control flow is still uniform.
struct Inputs {
  picture: vec4<f32>,
  textured: bool,
  cover: f32,
  n: vec3<f32>,        // the interpolated normal, facing the eye
  v: vec3<f32>,
  tangent: vec3<f32>,  // along u of the box-projected surface basis
  up: vec3<f32>,       // up the slide
  normal_texel: vec3<f32>,
  roughness_texel: f32,
  grain: f32,
};

fn gather(in: VsOut) -> Inputs {
  var out: Inputs;
  let uv = face_coords(in.local);
  out.picture = textureSample(face, face_sampler, face_lookup(uv));
  out.textured = is_textured(in, uv);
  out.cover = coverage(in.local);
  out.v = normalize(u.camera.xyz - in.world);
  var n = normalize(in.normal);
  n = select(n, -n, dot(n, out.v) < 0.0);
  out.n = n;
  // Box projection onto the plane facing the rest normal's dominant axis.
  let r = in.rest_normal;
  let a = abs(r);
  let q = in.local / max(u.maps.z, 1.0);
  let x_axis = a.x >= a.y && a.x >= a.z;
  let y_axis = !x_axis && a.y >= a.z;
  var box = vec2<f32>(select(-1.0, 1.0, r.z >= 0.0) * q.x, q.y);
  box = select(box, vec2<f32>(q.x, select(1.0, -1.0, r.y >= 0.0) * q.z), y_axis);
  box = select(box, vec2<f32>(select(1.0, -1.0, r.x >= 0.0) * q.z, q.y), x_axis);
  let dp1 = dpdx(in.world);
  let dp2 = dpdy(in.world);
  let duv1 = dpdx(box);
  let duv2 = dpdy(box);
  let p2 = cross(dp2, n);
  let p1 = cross(n, dp1);
  var t = p2 * duv1.x + p1 * duv2.x;
  var b = p2 * duv1.y + p1 * duv2.y;
  let scale = inverseSqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
  t = t * scale;
  b = b * scale;
  out.tangent = select(normalize(t), vec3<f32>(1.0, 0.0, 0.0), dot(t, t) < 1e-12);
  // v runs down the slide; a normal map's positive green points up it.
  out.up = select(-normalize(b), vec3<f32>(0.0, -1.0, 0.0), dot(b, b) < 1e-12);
  out.normal_texel = textureSample(normal_map, detail_sampler, box).rgb;
  out.roughness_texel = textureSample(roughness_map, detail_sampler, box).r;
  // Grain lines along the model's height, or across the brush.
  let ga = u.finish.y;
  var g = 2.5 * in.local.y + 0.38 * in.local.z;
  let across = vec2<f32>(-sin(ga), -cos(ga));
  g = select(g, 2.5 * dot(box * max(u.maps.z, 1.0), across), u.finish.x >= 0.001);
  let w = fwidth(g);
  out.grain = sin(g) * (1.0 - smoothstep(0.6, 2.0, w)) +
      0.5 * sin(5.37 * g) * (1.0 - smoothstep(0.6, 2.0, 5.37 * w));
  return out;
}

// which: 0 keeps every fragment, 1 only opaque ones (the opaque pass), 2 only
// translucent ones (the translucent pass).
fn keep(alpha: f32, which: u32) -> bool {
  if (alpha <= 0.0) {
    return false;
  }
  if (which == 1u) {
    return alpha >= 0.9999;
  }
  if (which == 2u) {
    return alpha < 0.9999;
  }
  return true;
}

fn ggx_aniso(n: vec3<f32>, t: vec3<f32>, b: vec3<f32>, v: vec3<f32>, l: vec3<f32>, h: vec3<f32>,
             at: f32, ab: f32) -> f32 {
  let nh = dot(n, h);
  let th = dot(t, h);
  let bh = dot(b, h);
  let k = (th * th) / (at * at) + (bh * bh) / (ab * ab) + nh * nh;
  let d = 1.0 / (PI * at * ab * k * k);
  let nv = max(dot(n, v), 1e-4);
  let nl = max(dot(n, l), 1e-4);
  let tv = dot(t, v) * at;
  let bv = dot(b, v) * ab;
  let tl = dot(t, l) * at;
  let bl = dot(b, l) * ab;
  let lv = nl * sqrt(tv * tv + bv * bv + nv * nv);
  let ll = nv * sqrt(tl * tl + bl * bl + nl * nl);
  return d * 0.5 / max(lv + ll, 1e-6);
}

fn ggx(n: vec3<f32>, v: vec3<f32>, l: vec3<f32>, h: vec3<f32>, alpha: f32) -> f32 {
  let a2 = alpha * alpha;
  let nh = max(dot(n, h), 0.0);
  let k = nh * nh * (a2 - 1.0) + 1.0;
  let d = a2 / (PI * k * k);
  let nv = max(dot(n, v), 1e-4);
  let nl = max(dot(n, l), 1e-4);
  let lv = nl * sqrt(nv * nv * (1.0 - a2) + a2);
  let ll = nv * sqrt(nl * nl * (1.0 - a2) + a2);
  return d * 0.5 / max(lv + ll, 1e-6);
}

fn studio_model(in: VsOut, g: Inputs, which: u32) -> vec4<f32> {
  var surface = in.color;
  if (u.tint.a > 0.0) {
    surface = vec4<f32>(u.tint.rgb / u.tint.a * surface.a, surface.a);
  }
  if (u.reverse_tint.a > 0.0) {
    let back = vec4<f32>(u.reverse_tint.rgb / u.reverse_tint.a * surface.a, surface.a);
    surface = mix(surface, back, smoothstep(0.0, 1.0, -in.rest_normal.z));
  }
  if (g.textured) {
    surface = premultiplied(g.picture);
  }
  let alpha = surface.a * g.cover * u.camera.w;
  if (!keep(alpha, which)) {
    discard;
  }
  let l = u.key_light.xyz;
  let visibility = shadow_visibility(in.world, g.n);
  if (u.environment.z > 0.5) {
    // A card shows its picture as it was drawn, in and out of the shadow.
    return vec4<f32>(surface.rgb * g.cover * u.camera.w * mix(0.28, 1.0, visibility), alpha);
  }
  let albedo = surface.rgb / max(surface.a, 1e-4);
  let ng = g.n;
  var n = ng;
  if (u.maps.x > 0.5) {
    var d = g.normal_texel * 2.0 - 1.0;
    d = vec3<f32>(d.xy * u.maps.w, max(d.z, 0.01));
    n = normalize(g.tangent * d.x + g.up * d.y + ng * d.z);
  }
  var roughness = u.material.x;
  if (u.maps.y > 0.5) {
    roughness = roughness * g.roughness_texel;
  }
  let material_grain = u.material.w;
  roughness = clamp(roughness * (1.0 + 0.15 * g.grain * material_grain), 0.055, 1.0);
  let highlights = u.material.y;
  let metallic = u.material.z;
  let anisotropy = u.finish.x;
  let ga = u.finish.y;
  let brush0 = g.tangent * cos(ga) + g.up * sin(ga);
  var brush = brush0 - n * dot(n, brush0);
  brush = select(normalize(brush), g.tangent, dot(brush, brush) < 1e-12);
  let across = cross(n, brush);
  let v = g.v;
  let h = normalize(l + v);
  let f0 = mix(vec3<f32>(0.04), albedo, metallic);
  let fresnel = schlick(f0, dot(v, h));
  let diffuse = albedo * (1.0 - metallic);
  let aspect = sqrt(1.0 - 0.9 * anisotropy);
  let a = max(0.003, roughness * roughness);
  let specular = PI * ggx_aniso(n, brush, across, v, l, h, a / aspect, a * aspect) * fresnel *
      highlights;
  let nl = max(dot(n, l), 0.0);
  let direct = ((vec3<f32>(1.0) - fresnel) * diffuse + specular) * nl * visibility;
  let ray = reflect(-v, n);
  var environment = vec3<f32>(0.0);
  if (anisotropy >= 0.001) {
    let spread = (brush - ray * dot(ray, brush)) * anisotropy * roughness * 1.5;
    let level = roughness * (1.0 - 0.5 * anisotropy);
    environment = 0.32 * probe(ray, level) + 0.24 * probe(ray + 0.5 * spread, level) +
        0.24 * probe(ray - 0.5 * spread, level) + 0.10 * probe(ray + spread, level) +
        0.10 * probe(ray - spread, level);
  } else {
    environment = probe(ray, roughness);
  }
  let nv = max(dot(n, v), 0.0);
  let rim = f0 + (max(vec3<f32>(1.0 - roughness), f0) - f0) * pow(1.0 - nv, 5.0);
  let key = u.key_color.rgb;
  let fill = u.fill_color.rgb;
  let base = (direct * key + (0.28 * diffuse + environment * rim * highlights) * fill) *
      (1.0 + 0.09 * g.grain * material_grain);
  var result = base;
  let coat = u.finish.z;
  if (coat > 0.0) {
    let coat_roughness = u.finish.w;
    let cv = coat_fresnel(dot(ng, v));
    let cl = coat_fresnel(dot(ng, l));
    let ch = coat_fresnel(dot(v, h));
    let coat_environment = probe(reflect(-v, ng), coat_roughness) * fill;
    let ca = max(0.045, coat_roughness);
    let coat_direct = ggx(ng, v, l, h, ca * ca) * PI * max(dot(ng, l), 0.0) * visibility;
    result = base * (1.0 - coat * cv) * (1.0 - coat * cl) +
        coat * (cv * coat_environment + ch * coat_direct * key);
  }
  return vec4<f32>(result * alpha, alpha);
}

fn card_model(in: VsOut, g: Inputs, which: u32) -> vec4<f32> {
  var colour = in.color;
  if (g.textured) {
    colour = premultiplied(g.picture);
  }
  let alpha = colour.a;
  let n = g.n;
  let v = g.v;
  let edge = pow(1.0 - max(dot(n, v), 0.0), 5.0);
  let metallic = u.material.z;
  let tint = mix(vec3<f32>(0.06 * alpha), colour.rgb, metallic);
  let fresnel = mix(tint, vec3<f32>(alpha), edge);
  let light = probe(reflect(-v, n), u.material.x) * u.material.y;
  let reflection = fresnel * light / (1.0 + 0.56 * luminance(light));
  let diffuse = max(dot(n, normalize(vec3<f32>(-0.4, -0.65, 0.85))), 0.0);
  let out = vec4<f32>(colour.rgb * (0.16 + 0.17 * diffuse) + reflection, alpha) * u.camera.w *
      g.cover;
  if (!keep(out.a, which)) {
    discard;
  }
  return out;
}

fn plain_model(in: VsOut, g: Inputs, which: u32) -> vec4<f32> {
  let opacity = u.camera.w;
  let n = g.n;
  let v = g.v;
  let l = normalize(vec3<f32>(-0.4, -0.65, 0.85));
  let diffuse = max(dot(n, l), 0.0);
  if (g.textured) {
    let picture = premultiplied(g.picture);
    var lit = 0.76 + 0.27 * diffuse;
    if (u.environment.z > 0.5) {
      lit = 1.0;  // a card shows its picture as it was drawn
    }
    let out = vec4<f32>(picture.rgb * lit, picture.a) * opacity * g.cover;
    if (!keep(out.a, which)) {
      discard;
    }
    return out;
  }
  let colour = in.color;
  let roughness = u.material.x;
  let highlights = u.material.y;
  let metallic = u.material.z;
  let gloss = mix(135.0, 3.0, roughness);
  let sum = pow(max(dot(n, normalize(l + v)), 0.0), gloss);
  let reflected = reflect(-v, n);
  let softbox = pow(max(dot(reflected, normalize(vec3<f32>(0.33, 0.65, 0.7))), 0.0),
                    mix(13.0, 2.5, roughness));
  let reflection = mix(sum, 0.7 * sum + softbox + 0.12, metallic);
  let body = colour.rgb * (0.37 + 0.74 * diffuse) * (1.0 - 0.27 * metallic);
  let shine = mix(vec3<f32>(colour.a), colour.rgb, metallic) * reflection * highlights;
  let rgb = (body + shine) * (1.0 + 0.12 * g.grain * clamp(u.material.w, 0.0, 1.0));
  let out = vec4<f32>(rgb, colour.a) * opacity * g.cover;
  if (!keep(out.a, which)) {
    discard;
  }
  return out;
}

fn shade(in: VsOut, which: u32) -> vec4<f32> {
  let g = gather(in);
  if (u.environment.y > 0.5 || u.probe_rotation.z > 0.5) {
    return studio_model(in, g, which);
  }
  if (u.environment.x > 0.5) {
    return card_model(in, g, which);
  }
  return plain_model(in, g, which);
}

@fragment
fn fs(in: VsOut) -> @location(0) vec4<f32> {
  return shade(in, 0u);
}

@fragment
fn fs_opaque(in: VsOut) -> @location(0) vec4<f32> {
  return shade(in, 1u);
}

@fragment
fn fs_translucent(in: VsOut) -> @location(0) vec4<f32> {
  return shade(in, 2u);
}
