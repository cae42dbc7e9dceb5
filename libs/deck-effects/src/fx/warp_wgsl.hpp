// The WGSL module "warp", without its packages (geometry, common). u[0].x is
// the kind (11 for liquify strokes, u[0].y of them in the `aux` data texture,
// two texels each); displacement_map (10) reads its map from `aux`.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// The "warp" entry finds a source position for each pixel and hands it to store_warped. Kind 10
// goes through displaced, kind 11 through the stroke loop, and the rest through warp_at, whose
// last block serves kind 9 with four brushes in slots 0 to 27. Outside the layer, kinds 3 to 9
// give NO_POSITION, while the stroke route copies the source pixel and returns early so that
// nothing is stored over it. `aux` holds strokes for kind 11 and a picture for kind 10, so it must
// be bound to suit the kind.
inline constexpr std::string_view warp = R"wgsl(
fn positive_mod(v: f32, d: f32) -> f32 {
  return v - d * floor(v / d);
}

fn mirror(v: f32) -> f32 {
  return 1.0 - abs(fract(v * 0.5) * 2.0 - 1.0);
}

fn mirror2(v: vec2<f32>) -> vec2<f32> {
  return vec2<f32>(mirror(v.x), mirror(v.y));
}

fn clamp_frame(p: vec2<f32>, size: vec2<f32>) -> vec2<f32> {
  let h = 0.5 / density();
  return vec2<f32>(clamp(p.x, h, max(size.x - h, h)), clamp(p.y, h, max(size.y - h, h)));
}

// Mode 0 push, 1 twirl, 2 pinch, 3 bloat; any other leaves p.
fn wp_brush(p: vec2<f32>, s: vec2<f32>, e: vec2<f32>, r: f32, st: f32, mode: u32) -> vec2<f32> {
  let q = p - e;
  let d = length(q);
  if (d >= r) {
    return p;
  }
  let u = 1.0 - (d / r) * (d / r);
  let w = u * u;
  if (mode == 0u) {
    return p - (e - s) * (st * w);
  }
  if (mode == 1u) {
    return e + rotate(q, -st * PI * w);
  }
  if (mode == 2u) {
    return e + q * (1.0 + st * 0.65 * w);
  }
  if (mode == 3u) {
    return e + q * max(1.0 - st * 0.65 * w, 0.05);
  }
  return p;
}

fn warp_at(kind: u32, size: vec2<f32>, l: vec2<f32>) -> vec2<f32> {
  if (kind >= 10u) {
    return l;
  }
  if (kind >= 3u && (l.x < 0.0 || l.y < 0.0 || l.x > size.x || l.y > size.y)) {
    return NO_POSITION;
  }
  let m = min(size.x, size.y);
  let c = vec2<f32>(slot(0u), slot(1u)) * size;
  let q = l - c;
  if (kind == 0u) {
    let r0 = max(slot(2u) * m, 0.0001);
    let t = length(q) / r0;
    if (t >= 1.0) {
      return l;
    }
    let k = 1.0 - t;
    return c + rotate(q, -rad(slot(3u)) * k * k * k * k);
  }
  if (kind == 1u) {
    let r0 = slot(2u) * m;
    let d = length(q);
    if (d <= 0.00001 || d >= r0) {
      return l;
    }
    let t = d / r0;
    let fall = 1.0 - sstep(0.75, 1.0, t);
    let disp = sin(t * slot(4u) * TAU + rad(slot(5u))) * slot(3u) * m * fall;
    return c + q * (max(d + disp, 0.0) / d);
  }
  if (kind == 2u) {
    let n = l * (slot(1u) / m);
    let seed = u32(max(round_away(slot(2u)), 0.0));
    var nx = value_noise(n, seed) * 2.0 - 1.0;
    var ny = value_noise(n + vec2<f32>(19.17, 7.31), seed + 41u) * 2.0 - 1.0;
    nx = nx * 0.72 + sin((n.y + ny) * 5.1) * 0.28;
    ny = ny * 0.72 + sin((n.x + nx) * 4.7) * 0.28;
    return l + vec2<f32>(nx, ny) * (slot(0u) * m);
  }
  if (kind == 3u) {
    let s = max(abs(slot(2u)), 0.01) * m;
    let r = rad(slot(3u));
    var u = rotate(q, -r) * (1.0 / s);
    let row = floor(u.y * 0.8660254);
    u.x += positive_mod(abs(row), 2.0) * 0.5;
    let q2 = rotate((mirror2(u) - vec2<f32>(0.5)) * s, r) + q * clamp(slot(4u), 0.0, 1.0);
    return clamp_frame(c + q2, size);
  }
  if (kind == 4u) {
    let wedge = TAU / 6.0;
    let rot = rad(slot(2u));
    var a = positive_mod(atan2(q.y, q.x) - rot, 2.0 * wedge);
    if (a > wedge) {
      a = 2.0 * wedge - a;
    }
    var q2 = vec2<f32>(cos(a + rot), sin(a + rot)) * length(q);
    let d = length(q2);
    if (d > 0.0) {
      q2 = q2 * (positive_mod(d, max(abs(slot(3u)), 0.02) * m) / d);
    }
    return clamp_frame(c + q2, size);
  }
  if (kind == 5u) {
    let s = max(abs(slot(2u)), 0.01) * m;
    let r = rad(slot(3u));
    let u = rotate(q, -r) * (1.0 / s);
    var tile = fract(u);
    if (slot(4u) >= 0.5) {
      tile = mirror2(u);
    }
    return clamp_frame(c + rotate((tile - vec2<f32>(0.5)) * s, r), size);
  }
  if (kind == 6u) {
    let blades = clamp(round_away(abs(slot(2u))), 2.0, 64.0);
    let rot = rad(slot(3u));
    let d = length(q);
    let wedge = TAU / blades;
    let base = atan2(q.y, q.x) - rot;
    var a = positive_mod(base - slot(4u) * d / m, wedge);
    if (positive_mod(floor(base / wedge), 2.0) >= 1.0) {
      a = wedge - a;
    }
    a += rot;
    return clamp_frame(c + vec2<f32>(cos(a), sin(a)) * d, size);
  }
  if (kind == 7u) {
    let h = size / 2.0;
    let a = rad(slot(1u));
    let w = max(abs(slot(0u)), 0.005) * m;
    var u = rotate(l - h, -a);
    let s = floor(u.x / w);
    let even = positive_mod(s, 2.0) < 1.0;
    if (even) {
      u.y += slot(2u) * m;
    } else {
      u.y -= slot(2u) * m;
      u.x = (s + 1.0) * w - (u.x - s * w);
    }
    return clamp_frame(h + rotate(u, a), size);
  }
  if (kind == 8u) {
    let bw = max(abs(slot(0u)), 0.01);
    let bh = max(abs(slot(1u)), 0.01);
    let v = l / size;
    let row = floor(v.y / bh);
    let t = vec2<f32>(v.x / bw + positive_mod(abs(row), 2.0) * slot(2u), v.y / bh);
    var tile = fract(t);
    if (slot(3u) >= 0.5) {
      tile = mirror2(t);
    }
    return clamp_frame(tile * size, size);
  }
  var at = l;
  for (var b = 3; b >= 0; b--) {
    let base = u32(7 * b);
    let mode = round_away(slot(base));
    var brush_mode = 3u;
    if (mode >= 0.0 && mode <= 2.0) {
      brush_mode = u32(mode);
    }
    at = wp_brush(at, vec2<f32>(slot(base + 1u), slot(base + 2u)) * size,
                  vec2<f32>(slot(base + 3u), slot(base + 4u)) * size, max(slot(base + 5u), 0.0001) * m,
                  clamp(slot(base + 6u), -1.0, 1.0), brush_mode);
  }
  return clamp_frame(at, size);
}

