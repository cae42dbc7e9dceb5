// The WGSL module "generate" and the noise fields it carries, without their
// packages. u[0].x is the kind, u[0].z the paint input kind of `fill`; float
// slot 39 holds the effect time.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// noise_pattern is the entry point. It centres the position and divides by the longer side, shifts
// it by the source pixel in modes 1 and 2, warps it, and sends it through nz_shaped. nz_field
// picks the field from slot 14 minus 1, and a number without a branch gives perlin. nz_shaped maps
// the field from -1..1 to 0..1, inverts on request, then applies slots 8, 19 and 18 in that order:
// raw 0.7 with values 2, 0 and 0.5 becomes 0.9, then 0.7. Colour mode 2 evaluates three more
// shifted fields, while the alpha returned is still the unshifted t.
inline constexpr std::string_view noise = R"wgsl(
const NZ_TAU: f32 = 6.28318530718;

fn nz_gradient(cell: vec2<i32>, q: vec2<f32>, seed: u32) -> f32 {
  let a = hash2(cell, seed) * NZ_TAU;
  return q.x * cos(a) + q.y * sin(a);
}

fn nz_rotate(v: vec2<f32>, a: f32) -> vec2<f32> {
  let c = cos(a);
  let s = sin(a);
  return vec2<f32>(c * v.x - s * v.y, s * v.x + c * v.y);
}

fn perlin(p: vec2<f32>, seed: u32) -> f32 {
  let f = floor(p);
  let c = vec2<i32>(f);
  let q = p - f;
  let w = q * q * q * (q * (6.0 * q - vec2<f32>(15.0)) + vec2<f32>(10.0));
  let a = mix(nz_gradient(c, q, seed), nz_gradient(c + vec2<i32>(1, 0), q - vec2<f32>(1.0, 0.0), seed), w.x);
  let b = mix(nz_gradient(c + vec2<i32>(0, 1), q - vec2<f32>(0.0, 1.0), seed),
              nz_gradient(c + vec2<i32>(1, 1), q - vec2<f32>(1.0, 1.0), seed), w.x);
  return clamp(mix(a, b, w.y) * 1.41421356, -1.0, 1.0);
}

fn nz_corner(c: vec2<i32>, d: vec2<f32>, seed: u32) -> f32 {
  let t = max(0.5 - dot(d, d), 0.0);
  return t * t * t * t * nz_gradient(c, d, seed);
}

fn simplex(p: vec2<f32>, seed: u32) -> f32 {
  let skew = (p.x + p.y) * 0.3660254;
  let cf = floor(p + vec2<f32>(skew));
  let q = p - cf + vec2<f32>((cf.x + cf.y) * 0.21132487);
  let c = vec2<i32>(cf);
  var step = vec2<i32>(0, 1);
  if (q.x > q.y) {
    step = vec2<i32>(1, 0);
  }
  let sum = nz_corner(c, q, seed) + nz_corner(c + step, q - vec2<f32>(step) + vec2<f32>(0.21132487), seed) +
            nz_corner(c + vec2<i32>(1, 1), q - vec2<f32>(0.57735026), seed);
  return clamp(70.0 * sum, -1.0, 1.0);
}

fn nz_open(p: vec2<f32>, seed: u32) -> f32 {
  return simplex(nz_rotate(p, NZ_TAU / 8.0), seed + 19u);
}

fn nz_worley(p: vec2<f32>, seed: u32, cells: bool) -> f32 {
  let base = vec2<i32>(floor(p));
  var nearest = 10.0;
  var value = 0.0;
  for (var y = -1; y <= 1; y++) {
    for (var x = -1; x <= 1; x++) {
      let c = base + vec2<i32>(x, y);
      let d = vec2<f32>(c) + vec2<f32>(hash2k(c, seed, 1u), hash2k(c, seed, 2u)) - p;
      let d2 = dot(d, d);
      if (d2 < nearest) {
        nearest = d2;
        value = hash2k(c, seed, 3u) * 2.0 - 1.0;
      }
    }
  }
  if (cells) {
    return value;
  }
  return clamp(1.0 - 2.0 * sqrt(nearest), -1.0, 1.0);
}

