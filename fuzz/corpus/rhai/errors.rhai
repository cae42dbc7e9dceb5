let x = try { throw "boom"; } catch (e) { e };
let y = 1 / 0;
let z = [1, 2][5];
let m = #{}; m.missing.deeper = 3;
