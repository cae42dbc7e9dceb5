// The "ui node" module: one instance per painted shape of a node, drawn as
// a quad around it. Shapes are rounded boxes in the node's own space (origin
// at the shape's centre, physical px), turned into the target by the
// instance's affine transform; coverage comes from the signed distance to
// the box, so edges are antialiased over one pixel.
//
// kind 0: a filled box; 1: a ring (border, outline) between the box and the
// box inset by `widths`, limited to one side when `side` is 0..3 (top,
// right, bottom, left); 2: a box shadow blurred by a Gaussian of sigma,
// not drawn under the node's own box; 3: an image over the box; 4: one band
// of a radial gradient, from `color` to `widths` (an end colour) between
// the radii extra.z and extra.w around extra.xy.
// Colours are sRGB with straight alpha; the output is premultiplied.

struct View {
  size: vec4<f32>,
}

@group(0) @binding(0) var<uniform> view: View;
@group(1) @binding(0) var image: texture_2d<f32>;
@group(1) @binding(1) var image_sampler: sampler;

struct Instance {
  @location(0) affine: vec4<f32>,
  @location(1) offset_half: vec4<f32>,
  @location(2) radii: vec4<f32>,
  @location(3) widths: vec4<f32>,
  @location(4) color: vec4<f32>,
  @location(5) params: vec4<f32>,
  @location(6) clip: vec4<f32>,
  @location(7) extra: vec4<f32>,
  @location(8) extra_radii: vec4<f32>,
}

struct VsOut {
  @builtin(position) position: vec4<f32>,
  @location(0) local: vec2<f32>,
  @location(1) @interpolate(flat) half: vec2<f32>,
  @location(2) @interpolate(flat) radii: vec4<f32>,
  @location(3) @interpolate(flat) widths: vec4<f32>,
  @location(4) @interpolate(flat) color: vec4<f32>,
  @location(5) @interpolate(flat) params: vec4<f32>,
  @location(6) @interpolate(flat) clip: vec4<f32>,
  @location(7) @interpolate(flat) extra: vec4<f32>,
  @location(8) @interpolate(flat) extra_radii: vec4<f32>,
  @location(9) uv: vec2<f32>,
}

@vertex
fn vs(@builtin(vertex_index) vi: u32, inst: Instance) -> VsOut {
  let corner = vec2<f32>(f32(vi & 1u), f32((vi >> 1u) & 1u));
  let half = inst.offset_half.zw;
  // Room for antialiasing, and for a shadow's blur.
  let pad = 1.0 + 3.0 * inst.params.z;
  let local = (corner * 2.0 - 1.0) * (half + vec2<f32>(pad, pad));
  let px = vec2<f32>(inst.affine.x * local.x + inst.affine.z * local.y + inst.offset_half.x,
                     inst.affine.y * local.x + inst.affine.w * local.y + inst.offset_half.y);
  var out: VsOut;
  out.position = vec4<f32>(px.x / view.size.x * 2.0 - 1.0, 1.0 - px.y / view.size.y * 2.0, 0.0, 1.0);
  out.local = local;
  out.half = half;
  out.radii = inst.radii;
  out.widths = inst.widths;
  out.color = inst.color;
  out.params = inst.params;
  out.clip = inst.clip;
  out.extra = inst.extra;
  out.extra_radii = inst.extra_radii;
  let t = local / max(half * 2.0, vec2<f32>(1e-6, 1e-6)) + vec2<f32>(0.5, 0.5);
  out.uv = mix(inst.extra.xy, inst.extra.zw, t);
  return out;
}

// Radii: x top left, y top right, z bottom right, w bottom left (y down).
fn corner_radius(p: vec2<f32>, r: vec4<f32>) -> f32 {
  let top = select(r.x, r.y, p.x > 0.0);
  let bottom = select(r.w, r.z, p.x > 0.0);
  return select(top, bottom, p.y > 0.0);
}

