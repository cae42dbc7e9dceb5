// The WGSL package of the HSL conversions, the same as `cpu::rgb_to_hsl` and
// `cpu::hsl_to_rgb` (hue in turns), shared by the modules that work in HSL.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// Converts between RGB and HSL for other modules to include. Nearly equal channels return hue and
// saturation 0 early, which avoids dividing by their difference; otherwise the largest channel
// picks the hue's sector, and red adds a turn when green is below blue. The way back computes a
// low and a high level, p and q, and samples one periodic ramp a third of a turn apart per
// channel. efract wraps the hue, so values outside 0 to 1 work. For (0, 1, 0.5), q is 1 and p is
// 0, which gives red.
inline constexpr std::string_view hsl = R"wgsl(
fn efract(x: f32) -> f32 {
  return x - floor(x);
}

fn rgb_to_hsl(c: vec3<f32>) -> vec3<f32> {
  let mx = max(max(c.r, c.g), c.b);
  let mn = min(min(c.r, c.g), c.b);
  let l = (mx + mn) * 0.5;
  if (abs(mx - mn) < 0.0000001) {
    return vec3<f32>(0.0, 0.0, l);
  }
  let d = mx - mn;
  let s = select(d / (mx + mn), d / (2.0 - mx - mn), l > 0.5);
  var h: f32;
  if (mx == c.r) {
    h = ((c.g - c.b) / d + select(0.0, 6.0, c.g < c.b)) / 6.0;
  } else if (mx == c.g) {
    h = ((c.b - c.r) / d + 2.0) / 6.0;
  } else {
    h = ((c.r - c.g) / d + 4.0) / 6.0;
  }
  return vec3<f32>(h, s, l);
}

fn hue_channel(p: f32, q: f32, t0: f32) -> f32 {
  let t = efract(t0);
  if (t < 1.0 / 6.0) {
    return p + (q - p) * 6.0 * t;
  }
  if (t < 0.5) {
    return q;
  }
  if (t < 2.0 / 3.0) {
    return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  }
  return p;
}

fn hsl_to_rgb(hsl: vec3<f32>) -> vec3<f32> {
  let h = hsl.x;
  let s = hsl.y;
  let l = hsl.z;
  if (s <= 0.0) {
    return vec3<f32>(l);
  }
  let q = select(l + s - l * s, l * (1.0 + s), l < 0.5);
  let p = 2.0 * l - q;
  return vec3<f32>(hue_channel(p, q, h + 1.0 / 3.0), hue_channel(p, q, h), hue_channel(p, q, h - 1.0 / 3.0));
}

)wgsl";

}  // namespace deck_effects::fx::wgsl
