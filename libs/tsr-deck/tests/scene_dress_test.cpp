// The dressing builder and its helpers: the clearance that keeps
// decorations out of sight, gates and spine rings, scatters, orbit and stars,
// then the whole build over the shipped scene parts and a Markdown deck.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "deck_text/fonts.hpp"
#include "scene/build.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/layout_script.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/space.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resources.hpp"

namespace tsr_deck::scene {
namespace {

using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The alpha belongs to the slide's background, and Clearance uses it to decide whether the slide
// hides what lies behind it.
deck_model::Slide slide_at(Vec3 at, float alpha = 1.0F) {
  auto s = deck_model::Slide::new_("s");
  s.placement.translation = at;
  s.background.a = alpha;
  return s;
}

// A camera at `eye` looking down -Z.
deck_model::CameraSpec camera_at(Vec3 eye) {
  deck_model::CameraSpec c;
  c.transform.translation = eye;
  c.fov_degrees = 30.0F;
  return c;
}

TEST(ScenePlacement, ClearanceViewsPanesEyesAndPath) {
  // The camera sits 5 in front of a slide at the origin, so points with z between 0 and 5 on the
  // axis are in its view.
  const auto camera = camera_at({0, 0, 5});
  struct Case {
    std::string what;
    float alpha;
    Vec3 point;
    bool clear;
  };
  // An opaque slide hides a point at z -3, so a decoration may go there; at alpha 0.5 the same
  // point shows through and is refused. Distance to the side also clears a point.
  const Case cases[] = {
      {"before the camera, nearer than its slide", 1.0F, {0, 0, 2}, false},
      {"behind an opaque slide", 1.0F, {0, 0, -3}, true},
      {"behind a translucent slide", 0.5F, {0, 0, -3}, false},
      {"0.1 in front of the slide's centre", 1.0F, {0, 0, 0.1F}, false},
      {"far to the side", 1.0F, {40, 0, 2}, true},
  };
  for (const auto& c : cases) {
    const auto cl = Clearance::new_({Sight{camera, Pane::of(slide_at({}, c.alpha))}});
    // The case just in front of the slide passes 0 where the others pass 0.2, so its refusal does
    // not come from that allowance.
    EXPECT_EQ(cl.clear(c.point, c.what.starts_with("0.1") ? 0.0F : 0.2F, 0.6F), c.clear) << c.what;
  }
  EXPECT_TRUE(Clearance{}.clear({0, 0, 0}, 3.0F, 1.0F)) << "nothing to keep clear of";
  // One stop has no flight to another, so the path holds nothing beyond the eye itself.
  const auto arced =
      Clearance::arced(Clearance::new_({Sight{camera, Pane::of(slide_at({}))}}), 0.0F, 0.0F);
  EXPECT_EQ(arced.path, arced.eyes);
  const auto two = Clearance::new_({Sight{camera, Pane::of(slide_at({}))},
                                    Sight{camera_at({10, 0, 5}), Pane::of(slide_at({10, 0, 0}))}});
  EXPECT_EQ(Clearance::arced(two, 0.2F, 0.1F).path.size(), 17U)
      << "the first eye and 16 points of the flight";
  // Both ends coincide, so projecting onto the segment would divide by a squared length of zero.
  // The distance to that point is used: the offset (0, 3, 4) has length 5.
  EXPECT_FLOAT_EQ(path_distance({1, 1, 1}, {1, 1, 1}, {1, 4, 5}), 5.0F) << "a zero-length segment";

  // The points come in pairs for each of 32 directions, one for the outer rim and one for the
  // inner.
  const auto [ring, thickness] = rim_points({}, Quat::identity(), 1.0F, 1.0F);
  EXPECT_FLOAT_EQ(thickness, 0.11F);
  ASSERT_EQ(ring.size(), 64U);
  for (std::size_t i = 0; i < 64; i += 2)
    EXPECT_EQ(ring[i], ring[i + 1]) << "inner fraction 1 doubles each point";
  EXPECT_TRUE(star_field({0, 0, 1}, {}, {}, 10.0F).positions.empty());
}

// Star sprites turn their front faces (counter-clockwise order) towards the
// centre, as their normals do, so a camera among the slides sees them.
TEST(ScenePlacement, StarSpritesFaceTheCentre) {
  const Vec3 centre{1, 2, 3};
  const auto stars = star_field({0, 40, 1}, centre, {}, 10.0F);
  // Each of the 40 stars has 8 triangles of 3 indices, 960 in all.
  ASSERT_EQ(stars.indices.size(), 40U * 8U * 3U);
  for (std::size_t t = 0; t < stars.indices.size(); t += 3) {
    const Vec3 a = stars.positions[stars.indices[t]], b = stars.positions[stars.indices[t + 1]],
               c = stars.positions[stars.indices[t + 2]];
    // The cross product of two edges points to the side from which the corners run
    // counter-clockwise. A positive dot product with the direction to the centre means that this
    // side faces inwards.
    const Vec3 face = (b - a).cross(c - a);
    EXPECT_GT(face.dot(centre - a), 0.0F) << "triangle " << t / 3;
    // The stored normal must agree with the winding, or a sprite would be lit from the side that
    // is not seen.
    EXPECT_GT(face.dot(stars.normals[stars.indices[t]]), 0.0F) << "triangle " << t / 3;
  }
}

// Prepares by hand the state the effect builders read. The bounds, centroid, points, clearance and
// single segment all derive from the same two slide positions, so they have to be changed
// together.
build::Build two_stops(float spacing_x = 10.0F) {
  build::Build b;
  b.palette = {deck_model::Color::rgba(1, 0, 0, 1), deck_model::Color::rgba(0, 1, 0, 1)};
  const auto s0 = slide_at({0, 0, 0}), s1 = slide_at({spacing_x, 0, 0});
  b.clearance = Clearance::new_({Sight{camera_at({0, 0, 5}), Pane::of(s0)},
                                 Sight{camera_at({spacing_x, 0, 5}), Pane::of(s1)}});
  b.stops = {{0, 0}, {1, 1}};
  b.points = {s0.placement.translation, s1.placement.translation};
  b.lower = {0, 0, 0};
  b.upper = {spacing_x, 0, 0};
  b.centroid = {spacing_x / 2, 0, 0};
  b.segments = {{b.points[0], b.points[1]}};
  return b;
}

// Fills only what build::gates is tested on here: positions along a leg, two candidate radii and
// an optional limit on the number of gates.
recipe::Effect gate_effect(std::vector<float> positions, std::optional<std::size_t> count) {
  recipe::Effect e;
  e.effect = "gates";
  e.model = "themes/spatial/shapes/rings.glb";
  e.count = count;
  e.meshes = {"ring"};
  e.gates.positions = std::move(positions);
  e.gates.radii = {0.4F, 0.9F};
  return e;
}

TEST(SceneEffects, GatesPerLeg) {
  struct Case {
    std::vector<float> positions;
    std::optional<std::size_t> count;
    std::size_t gates;
  };
  // On this leg of length 10, positions 0.5 and 0.55 are too close together and leave one gate,
  // while 0.2 and 0.8 both stay. A count of 1 limits three positions to one gate; without a count,
  // five positions still give only three.
  const Case cases[] = {{{0.5F, 0.55F}, std::nullopt, 1},
                        {{0.2F, 0.8F}, std::nullopt, 2},
                        {{0.2F, 0.5F, 0.8F}, 1, 1},
                        {{0.1F, 0.3F, 0.5F, 0.7F, 0.9F}, std::nullopt, 3}};
  for (const auto& c : cases) {
    // The builders add to the Build they are given, so each case needs its own.
    auto b = two_stops();
    build::gates(b, gate_effect(c.positions, c.count));
    EXPECT_EQ(b.dressing.objects.size(), c.gates) << c.positions.size() << " positions";
    // Looks run parallel to objects: the look at an index belongs to the object at that index.
    ASSERT_EQ(b.dressing.looks.size(), b.dressing.objects.size());
    if (b.dressing.objects.empty()) continue;
    EXPECT_EQ(b.dressing.objects[0].name, "Gate 1");
    EXPECT_EQ(b.dressing.objects[0].transform.scale.x, 0.9F) << "the largest radius that passes";
    EXPECT_TRUE(std::holds_alternative<ObjectShape::Shape>(b.dressing.looks[0].shape.value));
  }
  auto none = two_stops();
  auto modelless = gate_effect({0.5F}, std::nullopt);
  modelless.model.reset();
  build::gates(none, modelless);
  EXPECT_TRUE(none.dressing.objects.empty()) << "no model, no gates";
}

TEST(SceneEffects, SpineSpacingHasAFloor) {
  // A spacing of 0.05 is raised to 0.1, so both values give the same rings.
  for (const float spacing : {0.05F, 0.1F}) {
    // Stops and segments stay empty, so no leg can add gates and the rings of the spine are all
    // that appears.
    build::Build b;
    b.palette = {deck_model::Color::rgba(1, 1, 1, 1)};
    b.centroid = {0, 0, 0};
    recipe::Effect e;
    e.model = "m.glb";
    e.gates.spine_meshes = {"ring"};
    e.gates.spine_radii = {0.1F};
    e.parameters = {{"spine_spacing", spacing}, {"spine_extension", 1.0F}};
    build::gates(b, e);
    // An extension of 1 to either side of the centroid makes a length of 2; gaps of 0.1 divide it
    // into 20, which takes 21 rings. Without the floor, 0.05 would give 41.
    ASSERT_EQ(b.dressing.objects.size(), 21U) << spacing;
    // The first ring has the larger z, so the numbering runs towards -Z.
    EXPECT_NEAR(b.dressing.objects[0].transform.translation.z -
                    b.dressing.objects[1].transform.translation.z,
                0.1F, 1e-5F)
        << spacing;
    EXPECT_EQ(b.dressing.objects[0].name, "Spine ring 1");
  }
}

TEST(SceneEffects, ScatterCopies) {
  recipe::Part part("dots", "Dots", "h", "r.json");
  recipe::Scatter sc;
  sc.model = "m.glb";
  sc.label = "Dot";
  // Tiny copies at a distance of 50 stay out of the cameras' way, so the number placed depends on
  // count, density and spread and not on refusals.
  sc.distance = {50.0F, 50.0F};
  sc.size = {0.001F, 0.001F};
  sc.meshes = {"a", "b"};
  struct Case {
    std::size_t count;
    float density, spread;
    std::size_t placed;
  };
  // The count is multiplied by density and spread: 10 * 1 * 0.6 gives 6, and a density of 0 gives
  // none. 20000 * 4 * 4 would be 320000 and stops at the limit of 10000.
  for (const auto& c :
       {Case{100, 0.0F, 1.0F, 0}, Case{20000, 4.0F, 4.0F, 10000}, Case{10, 1.0F, 0.6F, 6}}) {
    auto b = two_stops();
    b.segments.clear();  // everything goes to the box
    b.density = c.density;
    b.spread = c.spread;
    sc.count = c.count;
    build::scatter(b, part, sc);
    EXPECT_EQ(b.dressing.objects.size(), c.placed) << c.count;
    // Each placed copy also leaves an entry in the clearance, so a builder that adds objects
    // without recording them would fail here.
    EXPECT_EQ(b.clearance.kept.size(), c.placed);
  }
  auto b = two_stops();
  sc.count = 3;
  // The recipe's material is stored in the dressing and the look refers to it by index, here 0.
  // The "gltf" setting independently selects the Gltf form of the shape.
  sc.material = material::MaterialSpec{};
  sc.materials = "gltf";
  build::scatter(b, part, sc);
  ASSERT_FALSE(b.dressing.looks.empty());
  EXPECT_EQ(b.dressing.looks[0].material, 0U);
  EXPECT_TRUE(std::holds_alternative<ObjectShape::Gltf>(b.dressing.looks[0].shape.value));
  EXPECT_EQ(b.dressing.objects[0].name, "Dot 1");
}

TEST(SceneEffects, OrbitAndStars) {
  auto b = two_stops(10.0F);
  recipe::Effect orbit;
  build::orbit(b, orbit);
  ASSERT_TRUE(b.dressing.orbit);
  // Two stops 10 apart are a small deck, so the distance falls to its minimum of 68. The radius
  // follows from it: 68 * 0.061 = 4.148, and the centre lies the same 68 down -Z.
  EXPECT_NEAR(b.dressing.orbit->planet_radius, 4.148F, 1e-4F) << "68, the minimum distance";
  EXPECT_FLOAT_EQ(b.dressing.orbit->center.z, -68.0F);

  recipe::Effect stars;
  stars.count = 100;
  struct Case {
    float twinkle, density;
    std::size_t groups;
    std::optional<float> amount;
  };
  // Twinkling splits the stars into five groups; without it they share one group that has no
  // twinkle value. A density of 0 leaves no groups, so the amount in that row is never compared.
  for (const auto& c :
       {Case{0.5F, 1.0F, 5, 0.5F}, Case{0.0F, 1.0F, 1, std::nullopt}, Case{0.5F, 0.0F, 0, 0.5F}}) {
    auto s = two_stops();
    s.density = c.density;
    build::stars(s, stars, c.twinkle);
    ASSERT_EQ(s.dressing.stars.size(), c.groups) << c.twinkle << " " << c.density;
    std::size_t vertices = 0;
    for (const auto& g : s.dressing.stars) {
      vertices += g.mesh.positions.size();
      EXPECT_EQ(g.twinkle.has_value(), c.amount.has_value());
      if (g.twinkle) {
        EXPECT_EQ(g.twinkle->amount, *c.amount);
      }
    }
    // The total of 100 * 9 is the same for one group or five, so the split neither loses nor
    // doubles a star.
    EXPECT_EQ(vertices, c.groups == 0 ? 0U : 900U) << "nine vertices a star";
  }
}

// ---- The builder over the shipped parts

struct Deck {
  // Inputs for a whole dressing, held as public members so that a test can bend one of them before
  // calling dress. Slides, cameras and stops match by index.
  tsr_model::props::Props props;
  std::vector<deck_model::Slide> slides;
  std::vector<deck_model::CameraSpec> cameras;
  // The stop key of each slide. The constructor gives every slide its own; slides that share a key
  // count as one stop.
  std::vector<std::size_t> stops;

