/*
 * Checks how layers with a depth of their own are taken off a slide and shown as planes in front
 * of it or behind it. The first tests call split, stacked_depths and plane_slide on plain slides,
 * without an app. The fixture tests then run the plugins: a source entity carries the slide, and
 * each update creates, moves or removes plane entities among its children. Depths are in slide
 * units and become world z when divided by 1000, so 20 stands at 0.02.
 */
#include "deck_runtime/depth_planes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deck_model/hash.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_runtime/transitions.hpp"
#include "render3d/plugin.hpp"

namespace {

using namespace deck_runtime::depth_planes;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerId;
using deck_model::Slide;

// The fixed id lets a test find the layer again after a split. The 100 x 100 box in the slide's
// corner is also what the expected shadow mesh is worked out from.
Layer solid(std::uint64_t id, float depth) {
  Layer l = std::move(Layer::new_("box", deck_model::LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                                  deck_model::Transform2d::rect(0, 0, 100, 100)))
                .with_id(LayerId::from_u128(id));
  l.world_depth = depth;
  return l;
}
// Takes a ready LayerId because dissolve and transition groups are recognized by an id derived
// from the slide's id; a group with another id is not searched.
Layer group(LayerId id, std::vector<Layer> children) {
  return std::move(Layer::new_("g", deck_model::LayerKind::group(std::move(children)), {})).with_id(id);
}
Slide slide_with(std::vector<Layer> layers) {
  Slide s = Slide::new_("source");
  s.layers = std::move(layers);
  return s;
}

// Only a finite depth other than zero lifts a layer. Negative zero, infinity and NaN all leave it
// on the surface.
TEST(DepthPlanesSplit, WhichLayersLiftAndWhereTheyStand) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float depth;
    bool lifted;
    float z;
  } cases[] = {
      {"zero stays", 0.0F, false, 0},        {"negative zero stays", -0.0F, false, 0},
      {"12.5 lifts", 12.5F, true, 0.0125F},  {"-30 stands behind", -30.0F, true, -0.03F},
      {"infinity stays", inf, false, 0},     {"NaN stays", std::nanf(""), false, 0},
  };
  for (const auto& c : cases) {
    // The first layer is flat in each case, so one layer must remain on the surface when the
    // second is lifted.
    const Slide s = slide_with({solid(1, 0), solid(2, c.depth)});
    EXPECT_EQ(off_the_plane(s.layers[1]), c.lifted) << c.name;
    const auto parts = split(s);
    ASSERT_EQ(parts.has_value(), c.lifted) << c.name;
    // split gives no value when nothing lifts, so parts may not be read past this point in those
    // cases.
    if (!c.lifted) continue;
    ASSERT_EQ(parts->lifted.size(), 1U) << c.name;
    EXPECT_EQ(parts->slide.layers.size(), 1U) << c.name << ": the surface keeps the flat layer";
    EXPECT_FLOAT_EQ(stacked_depths(parts->lifted)[0] / 1000.0F, c.z) << c.name;
  }
}

TEST(DepthPlanesSplit, EqualDepthsSpreadApart) {
  const auto parts = split(slide_with({solid(1, 40), solid(2, 40), solid(3, 40), solid(4, 10)}));
  ASSERT_TRUE(parts);
  // Each repeat of a depth is moved 0.2 further, so three layers at 40 stand at 40, 40.2 and 40.4
  // and their planes do not coincide. The layer at 10 is the first of its depth and stays where it
  // is.
  const auto depths = stacked_depths(parts->lifted);
  ASSERT_EQ(depths.size(), 4U);
  EXPECT_FLOAT_EQ(depths[0], 40.0F);
  EXPECT_FLOAT_EQ(depths[1], 40.2F);
  EXPECT_FLOAT_EQ(depths[2], 40.4F);
  EXPECT_FLOAT_EQ(depths[3], 10.0F) << "another depth starts its own count";
}

