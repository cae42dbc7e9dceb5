// "deck-comp transition": blends the outgoing slide (tex_a) into the incoming
// one (tex_b) by the effect index in params.x. Colours are premultiplied
// linear RGBA; every read is a level-0 sample and no derivative is taken, so
// the effects branch per pixel freely. The 3D effects intersect a ray from a
// perspective camera with each slide's plane.
//
// Slots: color = (layer width, height, density, time); params = (effect
// index, opacity, eased progress, linear progress); grad = (direction x,
// direction y, open, 0).
//
// The build appends the uniform block and vertex stage `vs` of
// quad_vertex.wgsl to this text.

@group(1) @binding(0) var tex_a: texture_2d<f32>;
@group(1) @binding(1) var tex_b: texture_2d<f32>;
@group(1) @binding(2) var samp: sampler;

const PI: f32 = 3.14159265;
const TAU: f32 = 6.2831853;
// Camera distance of the 3D effects, in slide heights.
const CAM: f32 = 2.2;

fn A(x: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(tex_a, samp, x, 0.0);
}

fn B(x: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(tex_b, samp, x, 0.0);
}

fn sat(x: f32) -> f32 {
  return clamp(x, 0.0, 1.0);
}

// Smoothstep that also takes descending edges (a > b).
fn ss(a: f32, b: f32, x: f32) -> f32 {
  let t = sat((x - a) / (b - a));
  return t * t * (3.0 - 2.0 * t);
}

fn shade(c: vec4<f32>, k: f32) -> vec4<f32> {
  return vec4<f32>(c.rgb * k, c.a);
}

// 1 inside the unit square, feathered over one pixel (e in uv) outside it.
fn inside(x: vec2<f32>, e: vec2<f32>) -> f32 {
  let d = min(x, vec2<f32>(1.0, 1.0) - x) / e;
  return sat(min(d.x, d.y) + 1.0);
}

fn hash11(x: f32) -> f32 {
  return fract(sin(127.1 * x + 11.7) * 43758.5453);
}

fn hash21(v: vec2<f32>) -> f32 {
  return fract(sin(dot(v, vec2<f32>(127.1, 311.7))) * 43758.5453);
}

fn hash22(v: vec2<f32>) -> vec2<f32> {
  let h = vec2<f32>(dot(v, vec2<f32>(127.1, 311.7)), dot(v, vec2<f32>(269.5, 183.3)));
  return fract(sin(h) * 43758.5453);
}

