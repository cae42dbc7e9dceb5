// The standard material's physically based lighting and its maps, drawn on
// lavapipe and compared with the same model evaluated on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "draw_fixture.hpp"

namespace {

using namespace render3d_test;

// Compares drawn pixels with a double-precision copy of the lighting model. expect_row() draws a
// quad for each Case under one ambient and one directional light, reads the picture back and
// compares each quad's centre with what shade() gives for the matching Surface. A Case therefore
// states its material twice, and a property set on one side must be set on the other. The
// remaining tests check transmission, highlights, vertex colours and layers against values worked
// out in place or against plain thresholds.
class DrawLighting : public DrawFixture {};

const double kPi = 3.14159265358979;
// About 0.001, since 1.2 * 2^9.7 is roughly 998. It scales light intensities to picture values, so
// 2000 lux becomes about 2.0.
const double kExposure = 1.0 / (1.2 * std::pow(2.0, 9.7));

// Serves for directions and for linear colours: multiplying two of them goes component by
// component, as for colours, and dot() is for directions. norm() needs a vector that is not zero.
struct V3 {
  double x = 0, y = 0, z = 0;
  V3 operator+(V3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator-(V3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator*(double s) const { return {x * s, y * s, z * s}; }
  V3 operator*(V3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  double dot(V3 o) const { return x * o.x + y * o.y + z * o.z; }
  V3 norm() const { return *this * (1 / std::sqrt(dot(*this))); }
};

// Approximates the specular response to uniform surrounding light without a lookup table. The
// result is a scale and a bias, used as f0 * [0] + [1]. The two sum to 1 - 0.55 * pr whatever nv
// is, because a004 cancels out, which gives 0.45 at roughness 1.
std::array<double, 2> env_brdf(double pr, double nv) {
  const double c0[4] = {-1.0, -0.0275, -0.572, 0.022}, c1[4] = {1.0, 0.0425, 1.04, -0.04};
  double r[4];
  for (int i = 0; i < 4; ++i) r[i] = pr * c0[i] + c1[i];
  const double a004 = std::min(r[0] * r[0], std::exp2(-9.28 * nv)) * r[0] + r[1];
  return {-1.04 * a004 + r[2], 1.04 * a004 + r[3]};
}

// The CPU side's description of a material, with colours already linear. Tests fill it by
// position, so the order of the fields matters.
struct Surface {
  V3 base;
  double metallic = 0, roughness = 0.5, reflectance = 0.5, occlusion = 1;
  // In world space. It need not have unit length, as shade() normalises it.
  V3 normal{0, 0, 1};
  V3 emissive{};
  double clearcoat = 0, clearcoat_roughness = 0.5;
  double anisotropy = 0;  // along +x, the rectangle's tangent
  double transmission = 0;
};

// The lit colour (linear) of a surface seen along `v` (towards the eye)
// under ambient light `ambient` (already exposed) and one directional light
// of illuminance `lux` arriving from `l` (towards the light).
V3 shade(const Surface& s, V3 v, V3 l, double lux, double ambient) {
  const V3 n = s.normal.norm();
  // The floor keeps the highlight from shrinking to a point. The given roughness is squared for
  // the lobe and squared again for a2, so 0.5 gives a = 0.25 and a2 = 0.0625.
  const double pr = std::clamp(s.roughness, 0.089, 1.0), a = pr * pr, a2 = a * a;
  // A full metal has no diffuse colour at all, and its base colour goes into f0 below instead.
  const V3 diffuse_colour = s.base * (1 - s.metallic);
  // The transmitted share is taken from the lit side here and handed to the far side in the branch
  // for light from behind.
  const V3 diffuse = diffuse_colour * (1 - s.transmission);
  // A reflectance of 0.5 gives the usual 0.04, and 1.0 gives 0.16.
  const double dielectric = 0.16 * s.reflectance * s.reflectance * (1 - s.metallic);
  const V3 f0 = V3{dielectric, dielectric, dielectric} + s.base * s.metallic;
  // The floor keeps the divisions in the visibility terms finite at grazing angles.
  const double nv = std::max(n.dot(v), 0.0001);
  const auto ab = env_brdf(pr, nv), abd = env_brdf(1.0, nv);
  // Gives back the energy that a single-bounce lobe loses on rough surfaces. At roughness 1 the
  // factor is 1 + 1.22 * f0, so it hardly matters for dielectrics and strongly lifts bright
  // metals.
  const V3 energy = V3{1, 1, 1} + f0 * (1 / (ab[0] + ab[1]) - 1);
  const double cpr = std::clamp(s.clearcoat_roughness, 0.089, 1.0), ca = cpr * cpr, ca2 = ca * ca;
  V3 amb = diffuse * (abd[0] + abd[1]) + f0 * ab[0] + V3{ab[1], ab[1], ab[1]};
  if (s.clearcoat > 0) {
    // The coat reflects 4 percent seen head-on and all light at grazing angles, scaled by its
    // strength. What it reflects is taken from the layers underneath.
    const double fc = (0.04 + 0.96 * std::pow(1 - nv, 5)) * s.clearcoat;
    const auto abc = env_brdf(cpr, nv);
    const double coat = (0.04 * abc[0] + abc[1]) * s.clearcoat;
    amb = amb * (1 - fc) + V3{coat, coat, coat};
  }
  // Occlusion dims the ambient part alone, so the directional light below is added without it.
  V3 out = amb * (ambient * s.occlusion);
  const double nl_signed = n.dot(l);
  if (nl_signed < 0) {
    // Light from behind contributes just the transmitted diffuse share, with no highlight. At
    // exactly zero, light along the surface, neither branch adds anything.
    out = out + diffuse_colour * s.transmission * (lux * kExposure * -nl_signed / kPi);
  } else if (nl_signed > 0) {
    const double nl = std::min(nl_signed, 1.0);
    const V3 h = (l + v).norm();
    const double nh = std::clamp(n.dot(h), 0.0, 1.0), lh = std::clamp(l.dot(h), 0.0, 1.0);
    double d = 0, vis = 0;
    if (s.anisotropy != 0) {
      // Strength stretches the lobe along the tangent and narrows it across. Roughness 0.7 and
      // strength 0.7 give a = 0.49, at = 0.833 and ab2 = 0.147.
      const double at = std::max(a * (1 + s.anisotropy), 0.001),
                   ab2 = std::max(a * (1 - s.anisotropy), 0.001);
      // The tangent frame is fixed to the world axes, so this branch holds for unrotated
      // rectangles facing +z.
      const V3 t{1, 0, 0}, b{0, 1, 0};
      const double th = t.dot(h), bh = b.dot(h);
      const double q = th * th / (at * at) + bh * bh / (ab2 * ab2) + nh * nh;
      // With at equal to ab2 this becomes the isotropic distribution of the other branch.
      d = 1 / (kPi * at * ab2 * q * q);
      const double lv =
          std::sqrt(std::pow(at * t.dot(v), 2) + std::pow(ab2 * b.dot(v), 2) + nv * nv);
      const double ll =
          std::sqrt(std::pow(at * t.dot(l), 2) + std::pow(ab2 * b.dot(l), 2) + nl * nl);
      // Like the isotropic form, this already contains the division by 4 * nl * nv, so the
      // specular product below must not divide again.
      vis = 0.5 / (nl * lv + nv * ll);
    } else {
      const double k = nh * nh * (a2 - 1) + 1;
      d = a2 / (kPi * k * k);
      vis =
          0.5 / (nl * std::sqrt(nv * nv * (1 - a2) + a2) + nv * std::sqrt(nl * nl * (1 - a2) + a2));
    }
    // Comes out as 1 unless f0 averages below about 0.02: for 0.04 the sum 0.12 * 16.5 is 1.98,
    // which is clamped. Very low reflectance thus fades out at grazing angles too.
    const double f90 = std::clamp((f0.x + f0.y + f0.z) * 50 * 0.33, 0.0, 1.0);
    const double w = std::pow(1 - lh, 5);
    const V3 f = f0 + (V3{f90, f90, f90} - f0) * w;
    const V3 spec = f * energy * (d * vis);
    // The diffuse term depends on roughness: fd90 above 1 brightens the edges of rough surfaces,
    // and below 1 it darkens those of smooth ones.
    const double fd90 = 0.5 + 2 * a * lh * lh;
    const double fd =
        (1 + (fd90 - 1) * std::pow(1 - nl, 5)) * (1 + (fd90 - 1) * std::pow(1 - nv, 5)) / kPi;
    V3 lobe = diffuse * fd + spec;
    if (s.clearcoat > 0) {
      const double ck = nh * nh * (ca2 - 1) + 1;
      const double cd = ca2 / (kPi * ck * ck), cv = 0.25 / std::max(lh * lh, 0.0001);
      const double fc = (0.04 + 0.96 * w) * s.clearcoat;
      // The base highlight is weakened twice by the coat and the diffuse part once. The coat's own
      // lobe is white, whatever the base colour.
      lobe = (diffuse * fd + spec * (1 - fc)) * (1 - fc) + V3{1, 1, 1} * (cd * cv * fc);
    }
    out = out + lobe * (lux * kExposure * nl);
  }
  // Emission is added as it is, without exposure, so an emissive value of 1 is already full white.
  return out + s.emissive;
}

struct Case {
  const char* name;
  StandardMaterial material;
  Surface reference;
};

StandardMaterial lit(Color base, float metallic, float roughness, float reflectance = 0.5f) {
  StandardMaterial m;
  m.base_color = base;
  m.metallic = metallic;
  m.perceptual_roughness = roughness;
  m.reflectance = reflectance;
  return m;
}

// A row of quads facing the camera, each compared at its centre with the
// CPU model (the eye direction taken from the quad's centre).
void expect_row(DrawFixture& f, const std::vector<Case>& cases, const char* picture,
                const std::vector<Handle<Mesh>>& meshes = {}, V3 towards_light = {0.6, 0.0, 1.0}) {
  // Each quad gets 40 pixels for 2 world units, which is 20 pixels a unit.
  const auto w = static_cast<std::uint32_t>(cases.size() * 40);
  const gpu::Texture t = f.target(w, 40);
  f.camera(t, Projection{OrthographicProjection{2, 1, 0.1f, 100}}, Transform::from_xyz(0, 0, 10));
  // After exposure these are about 2.0 and 0.4, enough to light the quads without clipping them.
  const double lux = 2000, ambient = 400;
  f.app.world().insert_resource(AmbientLight{Color{}, static_cast<float>(ambient)});
  const V3 l = towards_light.norm();
  // The light travels along -l.
  f.app.world().spawn(
      DirectionalLight{Color{}, static_cast<float>(lux), false},
      Transform::from_xyz(static_cast<float>(l.x), static_cast<float>(l.y), static_cast<float>(l.z))
          .looking_at({0, 0, 0}));
  // Centres the row on the origin: three cases sit at x = -2, 0 and 2.
  const float left = -static_cast<float>(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A case without a mesh of its own gets a plain quad. At 1.6 units wide it leaves a gap of 0.4
    // to its neighbour.
    const auto m = i < meshes.size() ? meshes[i] : f.mesh(Mesh::rectangle(1.6f, 1.6f));
    f.object(m, f.material(cases[i].material),
             Transform::from_xyz(left + 1 + 2 * static_cast<float>(i), 0, 0));
  }
  f.app.update();
  const auto p = DrawFixture::pic(f.read(t, picture));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const double x = left + 1 + 2 * static_cast<double>(i);
    // Points to the camera's position even though the projection is orthographic, so the eye
    // direction differs from quad to quad.
    const V3 v = (V3{0, 0, 10} - V3{x, 0, 0}).norm();
    const V3 want = shade(cases[i].reference, v, l, lux, ambient * kExposure);
    // A clipped channel would match any brighter result as well and so hide an error.
    EXPECT_LT(std::max({want.x, want.y, want.z}), 0.95)
        << cases[i].name << ": the case must not saturate to be a test";
    // The quad's centre column, for example 60 for the second case. A few pixels around it are
    // compared, far from the quad's edges.
    const int cx = static_cast<int>(i) * 40 + 20;
    const auto r = region(p, cx - 2, 18, cx + 2, 22);
    // The model works in linear light, so its result is encoded before it is compared with the
    // picture's bytes, with a tolerance of 3.
    const std::array<int, 4> rgba{static_cast<int>(std::lround(encode(want.x))),
                                  static_cast<int>(std::lround(encode(want.y))),
                                  static_cast<int>(std::lround(encode(want.z))), 255};
    EXPECT_TRUE(r.all_near(rgba, 3)) << cases[i].name << ": " << r.describe() << " want " << rgba[0]
                                     << " " << rgba[1] << " " << rgba[2];
  }
}

TEST_F(DrawLighting, StandardMaterialMatchesThePhysicallyBasedModel) {
  const Color grey{0.6f, 0.6f, 0.6f, 1}, red{0.9f, 0.2f, 0.1f, 1}, dark{0.1f, 0.1f, 0.1f, 1};
  // Properties beyond those lit() takes are set by hand on the material and again on its
  // reference, with the same values.
  StandardMaterial coated = lit(red, 0, 0.9f);
  coated.clearcoat = 1;
  coated.clearcoat_perceptual_roughness = 0.6f;
  Surface coated_reference{{0.9, 0.2, 0.1}, 0, 0.9};
  coated_reference.clearcoat = 1;
  coated_reference.clearcoat_roughness = 0.6;
  StandardMaterial translucent = lit(grey, 0, 0.9f);
  translucent.diffuse_transmission = 0.5f;
  Surface translucent_reference{{0.6, 0.6, 0.6}, 0, 0.9};
  translucent_reference.transmission = 0.5;
  // One case draws roughness 0 and expects the result for 0.089, which checks that the renderer
  // applies the same floor as shade().
  expect_row(
      *this,
      {Case{"rough dielectric", lit(grey, 0, 0.9f), Surface{{0.6, 0.6, 0.6}, 0, 0.9}},
       Case{"smooth dielectric", lit(grey, 0, 0.3f), Surface{{0.6, 0.6, 0.6}, 0, 0.3}},
       Case{"smooth red metal", lit(red, 1, 0.3f), Surface{{0.9, 0.2, 0.1}, 1, 0.3}},
       Case{"rough red metal", lit(red, 1, 0.8f), Surface{{0.9, 0.2, 0.1}, 1, 0.8}},
       Case{"half metallic", lit(red, 0.5f, 0.5f), Surface{{0.9, 0.2, 0.1}, 0.5, 0.5}},
       Case{"high reflectance", lit(dark, 0, 0.35f, 1.0f), Surface{{0.1, 0.1, 0.1}, 0, 0.35, 1.0}},
       Case{"roughness below the floor", lit(grey, 0, 0.0f), Surface{{0.6, 0.6, 0.6}, 0, 0.089}},
       Case{"clear coat", coated, coated_reference},
       Case{"diffuse transmission, lit in front", translucent, translucent_reference}},
      "render3d_pbr_row");
}

TEST_F(DrawLighting, MaterialMapsFeedTheModel) {
  const Color grey{0.6f, 0.6f, 0.6f, 1};
  // A single texel gives the same value at any coordinate, so filtering and texture mapping cannot
  // affect these cases.
  auto texture = [&](std::array<std::uint8_t, 4> texel, bool srgb) {
    return image(Image::from_rgba8(1, 1, {texel[0], texel[1], texel[2], texel[3]}, srgb));
  };
  // Metallic in blue, roughness in green, both times the material's factors.
  StandardMaterial mr = lit(grey, 1, 1);
  // Green 77 gives a roughness of 77/255 = 0.302 and blue 255 a metallic of 1, as both factors are
  // 1. The texture is linear because it holds data and not colour.
  mr.metallic_roughness_texture = texture({0, 77, 255, 255}, false);
  // Occlusion in red scales the ambient light only.
  StandardMaterial occluded = lit(grey, 0, 0.9f);
  occluded.occlusion_texture = texture({128, 0, 0, 255}, false);
  // Emissive map (sRGB) times the emissive colour.
  StandardMaterial glowing = lit(Color{0, 0, 0, 1}, 0, 0.9f);
  glowing.emissive = Color{1, 1, 1, 1};
  // Decoded from sRGB, 128 is about 0.216 and not 0.502, so reading the map as linear would show
  // clearly.
  glowing.emissive_texture = texture({128, 128, 128, 255}, true);
  // A tangent-space normal leaning towards +x (tangents follow u, along +x).
  StandardMaterial bumped = lit(grey, 0, 0.6f);
  // The texel decodes to about (0.498, 0.004, 0.867), a tilt of some 30 degrees. An sRGB decode
  // would bend it differently.
  bumped.normal_map_texture = texture({191, 128, 238, 255}, false);
  // The base colour map (sRGB) times the base colour.
  StandardMaterial based = lit(Color{1, 1, 1, 1}, 0, 0.9f);
  based.base_color_texture = texture({188, 128, 64, 255}, true);
  Mesh tangents = Mesh::rectangle(1.6f, 1.6f);
  // The normal map and the anisotropy both need a tangent direction, which the plain rectangle is
  // not given here.
  ASSERT_TRUE(tangents.generate_tangents());
  const auto plain = mesh(Mesh::rectangle(1.6f, 1.6f));
  const auto with_tangents = mesh(tangents);
  // Stretched along the tangent (+x).
  StandardMaterial brushed = lit(Color{0.3f, 0.3f, 0.3f, 1}, 1, 0.7f);
  brushed.anisotropy_strength = 0.7f;
  Surface brushed_reference{{0.3, 0.3, 0.3}, 1, 0.7};
  brushed_reference.anisotropy = 0.7;
  const double occlusion = 128.0 / 255, linear128 = 0.2158605;
  auto decode = [](double v) { return v / 255 * 2 - 1; };
  const V3 bent{decode(191), decode(128), decode(238)};
  // This is the upper branch of the sRGB curve, valid for bytes above 10. The smallest one used is
  // 64.
  auto srgb = [](double c) { return std::pow((c / 255 + 0.055) / 1.055, 2.4); };
  // The meshes are matched to the cases by position, so the fourth and sixth entries are the ones
  // with tangents.
  expect_row(
      *this,
      {Case{"metallic-roughness map", mr, Surface{{0.6, 0.6, 0.6}, 1, 77.0 / 255}},
       Case{"occlusion map", occluded, Surface{{0.6, 0.6, 0.6}, 0, 0.9, 0.5, occlusion}},
       Case{"emissive map", glowing,
            Surface{{0, 0, 0}, 0, 0.9, 0.5, 1, {0, 0, 1}, {linear128, linear128, linear128}}},
       Case{"normal map", bumped, Surface{{0.6, 0.6, 0.6}, 0, 0.6, 0.5, 1, bent}},
       Case{"base colour map", based, Surface{{srgb(188), srgb(128), srgb(64)}, 0, 0.9}},
       Case{"anisotropic metal", brushed, brushed_reference}},
      "render3d_pbr_maps", {plain, plain, plain, with_tangents, plain, with_tangents});
}

TEST_F(DrawLighting, DiffuseTransmissionLetsLightThroughFromBehind) {
  const Color grey{0.6f, 0.6f, 0.6f, 1};
  StandardMaterial half = lit(grey, 0, 0.9f), full = lit(grey, 0, 0.9f);
  half.diffuse_transmission = 0.5f;
  full.diffuse_transmission = 1.0f;
  Surface half_reference{{0.6, 0.6, 0.6}, 0, 0.9}, full_reference{{0.6, 0.6, 0.6}, 0, 0.9};
  half_reference.transmission = 0.5;
  full_reference.transmission = 1.0;
  // A negative z puts the light behind the quads. The opaque one keeps its ambient light alone,
  // while full transmission adds 0.6 * 2.0 * 0.958 / pi, about 0.37.
  expect_row(
      *this,
      {Case{"opaque", lit(grey, 0, 0.9f), Surface{{0.6, 0.6, 0.6}, 0, 0.9}},
       Case{"half through", half, half_reference}, Case{"all through", full, full_reference}},
      "render3d_pbr_backlit", {}, {0.3, 0.0, -1.0});
}

TEST_F(DrawLighting, SpecularTransmissionShowsWhatIsBehindThroughTheVolume) {
  // Without ambient light the quads add nothing of their own, so what is seen is the backdrop
  // alone.
  app.world().insert_resource(AmbientLight{Color{}, 0});
  // A white backdrop behind three transmissive quads, no lights; drawn
  // plainly, into an HDR picture and multisampled.
  object(mesh(Mesh::rectangle(6, 2)), material(unlit(Color{})), Transform::from_xyz(0, 0, -2));
  struct Case {
    const char* name;
    Color base;
    float transmission, thickness;
    std::optional<Color> attenuation;
    std::array<double, 3> through;  // the backdrop's share that reaches the eye, before reflection
  };
  // The attenuation colour is what remains after one attenuation distance. Thickness 2 at distance
  // 1 squares it: 0.5 becomes 0.25 and 0.25 becomes 0.0625.
  const std::vector<Case> cases{
      {"clear", Color{1, 1, 1, 1}, 1, 0, std::nullopt, {1, 1, 1}},
      {"attenuated over its thickness",
       Color{1, 1, 1, 1},
       1,
       2,
       Color{1, 0.5f, 0.25f, 1},
       {1, 0.25, 0.0625}},
      {"half transmissive red", Color{1, 0, 0, 1}, 0.5f, 0, std::nullopt, {0.5, 0, 0}}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    StandardMaterial m = lit(cases[i].base, 0, 0.9f);
    m.specular_transmission = cases[i].transmission;
    m.thickness = cases[i].thickness;
    m.ior = 1.0f;  // no bending: the backdrop straight behind
    if (cases[i].attenuation) {
      m.attenuation_color = *cases[i].attenuation;
      m.attenuation_distance = 1;
    }
    object(mesh(Mesh::rectangle(1.6f, 1.6f)), material(m),
           Transform::from_xyz(-2 + 2 * static_cast<float>(i), 0, 0));
  }
  Camera3d hdr, msaa;
  hdr.hdr = true;
  msaa.msaa_samples = 4;
  for (const auto& [name, settings] :
       {std::pair{"plain", Camera3d{}}, std::pair{"hdr", hdr}, std::pair{"msaa", msaa}}) {
    // Each variant gets its own target and camera, and the camera is removed after reading so that
    // it does not draw again in the next round.
    const gpu::Texture t = target(120, 40);
    const Entity cam =
        ortho_camera(t, 2, {0, 0, 0, 1}, settings);  // 6 x 2 world units: 20 px a unit
    app.update();
    const auto p = pic(read(t, std::string("render3d_transmission_") + name));
    app.world().despawn(cam);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const double x = -2 + 2 * static_cast<double>(i);
      const V3 v = (V3{0, 0, 10} - V3{x, 0, 0}).norm();
      // The quads face +z, so the cosine between normal and eye is simply v.z.
      const auto ab = env_brdf(0.9, v.z);
      // The share the surface reflects, from the 0.04 of the default reflectance. It is lost to
      // the transmitted light even though nothing is there to be reflected.
      const double reflected = 0.04 * ab[0] + ab[1];
      std::array<int, 4> want{255, 255, 255, 255};
      for (std::size_t c = 0; c < 3; ++c)
        want[c] = static_cast<int>(std::lround(encode(cases[i].through[c] * (1 - reflected))));
      const int cx = static_cast<int>(i) * 40 + 20;
      const auto r = region(p, cx - 2, 18, cx + 2, 22);
      EXPECT_TRUE(r.all_near(want, 3)) << name << ", " << cases[i].name << ": " << r.describe()
                                       << " want " << want[0] << " " << want[1] << " " << want[2];
    }
  }
}

TEST_F(DrawLighting, TransmissionOnATargetThatCannotBeCopiedSaysSoOnce) {
  std::vector<std::string> warnings;
  // Keeps the text of warnings alone, so messages of other levels do not disturb the count below.
  ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
    if (r.level == ecs::log::Level::Warn) warnings.emplace_back(r.message);
  });
  gpu::TextureDescriptor d;
  d.label = "render3d test target without copies";
  d.size = {32, 32, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  // Leaves out the usage for copying, because transmission needs a copy of what has been drawn so
  // far.
  d.usage = gpu::TextureUsage::RenderAttachment;
  auto t = device->device.create_texture(d);
  ASSERT_TRUE(t) << t.error().message;
  ortho_camera(*t, 4);
  StandardMaterial glass = lit(Color{1, 1, 1, 1}, 0, 0.5f);
  glass.specular_transmission = 1;
  object(mesh(Mesh::rectangle(2, 2)), material(glass), Transform{});
  app.update();
  // The second frame meets the same condition again and must not repeat the warning.
  app.update();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("cannot be copied from"), std::string::npos) << warnings[0];
  EXPECT_EQ(draws(), 1u) << "the object still draws";
}

