// verdict: valid
// The compositor's quad module: one uniform record per quad, vertex stage `vs`
// and fragment stage `fs` with fifteen fragment modes.
struct Quad {
  m0: vec4<f32>,
  m1: vec4<f32>,
  rect: vec4<f32>,
  uv: vec4<f32>,
  color: vec4<f32>,
  params: vec4<f32>,
  grad: vec4<f32>,
  stop_pos: array<vec4<f32>, 2>,
  stop_col: array<vec4<f32>, 6>,
  extra: vec4<f32>,
  projection: vec4<f32>,
  triangle_a: vec4<f32>,
  triangle_b: vec4<f32>,
};

@group(0) @binding(0) var<uniform> q: Quad;
@group(1) @binding(0) var tex: texture_2d<f32>;
@group(1) @binding(1) var samp: sampler;
@group(1) @binding(2) var backdrop_tex: texture_2d<f32>;

struct VsOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) local: vec2<f32>,
};

@vertex
fn vs(@builtin(vertex_index) vi: u32) -> VsOut {
  let corner = vec2<f32>(f32(vi & 1u), f32((vi >> 1u) & 1u));
  var point = mix(q.rect.xy, q.rect.zw, corner);
  var factor = corner;
  if (q.triangle_b.z > 0.0) {
    if (vi == 0u) {
      point = q.triangle_a.xy;
    } else if (vi == 1u) {
      point = q.triangle_a.zw;
    } else {
      point = q.triangle_b.xy;
    }
    factor = (point - q.rect.xy) / (q.rect.zw - q.rect.xy);
  }
  let px = vec2<f32>(q.m0.x * point.x + q.m0.z * point.y + q.m1.x,
                     q.m0.y * point.x + q.m0.w * point.y + q.m1.y);
  let w = q.projection.x * point.x + q.projection.y * point.y + q.projection.z;
  var out: VsOut;
  out.pos = vec4<f32>(px.x / q.m1.z * 2.0 - w, w - px.y / q.m1.w * 2.0, q.projection.w, w);
  out.uv = mix(q.uv.xy, q.uv.zw, factor);
  out.local = point;
  return out;
}

fn stop_position(i: u32) -> f32 {
  return q.stop_pos[i / 4u][i % 4u];
}

fn gradient(point: vec2<f32>) -> vec4<f32> {
  let a = q.grad.xy;
  let b = q.grad.zw;
  let kind = q.params.z;
  var t = 0.0;
  if (kind > 1.5) {
    let d = point - a;
    t = fract((atan2(d.x, -d.y) - b.x) / 6.28318530718);
  } else if (kind > 0.5) {
    t = length(point - a) / max(length(b - a), 1e-6);
  } else {
    let ab = b - a;
    t = dot(point - a, ab) / max(dot(ab, ab), 1e-12);
  }
  let n = u32(q.params.w);
  if (q.uv.w > 0.5 && n >= 2u) {
    let first = stop_position(0u);
    let span = stop_position(n - 1u) - first;
    if (span > 0.0) {
      t = first + fract((t - first) / span) * span;
    }
  }
  var c = q.stop_col[0];
  for (var i = 1u; i < min(n, 6u); i = i + 1u) {
    let p0 = stop_position(i - 1u);
    let p1 = stop_position(i);
    if (t >= p0) {
      var k = 1.0;
      if (p1 > p0) {
        k = clamp((t - p0) / max(p1 - p0, 1e-6), 0.0, 1.0);
      }
      c = mix(q.stop_col[i - 1u], q.stop_col[i], k);
    }
  }
  return c;
}

