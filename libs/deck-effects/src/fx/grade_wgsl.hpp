// The WGSL module "grade", without its packages (paint, common). u[0].x is
// the kind (curves 0, gradient_map 1, lut 2), u[0].y 1 when `aux` holds the
// effect's data texture (the curve table or the gradient's stops).
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// Grades one pixel per invocation: it divides out alpha, encodes the colour to sRGB and branches
// on the kind. Curves read a 1024-texel table, or run the channel curve and then the master.
// Gradients index by the encoded luma and blend by slot 17; only the table form also scales alpha.
// Fixed stops fit four-entry arrays, so slot 0 may round to 2 at most. The LUT edge is the cube
// root of the texel count (512 x 512 gives 64, eight slices per row); a size that doesn't fit
// writes the source pixel back. LUT output is blended with the unencoded colour and not decoded.
inline constexpr std::string_view grade = R"wgsl(
fn grade_enc(v: f32) -> f32 {
  return linear_to_srgb1(clamp(v, 0.0, 1.0));
}

fn grade_hermite(y0: f32, y1: f32, m0: f32, m1: f32, h: f32, t: f32) -> f32 {
  let t2 = t * t;
  let t3 = t2 * t;
  return (2.0 * t3 - 3.0 * t2 + 1.0) * y0 + (t3 - 2.0 * t2 + t) * h * m0 + (-2.0 * t3 + 3.0 * t2) * y1 +
         (t3 - t2) * h * m1;
}

// The fixed five-point curve through (0.25 k, y[k]), Fritsch-Carlson tangents.
fn grade_curve(y: array<f32, 5>, x0: f32) -> f32 {
  var d = array<f32, 4>(0.0, 0.0, 0.0, 0.0);
  for (var k = 0; k < 4; k++) {
    d[k] = (y[k + 1] - y[k]) / 0.25;
  }
  var m = array<f32, 5>(d[0], 0.0, 0.0, 0.0, d[3]);
  for (var k = 1; k < 4; k++) {
    if (d[k - 1] * d[k] > 0.0) {
      m[k] = (d[k - 1] + d[k]) / 2.0;
    }
  }
  for (var k = 0; k < 4; k++) {
    if (d[k] == 0.0) {
      m[k] = 0.0;
      m[k + 1] = 0.0;
      continue;
    }
    let a = m[k] / d[k];
    let b = m[k + 1] / d[k];
    let r = sqrt(a * a + b * b);
    if (r > 3.0) {
      m[k] = 3.0 * a * d[k] / r;
      m[k + 1] = 3.0 * b * d[k] / r;
    }
  }
  let x = clamp(x0, 0.0, 1.0);
  let k = i32(min(floor(x / 0.25), 3.0));
  let t = (x - 0.25 * f32(k)) / 0.25;
  return clamp(grade_hermite(y[k], y[k + 1], m[k], m[k + 1], 0.25, t), 0.0, 1.0);
}

fn grade_curves(e: vec3<f32>, table: bool) -> vec3<f32> {
  var o = vec3<f32>(0.0);
  let master = array<f32, 5>(slot(0u), slot(1u), slot(2u), slot(3u), slot(4u));
  for (var c = 0; c < 3; c++) {
    if (table) {
      let x = e[c] * 1023.0;
      let i = i32(floor(x));
      let j = min(i + 1, 1023);
      let a = textureLoad(aux, vec2<i32>(i, 0), 0)[c];
      let b = textureLoad(aux, vec2<i32>(j, 0), 0)[c];
      o[c] = a + (b - a) * (x - f32(i));
    } else {
      let s = 5u + 3u * u32(c);
      let channel = array<f32, 5>(0.0, slot(s), slot(s + 1u), slot(s + 2u), 1.0);
      o[c] = grade_curve(master, grade_curve(channel, e[c]));
    }
  }
  return o;
}

