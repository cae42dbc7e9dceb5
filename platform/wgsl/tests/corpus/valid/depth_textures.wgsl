// verdict: valid
// Shadow maps: depth textures with comparison samplers, plain reads of depth.
@group(0) @binding(0) var shadow_map: texture_depth_2d;
@group(0) @binding(1) var cascades: texture_depth_2d_array;
@group(0) @binding(2) var cube_shadow: texture_depth_cube;
@group(0) @binding(3) var cmp: sampler_comparison;
@group(0) @binding(4) var plain: sampler;
@group(0) @binding(5) var msaa_depth: texture_depth_multisampled_2d;

fn pcf(uv: vec2f, depth: f32) -> f32 {
  var lit = 0.0;
  for (var y = -1; y <= 1; y++) {
    for (var x = -1; x <= 1; x++) {
      let o = vec2f(f32(x), f32(y)) / vec2f(textureDimensions(shadow_map));
      lit += textureSampleCompareLevel(shadow_map, cmp, uv + o, depth);
    }
  }
  return lit / 9.0;
}

@fragment
fn fs(@location(0) uv: vec2f, @location(1) dir: vec3f, @builtin(position) p: vec4f) -> @location(0) vec4f {
  let a = textureSampleCompare(shadow_map, cmp, uv, 0.5);
  let b = textureSampleCompare(cascades, cmp, uv, 1, 0.5);
  let c = textureSampleCompare(cube_shadow, cmp, normalize(dir), 0.5);
  let d = textureSampleCompare(shadow_map, cmp, uv, 0.5, vec2i(1, 1));
  let e = textureSample(shadow_map, plain, uv);
  let f = textureSampleLevel(cascades, plain, uv, 0, 0);
  let g = textureLoad(shadow_map, vec2i(p.xy), 0) + textureLoad(msaa_depth, vec2i(p.xy), 0);
  let h = textureSampleCompareLevel(cascades, cmp, uv, 2, 0.25) + textureSampleCompareLevel(cube_shadow, cmp, dir, 0.25);
  return vec4f(a * b * c * d, e + f, g + h, pcf(uv, 0.5));
}