fn nz_fractal(p: vec2<f32>, seed: u32, f: i32, octaves: i32, lac: f32, gain: f32) -> f32 {
  let ridged = f == 9;
  var frequency = 1.0;
  var amplitude = gain;
  var total = 0.0;
  if (ridged) {
    amplitude = 1.0;
    total = 1.0;
  }
  var sum = 0.0;
  var weight = 1.0;
  for (var i = 0; i < octaves; i++) {
    let signal = perlin(p * frequency, seed + u32(i));
    var value = signal;
    if (f == 8) {
      value = abs(signal) * 2.0 - 1.0;
    }
    if (ridged) {
      let ridge = 1.0 - abs(signal);
      value = ridge * ridge * weight;
      weight = value * 0.5;
      total += amplitude * amplitude * gain;
    } else {
      total += amplitude;
    }
    sum += amplitude * value;
    frequency *= lac;
    amplitude *= gain;
  }
  if (ridged) {
    return clamp(sum * 2.0 / total - 1.0, -1.0, 1.0);
  }
  return sum / total;
}

fn nz_field(p: vec2<f32>, seed: u32, f: i32) -> f32 {
  let octaves = i32(round_away(slot(20u)));
  let lac = slot(21u);
  let gain = slot(22u);
  if (f == 1) {
    return nz_open(p, seed);
  }
  if (f == 2) {
    return simplex(p, seed);
  }
  if (f == 3) {
    return (simplex(p, seed + 7u) + simplex(nz_rotate(p, NZ_TAU / 12.0), seed + 23u)) * 0.5;
  }
  if (f == 4) {
    return value_noise(p, seed) * 2.0 - 1.0;
  }
  if (f == 5 || f == 6) {
    return nz_worley(p, seed, f == 6);
  }
  if (f == 7 || f == 8 || f == 9) {
    return nz_fractal(p, seed, f, octaves, lac, gain);
  }
  if (f == 10) {
    let q = p * lac;
    let few = min(octaves, 8);
    let x = nz_fractal(q + vec2<f32>(12414.0, 65124.0) / 65536.0, seed + 41u, 7, few, lac, gain);
    let y = nz_fractal(q + vec2<f32>(26519.0, 18128.0) / 65536.0, seed + 42u, 7, few, lac, gain);
    return nz_fractal(p + vec2<f32>(x, y) * max(slot(23u), 0.15), seed, 7, octaves, lac, gain);
  }
  if (f == 11) {
    if (fract((floor(p.x) + floor(p.y)) * 0.5) > 0.0) {
      return 1.0;
    }
    return -1.0;
  }
  if (f == 12) {
    let r = fract(length(p));
    return 1.0 - min(r, 1.0 - r) * 4.0;
  }
  return perlin(p, seed);
}

fn nz_shaped(p: vec2<f32>, seed: u32, f: i32) -> f32 {
  let raw = clamp(nz_field(p, seed, f) * 0.5 + 0.5, 0.0, 1.0);
  var t = raw;
  if (slot(25u) >= 0.5) {
    t = 1.0 - raw;
  }
  let v = clamp((t - 0.5) * slot(8u) + 0.5 + slot(19u), 0.0, 1.0);
  return clamp(0.5 + (v - 0.5) * slot(18u), 0.0, 1.0);
}

fn nz_ramp3(t: f32, p0: f32, c0: vec3<f32>, p1: f32, c1: vec3<f32>, p2: f32, c2: vec3<f32>, c3: vec3<f32>) -> vec3<f32> {
  if (t <= 0.0) {
    return c0;
  }
  if (t <= p1) {
    return mix(c0, c1, vec3<f32>((t - p0) / (p1 - p0)));
  }
  if (t <= p2) {
    return mix(c1, c2, vec3<f32>((t - p1) / (p2 - p1)));
  }
  if (t <= 1.0) {
    return mix(c2, c3, vec3<f32>((t - p2) / (1.0 - p2)));
  }
  return c3;
}

