// The WGSL module "halftone", without its package. u[0].x is the member.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// Follows the same steps as the CPU renderer in halftone.cpp, reading slots by the indices used
// there for p, so a change to a formula, an index or a kind number belongs in both. The entry
// point derives cell size, edge width and pivot, then splits: kind 4 multiplies four inks onto
// white and returns early, kind 2 works on rings, and the rest use a rotated cell grid. ht_cell
// packs the centre to sample and the local offset into one vec4, so cell.w is the distance across
// a line and cell.z the one across its crossing partner. Results are written premultiplied.
inline constexpr std::string_view halftone = R"wgsl(
const HT_PI: f32 = 3.14159265;

fn ht_rotate(v: vec2<f32>, a: f32) -> vec2<f32> {
  let c = cos(a);
  let s = sin(a);
  return vec2<f32>(c * v.x - s * v.y, s * v.x + c * v.y);
}

fn ht_enc(v: f32) -> f32 {
  return linear_to_srgb1(max(v, 0.0));
}

// The cell's centre in layer points (xy) and the local coordinate (zw).
fn ht_cell(l: vec2<f32>, pivot: vec2<f32>, s: f32, a: f32) -> vec4<f32> {
  let q = ht_rotate(l - pivot, -a) / s;
  let c = floor(q) + vec2<f32>(0.5);
  return vec4<f32>(ht_rotate(c * s, a) + pivot, q - c);
}

fn ht_colour(l: vec2<f32>) -> vec3<f32> {
  return unpremul(sample_layer(l));
}

fn ht_ink(c: vec3<f32>) -> f32 {
  return 1.0 - clamp(ht_enc(luma(c)), 0.0, 1.0);
}

// A dot or line thinner than its soft edge fades with its area.
fn ht_dot(ink: f32, dist: f32, e: f32) -> f32 {
  if (!(ink > 0.0)) {
    return 0.0;
  }
  let r = sqrt(min(ink, 1.0) / HT_PI);
  let fade = min(r / e, 1.0);
  return (1.0 - sstep(r - e, r + e, dist)) * fade * fade;
}

fn ht_line(ink: f32, t: f32, e: f32) -> f32 {
  if (!(ink > 0.0)) {
    return 0.0;
  }
  let w = 0.5 * min(ink, 1.0);
  return (1.0 - sstep(w - e, w + e, abs(t))) * min(w / e, 1.0);
}

@compute @workgroup_size(16, 16)
fn halftone(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let kind = P.u[0].x;
  let here = textureLoad(src, p, 0).a;
  let l = layer_pos(p);
  let size = layer_size();
  let s = max(slot(0u), 0.5);
  let e = 0.5 / (s * density() * max(slot(1u), 0.05));
  var centre_slot = 5u;
  if (kind == 2u || kind == 4u) {
    centre_slot = 4u;
  }
  let pivot = vec2<f32>(slot(centre_slot), slot(centre_slot + 1u)) * size;
  if (kind == 4u) {
    var offsets = array<f32, 4>(0.2617994, 1.3089969, 0.0, 0.7853982);
    var inks = array<vec3<f32>, 4>(vec3<f32>(0.0, 1.0, 1.0), vec3<f32>(1.0, 0.0, 1.0), vec3<f32>(1.0, 1.0, 0.0),
                                   vec3<f32>(0.0));
    var paper = vec3<f32>(1.0);
    for (var i = 0; i < 4; i++) {
      let cell = ht_cell(l, pivot, s, slot(2u) * HT_PI / 180.0 + offsets[i]);
      let c = ht_colour(cell.xy);
      let en = vec3<f32>(ht_enc(c.r), ht_enc(c.g), ht_enc(c.b));
      let gray = 1.0 - max(max(en.r, en.g), en.b);
      var gcr = slot(3u);
      if (slot(6u) >= 0.0) {
        gcr = slot(6u);
      }
      var ucr = slot(3u);
      if (slot(7u) >= 0.0) {
        ucr = slot(7u);
      }
      let removed = gray * ucr;
      var amount = gray * gcr;
      if (i < 3) {
        amount = (1.0 - en[i] - removed) / max(1.0 - removed, 0.0001);
      }
      let cov = ht_dot(amount, length(cell.zw), e);
      paper = paper * mix(vec3<f32>(1.0), inks[i], vec3<f32>(cov));
    }
    textureStore(out, p, vec4<f32>(srgb_to_linear(paper) * here, here));
    return;
  }
  var sampled = vec3<f32>(0.0);
  var cov = 0.0;
  if (kind == 2u) {
    let v = l - pivot;
    let d = length(v);
    let ring = (floor(d / s) + 0.5) * s;
    var at = vec2<f32>(pivot.x + ring, pivot.y);
    if (d > 0.0) {
      at = pivot + v / d * ring;
    }
    sampled = ht_colour(at);
    cov = ht_line(ht_ink(sampled), d / s - floor(d / s) - 0.5, e);
  } else {
    let cell = ht_cell(l, pivot, s, slot(4u) * HT_PI / 180.0);
    sampled = ht_colour(cell.xy);
    let ink = ht_ink(sampled);
    if (kind == 0u) {
      cov = ht_dot(ink, length(cell.zw), e);
    } else if (kind == 1u) {
      cov = ht_line(ink, cell.w, e);
    } else {
      cov = max(ht_line(ink, cell.w, e), ht_line(ink, cell.z, e));
    }
  }
  var ink_colour = vec3<f32>(0.0);
  if (slot(2u) >= 0.5) {
    ink_colour = sampled;
  }
  if (slot(3u) >= 0.5) {
    let a = cov * here;
    textureStore(out, p, vec4<f32>(ink_colour * a, a));
    return;
  }
  textureStore(out, p, vec4<f32>(mix(vec3<f32>(1.0), ink_colour, vec3<f32>(cov)) * here, here));
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
