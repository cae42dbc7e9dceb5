// verdict: valid
// Control flow the uniformity analysis must accept.
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
@group(0) @binding(2) var<uniform> u: vec4f;
@group(0) @binding(3) var<storage, read> ro: array<f32, 4>;

fn gated(c: f32, uv: vec2f) -> vec4f {
  if (c > 0.0) {
    return textureSample(t, s, uv);
  }
  return vec4f(0);
}

// A uniform value decides; so may a read-only buffer.
@fragment fn by_uniform(@location(0) uv: vec2f) -> @location(0) vec4f {
  var c = gated(u.x, uv);
  if (ro[0] > 0.0) {
    c += textureSample(t, s, uv * 2.0);
  }
  return c;
}

// Demoting with discard leaves the rest uniform.
@fragment fn after_discard(@location(0) uv: vec2f) -> @location(0) vec4f {
  if (uv.x > 0.5) {
    discard;
  }
  return textureSample(t, s, uv);
}

// A non-uniform break ends the loop; after it control is uniform again.
@fragment fn after_loop(@location(0) uv: vec2f) -> @location(0) vec4f {
  var i = 0;
  loop {
    if (uv.x > f32(i)) { break; }
    i++;
    if (i > 4) { break; }
  }
  return textureSample(t, s, uv);
}

// Overwriting a non-uniform variable with a uniform value makes it uniform.
@fragment fn reassigned(@location(0) uv: vec2f) -> @location(0) vec4f {
  var x = uv.x;
  x = u.x;
  if (x > 0.0) {
    return textureSample(t, s, uv);
  }
  return textureSampleLevel(t, s, uv, 0.0);
}
