// The quad's uniform block and vertex stage: one quad per draw, a layer
// rectangle (or the triangle in triangle_a/b) mapped into the target by
// m0/m1 and the W row of a plane projection. The quad module and the
// transition module both start from this text.

struct Quad {
  m0: vec4<f32>,
  m1: vec4<f32>,
  rect: vec4<f32>,
  uv: vec4<f32>,
  color: vec4<f32>,
  params: vec4<f32>,
  grad: vec4<f32>,
  stop_pos: array<vec4<f32>, 2>,
  stop_col: array<vec4<f32>, 6>,
  extra: vec4<f32>,
  projection: vec4<f32>,
  triangle_a: vec4<f32>,
  triangle_b: vec4<f32>,
}

@group(0) @binding(0) var<uniform> q: Quad;

struct VsOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) local: vec2<f32>,
}

@vertex
fn vs(@builtin(vertex_index) vi: u32) -> VsOut {
  var f = vec2<f32>(f32(vi & 1u), f32((vi >> 1u) & 1u));
  var p = mix(q.rect.xy, q.rect.zw, f);
  if (q.triangle_b.z > 0.0) {
    if (vi == 0u) {
      p = q.triangle_a.xy;
    } else if (vi == 1u) {
      p = q.triangle_a.zw;
    } else {
      p = q.triangle_b.xy;
    }
    f = (p - q.rect.xy) / (q.rect.zw - q.rect.xy);
  }
  let px = vec2<f32>(q.m0.x * p.x + q.m0.z * p.y + q.m1.x, q.m0.y * p.x + q.m0.w * p.y + q.m1.y);
  let w = q.projection.x * p.x + q.projection.y * p.y + q.projection.z;
  var out: VsOut;
  out.pos = vec4<f32>(px.x / q.m1.z * 2.0 - w, w - px.y / q.m1.w * 2.0, q.projection.w, w);
  out.uv = mix(q.uv.xy, q.uv.zw, f);
  out.local = p;
  return out;
}
