// verdict: valid
// Module "color": hue and saturation with the HSL conversions.
#import effects_common

fn efract(x: f32) -> f32 {
  return x - floor(x);
}

fn rgb_to_hsl(c: vec3<f32>) -> vec3<f32> {
  let mx = max(max(c.r, c.g), c.b);
  let mn = min(min(c.r, c.g), c.b);
  let l = (mx + mn) * 0.5;
  let d = mx - mn;
  if (d <= 1e-6) {
    return vec3<f32>(0.0, 0.0, l);
  }
  let s = select(d / (mx + mn), d / (2.0 - mx - mn), l > 0.5);
  var h: f32;
  if (mx == c.r) {
    h = (c.g - c.b) / d + select(0.0, 6.0, c.g < c.b);
  } else if (mx == c.g) {
    h = (c.b - c.r) / d + 2.0;
  } else {
    h = (c.r - c.g) / d + 4.0;
  }
  return vec3<f32>(h / 6.0, s, l);
}

fn hue_channel(p: f32, q: f32, t0: f32) -> f32 {
  let t = efract(t0);
  if (t < 1.0 / 6.0) { return p + (q - p) * 6.0 * t; }
  if (t < 0.5) { return q; }
  if (t < 2.0 / 3.0) { return p + (q - p) * (2.0 / 3.0 - t) * 6.0; }
  return p;
}

fn hsl_to_rgb(hsl: vec3<f32>) -> vec3<f32> {
  if (hsl.y <= 0.0) {
    return vec3<f32>(hsl.z);
  }
  let q = select(hsl.z + hsl.y - hsl.z * hsl.y, hsl.z * (1.0 + hsl.y), hsl.z < 0.5);
  let p = 2.0 * hsl.z - q;
  return vec3<f32>(hue_channel(p, q, hsl.x + 1.0 / 3.0), hue_channel(p, q, hsl.x), hue_channel(p, q, hsl.x - 1.0 / 3.0));
}

@compute @workgroup_size(16, 16)
fn hue_saturation(@builtin(global_invocation_id) id: vec3<u32>) {
  if (!inside(id)) {
    return;
  }
  let c = textureLoad(src, vec2<i32>(id.xy), 0);
  if (c.a <= 0.0) {
    textureStore(out, vec2<i32>(id.xy), c);
    return;
  }
  var hsl = rgb_to_hsl(c.rgb / c.a);
  hsl.x = efract(hsl.x + slot_f(0u) / 360.0);
  hsl.y = clamp(hsl.y * (1.0 + slot_f(1u)), 0.0, 1.0);
  hsl.z = clamp(hsl.z + slot_f(2u), 0.0, 1.0);
  textureStore(out, vec2<i32>(id.xy), vec4<f32>(hsl_to_rgb(hsl) * c.a, c.a));
}
