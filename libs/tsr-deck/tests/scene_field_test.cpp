// The backdrop field: colours and the sky, the glow direction, the route
// through the stops, wisps, dust, the planet, the cloud pictures, the route
// profile of a recipe and the builder's field step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quat.hpp"
#include "scene/build.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/scene_field.hpp"
#include "tsr_deck/scene_recipe.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::scene::field {
namespace {

using tsr_model::props::PropValue;
using tsr_model::props::Target;

// NaN compares unequal even to itself, so a result that holds it is checked with std::isnan
// instead of an equality macro.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Emplacing a default edge is what makes the slide a slab for these tests: route() then takes the
// profile's slab_anchor instead of its anchor and fills in the station's edge. The rotation
// defaults to identity, so offsets in the slide's frame equal world offsets unless a test turns
// the slide.
deck_model::Slide slide_at(Vec3 at, Quat rotation = Quat::identity(), bool slab = false) {
  auto s = deck_model::Slide::new_("s");
  s.placement.translation = at;
  s.placement.rotation = rotation;
  if (slab) s.edge.emplace();
  return s;
}
// Sets the eye and the field of view and leaves the rotation at the CameraSpec default, so a test
// decides what the camera sees by where it puts the eye and the slide.
deck_model::CameraSpec camera_at(Vec3 eye, float fov = 30.0F) {
  deck_model::CameraSpec c;
  c.transform.translation = eye;
  c.fov_degrees = fov;
  return c;
}
// The tolerance applies per component, so two points may lie up to about 1.7 times the tolerance
// apart and still pass. A NaN component fails, because the difference then never compares as small
// enough.
void expect_near(Vec3 a, Vec3 b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(FieldColours, DeepenLightenAndThePalette) {
  struct Case {
    std::string what;
    Rgb in;
    float amount;
    Rgb out;
  };
  // The largest channel stays, the smallest drops as the amount rises, and the middle one keeps
  // its relative place. In {0.8, 0.4, 0.6} the middle lies half way between the others, so a
  // minimum of 0 puts it at 0.4 and a minimum of 0.2 at 0.5. Greys come back unchanged, and so
  // does a spread of 0.000005; without that cut-off the full amount would pull a channel of 0.5
  // down to 0.
  const Case cases[] = {
      {"grey", {0.5F, 0.5F, 0.5F}, 1.0F, {0.5F, 0.5F, 0.5F}},
      {"black", {0, 0, 0}, 0.5F, {0, 0, 0}},
      {"white", {1, 1, 1}, 0.5F, {1, 1, 1}},
      {"nearly grey", {0.5F, 0.500005F, 0.5F}, 1.0F, {0.5F, 0.500005F, 0.5F}},
      {"full amount takes the smallest channel to 0", {0.8F, 0.4F, 0.6F}, 1.0F, {0.8F, 0.0F, 0.4F}},
      {"amount 0 keeps it", {0.8F, 0.4F, 0.6F}, 0.0F, {0.8F, 0.4F, 0.6F}},
      // s = 0.5, s' = 0.75, mn' = 0.2
      {"half way", {0.8F, 0.4F, 0.6F}, 0.5F, {0.8F, 0.2F, 0.5F}},
      {"amounts clamp", {0.8F, 0.4F, 0.6F}, 7.0F, {0.8F, 0.0F, 0.4F}},
  };
  for (const auto& c : cases) {
    const Rgb got = deepen(c.in, c.amount);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.out[i], 1e-6F) << c.what << " channel " << i;
  }
  const Rgb nan = deepen({kNaN, 0.2F, 0.1F}, 1.0F);
  EXPECT_TRUE(std::isnan(nan[0]) && nan[1] == 0.2F && nan[2] == 0.1F) << "NaN stays";
  // Lightening moves a channel the given share of its way to 1: 0.2 + 0.5 * 0.8 = 0.6 and 0.6 +
  // 0.5 * 0.4 = 0.8, while 1 has no way left to go.
  const Rgb light = lighten({0.2F, 0.6F, 1.0F}, 0.5F);
  EXPECT_FLOAT_EQ(light[0], 0.6F);
  EXPECT_FLOAT_EQ(light[1], 0.8F);
  EXPECT_FLOAT_EQ(light[2], 1.0F);

  // An empty palette has nothing to index, so the lookups fall back to white instead of reading
  // out of range. The sky's second colour shows the mix: 0.28 of the white glow plus 0.72 of black
  // space is 0.28.
  const Palette none;
  const Rgb white{1, 1, 1};
  EXPECT_EQ(none.color(3), white);
  EXPECT_EQ(none.line(), white);
  EXPECT_EQ(none.tint(), white);
  EXPECT_EQ(none.route()[0], white);
  EXPECT_EQ(none.route()[1], white);
  for (const Rgb& c : none.dust()) EXPECT_EQ(c, white) << "dust table";
  const Sky sky = none.sky({}, 1, 1.0F);
  EXPECT_EQ(sky.colors[2], white) << "the glow colour";
  EXPECT_EQ(sky.colors[3], white);
  EXPECT_EQ(sky.colors[1], (Rgb{0.28F, 0.28F, 0.28F})) << "over black space";
  EXPECT_EQ(sky.colors[0], (Rgb{0, 0, 0})) << "the space colour";
  EXPECT_EQ(none.wisps().size(), 1U);

  Palette three;
  three.colors = {{0.9F, 0.1F, 0.1F}, {0.1F, 0.9F, 0.1F}, {0.2F, 0.3F, 0.9F}};
  three.space = {0.1F, 0.1F, 0.2F};
  // Index 5 wraps to 5 % 3 = 2. The last argument scales the glow colour and its share of the mix,
  // but neither the space share nor colors[3]. Deepening keeps the blue channel at 0.9, so in blue
  // colors[2] is 0.45 and colors[1] is 0.28 * 0.45 + 0.72 * 0.2 = 0.27.
  const Sky picked = three.sky({}, 5, 0.5F);
  const Rgb d = deepen(three.colors[2], 0.45F);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(picked.colors[2][i], 0.5F * d[i]) << "index 5 of three colours is 2";
    EXPECT_FLOAT_EQ(picked.colors[1][i], 0.28F * 0.5F * d[i] + 0.72F * three.space[i]);
    EXPECT_FLOAT_EQ(picked.colors[3][i], lighten(d, 0.35F)[i]) << "unscaled";
  }
  EXPECT_EQ(picked.colors[0], three.space);
  // Neighbouring ranges overlap a little: the first ends at 0.35, after the second begins at 0.28,
  // and the second ends at 0.8, after the third begins at 0.76.
  EXPECT_EQ(picked.steps[0], std::make_pair(-0.3F, 0.35F));
  EXPECT_EQ(picked.steps[1], std::make_pair(0.28F, 0.8F));
  EXPECT_EQ(picked.steps[2], std::make_pair(0.76F, 1.0F));
  const auto table = three.dust();
  EXPECT_EQ(table[4], lighten(three.colors[0], 0.5F));
  EXPECT_EQ(table[6], deepen(three.colors[0], 0.2F));
  EXPECT_EQ(table[8], deepen(three.colors[1], 0.2F));
  EXPECT_EQ(table[9], deepen(three.colors[2], 0.2F));
  // One wisp colour comes out per palette entry, and the empty palette above still gives one, so
  // picking a colour by index modulo the list's size stays defined.
  EXPECT_EQ(three.wisps().size(), 3U);
  EXPECT_EQ(three.wisps()[1].a, 1.0F);
}

