let t = `template ${1 + 2} and ${"nested"}`;
let s = "abc".to_upper() + 'x' + "\u00e9\t\n";
s.len() + t.len() + s.index_of('c');
let parts = "a,b,c".split(",");
parts.reverse();
parts.map(|p| p + p).filter(|p| p != "bb").reduce(|sum, p| sum + p, "")
