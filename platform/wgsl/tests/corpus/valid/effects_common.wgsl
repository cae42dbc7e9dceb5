// verdict: valid
// The interface every effect module declares: the parameter block and the
// group 0 bindings. Imported by the kernels below.
struct package_common_Params {
  u: array<vec4<u32>, 4>,
  f: array<vec4<f32>, 12>,
};

@group(0) @binding(0) var<uniform> P: package_common_Params;
@group(0) @binding(1) var src: texture_2d<f32>;
@group(0) @binding(3) var out: texture_storage_2d<rgba16float, write>;

fn slot_f(i: u32) -> f32 {
  return P.f[i / 4u][i % 4u];
}

fn slot_u(i: u32) -> u32 {
  return P.u[i / 4u][i % 4u];
}

fn inside(id: vec3<u32>) -> bool {
  let size = textureDimensions(out);
  return id.x < size.x && id.y < size.y;
}

fn load_clamped(p: vec2<i32>) -> vec4<f32> {
  let size = vec2<i32>(textureDimensions(src));
  return textureLoad(src, clamp(p, vec2<i32>(0), size - vec2<i32>(1)), 0);
}
