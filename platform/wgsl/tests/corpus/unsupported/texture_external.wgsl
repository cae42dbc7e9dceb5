// verdict: unsupported
@group(0) @binding(0) var video: texture_external;
@fragment fn fs() -> @location(0) vec4<f32> {
  return textureLoad(video, vec2<u32>(0u));
}