fn map_index(i: i32, n: i32, wrap: bool) -> i32 {
  if (wrap) {
    return ((i % n) + n) % n;
  }
  return clamp(i, 0, n - 1);
}

fn map_load(x: i32, y: i32, wrap: bool) -> vec4<f32> {
  let size = vec2<i32>(textureDimensions(aux));
  return textureLoad(aux, vec2<i32>(map_index(x, size.x, wrap), map_index(y, size.y, wrap)), 0);
}

fn map_sample(p: vec2<f32>, wrap: bool) -> vec4<f32> {
  let q = p - vec2<f32>(0.5);
  let f = floor(q);
  let i = vec2<i32>(f);
  let t = q - f;
  let top = mix(map_load(i.x, i.y, wrap), map_load(i.x + 1, i.y, wrap), t.x);
  let bottom = mix(map_load(i.x, i.y + 1, wrap), map_load(i.x + 1, i.y + 1, wrap), t.x);
  return mix(top, bottom, t.y);
}

fn map_channel(choice: f32, s: vec4<f32>, e: vec3<f32>) -> f32 {
  let c = round_away(choice);
  if (c <= 0.0) {
    return e.r;
  }
  if (c == 1.0) {
    return e.g;
  }
  if (c == 2.0) {
    return e.b;
  }
  if (c == 3.0) {
    return s.a;
  }
  return 0.2126 * e.r + 0.7152 * e.g + 0.0722 * e.b;
}

fn displaced(size: vec2<f32>, l: vec2<f32>) -> vec2<f32> {
  let tile = slot(4u) >= 0.5;
  let ms = vec2<f32>(textureDimensions(aux));
  var at = l / size * ms;
  if (tile) {
    at = vec2<f32>(positive_mod(l.x, ms.x), positive_mod(l.y, ms.y));
  }
  let s = map_sample(at, tile);
  let cl = clamp(s.rgb, vec3<f32>(0.0), vec3<f32>(1.0));
  let e = vec3<f32>(linear_to_srgb1(cl.r), linear_to_srgb1(cl.g), linear_to_srgb1(cl.b));
  return l + (vec2<f32>(map_channel(slot(2u), s, e), map_channel(slot(3u), s, e)) - vec2<f32>(0.5)) * 2.0 * slot(1u);
}

@compute @workgroup_size(16, 16)
fn warp(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let size = layer_size();
  let l = layer_pos(p);
  let kind = P.u[0].x;
  var source = l;
  if (kind == 10u) {
    source = displaced(size, l);
  } else if (kind == 11u) {
    if (l.x < 0.0 || l.y < 0.0 || l.x >= size.x || l.y >= size.y) {
      textureStore(out, p, textureLoad(src, p, 0));
      return;
    }
    let m = min(size.x, size.y);
    let per_row = i32(textureDimensions(aux).x) / 2;
    for (var i = i32(P.u[0].y) - 1; i >= 0; i--) {
      let at = vec2<i32>(2 * (i % per_row), i / per_row);
      let g1 = textureLoad(aux, at, 0);
      let g2 = textureLoad(aux, at + vec2<i32>(1, 0), 0);
      source = wp_brush(source, g1.xy * size, g1.zw * size, g2.x * m, g2.y, u32(g2.z));
    }
    source = clamp_frame(source, size);
  } else {
    source = warp_at(kind, size, l);
  }
  store_warped(p, source);
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
