// verdict: unsupported
const x = 0x1.8p1;
