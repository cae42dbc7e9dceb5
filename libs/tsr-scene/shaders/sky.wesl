// The sky sphere around the camera, shaded by the direction of each
// fragment: four colours mixed towards the glow, darker downwards, dithered
// against banding. It is drawn at the far end of the depth range, so a
// camera whose far plane is nearer than the sphere still sees it behind
// everything else.
#import render3d::view
#import render3d::mesh
#import embedded://tessarine/scene/common.wesl

struct Sky {
  glow: vec4<f32>,
  c0: vec4<f32>,
  c1: vec4<f32>,
  c2: vec4<f32>,
  c3: vec4<f32>,
  steps_a: vec4<f32>,
  steps_b: vec4<f32>,
}
@group(2) @binding(0) var<uniform> sky: Sky;

struct SkyOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world_position: vec3<f32>,
}

@vertex
fn vs(@location(0) position: vec3<f32>) -> SkyOut {
  let world = object.model * vec4<f32>(position, 1.0);
  var out: SkyOut;
  out.clip = view.view_proj * world;
  out.clip.z = out.clip.w * 0.99999;
  out.world_position = world.xyz;
  return out;
}

@fragment
fn fs(@builtin(position) frag: vec4<f32>, @location(0) world_position: vec3<f32>) -> @location(0) vec4<f32> {
  let d = normalize(world_position - view.camera_position.xyz);
  let t = dot(d, sky.glow.xyz);
  var c = sky.c0.rgb;
  c = mix(c, sky.c1.rgb, scene_smoothstep(sky.steps_a.x, sky.steps_a.y, t));
  c = mix(c, sky.c2.rgb, scene_smoothstep(sky.steps_a.z, sky.steps_a.w, t));
  c = mix(c, sky.c3.rgb, scene_smoothstep(sky.steps_b.x, sky.steps_b.y, t));
  c = c * (0.93 + 0.07 * d.y);
  let h = fract(sin(dot(frag.xy, vec2<f32>(12.9898, 78.233))) * 43758.5453);
  c = c + vec3<f32>((h - 0.5) / 160.0);
  return scene_out(scene_linear(max(c, vec3<f32>(0.0))), 1.0);
}
