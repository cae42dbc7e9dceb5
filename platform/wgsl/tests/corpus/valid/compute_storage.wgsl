// verdict: valid
// Storage buffers (read and read_write, runtime-sized), workgroup memory and
// barriers.
struct Particle {
  pos: vec2<f32>,
  vel: vec2<f32>,
};

struct Particles {
  count: u32,
  items: array<Particle>,
};

@group(0) @binding(0) var<storage, read_write> particles: Particles;
@group(0) @binding(1) var<storage, read> weights: array<f32>;
@group(0) @binding(2) var<storage, read_write> sums: array<vec4<f32>, 64>;

var<workgroup> tile: array<f32, 64>;

@compute @workgroup_size(64)
fn step(@builtin(global_invocation_id) gid: vec3<u32>,
        @builtin(local_invocation_index) li: u32,
        @builtin(workgroup_id) wid: vec3<u32>) {
  let i = gid.x;
  let n = min(particles.count, arrayLength(&particles.items));
  var value = 0.0;
  if (i < n) {
    var p = particles.items[i];
    p.vel += vec2<f32>(0.0, -9.8) * 0.016;
    p.pos += p.vel * 0.016;
    particles.items[i] = p;
    value = length(p.vel) * weights[i % arrayLength(&weights)];
  }
  tile[li] = value;
  workgroupBarrier();
  if (li == 0u) {
    var total = 0.0;
    for (var k = 0u; k < 64u; k++) {
      total += tile[k];
    }
    sums[wid.x % 64u] = vec4<f32>(total, f32(n), 0.0, 1.0);
  }
  storageBarrier();
}
