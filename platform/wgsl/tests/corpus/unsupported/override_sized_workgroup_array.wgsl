// verdict: unsupported
override size: u32 = 64u;
var<workgroup> tile: array<f32, size>;
@compute @workgroup_size(1) fn main() { tile[0] = 1.0; }
