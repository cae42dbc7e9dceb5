// verdict: invalid 2:10
fn f() { $ }
