// Reads one texel of a media frame for the colour picker.

@group(0) @binding(0) var source: texture_2d<f32>;
@group(0) @binding(1) var<uniform> texel: vec4<u32>;
@group(0) @binding(2) var<storage, read_write> pixel: vec4<f32>;

@compute @workgroup_size(1)
fn main() {
  pixel = textureLoad(source, vec2<i32>(texel.xy), 0);
}
