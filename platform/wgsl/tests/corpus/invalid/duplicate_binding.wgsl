// verdict: invalid 3:27
@group(0) @binding(0) var a: texture_2d<f32>;
@group(0) @binding(0) var b: texture_2d<f32>;
@fragment fn fs() -> @location(0) vec4<f32> {
  return textureLoad(a, vec2<i32>(0), 0) + textureLoad(b, vec2<i32>(0), 0);
}
