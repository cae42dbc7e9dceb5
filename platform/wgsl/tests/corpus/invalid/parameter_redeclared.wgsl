// verdict: invalid 2:34
fn f(uv: vec2<f32>) -> f32 { let uv = uv * 2.0; return uv.x; }
