// The WGSL module "retro", without its package: ordered dither, the legacy
// ascii and signal, the member in u[0].x (dither 0, ascii 1, anything else
// signal). Error diffusion is not here: it runs on the CPU.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// Computes the three effects on the GPU, one pixel per invocation, and writes premultiplied linear
// colour. The entry point skips invocations outside the target, then branches once to rt_dither,
// rt_ascii or rt_signal. These read their settings through slot and sample the layer through the
// common helpers, so a slot number means something different in each branch. The results are meant
// to match the functions in retro.cpp, and constants, tables and the order of steps have to change
// in both places together.
inline constexpr std::string_view retro = R"wgsl(
const RETRO_PI: f32 = 3.14159265;

fn rt_enc1(v: f32) -> f32 {
  return linear_to_srgb1(clamp(v, 0.0, 1.0));
}

fn rt_enc(c: vec4<f32>) -> vec3<f32> {
  let u = unpremul(c);
  return vec3<f32>(rt_enc1(u.r), rt_enc1(u.g), rt_enc1(u.b));
}

fn rt_u32(v: f32) -> u32 {
  let r = round_away(v);
  if (!(r >= 0.0)) {
    return 0u;
  }
  return u32(min(r, 4294967040.0));
}

fn rt_palette_entry(which: u32, i: u32) -> vec3<f32> {
  var mono = array<u32, 2>(0x000000u, 0xFFFFFFu);
  var c8 = array<u32, 8>(0x000000u, 0xCC3500u, 0x5EC809u, 0x1D286Fu, 0x00C4FFu, 0x8E8E8Eu, 0xFFE052u, 0xFFFFFFu);
  var c16 = array<u32, 16>(0x000000u, 0x9D9D9Du, 0xFFFFFFu, 0xBE2633u, 0xE06F8Bu, 0x493C2Bu, 0xA46422u, 0xEB8931u,
                           0xF7E26Bu, 0x2F484Eu, 0x44891Au, 0xA3CE27u, 0x1B2632u, 0x005784u, 0x31A2F2u, 0xB2DCEFu);
  var c = 0u;
  if (which == 0u) {
    c = mono[i];
  } else if (which == 1u) {
    c = c8[i];
  } else {
    c = c16[i];
  }
  return vec3<f32>(f32((c >> 16u) & 255u), f32((c >> 8u) & 255u), f32(c & 255u));
}

fn rt_nearest(q: vec3<f32>) -> vec3<f32> {
  var which = 2u;
  var count = 16u;
  if (round_away(slot(4u)) > 0.0 || slot(1u) < 0.5) {
    which = 0u;
    count = 2u;
  } else if (slot(1u) < 1.5) {
    which = 1u;
    count = 8u;
  }
  var best = rt_palette_entry(which, 0u);
  var best_d = 1e30;
  for (var i = 0u; i < count; i++) {
    let e = rt_palette_entry(which, i);
    let d = q - e;
    let dd = d.r * d.r + d.g * d.g + d.b * d.b;
    if (dd < best_d) {
      best_d = dd;
      best = e;
    }
  }
  return best;
}

fn rt_bayer(x: u32, y: u32, n: u32) -> f32 {
  var base = array<u32, 4>(0u, 2u, 3u, 1u);
  var v = base[(x % 2u) + 2u * (y % 2u)];
  for (var s = 2u; s < n; s = s * 2u) {
    v = 4u * v + base[((x / s) % 2u) + 2u * ((y / s) % 2u)];
  }
  return f32(v) / f32(n * n);
}

fn rt_dither_output(source: vec4<f32>, colour: vec3<f32>, a: f32) -> vec4<f32> {
  let mask = round_away(slot(4u));
  let white = colour.r > 127.5;
  if (mask > 0.0) {
    if (a <= 0.0 || white != (mask == 1.0)) {
      return vec4<f32>(0.0);
    }
    return vec4<f32>(unpremul(source) * a, a);
  }
  let tc = round_away(slot(6u));
  if (slot(1u) < 0.5 && tc > 0.0 && white == (tc == 2.0)) {
    return vec4<f32>(0.0);
  }
  return vec4<f32>(srgb_to_linear(colour / 255.0) * a, a);
}