TEST(FieldSky, GlowDirectionKeepsOffTheSlides) {
  EXPECT_EQ(glow_direction({}), (Vec3{0.7322183F, 0.5466561F, 0.4062307F})) << "no sight pairs";
  // Without pairs the load is the lowest float, which is below the limit of 1 up to which these
  // tests count a direction as free. Nothing then pushes the glow away, and the default constant
  // comes back unchanged, hence the exact comparison above.
  EXPECT_EQ(glow_load({}, {0, 0, -1}), std::numeric_limits<float>::lowest());
  // A slide straight ahead leaves the default direction free.
  const std::vector<Sight> ahead{{camera_at({0, 0, 3}), Pane::of(slide_at({}))}};
  EXPECT_LE(glow_load(ahead, glow_direction(ahead)), 1.0F);
  EXPECT_EQ(glow_direction(ahead), (Vec3{0.7322183F, 0.5466561F, 0.4062307F}));
  // A slide where the default glow would be moves it to a free direction.
  const Vec3 glow{0.7322183F, 0.5466561F, 0.4062307F};
  // The slide's centre lies 3 units from the eye along the default glow itself, so the default is
  // covered and the search has to find another direction, again of unit length.
  const std::vector<Sight> in_the_way{{camera_at({}), Pane::of(slide_at(glow * 3.0F))}};
  EXPECT_GT(glow_load(in_the_way, glow), 1.0F);
  const Vec3 moved = glow_direction(in_the_way);
  EXPECT_LE(glow_load(in_the_way, moved), 1.0F);
  EXPECT_NEAR(moved.length(), 1.0F, 1e-5F);

  // Slides on every side of one camera: no direction is free, and the
  // least loaded candidate wins.
  std::vector<Sight> crowd;
  for (const Vec3 at : {Vec3{3, 0, 0}, Vec3{-3, 0, 0}, Vec3{0, 3, 0}, Vec3{0, -3, 0}, Vec3{0, 0, 3}, Vec3{0, 0, -3}})
    crowd.push_back({camera_at({}), Pane::of(slide_at(at))});
  // With no free direction the answer is a best effort, so its load is compared with the loads of
  // other directions instead of with the limit.
  const Vec3 best = glow_direction(crowd);
  const float best_load = glow_load(crowd, best);
  EXPECT_GT(best_load, 1.0F);
  EXPECT_LE(best_load, glow_load(crowd, glow));
  // Rebuilds 512 directions on a spiral over the sphere: y falls from 511/512 to -511/512 in steps
  // of 1/256 while the angle advances by about 137.5 degrees. The assertion has no tolerance, so
  // these formulas have to match the candidates that glow_direction tries; if one side changes
  // alone, a direction here can beat the chosen one.
  for (int i = 0; i < 512; ++i) {
    const float y = 1.0F - 2.0F * (static_cast<float>(i) + 0.5F) / 512.0F;
    const float r = std::sqrt(1.0F - y * y);
    const float angle = 2.3999631F * static_cast<float>(i);
    const Vec3 c{std::cos(angle) * r, y, std::sin(angle) * r};
    ASSERT_LE(best_load, glow_load(crowd, c)) << "candidate " << i;
  }
}

