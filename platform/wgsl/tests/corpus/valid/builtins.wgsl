// verdict: valid
// Built-in functions, conversions and assignments, one block per group, all
// reached from the entry point so that every one is translated.
struct Item { pos: vec3f, id: u32 }
struct Bag { items: array<Item, 4>, n: u32 }
var<private> rng: u32;
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
fn make() -> Item { return Item(vec3f(1), 2u); }
fn use_item(it: Item) -> f32 { return it.pos.x + f32(it.id); }
fn nothing() { return; }
fn tex(uv: vec2f) -> vec4f { return textureSample(t, s, uv); }
@fragment fn fs(@location(0) uv: vec2f, @location(1) @interpolate(flat) k: i32) -> @location(0) vec4f {
  let x = uv.x; var v = vec3f(uv, 1.0); var m = mat3x3f(); let i = u32(k) % 3u;
  {
    let uv2 = uv * 2.0; let y = uv2.y;
  }
  {
    let a = vec4(v.xyz, 1); let b = array<vec4f, 2>(); let c = mat4x4f();
  }
  {
    let a = vec2(1, 2) * 2.5; let b = make().pos.x + use_item(make());
  }
  {
    v.x = 1.0; v *= 2.0; m *= mat3x3f(); v = -v; let b = !true;
  }
  {
    let a = 0xFFu + 0x7fffffffu; let b = 0x7fffffff; let c = f32(u32(x));
  }
  {
    rng = rng * 1103515245u + 12345u; let r = f32(rng >> 16u);
  }
  {
    var bag: Bag; bag.items[i].pos.x = 1.0; bag.n = 1u; let q = bag.items[0].pos;
  }
  {
    let a = array<i32, 3>(1, 2, 3)[i]; let w = v.zyx.x; let yes = any(v > vec3f(0));
  }
  {
    let a = max(vec3(1.0), vec3f(0.5)); let b = clamp(v, vec3(0), vec3(1)); let c = sqrt(2); let d = pow(x, 2);
  }
  {
    let a = select(vec2f(0), vec2f(1), uv < vec2f(0)); let b = u32(round(x)); let c = vec2<i32>(vec2f(1.5)); let d = bool(1);
  }
  {
    for (var j = 0; j < 10; j += 2) { if (j == 4) { continue; } else if (j > 7) { break; } else { v.y += 1.0; } }
  }
  {
    switch i { case 1u, 2u: { nothing(); } default: { } }
  }
  {
    let c0 = tex(uv); let c1 = textureSample(t, s, uv * 0.5);
  }
  {
    let e = exp(1.0); let l = log(2.0); let f = floor(-1.5); let g = ceil(1.2); let h = trunc(-1.7); let sg = sign(-2.0);
  }
  {
    let a = abs(-3); let b = min(1u, 2u); let c = max(-1, 2); let d = clamp(5, 0, 3);
  }
  {
    var arr: array<f32, 4>; for (var j = 0u; j < 4u; j++) { arr[j] = f32(j); } let total = arr[0] + arr[3];
  }
  {
    let a = degrees(1.0) + radians(90.0) + tan(0.5) + asin(0.5) + acos(0.5) + atan(1.0) + sinh(1.0) + cosh(1.0) + tanh(1.0);
  }
  {
    let a = fma(1.0, 2.0, 3.0); let b = distance(uv, vec2f(0)); let c = normalize(v) * length(v) + faceForward(v, v, v) + refract(v, v, 0.5);
  }
  {
    let a = transpose(mat2x3f()) ; let b = determinant(mat3x3f()); let c = mat2x2f(uv, uv) * uv;
  }
  {
    let a = countOneBits(7u) + reverseBits(1u) + firstLeadingBit(8u) + firstTrailingBit(8u) + extractBits(255u, 1u, 3u) + insertBits(0u, 7u, 4u, 3u);
  }
  {
    let a = pack2x16float(uv); let b = unpack2x16float(a); let c = pack4x8snorm(vec4f(0.5)); let d = unpack4x8snorm(c);
  }
  {
    let a = bitcast<vec2<u32>>(uv); let b = bitcast<f32>(1u); let c = bitcast<i32>(x);
  }
  {
    let a = 1 - 2; let b = -1i; let c = 3u * 2; let d = 10 / 3 * 3.0;
  }
  {
    var p = 0; loop { p++; if (p >= 3) { break; } } while (p < 10) { p += 3; }
  }
  {
    let h = vec3<bool>(true); let hh = select(vec3f(0), vec3f(1), h); let q = all(h) && any(!h);
  }
  {
    const K = 3; let a = array<f32, K>(1.0, 2.0, 3.0); let b = a[K - 1];
  }
  {
    let a = vec4f(1, 2, 3, 4).wzyx; let b = vec4f(uv.xy, uv.yx).rgba.bgra; let c = vec2f(1).xxyy;
  }
  {
    var z = 0.0; z += 1; z -= 1.0; z *= 2; z /= 3.0; var iz = 1; iz %= 3; iz <<= 2u; iz >>= 1u; iz |= 1; iz &= 7; iz ^= 2;
  }
  return vec4f(0);
}
