// Dust motes: one quad per mote, opened towards the camera in the vertex
// stage to the mote's size in pixels, growing as it comes close and
// swelling into a soft disc within the near zone.
#import render3d::view
#import render3d::mesh
#import embedded://tessarine/scene/common.wesl

struct Dust {
  params: vec4<f32>,  // time, twinkle, fog per unit, near zone
}
@group(2) @binding(0) var<uniform> dust: Dust;

struct DustOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) corner: vec2<f32>,
  @location(1) color: vec4<f32>,
  @location(2) blur: f32,
}

@vertex
fn vs(@location(0) position: vec3<f32>, @location(2) corner: vec2<f32>, @location(3) look: vec4<f32>,
      @location(4) color: vec4<f32>) -> DustOut {
  let world = (object.model * vec4<f32>(position, 1.0)).xyz;
  let depth = max(-(dot(view.view_z.xyz, world) + view.view_z.w), 0.001);
  let time = dust.params.x;
  let zone = dust.params.w;
  let nb = clamp((zone - depth) / zone, 0.0, 1.0);
  let height = max(view.counts.w, 1.0);
  var size = min(look.x * (1.0 + 1.12 / depth) + nb * nb * 90.0, 140.0) * (height / 810.0);
  let phase = look.y;
  let tw = 1.0 - dust.params.y * 0.7 * (0.5 - 0.5 * sin(time * (0.5 + 1.5 * phase) + 40.0 * phase));
  var alpha = tw * exp(-depth * dust.params.z) * mix(1.0, 0.18, nb);
  if (size < 1.5) {
    alpha = alpha * size / 1.5;
    size = 1.5;
  }
  let w = depth * 2.0 / (length(view.clip_y.xyz) * height);
  let offset = corner * 0.5 * size * w;
  var out: DustOut;
  out.clip = view.view_proj * vec4<f32>(world + scene_right() * offset.x + scene_up() * offset.y, 1.0);
  out.corner = corner;
  out.color = vec4<f32>(color.rgb, alpha);
  out.blur = nb;
  return out;
}

@fragment
fn fs(in: DustOut) -> @location(0) vec4<f32> {
  let r = length(in.corner);
  if (r > 1.0) {
    discard;
  }
  let core = exp(-5.0 * r * r);
  let disc = scene_smoothstep(1.0, 0.86, r) * (0.6 + 0.4 * scene_smoothstep(0.4, 0.95, r));
  let a = mix(core, 0.55 * disc, scene_smoothstep(0.0, 0.35, in.blur)) * in.color.a;
  return scene_out(scene_linear(in.color.rgb * a), 0.0);
}
