// verdict: valid
// Vertex attributes, integer outputs between stages and instance indices.
struct VertexIn {
  @location(0) position: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) material: u32,
};

struct VertexOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) normal: vec3<f32>,
  @location(1) @interpolate(flat) material: u32,
};

struct Camera {
  view_proj: mat4x4<f32>,
  offsets: array<vec4<f32>, 8>,
};

@group(0) @binding(0) var<uniform> camera: Camera;

@vertex
fn vertex(v: VertexIn, @builtin(instance_index) instance: u32) -> VertexOut {
  var o: VertexOut;
  let offset = camera.offsets[instance % 8u].xyz;
  o.clip = camera.view_proj * vec4<f32>(v.position + offset, 1.0);
  o.normal = v.normal;
  o.material = v.material;
  return o;
}

@fragment
fn fragment(@location(0) normal: vec3<f32>, @location(1) @interpolate(flat) material: u32) -> @location(0) vec4<f32> {
  let n = normalize(normal);
  return vec4<f32>(n * 0.5 + 0.5, f32(material & 1u));
}