TEST(FieldRoute, CurveStationsAndExit) {
  RouteProfile profile;
  const Quat turned = quat::about_y(1.5707964F);
  struct Case {
    std::string what;
    std::vector<deck_model::Slide> slides;
    Vec3 end;  // the curve's last point
  };
  const Vec3 exit_turned = turned.rotate({0, 0, -1});
  // The end is the last stop, plus 6.5 along the exit direction, plus (-1.5, 0.7, 0) in world
  // axes; the turned slide shows that this last offset does not rotate. Two stops along x end at
  // (4 + 6.5 - 1.5, 0.7, 0) = (9, 0.7, 0). Two stops at one place have no line between them to
  // normalise, so a fixed direction stands in.
  const Case cases[] = {
      {"one stop exits along the slide's -z",
       {slide_at({1, 2, 3}, turned)},
       Vec3{1, 2, 3} + exit_turned * 6.5F + Vec3{-1.5F, 0.7F, 0}},
      {"two stops at one place exit along (0, 0, -1)",
       {slide_at({1, 1, 1}), slide_at({1, 1, 1})},
       Vec3{1, 1, 1} + Vec3{0, 0, -6.5F} + Vec3{-1.5F, 0.7F, 0}},
      {"two stops exit along their line", {slide_at({0, 0, 0}), slide_at({4, 0, 0})},
       Vec3{4, 0, 0} + Vec3{6.5F, 0, 0} + Vec3{-1.5F, 0.7F, 0}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> stops;
    for (std::size_t i = 0; i < c.slides.size(); ++i) stops.push_back(i);
    const auto r = route(c.slides, stops, profile);
    ASSERT_TRUE(r) << c.what;
    ASSERT_EQ(r->curve.size(), 2000U) << c.what;
    // Adding the components lets one call catch a NaN or an infinity in any of them, since neither
    // can cancel to a finite sum.
    for (const Vec3& p : r->curve) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z)) << c.what;
    // Unlike the final offset at the other end, the start offset is given in the first slide's own
    // frame and turns with that slide.
    expect_near(r->curve.front(), c.slides[0].placement.translation + c.slides[0].placement.rotation.rotate({-2.7F, -1.9F, 5.8F}),
                1e-4F, c.what + ": start");
    expect_near(r->curve.back(), c.end, 1e-3F, c.what + ": end");
    ASSERT_EQ(r->stations.size(), c.slides.size()) << c.what;
    EXPECT_GT(r->length, 0.0F) << c.what;
    // The curve leads in before the first stop and runs on after the last, so even a single
    // station lies strictly between the two ends.
    EXPECT_GT(r->stations[0].along, 0.0F) << c.what;
    EXPECT_LT(r->stations.back().along, r->length) << c.what;
    EXPECT_EQ(r->framing, 0.8F);
  }
  // One stop: control points start, route point, end; the station sits at
  // the end of the first of two segments.
  const auto one = route(std::vector{slide_at({0, 0, 0})}, std::vector<std::size_t>{0}, profile);
  // The distance from the start to the stop is sqrt(7.29 + 3.61 + 33.64), about 6.67. The
  // tolerance of 0.05 leaves room for the sampled curve to differ from the straight line.
  EXPECT_NEAR(one->stations[0].along, (Vec3{2.7F, 1.9F, -5.8F}).length(), 0.05F);
  EXPECT_FALSE(route(std::vector{slide_at({})}, std::vector<std::size_t>{}, profile)) << "no stops";

  // Anchors, a slab's edge, approach and departure points.
  RouteProfile p;
  // The two anchors differ, so a station's position shows which one was used: the first slide has
  // no edge and takes anchor, the second has one and takes slab_anchor.
  p.anchor = {0, 0.5F, 0};
  p.slab_anchor = {0, -0.3F, 0.1F};
  p.departure = {1, 0, 0};
  p.approach = {{-1, 0, 1}, {-0.5F, 0, 0.5F}};
  const std::vector slides{slide_at({0, 0, 0}), slide_at({5, 0, 0}, turned, true)};
  const auto r = route(slides, std::vector<std::size_t>{0, 1}, p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stations[0].position, (Vec3{0, 0.5F, 0})) << "a pane's anchor";
  EXPECT_FALSE(r->stations[0].edge);
  expect_near(r->stations[1].position, Vec3{5, 0, 0} + turned.rotate({0, -0.3F, 0.1F}), 1e-6F, "a slab's anchor");
  ASSERT_TRUE(r->stations[1].edge);
  // The offset is in the slide's frame and has to be rotated before the slide's position is added.
  // The rotation rounds, so this check and the slab anchor's have a tolerance, while the unturned
  // pane's anchor is compared exactly.
  expect_near(*r->stations[1].edge, Vec3{5, 0, 0} + turned.rotate({0, -0.5496F, -0.048F}), 1e-6F, "edge");
  EXPECT_EQ(r->stations[1].rotation, turned);
  // The curve passes near the stations: along finds them.
  EXPECT_NEAR(r->along(r->stations[1].position), r->stations[1].along, 0.02F);
  EXPECT_NEAR(r->along(r->stations[0].position), r->stations[0].along, 0.02F);
  EXPECT_LT(r->stations[0].along, r->stations[1].along);
}

