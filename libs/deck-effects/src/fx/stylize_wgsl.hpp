// The WGSL module "stylize", without its package. "stylize" takes the member
// in u[0].x; "bevel" reads the blurred relief from `aux`; the median oil
// paint runs "oil_median", "oil_posterize" and "oil_mix" (the painted image
// in `aux`).
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// The "stylize" entry picks its formula from the kind in u[0].x, and a kind above 7 stores the
// source pixel unchanged. Kinds 0 to 3 go to sy_cells, where each pixel finds its cell's centre
// and takes box_average there, a mean of 16 taps at -0.375, -0.125, 0.125 and 0.375 of the box
// width, so a whole cell gets one colour. The grid origin is a fraction of the layer plus a
// multiple of slot 0. It starts at slot max(1, kind), because kind 2 keeps its seed in slot 1 and
// kind 3 keeps its dot scale and seed in slots 1 and 2.
inline constexpr std::string_view stylize = R"wgsl(
const SY_PI: f32 = 3.14159265;

fn sy_rad(d: f32) -> f32 {
  return d * SY_PI / 180.0;
}

fn sy_seed(v: f32) -> u32 {
  return u32(max(round_away(v), 0.0));
}

fn sy_posterize(c: vec3<f32>, steps: f32) -> vec3<f32> {
  return floor(clamp(c, vec3<f32>(0.0), vec3<f32>(1.0)) * steps + vec3<f32>(0.5)) / steps;
}

fn box_average(c: vec2<f32>, w: f32) -> vec4<f32> {
  var sum = vec4<f32>(0.0);
  for (var j = 0; j < 4; j++) {
    for (var i = 0; i < 4; i++) {
      let o = (vec2<f32>(f32(i), f32(j)) + vec2<f32>(0.5)) / 4.0 - vec2<f32>(0.5);
      sum += sample_layer(c + o * w);
    }
  }
  return sum / 16.0;
}

// The nearest jittered point (xy, layer units) and its distance (z).
fn feature(p: vec2<f32>, s: f32, seed: u32, jitter: f32) -> vec3<f32> {
  let q = p / s;
  let base = vec2<i32>(floor(q));
  var best = vec3<f32>(0.0, 0.0, 1000000000.0);
  for (var dy = -1; dy <= 1; dy++) {
    for (var dx = -1; dx <= 1; dx++) {
      let c = base + vec2<i32>(dx, dy);
      let f = vec2<f32>(c) + vec2<f32>(0.5) + (vec2<f32>(hash2k(c, seed, 1u), hash2k(c, seed, 2u)) - vec2<f32>(0.5)) * jitter;
      let d = length(q - f) * s;
      if (d < best.z) {
        best = vec3<f32>(f * s, d);
      }
    }
  }
  return best;
}

fn sy_cells(kind: u32, l: vec2<f32>, size: vec2<f32>) -> vec4<f32> {
  let n = max(1u, kind);
  let origin = vec2<f32>(slot(n), slot(n + 1u)) * size + vec2<f32>(slot(n + 2u), slot(n + 3u)) * slot(0u);
  let q = l - origin;
  let s = max(slot(0u), 0.5);
  if (kind == 0u) {
    return box_average((floor(q / s) + vec2<f32>(0.5)) * s + origin, s);
  }
  if (kind == 1u) {
    let r = vec2<f32>(s, 1.7320508 * s);
    let a = (floor(q / r) + vec2<f32>(0.5)) * r;
    let b = (floor((q - 0.5 * r) / r) + vec2<f32>(0.5)) * r + 0.5 * r;
    var c = a;
    if (length(q - b) < length(q - a)) {
      c = b;
    }
    return box_average(c + origin, 0.8 * s);
  }
  if (kind == 2u) {
    let f = feature(q, s, sy_seed(slot(1u)), 1.0);
    return box_average(f.xy + origin, 0.25 * slot(0u));
  }
  let f = feature(q, s, sy_seed(slot(2u)), 0.7);
  let rr = 0.5 * s * slot(1u);
  let aa = 0.5 / density();
  let cov = 1.0 - sstep(rr - aa, rr + aa, f.z);
  return box_average(f.xy + origin, 0.25 * s) * cov;
}