fn rounded_coverage(point: vec2<f32>, mode: u32) -> f32 {
  let h = q.uv.xy * 0.5;
  var radius = q.uv.z;
  if (mode == 13u && q.extra.x >= 0.0) {
    if (point.x < h.x) {
      radius = select(q.extra.w, q.extra.x, point.y < h.y);
    } else {
      radius = select(q.extra.z, q.extra.y, point.y < h.y);
    }
  }
  radius = clamp(radius, 0.0, min(h.x, h.y));
  if (radius <= 0.0) {
    return 1.0;
  }
  let d = abs(point - h) - h + vec2<f32>(radius);
  let dist = length(max(d, vec2<f32>(0.0))) + min(max(d.x, d.y), 0.0) - radius;
  let scale = length(q.m0.xy);
  return clamp(0.5 - dist * scale, 0.0, 1.0);
}

fn hash21(p: vec2<f32>, seed: f32) -> f32 {
  var h = (bitcast<u32>(p.x) * 0x27d4eb2du) ^ (bitcast<u32>(p.y + seed) * 0x165667b1u);
  h = (h ^ (h >> 15u)) * 0x85ebca6bu;
  h = h ^ (h >> 13u);
  return f32(h & 0xffffffu) / 16777216.0;
}

fn stipple(point: vec2<f32>) -> vec4<f32> {
  let cell = max(q.grad.x, 1.0);
  let id = floor(point / cell);
  let r = hash21(id, q.params.w);
  let on = step(1.0 - q.grad.y, r);
  return mix(q.stop_col[0], q.stop_col[1], on);
}

fn glow(point: vec2<f32>) -> vec4<f32> {
  let centre = q.grad.xy;
  let radius = max(q.grad.z, 1e-3);
  let pulse = 0.5 + 0.5 * sin(q.params.z * q.grad.w);
  let fall = exp(-pow(length(point - centre) / radius, 2.0)) * pulse;
  return q.stop_col[0] * fall;
}

fn sine_grid(point: vec2<f32>) -> vec4<f32> {
  let freq = q.grad.xy;
  let phase = q.params.z * q.grad.z;
  let v = sin(point.x * freq.x + phase) * sin(point.y * freq.y - phase);
  let line = smoothstep(q.grad.w, 0.0, abs(v));
  return mix(q.stop_col[0], q.stop_col[1], line);
}

fn shapes(point: vec2<f32>) -> vec4<f32> {
  var c = vec4<f32>(0.0);
  let count = min(u32(q.grad.x), 8u);
  for (var i = 0u; i < count; i++) {
    let fi = f32(i);
    let centre = vec2<f32>(hash21(vec2<f32>(fi, 1.0), q.params.w), hash21(vec2<f32>(fi, 2.0), q.params.w)) * q.uv.xy;
    let drift = vec2<f32>(cos(q.params.z + fi), sin(q.params.z * 0.7 + fi)) * q.grad.y;
    let d = length(point - centre - drift) - q.grad.z;
    let a = clamp(0.5 - d, 0.0, 1.0) * q.extra.x;
    let col = q.stop_col[i % 6u];
    c = c * (1.0 - a) + col * a;
  }
  return c;
}

fn cubes(point: vec2<f32>) -> vec4<f32> {
  let size = max(q.grad.x, 1.0);
  let cell = floor(point / size);
  let f = fract(point / size);
  let shade = hash21(cell, q.params.w);
  let edge = min(min(f.x, f.y), min(1.0 - f.x, 1.0 - f.y));
  let border = smoothstep(0.0, q.grad.y, edge);
  let base = mix(q.stop_col[0], q.stop_col[1], shade);
  return mix(q.stop_col[2], base, border);
}

fn light_curtain(point: vec2<f32>) -> vec4<f32> {
  let x = point.x / max(q.uv.x, 1.0);
  var v = 0.0;
  for (var k = 1; k <= 4; k++) {
    let fk = f32(k);
    v += sin(x * q.grad.x * fk + q.params.z * q.grad.y / fk) / fk;
  }
  let y = point.y / max(q.uv.y, 1.0);
  let fade = smoothstep(0.0, 0.3, y) * (1.0 - smoothstep(q.grad.z, 1.0, y));
  return q.stop_col[0] * clamp(0.5 + 0.5 * v, 0.0, 1.0) * fade;
}

