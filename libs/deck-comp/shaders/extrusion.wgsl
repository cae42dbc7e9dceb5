// Extruded text, shapes and cards: letters posed for their motion, clips of
// the wipe reveals, the front face textured with a picture, and the plain
// shading model (a body colour under a soft key light with a glossy
// highlight). Scene units: x right, y down, z towards the viewer.

struct Uniform {
  transform: mat4x4<f32>,
  normals: mat4x4<f32>,
  projection: mat4x4<f32>,
  camera: vec4<f32>,
  modes: vec4<f32>,
  clip: vec4<f32>,
  material: vec4<f32>,
  environment: vec4<f32>,
  motion: vec4<f32>,
  letter_delay: vec4<f32>,
  face_rect: vec4<f32>,
  face_uv: vec4<f32>,
  light_projection: mat4x4<f32>,
  key_light: vec4<f32>,
  shadow_extent: vec4<f32>,
  key_color: vec4<f32>,
  fill_color: vec4<f32>,
  finish: vec4<f32>,
  tint: vec4<f32>,
  reverse_tint: vec4<f32>,
  maps: vec4<f32>,
  probe_rotation: vec4<f32>,
};

@group(0) @binding(0) var<uniform> u: Uniform;
@group(0) @binding(1) var face: texture_2d<f32>;
@group(0) @binding(2) var face_sampler: sampler;

struct VsIn {
  @location(0) position: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) color: vec4<f32>,
  @location(3) front: f32,
  @location(4) letter: vec4<f32>,
};

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) local: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) world: vec3<f32>,
  @location(3) rest_normal: vec3<f32>,
  @location(4) color: vec4<f32>,
  @location(5) @interpolate(flat) front: f32,
};

fn rotate(v: vec3<f32>, axis: vec3<f32>, angle: f32) -> vec3<f32> {
  let c = cos(angle);
  let s = sin(angle);
  return v * c + cross(axis, v) * s + axis * dot(axis, v) * (1.0 - c);
}

@vertex
fn vs(in: VsIn) -> VsOut {
  var position = in.position;
  var normal = in.normal;
  var lift = 0.0;
  let mode = u32(u.motion.w + 0.5);
  if (in.letter.w >= 0.0 && mode > 0u) {
    let local_time = u.motion.x - (u.letter_delay.x + in.letter.w * u.letter_delay.y);
    let period = max(u.motion.y, 0.0001);
    if (local_time > 0.0 && local_time < period * u.motion.z) {
      let t = fract(local_time / period);
      let amount = u.letter_delay.z;
      if (mode <= 3u) {
        var axis = vec3<f32>(1.0, 0.0, 0.0);
        if (mode == 2u) {
          axis = vec3<f32>(0.0, 1.0, 0.0);
        } else if (mode == 3u) {
          axis = vec3<f32>(0.0, 0.0, 1.0);
        }
        let angle = 6.28318530718 * amount * (t * t * (3.0 - 2.0 * t));
        position = in.letter.xyz + rotate(position - in.letter.xyz, axis, angle);
        normal = rotate(normal, axis, angle);
      } else {
        var jump = sin(3.14159265359 * t);
        if (mode == 5u) {
          jump = jump * jump;
        } else if (mode == 6u) {
          jump = 4.0 * t * (1.0 - t);
        }
        lift = amount * jump;
      }
    }
  }
  var world = (u.transform * vec4<f32>(position, 1.0)).xyz;
  world.y = world.y - lift;
  var out: VsOut;
  out.clip = u.projection * vec4<f32>(world, 1.0);
  out.local = in.position;
  out.normal = (u.normals * vec4<f32>(normal, 0.0)).xyz;
  out.world = world;
  out.rest_normal = in.normal;
  out.color = in.color;
  out.front = in.front;
  return out;
}

fn coverage(local: vec3<f32>) -> f32 {
  let kind = u32(u.modes.z + 0.5);
  let q = local.xy - u.modes.xy;
  if (kind == 1u) {
    let hidden = u.clip.x;
    if (hidden >= 1.0) {
      return 0.0;
    }
    if (hidden > 0.0 && fract(atan2(q.x, -q.y) / 6.28318530718) > 1.0 - hidden) {
      return 0.0;
    }
    return 1.0;
  }
  if (kind == 2u) {
    return smoothstep(u.clip.z, u.clip.z + u.clip.w, dot(q, u.clip.xy));
  }
  return 1.0;
}

@fragment
fn fs(in: VsOut) -> @location(0) vec4<f32> {
  let cover = coverage(in.local);
  let opacity = u.camera.w;
  var n = normalize(in.normal);
  let v = normalize(vec3<f32>(u.camera.x, u.camera.y, u.camera.z) - in.world);
  if (dot(n, v) < 0.0) {
    n = -n;
  }
  let l = normalize(vec3<f32>(-0.4, -0.65, 0.85));
  let diffuse = max(dot(n, l), 0.0);
  let uv = (in.local.xy - u.face_rect.xy) / (u.face_rect.zw - u.face_rect.xy);
  // Sampled before any branch: derivatives need uniform control flow.
  var picture = textureSample(face, face_sampler, mix(u.face_uv.xy, u.face_uv.zw, clamp(uv, vec2<f32>(0.0), vec2<f32>(1.0))));
  // A card is its picture everywhere (its edges sample the clamped border).
  let inside = all(uv >= vec2<f32>(0.0)) && all(uv <= vec2<f32>(1.0));
  let textured = in.front > 0.5 && u.modes.w > 0.5 && (inside || u.environment.z > 0.5);
  if (textured) {
    if (u.modes.w < 1.5) {
      picture = vec4<f32>(picture.rgb * picture.a, picture.a);
    }
    var lit = 0.76 + 0.27 * diffuse;
    if (u.environment.z > 0.5) {
      lit = 1.0;  // a card shows its picture as it was drawn
    }
    let out = vec4<f32>(picture.rgb * lit, picture.a) * opacity * cover;
    if (out.a <= 0.0) {
      discard;
    }
    return out;
  }
  let colour = in.color;
  let roughness = u.material.x;
  let highlights = u.material.y;
  let metallic = u.material.z;
  let gloss = mix(135.0, 3.0, roughness);
  let sum = pow(max(dot(n, normalize(l + v)), 0.0), gloss);
  let reflected = reflect(-v, n);
  let softbox = pow(max(dot(reflected, normalize(vec3<f32>(0.33, 0.65, 0.7))), 0.0), mix(13.0, 2.5, roughness));
  let reflection = mix(sum, 0.7 * sum + softbox + 0.12, metallic);
  let body = colour.rgb * (0.37 + 0.74 * diffuse) * (1.0 - 0.27 * metallic);
  let shine = mix(vec3<f32>(colour.a), colour.rgb, metallic) * reflection * highlights;
  let rgb = body + shine;
  let out = vec4<f32>(rgb, colour.a) * opacity * cover;
  if (out.a <= 0.0) {
    discard;
  }
  return out;
}
