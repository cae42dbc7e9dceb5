// The WGSL source of the "deck-comp quad" module: vertex stage `vs`, fragment
// stage `fs`. Theme shaders append their own entry points to this text; the
// compositor appends the specialised fragment entries of its built-in modes.
// The uniform block and vertex stage come first, from shaders/quad_vertex.wgsl.
#include "deck_comp/compositor.hpp"

namespace deck_comp::compositor {

// In the general entry `fs`, params.x carries two numbers: its whole part is the mode and its
// fraction times 32 the blend index. Mode 5 with blend 3 is 5.09375, giving 5 and 0.09375 * 32 =
// 3. The chosen colour is scaled by the opacity in params.y, then blended over the backdrop copy
// if the index is not 0. Colours must be premultiplied by then, because layer_source scales all
// four channels alike. Mode 13 returns early and skips both steps.
std::string_view quad_wgsl() {
  // The two includes and the raw string are adjacent literals that the compiler joins into one, so
  // each .inc must expand to string literals only. The view therefore points at static storage and
  // stays valid for the whole run.
  return
#include "quad_vertex.wgsl.inc"
#include "procedural.wgsl.inc"
      R"wgsl(
// The quad is coloured by the mode in params.x.
@group(1) @binding(0) var tex: texture_2d<f32>;
@group(1) @binding(1) var samp: sampler;
@group(1) @binding(2) var backdrop_tex: texture_2d<f32>;

fn stop_position(i: u32) -> f32 {
  return q.stop_pos[i / 4u][i % 4u];
}

fn gradient(p: vec2<f32>) -> vec4<f32> {
  let a = q.grad.xy;
  let b = q.grad.zw;
  var t = 0.0;
  if (q.params.z > 1.5) {
    let d = p - a;
    t = fract((atan2(d.x, -d.y) - b.x) / 6.28318530718);
  } else if (q.params.z > 0.5) {
    t = length(p - a) / max(length(b - a), 1e-6);
  } else {
    let ab = b - a;
    t = dot(p - a, ab) / max(dot(ab, ab), 1e-12);
  }
  let n = min(u32(q.params.w), 6u);
  if (q.uv.w > 0.5 && n >= 2u) {
    let first = stop_position(0u);
    let span = stop_position(n - 1u) - first;
    if (span > 0.0) {
      t = first + fract((t - first) / span) * span;
    }
  }
  var c = q.stop_col[0];
  for (var i = 1u; i < n; i = i + 1u) {
    let p0 = stop_position(i - 1u);
    let p1 = stop_position(i);
    if (t >= p0) {
      var k = 1.0;
      if (p1 > p0) {
        k = clamp((t - p0) / max(p1 - p0, 1e-6), 0.0, 1.0);
      }
      c = mix(q.stop_col[i - 1u], q.stop_col[i], k);
    }
  }
  return c;
}

fn rounded_coverage(p: vec2<f32>, mode: u32) -> f32 {
  let h = q.uv.xy * 0.5;
  var r = q.uv.z;
  if (mode == 13u && q.extra.x >= 0.0) {
    if (p.y < h.y) {
      r = select(q.extra.y, q.extra.x, p.x < h.x);
    } else {
      r = select(q.extra.z, q.extra.w, p.x < h.x);
    }
  }
  r = clamp(r, 0.0, min(h.x, h.y));
  if (r <= 0.0) {
    return 1.0;
  }
  let d = abs(p - h) - h + vec2<f32>(r, r);
  let dist = length(max(d, vec2<f32>(0.0, 0.0))) + min(max(d.x, d.y), 0.0) - r;
  return clamp(0.5 - dist * length(q.m0.xy), 0.0, 1.0);
}

fn hard_light(b: f32, s: f32) -> f32 {
  if (s <= 0.5) {
    return 2.0 * b * s;
  }
  return 1.0 - 2.0 * (1.0 - b) * (1.0 - s);
}

fn soft_light(b: f32, s: f32) -> f32 {
  if (s <= 0.5) {
    return b - (1.0 - 2.0 * s) * b * (1.0 - b);
  }
  var d = ((16.0 * b - 12.0) * b + 4.0) * b;
  if (b > 0.25) {
    d = sqrt(b);
  }
  return b + (2.0 * s - 1.0) * (d - b);
}

fn color_dodge(b: f32, s: f32) -> f32 {
  if (b <= 0.0) {
    return 0.0;
  }
  if (s >= 1.0) {
    return 1.0;
  }
  return min(1.0, b / max(1e-6, 1.0 - s));
}

fn color_burn(b: f32, s: f32) -> f32 {
  if (b >= 1.0) {
    return 1.0;
  }
  if (s <= 0.0) {
    return 0.0;
  }
  return 1.0 - min(1.0, (1.0 - b) / max(1e-6, s));
}

fn separable(b: f32, s: f32, k: u32) -> f32 {
  switch k {
    case 1u: { return hard_light(s, b); }
    case 2u: { return soft_light(b, s); }
    case 3u: { return hard_light(b, s); }
    case 4u: { return abs(b - s); }
    case 5u: { return b + s - 2.0 * b * s; }
    case 6u: { return color_dodge(b, s); }
    case 7u: { return color_burn(b, s); }
    case 8u: { return min(b, s); }
    case 9u: { return max(b, s); }
    default: { return s; }
  }
}

fn lum(x: vec3<f32>) -> f32 {
  return 0.3 * x.r + 0.59 * x.g + 0.11 * x.b;
}

fn sat(x: vec3<f32>) -> f32 {
  return max(x.r, max(x.g, x.b)) - min(x.r, min(x.g, x.b));
}

fn set_sat(x: vec3<f32>, v: f32) -> vec3<f32> {
  let lo = min(x.r, min(x.g, x.b));
  return (x - vec3<f32>(lo, lo, lo)) * v / max(sat(x), 1e-6);
}

fn clip_color(x: vec3<f32>) -> vec3<f32> {
  let l = lum(x);
  let lo = min(x.r, min(x.g, x.b));
  let hi = max(x.r, max(x.g, x.b));
  let lv = vec3<f32>(l, l, l);
  var c = x;
  if (lo < 0.0) {
    c = lv + (c - lv) * l / max(l - lo, 1e-6);
  }
  if (hi > 1.0) {
    c = lv + (c - lv) * (1.0 - l) / max(hi - l, 1e-6);
  }
  return c;
}

fn set_lum(x: vec3<f32>, l: f32) -> vec3<f32> {
  let d = l - lum(x);
  return clip_color(x + vec3<f32>(d, d, d));
}

fn blend_rgb(b: vec3<f32>, s: vec3<f32>, k: u32) -> vec3<f32> {
  switch k {
    case 10u: { return set_lum(set_sat(s, sat(b)), lum(b)); }
    case 11u: { return set_lum(set_sat(b, sat(s)), lum(b)); }
    case 12u: { return set_lum(s, lum(b)); }
    case 13u: { return set_lum(b, lum(s)); }
    default: { return vec3<f32>(separable(b.r, s.r, k), separable(b.g, s.g, k), separable(b.b, s.b, k)); }
  }
}

// Both colours are premultiplied; the mix is taken on straight colours.
fn blend_over(backdrop: vec4<f32>, source: vec4<f32>, k: u32) -> vec4<f32> {
  let zero = vec3<f32>(0.0, 0.0, 0.0);
  let one = vec3<f32>(1.0, 1.0, 1.0);
  let b = clamp(backdrop.rgb / max(backdrop.a, 1e-6), zero, one);
  let s = clamp(source.rgb / max(source.a, 1e-6), zero, one);
  let rgb = backdrop.rgb * (1.0 - source.a) + source.rgb * (1.0 - backdrop.a) +
            blend_rgb(b, s, k) * backdrop.a * source.a;
  return vec4<f32>(rgb, source.a + backdrop.a * (1.0 - source.a));
}

// The colour of each built-in mode, before opacity. The general entry `fs`
// picks one by the mode in params.x; the specialised entries call one each.
fn solid_color() -> vec4<f32> {
  return q.color;
}

// Uploaded pictures hold straight alpha.
fn premultiplied(s: vec4<f32>) -> vec4<f32> {
  return vec4<f32>(s.rgb * s.a, s.a);
}

fn gradient_color(p: vec2<f32>) -> vec4<f32> {
  return gradient(p) * rounded_coverage(p, 1u);
}

fn brightness_matte(s: vec4<f32>) -> vec4<f32> {
  let luma = pow(clamp(0.2126 * s.r + 0.7152 * s.g + 0.0722 * s.b, 0.0, 1.0), 1.0 / 2.2);
  return vec4<f32>(luma, luma, luma, luma);
}

// Frosted glass: the target as it was (tex) mixed with its blurred copy
// (backdrop_tex) inside the rounded box; opacity acts only on the mix.
fn backdrop_mix(pos: vec4<f32>, p: vec2<f32>) -> vec4<f32> {
  let at = vec2<i32>(pos.xy);
  let unfiltered = textureLoad(tex, at, 0);
  let filtered = textureLoad(backdrop_tex, at, 0);
  return mix(unfiltered, filtered, rounded_coverage(p, 13u) * q.params.y);
}

// Floor reflections: the quad is the layer mirrored about its base, so the
// distance into the reflection (in content heights) grows as y decreases.
fn reflection_distance(p: vec2<f32>) -> f32 {
  return (q.grad.z - p.y) / q.grad.w;
}

fn x_reflection(uv: vec2<f32>, p: vec2<f32>) -> vec4<f32> {
  let d = reflection_distance(p);
  let fade = smoothstep(0.0, 0.08, d) * (1.0 - smoothstep(0.14, 1.4, d));
  let w = array<f32, 3>(0.22, 0.56, 0.22);
  var sum = vec4<f32>(0.0);
  for (var j = 0; j < 3; j = j + 1) {
    for (var i = 0; i < 3; i = i + 1) {
      let offset = vec2<f32>(f32(i - 1), f32(j - 1)) * q.grad.xy;
      sum = sum + textureSampleLevel(tex, samp, uv + offset, 0.0) * (w[i] * w[j]);
    }
  }
  return sum * fade;
}

fn z_reflection(uv: vec2<f32>, p: vec2<f32>) -> vec4<f32> {
  let d = reflection_distance(p);
  let fade = smoothstep(0.0, 0.10, d) * (1.0 - smoothstep(0.09, 1.32, d));
  if (fade <= 0.0) {
    return vec4<f32>(0.0);
  }
  let travel = clamp(d, 0.0, 1.0);
  let spread = mix(1.0, q.color.x, travel);
  let centred = vec2<f32>(0.5 + (uv.x - 0.5) * q.color.x / spread, uv.y);
  let step = q.grad.xy * mix(0.75, 2.0, travel);
  let w = array<f32, 5>(0.06, 0.24, 0.40, 0.24, 0.06);
  var sum = vec4<f32>(0.0);
  for (var j = 0; j < 5; j = j + 1) {
    for (var i = 0; i < 5; i = i + 1) {
      let offset = vec2<f32>(f32(i - 2), f32(j - 2)) * step;
      sum = sum + textureSampleLevel(tex, samp, centred + offset, 0.0) * (w[i] * w[j]);
    }
  }
  let luma = dot(sum.rgb, vec3<f32>(0.2126, 0.7152, 0.0722));
  return vec4<f32>(mix(sum.rgb, vec3<f32>(luma), 0.16), sum.a) * (0.54 * fade);
}

fn layer_source(c: vec4<f32>) -> vec4<f32> {
  return c * q.params.y;
}

fn blend_index() -> u32 {
  return u32(fract(q.params.x) * 32.0);
}

// The source over the backdrop copy by the draw's blend index (none: as is).
fn shader_blended(source: vec4<f32>, pos: vec4<f32>) -> vec4<f32> {
  let k = blend_index();
  if (k != 0u) {
    return blend_over(textureLoad(backdrop_tex, vec2<i32>(pos.xy), 0), source, k);
  }
  return source;
}

@fragment
fn fs(in: VsOut) -> @location(0) vec4<f32> {
  let mode = u32(q.params.x);
  // Sampled before any branch so that derivatives stay defined.
  let s = textureSample(tex, samp, in.uv);
  var c = premultiplied(s);
  if (mode == 0u) {
    c = solid_color();
  } else if (mode == 1u) {
    c = gradient_color(in.local);
  } else if (mode == 2u) {
    c = s;
  } else if (mode == 4u) {
    c = stipple_color(in.local);
  } else if (mode == 5u) {
    c = glow_color(in.local);
  } else if (mode == 6u) {
    c = sine_grid_color(in.local);
  } else if (mode == 7u) {
    c = shapes_color(in.local);
  } else if (mode == 8u) {
    c = cubes_color(in.local);
  } else if (mode == 9u) {
    c = brightness_matte(s);
  } else if (mode == 10u) {
    c = x_reflection(in.uv, in.local);
  } else if (mode == 11u) {
    c = z_reflection(in.uv, in.local);
  } else if (mode == 12u) {
    c = light_curtain_color(in.local);
  } else if (mode == 13u) {
    return backdrop_mix(in.pos, in.local);
  }
  return shader_blended(layer_source(c), in.pos);
}
)wgsl";
}