fn lum(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.3, 0.59, 0.11));
}

fn sat(c: vec3<f32>) -> f32 {
  return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b);
}

fn clip_color(c: vec3<f32>) -> vec3<f32> {
  let l = lum(c);
  let n = min(min(c.r, c.g), c.b);
  let x = max(max(c.r, c.g), c.b);
  var r = c;
  if (n < 0.0) {
    r = l + (r - l) * l / max(l - n, 1e-6);
  }
  if (x > 1.0) {
    r = l + (r - l) * (1.0 - l) / max(x - l, 1e-6);
  }
  return r;
}

fn set_lum(c: vec3<f32>, l: f32) -> vec3<f32> {
  return clip_color(c + (l - lum(c)));
}

fn set_sat(c: vec3<f32>, s: f32) -> vec3<f32> {
  let n = min(min(c.r, c.g), c.b);
  return (c - n) * s / max(sat(c), 1e-6);
}

fn hard_light(b: vec3<f32>, s: vec3<f32>) -> vec3<f32> {
  return select(1.0 - 2.0 * (1.0 - b) * (1.0 - s), 2.0 * b * s, s <= vec3<f32>(0.5));
}

fn soft_light_one(b: f32, s: f32) -> f32 {
  if (s <= 0.5) {
    return b - (1.0 - 2.0 * s) * b * (1.0 - b);
  }
  var d = sqrt(b);
  if (b <= 0.25) {
    d = ((16.0 * b - 12.0) * b + 4.0) * b;
  }
  return b + (2.0 * s - 1.0) * (d - b);
}

fn dodge_one(b: f32, s: f32) -> f32 {
  if (b <= 0.0) { return 0.0; }
  if (s >= 1.0) { return 1.0; }
  return min(1.0, b / max(1e-6, 1.0 - s));
}

fn burn_one(b: f32, s: f32) -> f32 {
  if (b >= 1.0) { return 1.0; }
  if (s <= 0.0) { return 0.0; }
  return 1.0 - min(1.0, (1.0 - b) / max(1e-6, s));
}

fn blend_mode(b: vec3<f32>, s: vec3<f32>, k: u32) -> vec3<f32> {
  switch k {
    case 1u: { return hard_light(s, b); }
    case 2u: { return vec3<f32>(soft_light_one(b.r, s.r), soft_light_one(b.g, s.g), soft_light_one(b.b, s.b)); }
    case 3u: { return hard_light(b, s); }
    case 4u: { return abs(b - s); }
    case 5u: { return b + s - 2.0 * b * s; }
    case 6u: { return vec3<f32>(dodge_one(b.r, s.r), dodge_one(b.g, s.g), dodge_one(b.b, s.b)); }
    case 7u: { return vec3<f32>(burn_one(b.r, s.r), burn_one(b.g, s.g), burn_one(b.b, s.b)); }
    case 8u: { return min(b, s); }
    case 9u: { return max(b, s); }
    case 10u: { return set_lum(set_sat(s, sat(b)), lum(b)); }
    case 11u: { return set_lum(set_sat(b, sat(s)), lum(b)); }
    case 12u: { return set_lum(s, lum(b)); }
    case 13u: { return set_lum(b, lum(s)); }
    default: { return s; }
  }
}

fn blend_over(backdrop: vec4<f32>, source: vec4<f32>, k: u32) -> vec4<f32> {
  let b = clamp(backdrop.rgb / max(backdrop.a, 1e-6), vec3<f32>(0.0), vec3<f32>(1.0));
  let s = clamp(source.rgb / max(source.a, 1e-6), vec3<f32>(0.0), vec3<f32>(1.0));
  let rgb = backdrop.rgb * (1.0 - source.a) + source.rgb * (1.0 - backdrop.a) + blend_mode(b, s, k) * backdrop.a * source.a;
  return vec4<f32>(rgb, source.a + backdrop.a * (1.0 - source.a));
}

