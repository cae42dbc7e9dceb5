// verdict: valid
// 'continue' in a loop with a continuing block still runs the continuing
// block, and 'break if' ends the loop.
fn odd_sum() -> i32 {
  var i = 0;
  var n = 0;
  loop {
    i++;
    if (i % 2 == 0) { continue; }
    switch i {
      case 5: { continue; }
      default: { }
    }
    n += i;
    continuing {
      break if i > 10;
    }
  }
  return n;
}

@fragment fn fs() -> @location(0) vec4<f32> {
  return vec4<f32>(f32(odd_sum()));
}
