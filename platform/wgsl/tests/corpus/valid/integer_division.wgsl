// verdict: valid
// Integer division and remainder with WGSL's defined results, saturating
// conversions, and constant divisions left as constants.
fn f(a: i32, b: i32, c: vec3i, d: vec2u, x: f32, y: vec2f) -> i32 { var q = a / b + a % b; q /= b; q %= 3; let v = c / c + c % vec3i(2); let w = d / 2u + d % d; let z = i32(x) + i32(u32(x)) + vec2i(y).x + i32(vec2u(y).y); return q + v.x + i32(w.y) + z; }
@fragment fn fs(@location(0) @interpolate(flat) k: i32) -> @location(0) vec4f { return vec4f(f32(f(k, k, vec3i(k), vec2u(1u), 1.5, vec2f(2.5)))); }
const N = 7;
const HALF = N / 2;
const U: u32 = 9u % 4u;
var<private> p: i32 = N / 3;
fn g(k: i32) -> i32 { const L = HALF * 3 / 2; let z = i32(1.5); return k / L + p + z + i32(U); }
@fragment fn fs2(@location(0) @interpolate(flat) k: i32) -> @location(0) vec4f { return vec4f(f32(g(k))); }
