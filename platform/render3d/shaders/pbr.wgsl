// The standard material, drawn forward: unlit or lit by the ambient light and
// up to eight directional, point and spot lights, then distance fog and the
// alpha mode's output for the blend state its pipeline carries.

struct Light {
  position: vec4<f32>,   // xyz; w: 0 directional, 1 point, 2 spot
  direction: vec4<f32>,  // xyz the direction the light travels; w range
  color: vec4<f32>,      // linear rgb already scaled by intensity and exposure
  cone: vec4<f32>,       // cos inner, cos outer
}

struct View {
  view_proj: mat4x4<f32>,
  camera_position: vec4<f32>,
  ambient: vec4<f32>,
  fog_color: vec4<f32>,
  fog: vec4<f32>,        // start, end, on, encode sRGB
  counts: vec4<f32>,     // light count, tone mapper
  shadow_view_proj: mat4x4<f32>,
  shadow: vec4<f32>,     // the shadowed light's index, depth bias, on
  lights: array<Light, 8>,
}

struct Object {
  model: mat4x4<f32>,
  normal_model: mat4x4<f32>,
  base_color: vec4<f32>,
  emissive: vec4<f32>,
  params: vec4<f32>,     // unlit, roughness, metallic, alpha mode
  params2: vec4<f32>,    // cutoff, fog enabled, receives shadows
}

@group(0) @binding(0) var<uniform> view: View;
@group(1) @binding(0) var<uniform> object: Object;
@group(2) @binding(0) var base_texture: texture_2d<f32>;
@group(2) @binding(1) var base_sampler: sampler;
@group(3) @binding(0) var shadow_map: texture_depth_2d;
@group(3) @binding(1) var shadow_sampler: sampler_comparison;

struct VertexOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world_position: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) uv: vec2<f32>,
}

@vertex
fn vs(@location(0) position: vec3<f32>, @location(1) normal: vec3<f32>, @location(2) uv: vec2<f32>) -> VertexOut {
  var out: VertexOut;
  let world = object.model * vec4<f32>(position, 1.0);
  out.clip = view.view_proj * world;
  out.world_position = world.xyz;
  out.normal = (object.normal_model * vec4<f32>(normal, 0.0)).xyz;
  out.uv = uv;
  return out;
}

// Depth only, from the shadowed light's view (group 0 then holds that view).
@vertex
fn shadow_vs(@location(0) position: vec3<f32>, @location(1) normal: vec3<f32>, @location(2) uv: vec2<f32>) -> @builtin(position) vec4<f32> {
  return view.view_proj * object.model * vec4<f32>(position, 1.0);
}

fn srgb_encode(c: f32) -> f32 {
  if (c <= 0.0031308) {
    return c * 12.92;
  }
  return 1.055 * pow(c, 1.0 / 2.4) - 0.055;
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

fn light_at(index: i32, p: vec3<f32>, n: vec3<f32>, v: vec3<f32>, albedo: vec3<f32>, roughness: f32, shadow: f32) -> vec3<f32> {
  let light = view.lights[index];
  var l = -light.direction.xyz;
  var scale = 1.0;
  if (f32(index) == view.shadow.x) {
    scale = shadow;
  }
  if (light.position.w > 0.5) {
    let to_light = light.position.xyz - p;
    let d = length(to_light);
    l = to_light / max(d, 0.0001);
    let range = light.direction.w;
    let falloff = clamp(1.0 - pow(d / range, 4.0), 0.0, 1.0);
    scale = scale * falloff * falloff / max(d * d, 0.0001);
    if (light.position.w > 1.5) {
      let cos_angle = dot(-l, light.direction.xyz);
      scale = scale * smoothstep(light.cone.y, light.cone.x, cos_angle);
    }
  }
  let n_dot_l = max(dot(n, l), 0.0);
  let h = normalize(l + v);
  let shininess = 2.0 / max(roughness * roughness * roughness * roughness, 0.0001) - 2.0;
  let specular = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / (8.0 * 3.14159265) * 0.04;
  return (albedo / 3.14159265 + vec3<f32>(specular)) * light.color.rgb * n_dot_l * scale;
}

@fragment
fn fs(in: VertexOut) -> @location(0) vec4<f32> {
  var shadow = 1.0;
  if (view.shadow.z > 0.5) {
    let lp = view.shadow_view_proj * vec4<f32>(in.world_position, 1.0);
    let ndc = lp.xyz / lp.w;
    let suv = vec2<f32>(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    let lit = textureSampleCompare(shadow_map, shadow_sampler, suv, ndc.z - view.shadow.y);
    let inside = suv.x >= 0.0 && suv.x <= 1.0 && suv.y >= 0.0 && suv.y <= 1.0 && ndc.z <= 1.0;
    if (inside && object.params2.z > 0.5) {
      shadow = lit;
    }
  }
  var base = object.base_color * textureSample(base_texture, base_sampler, in.uv);
  let mode = object.params.w;
  if (mode > 0.5 && mode < 1.5) {
    if (base.a < object.params2.x) {
      discard;
    }
    base.a = 1.0;
  }
  var rgb = base.rgb;
  if (object.params.x < 0.5) {
    let n = normalize(in.normal);
    let v = normalize(view.camera_position.xyz - in.world_position);
    let albedo = base.rgb * (1.0 - object.params.z);
    rgb = view.ambient.rgb * albedo;
    let count = i32(view.counts.x);
    for (var i = 0; i < count; i = i + 1) {
      rgb = rgb + light_at(i, in.world_position, n, v, albedo, object.params.y, shadow);
    }
  }
  rgb = rgb + object.emissive.rgb;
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

// Unlit materials other than masked ones in views without fog or tone
// mapping (slide planes): the texture times the base colour and the alpha
// mode's output, nothing else (no discard, which would cost every fragment).
@fragment
fn fs_unlit(in: VertexOut) -> @location(0) vec4<f32> {
  let base = object.base_color * textureSample(base_texture, base_sampler, in.uv);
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
