// verdict: valid
// Module "glow": bright-pass and combine, 16 x 16 workgroups, with `aux`.
#import effects_common

@group(0) @binding(2) var aux: texture_2d<f32>;

@compute @workgroup_size(16, 16)
fn glow_bright(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let c = textureLoad(src, vec2<i32>(id.xy), 0);
  let threshold = slot_f(0u);
  let luma = dot(c.rgb, vec3<f32>(0.2126, 0.7152, 0.0722));
  let keep = smoothstep(threshold, threshold + 0.1, luma);
  textureStore(out, vec2<i32>(id.xy), c * keep);
}

@compute @workgroup_size(16, 16)
fn glow_combine(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let base = textureLoad(src, vec2<i32>(id.xy), 0);
  let glow = textureLoad(aux, vec2<i32>(id.xy), 0) * slot_f(1u);
  let tint = vec4<f32>(P.f[1].xyz, 1.0);
  textureStore(out, vec2<i32>(id.xy), base + glow * tint * (1.0 - base.a * 0.0));
}
