// verdict: valid
// Paint programs as themes write them (palettes, SDFs, noise, rotation), each
// renamed from `paint` so that one module holds them all.
struct ThemeInput { uv: vec2<f32>, size: vec2<f32>, time: f32, seed: f32, base: vec4<f32>, colors: array<vec4<f32>, 6>, params: vec4<f32> };

fn paint_1(input: ThemeInput) -> vec4<f32> {
  let t = input.time;
  let col = 0.5 + 0.5 * cos(t + input.uv.xyx + vec3(0, 2, 4));
  return vec4(col, 1.0);
}

fn rot_2(a: f32) -> mat2x2f { let c = cos(a); let s = sin(a); return mat2x2f(c, -s, s, c); }
fn paint_2(input: ThemeInput) -> vec4<f32> {
  var p = (input.uv - 0.5) * 2.0;
  p = rot_2(input.time) * p;
  var d = 1e9;
  for (var k = 0.0; k < 5.0; k += 1.0) {
    let q = p - vec2(cos(k), sin(k)) * 0.5;
    d = min(d, length(q) - 0.1);
  }
  let m = smoothstep(0.01, 0.0, d);
  return mix(input.colors[0], input.colors[1], m);
}

fn hash_3(p: vec2f) -> f32 { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453123); }
fn noise_3(p: vec2f) -> f32 {
  let i = floor(p); let f = fract(p);
  let u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash_3(i + vec2(0.0, 0.0)), hash_3(i + vec2(1.0, 0.0)), u.x),
             mix(hash_3(i + vec2(0.0, 1.0)), hash_3(i + vec2(1.0, 1.0)), u.x), u.y);
}
fn fbm_3(p0: vec2f) -> f32 {
  var p = p0; var v = 0.0; var a = 0.5;
  for (var o = 0; o < 5; o++) { v += a * noise_3(p); p *= 2.0; a *= 0.5; }
  return v;
}
fn paint_3(input: ThemeInput) -> vec4<f32> {
  let n = fbm_3(input.uv * input.size / 100.0 + input.time * 0.1 + input.seed);
  return vec4f(mix(input.base.rgb, input.colors[2].rgb, n), 1.0);
}

const PALETTE_4 = array<vec3f, 3>(vec3f(1, 0, 0), vec3f(0, 1, 0), vec3f(0, 0, 1));
fn paint_4(input: ThemeInput) -> vec4<f32> {
  let idx = u32(floor(input.uv.x * 3.0)) % 3u;
  let stripes = step(0.5, fract(input.uv.y * input.params.x));
  var c = PALETTE_4[idx];
  if (stripes > 0.5) { c = c.bgr; }
  return vec4f(c, select(0.5, 1.0, input.params.w > 0.0));
}

fn sd_circle_5(p: vec2f, r: f32) -> f32 { return length(p) - r; }
fn sd_box_5(p: vec2f, b: vec2f) -> f32 { let d = abs(p) - b; return length(max(d, vec2f(0.0))) + min(max(d.x, d.y), 0.0); }
fn op_smooth_union_5(d1: f32, d2: f32, k: f32) -> f32 { let h = clamp(0.5 + 0.5 * (d2 - d1) / k, 0.0, 1.0); return mix(d2, d1, h) - k * h * (1.0 - h); }
fn paint_5(input: ThemeInput) -> vec4<f32> {
  let p = input.uv * 2.0 - 1.0;
  let d = op_smooth_union_5(sd_circle_5(p - vec2f(sin(input.time) * 0.3, 0.0), 0.3), sd_box_5(p, vec2f(0.2, 0.4)), 0.1);
  let aa = fwidth(d);
  let a = 1.0 - smoothstep(-aa, aa, d);
  return vec4f(input.colors[0].rgb, a);
}

fn paint_6(input: ThemeInput) -> vec4<f32> {
  var c = input.base;
  for (var k = 0u; k < 6u; k++) {
    let w = 0.5 + 0.5 * sin(input.time + f32(k));
    c = c * (1.0 - w * 0.1) + input.colors[k] * w * 0.1;
  }
  let g = pow(c.rgb, vec3(1.0 / 2.2));
  return vec4f(g, c.a);
}

@fragment fn fs(@location(0) uv: vec2f) -> @location(0) vec4f {
  var i: ThemeInput;
  i.uv = uv;
  return (paint_1(i) + paint_2(i) + paint_3(i) + paint_4(i) + paint_5(i) + paint_6(i)) / 6.0;
}