fn nz_colour(mode: i32, t: f32) -> vec3<f32> {
  if (mode == 3) {
    return nz_ramp3(t, 0.0, vec3<f32>(0.05, 0.08, 0.23), 0.45, vec3<f32>(0.08, 0.48, 0.76), 0.7,
                    vec3<f32>(0.95, 0.77, 0.42), vec3<f32>(1.0, 0.96, 0.82));
  }
  if (mode == 4) {
    return nz_ramp3(t, 0.0, vec3<f32>(0.02, 0.0, 0.0), 0.35, vec3<f32>(0.55, 0.02, 0.0), 0.7,
                    vec3<f32>(1.0, 0.38, 0.03), vec3<f32>(1.0, 0.94, 0.55));
  }
  // Terrain has five stops: the first segment, then the ramp of the rest.
  let c0 = vec3<f32>(0.03, 0.11, 0.2);
  let c1 = vec3<f32>(0.0, 0.32, 0.35);
  if (t <= 0.0) {
    return c0;
  }
  if (t <= 0.32) {
    return mix(c0, c1, vec3<f32>(t / 0.32));
  }
  if (t <= 0.52) {
    return mix(c1, vec3<f32>(0.28, 0.48, 0.22), vec3<f32>((t - 0.32) / (0.52 - 0.32)));
  }
  if (t <= 0.74) {
    return mix(vec3<f32>(0.28, 0.48, 0.22), vec3<f32>(0.55, 0.43, 0.26), vec3<f32>((t - 0.52) / (0.74 - 0.52)));
  }
  if (t <= 1.0) {
    return mix(vec3<f32>(0.55, 0.43, 0.26), vec3<f32>(0.96, 0.94, 0.86), vec3<f32>((t - 0.74) / (1.0 - 0.74)));
  }
  return vec3<f32>(0.96, 0.94, 0.86);
}

// The colour (rgb) and value (a) of the extended noise at l over s.
fn noise_pattern(l: vec2<f32>, size: vec2<f32>, s: vec4<f32>) -> vec4<f32> {
  let c = clamp(unpremul(s), vec3<f32>(0.0), vec3<f32>(1.0));
  let y = luma(c);
  var p = (l - size / 2.0) / max(max(size.x, size.y), 1.0) * slot(17u);
  let mode = round_away(slot(15u));
  let i = slot(24u);
  if (mode == 1.0) {
    p += vec2<f32>(1.0, -0.73) * ((y - 0.5) * 2.0 * i);
  }
  if (mode == 2.0) {
    p += vec2<f32>(c.r - 0.5, c.g - 0.5) * 2.0 * i;
  }
  let seed = u32(max(round_away(slot(9u)), 0.0));
  if (slot(23u) > 0.0) {
    let q = p * 0.65;
    p += vec2<f32>(nz_open(q, seed + 10007u), nz_open(q + vec2<f32>(31.43, -17.91), seed + 20011u)) * slot(23u);
  }
  let f = i32(round_away(slot(14u))) - 1;
  var t = nz_shaped(p, seed, f);
  if (mode == 3.0) {
    t *= mix(1.0, y, i);
  }
  let cm = i32(round_away(slot(16u)));
  var rgb = vec3<f32>(t);
  if (cm == 1) {
    rgb = c / max(max(max(c.r, c.g), c.b), 0.001) * t;
  } else if (cm == 2) {
    rgb = vec3<f32>(nz_shaped(p + vec2<f32>(17.17, -3.91), seed, f), nz_shaped(p + vec2<f32>(-9.53, 21.11), seed, f),
                    nz_shaped(p + vec2<f32>(31.79, 8.37), seed, f));
  } else if (cm >= 3 && cm <= 5) {
    rgb = nz_colour(cm, t);
  } else if (cm == 6) {
    rgb = mix(srgb_to_linear(vec3<f32>(slot(0u), slot(1u), slot(2u))),
              srgb_to_linear(vec3<f32>(slot(3u), slot(4u), slot(5u))), vec3<f32>(t));
  }
  return vec4<f32>(rgb, t);
}
)wgsl";

// GPU twin of the per-pixel code in cpu, so kind numbers, slot indices and formulas have to change
// together. Each invocation inside the bounds stores one texel even when nothing changes, because
// src and out are separate textures and a skipped store would lose the source pixel. Kind 6
// returns before the layer bounds test. Selectors go through round_away because the built-in WGSL
// round takes ties to even, giving 2 for 2.5 where std::round gives 3. The colour after the field
// threshold starts at slot 9 or 13, with its alpha three slots later.
inline constexpr std::string_view generate = R"wgsl(
const GN_PI: f32 = 3.14159265;

fn gn_col(i: u32) -> vec3<f32> {
  return srgb_to_linear(vec3<f32>(slot(i), slot(i + 1u), slot(i + 2u)));
}