  // Slides stand 3 apart along x, each with its camera 3 in front of it.
  explicit Deck(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      slides.push_back(slide_at({static_cast<float>(i) * 3.0F, 0, 0}));
      cameras.push_back(camera_at({static_cast<float>(i) * 3.0F, 0, 3}));
      stops.push_back(i);
    }
  }
  void set(std::string_view key, PropValue v) { props.set(Target::deck(), key, std::move(v)); }
  // Builds anew from the present members on every call, so a test can change a setting and compare
  // the next result.
  Dressing dress() const { return dressing_with_masters(props, slides, stops, cameras, {}); }
};

// Fixture for tests that read the recipes and scripts from the asset folder. It skips them when
// the catalog is empty and puts the lanterns script back after each test.
class ShippedParts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (recipe::catalog().empty()) GTEST_SKIP() << "the shipped parts are not readable here";
  }
  // A scene script of the test's own under the name the "lanterns" part
  // reads, put back afterwards.
  static void with_lanterns(const std::string& source) {
    // Installing replaces the program that later builds will find under this name, so the change
    // outlasts the call. ASSERT_TRUE also requires a function that returns void.
    const auto done = layout_script::install("themes/spatial/lanterns.rhai", source);
    ASSERT_TRUE(done) << done.error();
  }
  // Runs after every test, whether or not it swapped the script, and installs the text from the
  // asset folder again so that later tests see the shipped lanterns.
  void TearDown() override {
    std::ifstream in(tsr_model::resources::asset_root() / "themes/spatial/lanterns.rhai");
    std::stringstream text;
    text << in.rdbuf();
    (void)layout_script::install("themes/spatial/lanterns.rhai", text.str());
  }
};

