// verdict: valid
// Module "blur": the two box passes, 64 x 1 workgroups.
#import effects_common

fn box(id: vec3<u32>, step: vec2<i32>) {
  if (!inside(id)) {
    return;
  }
  let radius = i32(slot_u(0u));
  let p = vec2<i32>(id.xy);
  var sum = vec4<f32>(0.0);
  for (var k = -radius; k <= radius; k++) {
    sum += load_clamped(p + step * k);
  }
  textureStore(out, p, sum / f32(2 * radius + 1));
}

@compute @workgroup_size(64, 1)
fn box_h(@builtin(global_invocation_id) id: vec3<u32>) {
  box(id, vec2<i32>(1, 0));
}

@compute @workgroup_size(64, 1)
fn box_v(@builtin(global_invocation_id) id: vec3<u32>) {
  box(id, vec2<i32>(0, 1));
}
