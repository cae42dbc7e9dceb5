// verdict: valid
// A theme paint program linked with the paint template: the program, then the
// quad module, then the paint part with `ThemeInput` and `fs_theme`.
const RINGS: f32 = 6.0;

fn ring(d: f32, t: f32) -> f32 {
  return 0.5 + 0.5 * sin(d * RINGS - t);
}

fn paint(input: ThemeInput) -> vec4<f32> {
  let centred = input.uv - vec2<f32>(0.5);
  let d = length(centred * input.size) / max(input.size.x, 1.0);
  let k = ring(d * 6.28318530718, input.time * input.params.x);
  return mix(input.colors[0], input.colors[1], k) * vec4<f32>(1.0, 1.0, 1.0, input.base.a);
}

#import quad

struct ThemeInput {
  uv: vec2<f32>,
  size: vec2<f32>,
  time: f32,
  seed: f32,
  base: vec4<f32>,
  colors: array<vec4<f32>, 6>,
  params: vec4<f32>,
};

fn theme_straight(c: vec4<f32>) -> vec4<f32> {
  return vec4<f32>(c.rgb / max(c.a, 1e-6), c.a);
}

@fragment
fn fs_theme(in: VsOut) -> @location(0) vec4<f32> {
  var input: ThemeInput;
  input.uv = in.uv;
  input.size = q.rect.zw - q.rect.xy;
  input.time = q.params.z;
  input.seed = q.params.w;
  input.base = theme_straight(q.color);
  for (var i = 0; i < 6; i++) {
    input.colors[i] = theme_straight(q.stop_col[i]);
  }
  input.params = q.extra;
  let p = paint(input);
  let alpha = clamp(p.a, 0.0, 1.0) * q.params.y;
  let source = vec4<f32>(max(p.rgb, vec3<f32>(0.0)) * alpha, alpha);
  let blend = u32(fract(q.params.x) * 32.0);
  if (blend != 0u) {
    let backdrop = textureLoad(backdrop_tex, vec2<i32>(in.pos.xy), 0);
    return blend_over(backdrop, source, blend);
  }
  return source;
}