TEST_F(DrawLighting, MetalsTintTheirHighlightsAndDielectricsDoNot) {
  const gpu::Texture t = target(200, 100);
  camera(t, Projection{PerspectiveProjection{0.8f, 2, 0.1f, 100}}, Transform::from_xyz(0, 0, 6));
  // With no ambient light, any green in the picture must come from the directional light's
  // highlight.
  app.world().insert_resource(AmbientLight{Color{}, 0});
  const Color red{0.9f, 0, 0, 1};
  object(mesh(Mesh::uv_sphere(1.0f)), material(lit(red, 0, 0.3f)),
         Transform::from_xyz(-1.5f, 0, 0));
  object(mesh(Mesh::uv_sphere(1.0f)), material(lit(red, 1, 0.3f)), Transform::from_xyz(1.5f, 0, 0));
  // From behind the camera: each sphere's highlight sits near its centre.
  app.world().spawn(DirectionalLight{Color{}, 1000.0f, false},
                    Transform::from_xyz(0, 0, 1).looking_at({0, 0, 0}));
  app.update();
  const auto shot = read(t, "render3d_pbr_highlights");
  // A red dielectric's highlight is white (it carries green); a red
  // metal's takes its colour (no green at all).
  auto peak_green = [&](int x0, int x1) {
    // Takes the brightest green in a range of columns. The pixels are four bytes each, with green
    // second.
    int best = 0;
    for (std::uint32_t y = 0; y < shot.height; ++y)
      for (int x = x0; x < x1; ++x)
        best = std::max<int>(best,
                             shot.rgba[(y * shot.width + static_cast<std::uint32_t>(x)) * 4 + 1]);
    return best;
  };
  // The spheres lie in separate halves of the picture. The base colour has no green, so the
  // dielectric gets it from its neutral f0, while the metal's f0 is the base colour itself.
  EXPECT_GT(peak_green(0, 100), 100);
  EXPECT_LT(peak_green(100, 200), 4);
  // Away from the highlight the metal, which has no diffuse light, is the darker.
  const auto p = pic(shot);
  // The centres fall near x = 70 and x = 130, so both regions lie about 11 pixels left of their
  // centre and compare like with like.
  const auto dielectric = region(p, 57, 48, 61, 52), metal = region(p, 116, 48, 120, 52);
  EXPECT_LT(metal.mean[0] + 30, dielectric.mean[0])
      << "metal " << metal.describe() << " dielectric " << dielectric.describe();
}