namespace {

// The colour each specialised family computes, from the module's own
// functions, exactly as `fs` computes it for the family's modes.
struct FamilyText {
  // Search key of fragment_entry, which takes the first matching row, so a second row for the same
  // family would never be chosen.
  QuadFamily family;
  // Name of the entry without blending; the blending one is this name plus blend_suffix.
  std::string_view entry;
  // A WGSL expression pasted into the generated function, so it may use that function's parameter
  // `in` and must yield a premultiplied vec4.
  std::string_view color;
};

// Both fragment_entry and quad_family_wgsl read this table, which keeps the names asked for and
// the functions generated in step. A new row yields both entries by itself, but quad_family must
// also map a mode to the family before it is used. General and BackdropMix have no row because
// both functions treat them separately. The colour expressions must change together with the
// matching branches of `fs`, or the same mode would look different depending on the entry picked.
constexpr FamilyText family_texts[] = {
    {QuadFamily::Solid, "fs_solid", "solid_color()"},
    {QuadFamily::Gradient, "fs_gradient", "gradient_color(in.local)"},
    {QuadFamily::Picture, "fs_picture", "premultiplied(textureSample(tex, samp, in.uv))"},
    {QuadFamily::PremultipliedPicture, "fs_premultiplied", "textureSample(tex, samp, in.uv)"},
    {QuadFamily::Matte, "fs_matte", "brightness_matte(textureSample(tex, samp, in.uv))"},
    {QuadFamily::Stipple, "fs_stipple", "stipple_color(in.local)"},
    {QuadFamily::Glow, "fs_glow", "glow_color(in.local)"},
    {QuadFamily::SineGrid, "fs_sine_grid", "sine_grid_color(in.local)"},
    {QuadFamily::Shapes, "fs_shapes", "shapes_color(in.local)"},
    {QuadFamily::Cubes, "fs_cubes", "cubes_color(in.local)"},
    {QuadFamily::LightCurtain, "fs_light_curtain", "light_curtain_color(in.local)"},
};

// Shared by the lookup and the generator: a name spelled differently in one of them would ask the
// module for an entry it does not have.
constexpr std::string_view blend_suffix = "_blend";

}  // namespace