// Every shipped recipe loads, and the files it needs are there: scripts
// compile and shape files hold the meshes the recipes name.
TEST_F(ShippedParts, EveryPartLoadsWithItsFiles) {
  for (const auto& part : recipe::catalog()) {
    const auto* r = part.load();
    ASSERT_NE(r, nullptr) << part.id();
    // A part may need no file at all. A name ending in .rhai is a script to compile; other names
    // are treated as shape files, whose meshes are looked up below.
    const auto needs = part.dependency();
    if (!needs) continue;
    if (needs->ends_with(".rhai")) {
      EXPECT_TRUE(layout_script::programs().load(*needs)) << part.id();
      continue;
    }
    std::vector<std::string> meshes;
    // A recipe is one of several kinds. Only scatters and effects name meshes; for another kind
    // the list stays empty and the last loop checks nothing.
    if (const auto* s = std::get_if<recipe::Scatter>(r)) meshes = s->meshes;
    if (const auto* e = std::get_if<recipe::Effect>(r)) {
      meshes = e->meshes;
      meshes.insert(meshes.end(), e->gates.spine_meshes.begin(), e->gates.spine_meshes.end());
    }
    for (const auto& m : meshes)
      EXPECT_NE(shapes::shape(*needs, m), nullptr) << part.id() << ": " << m;
  }
}

