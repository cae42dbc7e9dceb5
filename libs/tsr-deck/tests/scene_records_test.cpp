// The dressing's records: motions at a time, emptiness, material interning
// and the summary line; material specs from JSON and script maps; particle
// emitters from script option maps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "json_text/parse.hpp"
#include "rhai/rhai.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/scene.hpp"

namespace tsr_deck::scene {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void near(Vec3 a, Vec3 b, const std::string& what, float eps = 1e-4F) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

TEST(SceneMotions, ShortPeriodsAndTheirSigns) {
  struct Case {
    float period;
    float same_as;  // the period that must give the same factor
  };
  for (const Case c : {Case{0.0F, 0.1F}, Case{kNaN, 0.1F}, Case{-3.0F, 0.1F}, Case{0.05F, 0.1F},
                       Case{2.0F, 2.0F}}) {
    for (const float t : {0.0F, 0.013F, 0.37F, 1.9F}) {
      EXPECT_FLOAT_EQ((Pulse{0.5F, c.period, 0.2F}).factor(t),
                      (Pulse{0.5F, c.same_as, 0.2F}).factor(t))
          << "period " << c.period << " at " << t;
    }
  }
  EXPECT_EQ((Pulse{0.0F, 1.0F, 3.0F}).factor(12.3F), 1.0F) << "amount 0 holds 1";
  EXPECT_EQ(debug(Pulse{0.5F, 2.0F, 0.0F}), "Pulse { amount: 0.5, period: 2.0, phase: 0.0 }");

  const Vec3 p{1.0F, 0.0F, 0.0F};
  for (const float t : {0.02F, 0.031F, 0.3F}) {
    near((Revolve{{}, {0, 1, 0}, -0.05F, 0.0F}).position(p, t),
         (Revolve{{}, {0, 1, 0}, -0.1F, 0.0F}).position(p, t),
         "a short negative period keeps its sign");
    near((Revolve{{}, {0, 0, 0}, 1.0F, 0.0F}).position(p, t),
         (Revolve{{}, {0, 1, 0}, 1.0F, 0.0F}).position(p, t), "a zero axis turns about Y");
  }
  EXPECT_NE((Revolve{{}, {0, 1, 0}, -0.1F, 0.0F}).position(p, 0.02F).z,
            (Revolve{{}, {0, 1, 0}, 0.1F, 0.0F}).position(p, 0.02F).z)
      << "the other way";
  near((Revolve{{2, 3, 4}, {1, 1, 0}, 1.0F, 0.5F}).position({2, 3, 4}, 0.7F), {2, 3, 4},
       "the centre stays");
  const auto spun = Motion{Spin{{0, 0, 0}, 1.0F}}.rotation(0.5F);
  near(spun.rotate({1, 0, 0}), Quat::from_axis_angle({0, 1, 0}, 0.5F).rotate({1, 0, 0}),
       "spin about Y");
  EXPECT_EQ(Motion{}.rotation(7.0F), Quat::identity());
  near((Float{1.0F, 0.0F, 0.0F}).offset(0.0F),
       {0.45F * std::sin(1.1F), 0.0F, 0.35F * std::cos(2.3F)}, "bob at 0");
}

TEST(SceneMotions, TheMoonComesRoundEvery96Seconds) {
  const Orbit o{{1, 2, 3}, 1.0F, 0.5F, 4.0F};
  const struct { float a, b; } same[] = {{0.0F, 96.0F}, {-24.0F, 72.0F}, {10.0F, 106.0F}};
  for (const auto& c : same) near(o.moon_at(c.a), o.moon_at(c.b), std::to_string(c.a), 1e-3F);
  EXPECT_NEAR((o.moon_at(0.0F) - o.center).length(), 4.0F, 1e-4F);
  const Quat q{-0.58908F, -0.09809F, 0.13175F, 0.79120F};
  near(o.moon_at(0.0F), o.center + q.rotate({1, 0, 0}) * 4.0F, "the tilted plane", 1e-3F);
}

TEST(SceneDressing, EmptinessInterningAndEquality) {
  Dressing d;
  EXPECT_TRUE(d.is_empty());
  d.meshes.emplace_back();
  d.materials.emplace_back();
  d.models.push_back({"m.glb", std::nullopt, 0});
  d.shadows = 3.0F;
  EXPECT_TRUE(d.is_empty()) << "materials, meshes and models alone show nothing";
  Dressing o;
  o.orbit = Orbit{};
  EXPECT_FALSE(o.is_empty());

  Dressing m;
  material::MaterialSpec a;
  a.roughness = 0.5F;
  material::MaterialSpec b = a;
  EXPECT_EQ(m.material(a), 0U);
  EXPECT_EQ(m.material(b), 0U);
  EXPECT_EQ(m.materials.size(), 1U) << "equal specs share one entry";
  b.roughness = 0.50001F;
  EXPECT_EQ(m.material(b), 1U);

  Dressing x, y;
  x.orbit = y.orbit = Orbit{{}, kNaN, 0, 0};
  EXPECT_NE(x, y) << "a NaN makes dressings unequal";
}

TEST(SceneDressing, DescribeListsThePiecesPresent) {
  EXPECT_EQ(Dressing{}.describe({}), "scene parts [] · 0 objects · 0 lights · 0 star groups");
  Dressing d;
  d.objects.resize(3);
  d.looks.resize(3);
  d.stars.resize(5);
  d.orbit = Orbit{};
  d.meshes.resize(2);
  d.materials.resize(1);
  d.models.push_back({"a.glb", std::nullopt, 0});
  d.models.push_back({"b.glb", ModelAnimation{std::nullopt, 1.0F, true}, 0});
  d.models.push_back({"c.glb", ModelAnimation{"Walk", 1.0F, true}, 0});
  particles::Emitter e;
  e.name = "sparks";
  e.count = 40;
  d.particles.push_back(e);
  deck_model::Light shadowed;
  shadowed.shadows = true;
  d.lights = {shadowed, deck_model::Light{}};
  const std::vector<std::string> parts{"stars", "sky"};
  EXPECT_EQ(d.describe(parts),
            "scene parts [stars, sky] · 3 objects · 2 lights · 5 star groups · orbit · 2 "
            "geometries · 1 materials · "
            "models [a.glb, b.glb ▶ first clip, c.glb ▶ Walk] · particles [sparks 40] · 1 shadowed "
            "lights (shadows "
            "off)");
  d.shadows = 20.0F;
  EXPECT_TRUE(d.describe(parts).ends_with(" · 1 shadowed lights"));
}

std::expected<material::MaterialSpec, std::string> spec(std::string_view json) {
  auto v = json_text::parse(json);
  EXPECT_TRUE(v) << json;
  return material::MaterialSpec::from_json(*v);
}

TEST(MaterialSpecs, ChecksAndMessages) {
  struct Case {
    std::string json;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {R"({})", ""},
      {R"({"roughness": -0.0})", ""},
      {R"({"roughness": 5})", ""},
      {R"({"roughness": -0.5})", "material: roughness must be a number of at least 0, not -0.5"},
      {R"({"metallic": -1})", "material: metallic must be a number of at least 0, not -1"},
      {R"({"emissive": 1e39})", "material: emissive must be a number of at least 0, not inf"},
      {R"({"anisotropy-rotation": -3})", ""},
      {R"({"uv-scale": [1, 2]})", ""},
      {R"({"uv-scale": [1, 1e39]})", "material: uv-scale must be two numbers"},
      {R"({"anisotropy-rotation": 1e39})", "material: anisotropy-rotation must be a number"},
      {R"({"texture": "../x"})", R"(material: "../x" must be a path inside the assets directory)"},
      {R"({"texture": "a..b.png"})",
       R"(material: "a..b.png" must be a path inside the assets directory)"},
      {R"({"normal-map": "/x"})", R"(material: "/x" must be a path inside the assets directory)"},
      {R"({"normal-map": "/x", "texture": "../t"})",
       R"(material: "../t" must be a path inside the assets directory)"},
      {R"({"texture": "themes/spatial/wood.png"})", ""},
      {R"({"color": "  #ff0000 "})", ""},
      {R"({"color": "redd"})", R"(material: "redd" is not a colour)"},
      {R"({"fog": null})", ""},
  };
  for (const auto& c : cases) {
    const auto got = spec(c.json);
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.json << ": " << (got ? "" : got.error());
    } else {
      ASSERT_FALSE(got) << c.json;
      EXPECT_EQ(got.error(), c.error) << c.json;
    }
  }
  for (const std::string json : {R"({"colour": "#fff"})", R"({"unlit": null})", R"({"color": 3})",
                                 R"({"blend": "screen"})", R"({"uv-scale": [1]})", R"(5)"}) {
    const auto got = spec(json);
    ASSERT_FALSE(got) << json;
    EXPECT_TRUE(got.error().starts_with("material: ")) << json << ": " << got.error();
  }
  EXPECT_NE(spec(R"({"colour": "#fff"})").error().find("color"), std::string::npos)
      << "lists the expected keys";
  EXPECT_NE(spec(R"({"blend": "screen"})").error().find("premultiplied"), std::string::npos);
  const auto empty = spec("{}");
  EXPECT_FALSE(empty->unlit);
  EXPECT_FALSE(empty->double_sided);
  EXPECT_EQ(empty->fog, std::nullopt);
  const auto positional = spec(R"(["#ffffff", 2])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->emissive, 2.0F);
  const auto textures = spec(R"({"occlusion-map": "o.png", "texture": "t.png"})");
  EXPECT_EQ(textures->textures(), (std::vector<std::string_view>{"t.png", "o.png"}));
}

TEST(MaterialSpecs, ScriptMapsReadUnderscoresAsHyphens) {
  rhai::Map map;
  map.emplace("emissive_color", std::string("red"));
  map.emplace("metallic", rhai::FLOAT{kNaN});
  map.emplace("double_sided", true);
  const auto got = material::MaterialSpec::from_rhai(map);
  ASSERT_TRUE(got) << got.error();
  auto v = json_text::parse(R"({"emissive-color": "red", "double-sided": true})");
  EXPECT_EQ(*got, *material::MaterialSpec::from_json(*v)) << "NaN metallic reads as absent";
  rhai::Map both;
  both.emplace("emissive-color", std::string("red"));
  both.emplace("emissive_color", std::string("blue"));
  EXPECT_EQ(material::MaterialSpec::from_rhai(both)->emissive_color, look::parse_color("blue"));
  rhai::Map bad;
  bad.emplace("roughness", rhai::INT{-2});
  EXPECT_EQ(material::MaterialSpec::from_rhai(bad).error(),
            "material: roughness must be a number of at least 0, not -2");
}

rhai::Dynamic numbers(std::initializer_list<double> values) {
  rhai::Array a;
  for (const double v : values) a.emplace_back(static_cast<rhai::FLOAT>(v));
  return a;
}

TEST(ParticleEmitters, OptionsDefaultsAndMessages) {
  const auto plain = particles::Emitter::from_rhai("p", {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->count, 500U);
  EXPECT_EQ(plain->velocity, (Vec3{0, 0.2F, 0}));
  EXPECT_EQ(plain->lifetime, 5.0F);
  EXPECT_EQ(plain->extent, (Vec3{1, 1, 1}));
  EXPECT_TRUE(plain->fade && plain->additive && plain->colors.empty());
  EXPECT_EQ(plain->spread, 0.1F);
  EXPECT_EQ(plain->size, 0.02F);
  EXPECT_EQ(plain->emissive, 2.0F);

  struct Case {
    std::string key;
    rhai::Dynamic value;
    std::string error;
    std::uint32_t count = 500;
  };
  const Case cases[] = {
      {"count", rhai::INT{0}, "", 1},
      {"count", rhai::FLOAT{2.5F}, "", 3},
      {"count", rhai::FLOAT{1e9F}, "", 20000},
      {"count", std::string("many"), "particles: count must be a number"},
      {"centre", numbers({1, 2}), "particles: centre must be [x, y, z]"},
      {"fade", rhai::INT{1}, "particles: fade must be true or false"},
      {"colors", rhai::Array{rhai::Dynamic(std::string("#ff0000")), rhai::Dynamic(rhai::INT{3})},
       "particles: colors must be a list of \"#rrggbb\""},
      {"spread", rhai::FLOAT{std::numeric_limits<float>::infinity()},
       "particles: every number must be finite"},
      {"speed", rhai::INT{1},
       "particles: unknown option \"speed\" (count, centre, center, extent, velocity, spread, "
       "gravity, lifetime, size, "
       "colors, emissive, fade, additive)"},
  };
  for (const auto& c : cases) {
    rhai::Map map;
    map.emplace(c.key, c.value);
    const auto got = particles::Emitter::from_rhai("p", map);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.key << ": " << got.error();
      EXPECT_EQ(got->count, c.count) << c.key;
    } else {
      ASSERT_FALSE(got) << c.key;
      EXPECT_EQ(got.error(), c.error) << c.key;
    }
  }
  rhai::Map shaped;
  shaped.emplace("center", numbers({1, 2, 3}));
  shaped.emplace("extent", numbers({-1, 2, -3}));
  shaped.emplace("colors", rhai::Array{rhai::Dynamic(std::string(" #00ff00 "))});
  const auto e = particles::Emitter::from_rhai("p", shaped);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->centre, (Vec3{1, 2, 3})) << "center alone is used";
  EXPECT_EQ(e->extent, (Vec3{1, 2, 3}));
  EXPECT_EQ(e->colors.size(), 1U);

  auto other = *plain;
  other.name = "q";
  EXPECT_NE(plain->particle(4).position, other.particle(4).position) << "the name seeds the draws";
  EXPECT_EQ(plain->particle(4), plain->particle(4));
  for (std::uint32_t i = 0; i < 50; ++i) {
    const auto p = plain->particle(i);
    EXPECT_LE(std::fabs(p.position.x), 1.0F);
    EXPECT_LE((p.velocity - plain->velocity).length(), plain->spread + 1e-6F);
    EXPECT_LT(p.phase, 1.0F);
  }
}

TEST(SceneDirections, AreUnitVectors) {
  for (std::uint64_t i = 0; i < 500; ++i) {
    EXPECT_NEAR(direction("d", i, 0).length(), 1.0F, 1e-5F) << i;
  }
}

}  // namespace
}  // namespace tsr_deck::scene