// Expects the whole mode number without the blend fraction, and must agree with the branches of
// `fs`. Modes 10 and 11, like any number not listed, give General, so `fs` decides by itself what
// to draw.
QuadFamily quad_family(std::uint32_t mode) {
  switch (mode) {
    case 0:
      return QuadFamily::Solid;
    case 1:
      return QuadFamily::Gradient;
    // The sample is used as it is. Sending this mode to Picture would multiply by alpha twice:
    // white at alpha 0.5, stored as 0.5, would drop to 0.25.
    case 2:
      return QuadFamily::PremultipliedPicture;
    // `fs` has no branch for 3 or 14, so both keep its starting value, the sample multiplied by
    // its alpha; that is what Picture computes.
    case 3:
    case 14:
      return QuadFamily::Picture;
    case 4:
      return QuadFamily::Stipple;
    case 5:
      return QuadFamily::Glow;
    case 6:
      return QuadFamily::SineGrid;
    case 7:
      return QuadFamily::Shapes;
    case 8:
      return QuadFamily::Cubes;
    case 9:
      return QuadFamily::Matte;
    case 12:
      return QuadFamily::LightCurtain;
    case 13:
      return QuadFamily::BackdropMix;
    default:
      // Reflections stay with `fs`.
      return QuadFamily::General;
  }
}

