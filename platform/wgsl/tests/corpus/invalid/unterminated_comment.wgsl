// verdict: invalid 2:1
/* never closed
fn f() {}
