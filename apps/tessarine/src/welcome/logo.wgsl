// The welcome logo, a UI material: the flat picture drawn as a bevelled slab
// seen at `angles` (x the turn about the vertical axis, y the tilt, in
// radians). The UI layer's vertex stage hands over the node's UV at
// location 9.
struct Logo { angles: vec4<f32> };
@group(1) @binding(0) var<uniform> material: Logo;
@group(1) @binding(1) var picture: texture_2d<f32>;
@group(1) @binding(2) var picture_sampler: sampler;

fn alpha_at(p: vec2<f32>) -> f32 {
  return textureSampleLevel(picture, picture_sampler, p, 0.0).a;
}

@fragment
fn fragment(@location(9) uv: vec2<f32>) -> @location(0) vec4<f32> {
  let a = material.angles.x;
  let b = material.angles.y;
  let m = mat3x3<f32>(vec3<f32>(cos(a), sin(a) * sin(b), sin(a) * cos(b)),
                      vec3<f32>(0.0, cos(b), -sin(b)),
                      vec3<f32>(-sin(a), cos(a) * sin(b), cos(a) * cos(b)));
  let eye = m * vec3<f32>(0.0, 0.0, 3.0);
  let dir = m * vec3<f32>((uv - vec2<f32>(0.5)) * 1.28, -3.0);
  let texel = vec2<f32>(1.0) / vec2<f32>(textureDimensions(picture, 0));
  var colour = vec3<f32>(0.0);
  var alpha = 0.0;
  for (var i = 0; i < 12; i = i + 1) {
    let f = f32(i) / 11.0;
    let z = -0.085 + 0.085 * f;
    let hit = eye + dir * ((z - eye.z) / dir.z);
    let p = hit.xy + vec2<f32>(0.5);
    let s = alpha_at(p);
    let bevel = vec2<f32>(alpha_at(p - vec2<f32>(texel.x, 0.0)) - alpha_at(p + vec2<f32>(texel.x, 0.0)),
                          alpha_at(p - vec2<f32>(0.0, texel.y)) - alpha_at(p + vec2<f32>(0.0, texel.y)));
    let normal = normalize(vec3<f32>(bevel * 0.8 + (p - vec2<f32>(0.5)) * 0.22, 1.0));
    let r = reflect(normalize(dir), normal);
    let softbox = exp(-12.0 * abs(r.y + 0.45 * r.x - 0.18));
    var c: vec3<f32>;
    if (i == 11) {
      let pearl = mix(vec3<f32>(0.55, 0.65, 0.81), vec3<f32>(0.96, 0.87, 0.83), smoothstep(-0.45, 0.55, r.x));
      c = pearl * (0.82 + 0.18 * normal.z) + vec3<f32>(0.38 * softbox);
    } else {
      c = mix(vec3<f32>(0.10, 0.14, 0.22), vec3<f32>(0.42, 0.52, 0.68), f) + vec3<f32>(0.14 * softbox);
    }
    colour = c * s + colour * (1.0 - s);
    alpha = s + alpha * (1.0 - s);
  }
  // The slab's colour, straight; the UI layer blends premultiplied.
  let straight = colour / max(alpha, 0.001);
  return vec4<f32>(straight * alpha, alpha);
}