// Stops 1 to 4 (as many as `stops` asks) sorted stably by location.
fn grade_fixed_gradient(lum: f32) -> vec3<f32> {
  let n = i32(round(slot(0u))) + 2;
  var colours = array<vec3<f32>, 4>(vec3<f32>(0.0), vec3<f32>(0.0), vec3<f32>(0.0), vec3<f32>(0.0));
  var locations = array<f32, 4>(0.0, 0.0, 0.0, 0.0);
  for (var i = 0; i < n; i++) {
    let b = 1u + 4u * u32(i);
    let c = vec3<f32>(slot(b), slot(b + 1u), slot(b + 2u));
    let l = clamp(slot(b + 3u), 0.0, 1.0);
    var at = i;
    while (at > 0 && locations[at - 1] > l) {
      colours[at] = colours[at - 1];
      locations[at] = locations[at - 1];
      at = at - 1;
    }
    colours[at] = c;
    locations[at] = l;
  }
  if (lum <= locations[0]) {
    return colours[0];
  }
  for (var i = 0; i + 1 < n; i++) {
    if (lum < locations[i + 1]) {
      let t = (lum - locations[i]) / max(locations[i + 1] - locations[i], 0.000001);
      return mix(colours[i], colours[i + 1], vec3<f32>(t));
    }
  }
  return colours[n - 1];
}

fn grade_lut_texel(p: vec2<i32>, size: vec2<i32>) -> vec4<f32> {
  return textureLoad(aux, clamp(p, vec2<i32>(0), size - vec2<i32>(1)), 0);
}

fn grade_lut_slice(s: u32, n: u32, per_row: u32, e: vec2<f32>, size: vec2<i32>) -> vec4<f32> {
  let origin = vec2<f32>(f32((s % per_row) * n), f32((s / per_row) * n));
  let q = origin + e * f32(n - 1u);
  let fl = floor(q);
  let i = vec2<i32>(fl);
  let t = q - fl;
  let top = mix(grade_lut_texel(i, size), grade_lut_texel(i + vec2<i32>(1, 0), size), t.x);
  let bottom = mix(grade_lut_texel(i + vec2<i32>(0, 1), size), grade_lut_texel(i + vec2<i32>(1, 1), size), t.x);
  return mix(top, bottom, t.y);
}

@compute @workgroup_size(16, 16)
fn grade(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let t = textureLoad(src, p, 0);
  if (t.a <= 0.0) {
    textureStore(out, p, t);
    return;
  }
  let u = t.rgb / t.a;
  let e = vec3<f32>(grade_enc(u.r), grade_enc(u.g), grade_enc(u.b));
  let kind = P.u[0].x;
  let table = P.u[0].y == 1u;
  if (kind == 2u) {
    let dims = textureDimensions(aux);
    let count = dims.x * dims.y;
    let n = u32(round(pow(f32(count), 1.0 / 3.0)));
    if (n < 2u || n * n * n != count || dims.x % n != 0u || dims.y % n != 0u) {
      textureStore(out, p, t);
      return;
    }
    let last = f32(n - 1u);
    let b = e.b * last;
    let b0 = floor(b);
    let b1 = min(b0 + 1.0, last);
    let size = vec2<i32>(dims);
    let per_row = dims.x / n;
    let g = mix(grade_lut_slice(u32(b0), n, per_row, e.rg, size), grade_lut_slice(u32(b1), n, per_row, e.rg, size),
                b - b0);
    let o = mix(u, g.rgb, vec3<f32>(clamp(slot(1u), 0.0, 1.0)));
    textureStore(out, p, vec4<f32>(o * t.a, t.a));
    return;
  }
  var g = vec3<f32>(0.0);
  var alpha = t.a;
  if (kind == 0u) {
    g = grade_curves(e, table);
  } else {
    let lum = 0.2126 * e.r + 0.7152 * e.g + 0.0722 * e.b;
    let intensity = slot(17u);
    if (table) {
      let s = paint_gradient(lum);
      g = mix(e, s.rgb, vec3<f32>(intensity));
      alpha = t.a * mix(1.0, s.a, intensity);
    } else {
      g = mix(e, grade_fixed_gradient(lum), vec3<f32>(clamp(intensity, 0.0, 1.0)));
    }
  }
  textureStore(out, p, vec4<f32>(srgb_to_linear(g) * alpha, alpha));
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
