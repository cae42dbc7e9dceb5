// verdict: valid
// Arrays and structs through parameters and results, pointers, constant
// structs, non-ASCII names, and two entry points sharing helpers.
struct Pair { a: f32, b: vec2<f32> };
const ORIGIN = Pair(0.0, vec2<f32>(0.0, 0.0));

fn reverse(values: array<f32, 4>) -> array<f32, 4> {
  return array<f32, 4>(values[3], values[2], values[1], values[0]);
}

fn nudge(p: ptr<function, Pair>, by: f32) {
  (*p).a += by;
  (*p).b = (*p).b + vec2<f32>(by);
}

fn grow(v: ptr<function, vec3<f32>>) {
  *v = *v * 2.0;
}

fn café(größe: f32) -> f32 {
  return größe * 0.5;
}

fn shared_helper(x: f32) -> f32 {
  var p = ORIGIN;
  nudge(&p, x);
  var v = vec3<f32>(p.b, p.a);
  grow(&v);
  let r = reverse(array<f32, 4>(v.x, v.y, v.z, café(x)));
  return r[0] + r[3];
}

struct FragOut {
  @location(0) color: vec4<f32>,
  @builtin(frag_depth) depth: f32,
};

@fragment
fn first(@location(0) x: f32) -> FragOut {
  var o: FragOut;
  o.color = vec4<f32>(shared_helper(x));
  o.depth = clamp(x, 0.0, 1.0);
  return o;
}

@fragment
fn second(@location(0) x: f32) {
  if (shared_helper(x) < 0.0) {
    discard;
  }
}
