
// Procedural generators (modes 4 to 8 and 12): each colours a layer point
// from the clock (params.z), the seed (params.w), the base colour and the
// palette in the stop colours; uv.xy is the layer box, grad and extra hold
// the generator's values. Everything is computed per pixel, without
// textures; at clock 0 each shows its still.

fn proc_hash21(p: vec2<f32>) -> f32 {
  var p3 = fract(vec3<f32>(p.x, p.y, p.x) * 0.1031);
  p3 = p3 + vec3<f32>(dot(p3, p3.yzx + vec3<f32>(33.33, 33.33, 33.33)));
  return fract((p3.x + p3.y) * p3.z);
}

fn proc_hash23(p: vec2<f32>) -> vec3<f32> {
  var p3 = fract(vec3<f32>(p.x, p.y, p.x) * vec3<f32>(0.1031, 0.1030, 0.0973));
  p3 = p3 + vec3<f32>(dot(p3, p3.yxz + vec3<f32>(33.33, 33.33, 33.33)));
  return fract((p3.xxy + p3.yzz) * p3.zyx);
}

fn proc_noise(p: vec2<f32>) -> f32 {
  let i = floor(p);
  let f = fract(p);
  let u = f * f * (vec2<f32>(3.0, 3.0) - 2.0 * f);
  let a = proc_hash21(i);
  let b = proc_hash21(i + vec2<f32>(1.0, 0.0));
  let c = proc_hash21(i + vec2<f32>(0.0, 1.0));
  let d = proc_hash21(i + vec2<f32>(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

fn proc_fbm(p: vec2<f32>) -> f32 {
  return (0.5 * proc_noise(p) + 0.25 * proc_noise(2.03 * p + vec2<f32>(17.0, 17.0)) +
          0.125 * proc_noise(4.01 * p + vec2<f32>(31.0, 31.0))) / 0.875;
}

// A line of width w pixels at distance d pixels; thinner than a pixel it
// keeps its weight.
fn proc_line(d: f32, w: f32) -> f32 {
  if (w >= 1.0) {
    return clamp(w * 0.5 - d + 0.5, 0.0, 1.0);
  }
  return w * clamp(1.0 - d, 0.0, 1.0);
}

// Premultiplied colour c laid over what is there at strength alpha.
fn proc_over(under: vec4<f32>, c: vec4<f32>, alpha: f32) -> vec4<f32> {
  return c * alpha + under * (1.0 - c.a * alpha);
}

// Target pixels per layer unit.
fn proc_scale() -> f32 {
  return length(q.m0.xy);
}

fn proc_gauss(x: f32) -> f32 {
  return exp(-x * x);
}

// ---- stipple (mode 4)

fn stipple_density(figure: u32, p: vec2<f32>, aspect: f32, t: f32) -> f32 {
  switch figure {
    case 0u: {
      let c = vec2<f32>(0.197 * aspect + 0.015 * sin(0.11 * t), 1.108 + 0.01 * cos(0.09 * t));
      let radius = 1.127 + 0.012 * sin(0.23 * t);
      let e = length(p - c) - radius;
      let o = max(e, 0.0);
      return (0.9 * exp(-o / 0.03) + 0.3 * exp(-o / 0.25)) * smoothstep(0.0, 0.006, e);
    }
    case 1u: {
      let x = p.x;
      let y0 = 0.42 + 0.13 * sin(3.1 * x + 1.0 + 0.13 * t) + 0.05 * sin(6.7 * x - 0.21 * t) +
               0.13 * (x / aspect - 0.5);
      let width = 0.065 + 0.025 * sin(2.3 * x + 0.17 * t);
      return 0.7 * proc_gauss((p.y - y0) / width);
    }
    case 2u: {
      let x = p.x;
      let y = p.y;
      let y0 = 0.80 + 0.045 * sin(2.6 * x + 0.19 * t) + 0.025 * sin(5.9 * x - 0.27 * t);
      return 0.7 * proc_gauss((y - y0) / 0.055) + 0.12 * smoothstep(0.25, 0.9, y) * exp(-max(y0 - y, 0.0) / 0.25);
    }
    case 3u: {
      let c = vec2<f32>(0.711 * aspect + 0.02 * sin(0.1 * t), 0.472 + 0.015 * cos(0.13 * t));
      let radii = vec2<f32>(0.42, 0.29) * (1.0 + 0.03 * sin(0.21 * t));
      let e = length((p - c) / radii) - 1.0;
      return 0.85 * proc_gauss(e / 0.09) + 0.08 * exp(-abs(e) / 0.3);
    }
    default: {
      return 0.3;
    }
  }
}

fn stipple_color(local: vec2<f32>) -> vec4<f32> {
  let box = q.uv.xy;
  let hh = max(box.y, 1e-6);
  let t = q.params.z;
  let seed = q.params.w;
  let pitch = max(q.grad.y, 1e-3);
  let flow = q.extra.x;
  var point = local;
  if (flow > 0.0) {
    let wy = point.y / hh * 2.7;
    let wx = point.x / hh * 1.9;
    point = point + flow * hh * vec2<f32>(0.012 * t + 0.012 * (sin(wy + 0.21 * t) - sin(wy)),
                                          -0.004 * t + 0.008 * (sin(wx - 0.17 * t) - sin(wx)));
  }
  let id = floor(point / pitch);
  let centre = (id + vec2<f32>(0.5, 0.5)) * pitch;
  let p = centre / hh;
  let aspect = box.x / hh;
  var d = stipple_density(u32(q.grad.x + 0.5), p, aspect, t);
  if (q.extra.z > 0.0) {
    d = mix(d, stipple_density(u32(q.extra.y + 0.5), p, aspect, t), clamp(q.extra.z, 0.0, 1.0));
  }
  d = d * (0.35 + 1.3 * proc_fbm(4.0 * p + vec2<f32>(0.035 * t, -0.025 * t) * (1.0 + 3.0 * flow) +
                                 vec2<f32>(0.37 * seed, 0.37 * seed)));
  if (q.grad.w > 0.5) {
    d = (1.0 - clamp(d, 0.0, 1.0)) * 0.6;
  }
  let r = proc_hash21(id + vec2<f32>(1.618 * seed, 1.618 * seed));
  let r2 = proc_hash21(id.yx + vec2<f32>(91.7 + seed, 91.7 + seed));
  let twinkle = 0.5 + 0.5 * sin(t * (0.6 + 1.8 * r2) + 6.2831 * r2);
  let presence = smoothstep(r, r + 0.12, d) * (0.45 + 0.55 * twinkle);
  let off = abs(point - centre);
  let cover = clamp((0.3 * pitch - max(off.x, off.y)) * proc_scale() + 0.5, 0.0, 1.0);
  return proc_over(q.color, q.stop_col[0], presence * cover * q.grad.z);
}

// ---- glow (mode 5)

fn glow_color(local: vec2<f32>) -> vec4<f32> {
  let hh = max(q.uv.y, 1e-6);
  let aspect = q.uv.x / hh;
  let t = q.params.z;
  let p = local / hh;
  let n = min(u32(q.grad.z), 6u);
  var c = q.color;
  for (var i = 0u; i < n; i = i + 1u) {
    let fi = f32(i) + 0.13 * q.params.w;
    let centre = vec2<f32>(aspect * (0.5 + 0.42 * sin(t * (0.07 + 0.013 * fi) + 2.1 * fi)),
                           0.5 + 0.40 * sin(t * (0.09 + 0.011 * fi) + 1.3 * fi + 0.7));
    let radius = q.grad.y * (1.0 + 0.25 * sin(0.13 * t + fi));
    let k = clamp(proc_gauss(length(p - centre) / radius) * q.grad.x, 0.0, 1.0);
    c = proc_over(c, q.stop_col[i], k);
  }
  return c;
}

// ---- sine grid (mode 6)

fn sine_grid_color(local: vec2<f32>) -> vec4<f32> {
  let box = q.uv.xy;
  let hh = max(box.y, 1e-6);
  let aspect = box.x / hh;
  let t = q.params.z;
  let s = (local - box * 0.5) / hh;
  let cells = max(q.grad.x, 1.0);
  let frequency = q.grad.z * 6.2831853;
  let tt = 0.4 * t;
  let swell = sin(tt);
  let amplitude = 0.045 * q.grad.y * swell;
  var p = s;
  var h = 0.0;
  for (var i = 0; i < 8; i = i + 1) {
    h = amplitude * (cos(p.x * frequency + 2.0 * tt) + swell * cos(p.y * frequency + 3.0 * tt));
    p = s * (1.0 - h);
  }
  let g = vec2<f32>(p.x * cells, p.y * cells - t * q.extra.y);
  let scale = proc_scale();
  let cell_px = hh / cells * scale / max(1.0 - h, 0.2);
  let dx = abs(fract(g.x + 0.5) - 0.5);
  let dy = abs(fract(g.y + 0.5) - 0.5);
  let dd = abs(fract(g.x + g.y + 0.5) - 0.5) * 0.70710678;
  let w = max(q.grad.w * scale, 0.05);
  var cover = proc_line(min(dx, min(dy, dd)) * cell_px, w);
  cover = mix(min(1.0, 3.4 * w / max(cell_px, 0.5)), cover, smoothstep(2.5, 6.0, cell_px));
  let alpha = clamp(cover * q.extra.x * (0.85 + 3.0 * h), 0.0, 1.0);
  let u = clamp(s.x / aspect + 0.5 + 0.14 * sin(0.11 * t), 0.0, 1.0);
  let v = clamp(s.y + 0.5 + 0.14 * sin(0.07 * t), 0.0, 1.0);
  let n = u32(q.extra.z);
  var colour = q.stop_col[0];
  if (n == 2u) {
    colour = mix(q.stop_col[0], q.stop_col[1], u);
  } else if (n >= 3u) {
    colour = mix(mix(q.stop_col[0], q.stop_col[2], u), q.stop_col[1], (1.0 - v) * (0.6 + 0.4 * u));
  }
  return proc_over(q.color, colour, alpha);
}

// ---- shapes (mode 7)

struct ShapeStyle {
  centre: vec2<f32>,
  half_size: vec2<f32>,
  radius: f32,
  turn: f32,
  colour: vec4<f32>,
}

fn shape_style(i: f32, seed: f32, aspect: f32, k: f32, colours: f32) -> ShapeStyle {
  let b = vec2<f32>(7.31 * i + 3.0, 1.37 * seed + 11.0);
  let h1 = proc_hash23(b);
  let h2 = proc_hash23(b + vec2<f32>(17.1, 5.3));
  let h3 = proc_hash23(b + vec2<f32>(41.7, 23.9));
  var c = h1.xy;
  if (h1.z < 0.5) {
    if (h2.x < 0.5) {
      c = c * 0.4;
    } else {
      c = c * 0.4 + vec2<f32>(0.6, 0.6);
    }
  }
  var half_size = vec2<f32>((0.2 + 0.3 * h2.y) * aspect * 0.7, 0.2 + 0.3 * h2.z);
  if (h3.x < 0.5) {
    let side = max(half_size.x, half_size.y) * 0.8;
    half_size = vec2<f32>(side, side);
  }
  let m = 1.0 + (h3.y - 0.5) * k;
  var out: ShapeStyle;
  out.centre = vec2<f32>(c.x * aspect, c.y) * m;
  out.half_size = half_size * m;
  out.radius = (0.01 + 0.06 * h3.z) * m;
  out.turn = proc_hash21(b + vec2<f32>(71.3, 71.3)) * 3.14159265 * m;
  let index = min(u32(floor(proc_hash21(b + vec2<f32>(97.9, 97.9)) * max(colours, 1.0))), 5u);
  out.colour = q.stop_col[index];
  return out;
}

fn shapes_color(local: vec2<f32>) -> vec4<f32> {
  let hh = max(q.uv.y, 1e-6);
  let aspect = q.uv.x / hh;
  let t = q.params.z;
  let scale = proc_scale();
  let p = local / hh;
  let count = min(u32(q.grad.x), 6u);
  let morph = clamp(q.extra.w, 0.0, 1.0);
  var c = q.color;
  for (var i = 0u; i < count; i = i + 1u) {
    let fi = f32(i);
    let k = 0.5 - 0.5 * cos(t * 6.2831853 / (18.0 + 5.0 * fi));
    var style = shape_style(fi, q.params.w, aspect, k, q.extra.y);
    if (morph > 0.0) {
      let other = shape_style(fi, q.extra.z, aspect, k, q.extra.y);
      style.centre = mix(style.centre, other.centre, morph);
      style.half_size = mix(style.half_size, other.half_size, morph);
      style.radius = mix(style.radius, other.radius, morph);
      style.turn = mix(style.turn, other.turn, morph);
      style.colour = mix(style.colour, other.colour, morph);
    }
    let rel = p - style.centre;
    let cs = cos(style.turn);
    let sn = sin(style.turn);
    let pp = vec2<f32>(cs * rel.x + sn * rel.y, -sn * rel.x + cs * rel.y);
    let r = min(style.radius, min(style.half_size.x, style.half_size.y));
    let excess = abs(pp) - style.half_size + vec2<f32>(r, r);
    let dist = (length(max(excess, vec2<f32>(0.0, 0.0))) + min(max(excess.x, excess.y), 0.0) - r) * hh * scale;
    var stroke = proc_line(abs(dist), max(q.grad.y * scale, 0.05));
    let dash = q.grad.z;
    if (dash > 0.0) {
      var along = -pp.x * sign(pp.y);
      if (excess.x > excess.y) {
        along = pp.y * sign(pp.x);
      }
      let x = (along * hh + t * (6.0 + 3.0 * fi)) / (2.0 * dash);
      stroke = stroke * clamp((0.25 - abs(fract(x) - 0.5)) * 2.0 * dash * scale + 0.5, 0.0, 1.0);
    }
    let fill = clamp(0.5 - dist, 0.0, 1.0) * q.grad.w;
    let alpha = clamp(max(stroke, fill) * q.extra.x, 0.0, 1.0);
    c = proc_over(c, style.colour, alpha);
  }
  return c;
}

// ---- cubes (mode 8)

fn cube_ray(s: vec2<f32>) -> vec3<f32> {
  return normalize(vec3<f32>(1.4 * s.x, -1.4 * s.y, -1.0));
}

fn cubes_color(local: vec2<f32>) -> vec4<f32> {
  let box = q.uv.xy;
  let hh = max(box.y, 1e-6);
  let aspect = box.x / hh;
  let t = q.params.z;
  let seed = q.params.w;
  let span = 2.0 * (aspect * 0.7 * 34.0 + 4.0);
  let light = normalize(vec3<f32>(0.35, 0.8, 0.5));
  let s0 = (local - box * 0.5) / hh;
  let q4 = 1.0 / max(hh * proc_scale(), 1.0);
  let centre_ray = cube_ray(s0);
  var rays = array<vec3<f32>, 4>(cube_ray(s0 + vec2<f32>(-0.375, -0.125) * q4),
                                 cube_ray(s0 + vec2<f32>(0.125, -0.375) * q4),
                                 cube_ray(s0 + vec2<f32>(0.375, 0.125) * q4),
                                 cube_ray(s0 + vec2<f32>(-0.125, 0.375) * q4));
  var nearest = array<f32, 4>(1e30, 1e30, 1e30, 1e30);
  var colours = array<vec4<f32>, 4>(vec4<f32>(0.0), vec4<f32>(0.0), vec4<f32>(0.0), vec4<f32>(0.0));
  let count = min(u32(q.grad.x), 24u);
  let palette = max(q.extra.x, 1.0);
  for (var i = 0u; i < count; i = i + 1u) {
    let b = vec2<f32>(5.17 * f32(i) + 1.0, 0.71 * seed + 7.0);
    let h1 = proc_hash23(b);
    let h2 = proc_hash23(b + vec2<f32>(13.7, 29.3));
    let h3 = proc_hash23(b + vec2<f32>(57.1, 3.9));
    let z = 7.0 + 27.0 * h1.x;
    let half_side = q.grad.y * (0.45 + 1.1 * h2.x);
    let x0 = (h1.y - 0.5) * span - 9.0 * q.grad.w + 0.12 * t * (h3.z - 0.5);
    let centre = vec3<f32>((fract(x0 / span + 0.5) - 0.5) * span,
                           (h1.z - 0.5) * 1.25 * z + 0.5 * sin(t * (0.12 + 0.2 * h3.x) + 6.2831853 * h3.x), -z);
    let bq = dot(centre, centre_ray);
    let reach = 1.75 * half_side + z * q4;
    if (bq < 0.0 || dot(centre, centre) - bq * bq > reach * reach) {
      continue;
    }
    let ax = t * (0.06 + 0.2 * h2.y) + 6.2831853 * h2.y;
    let ay = t * (0.09 + 0.26 * h2.z) + 6.2831853 * h2.z;
    let ex = vec3<f32>(cos(ay), 0.0, -sin(ay));
    let ey = vec3<f32>(sin(ay) * sin(ax), cos(ax), cos(ay) * sin(ax));
    let ez = vec3<f32>(sin(ay) * cos(ax), -sin(ax), cos(ay) * cos(ax));
    let colour = q.stop_col[min(u32(floor(h3.y * palette)), 5u)];
    let fog = exp(-max(z - 7.0, 0.0) * 0.055);
    let origin = vec3<f32>(dot(-centre, ex), dot(-centre, ey), dot(-centre, ez));
    for (var r = 0u; r < 4u; r = r + 1u) {
      let ray = rays[r];
      var d = vec3<f32>(dot(ray, ex), dot(ray, ey), dot(ray, ez));
      d = select(d, vec3<f32>(1e-6, 1e-6, 1e-6), abs(d) < vec3<f32>(1e-6, 1e-6, 1e-6));
      let half_box = vec3<f32>(half_side, half_side, half_side);
      let t1 = (-half_box - origin) / d;
      let t2 = (half_box - origin) / d;
      let tmin = min(t1, t2);
      let tmax = max(t1, t2);
      let enter = max(tmin.x, max(tmin.y, tmin.z));
      let leave = min(tmax.x, min(tmax.y, tmax.z));
      if (enter > leave || enter < 0.0 || enter >= nearest[r]) {
        continue;
      }
      nearest[r] = enter;
      var normal = ez * -sign(d.z);
      if (tmin.x >= tmin.y && tmin.x >= tmin.z) {
        normal = ex * -sign(d.x);
      } else if (tmin.y >= tmin.z) {
        normal = ey * -sign(d.y);
      }
      let shade = 0.42 + 0.58 * max(dot(normal, light), 0.0);
      colours[r] = vec4<f32>(colour.rgb * shade, colour.a) * fog;
    }
  }
  let c = (colours[0] + colours[1] + colours[2] + colours[3]) * 0.25 * clamp(q.grad.z, 0.0, 1.0);
  return c + q.color * (1.0 - c.a);
}

// ---- light curtain (mode 12)

// One jittered particle per cell: its core and its halo, twinkling.
fn curtain_particles(p: vec2<f32>, cutoff: f32, t: f32) -> vec2<f32> {
  let cell = floor(p);
  let rnd = proc_hash23(cell);
  let centre = vec2<f32>(0.5, 0.5) + 0.36 * (rnd.xy - vec2<f32>(0.5, 0.5));
  let size = 0.15 * mix(0.46, 1.0, rnd.z * rnd.z);
  let aa = clamp(0.38 * length(fwidth(p)), 0.01, 0.15);
  let dist = length(fract(p) - centre);
  let core = 1.0 - smoothstep(0.0, size + aa, dist);
  let halo = 1.0 - smoothstep(0.0, 2.1 * size, dist);
  let twinkle = 0.60 + 0.40 * sin(6.283 * rnd.y + t * (0.6 + 1.2 * rnd.x));
  return vec2<f32>(core, halo * halo) * twinkle * smoothstep(cutoff, 0.98, rnd.z);
}

fn light_curtain_color(local: vec2<f32>) -> vec4<f32> {
  let box = max(q.uv.xy, vec2<f32>(1e-6, 1e-6));
  let aspect = box.x / box.y;
  let t = q.params.z;
  let uv = local / box;
  let y = uv.y - 0.5;
  let bend = 0.085 * sin(4.3 * y + 0.7 + 0.19 * t) + 0.038 * sin(8.6 * y - 1.4 - 0.26 * t) - 0.14 * y;
  let x = (uv.x - q.grad.x - bend) / q.grad.y;
  let backlight = proc_gauss((x - 0.68) * 0.96) * (0.82 - 0.36 * y * y);
  let fold = proc_gauss((x + 0.38) * 6.7);
  let rim = proc_gauss((x - 0.48 - 0.12 * sin(5.0 * y + 0.33 * t)) * 5.5);
  let pleats = 0.5 + 0.5 * cos(73.0 * x + 2.1 * sin(9.0 * y - 0.39 * t));
  let veil = (0.11 * fold + 0.18 * rim + 0.24 * proc_gauss(1.1 * x)) * mix(0.72, 1.0, pleats * pleats);
  let sweep = 0.68 + 0.32 * sin(8.0 * y - 0.68 * t + 2.0 * x);
  let fine = curtain_particles(vec2<f32>((uv.x - bend) * aspect * 79.0, 71.0 * uv.y + 2.15 * t), 0.10, t);
  let near = curtain_particles(vec2<f32>((uv.x - 0.74 * bend) * aspect * 16.0 + 9.0, 14.0 * uv.y + 0.68 * t), 0.77,
                               t);
  let dust = fine * (0.59 * fold + 0.66 * rim + 0.40 * backlight);
  let sparks = near * (0.53 * proc_gauss((x - 0.15) * 1.35) + 0.33 * backlight);
  let intensity = q.grad.z;
  let mist = q.stop_col[0] * (0.78 * backlight * intensity);
  let filament = q.stop_col[1] * min(1.0, veil * sweep + 0.18 * dust.y + 0.45 * sparks.y) * intensity;
  let points = q.stop_col[2] * min(1.0, dust.x + sparks.x) * intensity;
  let background = mist + q.color * (1.0 - mist.a);
  let lit = filament + background * (1.0 - filament.a);
  return points + lit * (1.0 - points.a);
}