fn sy_edges(p: vec2<i32>) -> vec4<f32> {
  let d = max(1.0, round_away(density()));
  let centre = vec2<f32>(p) + vec2<f32>(0.5);
  let s00 = sample_bilinear(centre + vec2<f32>(-d, -d));
  let s01 = sample_bilinear(centre + vec2<f32>(-d, 0.0));
  let s02 = sample_bilinear(centre + vec2<f32>(-d, d));
  let s10 = sample_bilinear(centre + vec2<f32>(0.0, -d));
  let s12 = sample_bilinear(centre + vec2<f32>(0.0, d));
  let s20 = sample_bilinear(centre + vec2<f32>(d, -d));
  let s21 = sample_bilinear(centre + vec2<f32>(d, 0.0));
  let s22 = sample_bilinear(centre + vec2<f32>(d, d));
  let gx = (s20 + 2.0 * s21 + s22) - (s00 + 2.0 * s01 + s02);
  let gy = (s02 + 2.0 * s12 + s22) - (s00 + 2.0 * s10 + s20);
  let g = sqrt(gx * gx + gy * gy) * slot(0u);
  let a = clamp(max(textureLoad(src, p, 0).a, g.a), 0.0, 1.0);
  return vec4<f32>(clamp(g.rgb, vec3<f32>(0.0), vec3<f32>(1.0)) * a, a);
}

fn sy_kuwahara(l: vec2<f32>, here: vec4<f32>) -> vec4<f32> {
  let r = slot(0u);
  var sum = vec4<f32>(0.0);
  var weights = 0.0;
  for (var quadrant = 0; quadrant < 4; quadrant++) {
    var sx = -1.0;
    if ((quadrant & 1) != 0) {
      sx = 1.0;
    }
    var sy = -1.0;
    if ((quadrant & 2) != 0) {
      sy = 1.0;
    }
    var mean = vec4<f32>(0.0);
    var my = 0.0;
    var my2 = 0.0;
    for (var i = 0; i < 4; i++) {
      for (var j = 0; j < 4; j++) {
        let t = sample_layer(l + vec2<f32>(sx * f32(i), sy * f32(j)) / 3.0 * r);
        let y = luma(t.rgb);
        mean += t;
        my += y;
        my2 += y * y;
      }
    }
    mean = mean / 16.0;
    my = my / 16.0;
    my2 = my2 / 16.0;
    let v = max(my2 - my * my, 0.0);
    let w = 1.0 / ((0.001 + v) * (0.001 + v));
    sum += mean * w;
    weights += w;
  }
  let painted = sum / weights;
  var colour = unpremul(painted);
  if (slot(1u) >= 2.0) {
    colour = sy_posterize(colour, round_away(slot(1u)) - 1.0);
  }
  colour = max(mix(colour, unpremul(here), vec3<f32>(0.8 * slot(2u))), vec3<f32>(0.0));
  return mix(here, vec4<f32>(colour * painted.a, painted.a), vec4<f32>(slot(3u)));
}

@compute @workgroup_size(16, 16)
fn stylize(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let kind = P.u[0].x;
  let l = layer_pos(p);
  let size = layer_size();
  let here = textureLoad(src, p, 0);
  var result = here;
  if (kind <= 3u) {
    result = sy_cells(kind, l, size);
  } else if (kind == 4u) {
    result = sy_edges(p);
  } else if (kind == 5u) {
    var off = vec2<f32>(cos(sy_rad(slot(1u))), sin(sy_rad(slot(1u)))) * slot(0u);
    if (slot(2u) >= 0.5) {
      off = (l - size / 2.0) / (0.5 * length(size)) * slot(0u);
    }
    let r = sample_layer(l + off);
    let g = sample_layer(l);
    let b = sample_layer(l - off);
    result = vec4<f32>(r.r, g.g, b.b, max(max(r.a, g.a), b.a));
  } else if (kind == 6u) {
    let cell = vec2<i32>(floor(l / max(slot(1u), 0.25)));
    let seed = sy_seed(slot(2u));
    let j = vec2<f32>(hash2k(cell, seed, 3u), hash2k(cell, seed, 4u)) * 2.0 - vec2<f32>(1.0);
    result = sample_layer(l + j * slot(0u));
  } else if (kind == 7u) {
    result = sy_kuwahara(l, here);
  }
  textureStore(out, p, result);
}

