#include "shaders.hpp"

#include "../fx/hsl_wgsl.hpp"

namespace deck_effects::gpu::shaders {

std::string common(bool aux) {
  std::string out = R"wgsl(
struct package_common_Params {
  u: array<vec4<u32>, 4>,
  f: array<vec4<f32>, 12>,
};

@group(0) @binding(0) var<uniform> P: package_common_Params;
@group(0) @binding(1) var src: texture_2d<f32>;
@group(0) @binding(3) var out: texture_storage_2d<rgba16float, write>;
)wgsl";
  if (aux) out += "@group(0) @binding(2) var aux: texture_2d<f32>;\n";
  out += R"wgsl(
fn inside(id: vec3<u32>) -> bool {
  let size = textureDimensions(out);
  return id.x < size.x && id.y < size.y;
}

// A texel of src; transparent outside the texture.
fn load0(p: vec2<i32>) -> vec4<f32> {
  let size = vec2<i32>(textureDimensions(src));
  if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) {
    return vec4<f32>(0.0);
  }
  return textureLoad(src, p, 0);
}
)wgsl";
  return out;
}

std::string_view blur() {
  return R"wgsl(
// One invocation walks a block of one line: the start-up sum over 2r + 1
// texels is shared by the whole block.
fn box_line(id: vec3<u32>, horizontal: bool) {
  let size = textureDimensions(out);
  let lines = select(size.x, size.y, horizontal);
  let n = select(size.y, size.x, horizontal);
  let r = i32(P.u[0].x);
  let b = P.u[0].z;
  if (id.x >= lines || id.y * b >= n) {
    return;
  }
  let line = i32(id.x);
  let start = i32(id.y * b);
  let end = i32(min(id.y * b + b, n));
  let step = select(vec2<i32>(0, 1), vec2<i32>(1, 0), horizontal);
  let origin = select(vec2<i32>(line, 0), vec2<i32>(0, line), horizontal);
  var acc = vec4<f32>(0.0);
  for (var i = start - r; i <= start + r; i++) {
    acc += load0(origin + step * i);
  }
  let norm = 1.0 / f32(2 * r + 1);
  for (var i = start; i < end; i++) {
    textureStore(out, origin + step * i, acc * norm);
    acc += load0(origin + step * (i + r + 1)) - load0(origin + step * (i - r));
  }
}

@compute @workgroup_size(64, 1)
fn box_h(@builtin(global_invocation_id) id: vec3<u32>) {
  box_line(id, true);
}

@compute @workgroup_size(64, 1)
fn box_v(@builtin(global_invocation_id) id: vec3<u32>) {
  box_line(id, false);
}
)wgsl";
}

std::string_view glow() {
  return R"wgsl(
@compute @workgroup_size(16, 16)
fn glow_bright(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let c = textureLoad(src, p, 0);
  let thr = P.f[0].x;
  if (c.a <= 0.0) {
    textureStore(out, p, vec4<f32>(0.0));
    return;
  }
  if (P.u[0].y != 0u) {
    let k = clamp((c.a - thr) / max(1.0 - thr, 0.001), 0.0, 1.0);
    textureStore(out, p, c * k);
    return;
  }
  let bright = max(8.0 * (c.rgb / c.a - vec3<f32>(thr - 0.0611)), vec3<f32>(0.0));
  textureStore(out, p, vec4<f32>(bright * c.a, c.a));
}

@compute @workgroup_size(16, 16)
fn glow_combine(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let o = textureLoad(src, p, 0);
  let gs = textureLoad(aux, p, 0);
  let i = P.f[0].x;
  var ga = gs.a;
  if (P.u[0].y != 0u) {
    ga = gs.a * i;
  }
  let a = clamp(min(o.a + ga * (1.0 - o.a), 1.0), 0.0, 1.0);
  textureStore(out, p, vec4<f32>(o.rgb + gs.rgb * i, a));
}
)wgsl";
}

std::string_view color() {
  return R"wgsl(
fn adjust_sat(s: f32, a: f32) -> f32 {
  if (a >= 0.0) {
    return s + (1.0 - s) * a * min(s, 1.0);
  }
  return s * (1.0 + a);
}

fn adjust_light(l: f32, a: f32) -> f32 {
  if (a >= 0.0) {
    return l + (1.0 - l) * a;
  }
  return l * (1.0 + a);
}

@compute @workgroup_size(16, 16)
fn hue_saturation(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let px = textureLoad(src, p, 0);
  if (px.a <= 0.0) {
    textureStore(out, p, px);
    return;
  }
  let hsl = rgb_to_hsl(px.rgb / px.a);
  var h2: f32;
  var s2: f32;
  var l2: f32;
  if (P.u[0].y != 0u) {
    h2 = P.f[1].x;
    s2 = P.f[1].y;
    let k = select(hsl.z, 1.0 - hsl.z, P.f[1].z > 0.0);
    l2 = clamp(hsl.z + P.f[1].z * k, 0.0, 1.0);
  } else {
    h2 = efract(hsl.x + P.f[0].x);
    s2 = clamp(adjust_sat(hsl.y, P.f[0].y), 0.0, 1.0);
    l2 = adjust_light(hsl.z, P.f[0].z);
  }
  textureStore(out, p, vec4<f32>(hsl_to_rgb(vec3<f32>(h2, s2, l2)) * px.a, px.a));
}
)wgsl";
}

std::string_view shadow() {
  return R"wgsl(
@compute @workgroup_size(16, 16)
fn shadow_mask(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let q = p - vec2<i32>(round(P.f[1].xy));
  let a = load0(q).a * P.f[0].w;
  textureStore(out, p, vec4<f32>(P.f[0].rgb * a, a));
}

@compute @workgroup_size(16, 16)
fn shadow_spread(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let d = vec2<i32>(P.f[0].xy);
  let c = load0(p).a;
  let b = load0(p - d).a;
  let e = load0(p + d).a;
  var s = max(c, max(b, e));
  if (P.f[0].w > 0.0) {
    s = min(c, min(b, e));
  }
  textureStore(out, p, vec4<f32>(c + (s - c) * P.f[0].z));
}

@compute @workgroup_size(16, 16)
fn shadow_combine(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let o = textureLoad(src, p, 0);
  let s = textureLoad(aux, p, 0);
  textureStore(out, p, o + s * (1.0 - o.a));
}
)wgsl";
}

std::string builtin_source(std::string_view module) {
  if (module == "blur") return std::string(blur()) + common(false);
  if (module == "glow") return std::string(glow()) + common(true);
  if (module == "color") return std::string(fx::wgsl::hsl) + std::string(color()) + common(false);
  return std::string(shadow()) + common(true);
}

}  // namespace deck_effects::gpu::shaders
