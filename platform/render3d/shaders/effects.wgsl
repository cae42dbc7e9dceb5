// Camera effects on a view's HDR picture before tone mapping: bloom (a mip
// chain down with a 13-tap filter, the first step thresholded and weighted
// against fireflies, then back up with a 3 x 3 tent, each step blended by its
// mip's weight) and depth of field (a circle of confusion from the depth
// prepass, then a separable gaussian or a disc-shaped bokeh gather).

struct Effect {
  a: vec4<f32>,
  b: vec4<f32>,
  c: vec4<f32>,
}

@group(0) @binding(0) var<uniform> effect: Effect;
@group(1) @binding(2) var source: texture_2d<f32>;
@group(1) @binding(3) var source_sampler: sampler;
@group(2) @binding(0) var depth_texture: texture_depth_2d;

// What the standard module's full-frame vertex stage `post_vs` writes; the
// effects' pipelines draw with it.
struct EffectOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

fn tap(uv: vec2<f32>) -> vec3<f32> {
  return textureSampleLevel(source, source_sampler, uv, 0.0).rgb;
}

fn luma(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

fn karis(c: vec3<f32>) -> f32 {
  return 1.0 / (1.0 + luma(c));
}

// effect.a: threshold, threshold - knee, 2 knee, 0.25 / knee; effect.b.xy:
// the source's texel size; effect.b.z: 1 on the first step.
fn soft_threshold(color: vec3<f32>) -> vec3<f32> {
  let brightness = max(color.r, max(color.g, color.b));
  var softness = clamp(brightness - effect.a.y, 0.0, effect.a.z);
  softness = softness * softness * effect.a.w;
  let contribution = max(brightness - effect.a.x, softness) / max(brightness, 0.00001);
  return color * contribution;
}

@fragment
fn bloom_down(in: EffectOut) -> @location(0) vec4<f32> {
  let t = effect.b.xy;
  let uv = in.uv;
  let a = tap(uv + t * vec2<f32>(-2.0, 2.0));
  let b = tap(uv + t * vec2<f32>(0.0, 2.0));
  let c = tap(uv + t * vec2<f32>(2.0, 2.0));
  let d = tap(uv + t * vec2<f32>(-2.0, 0.0));
  let e = tap(uv);
  let f = tap(uv + t * vec2<f32>(2.0, 0.0));
  let g = tap(uv + t * vec2<f32>(-2.0, -2.0));
  let h = tap(uv + t * vec2<f32>(0.0, -2.0));
  let i = tap(uv + t * vec2<f32>(2.0, -2.0));
  let j = tap(uv + t * vec2<f32>(-1.0, 1.0));
  let k = tap(uv + t * vec2<f32>(1.0, 1.0));
  let l = tap(uv + t * vec2<f32>(-1.0, -1.0));
  let m = tap(uv + t * vec2<f32>(1.0, -1.0));
  var sum = vec3<f32>(0.0);
  if (effect.b.z > 0.5) {
    // Five overlapping groups, each weighted down by its brightness.
    let g0 = (a + b + d + e) * 0.25;
    let g1 = (b + c + e + f) * 0.25;
    let g2 = (d + e + g + h) * 0.25;
    let g3 = (e + f + h + i) * 0.25;
    let g4 = (j + k + l + m) * 0.25;
    let w0 = karis(g0) * 0.125;
    let w1 = karis(g1) * 0.125;
    let w2 = karis(g2) * 0.125;
    let w3 = karis(g3) * 0.125;
    let w4 = karis(g4) * 0.5;
    sum = (g0 * w0 + g1 * w1 + g2 * w2 + g3 * w3 + g4 * w4) / max(w0 + w1 + w2 + w3 + w4, 0.00001);
    sum = soft_threshold(sum);
  } else {
    sum = e * 0.125 + (a + c + g + i) * 0.03125 + (b + d + f + h) * 0.0625 + (j + k + l + m) * 0.125;
  }
  return vec4<f32>(sum, 1.0);
}

// effect.b.xy: the source's texel size times the bloom's scale; effect.b.w:
// this step's weight. The blend state adds (additive) or mixes by alpha.
@fragment
fn bloom_up(in: EffectOut) -> @location(0) vec4<f32> {
  let t = effect.b.xy;
  let uv = in.uv;
  let sum = (tap(uv + t * vec2<f32>(-1.0, 1.0)) + tap(uv + t * vec2<f32>(1.0, 1.0)) + tap(uv + t * vec2<f32>(-1.0, -1.0)) +
             tap(uv + t * vec2<f32>(1.0, -1.0))) * (1.0 / 16.0) +
            (tap(uv + t * vec2<f32>(0.0, 1.0)) + tap(uv + t * vec2<f32>(-1.0, 0.0)) + tap(uv + t * vec2<f32>(1.0, 0.0)) +
             tap(uv + t * vec2<f32>(0.0, -1.0))) * (2.0 / 16.0) +
            tap(uv) * (4.0 / 16.0);
  let w = effect.b.w;
  return vec4<f32>(sum * w, w);
}

// effect.a: focal distance, circle-of-confusion scale (pixels), largest
// diameter (pixels), largest depth; effect.b: near, far, perspective.
fn view_depth(coord: vec2<i32>) -> f32 {
  let z = textureLoad(depth_texture, coord, 0);
  let near = effect.b.x;
  let far = effect.b.y;
  var d = near + z * (far - near);
  if (effect.b.z > 0.5) {
    d = far * near / (far + z * (near - far));
  }
  return min(d, effect.a.w);
}

fn circle_of_confusion(coord: vec2<i32>) -> f32 {
  let d = view_depth(coord);
  let focus = effect.a.x;
  return clamp(effect.a.y * abs(d - focus) / max(d, 0.00001), 0.0, effect.a.z);
}

// One direction (effect.c.xy, in texels) of the separable gaussian whose
// deviation is a quarter of the pixel's circle of confusion.
@fragment
fn dof_gaussian(in: EffectOut) -> @location(0) vec4<f32> {
  let size = vec2<f32>(textureDimensions(source));
  let coord = vec2<i32>(in.clip.xy);
  let coc = circle_of_confusion(coord);
  let centre = textureSampleLevel(source, source_sampler, in.uv, 0.0);
  let sigma = coc * 0.25;
  if (sigma < 0.25) {
    return centre;
  }
  let support = i32(ceil(sigma * 1.5));
  let step = effect.c.xy / size;
  var sum = centre.rgb;
  var weight = 1.0;
  for (var i = 1; i <= support; i = i + 1) {
    let x = f32(i);
    let w = exp(-0.5 * x * x / (sigma * sigma));
    sum = sum + (tap(in.uv + step * x) + tap(in.uv - step * x)) * w;
    weight = weight + 2.0 * w;
  }
  return vec4<f32>(sum / weight, centre.a);
}

// A disc of the pixel's circle of confusion, gathered along a golden-angle
// spiral.
@fragment
fn dof_bokeh(in: EffectOut) -> @location(0) vec4<f32> {
  let size = vec2<f32>(textureDimensions(source));
  let coord = vec2<i32>(in.clip.xy);
  let coc = circle_of_confusion(coord);
  let centre = textureSampleLevel(source, source_sampler, in.uv, 0.0);
  let radius = coc * 0.5;
  if (radius < 0.5) {
    return centre;
  }
  var sum = centre.rgb;
  var weight = 1.0;
  let count = 48;
  for (var i = 1; i < count; i = i + 1) {
    let f = f32(i);
    let r = radius * sqrt(f / f32(count));
    let angle = f * 2.39996323;
    let offset = vec2<f32>(cos(angle), sin(angle)) * r / size;
    sum = sum + tap(in.uv + offset);
    weight = weight + 1.0;
  }
  return vec4<f32>(sum / weight, centre.a);
}