fn rounded_box(p: vec2<f32>, half: vec2<f32>, r: vec4<f32>) -> f32 {
  let radius = corner_radius(p, r);
  let q = abs(p) - half + vec2<f32>(radius, radius);
  return length(max(q, vec2<f32>(0.0, 0.0))) + min(max(q.x, q.y), 0.0) - radius;
}

fn coverage(distance: f32, scale: f32) -> f32 {
  return clamp(0.5 - distance * scale, 0.0, 1.0);
}

fn gaussian(x: f32, sigma: f32) -> f32 {
  return exp(-(x * x) / (2.0 * sigma * sigma)) / (2.50662827463 * sigma);
}

fn erf2(x: vec2<f32>) -> vec2<f32> {
  let s = sign(x);
  let a = abs(x);
  var r = vec2<f32>(1.0, 1.0) + (vec2<f32>(0.278393, 0.278393) + (vec2<f32>(0.230389, 0.230389) + 0.078108 * (a * a)) * a) * a;
  r = r * r;
  return s - s / (r * r);
}

fn shadow_row(x: f32, y: f32, sigma: f32, corner: f32, half: vec2<f32>) -> f32 {
  let delta = min(half.y - corner - abs(y), 0.0);
  let curved = half.x - corner + sqrt(max(0.0, corner * corner - delta * delta));
  let integral = vec2<f32>(0.5, 0.5) + 0.5 * erf2((vec2<f32>(x, x) + vec2<f32>(-curved, curved)) * (0.70710678 / sigma));
  return integral.y - integral.x;
}

// A rounded box convolved with a Gaussian: exact across, sampled down.
fn blurred_box(p: vec2<f32>, half: vec2<f32>, sigma: f32, corner: f32) -> f32 {
  let low = p.y - half.y;
  let high = p.y + half.y;
  let start = clamp(-3.0 * sigma, low, high);
  let end = clamp(3.0 * sigma, low, high);
  let step = (end - start) / 6.0;
  var y = start + step * 0.5;
  var value = 0.0;
  for (var i = 0; i < 6; i = i + 1) {
    value = value + shadow_row(p.x, p.y - y, sigma, corner, half) * gaussian(y, sigma) * step;
    y = y + step;
  }
  return value;
}

fn inner_box(p: vec2<f32>, half: vec2<f32>, r: vec4<f32>, w: vec4<f32>) -> f32 {
  // w: left, top, right, bottom
  let inner_half = max(half - vec2<f32>(w.x + w.z, w.y + w.w) * 0.5, vec2<f32>(0.0, 0.0));
  let centre = vec2<f32>(w.x - w.z, w.y - w.w) * 0.5;
  let ir = max(r - vec4<f32>(max(w.x, w.y), max(w.z, w.y), max(w.z, w.w), max(w.x, w.w)), vec4<f32>(0.0, 0.0, 0.0, 0.0));
  return rounded_box(p - centre, inner_half, ir);
}

// Which side's region a point of a ring lies in (0 top, 1 right, 2 bottom, 3 left).
fn ring_side(p: vec2<f32>, half: vec2<f32>, w: vec4<f32>) -> f32 {
  let d = vec4<f32>((p.y + half.y) / max(w.y, 1e-3), (half.x - p.x) / max(w.z, 1e-3),
                    (half.y - p.y) / max(w.w, 1e-3), (p.x + half.x) / max(w.x, 1e-3));
  var side = 0.0;
  var best = d.x;
  if (d.y < best) { best = d.y; side = 1.0; }
  if (d.z < best) { best = d.z; side = 2.0; }
  if (d.w < best) { side = 3.0; }
  return side;
}

fn encode_srgb(c: vec3<f32>) -> vec3<f32> {
  let low = c * 12.92;
  let high = 1.055 * pow(max(c, vec3<f32>(0.0, 0.0, 0.0)), vec3<f32>(0.41666667, 0.41666667, 0.41666667)) - 0.055;
  return select(high, low, c <= vec3<f32>(0.0031308, 0.0031308, 0.0031308));
}

