// verdict: invalid 3:4
@compute
fn main() {}
