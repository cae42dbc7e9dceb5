// verdict: invalid 2:14
var<uniform> u: vec4<f32>;