TEST(FieldRoute, AtAndAlong) {
  // at() and along() work from curve and length, so a Route can be put together by hand. Short
  // curves are edge cases: no points give the origin and 0, and a single point gives 0 without
  // dividing by n - 1 = 0.
  Route r;
  EXPECT_EQ(r.at(0.5F), Vec3{}) << "an empty curve";
  EXPECT_EQ(r.along({1, 2, 3}), 0.0F);
  r.curve = {{0, 0, 0}, {10, 0, 0}};
  r.length = 10.0F;
  // along() snaps to a sample and returns index / (n - 1) * length, so a point near x 9 reports 10
  // and not 9. at() does interpolate: a quarter of the way between the two samples is x 2.5.
  EXPECT_EQ(r.along({9, 1, 0}), 10.0F) << "two points divide by 1";
  EXPECT_EQ(r.at(0.25F), (Vec3{2.5F, 0, 0}));
  EXPECT_EQ(r.at(2.0F), (Vec3{10, 0, 0})) << "t clamps";
  r.curve = {{0, 0, 0}};
  EXPECT_EQ(r.along({5, 5, 5}), 0.0F);
  // Samples 1 and 3 are the same point. The lower index wins, which gives 1 / 3 * 3 = 1 instead of
  // 3, so a route that returns to a place reports its earlier pass.
  r.curve = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}};
  r.length = 3.0F;
  EXPECT_EQ(r.along({1, 0, 0}), 1.0F) << "the first nearest point";
}

// Uses as many samples as route() produces, evenly spaced over x from 0 to 20, so the fraction f
// of the route lies at x = 20 * f. The length is a separate field and has to agree with the curve.
Route straight() {
  Route r;
  for (int i = 0; i < 2000; ++i) r.curve.push_back({static_cast<float>(i) / 1999.0F * 20.0F, 0, 0});
  r.length = 20.0F;
  return r;
}

