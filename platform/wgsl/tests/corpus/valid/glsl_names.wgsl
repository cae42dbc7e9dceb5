// verdict: valid
// Names that are GLSL keywords, built-ins or type names translate cleanly.
struct image2DMS { samplerCubeArrayShadow: f32, input: f32, output: f32, usubpassInput: f32 };
fn dvec4(x: f32) -> f32 { return x; }
@fragment fn fs() -> @location(0) vec4f {
  var s = image2DMS(1.0, 2.0, 3.0, 4.0);
  let texture2DMSArray = dvec4(s.samplerCubeArrayShadow) + s.input + s.output + s.usubpassInput;
  let uint = 1.0; let float2 = 2.0; let mat3 = 1.0; let sample = 1.0; let buffer = 1.0;
  return vec4f(texture2DMSArray + uint + float2 + mat3 + sample + buffer);
}