fn gn_seed(v: f32) -> u32 {
  return u32(max(round_away(v), 0.0));
}

fn square(x: f32, e: f32) -> f32 {
  return clamp((0.25 - abs(x - floor(x) - 0.5)) / (2.0 * e) + 0.5, 0.0, 1.0);
}

fn composite(s: vec4<f32>, rgb: vec3<f32>, mode: f32, alpha: f32) -> vec4<f32> {
  let c = vec4<f32>(rgb * alpha, alpha);
  let m = round_away(mode);
  if (m == 0.0) {
    return c + s * (1.0 - alpha);
  }
  if (m == 1.0) {
    return vec4<f32>(c.rgb * s.a + s.rgb * (1.0 - alpha), s.a);
  }
  return c;
}

fn noise_t(l: vec2<f32>) -> f32 {
  let q = l / max(slot(6u), 0.5);
  let seed = gn_seed(slot(9u));
  var n = fbm(q, seed, i32(round_away(slot(7u))), 0.5);
  let style = round_away(slot(10u));
  if (style == 1.0) {
    n = 1.0 - abs(2.0 * n - 1.0);
  }
  if (style == 2.0) {
    n = abs(2.0 * n - 1.0);
  }
  if (style == 3.0) {
    let base = vec2<i32>(floor(q));
    var best = 9.0;
    for (var y = -1; y <= 1; y++) {
      for (var x = -1; x <= 1; x++) {
        let c = base + vec2<i32>(x, y);
        let d = vec2<f32>(c) + vec2<f32>(hash2k(c, seed, 1u), hash2k(c, seed, 2u)) - q;
        best = min(best, length(d));
      }
    }
    n = clamp(best, 0.0, 1.0);
  }
  return clamp((n - 0.5) * slot(8u) + 0.5, 0.0, 1.0);
}

fn gn_hash3(x: vec3<f32>) -> f32 {
  let q = fract(x * 0.1031);
  let d = dot(q, vec3<f32>(q.z, q.y, q.x) + vec3<f32>(31.32));
  let r = q + vec3<f32>(d);
  return fract((r.x + r.y) * r.z);
}

fn gn_plane(c: vec3<f32>, w: vec3<f32>) -> f32 {
  let a = gn_hash3(c);
  let b = gn_hash3(c + vec3<f32>(1.0, 0.0, 0.0));
  let d = gn_hash3(c + vec3<f32>(0.0, 1.0, 0.0));
  let e = gn_hash3(c + vec3<f32>(1.0, 1.0, 0.0));
  return mix(mix(a, b, w.x), mix(d, e, w.x), w.y);
}

fn base_field(l: vec2<f32>, size: vec2<f32>, time: f32) -> vec4<f32> {
  let uv = vec2<f32>(l.x / max(size.x, 1.0), 1.0 - l.y / max(size.y, 1.0));
  var q = vec3<f32>(uv.x * slot(0u) * size.x / max(size.y, 1.0) + slot(3u) * time, uv.y * slot(0u) + slot(4u) * time,
                    slot(2u) * time);
  var sum = 0.0;
  var total = 0.0;
  var amplitude = 0.5;
  let octaves = i32(ceil(slot(1u)));
  for (var o = 0; o < octaves; o++) {
    let cell = floor(q);
    let f = q - cell;
    let w = f * f * (vec3<f32>(3.0) - 2.0 * f);
    let v = mix(gn_plane(cell, w), gn_plane(cell + vec3<f32>(0.0, 0.0, 1.0), w), w.z);
    sum += amplitude * v;
    total += amplitude;
    q = q * 2.03 + vec3<f32>(19.7);
    amplitude *= 0.5;
  }
  var relief = 0.0;
  if (total > 0.0) {
    relief = sum / total;
  }
  let field = pow(clamp(uv.y, 0.0, 1.0), slot(7u)) * (slot(6u) + slot(5u) * relief) * slot(8u);
  var at = 9u;
  if (field >= 0.5 + 0.02 / 1.3) {
    at = 13u;
  }
  let a = slot(at + 3u);
  return vec4<f32>(gn_col(at) * a, a);
}