TEST(FieldPieces, WispsSitAlongTheRoute) {
  const Route r = straight();
  const std::vector colours{deck_model::Color::rgba(1, 0, 0, 1), deck_model::Color::rgba(0, 1, 0, 1)};
  struct Case {
    std::size_t count;
    std::vector<float> at;  // route fractions of the wisps
  };
  // With both distances at 0 the wisps land on the route itself, which exposes their spacing: wisp
  // i sits at the fraction i / (count - 1). A single wisp would divide by 0 there and has to come
  // out at the start.
  for (const auto& c : {Case{1, {0.0F}}, Case{2, {0.0F, 1.0F}}, Case{3, {0.0F, 0.5F, 1.0F}}}) {
    const auto list = wisps(r, colours, c.count, 0.0F, 0.0F, 2.0F);
    ASSERT_EQ(list.size(), c.count);
    for (std::size_t i = 0; i < c.count; ++i)
      expect_near(list[i].position, r.at(c.at[i]), 1e-4F, std::to_string(c.count) + " wisps, wisp " + std::to_string(i));
  }
  // A wisp stays 8.8 to 16 from its own route point, and its width runs from 12.8 to twice that.
  // Variants repeat after 3 and colours after 2, so wisp 5 gets variant 2 and the second colour.
  // The small slacks absorb float rounding.
  const auto list = wisps(r, colours, 40, 8.8F, 16.0F, 12.8F);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& w = list[i];
    const float distance = (w.position - r.at(static_cast<float>(i) / 39.0F)).length();
    EXPECT_GE(distance, 8.8F - 1e-3F) << i;
    EXPECT_LE(distance, 16.0F + 1e-3F) << i;
    EXPECT_EQ(w.variant, i % 3);
    EXPECT_EQ(w.color, colours[i % 2]);
    EXPECT_GE(w.opacity, 0.05F);
    EXPECT_LE(w.opacity, 0.11F);
    EXPECT_GE(w.size.first, 12.8F);
    EXPECT_LE(w.size.first, 25.6F);
    EXPECT_GE(w.size.second, w.size.first * 0.55F - 1e-4F);
  }
  // The scatter has to repeat exactly for equal input, because whole dressings are compared with
  // each other; a seed taken from the clock would break that.
  EXPECT_EQ(list, wisps(r, colours, 40, 8.8F, 16.0F, 12.8F)) << "deterministic";
}

TEST(FieldPieces, DustKeepsTheSightLinesClear) {
  const Route r = straight();
  const std::vector<Sight> sights{{camera_at({0, 0, 3}), Pane::of(slide_at({0, 0, 0}))},
                                  {camera_at({10, 0, 3}), Pane::of(slide_at({10, 0, 0}))}};
  std::array<Rgb, 10> table{};
  for (std::size_t i = 0; i < 10; ++i) table[i] = {static_cast<float>(i) / 10.0F, 0, 0};
  // The requested 3000 is an upper limit: motes without a clear place are left out, so the list
  // may be shorter but not longer.
  const Dust d = dust(r, sights, {0, 0, 0}, {10, 0, 0}, 3000, table, 0.4F, 7.04F, 0.3F, 0.62F);
  EXPECT_EQ(d.twinkle, 0.3F);
  EXPECT_LE(d.motes.size(), 3000U);
  EXPECT_GT(d.motes.size(), 2500U) << "most placements succeed";
  for (const Mote& m : d.motes) {
    // Two clearances hold: 0.9 from the line between the eye and the slide's centre, so motes do
    // not cover the view of a slide, and 0.12 from the pane itself.
    for (const Sight& s : sights)
      ASSERT_GE(path_distance(s.camera.transform.translation, s.pane.placement.translation, m.position), 0.9F);
    ASSERT_GE(pane_distance(m.position, sights[0].pane), 0.12F);
    ASSERT_TRUE(m.size >= 0.8F && m.size <= 3.8F) << m.size;
    ASSERT_TRUE(m.phase >= 0.0F && m.phase < 1.0F);
  }
  EXPECT_EQ(dust(r, {}, {}, {}, 100, table, 0.4F, 7.04F, 0, 0.62F).motes.size(), 100U)
      << "without sight pairs every first placement is taken";
}

