let total = 0;
let i = 0;
while i < 100 { total += i; i += 1; if i % 7 == 0 { continue; } }
loop { total -= 1; if total < 0 { break total; } }
do { i -= 3; } until i <= 0;
let f = |a, b| a * b + total;
f.call(3, 4)
