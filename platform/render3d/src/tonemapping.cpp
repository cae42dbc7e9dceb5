#include "render3d/tonemapping.hpp"

#include <algorithm>
#include <cmath>

namespace render3d {

namespace {

float luminance(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

Vec3 mul(const float m[3][3], Vec3 v) {  // row-major m
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Vec3 clamp01(Vec3 v) { return v.max(Vec3::splat(0)).min(Vec3::splat(1)); }

Vec3 reinhard_luminance(Vec3 c) {
  const float l = luminance(c);
  return l > 0 ? c * ((l / (1 + l)) / l) : c;
}

Vec3 aces_fitted(Vec3 c) {
  static const float in[3][3] = {{0.59719f, 0.35458f, 0.04823f}, {0.07600f, 0.90834f, 0.01566f}, {0.02840f, 0.13383f, 0.83777f}};
  static const float out[3][3] = {{1.60475f, -0.53108f, -0.07367f}, {-0.10208f, 1.10813f, -0.00605f}, {-0.00327f, -0.07276f, 1.07602f}};
  Vec3 v = mul(in, c);
  auto fit = [](float x) { return (x * (x + 0.0245786f) - 0.000090537f) / (x * (0.983729f * x + 0.4329510f) + 0.238081f); };
  v = {fit(v.x), fit(v.y), fit(v.z)};
  return clamp01(mul(out, v));
}

Vec3 agx(Vec3 c) {
  static const float inset[3][3] = {{0.842479062253094f, 0.0784335999999992f, 0.0792237451477643f},
                                    {0.0423282422610123f, 0.878468636469772f, 0.0791661274605434f},
                                    {0.0423756549057051f, 0.0784336f, 0.879142973793104f}};
  static const float outset[3][3] = {{1.19687900512017f, -0.0980208811401368f, -0.0990297440797205f},
                                     {-0.0528968517574562f, 1.15190312990417f, -0.0989611768448433f},
                                     {-0.0529716355144438f, -0.0980434501171241f, 1.15107367264116f}};
  const float min_ev = -12.47393f, max_ev = 4.026069f;
  Vec3 v = mul(inset, c);
  auto curve = [&](float x) {
    x = std::clamp(std::log2(std::max(x, 1e-10f)), min_ev, max_ev);
    x = (x - min_ev) / (max_ev - min_ev);
    const float x2 = x * x, x4 = x2 * x2;
    return 15.5f * x4 * x2 - 40.14f * x4 * x + 31.96f * x4 - 6.868f * x2 * x + 0.4298f * x2 + 0.1191f * x - 0.00232f;
  };
  v = mul(outset, Vec3{curve(v.x), curve(v.y), curve(v.z)});
  v = v.max(Vec3::splat(0));
  return clamp01({std::pow(v.x, 2.2f), std::pow(v.y, 2.2f), std::pow(v.z, 2.2f)});
}

Vec3 hable(Vec3 c) {
  auto h = [](float x) {
    const float a = 0.15f, b = 0.50f, cc = 0.10f, d = 0.20f, e = 0.02f, f = 0.30f;
    return ((x * (a * x + cc * b) + d * e) / (x * (a * x + b) + d * f)) - e / f;
  };
  const float white = h(11.2f);
  return clamp01(Vec3{h(c.x), h(c.y), h(c.z)} / white);
}

}  // namespace

Vec3 tonemap(Tonemapping mapper, Vec3 c) {
  c = c.max(Vec3::splat(0));
  switch (mapper) {
    case Tonemapping::None: return c;
    case Tonemapping::Reinhard: return {c.x / (1 + c.x), c.y / (1 + c.y), c.z / (1 + c.z)};
    case Tonemapping::ReinhardLuminance: return reinhard_luminance(c);
    case Tonemapping::AcesFitted: return aces_fitted(c);
    case Tonemapping::AgX: return agx(c);
    case Tonemapping::TonyMcMapface: {
      const Vec3 r{c.x / (1 + c.x), c.y / (1 + c.y), c.z / (1 + c.z)};
      return clamp01((r + reinhard_luminance(c)) * 0.5f);
    }
    case Tonemapping::BlenderFilmic: return hable(c);
    case Tonemapping::SomewhatBoringDisplayTransform: {
      const Vec3 m = reinhard_luminance(c);
      const float l = luminance(m);
      const float k = std::min(l * l * l * l, 1.0f);
      return clamp01(m * (1 - k) + Vec3::splat(l) * k);
    }
  }
  return c;
}

}  // namespace render3d
