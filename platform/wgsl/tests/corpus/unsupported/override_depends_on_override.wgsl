// verdict: unsupported
override a = 2.0;
override b = a * 2.0;
@fragment fn fs() -> @location(0) vec4f { return vec4f(a, b, 0.0, 1.0); }
