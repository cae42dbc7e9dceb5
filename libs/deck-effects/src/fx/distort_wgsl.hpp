// The WGSL module "distort", without its packages (geometry, common). u[0].x
// is the member.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// GPU counterpart of warp in distort.cpp: ds_warp has the same case numbers, with slot(i) for p[i]
// and NO_POSITION where the CPU returns no value. Formulas and slots must change on both sides
// together. round_away stands where the C++ calls std::round, which sends halves away from zero;
// WGSL's own round sends them to even, so 2.5 wedges would become 2 instead of 3. The entry point
// only finds the source position and hands it to store_warped, which like rotate, fbm and
// layer_pos comes from the joined geometry and common modules.
inline constexpr std::string_view distort = R"wgsl(
// The layer position to read for output position l, or NO_POSITION.
fn ds_warp(kind: u32, size: vec2<f32>, l: vec2<f32>) -> vec2<f32> {
  let m = min(size.x, size.y);
  if ((kind == 8u || kind == 9u || kind == 10u) &&
      (l.x < 0.0 || l.y < 0.0 || l.x > size.x || l.y > size.y)) {
    return NO_POSITION;
  }
  var c = vec2<f32>(slot(0u), slot(1u)) * size;
  if (kind == 6u || kind == 11u) {
    c = vec2<f32>(0.0);
  }
  let d = l - c;
  let r = length(d);
  var dir = vec2<f32>(0.0);
  if (r > 0.0) {
    dir = d / r;
  }
  if (kind == 0u) {
    let r0 = max(slot(2u) * m, 0.0001);
    let t = r / r0;
    if (t >= 1.0) {
      return l;
    }
    return c + d * (1.0 - slot(3u) * (1.0 - t * t));
  }
  if (kind == 1u) {
    let r0 = max(slot(2u) * m, 0.0001);
    let t = r / r0;
    if (t >= 1.0 || r <= 0.0) {
      return l;
    }
    return c + dir * (r0 * pow(t, 1.0 / (1.0 + slot(3u))));
  }
  if (kind == 2u) {
    let r0 = max(slot(2u) * m, 0.0001);
    let t = r / r0;
    if (t >= 1.0) {
      return l;
    }
    let k = 1.0 - t;
    return c + rotate(d, -rad(slot(3u)) * k * k);
  }
  if (kind == 3u) {
    let r0 = slot(2u) * m;
    if (r <= r0) {
      return NO_POSITION;
    }
    return c + dir * (r - r0 * r0 / r);
  }
  if (kind == 4u) {
    let r0 = max(slot(2u) * m, 0.0001);
    let t = r / r0;
    if (t >= 1.0 || r <= 0.0) {
      return l;
    }
    let a = slot(3u);
    var t2 = mix(t, sin(t * PI / 2.0), -a);
    if (a >= 0.0) {
      t2 = mix(t, asin(t) / (PI / 2.0), a);
    }
    return c + dir * (clamp(t2, 0.0, 1.0) * r0);
  }
  if (kind == 5u) {
    if (slot(6u) >= 0.5) {
      if (slot(3u) == 0.0) {
        return l;
      }
      let a = -rad(slot(7u));
      let w = vec2<f32>(cos(a), sin(a));
      let s = dot(l - size / 2.0, w) / m;
      let shift = sin(s * slot(3u) * TAU - rad(slot(4u))) * slot(2u) * m;
      return l + vec2<f32>(w.y, -w.x) * shift;
    }
    if (r <= 0.0) {
      return l;
    }
    let r0 = max(slot(5u) * m, 0.0001);
    let fade = max(1.0 - r / r0, 0.0);
    let wave = sin(TAU * slot(3u) * r / m - rad(slot(4u)));
    return l + dir * (slot(2u) * m * wave * fade * fade);
  }
  if (kind == 6u) {
    let ph = rad(slot(4u));
    return l + vec2<f32>(slot(0u) * m * sin(TAU * slot(1u) * l.y / size.y + ph),
                         slot(2u) * m * sin(TAU * slot(3u) * l.x / size.x + ph));
  }
  if (kind == 7u) {
    let r0 = slot(2u) * m;
    if (r <= r0 || r <= 0.0) {
      return l;
    }
    return c + dir * (r0 + (r - r0) * (1.0 - slot(3u)));
  }
  if (kind == 8u) {
    let r0 = max(slot(2u) * m, 0.0001);
    if (r <= r0) {
      return l;
    }
    let k = (r - r0) / r0;
    let rr = r0 * pow(r0 / r, max(slot(4u), 0.0));
    return c + rotate(dir, rad(slot(3u)) * k) * rr;
  }
  if (kind == 9u) {
    let rot = rad(slot(2u));
    let half = size / 2.0;
    if (slot(3u) < 0.5) {
      let e = d / half;
      let a = atan2(e.y, e.x) - rot;
      let u = fract(a / TAU + 1.0);
      return vec2<f32>(u * size.x, length(e) * size.y);
    }
    let a = l.x / size.x * TAU + rot;
    let q = l.y / size.y;
    return c + vec2<f32>(cos(a), sin(a)) * q * half;
  }
  if (kind == 10u) {
    let n = max(round_away(slot(2u)), 2.0);
    let rot = rad(slot(3u));
    let seg = TAU / n;
    var a = atan2(d.y, d.x) - rot;
    a = a - seg * floor(a / seg);
    if (a > seg / 2.0) {
      a = seg - a;
    }
    let rr = r / max(slot(4u), 0.001);
    return c + vec2<f32>(cos(a + rot), sin(a + rot)) * rr;
  }
  if (kind == 11u) {
    let q = l / m * slot(1u);
    let o = i32(round_away(slot(2u)));
    let s = u32(max(round_away(slot(3u)), 0.0));
    let n = vec2<f32>(fbm(q, s, o, 0.5), fbm(q + vec2<f32>(17.3, 41.9), s + 7u, o, 0.5));
    return l + (n - vec2<f32>(0.5)) * 2.0 * slot(0u) * m;
  }
  return l;
}

@compute @workgroup_size(16, 16)
fn distort(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let source = ds_warp(P.u[0].x, layer_size(), layer_pos(p));
  store_warped(p, source);
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
