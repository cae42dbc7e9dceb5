// verdict: invalid 4:3
@compute @workgroup_size(1) fn a() {}
@compute @workgroup_size(1) fn b() {
  a();
}
