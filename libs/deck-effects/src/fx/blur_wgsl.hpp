// The WGSL module "blurs", without its package.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// Each entry point repeats a CPU function from blur.cpp, with slot(i) in the place of
// params.at(i), so formulas, clamps and sample counts must change on both sides together. An
// invocation outside the target returns before it writes. blur_mix reads the sharp layer from
// `src` and the blurred copy from `aux`, so the copy must be finished before it runs; its mode
// numbers are those of mix_mode, with gloom as the final else. Helpers such as slot, layer_pos and
// sample_bilinear are not defined here, so the text only compiles once joined with the common
// module.
inline constexpr std::string_view blurs = R"wgsl(
const BLUR_MAX_SAMPLES: f32 = 96.0;
const BLUR_DEG: f32 = 0.017453292;

fn blur_count(reach: f32) -> i32 {
  return i32(clamp(ceil(reach) + 1.0, 1.0, BLUR_MAX_SAMPLES));
}

fn blur_centred(i: i32, n: i32) -> f32 {
  if (n > 1) {
    return f32(i) / f32(n - 1) - 0.5;
  }
  return 0.0;
}

fn blur_rotate(v: vec2<f32>, a: f32) -> vec2<f32> {
  let c = cos(a);
  let s = sin(a);
  return vec2<f32>(c * v.x - s * v.y, s * v.x + c * v.y);
}

fn blur_center() -> vec2<f32> {
  return vec2<f32>(slot(0u), slot(1u)) * layer_size();
}

@compute @workgroup_size(16, 16)
fn motion_blur(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<f32>(id.xy) + vec2<f32>(0.5);
  let len = slot(1u) * density();
  let n = blur_count(len);
  let a = slot(0u) * BLUR_DEG;
  let d = vec2<f32>(cos(a), sin(a));
  var acc = vec4<f32>(0.0);
  for (var k = 0; k < n; k++) {
    acc += sample_bilinear(p + d * (blur_centred(k, n) * len));
  }
  textureStore(out, vec2<i32>(id.xy), acc / f32(n));
}

@compute @workgroup_size(16, 16)
fn zoom_blur(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let l = layer_pos(vec2<i32>(id.xy));
  let c = blur_center();
  let k = slot(2u);
  let n = blur_count(length(l - c) * k * density());
  var acc = vec4<f32>(0.0);
  for (var i = 0; i < n; i++) {
    var t = 0.0;
    if (n > 1) {
      t = k * f32(i) / f32(n - 1);
    }
    acc += sample_layer(mix(l, c, vec2<f32>(t)));
  }
  textureStore(out, vec2<i32>(id.xy), acc / f32(n));
}

@compute @workgroup_size(16, 16)
fn spin_blur(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let size = layer_size();
  let l = layer_pos(p);
  let c = blur_center();
  let a = slot(2u) * BLUR_DEG;
  let fixed_mode = slot(3u) > 0.0;
  let v = l - c;
  let r = frame();
  var n = 0;
  if (fixed_mode) {
    if (l.x < 0.0 || l.y < 0.0 || l.x >= size.x || l.y >= size.y) {
      textureStore(out, p, textureLoad(src, p, 0));
      return;
    }
    n = i32(clamp(round(slot(3u)), 3.0, 41.0));
  } else {
    n = blur_count(length(v) * abs(a) * density());
  }
  var acc = vec4<f32>(0.0);
  for (var i = 0; i < n; i++) {
    var t = to_texel(c + blur_rotate(v, blur_centred(i, n) * a));
    if (fixed_mode) {
      t = vec2<f32>(clamp(t.x, r.x + 0.5, max(r.z - 0.5, r.x + 0.5)), clamp(t.y, r.y + 0.5, max(r.w - 0.5, r.y + 0.5)));
    }
    acc += sample_bilinear(t);
  }
  textureStore(out, p, acc / f32(n));
}

// Lens and disc blur: golden-angle samples over the disc, bright ones
// weighted up by `highlights` (slot 1; 0 for the disc blur).
@compute @workgroup_size(16, 16)
fn lens_blur(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<f32>(id.xy) + vec2<f32>(0.5);
  let radius = slot(0u) * density();
  let h = slot(1u);
  let n = i32(clamp(ceil(0.75 * radius * radius) + 1.0, 1.0, BLUR_MAX_SAMPLES));
  var acc = vec4<f32>(0.0);
  var weights = 0.0;
  for (var i = 0; i < n; i++) {
    let rho = sqrt((f32(i) + 0.5) / f32(n)) * radius;
    let theta = 2.39996323 * f32(i);
    let s = sample_bilinear(p + vec2<f32>(cos(theta), sin(theta)) * rho);
    let y = clamp(luma(unpremul(s)), 0.0, 1.0);
    let w = 1.0 + 8.0 * h * y * y * y * y;
    acc += s * w;
    weights += w;
  }
  textureStore(out, vec2<i32>(id.xy), acc / weights);
}

fn blur_enc(v: f32) -> f32 {
  return linear_to_srgb1(max(v, 0.0));
}

// The sharp layer (src) with its blurred copy (aux), mode in u[0].x.
@compute @workgroup_size(16, 16)
fn blur_mix(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let s = textureLoad(src, p, 0);
  let b = textureLoad(aux, p, 0);
  let l = layer_pos(p);
  let size = layer_size();
  let c = blur_center();
  let mode = P.u[0].x;
  var o = s;
  if (mode == 0u) {
    let nv = blur_rotate(vec2<f32>(0.0, 1.0), slot(2u) * BLUR_DEG);
    let d = abs(dot(l - c, nv)) / min(size.x, size.y);
    let w = 0.5 * slot(3u);
    o = mix(s, b, vec4<f32>(sstep(w, w + max(slot(4u), 0.0001), d)));
  } else if (mode == 1u) {
    let q = vec2<f32>((l.x - c.x) / max(size.x * slot(2u), 0.0001), (l.y - c.y) / max(size.y * slot(3u), 0.0001));
    o = mix(s, b, vec4<f32>(sstep(1.0, 1.0 + max(slot(4u), 0.0001), length(q))));
  } else if (mode == 2u) {
    o = vec4<f32>(max(s.rgb + slot(1u) * (s.rgb - b.rgb), vec3<f32>(0.0)), s.a);
  } else if (mode == 3u) {
    let cs = unpremul(s);
    let cb = unpremul(b);
    var e = vec3<f32>(0.0);
    for (var i = 0; i < 3; i++) {
      let v = clamp(0.5 + slot(1u) * (blur_enc(cs[i]) - blur_enc(cb[i])), 0.0, 1.0);
      e[i] = srgb_to_linear1(v) * s.a;
    }
    o = vec4<f32>(e, s.a);
  } else if (mode == 4u) {
    let k = slot(1u);
    o = vec4<f32>(s.rgb + k * b.rgb, min(s.a + (1.0 - s.a) * b.a * k, 1.0));
  } else {
    o = mix(s, vec4<f32>(min(s.rgb, b.rgb), s.a), vec4<f32>(slot(1u)));
  }
  textureStore(out, p, o);
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
