// The shadow catcher of a slide face: black, as opaque as the face is
// shadowed (up to the strength). It samples the directional lights' cascades
// itself, with biases small enough for things standing a few slide pixels
// above the face.
#import render3d::shadows

struct PlaneShadow {
  params: vec4<f32>,  // strength, depth bias (world units), normal bias (texels)
}
@group(2) @binding(0) var<uniform> plane_shadow: PlaneShadow;

fn plane_cascade(s: i32, p: vec3<f32>, n: vec3<f32>, to_light: vec3<f32>) -> f32 {
  let slot = view.slots[s];
  let q = p + n * (plane_shadow.params.z * slot.info.y) + to_light * plane_shadow.params.y;
  let c = slot.view_proj * vec4<f32>(q, 1.0);
  if (c.w == 0.0) {
    return 1.0;
  }
  let ndc = c.xyz / c.w;
  let uv = vec2<f32>(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || ndc.z > 1.0 || ndc.z < 0.0) {
    return 1.0;
  }
  return textureSampleCompareLevel(shadow_map, shadow_sampler, uv, i32(slot.info.x + 0.5), ndc.z);
}

fn plane_directional(index: i32, p: vec3<f32>, n: vec3<f32>, depth: f32) -> f32 {
  let light = view.lights[index];
  let count = i32(light.shadow.y + 0.5);
  let first = i32(light.shadow.x + 0.5);
  var c = 0;
  loop {
    if (c >= count) {
      break;
    }
    if (depth < view.slots[first + c].info.w) {
      break;
    }
    c = c + 1;
  }
  if (c >= count) {
    return 1.0;
  }
  let to_light = -normalize(light.direction.xyz);
  var s = plane_cascade(first + c, p, n, to_light);
  if (c + 1 < count) {
    let far = view.slots[first + c].info.w;
    let near_next = (1.0 - light.shadow.z) * far;
    if (depth >= near_next && far > near_next) {
      s = mix(s, plane_cascade(first + c + 1, p, n, to_light), (depth - near_next) / (far - near_next));
    }
  }
  return s;
}

@fragment
fn fs(@builtin(front_facing) front: bool, @location(0) world_position: vec3<f32>,
      @location(1) normal: vec3<f32>, @location(2) uv: vec2<f32>) -> @location(0) vec4<f32> {
  let z_v = dot(view.view_z.xyz, world_position) + view.view_z.w;
  var n = normalize(normal);
  if (!front) {
    n = -n;
  }
  var lit = 1.0;
  let lights = i32(view.counts.x + 0.5);
  for (var i = 0; i < lights; i = i + 1) {
    let light = view.lights[i];
    if (light.position.w < 0.5 && light.shadow.y > 0.5) {
      lit = min(lit, plane_directional(i, world_position, n, -z_v));
    }
  }
  return vec4<f32>(0.0, 0.0, 0.0, plane_shadow.params.x * (1.0 - lit));
}
