// WGSL text shared by the families' modules: the common package appended to
// every family module, the geometry package of the warping ones (parameter block, bindings and the helpers with the
// same definitions as `cpu::k`), and `Joined`, which glues a module's parts
// into one constant so the family records stay constant-initialised.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace deck_effects::fx::wgsl {

template <const std::string_view&... Parts>
struct Joined {
  static constexpr std::size_t size = (Parts.size() + ... + 0);
  static constexpr std::array<char, size + 1> chars = [] {
    std::array<char, size + 1> a{};
    std::size_t at = 0;
    ((std::copy(Parts.begin(), Parts.end(), a.begin() + static_cast<std::ptrdiff_t>(at)),
      at += Parts.size()),
     ...);
    return a;
  }();
  static constexpr std::string_view value{chars.data(), size};
};

// Float slots 40 to 43 hold the layer's texel rectangle and slot 44 the
// density; every kernel writes rgba16float and returns early outside it.
inline constexpr std::string_view common = R"wgsl(
struct package_common_Params {
  u: array<vec4<u32>, 4>,
  f: array<vec4<f32>, 12>,
};

@group(0) @binding(0) var<uniform> P: package_common_Params;
@group(0) @binding(1) var src: texture_2d<f32>;
@group(0) @binding(2) var aux: texture_2d<f32>;
@group(0) @binding(3) var out: texture_storage_2d<rgba16float, write>;

fn inside(id: vec3<u32>) -> bool {
  let size = textureDimensions(out);
  return id.x < size.x && id.y < size.y;
}

fn slot(i: u32) -> f32 {
  return P.f[i / 4u][i % 4u];
}

fn frame() -> vec4<f32> {
  return P.f[10];
}

fn density() -> f32 {
  return P.f[11].x;
}

fn layer_size() -> vec2<f32> {
  let r = frame();
  return (r.zw - r.xy) / density();
}

// The layer position of the centre of texel p.
fn layer_pos(p: vec2<i32>) -> vec2<f32> {
  return (vec2<f32>(p) + vec2<f32>(0.5) - frame().xy) / density();
}

fn to_texel(l: vec2<f32>) -> vec2<f32> {
  return l * density() + frame().xy;
}

fn load0(p: vec2<i32>) -> vec4<f32> {
  let size = vec2<i32>(textureDimensions(src));
  if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) {
    return vec4<f32>(0.0);
  }
  return textureLoad(src, p, 0);
}

// Bilinear, texel centres at +0.5, transparent outside.
fn sample_bilinear(p: vec2<f32>) -> vec4<f32> {
  let q = p - vec2<f32>(0.5);
  let f = floor(q);
  let i = vec2<i32>(f);
  let t = q - f;
  let top = mix(load0(i), load0(i + vec2<i32>(1, 0)), t.x);
  let bottom = mix(load0(i + vec2<i32>(0, 1)), load0(i + vec2<i32>(1, 1)), t.x);
  return mix(top, bottom, t.y);
}

fn sample_layer(l: vec2<f32>) -> vec4<f32> {
  return sample_bilinear(to_texel(l));
}

fn unpremul(c: vec4<f32>) -> vec3<f32> {
  if (c.a > 0.0) {
    return c.rgb / c.a;
  }
  return vec3<f32>(0.0);
}

fn luma(c: vec3<f32>) -> f32 {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

fn sstep(e0: f32, e1: f32, x: f32) -> f32 {
  let t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Halves away from zero, as the CPU rounds.
fn round_away(x: f32) -> f32 {
  return sign(x) * floor(abs(x) + 0.5);
}

fn pcg(v: u32) -> u32 {
  let state = v * 747796405u + 2891336453u;
  let word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
  return (word >> 22u) ^ word;
}

fn hash2(p: vec2<i32>, seed: u32) -> f32 {
  var h = pcg(seed);
  h = pcg(bitcast<u32>(p.y) ^ h);
  h = pcg(bitcast<u32>(p.x) ^ h);
  return f32(h >> 8u) / 16777216.0;
}

fn hash2k(p: vec2<i32>, seed: u32, k: u32) -> f32 {
  return hash2(p, pcg((k * 2654435769u) ^ seed));
}

fn value_noise(p: vec2<f32>, seed: u32) -> f32 {
  let fl = floor(p);
  let i = vec2<i32>(fl);
  let f = p - fl;
  let c00 = hash2(i, seed);
  let c10 = hash2(i + vec2<i32>(1, 0), seed);
  let c01 = hash2(i + vec2<i32>(0, 1), seed);
  let c11 = hash2(i + vec2<i32>(1, 1), seed);
  let u = f * f * (vec2<f32>(3.0) - 2.0 * f);
  return mix(mix(c00, c10, u.x), mix(c01, c11, u.x), u.y);
}

fn fbm(p0: vec2<f32>, seed0: u32, octaves: i32, gain: f32) -> f32 {
  if (octaves < 1) {
    return 0.0;
  }
  var sum = 0.0;
  var norm = 0.0;
  var amplitude = 1.0;
  var p = p0;
  var seed = seed0;
  for (var o = 0; o < octaves; o++) {
    sum += amplitude * value_noise(p, seed);
    norm += amplitude;
    amplitude *= gain;
    p = p * 2.0;
    seed += 1013u;
  }
  return sum / max(norm, 0.000001);
}

fn srgb_to_linear1(v: f32) -> f32 {
  if (v <= 0.04045) {
    return v / 12.92;
  }
  return pow((v + 0.055) / 1.055, 2.4);
}

fn linear_to_srgb1(v: f32) -> f32 {
  if (v <= 0.0031308) {
    return v * 12.92;
  }
  return 1.055 * pow(v, 1.0 / 2.4) - 0.055;
}

fn srgb_to_linear(c: vec3<f32>) -> vec3<f32> {
  return vec3<f32>(srgb_to_linear1(c.r), srgb_to_linear1(c.g), srgb_to_linear1(c.b));
}
)wgsl";


// Angles and rotation for the warping families, with the "no position"
// marker their warps return for a texel that reads nothing and the store
// that clears such a texel.
inline constexpr std::string_view geometry = R"wgsl(
const PI: f32 = 3.14159265;
const TAU: f32 = 6.28318531;
const NO_POSITION: vec2<f32> = vec2<f32>(-1000000000.0, -1000000000.0);

fn rad(d: f32) -> f32 {
  return d * PI / 180.0;
}

fn rotate(v: vec2<f32>, a: f32) -> vec2<f32> {
  let c = cos(a);
  let s = sin(a);
  return vec2<f32>(c * v.x - s * v.y, s * v.x + c * v.y);
}

// Texel p of the output: the layer read at `source`, clear for NO_POSITION.
fn store_warped(p: vec2<i32>, source: vec2<f32>) {
  if (source.x < -100000000.0) {
    textureStore(out, p, vec4<f32>(0.0));
    return;
  }
  textureStore(out, p, sample_layer(source));
}
)wgsl";

}  // namespace deck_effects::fx::wgsl