fn vnoise(v: vec2<f32>) -> f32 {
  let i = floor(v);
  let f = fract(v);
  let u = f * f * (vec2<f32>(3.0, 3.0) - 2.0 * f);
  let a = hash21(i);
  let b = hash21(i + vec2<f32>(1.0, 0.0));
  let c = hash21(i + vec2<f32>(0.0, 1.0));
  let d = hash21(i + vec2<f32>(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

fn fbm(v: vec2<f32>) -> f32 {
  var sum = 0.0;
  var amplitude = 0.5;
  var p = v;
  for (var i = 0; i < 4; i++) {
    sum = sum + amplitude * vnoise(p);
    amplitude = amplitude * 0.5;
    p = 2.0 * p + vec2<f32>(1.7, 9.2);
  }
  return sum;
}

fn rot2(v: vec2<f32>, t: f32) -> vec2<f32> {
  let c = cos(t);
  let s = sin(t);
  return vec2<f32>(v.x * c - v.y * s, v.x * s + v.y * c);
}

fn rot_y(p: vec3<f32>, t: f32) -> vec3<f32> {
  let c = cos(t);
  let s = sin(t);
  return vec3<f32>(p.x * c + p.z * s, p.y, -p.x * s + p.z * c);
}

fn rot_x(p: vec3<f32>, t: f32) -> vec3<f32> {
  let c = cos(t);
  let s = sin(t);
  return vec3<f32>(p.x, p.y * c - p.z * s, p.y * s + p.z * c);
}

struct Hit {
  uv: vec2<f32>,
  cover: f32,
  facing: bool,
}

// Where the camera ray through screen point s meets a slide plane (centre c,
// unit axes u and v, half extents h); the cover is feathered over about one
// pixel, more with distance and tilt.
fn plane_hit(s: vec2<f32>, c: vec3<f32>, u: vec3<f32>, v: vec3<f32>, h: vec2<f32>, e: vec2<f32>) -> Hit {
  var hit: Hit;
  hit.uv = vec2<f32>(0.0, 0.0);
  hit.cover = 0.0;
  hit.facing = false;
  let o = vec3<f32>(0.0, 0.0, -CAM);
  let r = vec3<f32>(s.x, s.y, CAM);
  let n = cross(u, v);
  let dn = dot(r, n);
  hit.facing = dn > 0.0;
  if (abs(dn) < 0.00001) {
    return hit;
  }
  let t = dot(c - o, n) / dn;
  if (t <= 0.0) {
    return hit;
  }
  let d = o + r * t - c;
  let l = vec2<f32>(dot(d, u), dot(d, v));
  hit.uv = l / (2.0 * h) + vec2<f32>(0.5, 0.5);
  let edge = min(h.x - abs(l.x), h.y - abs(l.y));
  let feather = e.y * t * 1.5 / max(abs(dn) / length(r), 0.15);
  hit.cover = sat(edge / feather + 1.0);
  return hit;
}

// The screen seen along the direction of travel: the incoming slide always
// comes from +x of the frame.
struct Frame {
  s: vec2<f32>,
  half: vec2<f32>,
  sign: f32,
  horizontal: bool,
}

fn travel_frame(s: vec2<f32>, d: vec2<f32>, a: f32) -> Frame {
  var f: Frame;
  f.horizontal = abs(d.x) >= abs(d.y);
  let dominant = select(d.y, d.x, f.horizontal);
  f.sign = select(1.0, -1.0, dominant > 0.0);
  if (f.horizontal) {
    f.s = vec2<f32>(s.x * f.sign, s.y);
    f.half = vec2<f32>(a * 0.5, 0.5);
  } else {
    f.s = vec2<f32>(s.y * f.sign, s.x);
    f.half = vec2<f32>(0.5, a * 0.5);
  }
  return f;
}

fn frame_uv(f: Frame, x: vec2<f32>) -> vec2<f32> {
  let along = (x.x - 0.5) * f.sign + 0.5;
  return select(vec2<f32>(x.y, along), vec2<f32>(along, x.y), f.horizontal);
}

struct Ctx {
  uv: vec2<f32>,
  s: vec2<f32>,
  d: vec2<f32>,
  e: vec2<f32>,
  a: f32,
  p: f32,
  lin: f32,
  time: f32,
  backdrop: vec4<f32>,
  size: vec2<f32>,
}

fn push(c: Ctx) -> vec4<f32> {
  let ua = c.uv - c.d * c.p;
  let ub = c.uv + c.d * (1.0 - c.p);
  if (all(ua >= vec2<f32>(0.0, 0.0)) && all(ua <= vec2<f32>(1.0, 1.0))) {
    return A(ua);
  }
  return B(ub);
}

fn cover(c: Ctx) -> vec4<f32> {
  let ub = c.uv + c.d * (1.0 - c.p);
  let ahead = dot(ub - vec2<f32>(0.5, 0.5), c.d) - 0.5;
  let shadow = 0.35 * (1.0 - ss(0.0, 0.04, ahead)) * step(0.0, ahead) * sat(4.0 * (1.0 - c.p)) * sat(10.0 * c.p);
  return mix(shade(A(c.uv), 1.0 - shadow), B(ub), inside(ub, c.e));
}

fn reveal(c: Ctx) -> vec4<f32> {
  let ua = c.uv - c.d * c.p;
  let behind = -dot(ua - vec2<f32>(0.5, 0.5), c.d) - 0.5;
  let shadow = 0.35 * (1.0 - ss(0.0, 0.04, behind)) * step(0.0, behind) * sat(4.0 * (1.0 - c.p));
  return mix(shade(B(c.uv), 1.0 - shadow), A(ua), inside(ua, c.e));
}

fn wipe(c: Ctx) -> vec4<f32> {
  let t = dot(c.uv - vec2<f32>(0.5, 0.5), c.d) + 0.5;
  let w = abs(dot(c.e, abs(c.d)));
  return mix(A(c.uv), B(c.uv), sat((c.p * (1.0 + w) - t) / w));
}

fn zoom(c: Ctx) -> vec4<f32> {
  let k = 0.6 + 0.4 * c.p;
  let ub = (c.uv - vec2<f32>(0.5, 0.5)) / k + vec2<f32>(0.5, 0.5);
  return mix(A(c.uv), B(ub), inside(ub, c.e) * c.lin);
}

fn cube(c: Ctx) -> vec4<f32> {
  let f = travel_frame(c.s, c.d, c.a);
  let h = f.half.x;
  let theta = c.p * PI * 0.5;
  let centre = vec3<f32>(0.0, 0.0, h + 0.45 * h * sin(c.p * PI));
  let up = vec3<f32>(0.0, 1.0, 0.0);
  var out = c.backdrop;
  let incoming = plane_hit(f.s, centre + rot_y(vec3<f32>(h, 0.0, 0.0), theta),
                           rot_y(vec3<f32>(0.0, 0.0, 1.0), theta), up, f.half, c.e);
  if (incoming.cover > 0.0 && incoming.facing) {
    out = mix(out, shade(B(frame_uv(f, incoming.uv)), 0.45 + 0.55 * sin(theta)), incoming.cover);
  }
  let outgoing = plane_hit(f.s, centre + rot_y(vec3<f32>(0.0, 0.0, -h), theta),
                           rot_y(vec3<f32>(1.0, 0.0, 0.0), theta), up, f.half, c.e);
  if (outgoing.cover > 0.0 && outgoing.facing) {
    out = mix(out, shade(A(frame_uv(f, outgoing.uv)), 0.45 + 0.55 * cos(theta)), outgoing.cover);
  }
  return out;
}

fn flip(c: Ctx) -> vec4<f32> {
  let f = travel_frame(c.s, c.d, c.a);
  let theta = c.p * PI;
  let centre = vec3<f32>(0.0, 0.0, 0.55 * sin(theta));
  let up = vec3<f32>(0.0, 1.0, 0.0);
  if (c.p < 0.5) {
    let hit = plane_hit(f.s, centre, rot_y(vec3<f32>(1.0, 0.0, 0.0), -theta), up, f.half, c.e);
    return mix(c.backdrop, shade(A(frame_uv(f, hit.uv)), 0.35 + 0.65 * cos(theta)), hit.cover);
  }
  let hit = plane_hit(f.s, centre, rot_y(vec3<f32>(1.0, 0.0, 0.0), PI - theta), up, f.half, c.e);
  return mix(c.backdrop, shade(B(frame_uv(f, hit.uv)), 0.35 - 0.65 * cos(theta)), hit.cover);
}

fn swap(c: Ctx) -> vec4<f32> {
  let f = travel_frame(c.s, c.d, c.a);
  let w = sin(c.p * PI);
  let up = vec3<f32>(0.0, 1.0, 0.0);
  let outgoing = plane_hit(f.s, vec3<f32>(-1.15 * w * f.half.x, 0.0, 1.6 * c.p),
                           rot_y(vec3<f32>(1.0, 0.0, 0.0), -0.5 * w), up, f.half, c.e);
  let incoming = plane_hit(f.s, vec3<f32>(1.15 * w * f.half.x, 0.0, 1.6 * (1.0 - c.p)),
                           rot_y(vec3<f32>(1.0, 0.0, 0.0), 0.5 * w), up, f.half, c.e);
  let ca = shade(A(frame_uv(f, outgoing.uv)), 1.0 - 0.6 * c.p);
  let cb = shade(B(frame_uv(f, incoming.uv)), 0.4 + 0.6 * c.p);
  var out = c.backdrop;
  // The nearer slide is laid on last.
  if (c.p < 0.5) {
    out = mix(out, cb, incoming.cover);
    out = mix(out, ca, outgoing.cover);
  } else {
    out = mix(out, ca, outgoing.cover);
    out = mix(out, cb, incoming.cover);
  }
  return out;
}

fn fall_back(c: Ctx) -> vec4<f32> {
  let lt = sat((c.lin - 0.15) / 0.75);
  let k = lt * lt * (3.0 - 2.0 * lt);
  let scale = mix(0.8, 1.0, k);
  let tilt = 14.0 * PI / 180.0 * sin(k * PI);
  let hit = plane_hit(c.s, vec3<f32>(0.0, mix(-0.1, 0.0, k), CAM * (1.0 / scale - 1.0)), vec3<f32>(1.0, 0.0, 0.0),
                      rot_x(vec3<f32>(0.0, 1.0, 0.0), tilt), vec2<f32>(c.a * 0.5, 0.5), c.e);
  var out = mix(c.backdrop, shade(B(hit.uv), 0.55 + 0.45 * k), hit.cover);
  let fall = sat(c.lin / 0.55);
  let ua = c.uv - vec2<f32>(0.0, 1.25 * fall * fall);
  return mix(out, A(ua), inside(ua, c.e) * step(c.lin, 0.999));
}

fn pinned(c: Ctx) -> vec4<f32> {
  let ua = c.uv - c.d * c.p;
  var out = mix(c.backdrop, A(ua), inside(ua, c.e));
  let aspect = vec2<f32>(c.a, 1.0);
  let qv = rot2((c.uv - vec2<f32>(0.5, 0.0)) * aspect, PI * (1.0 - c.p));
  let ub = qv / aspect + vec2<f32>(0.5, 0.0);
  return mix(out, B(ub), inside(ub, c.e));
}

fn fall(c: Ctx) -> vec4<f32> {
  var out = shade(B(c.uv), 0.8 + 0.2 * sat(1.3 * c.lin));
  let swing = 30.0 * PI / 180.0 * (1.0 - exp(-6.0 * c.lin) * cos(13.0 * c.lin));
  let lt = sat((c.lin - 0.45) / 0.5);
  let drop = vec2<f32>(-0.02, 2.0) * lt * lt;
  let aspect = vec2<f32>(c.a, 1.0);
  let ua = rot2((c.uv - drop) * aspect, -swing) / aspect;
  return mix(out, A(ua), inside(ua, c.e) * step(c.lin, 0.999));
}

fn slices(c: Ctx) -> vec4<f32> {
  let i = floor(40.0 * c.uv.x) / 39.0;
  let lt = sat((c.p - 0.35 * i) / 0.65);
  let k = lt * lt * (3.0 - 2.0 * lt);
  if (c.uv.y >= k) {
    return A(vec2<f32>(c.uv.x, c.uv.y - k));
  }
  return B(vec2<f32>(c.uv.x, c.uv.y - k + 1.0));
}

fn paper_back(bs: vec4<f32>, k: f32) -> vec4<f32> {
  return vec4<f32>(mix(bs.rgb, vec3<f32>(0.85, 0.85, 0.85), 0.72) * k, 1.0) * bs.a;
}

fn page_curl(c: Ctx) -> vec4<f32> {
  let f = travel_frame(c.s, c.d, c.a);
  let L = 2.0 * f.half.x;
  let r = 0.11;
  let x = f.half.x + f.s.x;
  let roll = mix(L, -1.02 * r, c.p);
  let along = select(vec2<f32>(0.0, f.sign), vec2<f32>(f.sign / c.a, 0.0), f.horizontal);
  if (x <= roll) {
    let x3 = roll + PI * r + (roll - x);
    if (x3 <= L) {
      return paper_back(A(c.uv + along * (x3 - x)), 1.0);
    }
    return shade(A(c.uv), 1.0 - 0.3 * (1.0 - ss(0.0, 1.5 * r, roll - x)) * step(roll + PI * r, L + r));
  }
  if (x <= roll + r) {
    let theta = asin(sat((x - roll) / r));
    let x1 = roll + r * theta;
    let x2 = roll + r * (PI - theta);
    if (x2 <= L) {
      return paper_back(A(c.uv + along * (x2 - x)), 0.72 + 0.28 * cos(theta));
    }
    if (x1 <= L) {
      return shade(A(c.uv + along * (x1 - x)), 0.6 + 0.4 * cos(theta));
    }
    return B(c.uv);
  }
  let near = 1.0 - ss(0.0, 1.2 * r, x - roll - r);
  return shade(B(c.uv), 1.0 - 0.35 * near * step(roll, L) * sat(8.0 * (1.0 - c.p)));
}

fn blinds(c: Ctx) -> vec4<f32> {
  let vertical = abs(c.d.x) >= abs(c.d.y);
  let along = select(c.uv.x, c.uv.y, vertical);
  let i = floor(8.0 * along);
  let local = fract(8.0 * along) - 0.5;
  let k = abs(cos(c.p * PI));
  let l = local / max(k, 0.001);
  if (abs(l) > 0.5) {
    return c.backdrop;
  }
  let pos = (i + 0.5 + l) / 8.0;
  let at = select(vec2<f32>(pos, c.uv.y), vec2<f32>(c.uv.x, pos), vertical);
  let edge = sat((0.5 - abs(l)) * k / (8.0 * select(c.e.x, c.e.y, vertical)) + 0.5);
  let light = 0.3 + 0.7 * k;
  // Closed blinds leave no gap between the strips.
  let covered = max(edge, ss(0.9, 1.0, k));
  if (c.p < 0.5) {
    return mix(c.backdrop, shade(A(at), light), covered);
  }
  return mix(c.backdrop, shade(B(at), light), covered);
}

fn clock_wipe(c: Ctx) -> vec4<f32> {
  let g = fract(atan2(c.s.x, -c.s.y) / TAU + 1.0);
  let w = c.e.y / max(length(c.s) * TAU, 0.001);
  let hand = sat((c.p - g) / w + 0.5);
  let k = select(hand, 1.0, c.p >= 1.0) * step(0.0001, c.p);
  return mix(A(c.uv), B(c.uv), k);
}

fn circles(c: Ctx) -> vec4<f32> {
  let l = fract(c.uv * vec2<f32>(c.a, 1.0) * 27.0) - vec2<f32>(0.5, 0.5);
  let r = 1.0 - c.p;
  return mix(B(c.uv), A(c.uv), sat((r - length(l)) / (27.0 * c.e.y) + 0.5));
}

fn diamond(c: Ctx) -> vec4<f32> {
  let m = 2.0 * abs(c.uv.x - 0.5) + 2.0 * abs(c.uv.y - 0.5);
  let w = 4.0 * c.e.y;
  let ring = sat((m - (1.0 - c.p)) / w + 0.5) * sat(((1.0 + c.p) - m) / w + 0.5);
  return mix(A(c.uv), B(c.uv), ring * step(0.0001, c.p));
}

fn shockwave(c: Ctx) -> vec4<f32> {
  let pc = (c.uv - vec2<f32>(0.5, 0.5)) * vec2<f32>(c.a, 1.0);
  let r = length(pc);
  let w = 1.7 * c.p * max(c.a / 1.7778, 1.0);
  let delta = r - w;
  let env = 0.5 + 0.5 * cos(clamp(delta / 0.08, -1.0, 1.0) * PI);
  let off = sin(delta / 0.08 * PI) * env * 0.12;
  let dir = normalize(vec2<f32>(pc.x / c.a, pc.y) + vec2<f32>(0.00001, 0.0));
  let src = A(clamp(c.uv + dir * off, vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0)));
  let mask = mix(1.0, ss(w - 0.08, w + 0.04, r), sat(20.0 * c.p));
  let base = mix(B(c.uv), src, mask);
  let env2 = env * env;
  return mix(base, vec4<f32>(1.0, 1.0, 1.0, 1.0), env2 * env2 * env2 * 0.85 * step(0.0001, c.p));
}

fn film_burn(c: Ctx) -> vec4<f32> {
  let radial = length(c.uv - vec2<f32>(0.48, 0.5)) * 1.41;
  let field = mix(radial, fbm(c.uv * vec2<f32>(c.a / 1.7778, 1.0) * 4.0), 0.45);
  let edge = field - mix(-0.1, 1.1, c.p);
  var out = A(c.uv);
  if (edge < 0.0) {
    out = B(c.uv);
  }
  let glow_mask = ss(0.06, 0.0, edge) * ss(-0.04, 0.0, edge);
  let glow = mix(vec3<f32>(0.79, 0.05, 0.0), vec3<f32>(1.0, 0.75, 0.17), ss(0.06, 0.0, edge));
  out = mix(out, vec4<f32>(glow, 1.0), glow_mask);
  return mix(out, vec4<f32>(0.004, 0.002, 0.001, 1.0) * out.a, 0.8 * ss(-0.04, 0.0, edge) * step(edge, 0.0));
}

fn gh(v: vec2<f32>, salt: f32) -> f32 {
  return fract((v.x + salt) * 23.4 + (v.y + 0.7 * salt) * 678.9 + 34.5);
}

fn glitch(c: Ctx) -> vec4<f32> {
  if (c.p > 0.85) {
    return B(c.uv);
  }
  let slot = floor(30.0 * c.time);
  let k = ss(0.0, 0.35, c.p) * (1.0 - ss(0.6, 0.85, c.p));
  let band = floor(18.0 * c.uv.y);
  let cell = vec2<f32>(band, slot);
  let seed = gh(cell, 0.0);
  let offset = (2.0 * seed - 1.0) * 0.08 * k * (1.0 + 4.0 * step(0.7, seed));
  let x = fract(c.uv.x + offset);
  let split = 0.02 * k;
  let mid = A(vec2<f32>(x, c.uv.y));
  var out = vec4<f32>(A(vec2<f32>(sat(x + split), c.uv.y)).r, mid.g, A(vec2<f32>(sat(x - split), c.uv.y)).b, mid.a);
  out = mix(out, B(c.uv), step(mix(0.5, 0.8, gh(cell, 100.0)), c.p) * k * 0.6 + ss(0.6, 0.85, c.p));
  let noise = gh(vec2<f32>(floor(500.0 * c.uv.x), band + slot), 300.0);
  let n2 = noise * noise;
  return mix(out, vec4<f32>(n2, n2, n2, 1.0), step(0.88, gh(cell, 200.0)) * k);
}

struct Cell {
  id: vec2<f32>,
  site: vec2<f32>,
  edge: f32,
}

fn voronoi(v: vec2<f32>) -> Cell {
  let base = floor(v);
  var best = 1e9;
  var second = 1e9;
  var cell: Cell;
  cell.id = base;
  cell.site = base;
  for (var j = -1; j <= 1; j++) {
    for (var i = -1; i <= 1; i++) {
      let id = base + vec2<f32>(f32(i), f32(j));
      let site = id + vec2<f32>(0.15, 0.15) + 0.7 * hash22(id);
      let d = length(v - site);
      if (d < best) {
        second = best;
        best = d;
        cell.id = id;
        cell.site = site;
      } else if (d < second) {
        second = d;
      }
    }
  }
  cell.edge = second - best;
  return cell;
}

fn shatter(c: Ctx) -> vec4<f32> {
  let n = 13.0;
  let aspect = vec2<f32>(c.a, 1.0);
  let g = c.uv * aspect * n;
  let impact = vec2<f32>(0.5 * c.a, 0.5) * n;
  let cell = voronoi(g);
  let radius = sat(c.p / 0.32) * (length(impact) + 2.0) - 0.4;
  let cracked = ss(radius, radius - 0.5, length(cell.site - impact));
  let rnd = hash22(cell.id + vec2<f32>(7.31, 7.31));
  let s = sat((c.p - 0.26 - 0.3 * rnd.x) / 0.44) * cracked;
  let dark = vec3<f32>(0.002, 0.003, 0.005);
  if (s <= 0.0001) {
    let pane = A(c.uv);
    let crack = cracked * ss(0.05, 0.012, cell.edge);
    var rgb = mix(pane.rgb, dark * pane.a, 0.85 * crack) + vec3<f32>(0.45, 0.6, 1.0) * crack * 0.1 * pane.a;
    let to_impact = g - impact;
    let flash = c.p * exp(-9.0 * c.p) * 3.0 * exp(-dot(to_impact, to_impact) / (n * n * 0.05)) * pane.a;
    rgb = rgb + vec3<f32>(flash, flash, flash);
    return vec4<f32>(rgb, pane.a);
  }
  let drift = vec2<f32>((rnd.x - 0.5) * 0.35, 0.85 * 1.3) * n * s * s;
  let moved = voronoi(g - drift);
  if (length(moved.id - cell.id) > 0.5) {
    return B(c.uv);
  }
  let alpha = (1.0 - ss(0.55, 0.95, s)) * ss(0.0, 0.035, moved.edge);
  let angle = (rnd.y - 0.5) * 2.6 * s * s;
  let source = cell.site + rot2(g - drift - cell.site, angle) * (1.0 + 0.45 * s);
  let shard = A(source / (aspect * n));
  var glass = mix(shard.rgb, shard.rgb * vec3<f32>(0.82, 0.9, 1.06) + vec3<f32>(0.02, 0.02, 0.02) * shard.a, 0.6);
  glass = mix(glass, dark * shard.a, 0.85 * ss(0.05, 0.012, moved.edge));
  glass = glass + vec3<f32>(0.7, 0.83, 1.0) * ss(0.07, 0.0, moved.edge) * s * 0.7 * shard.a;
  return mix(B(c.uv), vec4<f32>(glass, shard.a), alpha);
}

// The row a melting column reads: stretched below its anchor.
fn melt_row(y: f32, anchor: f32, stretch: f32) -> f32 {
  if (y >= anchor) {
    return anchor + (y - anchor) / stretch;
  }
  return y;
}

fn column_random(col: f32, f: f32, o: f32, m: f32, k: f32) -> f32 {
  return mix(vnoise(vec2<f32>(col * f, o)), hash11(col + k), m);
}

fn drip(c: Ctx) -> vec4<f32> {
  if (c.p <= 0.0) {
    return A(c.uv);
  }
  if (c.p >= 0.97) {
    return B(c.uv);
  }
  let res = c.size;
  let cell = max(1.0, round(8.0 * res.y / 1080.0));
  let px = c.uv * res;
  let col = floor(px.x / cell);
  let rows = res.y / cell;
  let r1 = column_random(col, 0.07, 3.1, 0.35, 1.0);
  let r2 = column_random(col, 0.11, 17.3, 0.5, 2.0);
  let r3 = column_random(col, 0.05, 41.7, 0.5, 3.0);
  let r4 = column_random(col, 0.09, 63.9, 0.35, 4.0);
  let r5 = column_random(col, 0.06, 87.2, 0.5, 5.0);
  let sc = (floor(px / cell) + vec2<f32>(0.5, 0.5)) * cell / res;
  let flicker = hash21(vec2<f32>(col, floor(px.y / cell) + 13.0 * floor(24.0 * c.time))) - 0.5;
  let speed = mix(0.7, 1.3, r2);

  // The outgoing slide melts down below an anchor row.
  let start = 0.4 * r1;
  let melt = sat((c.p - start) / 0.5);
  let me = melt * melt;
  let stretch = 1.0 + 10.0 * me * speed;
  let anchor = (floor(mix(0.12, 0.85, r3) * rows) + 0.5) / rows * (1.0 - ss(0.35, 1.0, melt));
  let in1 = step(anchor, c.uv.y) * step(0.0001, melt);
  let sf = mix(c.uv, sc, ss(0.0, 0.3, melt) * in1);
  let row = melt_row(sf.y, anchor, stretch);
  let sp = 0.008 * me * in1;
  let mid = A(vec2<f32>(sf.x, row));
  let outgoing = vec4<f32>(vec3<f32>(A(vec2<f32>(sf.x, row - sp)).r, mid.g, A(vec2<f32>(sf.x, row + sp)).b) *
                               (1.0 + 0.4 * flicker * me * in1),
                           mid.a);

  // The incoming slide runs the same mapping in reverse.
  let rstart = max(mix(0.35, 0.68, r4), start + 0.25);
  let rev = sat((c.p - rstart) / max(0.96 - rstart, 0.001));
  let re = 1.0 - (1.0 - rev) * (1.0 - rev);
  let stretch2 = 1.0 + 10.0 * (1.0 - re) * speed;
  let anchor2 = (floor(mix(0.12, 0.85, r5) * rows) + 0.5) / rows * ss(0.0, 0.6, re);
  let in2 = step(anchor2, c.uv.y);
  let st = mix(c.uv, sc, (1.0 - ss(0.55, 1.0, re)) * in2);
  let row2 = melt_row(st.y, anchor2, stretch2);
  let sp2 = 0.008 * (1.0 - re) * in2;
  let mid2 = B(vec2<f32>(st.x, row2));
  let incoming = vec4<f32>(vec3<f32>(B(vec2<f32>(st.x, row2 - sp2)).r, mid2.g, B(vec2<f32>(st.x, row2 + sp2)).b) *
                               (1.0 + 0.4 * flicker * (1.0 - re) * in2),
                           mid2.a);
  return mix(outgoing, incoming, ss(0.0, 0.3, rev));
}

fn dissolve(c: Ctx) -> vec4<f32> {
  let g = vec2<f32>(c.uv.x * c.a, c.uv.y);
  let n = 0.55 * hash21(floor(270.0 * g)) + 0.45 * fbm(5.0 * g) / 0.9375;
  return mix(A(c.uv), B(c.uv), ss(-0.04, 0.04, 1.08 * sat(c.p) - 0.04 - n));
}

fn fade(c: Ctx) -> vec4<f32> {
  return mix(A(c.uv), B(c.uv), sat(c.p));
}

fn effect(index: u32, c: Ctx) -> vec4<f32> {
  switch index {
    case 1u: { return push(c); }
    case 2u: { return cover(c); }
    case 3u: { return reveal(c); }
    case 4u: { return wipe(c); }
    case 5u: { return zoom(c); }
    case 6u: { return cube(c); }
    case 7u: { return flip(c); }
    case 8u: { return swap(c); }
    case 9u: { return fall_back(c); }
    case 10u: { return pinned(c); }
    case 11u: { return fall(c); }
    case 12u: { return slices(c); }
    case 13u: { return page_curl(c); }
    case 14u: { return blinds(c); }
    case 15u: { return clock_wipe(c); }
    case 16u: { return circles(c); }
    case 17u: { return diamond(c); }
    case 18u: { return shockwave(c); }
    case 19u: { return film_burn(c); }
    case 20u: { return glitch(c); }
    case 21u: { return shatter(c); }
    case 22u: { return drip(c); }
    case 23u: { return dissolve(c); }
    default: { return fade(c); }
  }
}

@fragment
fn fs(in: VsOut) -> @location(0) vec4<f32> {
  var c: Ctx;
  c.uv = in.uv;
  c.size = q.color.xy;
  c.a = q.color.x / max(q.color.y, 1.0);
  c.e = vec2<f32>(1.0, 1.0) / max(q.color.xy * q.color.z, vec2<f32>(1.0, 1.0));
  c.s = (in.uv - vec2<f32>(0.5, 0.5)) * vec2<f32>(c.a, 1.0);
  c.d = q.grad.xy;
  if (dot(c.d, c.d) < 0.25) {
    c.d = vec2<f32>(-1.0, 0.0);
  }
  c.p = q.params.z;
  c.lin = q.params.w;
  c.time = q.color.w;
  c.backdrop = vec4<f32>(0.0, 0.0, 0.0, 1.0 - q.grad.z);
  let index = u32(max(q.params.x, 0.0));
  return effect(index, c) * q.params.y;
}
