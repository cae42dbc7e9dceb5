// verdict: invalid 2:38
@vertex fn vs(@builtin(vertex_index) i: f32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(i);
}
