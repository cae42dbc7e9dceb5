// verdict: valid
// Expressions and conversions as theme programs write them, all reached from
// one entry point so that every one is translated.
alias V = vec2<f32>;
const PI = 3.14159265;
const TAU = PI * 2.0;
const OFFSETS = array(vec2f(0, 1), vec2f(1, 0), vec2f(-1, 0));
var<private> table: array<vec2f, 3> = array(vec2f(0), vec2f(1), vec2f(2));

struct Sample {
  value: f32,
  sample: vec2<f32>,
  ok: bool,
};

fn hash(x: f32) -> f32 { return fract(sin(x) * 43758.5453); }
fn noise(p: vec2f) -> f32 { return hash(dot(p, vec2f(12.9898, 78.233))); }
fn sdf_box(p: vec2f) -> f32 {
  let q = abs(p) - vec2(0.5);
  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0);
}
fn bump(a: ptr<function, i32>) { *a += 1; }
fn swap(v: V) -> V { return v.yx; }
fn sign_of(x: f32) -> f32 {
  if x > 0.0 { return 1.0; } else if x < 0.0 { return -1.0; } else { return 0.0; }
}
fn integers(x: i32, u: u32) -> u32 {
  let a = 7 / 2;
  let b = 7 % 3;
  var c = x;
  bump(&c);
  let d = (x >> 1u) + (x << 2u) + -x + a + b + c;
  return u32(d) + bitcast<u32>(x) + u32(abs(x)) + u % 3u + u / 2u - 1u * u + (u & 0xffu) + ((u >> 8u) & 0xffu);
}
fn choose(b: bool, m: vec4<bool>) -> vec4f {
  return select(vec4f(0), vec4f(1), m) * f32(select(1, 2, b) + i32(b));
}
fn matrices(v: vec3f, m4: mat4x4f) -> f32 {
  let m = mat3x3f(v, v, v);
  let r = mat2x2f(1, 0, 0, 1) * vec2f(v.xy);
  return determinant(m) + m[1][2] + r.x + (m4[0] + m4[1].xyzw * 2.0 + vec4f(m4[2][3])).w;
}
fn lookups(i: u32) -> Sample {
  var acc = vec2f(0);
  for (var k = 0u; k < 3; k++) {
    acc += OFFSETS[k] + table[(k + i) % 3u];
  }
  var arr = array(1u, 2u, 3u);
  arr[i % 3u] = 7u;
  var s: Sample;
  s.value = f32(arr[2]) + acc.x;
  s.sample = swap(acc);
  s.ok = (s.value > 1.0 && !(s.value > 100.0)) || false;
  return s;
}
fn literals() -> f32 {
  let a = 1e3;
  let b = 1.5e-3f;
  let c = .5;
  let d = 2.;
  let e = 0x10;
  let f = 1u;
  return a + b + c + d + f32(e) + f32(f);
}
fn shading(v: vec3f, t: f32) -> vec3f {
  let n = normalize(v) * dot(v, v) + cross(v, vec3f(0, 0, 1)) + reflect(v, vec3f(0, 1, 0));
  let w = atan2(v.y, v.x) + exp2(v.x) + log2(max(v.y, 1e-3)) + pow(abs(v.x), 2.2) + inverseSqrt(1.0 + t);
  return mix(vec3f(1, 0, 0), vec3f(0, 0, 1), t) * w + n * select(0.0, 1.0, t > 0.5) * step(0.5, t) * smoothstep(0.0, 1.0, t);
}

struct Camera { view: mat4x4<f32>, tint: vec4<f32> };
@group(0) @binding(0) var<uniform> camera: Camera;

@fragment
fn fs(@location(0) uv: vec2f, @location(1) @interpolate(flat) id: u32, @builtin(front_facing) front: bool) -> @location(0) vec4f {
  var x = 0;
  loop {
    if (x > 10) { break; }
    x = x * 2 + 1;
  }
  let s = lookups(id);
  let value = sdf_box(uv - 0.5) + noise(uv) + sign_of(uv.x - 0.5) + literals() + s.value + f32(integers(x, id));
  let m = matrices(vec3f(uv, 1.0), camera.view);
  let c = choose(front, vec4<bool>(s.ok, uv.x > 0.5, true, false));
  let color = shading(vec3f(uv, value), fract(value / TAU));
  return vec4f(color * camera.tint.rgb, 1.0) * c + vec4f(m) * 0.0 + vec4f(s.sample, 0.0, 0.0) * 0.0;
}
