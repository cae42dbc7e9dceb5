// The WGSL module "reveal", without its package.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// GPU twin of the functions in reveal.cpp: constants, seeds and slot indices match one for one, so
// an edit on one side needs the same edit on the other. P.u[0].x holds the number from kind. Here
// the default branch is liquid metal (4) and radial has its own case, while the C++ switch
// defaults to radial; both agree for 0 to 6. The corner mask uses floor(x + 0.5) because WGSL
// round sends ties to even, unlike std::round. Dispatch works in 16 by 16 groups, so inside
// rejects invocations beyond the image.
inline constexpr std::string_view reveal = R"wgsl(
const TAU: f32 = 6.2831853;

fn reveal_mask_distance(l: vec2<f32>, size: vec2<f32>, ellipse: bool, radius: f32) -> f32 {
  let hs = size * 0.5;
  let q = l - hs;
  if (ellipse) {
    let k0 = length(q / hs);
    let k1 = length(q / (hs * hs));
    if (k1 < 0.000001) {
      return -min(hs.x, hs.y);
    }
    return k0 * (k0 - 1.0) / k1;
  }
  let r = clamp(radius, 0.0, min(hs.x, hs.y));
  let d = abs(q) - (hs - vec2<f32>(r));
  return length(max(d, vec2<f32>(0.0))) + min(max(d.x, d.y), 0.0) - r;
}

fn reveal_radial(l: vec2<f32>, size: vec2<f32>, dens: f32, h: f32) -> f32 {
  if (h <= 0.0) {
    return 1.0;
  }
  if (h >= 1.0) {
    return 0.0;
  }
  let q = l - size * 0.5;
  let angle = fract(atan2(q.x, -q.y) / TAU) * TAU;
  let edge = ((1.0 - h) * TAU - angle) * max(length(q) * dens, 1.0);
  return sstep(-0.5, 0.5, edge);
}

fn reveal_scatter(l: vec2<f32>) -> vec4<f32> {
  let a = clamp(slot(0u), 0.0, 1.0);
  let size = max(slot(1u), 0.5);
  let reach = slot(2u) * a * sqrt(a);
  let base = radians(slot(3u));
  let seed = u32(max(slot(5u), 0.0));
  var acc = vec4<f32>(0.0);
  for (var k = 0u; k < 12u; k++) {
    let direction = base + ((f32(k) + 0.5) / 12.0 - 0.5) * TAU * slot(4u);
    let speed = 0.35 + 0.65 * fract(f32(k) * 0.618034);
    let home = l - vec2<f32>(cos(direction), sin(direction)) * reach * speed;
    let cell = vec2<i32>(floor(home / size));
    if (u32(floor(hash2k(cell, seed, 0u) * 12.0)) != k) {
      continue;
    }
    let hk = hash2k(cell, seed, 1u) * 0.7;
    let v = 1.0 - sstep(hk, hk + 0.3, a);
    acc = acc + sample_layer(home) * v * (1.0 - acc.a);
  }
  return acc;
}

fn reveal_transporter(l: vec2<f32>, s: vec4<f32>) -> vec4<f32> {
  let a = clamp(slot(0u), 0.0, 1.0);
  let size = max(slot(1u), 0.5);
  let phase = max(slot(2u), 0.0);
  let tint = srgb_to_linear(vec3<f32>(slot(3u), slot(4u), slot(5u)));
  let seed = u32(max(slot(6u), 0.0));
  let col = i32(floor(l.x / size));
  let lead = (1.0 - a) * 1.8 - hash2k(vec2<i32>(col, 0), seed, 0u) * 0.5;
  let pre = clamp(lead, 0.0, 1.0);
  let mat = clamp(lead - 0.3, 0.0, 1.0);
  let cell = vec2<i32>(col, i32(floor(l.y / (2.0 * size))));
  let i = floor(phase);
  let iu = u32(i);
  let n = mix(hash2k(cell, seed + iu, 1u), hash2k(cell, seed + iu + 1u, 1u), phase - i);
  let spark = n * n * n * sstep(0.0, 0.15, pre) * (1.0 - mat) * 1.6;
  return vec4<f32>(s.rgb * mat + tint * spark * s.a, clamp(s.a * (mat + spark), 0.0, 1.0));
}

