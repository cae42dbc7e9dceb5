// Environment probe: one roughness level of a lat-long HDR image of a studio
// sky (or a panorama picture) with up to six rectangular light panels, for
// the reflections of lit meshes. Level i of the probe holds roughness i / 6.

struct Panel {
  forward: vec4<f32>,   // w: 1 when the panel is present
  right: vec4<f32>,     // w: tan of half the width
  down: vec4<f32>,      // w: tan of half the height
  radiance: vec4<f32>,
}

struct Settings {
  sky: vec4<f32>,
  ground: vec4<f32>,
  params: vec4<f32>,  // roughness, panorama present, 0, 0
  panels: array<Panel, 6>,
}

@group(0) @binding(0) var<uniform> settings: Settings;
@group(0) @binding(1) var panorama: texture_2d<f32>;
@group(0) @binding(2) var panorama_sampler: sampler;
@group(0) @binding(3) var level: texture_storage_2d<rgba16float, write>;

const PI: f32 = 3.14159265358979;
const SAMPLES: u32 = 64u;

fn lat_long(ray: vec3<f32>) -> vec2<f32> {
  return vec2<f32>(atan2(ray.x, ray.z) / (2.0 * PI) + 0.5, acos(clamp(-ray.y, -1.0, 1.0)) / PI);
}

fn prefiltered(n: vec3<f32>, roughness: f32) -> vec3<f32> {
  let a2 = roughness * roughness * roughness * roughness;
  var up = vec3<f32>(0.0, 1.0, 0.0);
  if (abs(n.y) > 0.99) {
    up = vec3<f32>(1.0, 0.0, 0.0);
  }
  let tangent = normalize(cross(up, n));
  let bitangent = cross(n, tangent);
  let size = vec2<f32>(textureDimensions(panorama, 0));
  let texel_angle = 2.0 * PI * PI * max(1.0 / size.y, sqrt(max(1.0 - n.y * n.y, 0.0))) / (size.x * size.y);
  var sum = vec3<f32>(0.0);
  var total = 0.0;
  for (var i = 0u; i < SAMPLES; i = i + 1u) {
    let phi = 2.0 * PI * f32(i) / f32(SAMPLES);
    let u = f32(reverseBits(i)) * 2.3283064365386963e-10;
    let cos_h = sqrt((1.0 - u) / (1.0 + (a2 - 1.0) * u));
    let sin_h = sqrt(max(1.0 - cos_h * cos_h, 0.0));
    let h = normalize(tangent * (sin_h * cos(phi)) + bitangent * (sin_h * sin(phi)) + n * cos_h);
    let l = normalize(2.0 * dot(n, h) * h - n);
    let weight = max(0.0, dot(n, l));
    if (weight <= 0.0) {
      continue;
    }
    let d = cos_h * cos_h * (a2 - 1.0) + 1.0;
    let pdf = a2 / max(1e-7, 4.0 * PI * d * d);
    let lod = max(0.0, 0.5 * log2(1.0 / max(1e-7, f32(SAMPLES) * pdf * texel_angle)));
    sum = sum + textureSampleLevel(panorama, panorama_sampler, lat_long(l), lod).rgb * weight;
    total = total + weight;
  }
  return sum / max(total, 0.0001);
}

@compute @workgroup_size(8, 8)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
  let dims = textureDimensions(level);
  if (id.x >= dims.x || id.y >= dims.y) {
    return;
  }
  let uv = (vec2<f32>(id.xy) + 0.5) / vec2<f32>(dims);
  let phi = (uv.x - 0.5) * 2.0 * PI;
  let theta = uv.y * PI;
  let ray = vec3<f32>(sin(theta) * sin(phi), -cos(theta), sin(theta) * cos(phi));
  let roughness = settings.params.x;
  var radiance: vec3<f32>;
  if (settings.params.y < 0.5) {
    radiance = mix(settings.sky.rgb, settings.ground.rgb, ray.y * 0.5 + 0.5) *
               (1.0 + 1.2 * max(ray.y, 0.0) + max(ray.z, 0.0));
  } else if (roughness < 0.001) {
    radiance = textureSampleLevel(panorama, panorama_sampler, lat_long(ray), 0.0).rgb;
  } else {
    radiance = prefiltered(ray, roughness);
  }
  let blur = 0.018 + 0.72 * roughness * roughness;
  for (var i = 0; i < 6; i = i + 1) {
    let panel = settings.panels[i];
    if (panel.forward.w < 0.5) {
      continue;
    }
    let facing = dot(ray, panel.forward.xyz);
    if (facing <= 0.0) {
      continue;
    }
    let xy = abs(vec2<f32>(dot(ray, panel.right.xyz), dot(ray, panel.down.xyz))) / facing;
    let half_size = vec2<f32>(panel.right.w, panel.down.w);
    let coverage = smoothstep(vec2<f32>(0.0), vec2<f32>(1.0), (half_size + blur - xy) / (2.0 * blur));
    let spread = half_size / (half_size + blur);
    radiance = radiance + panel.radiance.rgb * coverage.x * coverage.y * sqrt(spread.x * spread.y);
  }
  textureStore(level, vec2<i32>(id.xy), vec4<f32>(min(radiance, vec3<f32>(65504.0)), 1.0));
}