fn rt_dither(p: vec2<i32>) -> vec4<f32> {
  let source = textureLoad(src, p, 0);
  let here = source.a;
  if (here <= 0.0) {
    return vec4<f32>(0.0);
  }
  let size = max(slot(2u), 1.0);
  let l = layer_pos(p);
  let cell = floor(l / size);
  let k = sample_layer((cell + vec2<f32>(0.5)) * size);
  let e = rt_enc(k);
  let method = round_away(slot(0u));
  let ci = vec2<i32>(cell);
  var t = 0.5;
  if (method == 3.0) {
    t = hash2(ci, rt_u32(slot(3u)));
  } else if (method < 3.0) {
    let n = i32(2u << u32(max(method, 0.0)));
    let m = ((ci % vec2<i32>(n)) + vec2<i32>(n)) % vec2<i32>(n);
    t = rt_bayer(u32(m.x), u32(m.y), u32(n));
  }
  let v = clamp(e + vec3<f32>(t - 0.5), vec3<f32>(0.0), vec3<f32>(1.0)) * 255.0;
  var q = floor(v);
  if (method == 4.0) {
    q = floor(v + vec3<f32>(0.5));
  }
  var a = here;
  if (slot(5u) >= 0.5) {
    a = select(0.0, 1.0, k.a + t >= 1.0);
  }
  return rt_dither_output(source, rt_nearest(q), a);
}

fn rt_glyph_row(level: u32, row: u32) -> u32 {
  var g = array<u32, 70>(
    0u, 0u, 0u, 0u, 0u, 0u, 0u,
    0u, 0u, 0u, 0u, 0u, 12u, 12u,
    0u, 12u, 12u, 0u, 12u, 12u, 0u,
    0u, 0u, 0u, 31u, 0u, 0u, 0u,
    0u, 0u, 31u, 0u, 31u, 0u, 0u,
    0u, 4u, 4u, 31u, 4u, 4u, 0u,
    0u, 21u, 14u, 31u, 14u, 21u, 0u,
    10u, 10u, 31u, 10u, 31u, 10u, 10u,
    25u, 26u, 2u, 4u, 8u, 11u, 19u,
    14u, 17u, 23u, 21u, 23u, 16u, 15u);
  return g[level * 7u + row];
}

fn rt_ascii(p: vec2<i32>) -> vec4<f32> {
  let ch = max(slot(0u), 1.0);
  let cw = 0.6 * ch;
  let cs = vec2<f32>(cw, ch);
  let ink = srgb_to_linear(vec3<f32>(slot(5u), slot(6u), slot(7u)));
  let paper = srgb_to_linear(vec3<f32>(slot(9u), slot(10u), slot(11u)));
  let base = (vec2<f32>(p) - frame().xy) / density();
  var sum = vec4<f32>(0.0);
  for (var sy = 0; sy < 4; sy++) {
    for (var sx = 0; sx < 4; sx++) {
      let l = base + (vec2<f32>(f32(sx), f32(sy)) + vec2<f32>(0.5)) * 0.25 / density();
      let cell = floor(l / cs);
      let k = sample_layer((cell + vec2<f32>(0.5)) * cs);
      if (k.a <= 0.0) {
        continue;
      }
      let u = unpremul(k);
      let e = rt_enc(k);
      var b = clamp((0.2126 * e.r + 0.7152 * e.g + 0.0722 * e.b) * k.a * slot(1u) + slot(2u), 0.0, 1.0);
      if (slot(3u) >= 0.5) {
        b = 1.0 - b;
      }
      let level = u32(min(floor(b * 10.0), 9.0));
      let g = floor((l / cs - cell) * vec2<f32>(6.0, 8.0));
      var on = false;
      if (g.x >= 0.0 && g.x < 5.0 && g.y >= 0.0 && g.y < 7.0) {
        on = ((rt_glyph_row(level, u32(g.y)) >> (4u - u32(g.x))) & 1u) != 0u;
      }
      var t = vec4<f32>(0.0);
      if (on) {
        var c = ink;
        if (slot(4u) >= 0.5) {
          c = u;
        }
        t = vec4<f32>(c * k.a, k.a);
      } else if (slot(8u) >= 0.5) {
        t = vec4<f32>(paper * k.a, k.a);
      }
      sum += t * (1.0 / 16.0);
    }
  }
  return sum;
}

