// verdict: valid
// A theme filter program linked with the filter template.
fn apply_effect(input: EffectInput) -> vec4<f32> {
  let c = sample_layer(input.uv);
  let left = sample_layer(input.uv - vec2<f32>(input.texel.x, 0.0));
  let edge = abs(c - left);
  let inside = all(input.uv >= input.frame.xy) && all(input.uv <= input.frame.zw);
  return select(c, vec4<f32>(edge.rgb * c.a, c.a), inside);
}

#import quad

struct EffectInput {
  uv: vec2<f32>,
  size: vec2<f32>,
  frame: vec4<f32>,
  texel: vec2<f32>,
};

fn sample_layer(uv: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(tex, samp, uv, 0.0);
}

@fragment
fn fs_theme_filter(in: VsOut) -> @location(0) vec4<f32> {
  let texel = 1.0 / vec2<f32>(textureDimensions(tex));
  var input: EffectInput;
  input.uv = in.uv;
  input.texel = texel;
  input.frame = q.color * vec4<f32>(texel, texel);
  input.size = (q.color.zw - q.color.xy) / q.extra.x;
  return apply_effect(input);
}
