// The WGSL module "adjustments", without its packages (HSL, common).
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

inline constexpr std::string_view adjustments = R"wgsl(
fn adjs_enc(c: vec3<f32>) -> vec3<f32> {
  return vec3<f32>(linear_to_srgb1(max(c.r, 0.0)), linear_to_srgb1(max(c.g, 0.0)), linear_to_srgb1(max(c.b, 0.0)));
}

fn adjs_hue_difference(a: f32, b: f32) -> f32 {
  return efract(b - a + 0.5) - 0.5;
}

fn adjs_recover(c: vec3<f32>, shadows: f32, highlights: f32) -> vec3<f32> {
  let y = clamp(luma(c), 0.0, 1.0);
  var s = shadows;
  if (shadows < 0.0) {
    s = shadows * 0.3;
  }
  return c * (1.0 + s * (1.0 - y) * (1.0 - y) * (1.0 - y) - 0.7 * highlights * y * y);
}

fn adjs_basic(c0: vec3<f32>) -> vec3<f32> {
  var c = adjs_recover(c0 * exp2(slot(0u)), slot(2u), slot(1u));
  c = max((c - vec3<f32>(0.5)) * (1.0 + slot(4u)) + vec3<f32>(0.5 + slot(3u)), vec3<f32>(0.0));
  if (slot(5u) > 0.0) {
    let k = slot(5u) * 0.35;
    c = srgb_to_linear(clamp((adjs_enc(c) - vec3<f32>(k)) / (1.0 - k), vec3<f32>(0.0), vec3<f32>(1.0)));
  }
  return c;
}

// The new encoded colour, with w = 0 when the texel stays as it is.
struct adjs_Shift {
  rgb: vec3<f32>,
  w: f32,
};

fn adjs_back(hsl: vec3<f32>, e: vec3<f32>) -> adjs_Shift {
  let r = hsl_to_rgb(hsl);
  if (all(r == e)) {
    return adjs_Shift(e, 0.0);
  }
  return adjs_Shift(r, 1.0);
}

fn adjs_centre(i: u32) -> f32 {
  var c = array<f32, 9>(0.0, 30.0, 60.0, 120.0, 180.0, 240.0, 280.0, 320.0, 360.0);
  return c[i];
}

fn adjs_selective(e: vec3<f32>) -> adjs_Shift {
  let hsl = rgb_to_hsl(e);
  if (hsl.y <= 0.0001) {
    return adjs_Shift(e, 0.0);
  }
  let degrees = 360.0 * hsl.x;
  var i = 0u;
  while (i < 7u && degrees >= adjs_centre(i + 1u)) {
    i = i + 1u;
  }
  let t = sstep(adjs_centre(i), adjs_centre(i + 1u), degrees);
  let j = (i + 1u) % 8u;
  let a = vec3<f32>(slot(3u * i), slot(3u * i + 1u), slot(3u * i + 2u));
  let b = vec3<f32>(slot(3u * j), slot(3u * j + 1u), slot(3u * j + 2u));
  let shift = mix(a, b, vec3<f32>(t));
  if (shift.x == 0.0 && shift.y == 0.0 && shift.z == 0.0) {
    return adjs_Shift(e, 0.0);
  }
  let l = hsl.z;
  var room = l;
  if (shift.z >= 0.0) {
    room = 1.0 - l;
  }
  let n = vec3<f32>(efract(hsl.x + shift.x / 6.0), clamp(hsl.y * (1.0 + shift.y), 0.0, 1.0),
                    clamp(l + shift.z * 0.5 * room, 0.0, 1.0));
  return adjs_back(n, e);
}

fn adjs_replace(e: vec3<f32>) -> adjs_Shift {
  let src_hsl = rgb_to_hsl(vec3<f32>(slot(0u), slot(1u), slot(2u)));
  let dst_hsl = rgb_to_hsl(vec3<f32>(slot(3u), slot(4u), slot(5u)));
  let hsl = rgb_to_hsl(e);
  let distance = length(vec2<f32>(2.0 * adjs_hue_difference(hsl.x, src_hsl.x), 0.5 * (hsl.y - src_hsl.y)));
  let weight = 1.0 - sstep(slot(6u), slot(6u) + max(slot(7u), 0.0001), distance);
  if (weight == 0.0 || all(src_hsl == dst_hsl)) {
    return adjs_Shift(e, 0.0);
  }
  let n = vec3<f32>(efract(hsl.x + weight * adjs_hue_difference(src_hsl.x, dst_hsl.x)),
                    clamp(hsl.y + weight * (dst_hsl.y - src_hsl.y), 0.0, 1.0),
                    clamp(hsl.z + weight * (dst_hsl.z - src_hsl.z), 0.0, 1.0));
  return adjs_back(n, e);
}

@compute @workgroup_size(16, 16)
fn adjustment(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let t = textureLoad(src, p, 0);
  let kind = P.u[0].x;
  if (kind == 4u) {
    let v = clamp(luma(t.rgb), 0.0, max(t.a, 0.0));
    textureStore(out, p, vec4<f32>(v));
    return;
  }
  if (t.a <= 0.0) {
    textureStore(out, p, t);
    return;
  }
  let c = t.rgb / t.a;
  var r = c;
  if (kind == 0u) {
    r = adjs_basic(c);
  } else if (kind == 2u) {
    r = adjs_recover(c, slot(0u), 0.0);
  } else if (kind == 3u) {
    r = adjs_recover(c, 0.0, slot(0u));
  } else {
    let e = clamp(adjs_enc(c), vec3<f32>(0.0), vec3<f32>(1.0));
    var s = adjs_Shift(e, 0.0);
    if (kind == 1u) {
      s = adjs_selective(e);
    } else {
      s = adjs_replace(e);
    }
    if (s.w == 0.0) {
      textureStore(out, p, t);
      return;
    }
    r = srgb_to_linear(s.rgb);
  }
  textureStore(out, p, vec4<f32>(r * t.a, t.a));
}

// The current image (src) sharpened against its blurred copy (aux) by the
// amount in float slot 0.
@compute @workgroup_size(16, 16)
fn basic_detail(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let s = textureLoad(src, p, 0);
  let b = textureLoad(aux, p, 0);
  let rgb = max(s.rgb + (s.rgb - unpremul(b) * s.a) * slot(0u), vec3<f32>(0.0));
  textureStore(out, p, vec4<f32>(rgb, s.a));
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
