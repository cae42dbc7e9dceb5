// The route tube with marching dashes and a glow where the camera is, and
// the station rings and stems (vertex colour alpha above 0), fogged only.
#import render3d::view
#import embedded://tessarine/scene/common.wesl

struct Route {
  params: vec4<f32>,      // time, along, length, fog per unit
  look: vec4<f32>,        // glow, rest, framing
  from_color: vec4<f32>,
  to_color: vec4<f32>,
}
@group(2) @binding(0) var<uniform> route: Route;

@fragment
fn fs(@builtin(position) frag: vec4<f32>, @location(0) world_position: vec3<f32>, @location(2) uv: vec2<f32>,
      @location(4) color: vec4<f32>) -> @location(0) vec4<f32> {
  let depth = distance(view.camera_position.xyz, world_position);
  let fog = exp(-depth * route.params.w);
  if (color.a > 0.0) {
    return scene_out(scene_linear(color.rgb * color.a * fog), 0.0);
  }
  let u = uv.x;
  let s = uv.y;
  let col = mix(route.from_color.rgb, route.to_color.rgb, u);
  let dash = step(0.55, fract(s / 0.165 - route.params.x * 0.5));
  let glow = exp(-abs(s - route.params.y) / 1.2) * route.look.x;
  var a = (0.16 + 0.22 * dash + 0.95 * glow) * fog;
  let size = max(view.counts.zw, vec2<f32>(1.0));
  let ndc = frag.xy / size * 2.0 - vec2<f32>(1.0);
  let e = route.look.z;
  let inside = (1.0 - scene_smoothstep(e - 0.04, e + 0.1, abs(ndc.x))) *
               (1.0 - scene_smoothstep(e - 0.04, e + 0.1, abs(ndc.y)));
  a = a * mix(1.0, 0.3, route.look.y * inside);
  a = a * scene_smoothstep(0.0, 0.05, u) * scene_smoothstep(1.0, 0.93, u);
  return scene_out(scene_linear((col + vec3<f32>(0.35 * glow)) * a), 0.0);
}
