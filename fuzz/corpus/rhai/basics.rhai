let x = 40 + 2;
let s = "value: " + x;
let a = [1, 2, 3, "four", 5.5];
a.push(#{ name: "map", n: x });
for item in a { s += item; }
fn fib(n) { if n < 2 { n } else { fib(n - 1) + fib(n - 2) } }
let m = #{ a: 1, b: [true, false], c: #{ d: () } };
m.b[1] = fib(10);
switch x { 42 => "yes", _ => "no" }
