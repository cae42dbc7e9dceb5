// verdict: unsupported
struct S { x: array<f32, 4> };
@group(0) @binding(0) var<uniform> u: S;
