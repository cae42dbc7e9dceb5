// verdict: valid
// Conditional sections resolved before parsing.
#define HAS_TINT
#define QUALITY 2
struct Out {
  @builtin(position) pos: vec4<f32>,
};

@vertex
fn vs(@builtin(vertex_index) i: u32) -> Out {
  var o: Out;
#ifdef HAS_TINT
  let x = f32(i & 1u);
#else
  let x = undefined_name;
#endif
#if QUALITY == 2
  o.pos = vec4<f32>(x, 0.0, 0.0, 1.0);
#else
  o.pos = vec3<f32>(x);
#endif
#ifndef HAS_TINT
  this is not WGSL
#endif
  return o;
}