TEST(FieldPieces, PlanetDirectionAndItsViews) {
  // The box has no size here, so the distance is the given 60. The radius is 0.064 * 60 = 3.84,
  // and the moon's radius is 0.24 * 3.84 = 0.9216.
  const auto p = planet({}, {0, 0, 0}, {0, 0, 0}, 60.0F, 0.064F, 0.24F);
  ASSERT_TRUE(p) << "no sight pairs take the first direction";
  const Vec3 d{-0.3374719F, 0.2169462F, -0.9159951F};
  expect_near(p->position, d * 60.0F, 1e-4F, "position");
  EXPECT_FLOAT_EQ(p->radius, 3.84F);
  EXPECT_FLOAT_EQ(p->moon_radius, 0.9216F);
  EXPECT_EQ(p->light, (Vec3{0.7017566F, 0.4511293F, 0.5513802F}));
  expect_near(p->toward, d * -1.0F, 1e-7F, "toward");
  // A horizontal unit vector at right angles to d. The moon's offset is counted in planet radii:
  // 1.65 against t, 1.15 up and 1.35 back along d towards the centre.
  const Vec3 t = Vec3{-d.z, 0, d.x} * (1.0F / Vec3{-d.z, 0, d.x}.length());
  expect_near(p->moon, p->position + (t * -1.65F + Vec3{0, 1.15F, 0} - d * 1.35F) * 3.84F, 1e-4F, "moon");
  EXPECT_EQ(p->color, (Rgb{1, 1, 1}));
  // The distance is the larger of 60 and three times the box, here 3 * 30 = 90, which gives a
  // radius of 5.76. Radius and distance grow together, so the planet looks the same size from the
  // centre.
  const auto far = planet({}, {0, 0, 0}, {30, 0, 0}, 60.0F, 0.064F, 0.24F);
  EXPECT_FLOAT_EQ(far->radius, 0.064F * 90.0F) << "three times the box";

  // A camera that sees the first direction moves the planet elsewhere.
  const std::vector<Sight> seen{{camera_at({0, 0, 0}, 120.0F), Pane::of(slide_at({0, 0, -3}))}};
  const auto moved = planet(seen, {}, {}, 60.0F, 0.064F, 0.24F);
  if (moved) {
    EXPECT_FALSE(in_view(moved->position, seen[0].camera, seen[0].pane, 1.6F * moved->radius));
    EXPECT_GT(moved->position.y, 0.0F) << "random directions point up";
  }
  // A wide camera behind a translucent slide sees every direction.
  auto glass = slide_at({0, 0, 0});
  // The alpha has to be set before Pane::of runs, because the pane is made from the slide as it is
  // at that call.
  glass.background.a = 0.5F;
  const std::vector<Sight> everywhere{{camera_at({0, 0, 1}, 179.0F), Pane::of(glass)}};
  EXPECT_FALSE(planet(everywhere, {}, {}, 60.0F, 0.064F, 0.24F)) << "all 97 directions in view";
}

TEST(FieldPieces, CloudTextures) {
  const auto a = cloud_texture(0), b = cloud_texture(1);
  ASSERT_EQ(a.size(), 65536U);
  EXPECT_NE(a, b);
  float centre = 0.0F;
  for (const float v : a) ASSERT_TRUE(v >= 0.0F && v <= 1.0F);
  // The picture is 256 by 256 values stored row after row, so this is column 128 of row 128.
  centre = a[128 * 256 + 128];
  EXPECT_GT(centre, 0.1F) << "discs gather at the middle";
  EXPECT_EQ(a[0], 0.0F) << "the corner stays empty";
  EXPECT_EQ(a, cloud_texture(0));
}

// ---- A recipe's "path"

