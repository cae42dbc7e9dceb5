// Particles placed from the scene clock by a closed formula: each loops
// through its life, staggered by its phase, as a soft camera-facing dot.
#import render3d::view
#import render3d::mesh
#import embedded://tessarine/scene/common.wesl

struct Particles {
  params: vec4<f32>,   // time, lifetime, size, emissive
  gravity: vec4<f32>,  // xyz, fade
  blend: vec4<f32>,    // additive
}
@group(2) @binding(0) var<uniform> particles: Particles;

struct ParticleOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) corner: vec2<f32>,
  @location(1) color: vec3<f32>,
  @location(2) life: f32,
}

@vertex
fn vs(@location(0) position: vec3<f32>, @location(1) velocity: vec3<f32>, @location(2) corner: vec2<f32>,
      @location(3) extra: vec4<f32>, @location(4) color: vec4<f32>) -> ParticleOut {
  let lifetime = particles.params.y;
  let life = fract(particles.params.x / lifetime + extra.x);
  let age = life * lifetime;
  let local = position + velocity * age + particles.gravity.xyz * (0.5 * age * age);
  let world = (object.model * vec4<f32>(local, 1.0)).xyz;
  let offset = corner * 0.5 * particles.params.z;
  var out: ParticleOut;
  out.clip = view.view_proj * vec4<f32>(world + scene_right() * offset.x + scene_up() * offset.y, 1.0);
  out.corner = corner;
  out.color = color.rgb;
  out.life = life;
  return out;
}

@fragment
fn fs(in: ParticleOut) -> @location(0) vec4<f32> {
  let r = length(in.corner);
  if (r > 1.0) {
    discard;
  }
  var a = 1.0 - scene_smoothstep(0.0, 1.0, r);
  if (particles.gravity.w > 0.5) {
    a = a * scene_smoothstep(0.0, 0.2, in.life) * (1.0 - scene_smoothstep(0.8, 1.0, in.life));
  }
  let colour = scene_linear(in.color) * particles.params.w;
  if (particles.blend.x > 0.5) {
    return scene_out(colour * a, 0.0);
  }
  // Straight alpha over what lies behind, through the premultiplied blend.
  return scene_out(colour * a, a);
}
