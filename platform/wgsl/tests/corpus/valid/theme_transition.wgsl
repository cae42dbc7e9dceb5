// verdict: valid
// A theme transition program after the transition prelude: the header, the
// `Quad` record, bindings, vertex stage, `TransitionInput` (with a bool), and
// the entry point `fs_theme_transition`.
struct Quad {
  m0: vec4<f32>,
  m1: vec4<f32>,
  rect: vec4<f32>,
  uv: vec4<f32>,
  color: vec4<f32>,
  params: vec4<f32>,
  grad: vec4<f32>,
  stop_pos: array<vec4<f32>, 2>,
  stop_col: array<vec4<f32>, 6>,
  extra: vec4<f32>,
  projection: vec4<f32>,
  triangle_a: vec4<f32>,
  triangle_b: vec4<f32>,
};

@group(0) @binding(0) var<uniform> q: Quad;
@group(1) @binding(0) var tex_a: texture_2d<f32>;
@group(1) @binding(1) var tex_b: texture_2d<f32>;
@group(1) @binding(2) var samp: sampler;

struct VsOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) uv: vec2<f32>,
};

@vertex
fn vs(@builtin(vertex_index) vi: u32) -> VsOut {
  let corner = vec2<f32>(f32(vi & 1u), f32((vi >> 1u) & 1u));
  let point = mix(q.rect.xy, q.rect.zw, corner);
  let px = vec2<f32>(q.m0.x * point.x + q.m0.z * point.y + q.m1.x,
                     q.m0.y * point.x + q.m0.w * point.y + q.m1.y);
  var out: VsOut;
  out.pos = vec4<f32>(px.x / q.m1.z * 2.0 - 1.0, 1.0 - px.y / q.m1.w * 2.0, 0.0, 1.0);
  out.uv = mix(q.uv.xy, q.uv.zw, corner);
  return out;
}

struct TransitionInput {
  uv: vec2<f32>,
  size: vec2<f32>,
  direction: vec2<f32>,
  progress: f32,
  linear: f32,
  time: f32,
  open: bool,
};

fn outgoing(uv: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(tex_a, samp, uv, 0.0);
}

fn incoming(uv: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(tex_b, samp, uv, 0.0);
}

@fragment
fn fs_theme_transition(in: VsOut) -> @location(0) vec4<f32> {
  let opacity = q.params.y;
  if (q.params.w <= 0.0) {
    return outgoing(in.uv) * opacity;
  }
  if (q.params.w >= 1.0) {
    return incoming(in.uv) * opacity;
  }
  let input = TransitionInput(in.uv, q.color.xy, q.grad.xy, q.params.z, q.params.w, q.color.w, q.grad.z > 0.0);
  return transition(input) * opacity;
}

// The theme's own program.
fn transition(input: TransitionInput) -> vec4<f32> {
  var dir = input.direction;
  if (dot(dir, dir) == 0.0) {
    dir = vec2<f32>(-1.0, 0.0);
  }
  let along = dot(input.uv - vec2<f32>(0.5), normalize(dir)) + 0.5;
  let edge = smoothstep(input.progress - 0.05, input.progress + 0.05, 1.0 - along);
  var a = outgoing(input.uv);
  let b = incoming(input.uv);
  if (input.open) {
    a = a * (1.0 - input.linear);
  }
  return mix(b, a, edge);
}