TEST(FieldRecipe, PathIsARouteProfile) {
  // The outer braces are left off so that the cases can append a field or replace a part of the
  // text before they close the object.
  const std::string full =
      R"("approach": [[1, 2, 3]], "departure": [0, 0, 1], "anchor": [0, 1, 0], "slab_anchor": [0, 0, 0.5],
         "tube_radius": 0.01, "station_radius": 1, "line_radius": 0.003, "glow_size": 0.2)";
  const auto effect = [](const std::string& path) {
    return R"({"kind": "effect", "effect": "route", "path": )" + path + "}";
  };
  struct Case {
    std::string path;
    std::string error;  // a part of the message; empty: reads
  };
  // An object has to hold the fields it is tested for: a missing or repeated one is an error,
  // while an unknown one is ignored, and null counts as no path. Vectors take exactly three
  // numbers, but the message depends on the side of the mistake: two numbers report the length,
  // four report trailing characters.
  const Case cases[] = {
      {"{" + full + "}", ""},
      {"{" + full + R"(, "extra": 4})", ""},
      {"null", ""},
      {R"({"departure": [0, 0, 1], "anchor": [0, 1, 0], "slab_anchor": [0, 0, 0.5], "tube_radius": 0.01,
           "station_radius": 1, "line_radius": 0.003, "glow_size": 0.2})",
       "missing field `approach`"},
      {"{" + full + R"(, "glow_size": 0.3})", "duplicate field `glow_size`"},
      {"{" + std::string(full).replace(full.find("[0, 0, 1]"), 9, "[0, 1]") + "}",
       "invalid length 2, expected an array of length 3"},
      {"{" + std::string(full).replace(full.find("[[1, 2, 3]]"), 11, "[[1, 2, 3, 4]]") + "}", "trailing characters"},
      {"5", "expected struct RouteProfile"},
  };
  for (const auto& c : cases) {
    const auto r = recipe::parse_recipe(effect(c.path));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.path << ": " << r.error();
      continue;
    }
    ASSERT_FALSE(r) << c.path;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.path << ": " << r.error();
  }
  const auto r = recipe::parse_recipe(effect("{" + full + "}"));
  const auto& path = std::get<recipe::Effect>(*r).path;
  ASSERT_TRUE(path);
  EXPECT_EQ(path->approach, (std::vector<Vec3>{{1, 2, 3}}));
  EXPECT_EQ(path->slab_anchor, (Vec3{0, 0, 0.5F}));
  EXPECT_EQ(path->station_radius, 1.0F) << "integers read as numbers";
  EXPECT_EQ(path->glow_size, 0.2F);
  // An absent path stays an empty optional after parsing. The default RouteProfile is filled in
  // later, by the builder's field step.
  const auto absent = recipe::parse_recipe(R"({"kind": "effect", "effect": "route"})");
  EXPECT_FALSE(std::get<recipe::Effect>(*absent).path);
  const RouteProfile defaults;
  EXPECT_EQ(defaults.tube_radius, 0.005F);
  EXPECT_EQ(defaults.station_radius, 0.05F);
  EXPECT_EQ(defaults.line_radius, 0.002F);
  EXPECT_EQ(defaults.glow_size, 0.15F);
  EXPECT_TRUE(defaults.approach.empty());
}

// ---- The builder's field step

struct Built {
  tsr_model::props::Props props;
  std::vector<deck_model::Slide> slides;
  build::Build b;

  // Needs n of at least 1: n - 1 is unsigned and would wrap to a huge number for 0, and with it
  // the box. The slides stand 3 apart along x with a camera 3 in front of each, and the box spans
  // the slides' centres, so a single slide gives a box of size 0.
  explicit Built(std::size_t n) {
    std::vector<Sight> sights;
    for (std::size_t i = 0; i < n; ++i) {
      slides.push_back(slide_at({static_cast<float>(i) * 3.0F, 0, 0}));
      b.stops.push_back({i, i});
      sights.push_back({camera_at({static_cast<float>(i) * 3.0F, 0, 3}), Pane::of(slides.back())});
    }
    b.clearance = Clearance::new_(std::move(sights));
    b.lower = {0, 0, 0};
    b.upper = {static_cast<float>(n - 1) * 3.0F, 0, 0};
  }
  void set(std::string_view key, PropValue v) { props.set(Target::deck(), key, std::move(v)); }
};

// Leaves path unset, so a route effect made here is built with the default profile.
recipe::Effect effect(std::string name, std::optional<std::size_t> count = std::nullopt,
                      std::map<std::string, float, std::less<>> parameters = {}) {
  recipe::Effect e;
  e.effect = std::move(name);
  e.count = count;
  e.parameters = std::move(parameters);
  return e;
}

