// verdict: invalid 2:43
@group(0) @binding(0) var<storage, write> b: array<f32>;