// While a transition runs, one slide holds the layers of both sides. Each depth is scaled by the
// weight of its side, so the planes of one side sink into the surface as those of the other rise.
TEST(DepthPlanesSplit, TransitionsWeighTheirSides) {
  // A dissolve at 0.25: the outgoing content at 1 - 0.25, the incoming at 0.25.
  Slide dissolving = slide_with({solid(1, 100)});
  {
    Layer g = group(deck_runtime::player::dissolve_group(dissolving.id), {solid(2, 100), solid(3, 0)});
    // The group's opacity is the weight of the incoming side. Layer 2 gets 100 * 0.25 = 25, and
    // layer 1 outside the group gets 100 * (1 - 0.25) = 75.
    g.opacity = 0.25F;
    dissolving.layers.push_back(std::move(g));
  }
  // A transition group without a "progress" parameter: 0.5 and 0.5.
  Slide moving = Slide::new_("t");
  // The first child group is the outgoing side and the second the incoming one. At progress 0.8
  // they weigh 0.2 and 0.8, so two depths of 100 become 20 and 80.
  moving.layers.push_back(group(deck_runtime::player::transition_group(moving.id),
                                {group(LayerId::from_u128(10), {solid(4, 100)}),
                                 group(LayerId::from_u128(11), {solid(5, 100)})}));
  // The same with progress 0.8.
  Slide progressing = moving;
  progressing.layers[0].effects.push_back(deck_model::EffectInstance(
      "wipe", std::vector<std::pair<std::string, deck_model::ParamValue>>{
                  {"progress", deck_model::ParamValue::number(0.8F)}}));
  struct Case {
    const char* name;
    const Slide* slide;
    std::vector<std::pair<std::uint64_t, float>> expected;
  } cases[] = {
      {"dissolve", &dissolving, {{1, 75.0F}, {2, 25.0F}}},
      {"transition without progress", &moving, {{4, 50.0F}, {5, 50.0F}}},
      {"transition at 0.8", &progressing, {{4, 20.0F}, {5, 80.0F}}},
  };
  for (const auto& c : cases) {
    const auto parts = split(*c.slide);
    ASSERT_TRUE(parts) << c.name;
    ASSERT_EQ(parts->lifted.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(parts->lifted[i].id, LayerId::from_u128(c.expected[i].first)) << c.name << " #" << i;
      // The lifted copies already carry the weighted depth, so later steps need not know about the
      // transition.
      EXPECT_FLOAT_EQ(parts->lifted[i].world_depth, c.expected[i].second) << c.name << " #" << i;
    }
    EXPECT_FALSE(split(parts->slide)) << c.name << ": nothing is left to lift";
  }
  // The dissolve group keeps its flat child on the surface.
  const auto parts = split(dissolving);
  // Layer 1 was lifted from the top level and layer 2 from inside the group, which leaves the
  // group with layer 3 alone.
  ASSERT_EQ(parts->slide.layers.size(), 1U);
  ASSERT_EQ(parts->slide.layers[0].kind.children()->size(), 1U);
}

TEST(DepthPlanesSplit, NestedGroupsAreNotSearched) {
  // Id 9 is not the slide's dissolve or transition group, so the child's depth of 50 has no
  // effect.
  const Slide s = slide_with({group(LayerId::from_u128(9), {solid(1, 50)})});
  EXPECT_FALSE(split(s));
  EXPECT_FALSE(without_planes(s));
}

