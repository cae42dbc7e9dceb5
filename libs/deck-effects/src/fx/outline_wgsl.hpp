// The WGSL module "outline" of the shadow family, without its packages.
#pragma once

#include <string_view>

namespace deck_effects::fx::wgsl {

// The stroke passes hand on one texture of offsets in texels: xy points to the nearest texel whose
// alpha reaches slot 39, zw to the nearest one below it. outline_seed writes zero for the side a
// texel is on and FAR for the other. Each outline_jfa pass looks at eight neighbours u[0].y texels
// away, adds the step to their offset and keeps the shorter vector, separately for the two pairs.
// A neighbour still holding FAR is skipped, since adding a step to it could pass for a real
// distance.
inline constexpr std::string_view outline = R"wgsl(
const FAR: f32 = 30000.0;

// The stroke laid under, over or clipped into the source by position.
fn stroke_merge_at(s: vec4<f32>, layer: vec4<f32>, position: i32) -> vec4<f32> {
  if (position == 0) {
    return s + layer * (1.0 - s.a);
  }
  if (position == 1) {
    return layer + s * (1.0 - layer.a);
  }
  return vec4<f32>(layer.rgb * s.a + s.rgb * (1.0 - layer.a), s.a);
}

fn stroke_position() -> i32 {
  return i32(floor(slot(4u) + 0.5));
}

@compute @workgroup_size(16, 16)
fn inner_mask(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let o = vec2<i32>(i32(round_away(slot(3u) * density())), i32(round_away(slot(4u) * density())));
  textureStore(out, p, vec4<f32>(0.0, 0.0, 0.0, load0(p - o).a));
}

@compute @workgroup_size(16, 16)
fn inner_combine(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let s = textureLoad(src, p, 0);
  let m = textureLoad(aux, p, 0).a;
  let k = (1.0 - clamp(m, 0.0, 1.0)) * slot(6u);
  let c = srgb_to_linear(vec3<f32>(slot(0u), slot(1u), slot(2u)));
  textureStore(out, p, vec4<f32>(c * k * s.a + s.rgb * (1.0 - k), s.a));
}

@compute @workgroup_size(16, 16)
fn outline_seed(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  if (textureLoad(src, p, 0).a >= slot(39u)) {
    textureStore(out, p, vec4<f32>(0.0, 0.0, FAR, FAR));
  } else {
    textureStore(out, p, vec4<f32>(FAR, FAR, 0.0, 0.0));
  }
}

@compute @workgroup_size(16, 16)
fn outline_jfa(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let size = vec2<i32>(textureDimensions(src));
  let jump = i32(P.u[0].y);
  var best = textureLoad(src, p, 0);
  var bi = dot(best.xy, best.xy);
  var bo = dot(best.zw, best.zw);
  for (var dy = -1; dy <= 1; dy++) {
    for (var dx = -1; dx <= 1; dx++) {
      if (dx == 0 && dy == 0) {
        continue;
      }
      let q = p + vec2<i32>(dx, dy) * jump;
      if (q.x < 0 || q.y < 0 || q.x >= size.x || q.y >= size.y) {
        continue;
      }
      let n = textureLoad(src, q, 0);
      let d = vec2<f32>(f32(dx * jump), f32(dy * jump));
      if (n.x < FAR) {
        let c = n.xy + d;
        let l = dot(c, c);
        if (l < bi) {
          best = vec4<f32>(c, best.zw);
          bi = l;
        }
      }
      if (n.z < FAR) {
        let c = n.zw + d;
        let l = dot(c, c);
        if (l < bo) {
          best = vec4<f32>(best.xy, c);
          bo = l;
        }
      }
    }
  }
  textureStore(out, p, best);
}

// u[0].x = 1 writes only the coverage (times opacity and dashes) into all
// four channels; else the solid colour is merged with the source.
@compute @workgroup_size(16, 16)
fn stroke_combine(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let s = textureLoad(src, p, 0);
  let f = textureLoad(aux, p, 0);
  let is_in = s.a >= 0.5;
  var sd = length(f.xy) - 0.5;
  if (is_in) {
    sd = -(length(f.zw) - 0.5);
  }
  if (abs(sd) < 1.0) {
    sd = 0.5 - clamp(s.a, 0.0, 1.0);
  }
  let w = slot(3u) * density();
  let position = stroke_position();
  var coverage = clamp(sd + w + 0.5, 0.0, 1.0);
  if (position == 0) {
    coverage = clamp(w - sd + 0.5, 0.0, 1.0);
  } else if (position == 1) {
    coverage = clamp(0.5 * w - abs(sd) + 0.5, 0.0, 1.0);
  }
  var dash = 1.0;
  if (slot(6u) >= 0.5 && slot(8u) > 0.0) {
    // Dashes by the angle around the layer centre: what the GPU can do
    // without the traced contour.
    let offset = select(f.xy, f.zw, is_in);
    let size = layer_size();
    let e = layer_pos(p) + 0.5 * offset / density();
    let q = e / max(size, vec2<f32>(1.0)) - vec2<f32>(0.5);
    let arc = (atan2(q.y, q.x) + 3.14159265) * 0.25 * (size.x + size.y);
    let period = slot(7u) + slot(8u);
    let m = fract((arc + slot(9u)) / period) * period;
    dash = clamp((slot(7u) - m) * density() + 0.5, 0.0, 1.0);
  }
  let c = coverage * slot(5u) * dash;
  if (P.u[0].x == 1u) {
    textureStore(out, p, vec4<f32>(c));
    return;
  }
  let a = c * slot(25u);
  let layer = vec4<f32>(srgb_to_linear(vec3<f32>(slot(0u), slot(1u), slot(2u))) * a, a);
  textureStore(out, p, stroke_merge_at(s, layer, position));
}

// The coverage in src; the paint texture of kind u[0].z in aux.
@compute @workgroup_size(16, 16)
fn stroke_paint(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let coverage = textureLoad(src, p, 0);
  let fill = paint_color(layer_pos(p), layer_size(), P.u[0].z);
  let a = coverage.a * fill.a;
  textureStore(out, p, vec4<f32>(fill.rgb * a, a));
}

@compute @workgroup_size(16, 16)
fn stroke_merge(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  textureStore(out, p, stroke_merge_at(textureLoad(src, p, 0), textureLoad(aux, p, 0), stroke_position()));
}

@compute @workgroup_size(16, 16)
fn fire_combine(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let s = textureLoad(src, p, 0);
  let o = textureLoad(aux, p, 0).xy;
  let amount = slot(0u);
  let time = slot(1u);
  var base = s;
  if (slot(2u) >= 0.5) {
    base = vec4<f32>(0.0);
  }
  let texels = length(o);
  let dist = max(0.0, texels - 0.5) / density();
  if (s.a >= 0.125 || dist >= 68.0 || amount == 0.0) {
    textureStore(out, p, base);
    return;
  }
  let l = layer_pos(p);
  let up = clamp(o.y / max(texels, 1.0), 0.0, 1.0);
  let flow = l + vec2<f32>(0.0, 76.0 * time);
  let sway = value_noise(flow * vec2<f32>(0.022, 0.037), 131u) - 0.5;
  let broad = value_noise(vec2<f32>((flow.x + 17.0 * sway) * 0.067, flow.y * 0.025), 37u);
  let detail = value_noise(flow * vec2<f32>(0.16, 0.09), 73u);
  let tongues = sstep(0.12, 0.86, 0.76 * broad + 0.24 * detail);
  let height = 49.0 * (0.76 + 0.24 * amount) * mix(0.27, 1.0, up) * mix(0.2, 1.0, tongues);
  let heat = 1.0 - dist / height;
  let body = sstep(-0.04, 0.32, heat);
  let halo = (1.0 - sstep(0.0, 21.0, dist)) * 0.29;
  let grid = vec2<f32>(l.x / 11.0, (l.y + 88.0 * time) / 13.0);
  let cellf = floor(grid);
  let cell = vec2<i32>(cellf);
  let centre = vec2<f32>(0.22) + 0.56 * vec2<f32>(hash2k(cell, 173u, 1u), hash2k(cell, 173u, 2u));
  let ember = (1.0 - sstep(0.035, 0.15, length(grid - cellf - centre))) * sstep(0.75, 0.98, hash2k(cell, 173u, 3u)) *
              up * sstep(8.0, 18.0, dist) * (1.0 - sstep(35.0, 66.0, dist));
  let hot = max(sstep(0.66, 1.0, heat), 1.0 - sstep(0.25, 2.8, dist));
  let orange = max(sstep(0.0, 0.72, heat), ember);
  let colour = vec3<f32>(1.0, 0.026 + 0.27 * orange + 0.53 * hot, 0.003 + 0.39 * hot);
  let alpha = clamp((0.88 * body + halo + ember) * amount, 0.0, 1.0);
  textureStore(out, p, base + vec4<f32>(colour * alpha, alpha) * (1.0 - base.a));
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