// One shape of a kind known to the entry point. Each kind has an entry
// point, and so a pipeline, of its own: a CPU rasteriser such as lavapipe
// runs every branch of a shader for every fragment, masking what is not
// taken, so one shader for all kinds paid for the shadow's blur, the ring's
// inner box, the gradient and a texture sample on every pixel of every
// fill. With the kind a constant the other branches fold away.
fn shape(in: VsOut, kind: i32, texel: vec4<f32>) -> vec4<f32> {
  let scale = in.params.w;
  let p = in.local;
  let outer = rounded_box(p, in.half, in.radii);
  var color = in.color;
  var alpha = 0.0;
  if (kind == 0) {
    alpha = coverage(outer, scale);
  } else if (kind == 1) {
    alpha = coverage(outer, scale) * (1.0 - coverage(inner_box(p, in.half, in.radii, in.widths), scale));
    if (in.params.y >= 0.0 && abs(ring_side(p, in.half, in.widths) - in.params.y) > 0.5) {
      alpha = 0.0;
    }
  } else if (kind == 2) {
    let sigma = in.params.z;
    if (sigma < 0.01) {
      alpha = coverage(outer, scale);
    } else {
      alpha = blurred_box(p, in.half, sigma, corner_radius(p, in.radii));
    }
    let own = rounded_box(p - in.extra.xy, in.extra.zw, in.extra_radii);
    alpha = alpha * (1.0 - coverage(own, scale));
  } else if (kind == 4) {
    let d = length(p - in.extra.xy);
    if (d >= in.extra.z && d < in.extra.w) {
      let t = clamp((d - in.extra.z) / max(in.extra.w - in.extra.z, 1e-6), 0.0, 1.0);
      color = mix(in.color, in.widths, t);
      alpha = coverage(outer, scale);
    }
  } else {
    color = color * texel;
    alpha = coverage(outer, scale);
  }
  let a = color.a * alpha;
  return vec4<f32>(color.rgb * a, a);
}

fn clipped(in: VsOut) -> bool {
  let frag = in.position.xy;
  return frag.x < in.clip.x || frag.y < in.clip.y || frag.x > in.clip.z || frag.y > in.clip.w;
}

@fragment
fn fs_fill(in: VsOut) -> @location(0) vec4<f32> {
  if (clipped(in)) {
    discard;
  }
  return shape(in, 0, vec4<f32>(1.0, 1.0, 1.0, 1.0));
}

@fragment
fn fs_ring(in: VsOut) -> @location(0) vec4<f32> {
  if (clipped(in)) {
    discard;
  }
  return shape(in, 1, vec4<f32>(1.0, 1.0, 1.0, 1.0));
}

@fragment
fn fs_shadow(in: VsOut) -> @location(0) vec4<f32> {
  if (clipped(in)) {
    discard;
  }
  return shape(in, 2, vec4<f32>(1.0, 1.0, 1.0, 1.0));
}

@fragment
fn fs_gradient(in: VsOut) -> @location(0) vec4<f32> {
  if (clipped(in)) {
    discard;
  }
  return shape(in, 4, vec4<f32>(1.0, 1.0, 1.0, 1.0));
}

// An image whose texels are linear (glyphs, unorm textures).
@fragment
fn fs_image(in: VsOut) -> @location(0) vec4<f32> {
  // Sampled before any branch: sampling needs uniform control flow.
  let sampled = textureSample(image, image_sampler, in.uv);
  if (clipped(in)) {
    discard;
  }
  return shape(in, 3, sampled);
}

// An image sampled from an sRGB texture, which decodes it: encoded back, so
// it blends as the other colours do.
@fragment
fn fs_image_srgb(in: VsOut) -> @location(0) vec4<f32> {
  let sampled = textureSample(image, image_sampler, in.uv);
  if (clipped(in)) {
    discard;
  }
  return shape(in, 3, vec4<f32>(encode_srgb(sampled.rgb), sampled.a));
}
