// One level of a linear mip chain: every destination texel is the mean of
// the source texels it covers, so odd sizes keep their last row and column.
// "filter_data" writes normal and roughness maps, "filter_hdr" panoramas.

@group(0) @binding(0) var source: texture_2d<f32>;
@group(0) @binding(1) var data_level: texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(2) var hdr_level: texture_storage_2d<rgba16float, write>;

fn mean(id: vec2<u32>, size: vec2<u32>) -> vec4<f32> {
  let input = textureDimensions(source, 0);
  let first = id * input / size;
  let last = max((id + 1u) * input / size, first + 1u);
  var sum = vec4<f32>(0.0);
  for (var y = first.y; y < last.y; y = y + 1u) {
    for (var x = first.x; x < last.x; x = x + 1u) {
      sum = sum + textureLoad(source, vec2<i32>(i32(x), i32(y)), 0);
    }
  }
  return sum / f32((last.x - first.x) * (last.y - first.y));
}

@compute @workgroup_size(8, 8)
fn filter_data(@builtin(global_invocation_id) id: vec3<u32>) {
  let size = textureDimensions(data_level);
  if (id.x >= size.x || id.y >= size.y) {
    return;
  }
  textureStore(data_level, vec2<i32>(id.xy), mean(id.xy, size));
}

@compute @workgroup_size(8, 8)
fn filter_hdr(@builtin(global_invocation_id) id: vec3<u32>) {
  let size = textureDimensions(hdr_level);
  if (id.x >= size.x || id.y >= size.y) {
    return;
  }
  textureStore(hdr_level, vec2<i32>(id.xy), mean(id.xy, size));
}