TEST(DepthPlanesSplit, ThePlaneSlideHoldsTheFlattenedLayer) {
  Slide s = slide_with({solid(1, 0), solid(2, 30)});
  s.name = "Intro";
  s.notes = "say hello";
  s.shadows = 0.5F;
  s.layers[1].name = "badge";
  const Slide p = plane_slide(s, s.layers[1]);
  // The id is a hash of the slide's and the layer's ids, so the same layer gets the same plane
  // slide id each time it is built.
  EXPECT_EQ(p.id, deck_model::SlideId::from_u128(deck_model::hash::stable_id(
                      "depth-plane:" + s.id.display() + ":" + s.layers[1].id.display())));
  EXPECT_EQ(p.name, "Intro · badge");
  // The clear background lets whatever lies behind the plane show around the layer.
  EXPECT_EQ(p.background, Color::rgba(0, 0, 0, 0));
  ASSERT_EQ(p.layers.size(), 1U);
  EXPECT_EQ(p.layers[0].id, s.layers[1].id);
  // The copied layer is put back at depth 0, so the plane's own slide has nothing left to lift.
  EXPECT_EQ(p.layers[0].world_depth, 0.0F);
  EXPECT_TRUE(p.notes.empty() && p.effects.empty());
  EXPECT_EQ(p.shadows, 0.5F);
  EXPECT_EQ(p.size.x, s.size.x);
}

class DepthPlanesSystems : public ::testing::Test {
 public:
  void SetUp() override {
    app.add_plugins(render3d::Render3dPlugin{});
    app.add_plugins(deck_runtime::slides::SlidePlugin{});
    app.add_plugins(DepthPlanesPlugin{});
  }
  ecs::Entity source(const Slide& s) {
    const ecs::Entity e = app.world().spawn(deck_runtime::slides::SlideSurface{s, {}, 1.0F},
                                            render3d::Transform{}, render3d::RenderLayers::layer(3));
    // Inserted after the spawn because the request names the entity itself, whose id is not known
    // earlier.
    app.world().insert(e, DepthPlanes::own(e));
    return e;
  }
  // Keeps only children marked as planes. The tests index the result, relying on it to follow
  // layer order.
  std::vector<ecs::Entity> planes(ecs::Entity e) {
    std::vector<ecs::Entity> out;
    for (const ecs::Entity c : app.world().children(e))
      if (app.world().has<DepthPlane>(c)) out.push_back(c);
    return out;
  }
  float z_of(ecs::Entity plane) { return app.world().get<render3d::Transform>(plane)->translation.z; }
  ecs::App app;
};

TEST_F(DepthPlanesSystems, PlanesFollowTheSourceAndGoWithTheRequest) {
  const ecs::Entity e = source(slide_with({solid(1, 0), solid(2, 20), solid(3, -10)}));
  app.update();
  auto made = planes(e);
  ASSERT_EQ(made.size(), 2U);
  EXPECT_FLOAT_EQ(z_of(made[0]), 0.02F);
  EXPECT_FLOAT_EQ(z_of(made[1]), -0.01F);
  EXPECT_EQ(app.world().get<render3d::RenderLayers>(made[0])->mask, render3d::RenderLayers::layer(3).mask)
      << "planes share the parent's render layers";
  EXPECT_EQ(app.world().get<deck_runtime::slides::SlideSurface>(made[0])->slide.layers.size(), 1U);

  // Dropping one layer's depth removes only its plane; the other is kept.
  const ecs::Entity kept = made[1];
  (*app.world().get_mut<deck_runtime::slides::SlideSurface>(e))->slide.layers[1].world_depth = 0;
  app.update();
  // The list is fetched again after each update, since the planes are created and removed there.
  made = planes(e);
  ASSERT_EQ(made.size(), 1U);
  EXPECT_EQ(made[0], kept);

  // A new depth moves the plane in place.
  (*app.world().get_mut<deck_runtime::slides::SlideSurface>(e))->slide.layers[2].world_depth = -40;
  app.update();
  ASSERT_EQ(planes(e).size(), 1U);
  // The same entity must still be there: a changed depth updates its transform to -40 / 1000 =
  // -0.04 and does not replace the plane.
  EXPECT_EQ(planes(e)[0], kept);
  EXPECT_FLOAT_EQ(z_of(kept), -0.04F);

  // Withdrawing the request removes every plane in that frame.
  (void)app.world().remove<DepthPlanes>(e);
  app.update();
  EXPECT_TRUE(planes(e).empty());
  EXPECT_FALSE(app.world().is_alive(kept));
}