// Gives the name of the function to use as fragment stage: Solid with shader_blend gives
// "fs_solid_blend", without it "fs_solid". Apart from "fs", the names exist only in a module whose
// text also includes quad_family_wgsl().
std::string fragment_entry(QuadFamily family, bool shader_blend) {
  // shader_blend makes no difference here, since `fs` reads the blend index from the uniform at
  // run time.
  if (family == QuadFamily::General) return "fs";
  // The backdrop mix returns before any blend index applies.
  if (family == QuadFamily::BackdropMix) return "fs_backdrop_mix";
  // The flag has to match the draw: the plain entry never looks at the blend index, so a draw with
  // a non-zero index would lose its blending there.
  for (const auto& text : family_texts)
    if (text.family == family) return std::string(text.entry) + (shader_blend ? std::string(blend_suffix) : "");
  // A family without a row still draws correctly through `fs`, which has every mode, only with the
  // mode branches left in.
  return "fs";
}

// Builds two functions per table row, a plain and a blending one, plus a single one for the
// backdrop mix. The text does not compile alone: VsOut, the bindings and the colour functions come
// from quad_wgsl(), so it has to be joined to that source.
std::string quad_family_wgsl() {
  // The leading newline keeps this text off the last line of whatever it is appended to.
  std::string out = "\n// Specialised fragment entries: one family of modes each, no mode branch.\n";
  for (const auto& text : family_texts) {
    // For Solid the first pass writes fs_solid returning layer_source(solid_color()), and the
    // second fs_solid_blend returning shader_blended(layer_source(solid_color()), in.pos).
    for (const bool blend : {false, true}) {
      out += "@fragment\nfn ";
      out += text.entry;
      if (blend) out += blend_suffix;
      out += "(in: VsOut) -> @location(0) vec4<f32> {\n  return ";
      // This opens one bracket for the plain form and two for the blending form; the closing text
      // after the colour must match, or the module fails to compile.
      out += blend ? "shader_blended(layer_source(" : "layer_source(";
      out += text.color;
      // in.pos gives shader_blended the target pixel at which to load the backdrop copy.
      out += blend ? "), in.pos);\n}\n\n" : ");\n}\n\n";
    }
  }
  // Written out by hand because opacity already acts inside backdrop_mix. At opacity 0.25, a pixel
  // well inside the box is 0.75 of the unfiltered target plus 0.25 of the blurred copy; wrapping
  // it in layer_source would scale the unfiltered part too and darken the target. It has no
  // blending twin, which is why fragment_entry ignores shader_blend for this family.
  out += "@fragment\nfn fs_backdrop_mix(in: VsOut) -> @location(0) vec4<f32> {\n"
         "  return backdrop_mix(in.pos, in.local);\n}\n";
  return out;
}

}  // namespace deck_comp::compositor