TEST(FieldBuild, RecipesAndDeckNumbersFeedThePieces) {
  const auto sky = effect("sky", std::nullopt, {{"palette_index", -3.0F}});
  const auto route = effect("route");
  const auto wisps = effect("wisps", 5000);
  const auto dust = effect("dust", 100);
  {
    Built d(2);
    d.b.field_palette.colors = {{0.9F, 0.2F, 0.1F}, {0.1F, 0.2F, 0.9F}};
    // The recipes go in by position, as sky, route, wisps and dust, with null for a piece that is
    // not wanted. The wisps' count of 5000 is cut to 1024, while the dust's 100 passes through as
    // an upper limit.
    build::field(d.b, d.props, d.slides, {&sky, &route, &wisps, &dust});
    const auto& out = d.b.dressing;
    ASSERT_TRUE(out.sky);
    EXPECT_EQ(out.sky->colors[3], lighten(deepen(d.b.field_palette.colors[0], 0.45F), 0.35F)) << "negative index: 0";
    ASSERT_TRUE(out.route);
    EXPECT_EQ(out.route->profile, RouteProfile{}) << "absent path";
    EXPECT_EQ(out.route->colors, d.b.field_palette.route());
    EXPECT_EQ(out.route->line, d.b.field_palette.colors[0]);
    EXPECT_EQ(out.route->tint, d.b.field_palette.tint());
    EXPECT_EQ(out.wisps.size(), 1024U) << "\"count\" 5000";
    ASSERT_TRUE(out.dust);
    EXPECT_LE(out.dust->motes.size(), 100U) << "the recipe's count";
    EXPECT_GT(out.dust->motes.size(), 80U);
  }
  {
    Built d(2);
    // The deck's numbers win over the recipe's count of 100. Density and twinkle are percentages:
    // 20000 motes at 250 percent would be 50000, but the result is held to 32500, and a twinkle of
    // 150 percent is held to 1.
    d.set("theme.scene.dust-count", PropValue::number(20000));
    d.set("theme.scene.density", PropValue::number(250));
    d.set("theme.scene.twinkle", PropValue::number(150));
    build::field(d.b, d.props, d.slides, {nullptr, &route, nullptr, &dust});
    ASSERT_TRUE(d.b.dressing.dust);
    EXPECT_LE(d.b.dressing.dust->motes.size(), 32500U);
    EXPECT_GT(d.b.dressing.dust->motes.size(), 30000U);
    EXPECT_EQ(d.b.dressing.dust->twinkle, 1.0F) << "clamped";
    EXPECT_FALSE(d.b.dressing.sky);
    EXPECT_TRUE(d.b.dressing.wisps.empty());
  }
  {
    Built d(2);
    // Wisps and dust are both placed along the route, so without a route recipe they yield nothing
    // even though their own recipes are given.
    build::field(d.b, d.props, d.slides, {nullptr, nullptr, &wisps, &dust});
    EXPECT_TRUE(d.b.dressing.wisps.empty()) << "no route, no wisps";
    EXPECT_FALSE(d.b.dressing.dust);
  }
  {
    Built d(1);
    d.b.field_palette.colors = {{0.9F, 0.2F, 0.1F}};
    // The planet has its own build step, apart from field(). One slide leaves the box without
    // size, so the distance is 60 and the radius 3.84, which the description prints as 3.8.
    build::field_planet(d.b, effect("planet"));
    ASSERT_TRUE(d.b.dressing.planet);
    EXPECT_EQ(d.b.dressing.planet->color, d.b.field_palette.tint());
    EXPECT_FLOAT_EQ(d.b.dressing.planet->radius, 0.064F * 60.0F);
    const auto described = d.b.dressing.describe({});
    EXPECT_NE(described.find(" · planet r 3.8 at "), std::string::npos) << described;
    EXPECT_FALSE(d.b.dressing.is_empty());
  }
}

TEST(FieldBuild, TheShippedFieldParts) {
  // The recipes of this test come from the shipped catalog, so an empty catalog skips the test
  // instead of failing it.
  if (recipe::catalog().empty()) GTEST_SKIP() << "the shipped parts are not readable here";
  tsr_model::props::Props props;
  props.set(Target::deck(), "theme.scene", PropValue::text("sky + planet + route + wisps + dust"));
  props.set(Target::deck(), "theme.scene.colors", PropValue::text("#ff8844, #4488ff"));
  std::vector<deck_model::Slide> slides;
  std::vector<deck_model::CameraSpec> cameras;
  for (int i = 0; i < 3; ++i) {
    slides.push_back(slide_at({static_cast<float>(i) * 3.0F, 0, 0}));
    cameras.push_back(camera_at({static_cast<float>(i) * 3.0F, 0, 3}));
  }
  const std::vector<std::size_t> stops{0, 1, 2};
  // Runs the full way from deck properties through the shipped recipes to finished pieces. The
  // anchor and the 18 wisps expected below come from those recipes, so editing a shipped part can
  // require new values here.
  const Dressing d = dressing_with_masters(props, slides, stops, cameras, {});
  ASSERT_TRUE(d.sky);
  ASSERT_TRUE(d.planet);
  ASSERT_TRUE(d.route);
  ASSERT_TRUE(d.dust);
  EXPECT_EQ(d.route->stations.size(), 3U);
  EXPECT_EQ(d.route->profile.anchor, (Vec3{0, -0.62F, 0.05F})) << "the recipe's path";
  EXPECT_EQ(d.wisps.size(), 18U);
  EXPECT_GT(d.dust->motes.size(), 5000U);
  const auto text = d.describe({});
  for (const std::string piece : {" · planet r ", " · sky", " · 18 wisps", " · route 3 stations", " · dust "})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
  EXPECT_EQ(d, dressing_with_masters(props, slides, stops, cameras, {})) << "the same deck, the same field";
}

}  // namespace
}  // namespace tsr_deck::scene::field