TEST_F(ShippedParts, PartSelection) {
  // Names are split at "+" and trimmed; empty pieces and unknown names are dropped without an
  // error.
  EXPECT_EQ(parts_of(" stars +  sky "), (std::vector<std::string>{"stars", "sky"}));
  EXPECT_EQ(parts_of("stars++sky"), (std::vector<std::string>{"stars", "sky"}));
  EXPECT_EQ(parts_of("comets + "), std::vector<std::string>{});
  EXPECT_EQ(part_ids().front(), "stars");
  Deck d(2);
  // A scene that names only unknown parts behaves as if it had no parts.
  d.set("theme.scene", PropValue::text("comets"));
  EXPECT_TRUE(d.dress().is_empty());
  d.set("theme.scene", PropValue::text("stars"));
  EXPECT_FALSE(d.dress().is_empty());
  EXPECT_TRUE(Deck(0).dress().is_empty()) << "no slides";
}

TEST_F(ShippedParts, DensityTwinkleAndStops) {
  struct Case {
    double density;
    std::size_t stars;
  };
  // Density is a percentage limited to 0 to 400. 250 gives 6500 stars, so 100 stands for 2600; 900
  // is cut to 400 and gives 10400, and -10 gives none.
  for (const auto& c : {Case{250, 6500}, Case{900, 10400}, Case{-10, 0}}) {
    Deck d(2);
    d.set("theme.scene", PropValue::text("stars"));
    d.set("theme.scene.density", PropValue::number(c.density));
    std::size_t vertices = 0;
    // Looping over a data member of the returned value keeps the whole temporary Dressing alive
    // until the loop ends. The same loop over a reference returned by a member function would not
    // have that guarantee before C++23.
    for (const auto& g : d.dress().stars) vertices += g.mesh.positions.size();
    EXPECT_EQ(vertices / 9, c.stars) << c.density;
  }
  Deck t(2);
  t.set("theme.scene", PropValue::text("stars"));
  t.set("theme.scene.twinkle", PropValue::number(50));
  const auto twinkling = t.dress();
  ASSERT_EQ(twinkling.stars.size(), 5U);
  EXPECT_EQ(twinkling.stars[0].twinkle->amount, 0.5F);

  Deck s(4);
  // Slides 0, 1 and 3 share key 0 and slide 2 has key 1, which makes two stops. The first slide
  // with a key gives the stop its position, so the lights stand at slides 0 and 2.
  s.stops = {0, 0, 1, 0};
  s.set("theme.scene", PropValue::text("beacons"));
  const auto lit = s.dress();
  ASSERT_EQ(lit.lights.size(), 2U) << "one light a stop";
  EXPECT_EQ(lit.light_positions[0], s.slides[0].placement.translation);
  EXPECT_EQ(lit.light_positions[1], s.slides[2].placement.translation)
      << "key 1 keeps its first slide";
  ASSERT_EQ(lit.pulses.size(), 2U);
  EXPECT_EQ(lit.pulses[0], (Pulse{0.0F, 1.0F, 0.0F}));
  ASSERT_EQ(lit.objects.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<ObjectShape::Mesh>(lit.looks[0].shape.value));

  Deck one(2);
  // The camera list is now shorter than the slide list, so the builder has to check its length
  // before using a slide's index on it.
  one.cameras.pop_back();
  one.set("theme.scene", PropValue::text("beacons"));
  EXPECT_EQ(one.dress().lights.size(), 2U) << "a stop without a camera is still a plane";
}