@compute @workgroup_size(16, 16)
fn bevel(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let s = textureLoad(src, p, 0);
  let rs = vec2<i32>(textureDimensions(aux));
  var h = array<f32, 4>(0.0, 0.0, 0.0, 0.0);
  var offsets = array<vec2<i32>, 4>(vec2<i32>(1, 0), vec2<i32>(-1, 0), vec2<i32>(0, 1), vec2<i32>(0, -1));
  for (var i = 0; i < 4; i++) {
    let q = p + offsets[i];
    if (q.x >= 0 && q.y >= 0 && q.x < rs.x && q.y < rs.y) {
      h[i] = textureLoad(aux, q, 0).a;
    }
  }
  let hx = h[0] - h[1];
  let hy = h[2] - h[3];
  var k = 0.5 * slot(2u) * density() * slot(3u);
  if (slot(7u) >= 0.5) {
    k = -k;
  }
  let az = sy_rad(slot(0u));
  let alt = sy_rad(slot(1u));
  let light = vec3<f32>(cos(az) * cos(alt), -sin(az) * cos(alt), sin(alt));
  let n = normalize(vec3<f32>(-hx * k, -hy * k, 1.0));
  let shade = dot(n, light) - sin(alt);
  let hi = max(shade, 0.0) * slot(4u);
  let sh = max(-shade, 0.0) * slot(5u);
  let hi_colour = srgb_to_linear(vec3<f32>(slot(9u), slot(10u), slot(11u)));
  let sh_colour = srgb_to_linear(vec3<f32>(slot(12u), slot(13u), slot(14u)));
  var extra = 0.0;
  if (slot(6u) >= 0.5) {
    extra = min(hi + sh, 1.0) * (1.0 - s.a);
  }
  var extra_colour = sh_colour;
  if (hi > 0.0) {
    extra_colour = hi_colour;
  }
  let c = s.rgb * (vec3<f32>(1.0) - sh * (vec3<f32>(1.0) - sh_colour));
  textureStore(out, p, vec4<f32>(c + hi * hi_colour * (s.a - c) + extra * extra_colour, s.a + extra));
}

@compute @workgroup_size(16, 16)
fn oil_median(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let here = textureLoad(src, p, 0);
  let own = unpremul(here);
  let l = layer_pos(p);
  var v = array<vec3<f32>, 9>();
  for (var j = 0; j < 3; j++) {
    for (var i = 0; i < 3; i++) {
      let t = sample_layer(l + vec2<f32>(f32(i - 1), f32(j - 1)));
      var c = own;
      if (t.a > 0.00001) {
        c = unpremul(t);
      }
      v[j * 3 + i] = c;
    }
  }
  var median = vec3<f32>(0.0);
  for (var ch = 0; ch < 3; ch++) {
    var a = array<f32, 9>();
    for (var n = 0; n < 9; n++) {
      a[n] = v[n][ch];
    }
    for (var i = 0; i < 5; i++) {
      for (var j = i + 1; j < 9; j++) {
        if (a[j] < a[i]) {
          let t = a[i];
          a[i] = a[j];
          a[j] = t;
        }
      }
    }
    median[ch] = a[4];
  }
  textureStore(out, p, vec4<f32>(median * here.a, here.a));
}

@compute @workgroup_size(16, 16)
fn oil_posterize(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let t = textureLoad(src, p, 0);
  let steps = max(round_away(slot(1u)), 2.0) - 1.0;
  textureStore(out, p, vec4<f32>(sy_posterize(unpremul(t), steps) * t.a, t.a));
}

@compute @workgroup_size(16, 16)
fn oil_mix(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  textureStore(out, p, mix(textureLoad(src, p, 0), textureLoad(aux, p, 0), vec4<f32>(slot(3u))));
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
