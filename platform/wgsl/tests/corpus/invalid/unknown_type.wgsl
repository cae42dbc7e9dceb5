// verdict: invalid 2:9
fn f(a: float4) {}
