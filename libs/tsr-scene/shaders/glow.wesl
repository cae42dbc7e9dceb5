// Camera-facing soft sprites (wisps, station glows, planet and moon halos)
// whose coverage is the glow atlas's alpha.
#import render3d::view
#import render3d::mesh
#import embedded://tessarine/scene/common.wesl

struct Glow {
  unused: vec4<f32>,
}
@group(2) @binding(0) var<uniform> glow: Glow;
@group(2) @binding(1) var atlas: texture_2d<f32>;
@group(2) @binding(2) var atlas_sampler: sampler;

struct GlowOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) atlas_position: vec2<f32>,
  @location(1) color: vec4<f32>,
}

@vertex
fn vs(@location(0) position: vec3<f32>, @location(2) offset: vec2<f32>, @location(3) atlas_position: vec4<f32>,
      @location(4) color: vec4<f32>) -> GlowOut {
  let world = (object.model * vec4<f32>(position, 1.0)).xyz;
  var out: GlowOut;
  out.clip = view.view_proj * vec4<f32>(world + scene_right() * offset.x + scene_up() * offset.y, 1.0);
  out.atlas_position = atlas_position.xy;
  out.color = color;
  return out;
}

@fragment
fn fs(in: GlowOut) -> @location(0) vec4<f32> {
  let coverage = textureSample(atlas, atlas_sampler, in.atlas_position).a;
  return scene_out(scene_linear(in.color.rgb * in.color.a * coverage), 0.0);
}