fn x_reflection(uv: vec2<f32>, point: vec2<f32>) -> vec4<f32> {
  let distance = (q.grad.z - point.y) / q.grad.w;
  let fade = smoothstep(0.0, 0.08, distance) * (1.0 - smoothstep(0.14, 1.4, distance));
  let w = array<f32, 3>(0.22, 0.56, 0.22);
  var c = vec4<f32>(0.0);
  for (var j = 0; j < 3; j++) {
    for (var i = 0; i < 3; i++) {
      let o = vec2<f32>(f32(i - 1), f32(j - 1)) * q.grad.xy;
      c += textureSampleLevel(tex, samp, uv + o, 0.0) * w[i] * w[j];
    }
  }
  return c * fade;
}

fn z_reflection(uv: vec2<f32>, point: vec2<f32>) -> vec4<f32> {
  let distance = (q.grad.z - point.y) / q.grad.w;
  let fade = smoothstep(0.0, 0.10, distance) * (1.0 - smoothstep(0.09, 1.32, distance));
  if (fade <= 0.0) {
    return vec4<f32>(0.0);
  }
  let travel = clamp(distance, 0.0, 1.0);
  let spread = mix(1.0, q.color.x, travel);
  let u = 0.5 + (uv.x - 0.5) * q.color.x / spread;
  let stp = q.grad.xy * mix(0.75, 2.0, travel);
  let w = array<f32, 5>(0.06, 0.24, 0.40, 0.24, 0.06);
  var c = vec4<f32>(0.0);
  for (var j = 0; j < 5; j++) {
    for (var i = 0; i < 5; i++) {
      let o = vec2<f32>(f32(i - 2), f32(j - 2)) * stp;
      c += textureSampleLevel(tex, samp, vec2<f32>(u, uv.y) + o, 0.0) * w[i] * w[j];
    }
  }
  let l = dot(c.rgb, vec3<f32>(0.2126, 0.7152, 0.0722));
  let rgb = mix(c.rgb, vec3<f32>(l), 0.16);
  return vec4<f32>(rgb, c.a) * 0.54 * fade;
}

@fragment
fn fs(in: VsOut) -> @location(0) vec4<f32> {
  let mode = u32(q.params.x);
  let blend = u32(fract(q.params.x) * 32.0);
  let opacity = q.params.y;
  let pixel = vec2<i32>(in.pos.xy);
  // Sampled once, in uniform control flow, for every mode that needs it.
  let s = textureSample(tex, samp, in.uv);
  var c: vec4<f32>;
  switch mode {
    case 0u: { c = q.color; }
    case 1u: { c = gradient(in.local) * rounded_coverage(in.local, mode); }
    case 2u: { c = s; }
    case 4u: { c = stipple(in.local); }
    case 5u: { c = glow(in.local); }
    case 6u: { c = sine_grid(in.local); }
    case 7u: { c = shapes(in.local); }
    case 8u: { c = cubes(in.local); }
    case 9u: {
      let luma = pow(clamp(0.2126 * s.r + 0.7152 * s.g + 0.0722 * s.b, 0.0, 1.0), 1.0 / 2.2);
      c = vec4<f32>(luma);
    }
    case 10u: { c = x_reflection(in.uv, in.local); }
    case 11u: { c = z_reflection(in.uv, in.local); }
    case 12u: { c = light_curtain(in.local); }
    case 13u: {
      let unfiltered = textureLoad(tex, pixel, 0);
      let filtered = textureLoad(backdrop_tex, pixel, 0);
      return mix(unfiltered, filtered, rounded_coverage(in.local, mode) * opacity);
    }
    default: { c = vec4<f32>(s.rgb * s.a, s.a); }
  }
  let source = c * opacity;
  if (blend != 0u) {
    let backdrop = textureLoad(backdrop_tex, pixel, 0);
    return blend_over(backdrop, source, blend);
  }
  return source;
}