TEST_F(DrawLighting, VertexColoursAndTheUvTransformApply) {
  const gpu::Texture t = target(80, 40);
  ortho_camera(t, 2);  // 4 x 2 world units: 20 px a unit
  Mesh tinted = Mesh::rectangle(1.6f, 1.6f);
  // All corners get the same colour, so interpolation cannot change it and the whole quad can be
  // compared.
  tinted.colors.assign(tinted.positions.size(), Vec4{0.5f, 1, 0.25f, 1});
  object(mesh(tinted), material(unlit(Color{})), Transform::from_xyz(-1, 0, 0));
  // Red | green, nearest; the transform maps u to 0.5 + 0.5 u: green only.
  Image img = Image::from_rgba8(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
  // Linear filtering would mix red into green near the boundary between the two texels.
  img.sampler.mag_filter = gpu::FilterMode::Nearest;
  img.sampler.min_filter = gpu::FilterMode::Nearest;
  StandardMaterial shifted = unlit(Color{});
  shifted.base_color_texture = image(std::move(img));
  // u runs from 0.5 to 1 after the transform, which covers the second texel alone.
  shifted.uv_transform = {0.5f, 0, 0, 1, 0.5f, 0};
  object(mesh(Mesh::rectangle(1.6f, 1.6f)), material(shifted), Transform::from_xyz(1, 0, 0));
  app.update();
  const auto p = pic(read(t, "render3d_vertex_colours"));
  // Vertex colours are linear, so 0.5 shows as 188 and 0.25 as 137 after encoding.
  const std::array<int, 4> want_tint{static_cast<int>(std::lround(encode(0.5))), 255,
                                     static_cast<int>(std::lround(encode(0.25))), 255};
  EXPECT_TRUE(region(p, 8, 8, 32, 32).all_near(want_tint, 2)) << region(p, 8, 8, 32, 32).describe();
  EXPECT_TRUE(region(p, 48, 8, 72, 32).all_near({0, 255, 0, 255}, 2))
      << region(p, 48, 8, 72, 32).describe();
}

}  // namespace

