// The WGSL module "adjust", without its packages (HSL, common).
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// GPU counterpart of the formulas in color.cpp, with slot(i) in the place of p[i] and the same
// effect numbers, read from P.u[0].x. A change to a formula, a slot or a number has to be made on
// both sides or the two renderers drift apart. The entry point skips ids outside the target,
// writes clear texels for zero alpha before dividing by it, then takes the same routes as the CPU
// loop. Helpers such as slot, luma, sstep and rgb_to_hsl are not defined in this text, so it
// compiles only when joined with the hsl and common modules.
inline constexpr std::string_view adjust = R"wgsl(
fn adj_enc1(v: f32) -> f32 {
  return linear_to_srgb1(max(v, 0.0));
}

fn adj_enc(c: vec3<f32>) -> vec3<f32> {
  return vec3<f32>(adj_enc1(c.r), adj_enc1(c.g), adj_enc1(c.b));
}

fn adj_col(i: u32) -> vec3<f32> {
  return srgb_to_linear(vec3<f32>(slot(i), slot(i + 1u), slot(i + 2u)));
}

fn adj_kelvin(k: f32) -> vec3<f32> {
  let t = clamp(k, 1000.0, 40000.0) / 100.0;
  var r = 1.0;
  var g = 0.0;
  if (t <= 66.0) {
    g = clamp((99.4708025861 * log(t) - 161.1195681661) / 255.0, 0.0, 1.0);
  } else {
    r = clamp(329.698727446 * pow(t - 60.0, -0.1332047592) / 255.0, 0.0, 1.0);
    g = clamp(288.1221695283 * pow(t - 60.0, -0.0755148492) / 255.0, 0.0, 1.0);
  }
  var b = 1.0;
  if (t < 66.0) {
    if (t <= 19.0) {
      b = 0.0;
    } else {
      b = clamp((138.5177312231 * log(t - 10.0) - 305.0447927307) / 255.0, 0.0, 1.0);
    }
  }
  return srgb_to_linear(vec3<f32>(r, g, b));
}

fn adj_level(x: f32, g: u32) -> f32 {
  let lo = slot(g);
  let hi = max(slot(g + 1u), lo + 0.0001);
  let t = clamp((x - lo) / (hi - lo), 0.0, 1.0);
  return mix(slot(g + 3u), slot(g + 4u), pow(t, 1.0 / max(slot(g + 2u), 0.001)));
}

fn adj_sstep3(e0: f32, e1: f32, x: vec3<f32>) -> vec3<f32> {
  return vec3<f32>(sstep(e0, e1, x.r), sstep(e0, e1, x.g), sstep(e0, e1, x.b));
}

fn adj_adjust(kind: u32, x0: vec3<f32>, l: vec2<f32>) -> vec3<f32> {
  let x = max(x0, vec3<f32>(0.0));
  let e = adj_enc(x);
  let one = vec3<f32>(1.0);
  if (kind == 0u) {
    return srgb_to_linear(mix(e, one - min(e, one), vec3<f32>(slot(0u))));
  }
  if (kind == 1u) {
    let s = vec3<f32>(dot(x, vec3<f32>(0.393, 0.769, 0.189)), dot(x, vec3<f32>(0.349, 0.686, 0.168)),
                      dot(x, vec3<f32>(0.272, 0.534, 0.131)));
    return mix(x, s, vec3<f32>(slot(0u)));
  }
  if (kind == 2u) {
    return x * exp2(slot(0u));
  }
  if (kind == 3u) {
    return srgb_to_linear(pow(e, vec3<f32>(slot(0u))));
  }
  if (kind == 4u) {
    let v = (e + vec3<f32>(slot(0u)) - vec3<f32>(0.5)) * slot(1u) + vec3<f32>(0.5);
    return srgb_to_linear(max(mix(vec3<f32>(luma(v)), v, vec3<f32>(slot(2u))), vec3<f32>(0.0)));
  }
  if (kind == 5u) {
    let sat = max(max(e.r, e.g), e.b) - min(min(e.r, e.g), e.b);
    let k = 1.0 + slot(0u) * (1.0 - sat);
    return srgb_to_linear(max(mix(vec3<f32>(luma(e)), e, vec3<f32>(k)), vec3<f32>(0.0)));
  }
  if (kind == 6u) {
    let gain = adj_kelvin(6500.0) / max(adj_kelvin(slot(0u)), vec3<f32>(0.0001));
    let g = gain / max(luma(gain), 0.0001);
    let t = slot(1u) / 100.0;
    return x * g * vec3<f32>(1.0 + 0.5 * t, 1.0 - t, 1.0 + 0.5 * t);
  }
  if (kind == 7u) {
    return srgb_to_linear(vec3<f32>(adj_level(adj_level(e.r, 0u), 5u), adj_level(adj_level(e.g, 0u), 10u),
                                    adj_level(adj_level(e.b, 0u), 15u)));
  }
  if (kind == 9u) {
    let w = vec3<f32>(slot(0u), slot(1u), slot(2u));
    let y = dot(x, w) / max(w.r + w.g + w.b, 0.0001);
    if (slot(6u) == 0.0) {
      return vec3<f32>(y);
    }
    let h = rgb_to_hsl(vec3<f32>(slot(3u), slot(4u), slot(5u)));
    return srgb_to_linear(hsl_to_rgb(vec3<f32>(h.x, h.y * slot(6u), clamp(adj_enc1(y), 0.0, 1.0))));
  }
  if (kind == 10u) {
    let y = clamp(luma(e), 0.0, 1.0);
    return mix(x, mix(adj_col(0u), adj_col(3u), vec3<f32>(y)), vec3<f32>(slot(6u)));
  }
  if (kind == 11u) {
    let y = clamp(luma(e), 0.0, 1.0);
    let ws = (1.0 - y) * (1.0 - y);
    let wh = y * y;
    let wm = 1.0 - ws - wh;
    let shift = vec3<f32>(slot(0u), slot(1u), slot(2u)) * ws + vec3<f32>(slot(3u), slot(4u), slot(5u)) * wm +
                vec3<f32>(slot(6u), slot(7u), slot(8u)) * wh;
    return srgb_to_linear(max(e + 0.25 * shift, vec3<f32>(0.0)));
  }
  if (kind == 12u) {
    // Halves round to even here; the CPU rounds them away from zero.
    let n = max(round(slot(0u)) - 1.0, 1.0);
    return srgb_to_linear(round(clamp(e, vec3<f32>(0.0), one) * n) / n);
  }
  if (kind == 13u) {
    let s = max(slot(1u), 0.0001);
    let k = adj_sstep3(slot(0u) - s, slot(0u) + s, e);
    return srgb_to_linear(mix(e, mix(e, one - min(e, one), k), vec3<f32>(slot(2u))));
  }
  if (kind == 14u) {
    let size = layer_size();
    let d = (l - size * 0.5) / (length(size) * 0.5);
    let k = sstep(slot(1u) - max(slot(2u), 0.001), slot(1u), length(d));
    return x * max(1.0 - slot(0u) * k, 0.0);
  }
  return x;
}