fn reveal_chrome(v: f32) -> f32 {
  let t = abs(fract(v * 0.5) * 2.0 - 1.0);
  return 0.92 - 0.6 * sstep(0.0, 0.45, t) - 0.28 * sstep(0.45, 0.5, t) +
         0.9 * sstep(0.5, 0.56, t) * (1.0 - 0.5 * sstep(0.56, 1.0, t));
}

fn reveal_liquid_metal(l: vec2<f32>) -> vec4<f32> {
  let a = clamp(slot(0u), 0.0, 1.0);
  let flow = slot(3u);
  let scale = max(slot(2u), 1.0);
  let tint = srgb_to_linear(vec3<f32>(slot(4u), slot(5u), slot(6u)));
  let u = l / scale;
  let w = vec2<f32>(fbm(u + vec2<f32>(0.6 * flow, 0.0), 11u, 2, 0.5), fbm(u + vec2<f32>(31.7, 0.6 * flow), 23u, 2, 0.5)) *
          2.0 - vec2<f32>(1.0);
  let q = l + w * slot(1u);
  let s2 = sample_layer(q);
  let gx = sample_layer(q + vec2<f32>(1.5, 0.0)).a - sample_layer(q - vec2<f32>(1.5, 0.0)).a;
  let gy = sample_layer(q + vec2<f32>(0.0, 1.5)).a - sample_layer(q - vec2<f32>(0.0, 1.5)).a;
  let size = layer_size();
  let v = q.y / max(size.y, 1.0) + gy * 0.35 + gx * 0.1 +
          (fbm(u * 1.5 + vec2<f32>(flow, 0.3 * flow), 37u, 2, 0.5) - 0.5) * 0.5 + 0.1;
  let rim = clamp((gx + gy) * 0.6, 0.0, 1.0) * 0.5;
  let metal = tint * reveal_chrome(v) + vec3<f32>(rim);
  return mix(s2, vec4<f32>(metal * s2.a, s2.a), a);
}

@compute @workgroup_size(16, 16)
fn reveal(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let s = textureLoad(src, p, 0);
  let l = layer_pos(p);
  let size = layer_size();
  let kind = P.u[0].x;
  var k = 1.0;
  switch kind {
    case 0u: {
      let d = vec2<f32>(cos(radians(slot(1u))), sin(radians(slot(1u))));
      let h = 0.5 * (abs(d.x) * size.x + abs(d.y) * size.y);
      let f = max(slot(2u) * 2.0 * h, 0.001);
      let e = -h - f + clamp(slot(0u), 0.0, 1.0) * (2.0 * h + f);
      k = sstep(e, e + f, dot(l - size * 0.5, d));
    }
    case 1u: {
      let c = vec2<f32>(slot(0u), slot(1u)) * size;
      let far = vec2<f32>(max(abs(c.x), abs(size.x - c.x)), max(abs(c.y), abs(size.y - c.y)));
      let big = length(far);
      let f = max(slot(3u) * big, 0.001);
      let r = (1.0 - clamp(slot(2u), 0.0, 1.0)) * (big + f);
      k = 1.0 - sstep(r - f, r, length(l - c));
    }
    case 2u: {
      textureStore(out, p, reveal_scatter(l));
      return;
    }
    case 3u: {
      textureStore(out, p, reveal_transporter(l, s));
      return;
    }
    case 5u: {
      let sd = reveal_mask_distance(l, size, floor(slot(1u) + 0.5) >= 1.0, slot(0u));
      k = clamp(0.5 - sd * density(), 0.0, 1.0);
    }
    case 6u: {
      k = reveal_radial(l, size, density(), slot(0u));
    }
    default: {
      textureStore(out, p, reveal_liquid_metal(l));
      return;
    }
  }
  textureStore(out, p, s * k);
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
