// verdict: valid
// Module "shadow": mask, spread and combine.
#import effects_common

@group(0) @binding(2) var aux: texture_2d<f32>;

@compute @workgroup_size(16, 16)
fn shadow_mask(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let offset = vec2<i32>(i32(round(slot_f(0u))), i32(round(slot_f(1u))));
  let a = load_clamped(vec2<i32>(id.xy) - offset).a;
  textureStore(out, vec2<i32>(id.xy), vec4<f32>(P.f[1].rgb * a, a) * P.f[1].a);
}

@compute @workgroup_size(16, 16)
fn shadow_spread(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let r = i32(slot_u(0u));
  var m = 0.0;
  for (var y = -r; y <= r; y++) {
    for (var x = -r; x <= r; x++) {
      if (x * x + y * y > r * r) {
        continue;
      }
      m = max(m, load_clamped(vec2<i32>(id.xy) + vec2<i32>(x, y)).a);
    }
  }
  textureStore(out, vec2<i32>(id.xy), vec4<f32>(m));
}

@compute @workgroup_size(16, 16)
fn shadow_combine(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let layer = textureLoad(src, vec2<i32>(id.xy), 0);
  let shadow = textureLoad(aux, vec2<i32>(id.xy), 0);
  textureStore(out, vec2<i32>(id.xy), layer + shadow * (1.0 - layer.a));
}
