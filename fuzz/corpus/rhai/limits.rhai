fn deep(n) { deep(n + 1) }
let s = "x";
for i in 0..30 { s += s; }
let a = [];
for i in 0..20000 { a.push(i); }
deep(0)
