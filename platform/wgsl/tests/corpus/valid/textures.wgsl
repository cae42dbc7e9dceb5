// verdict: valid
// The texture built-ins over every supported texture type.
@group(0) @binding(0) var t1: texture_1d<f32>;
@group(0) @binding(1) var t2: texture_2d<f32>;
@group(0) @binding(2) var ta: texture_2d_array<f32>;
@group(0) @binding(3) var t3: texture_3d<f32>;
@group(0) @binding(4) var tc: texture_cube<f32>;
@group(0) @binding(5) var tm: texture_multisampled_2d<f32>;
@group(0) @binding(6) var ti: texture_2d<i32>;
@group(0) @binding(7) var s: sampler;
@group(1) @binding(0) var st: texture_storage_2d_array<rgba16float, write>;

@fragment
fn fs(@location(0) uv: vec2f, @builtin(position) p: vec4f) -> @location(0) vec4f {
  var c = textureSample(t1, s, uv.x);
  c += textureSample(t2, s, uv, vec2i(1, -1));
  c += textureSample(ta, s, uv, 2u);
  c += textureSample(t3, s, vec3f(uv, 0.5));
  c += textureSample(tc, s, normalize(vec3f(uv, 1.0)));
  c += textureSampleBias(t2, s, uv, -0.5);
  c += textureSampleGrad(t2, s, uv, dpdx(uv), dpdy(uv));
  c += textureSampleGrad(t2, s, uv, vec2f(0.01), vec2f(0.01), vec2i(2, 0));
  c += textureSampleLevel(ta, s, uv, 1, 0.0);
  c += textureSampleLevel(tc, s, vec3f(1.0, 0.0, 0.0), 2.0);
  let q = vec2i(p.xy);
  c += textureLoad(t1, q.x, 0);
  c += textureLoad(ta, q, 1, 0);
  c += textureLoad(t3, vec3i(q, 0), 0);
  c += textureLoad(tm, q, 0);
  c += vec4f(textureLoad(ti, q, 0));
  let d1 = textureDimensions(t1);
  let d3 = textureDimensions(t3, 1);
  let dc = textureDimensions(tc);
  let da = textureDimensions(ta);
  let dm = textureDimensions(tm);
  let ds = textureDimensions(st);
  let n = textureNumLevels(t3) + textureNumLayers(ta) + textureNumSamples(tm) + textureNumLayers(st);
  return c + vec4f(f32(d1 + d3.z + dc.x + da.y + dm.x + ds.y + n)) * 0.0;
}

@compute @workgroup_size(8, 8)
fn fill(@builtin(global_invocation_id) id: vec3u) {
  textureStore(st, vec2i(id.xy), 1, vec4f(1.0));
}
