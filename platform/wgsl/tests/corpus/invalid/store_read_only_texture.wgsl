// verdict: invalid 4:3
@group(0) @binding(0) var img: texture_storage_2d<rgba8unorm, read>;
@compute @workgroup_size(1) fn main() {
  textureStore(img, vec2<i32>(0), vec4<f32>(1.0));
}
