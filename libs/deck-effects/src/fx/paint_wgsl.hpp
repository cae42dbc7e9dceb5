// The WGSL paint package: `paint_color`, `paint_blend`, the gradient lookup
// over the gradient texture and the wrapped pattern fetch, reading the paint
// settings from float slots 24 to 36 and the base colour from slots 0 to 2.
// Appended (before the common package) to the modules that paint. The paint
// texture is bound as `aux`; the input kind says what it holds: 0 nothing,
// 1 the gradient texture (stop colours in row 0, positions in row 1), 2 a
// pattern image.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

inline constexpr std::string_view paint = R"wgsl(
fn paint_wrap(i: i32, n: i32) -> i32 {
  let m = i % n;
  return select(m, m + n, m < 0);
}

fn paint_pattern(l: vec2<f32>) -> vec4<f32> {
  let size = vec2<i32>(textureDimensions(aux));
  if (size.x <= 0 || size.y <= 0) {
    return vec4<f32>(0.0);
  }
  let p = l / slot(35u) - vec2<f32>(0.5);
  let fl = floor(p);
  let i = vec2<i32>(fl);
  let f = p - fl;
  let x0 = paint_wrap(i.x, size.x);
  let x1 = paint_wrap(i.x + 1, size.x);
  let y0 = paint_wrap(i.y, size.y);
  let y1 = paint_wrap(i.y + 1, size.y);
  let top = mix(textureLoad(aux, vec2<i32>(x0, y0), 0), textureLoad(aux, vec2<i32>(x1, y0), 0), f.x);
  let bottom = mix(textureLoad(aux, vec2<i32>(x0, y1), 0), textureLoad(aux, vec2<i32>(x1, y1), 0), f.x);
  return mix(top, bottom, f.y);
}

fn paint_gradient(t: f32) -> vec4<f32> {
  let n = i32(textureDimensions(aux).x);
  var lo = 0;
  var hi = n;
  loop {
    if (lo >= hi) {
      break;
    }
    let mid = (lo + hi) / 2;
    if (textureLoad(aux, vec2<i32>(mid, 1), 0).x <= t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) {
    return textureLoad(aux, vec2<i32>(0, 0), 0);
  }
  if (lo >= n) {
    return textureLoad(aux, vec2<i32>(n - 1, 0), 0);
  }
  let p0 = textureLoad(aux, vec2<i32>(lo - 1, 1), 0).x;
  let p1 = textureLoad(aux, vec2<i32>(lo, 1), 0).x;
  return mix(textureLoad(aux, vec2<i32>(lo - 1, 0), 0), textureLoad(aux, vec2<i32>(lo, 0), 0), (t - p0) / (p1 - p0));
}

fn paint_color(l: vec2<f32>, size: vec2<f32>, kind: u32) -> vec4<f32> {
  let style = i32(floor(slot(24u) + 0.5));
  if (style == 3) {
    if (kind != 2u) {
      return vec4<f32>(0.0);
    }
    return paint_pattern(l);
  }
  let base = vec4<f32>(slot(0u), slot(1u), slot(2u), slot(25u));
  var c = base;
  if (style == 1 || style == 2) {
    let a = vec2<f32>(slot(30u), slot(31u)) * size;
    let d = l - a;
    var t = 0.0;
    if (style == 1) {
      let b = vec2<f32>(slot(32u), slot(33u)) * size - a;
      t = dot(d, b) / max(dot(b, b), 0.000001);
    } else {
      t = length(d) / max(slot(34u) * min(size.x, size.y), 0.000001);
    }
    t = clamp(t, 0.0, 1.0);
    if (kind == 1u) {
      c = paint_gradient(t);
    } else {
      c = mix(base, vec4<f32>(slot(26u), slot(27u), slot(28u), slot(29u)), t);
    }
  }
  return vec4<f32>(srgb_to_linear(c.rgb), c.a);
}

fn paint_blend(a: vec3<f32>, b: vec3<f32>, mode: i32) -> vec3<f32> {
  switch mode {
    case 1: {
      return a * b;
    }
    case 2: {
      return a + b - a * b;
    }
    case 3: {
      return select(vec3<f32>(1.0) - 2.0 * (vec3<f32>(1.0) - a) * (vec3<f32>(1.0) - b), 2.0 * a * b, a < vec3<f32>(0.5));
    }
    case 4: {
      return min(a, b);
    }
    case 5: {
      return max(a, b);
    }
    case 6: {
      return abs(a - b);
    }
    case 7: {
      return a + b;
    }
    default: {
      return b;
    }
  }
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
