// verdict: valid
// Storage textures read and written, array and 3D textures, integer texels.
@group(0) @binding(0) var heights: texture_storage_2d<r32float, read>;
@group(0) @binding(1) var normals: texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(2) var accum: texture_storage_2d<rgba32float, read_write>;
@group(0) @binding(3) var labels: texture_2d<u32>;
@group(0) @binding(4) var layers: texture_2d_array<f32>;
@group(0) @binding(5) var lut: texture_3d<f32>;
@group(0) @binding(6) var counts: texture_storage_2d<r32uint, write>;

@compute @workgroup_size(8, 8, 1)
fn derive(@builtin(global_invocation_id) id: vec3<u32>, @builtin(num_workgroups) groups: vec3<u32>) {
  let size = textureDimensions(heights);
  if (any(id.xy >= size)) {
    return;
  }
  let p = vec2<i32>(id.xy);
  let h = textureLoad(heights, p).r;
  let hx = textureLoad(heights, min(p + vec2<i32>(1, 0), vec2<i32>(size) - 1)).r;
  let hy = textureLoad(heights, min(p + vec2<i32>(0, 1), vec2<i32>(size) - 1)).r;
  let n = normalize(vec3<f32>(h - hx, h - hy, 1.0));
  textureStore(normals, p, vec4<f32>(n * 0.5 + 0.5, 1.0));
  let label = textureLoad(labels, p, 0).r;
  let layer = textureLoad(layers, p, i32(label % textureNumLayers(layers)), 0);
  let graded = textureLoad(lut, vec3<i32>(vec3<f32>(layer.rgb * 15.0)), 0);
  let previous = textureLoad(accum, p);
  textureStore(accum, p, previous + graded);
  textureStore(counts, p, vec4<u32>(label + groups.x, 0u, 0u, 0u));
}
