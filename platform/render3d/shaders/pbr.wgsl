// The standard material, drawn forward: unlit or lit by the ambient light and
// up to eight directional, point and spot lights, then distance fog and the
// alpha mode's output for the blend state its pipeline carries.

struct Light {
  position: vec4<f32>,   // xyz; w: 0 directional, 1 point, 2 spot
  direction: vec4<f32>,  // xyz the direction the light travels; w range
  color: vec4<f32>,      // linear rgb already scaled by intensity and exposure
  cone: vec4<f32>,       // cos inner, cos outer
}

struct View {
  view_proj: mat4x4<f32>,
  camera_position: vec4<f32>,
  ambient: vec4<f32>,
  fog_color: vec4<f32>,
  fog: vec4<f32>,        // start, end, on, encode sRGB
  counts: vec4<f32>,     // light count
  lights: array<Light, 8>,
}

struct Object {
  model: mat4x4<f32>,
  normal_model: mat4x4<f32>,
  base_color: vec4<f32>,
  emissive: vec4<f32>,
  params: vec4<f32>,     // unlit, roughness, metallic, alpha mode
  params2: vec4<f32>,    // cutoff, fog enabled
}

@group(0) @binding(0) var<uniform> view: View;
@group(1) @binding(0) var<uniform> object: Object;
@group(2) @binding(0) var base_texture: texture_2d<f32>;
@group(2) @binding(1) var base_sampler: sampler;

struct VertexOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world_position: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) uv: vec2<f32>,
}

@vertex
fn vs(@location(0) position: vec3<f32>, @location(1) normal: vec3<f32>, @location(2) uv: vec2<f32>) -> VertexOut {
  var out: VertexOut;
  let world = object.model * vec4<f32>(position, 1.0);
  out.clip = view.view_proj * world;
  out.world_position = world.xyz;
  out.normal = (object.normal_model * vec4<f32>(normal, 0.0)).xyz;
  out.uv = uv;
  return out;
}

fn srgb_encode(c: f32) -> f32 {
  if (c <= 0.0031308) {
    return c * 12.92;
  }
  return 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

fn light_at(index: i32, p: vec3<f32>, n: vec3<f32>, v: vec3<f32>, albedo: vec3<f32>, roughness: f32) -> vec3<f32> {
  let light = view.lights[index];
  var l = -light.direction.xyz;
  var scale = 1.0;
  if (light.position.w > 0.5) {
    let to_light = light.position.xyz - p;
    let d = length(to_light);
    l = to_light / max(d, 0.0001);
    let range = light.direction.w;
    let falloff = clamp(1.0 - pow(d / range, 4.0), 0.0, 1.0);
    scale = falloff * falloff / max(d * d, 0.0001);
    if (light.position.w > 1.5) {
      let cos_angle = dot(-l, light.direction.xyz);
      scale = scale * smoothstep(light.cone.y, light.cone.x, cos_angle);
    }
  }
  let n_dot_l = max(dot(n, l), 0.0);
  let h = normalize(l + v);
  let shininess = 2.0 / max(roughness * roughness * roughness * roughness, 0.0001) - 2.0;
  let specular = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / (8.0 * 3.14159265) * 0.04;
  return (albedo / 3.14159265 + vec3<f32>(specular)) * light.color.rgb * n_dot_l * scale;
}

@fragment
fn fs(in: VertexOut) -> @location(0) vec4<f32> {
  var base = object.base_color * textureSample(base_texture, base_sampler, in.uv);
  let mode = object.params.w;
  if (mode > 0.5 && mode < 1.5) {
    if (base.a < object.params2.x) {
      discard;
    }
    base.a = 1.0;
  }
  var rgb = base.rgb;
  if (object.params.x < 0.5) {
    let n = normalize(in.normal);
    let v = normalize(view.camera_position.xyz - in.world_position);
    let albedo = base.rgb * (1.0 - object.params.z);
    rgb = view.ambient.rgb * albedo;
    let count = i32(view.counts.x);
    for (var i = 0; i < count; i = i + 1) {
      rgb = rgb + light_at(i, in.world_position, n, v, albedo, object.params.y);
    }
  }
  rgb = rgb + object.emissive.rgb;
  if (view.fog.z > 0.5 && object.params2.y > 0.5) {
    let d = distance(view.camera_position.xyz, in.world_position);
    let f = clamp((d - view.fog.x) / max(view.fog.y - view.fog.x, 0.0001), 0.0, 1.0);
    rgb = mix(rgb, view.fog_color.rgb, f);
  }
  var out = vec4<f32>(rgb, 1.0);
  if (mode > 1.5 && mode < 2.5) {
    out = vec4<f32>(rgb * base.a, base.a);
  } else if (mode > 2.5 && mode < 3.5) {
    out = vec4<f32>(rgb, base.a);
  } else if (mode > 3.5 && mode < 4.5) {
    out = vec4<f32>(rgb * base.a, 0.0);
  } else if (mode > 4.5) {
    out = vec4<f32>(mix(vec3<f32>(1.0), rgb, base.a), 1.0);
  }
  if (view.fog.w > 0.5) {
    out = vec4<f32>(srgb_encode(out.r), srgb_encode(out.g), srgb_encode(out.b), out.a);
  }
  return out;
}
