// verdict: unsupported
const N = 4;
const_assert N > 2;