TEST_F(ShippedParts, PaletteColours) {
  struct Case {
    std::string colors;
    std::size_t lanterns;
  };
  // A word that is not a colour is skipped, so the first list leaves two. When nothing readable
  // remains, as with "sunset" alone, the scene still has one colour to draw with.
  for (const auto& c :
       {Case{"#ff0000, sunset, #00ff00", 2}, Case{"sunset", 1}, Case{"#111, #222, #333", 3}}) {
    Deck d(2);
    d.set("theme.scene", PropValue::text("lanterns"));
    d.set("theme.scene.colors", PropValue::text(c.colors));
    const auto out = d.dress();
    EXPECT_EQ(out.objects.size(), c.lanterns) << c.colors << ": one lantern object a colour";
    ASSERT_EQ(out.particles.size(), 1U);
    EXPECT_EQ(out.particles[0].colors.size(), c.lanterns) << "sparks take the scene colours";
  }
}

TEST_F(ShippedParts, DecorationConversion) {
  // Each entry tries one rule of the conversion. Plane 7 does not exist in a deck of two slides,
  // so "lost" is dropped, and "broken" is dropped for its colour. "many" and "few" have the same
  // 20 poses and differ only in the length of their colour lists.
  with_lanterns(R"(
    fn build_scene(options) {
      let p = [];
      for i in 0..20 { p.push(pose(i * 1.0, 9.0, -30.0, 0.0, 0.0, 0.0)); }
      let seventeen = [];
      for i in 0..17 { seventeen.push("#ff0000"); }
      let out = [on_plane(bar("lost", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0), 7),
       shape("a", "sphere", pose(0.0, 5.0, -20.0, 0.0, 0.0, 0.0), 1.0),
       shape("b", "sphere", pose(3.0, 5.0, -20.0, 0.0, 0.0, 0.0), 2.0),
       instances("many", "cuboid", p, seventeen),
       instances("few", "cuboid", p, ["#ff0000", "#00ff00", "#0000ff"]),
       color(bar("broken", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0), "nope"),
       on_plane(material(bar("slab", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0), #{ roughness: 0.3 }), 1),
       on_plane(material(bar("slab", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0), #{ roughness: 0.3 }), 0),
       model("m", "models/a.glb", pose(0.0, 0.0, -40.0, 0.0, 0.0, 0.0), 1.0)];
      out
    })");
  Deck d(2);
  d.set("theme.scene", PropValue::text("lanterns"));
  ::testing::internal::CaptureStderr();
  const auto out = d.dress();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The message names the recipe file, the entry's label and the field. One bad entry costs only
  // itself; the others are still converted.
  EXPECT_EQ(err, "themes/spatial/recipes/lanterns.json: broken: color: \"nope\" is not a colour\n");
  // a, b, many (one), few (three), two slabs and the model; nothing on plane 7.
  ASSERT_EQ(out.objects.size(), 9U);
  // The spheres are given 1.0 and 2.0 as their last argument and still have equal shapes, so that
  // difference must be kept outside the mesh.
  EXPECT_EQ(out.looks[0].shape, out.looks[1].shape) << "equal geometries share one mesh";
  EXPECT_EQ(out.objects[2].name, "many");
  // The seventeen entries go into one mesh as colours per copy, so the look itself stays white and
  // does not tint them. The list of three is split into one object per colour instead.
  EXPECT_EQ(out.looks[2].color, deck_model::Color::rgba(1, 1, 1, 1)) << "per-instance colours";
  const auto cube = geometry::build(geometry::Geometry{geometry::Cuboid{}});
  EXPECT_EQ(out.meshes[1].positions.size(), 20 * cube.positions.size())
      << "all 20 copies in one mesh";
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(out.objects[i].name, "few") << i;
  EXPECT_EQ(out.meshes.size(), 5U);
  EXPECT_EQ(out.materials.size(), 1U) << "equal specs share one entry";
  EXPECT_EQ(out.looks[6].material, 0U);
  // Objects keep the order of the script, so index 6 is the first slab. Its own position is zero,
  // which leaves exactly the position of slide 1.
  EXPECT_EQ(out.objects[6].transform.translation, d.slides[1].placement.translation)
      << "on its plane";
  EXPECT_EQ(out.models.size(), 1U);
  EXPECT_NE(out.objects[0].id, out.objects[1].id);
  // Anything random in the build must therefore come from fixed seeds.
  EXPECT_EQ(out, d.dress()) << "the same inputs, the same dressing";
}

// The end to end: a Markdown deck naming a shipped layout and scene parts.
TEST_F(ShippedParts, AMarkdownDeckConvertsToItsDressing) {
  constexpr std::string_view kDeck =
      ";; deck defaults and theme (spike keys): theme-arrangement: ribbon\n\n"
      "# One\n\nFirst.\n\n---\n\n# Two\n\nSecond.\n\n---\n\n# Three\n\nThird.\n";
  auto imported = tsr_model::import::tessarine_markdown(kDeck);
  // Names all five parts in one scene, so that their objects, lights and particles are collected
  // into the same dressing.
  imported.props.set(Target::deck(), "theme.scene",
                     PropValue::text("stars + orbit + gates + beacons + lanterns"));
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  // Without the system's fonts the result does not depend on what the machine has installed.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  // The image lookup finds nothing for any name, which is enough because the deck contains no
  // images.
  layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<ImageInfo>(); },
                                 false, false};
  const auto first = convert(deck, imported.editor.blocks(), imported.props, context);
  const auto second = convert(deck, imported.editor.blocks(), imported.props, context);
  EXPECT_FALSE(first.dressing.is_empty());
  EXPECT_EQ(first.dressing, second.dressing) << "two conversions, equal dressings";
  const auto text = first.dressing.describe(parts(imported.props));
  EXPECT_TRUE(text.starts_with("scene parts [stars, orbit, gates, beacons, lanterns] · ")) << text;
  // No twinkle is set, so the stars form a single group.
  EXPECT_NE(text.find(" · 1 star groups · orbit"), std::string::npos) << text;
  // The object count is taken from the result, since it depends on how many decorations the
  // clearance lets through. The three lights match the three slides, one per stop.
  EXPECT_NE(text.find(std::to_string(first.dressing.objects.size()) + " objects · 3 lights"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("particles [Sparks 300]"), std::string::npos) << text;
  RecordProperty("describe", text);
  // Takes the second way to a dressing, which uses neither fonts nor the convert context. A
  // setting read in only one of the two ways would show up as a difference here.
  const auto space = tsr_deck::space(deck, imported.props);
  ASSERT_TRUE(space);
  EXPECT_EQ(space->dressing, first.dressing)
      << "the deck's space without layout has the same dressing";
  EXPECT_TRUE(first.warnings.empty()) << "a dressed scene converts without warnings";
}

}  // namespace
}  // namespace tsr_deck::scene
