// verdict: valid
// Assignment through swizzles.
fn f() -> vec4f { var v = vec4f(); v.xy = vec2f(1); v.zw += v.xy; v.wx = vec2f(2); return v; }
@fragment fn fs() -> @location(0) vec4f { return f(); }