@compute @workgroup_size(16, 16)
fn generate(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let kind = P.u[0].x;
  let s = textureLoad(src, p, 0);
  let l = layer_pos(p);
  let size = layer_size();
  if (kind == 6u) {
    if (s.a <= 0.0) {
      textureStore(out, p, s);
      return;
    }
    let cell = vec2<i32>(floor(l / max(slot(1u), 0.25)));
    let seed = gn_seed(slot(3u));
    let g0 = hash2k(cell, seed, 0u);
    var g = vec3<f32>(g0);
    if (slot(2u) < 0.5) {
      g = vec3<f32>(g0, hash2k(cell, seed, 1u), hash2k(cell, seed, 2u));
    }
    let u = max(unpremul(s), vec3<f32>(0.0));
    let e = vec3<f32>(linear_to_srgb1(u.r), linear_to_srgb1(u.g), linear_to_srgb1(u.b));
    let v = clamp(e + (g - vec3<f32>(0.5)) * slot(0u), vec3<f32>(0.0), vec3<f32>(1.0));
    textureStore(out, p, vec4<f32>(srgb_to_linear(v) * s.a, s.a));
    return;
  }
  if (l.x < 0.0 || l.y < 0.0 || l.x >= size.x || l.y >= size.y) {
    textureStore(out, p, s);
    return;
  }
  var result = vec4<f32>(0.0);
  if (kind == 0u) {
    let fill = paint_color(l, size, P.u[0].z);
    let alpha = fill.a * slot(3u);
    let blended = paint_blend(unpremul(s), fill.rgb, i32(round_away(slot(19u))));
    result = composite(s, blended, slot(4u), alpha);
  } else if (kind == 1u) {
    let a = slot(6u) * GN_PI / 180.0;
    let d = vec2<f32>(cos(a), sin(a));
    let extent = abs(size.x * d.x) + abs(size.y * d.y);
    let t = clamp(dot(l - size / 2.0, d) / max(extent, 0.0001) + 0.5, 0.0, 1.0);
    result = composite(s, mix(gn_col(0u), gn_col(3u), vec3<f32>(t)), slot(8u), slot(7u));
  } else if (kind == 2u) {
    let r = max(slot(8u) * 0.5 * length(size), 0.0001);
    let t = clamp(length(l - vec2<f32>(slot(6u), slot(7u)) * size) / r, 0.0, 1.0);
    result = composite(s, mix(gn_col(0u), gn_col(3u), vec3<f32>(t)), slot(10u), slot(9u));
  } else if (kind == 3u) {
    let sz = max(slot(6u), 0.5);
    let e = 0.5 / (sz * density() * max(slot(7u), 0.05));
    let q = (l - vec2<f32>(slot(10u), slot(11u)) * size) / sz * 0.5;
    let a = square(q.x, e / 2.0);
    let b = square(q.y, e / 2.0);
    let t = a + b - 2.0 * a * b;
    result = composite(s, mix(gn_col(0u), gn_col(3u), vec3<f32>(t)), slot(9u), mix(slot(12u), slot(13u), t) * slot(8u));
  } else if (kind == 4u) {
    let w = max(slot(6u), 0.5);
    let e = 0.5 / (w * density() * max(slot(8u), 0.05));
    let a = -slot(7u) * GN_PI / 180.0;
    let v = l - vec2<f32>(slot(11u), slot(12u)) * size;
    let x = cos(a) * v.x - sin(a) * v.y;
    let t = square(x / w / 2.0, e / 2.0);
    result = composite(s, mix(gn_col(0u), gn_col(3u), vec3<f32>(t)), slot(10u), mix(slot(13u), slot(14u), t) * slot(9u));
  } else if (kind == 5u) {
    let mask = slot(13u);
    if (slot(14u) >= 0.5) {
      let n = noise_pattern(l, size, s);
      if (mask >= 0.5) {
        if (mask < 1.5) {
          result = s * n.a;
        } else {
          result = s * (1.0 - n.a);
        }
      } else {
        result = composite(s, n.rgb, slot(12u), slot(11u));
      }
    } else {
      let t = noise_t(l);
      if (mask >= 0.5) {
        if (mask < 1.5) {
          result = s * t;
        } else {
          result = s * (1.0 - t);
        }
      } else {
        result = composite(s, mix(gn_col(0u), gn_col(3u), vec3<f32>(t)), slot(12u), slot(11u));
      }
    }
  } else if (kind == 7u) {
    result = base_field(l, size, slot(39u));
  } else {
    result = s;
  }
  textureStore(out, p, result);
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
