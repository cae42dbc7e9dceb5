// verdict: invalid 5:20
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
@vertex fn vs() -> @builtin(position) vec4<f32> {
  return vec4<f32>(textureSample(t, s, vec2<f32>(0.0)).x);
}