fn rt_y(c: vec3<f32>) -> f32 {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

fn rt_signal(p: vec2<i32>) -> vec4<f32> {
  let size = layer_size();
  let u = max(size.y / 480.0, 1.0);
  let l = layer_pos(p);
  let rowf = floor(l.y / u);
  let row = i32(rowf);
  let fr = rt_u32(slot(0u));
  let seed = rt_u32(slot(1u)) + fr * 7919u;
  let jit = (value_noise(vec2<f32>(rowf * 0.15, f32(fr) * 0.37), seed) - 0.5) * 2.0 * slot(8u) * 6.0 * u +
            (hash2(vec2<i32>(row, 3), seed) - 0.5) * slot(8u) * 1.5 * u;
  let band = slot(11u) * u;
  let db = size.y - l.y;
  var in_band = 0.0;
  if (band > 0.0 && db < band) {
    in_band = 1.0 - db / band;
  }
  let sx = l.x - jit - slot(9u) * u * in_band * in_band;
  let alpha = sample_layer(vec2<f32>(sx, l.y)).a;
  if (alpha <= 0.0) {
    return vec4<f32>(0.0);
  }
  var weights = array<f32, 4>(0.4, 0.3, 0.2, 0.1);
  var lum = vec4<f32>(0.0);
  for (var i = 0; i < 4; i++) {
    lum += sample_layer(vec2<f32>(sx - f32(i) * slot(2u) * 2.0 * u, l.y)) * weights[i];
  }
  let big_y = rt_y(rt_enc(lum));
  let ghost = rt_y(rt_enc(sample_layer(vec2<f32>(sx - slot(7u) * 1.5 * u, l.y))));
  var y = big_y + (big_y - ghost) * 0.15;
  var chroma = vec4<f32>(0.0);
  for (var j = 0; j < 4; j++) {
    chroma += sample_layer(vec2<f32>(sx - (slot(3u) * u + f32(j) * 2.0 * u), l.y)) * 0.25;
  }
  let c = rt_enc(chroma);
  let ci = 0.5959 * c.r - 0.2746 * c.g - 0.3213 * c.b;
  let cq = 0.2115 * c.r - 0.5227 * c.g + 0.3112 * c.b;
  let a = slot(4u) * RETRO_PI;
  let i2 = ci * cos(a) - cq * sin(a);
  let q2 = ci * sin(a) + cq * cos(a);
  let ns = slot(6u) * 6.0 * u;
  y += (fbm(l / ns, seed, 5, 0.53) - 0.5) * slot(5u) * 0.6;
  let cell = vec2<i32>(i32(floor(l.x / u)), row);
  if (hash2(cell, seed + 17u) > 1.0 - slot(5u) * 0.015) {
    y += 0.6;
  }
  y += (hash2(cell, seed + 29u) - 0.5) * slot(10u) * in_band * 0.8;
  let rgb = clamp(vec3<f32>(y + 0.956 * i2 + 0.619 * q2, y - 0.272 * i2 - 0.647 * q2, y - 1.106 * i2 + 1.703 * q2),
                  vec3<f32>(0.0), vec3<f32>(1.0));
  return vec4<f32>(srgb_to_linear(rgb) * alpha, alpha);
}

@compute @workgroup_size(16, 16)
fn retro(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let kind = P.u[0].x;
  if (kind == 0u) {
    textureStore(out, p, rt_dither(p));
  } else if (kind == 1u) {
    textureStore(out, p, rt_ascii(p));
  } else {
    textureStore(out, p, rt_signal(p));
  }
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