namespace {

// Two cameras, each with a grey square of its own on its own layer, the
// second far from the first; a light on layer 1 and a camera's own
// ambient light reach only what that camera draws.
TEST_F(DrawLighting, LightsAndACamerasAmbientLightOnlyReachTheirLayers) {
  const gpu::Texture main_target = target(32, 32), rig_target = target(32, 32);
  const Projection projection{OrthographicProjection{4, 1, 0, 100}};
  camera(main_target, projection, Transform::from_xyz(0, 0, 10));
  const Entity rig = camera(rig_target, projection, Transform::from_xyz(100, 0, 10));
  // The first camera and its square are given no layer and stay on the default one. Moving only
  // the rig's camera, square and light to layer 1 keeps the two sets apart.
  app.world().insert(rig, RenderLayers::layer(1));
  // Turns off the world's ambient light, so any brightness must come from the light under test.
  app.world().insert_resource(AmbientLight{Color{}, 0});
  const auto grey = material(lit(Color{0.5f, 0.5f, 0.5f, 1}, 0, 0.9f));
  object(mesh(Mesh::rectangle(3, 3)), grey, Transform::from_xyz(0, 0, 0));
  const Entity far = object(mesh(Mesh::rectangle(3, 3)), grey, Transform::from_xyz(100, 0, 0));
  app.world().insert(far, RenderLayers::layer(1));
  // A directional light has no distance falloff, so placing the squares 100 units apart does not
  // shield the first one. The layer alone has to do that.
  const Entity key = app.world().spawn(DirectionalLight{Color{}, 20000.0f, false},
                                       Transform::from_xyz(0, 0, 1).looking_at({0, 0, 0}));
  app.world().insert(key, RenderLayers::layer(1));
  app.update();
  const auto lit_rig = region(pic(read(rig_target, "render3d_layered_light_rig")), 12, 12, 20, 20);
  const auto dark_main = region(pic(read(main_target, "render3d_layered_light_main")), 12, 12, 20, 20);
  EXPECT_GT(lit_rig.mean[0], 60) << lit_rig.describe();
  EXPECT_LT(dark_main.mean[0], 3) << dark_main.describe();

  // The rig's light off, its own ambient light on: still only the rig's square.
  app.world().despawn(key);
  // Here the ambient light is a component on the camera, while the world's resource stays at zero
  // and governs the main camera.
  app.world().insert(rig, AmbientLight{Color{}, 900.0f});
  app.update();
  const auto ambient_rig = region(pic(read(rig_target, "render3d_camera_ambient_rig")), 12, 12, 20, 20);
  const auto ambient_main = region(pic(read(main_target, "render3d_camera_ambient_main")), 12, 12, 20, 20);
  EXPECT_GT(ambient_rig.mean[0], 30) << ambient_rig.describe();
  // The main square uses the same material, so its darkness shows that the rig's ambient light
  // stayed with the rig.
  EXPECT_LT(ambient_main.mean[0], 3) << ambient_main.describe();
}

}  // namespace