fn adj_threshold(x: vec3<f32>, alpha: f32) -> vec3<f32> {
  let respects = slot(3u) >= 0.5;
  let linear = slot(4u) >= 0.5 && !respects;
  let per_channel = slot(2u) >= 0.5;
  var v = adj_enc(x);
  if (linear) {
    v = x;
  }
  if (respects) {
    v = v * alpha;
  }
  if (!per_channel) {
    v = vec3<f32>(luma(v));
  }
  let c = slot(0u);
  let soft = slot(1u);
  if (soft == 0.0 && (per_channel || respects || linear)) {
    var edge = c;
    if (linear) {
      edge = srgb_to_linear1(c);
    }
    return select(vec3<f32>(0.0), vec3<f32>(1.0), v >= vec3<f32>(edge));
  }
  if (linear) {
    let lo = srgb_to_linear1(max(c - soft, 0.0));
    let hi = srgb_to_linear1(min(c + soft, 1.0));
    return adj_sstep3(lo, max(hi, lo + 0.00001), v);
  }
  let s = max(soft, 0.0001);
  return adj_sstep3(c - s, c + s, v);
}

fn adj_chroma(v: vec3<f32>) -> vec2<f32> {
  return vec2<f32>(-0.1146 * v.r - 0.3854 * v.g + 0.5 * v.b, 0.5 * v.r - 0.4542 * v.g - 0.0458 * v.b);
}

fn adj_key_alpha(x: vec3<f32>) -> f32 {
  let e = adj_enc(max(x, vec3<f32>(0.0)));
  let k = adj_enc(adj_col(0u));
  let d = length(adj_chroma(e) - adj_chroma(k));
  let tol = 0.5 * slot(3u);
  return sstep(tol, tol + max(0.5 * slot(4u), 0.0001), d);
}

fn adj_excess(v: vec3<f32>, b: f32) -> f32 {
  return v.g - mix(min(v.r, v.b), max(v.r, v.b), b);
}

fn adj_delta_key(texel: vec4<f32>, x: vec3<f32>) -> vec4<f32> {
  let screen = adj_col(0u);
  if (adj_excess(screen, 1.0) <= 0.0001) {
    return texel;
  }
  let background = clamp(adj_excess(x, slot(3u)) / adj_excess(screen, slot(3u)), 0.0, 1.0);
  let coverage = 1.0 - background;
  let matte = clamp((coverage - slot(4u)) / max(slot(5u) - slot(4u), 0.0001), 0.0, 1.0);
  if (matte == 0.0) {
    return vec4<f32>(0.0);
  }
  let limit = max(max(max(x.r, x.g), x.b), 1.0);
  var fg = clamp((x - screen * background) / max(coverage, 0.0001), vec3<f32>(0.0), vec3<f32>(limit));
  fg.g = fg.g - slot(6u) * background * max(adj_excess(fg, 0.0), 0.0);
  let a = texel.a * matte;
  return vec4<f32>(fg * a, a);
}

@compute @workgroup_size(16, 16)
fn adjust_color(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let t = textureLoad(src, p, 0);
  if (t.a <= 0.0) {
    textureStore(out, p, vec4<f32>(0.0));
    return;
  }
  let c = t.rgb / t.a;
  let kind = P.u[0].x;
  if (kind == 15u) {
    let a = t.a * adj_key_alpha(c);
    textureStore(out, p, vec4<f32>(c * a, a));
    return;
  }
  if (kind == 16u) {
    textureStore(out, p, adj_delta_key(t, c));
    return;
  }
  var r = vec3<f32>(0.0);
  if (kind == 8u) {
    r = adj_threshold(c, t.a);
  } else {
    r = adj_adjust(kind, c, layer_pos(p));
  }
  textureStore(out, p, vec4<f32>(r * t.a, t.a));
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
