// The WGSL module "restore", without its package. "restore" reads the
// member index from u[0].x and the settings x, y, z from float slots 0 to 2;
// `aux` is the low image (for member 0, average, the 1 x 1 mean).
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// Holds shader text with two compute entry points: restore gives one output pixel per source
// pixel, and average_reduce shrinks an image level by level to a weighted mean. Outside member 0,
// restore divides out alpha, compares the colour with the low image at the same texel, runs one
// branch, clamps at zero and multiplies alpha back in. Member 0 only copies texel (0, 0) of aux
// into the frame, so the reduction must have finished by then.
inline constexpr std::string_view restore = R"wgsl(
// A neighbour's straight colour; the centre colour where it is transparent.
fn restore_nearby(pos: vec2<f32>, c: vec3<f32>) -> vec3<f32> {
  let t = sample_bilinear(pos);
  if (t.a <= 0.00001) {
    return c;
  }
  return t.rgb / t.a;
}

fn restore_edge(pos: vec2<f32>, c: vec3<f32>, r: f32) -> f32 {
  let dx = luma(restore_nearby(pos + vec2<f32>(r, 0.0), c)) - luma(restore_nearby(pos - vec2<f32>(r, 0.0), c));
  let dy = luma(restore_nearby(pos + vec2<f32>(0.0, r), c)) - luma(restore_nearby(pos - vec2<f32>(0.0, r), c));
  return sqrt(dx * dx + dy * dy);
}

@compute @workgroup_size(16, 16)
fn restore(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let s = textureLoad(src, p, 0);
  let kind = P.u[0].x;
  let pos = vec2<f32>(p) + vec2<f32>(0.5);
  if (kind == 0u) {
    let f = frame();
    if (pos.x >= f.x && pos.y >= f.y && pos.x < f.z && pos.y < f.w) {
      textureStore(out, p, textureLoad(aux, vec2<i32>(0, 0), 0));
    } else {
      textureStore(out, p, s);
    }
    return;
  }
  if (s.a <= 0.0) {
    textureStore(out, p, s);
    return;
  }
  let c = s.rgb / s.a;
  let low = unpremul(textureLoad(aux, p, 0));
  let detail = luma(c - low);
  let d = density();
  let x = slot(0u);
  let y = slot(1u);
  let z = slot(2u);
  var r = c;
  if (kind == 1u || kind == 5u) {
    let y0 = luma(c);
    var sum = vec3<f32>(0.0);
    var weights = 0.0;
    for (var j = -1; j <= 1; j++) {
      for (var i = -1; i <= 1; i++) {
        let b = restore_nearby(pos + vec2<f32>(f32(i), f32(j)) * d, c);
        let w = 1.0 - sstep(x, max(2.0 * x, 0.0001), abs(luma(b) - y0));
        sum += b * w;
        weights += w;
      }
    }
    let base = sum / weights;
    r = base + (c - base) * y;
  } else if (kind == 2u) {
    let e = max(restore_edge(pos, c, d * (1.0 + z * 0.5)), 2.0 * abs(detail));
    r = mix(low, c, vec3<f32>(sstep(y * 0.5, 0.025 + y, e)));
  } else if (kind == 3u) {
    r = c + vec3<f32>(detail * x);
  } else if (kind == 4u) {
    let mode = round(y);
    if (mode == 0.0) {
      r = low;
    } else if (mode == 1.0) {
      r = vec3<f32>(0.5) + (c - low) * z;
    } else {
      r = low + (c - low) * z;
    }
  } else if (kind == 6u) {
    let t = x * (1.0 - clamp(restore_edge(pos, c, d) * 4.0, 0.0, 1.0));
    let cell = vec2<i32>(floor(layer_pos(p)));
    r = mix(c, low, vec3<f32>(t)) + vec3<f32>((hash2(cell, 0u) - 0.5) * 0.02 * x);
  } else if (kind == 7u) {
    let ink = sstep(0.06, 0.3, restore_edge(pos, c, d));
    for (var ch = 0; ch < 3; ch++) {
      let e = clamp(linear_to_srgb1(max(low[ch], 0.0)), 0.0, 1.0);
      r[ch] = srgb_to_linear1(round_away(e * 5.0) / 5.0) * (1.0 - ink);
    }
  } else {
    let v = 1.0 - clamp(abs(detail) * 6.0 + restore_edge(pos, c, d * max(x, 0.5)) * 2.0, 0.0, 1.0);
    r = vec3<f32>(v);
  }
  textureStore(out, p, vec4<f32>(max(r, vec3<f32>(0.0)) * s.a, s.a));
}

// One level of the mean's pyramid: every output texel is the count-weighted
// mean of the 2 x 2 cells below it. u[0].xyz = the frame's size and the
// input level's stride in frame texels, u[1].xy = where the frame starts in
// the input (the first level only).
@compute @workgroup_size(16, 16)
fn average_reduce(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let size = vec2<u32>(P.u[0].x, P.u[0].y);
  let stride = P.u[0].z;
  let origin = vec2<i32>(P.u[1].xy);
  var sum = vec4<f32>(0.0);
  var weights = 0.0;
  for (var b = 0u; b < 2u; b++) {
    for (var a = 0u; a < 2u; a++) {
      let cell = id.xy * 2u + vec2<u32>(a, b);
      let start = cell * stride;
      if (start.x >= size.x || start.y >= size.y) {
        continue;
      }
      let covered = min(vec2<u32>(stride), size - start);
      let w = f32(covered.x * covered.y);
      sum += textureLoad(src, origin + vec2<i32>(cell), 0) * w;
      weights += w;
    }
  }
  textureStore(out, vec2<i32>(id.xy), sum / max(weights, 1.0));
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