TEST_F(DepthPlanesSystems, PlanesCastTheirLayersShadowOnlyWhenTheSlideCastsShadows) {
  Slide s = slide_with({solid(1, 20)});
  const ecs::Entity e = source(s);
  app.update();
  // A caster is a child of its plane, two levels below the source. The lambda walks the tree anew
  // on each call, because updates add and remove casters.
  const auto casters = [&] {
    std::vector<ecs::Entity> out;
    for (const ecs::Entity plane : planes(e))
      for (const ecs::Entity c : app.world().children(plane))
        if (app.world().has<DepthPlaneCaster>(c)) out.push_back(c);
    return out;
  };
  ASSERT_EQ(planes(e).size(), 1U);
  EXPECT_TRUE(casters().empty()) << "no shadows, no caster";
  (*app.world().get_mut<deck_runtime::slides::SlideSurface>(e))->slide.shadows = 0.5F;
  app.update();
  ASSERT_EQ(casters().size(), 1U);
  const ecs::Entity caster = casters()[0];
  EXPECT_EQ(app.world().get<render3d::RenderLayers>(caster)->mask, 0U) << "no camera draws it";
  const auto& mesh = *app.world().get_resource<render3d::Assets<render3d::Mesh>>()->get(
      app.world().get<render3d::Mesh3d>(caster)->mesh);
  // The layer's box (0, 0)-(100, 100) on a 1920 x 1080 slide.
  EXPECT_FLOAT_EQ(mesh.positions[0].x, -0.96F);
  // The slide's center is the origin and y points up: x = (px - 960) / 1000 and y = (540 - py) /
  // 1000. Corner (0, 0) gives (-0.96, 0.54), and the opposite corner (100, 100) gives (-0.86,
  // 0.44).
  EXPECT_FLOAT_EQ(mesh.positions[0].y, 0.54F);
  EXPECT_FLOAT_EQ(mesh.positions[2].x, -0.86F);
  EXPECT_FLOAT_EQ(mesh.positions[2].y, 0.44F);
  (*app.world().get_mut<deck_runtime::slides::SlideSurface>(e))->slide.screen = true;
  // The shadow strength is still 0.5 here, so the screen flag alone takes the caster away.
  app.update();
  EXPECT_TRUE(casters().empty()) << "a screen slide casts nothing";
}

TEST_F(DepthPlanesSystems, TheSurfaceIsDrawnWithoutItsLiftedLayers) {
  const Slide s = slide_with({solid(1, 0), solid(2, 20)});
  const ecs::Entity e = source(s);
  // Goes beside the DepthPlanes request that source() has added. Without the lifted layer on the
  // surface, it is drawn once, on its plane.
  app.world().insert(e, WithoutDepthLayers{});
  app.update();
  const auto& frame = *app.world().get_resource<deck_runtime::slides::SlideFrame>();
  bool found_surface = false;
  std::size_t planes_seen = 0;
  for (const auto& job : frame.jobs) {
    // The surface's job keeps the source slide's id, while a plane's slide has a derived one, so
    // the id tells the two kinds of job apart.
    if (job.slide->id == s.id) {
      found_surface = true;
      ASSERT_EQ(job.slide->layers.size(), 1U) << "the lifted layer is not drawn on the surface";
      EXPECT_EQ(job.slide->layers[0].id, LayerId::from_u128(1));
    } else {
      ++planes_seen;
      EXPECT_EQ(job.slide->layers.size(), 1U);
    }
  }
  EXPECT_TRUE(found_surface);
  EXPECT_EQ(planes_seen, 1U) << "the plane is gathered in the frame it was made";
}

}  // namespace
