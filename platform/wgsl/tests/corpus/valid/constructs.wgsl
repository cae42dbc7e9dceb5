// verdict: valid
// Supported constructs outside the system's own shaders.
alias Color = vec4<f32>;

const SCALE = 2.0;
const COUNT: u32 = 4u;
const TABLE = array<f32, 4>(0.0, 0.25, 0.5, 1.0);

@id(3) override gain: f32 = 1.5;
override enabled: bool = true;
override taps = 4;

var<private> seed: u32 = 17u;

struct Light {
  dir: vec3<f32>,
  power: f32,
  tint: Color,
};

struct Scene {
  view: mat4x4<f32>,
  normal: mat3x3<f32>,
  lights: array<Light, 3>,
  weights: array<vec4<f32>, 4>,
  count: u32,
};

@group(0) @binding(0) var<uniform> scene: Scene;
@group(0) @binding(1) var image: texture_2d<f32>;
@group(0) @binding(2) var linear_sampler: sampler;
@group(1) @binding(0) var layers: texture_2d_array<f32>;
@group(1) @binding(1) var volume: texture_3d<f32>;
@group(1) @binding(2) var ids: texture_2d<u32>;

struct Hit {
  hit: bool,
  t: f32,
  normal: vec3<f32>,
};

fn next_random() -> f32 {
  seed = seed * 1664525u + 1013904223u;
  return f32(seed >> 8u) / 16777216.0;
}

fn intersect(origin: vec3<f32>, dir: vec3<f32>) -> Hit {
  var h = Hit(false, 0.0, vec3<f32>(0.0, 1.0, 0.0));
  if (abs(dir.y) > 1e-5) {
    let t = -origin.y / dir.y;
    h.hit = t > 0.0;
    h.t = t;
  }
  return h;
}

fn accumulate(total: ptr<function, vec3<f32>>, value: vec3<f32>) {
  *total = *total + value;
}

fn bits(x: u32, y: i32) -> u32 {
  let a = (x << 3u) | (x >> 29u);
  let b = a ^ (~x & 0xff00ffu);
  let c = extractBits(b, 4u, 8u) + insertBits(0u, x, 16u, 4u);
  let d = countOneBits(c) + reverseBits(c) + firstLeadingBit(c) + firstTrailingBit(c);
  let e = u32(abs(y) % 7) + bitcast<u32>(f32(y));
  return d + e + pack4x8unorm(unpack4x8unorm(x));
}

fn loops(n: u32) -> f32 {
  var s = 0.0;
  var i = 0u;
  loop {
    if (i >= n) {
      break;
    }
    s += TABLE[i % COUNT];
    continuing {
      i++;
      break if i > 100u;
    }
  }
  var k = 0;
  while (k < 3) {
    k += 1;
    if (k == 2) {
      continue;
    }
    s *= 1.01;
  }
  for (var j = 0; j < 4; j = j + 1) {
    switch j {
      case 0, 1: { s += 1.0; }
      case 2: { s -= 0.5; }
      default: { }
    }
  }
  return s;
}

fn matrices(v: vec4<f32>) -> vec4<f32> {
  let m = scene.view * transpose(scene.view);
  let n = scene.normal * vec3<f32>(v.xyz);
  let r = v * m + m * v;
  let det = determinant(mat2x2<f32>(1.0, 2.0, 3.0, 4.0));
  let id = mat3x3<f32>(vec3<f32>(1.0, 0.0, 0.0), vec3<f32>(0.0, 1.0, 0.0), vec3<f32>(0.0, 0.0, 1.0));
  return r + vec4<f32>(id * n * det, 0.0);
}

fn shade(uv: vec2<f32>, n: vec3<f32>) -> vec3<f32> {
  var total = vec3<f32>(0.0);
  for (var i = 0u; i < min(scene.count, 3u); i++) {
    let l = scene.lights[i];
    let ndl = max(dot(n, normalize(-l.dir)), 0.0);
    accumulate(&total, l.tint.rgb * l.power * ndl * gain);
  }
  let w = scene.weights[1];
  let h = intersect(vec3<f32>(uv, 1.0), normalize(vec3<f32>(0.0, -1.0, 0.1)));
  if (h.hit && enabled) {
    total = total * (1.0 - h.t * 0.01) + cross(n, vec3<f32>(0.0, 0.0, 1.0)) * w.x;
  }
  return clamp(total, vec3<f32>(0.0), vec3<f32>(SCALE));
}

struct FragIn {
  @builtin(position) pos: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) @interpolate(flat) layer: u32,
  @builtin(front_facing) front: bool,
};

@fragment
fn main(in: FragIn) -> @location(0) vec4<f32> {
  let base = textureSample(image, linear_sampler, in.uv);
  let layer = textureSample(layers, linear_sampler, in.uv, 1);
  let v = textureSampleLevel(volume, linear_sampler, vec3<f32>(in.uv, 0.5), 0.0);
  let biased = textureSampleBias(image, linear_sampler, in.uv, 0.5);
  let dims = textureDimensions(image, 0);
  let id = textureLoad(ids, vec2<u32>(in.pos.xy) % dims, 0).r;
  let levels = textureNumLevels(image) + textureNumLayers(layers);
  let dx = dpdx(in.uv.x) + fwidth(in.uv.y);
  var c = base * layer + v * biased;
  c = vec4<f32>(shade(in.uv, normalize(c.xyz + vec3<f32>(0.001))), c.a);
  let noise = next_random() * f32(bits(id, i32(in.layer)) % 2u);
  let m = matrices(c);
  if (c.a < 0.01) {
    discard;
  }
  let facing = select(-1.0, 1.0, in.front);
  let mixed = mix(c.rgb, m.rgb, vec3<f32>(0.5)) * facing;
  return vec4<f32>(mixed + vec3<f32>(loops(levels) * 0.0 + noise * 0.0 + dx * 0.0 + f32(taps) * 0.0), c.a) + fract(vec4<f32>(SCALE) * 1.5) % 1.0;
}
