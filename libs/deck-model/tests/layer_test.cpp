/*
 * Checks how a Layer is written, compared and queried. Small builders make layers with known
 * contents, and the table tests then apply one change to a fresh layer and compare the outcome.
 * The JSON tests fix the key order and which optional keys are left out at their defaults. The
 * later tests cover equality, the builder-style setters, the conditions for keeping flat 3D, and
 * the order in which surface images are listed.
 */
#include "deck_model/layer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "deck_model/json.hpp"
#include "deck_model/json_tree.hpp"
#include "non_finite.hpp"

namespace {

using namespace deck_model;

using deck_model_test::nan;

const Color red = Color::rgba(1.0F, 0.0F, 0.0F, 1.0F);

// The fixed id keeps the expected JSON predictable. The box 0, 0, 10, 20 is stored by its centre,
// which is why the tests expect position [5,10] with anchor [0.5,0.5].
Layer solid_layer(std::string name = "mask") {
  return Layer::new_(std::move(name), LayerKind::solid(red), Transform2d::rect(0, 0, 10, 20))
      .with_id(LayerId::from_u128(1));
}

BackdropBlur blur(float radius) {
  BackdropBlur b;
  b.radius = radius;
  return b;
}

// The group keeps the fresh id from new_, so a test can compare it with its own copy but not with
// fixed text.
Layer group_of(std::vector<Layer> children) {
  return Layer::new_("group-box", LayerKind::group(std::move(children)),
                     Transform2d::rect(0, 0, 100, 100));
}

// The record's keys without its braces, to splice into a kind's object.
template <class T>
std::string inner_keys(const T& record) {
  // Works only for a record written as an object: {"a":1} becomes "a":1. Kinds put their type tag
  // first and then the record's keys at the same level, so the braces have to go.
  const std::string text = to_json_text(record);
  return text.substr(1, text.size() - 2);
}

TEST(Layer, WritesItsKeysInOrder) {
  // The expected text is built from pieces, because optional keys appear at different places: flat
  // goes between head and opacity, backdrop_blur between blend and tail, and the others after
  // tail. None of the pieces has the closing brace, so each case adds its keys and then closes the
  // object.
  const std::string head =
      R"({"id":"00000000-0000-0000-0000-000000000001","name":"mask",)"
      R"("kind":{"type":"solid","color":[1,0,0,1]},)"
      R"("transform":{"position":[5,10],"size":[10,20],"anchor":[0.5,0.5],"rotation":0,"scale":[1,1]})";
  const std::string tail = R"("effects":[],"visible":true,"interactive":false)";
  const std::string plain = head + R"(,"opacity":1,"blend":"normal",)" + tail;
  struct Case {
    const char* what;
    std::function<void(Layer&)> change;
    std::string want;
  };
  // Keys at their default are left out. Negative zero compares equal to 0 and is dropped too,
  // whereas NaN differs from 0, so its key stays with the value null. Reflection mode X writes
  // nothing, but Z and Frosted do.
  const Case cases[] = {
      {"new", [](Layer&) {}, plain + "}"},
      {"negative zero reflection and depth",
       [](Layer& l) { l.z_reflection = l.world_depth = -0.0F; }, plain + "}"},
      {"NaN reflection", [](Layer& l) { l.z_reflection = nan; },
       plain + R"(,"z_reflection":null})"},
      {"world depth", [](Layer& l) { l.world_depth = 2; }, plain + R"(,"world_depth":2})"},
      {"mode x", [](Layer& l) { l.reflection_mode = ReflectionMode::X; }, plain + "}"},
      {"mode z", [](Layer& l) { l.reflection_mode = ReflectionMode::Z; },
       plain + R"(,"reflection_mode":"z"})"},
      {"mode frosted", [](Layer& l) { l.reflection_mode = ReflectionMode::Frosted; },
       plain + R"(,"reflection_mode":"frosted"})"},
      {"opacity and blend", [](Layer& l) { l.opacity = 0.5F, l.blend = BlendMode::SoftLight; },
       head + R"(,"opacity":0.5,"blend":"softLight",)" + tail + "}"},
      {"tiles and matte",
       [](Layer& l) {
         l.image_tiles = {{2.0F, 1.0F}};
         l.matte = Matte{MatteSource::Alpha, true};
       },
       plain + R"(,"image_tiles":[2,1],"matte":)" + to_json_text(Matte{MatteSource::Alpha, true}) +
           "}"},
      {"flat and backdrop blur",
       [](Layer& l) {
         l.flat = flat::FlatTransform{};
         l.backdrop_blur = blur(4);
       },
       head + R"(,"flat":)" + to_json_text(flat::FlatTransform{}) +
           R"(,"opacity":1,"blend":"normal",)" + R"("backdrop_blur":)" + to_json_text(blur(4)) +
           "," + tail + "}"},
      {"entrance then reflection then depth",
       [](Layer& l) {
         // All three are set together to fix their order relative to each other, which single
         // changes could not show.
         l.entrance_3d = SceneEntrance{};
         l.z_reflection = 0.5F;
         l.world_depth = 1;
       },
       plain + R"(,"entrance_3d":)" + to_json_text(SceneEntrance{}) +
           R"(,"z_reflection":0.5,"world_depth":1})"},
  };
  for (const auto& c : cases) {
    // A new layer for each case keeps one change from leaking into the next.
    Layer layer = solid_layer();
    c.change(layer);
    EXPECT_EQ(to_json_text(layer), c.want) << c.what;
  }
}

TEST(LayerKind, WritesTheTagThenThePayload) {
  Shape shape{ShapeGeometry::ellipse(), red, std::nullopt};
  Gradient gradient;
  gradient.stops = {{0.0F, red}};
  Procedural procedural;
  const TextBlock text = TextBlock::plain("Hi", TextStyle::default_());
  struct Case {
    const char* what;
    LayerKind kind;
    std::string want;
  };
  // Kinds with a record as payload splice its keys in after the tag, while a group nests its
  // layers under one key. An absent stroke is written as null and not left out, unlike the
  // optional keys of a layer.
  const Case cases[] = {
      {"solid", LayerKind::solid(red), R"({"type":"solid","color":[1,0,0,1]})"},
      {"gradient", LayerKind::gradient(gradient),
       R"({"type":"gradient",)" + inner_keys(gradient) + "}"},
      {"image", LayerKind::image(AssetId::from_u128(2)),
       R"({"type":"image","asset":"00000000-0000-0000-0000-000000000002"})"},
      {"text", LayerKind::text(text), R"({"type":"text",)" + inner_keys(text) + "}"},
      {"shape", LayerKind::shape(shape),
       R"({"type":"shape","geometry":{"type":"ellipse"},"fill":[1,0,0,1],"stroke":null})"},
      {"empty group", LayerKind::group({}), R"({"type":"group","layers":[]})"},
      {"group", LayerKind::group({solid_layer()}),
       R"({"type":"group","layers":[)" + to_json_text(solid_layer()) + "]}"},
      {"source", LayerKind::source(SourceRef{SourceRef::Camera{1}}),
       R"({"type":"source","source":{"type":"camera","index":1}})"},
      {"adjustment", LayerKind::adjustment(), R"({"type":"adjustment"})"},
      {"procedural", LayerKind::procedural(procedural),
       R"({"type":"procedural",)" + inner_keys(procedural) + "}"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json_text(c.kind), c.want) << c.what;
  // The tree orders the same keys ascending.
  EXPECT_EQ(to_json_tree(LayerKind::shape(shape)).dump(),
            R"({"fill":[1,0,0,1],"geometry":{"type":"ellipse"},"stroke":null,"type":"shape"})");
}

TEST(LayerKind, ComparesKindAndPayload) {
  // Both layers have id 1 and differ only in name, so the comparisons below depend on the
  // children's contents and order, not on ids.
  const Layer a = solid_layer("a"), b = solid_layer("b");
  EXPECT_EQ(LayerKind::group({a, b}), LayerKind::group({a, b}));
  EXPECT_NE(LayerKind::group({a, b}), LayerKind::group({b, a}));
  EXPECT_NE(LayerKind::group({a}), LayerKind::group({a, b}));
  // Neither kind has any content here, so only the kind itself can tell them apart.
  EXPECT_NE(LayerKind::group({}), LayerKind::adjustment());
  EXPECT_EQ(LayerKind::adjustment(), LayerKind::adjustment());
  EXPECT_NE(LayerKind::image(AssetId::from_u128(1)), LayerKind::image(AssetId::from_u128(2)));
}

TEST(Layer, NewLayersDifferCopiesAreEqualUnlessNaN) {
  const Layer a = Layer::new_("x", LayerKind::adjustment(), Transform2d{});
  const Layer b = Layer::new_("x", LayerKind::adjustment(), Transform2d{});
  // Everything else is the same, so the fresh ids alone make the two layers unequal.
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a, b);

  // Two levels of groups, so that copying and comparing must go all the way down to the solid
  // layer.
  Layer tree = group_of({group_of({solid_layer()})});
  const Layer copy = tree;
  EXPECT_EQ(copy, tree);
  // A NaN deep inside makes the tree unequal even to its own copy.
  (*(*tree.kind.children())[0].kind.children())[0].transform.rotation = nan;
  // The copy is taken after the NaN is in place. NaN never equals itself, so the two trees differ
  // although they hold the same bits.
  const Layer nan_copy = tree;
  EXPECT_NE(nan_copy, tree);
  // Negative zero equals zero.
  Layer z = solid_layer(), nz = solid_layer();
  nz.world_depth = -0.0F;
  EXPECT_EQ(z, nz);
}

TEST(Layer, WithEffectsReplacesTheListAndWithIdTheIdentity) {
  Layer layer = solid_layer();
  // This effect must be gone afterwards: appending would give three entries, while replacing gives
  // two.
  layer.effects.emplace_back("gaussian_blur");
  // The setters are called on a moved-from layer and the result is assigned back, so the remaining
  // fields must travel through the call.
  layer = std::move(layer).with_effects({EffectInstance("bloom"), EffectInstance("vignette")});
  ASSERT_EQ(layer.effects.size(), 2U);
  EXPECT_EQ(layer.effects[0].effect, "bloom");
  layer = std::move(layer).with_id(LayerId::from_u128(9));
  EXPECT_EQ(layer.id, LayerId::from_u128(9));
  EXPECT_EQ(layer.name, "mask");
}

TEST(Layer, PreservesFlat3d) {
  // Starts from a group that meets every condition, so each case shows the effect of its one
  // change.
  const auto preserving = [] {
    Layer g = group_of({solid_layer()});
    g.flat = flat::FlatTransform{};
    g.flat->preserve_3d = true;
    return g;
  };
  struct Case {
    const char* what;
    std::function<void(Layer&)> change;
    bool want;
  };
  // A disabled effect does not count, and an empty group qualifies because it has no child to
  // object. Opacity must be exactly 1: 0.999 already fails, and so does NaN.
  const Case cases[] = {
      {"preserving group", [](Layer&) {}, true},
      {"empty group", [](Layer& l) { l.kind = LayerKind::group({}); }, true},
      {"not a group", [](Layer& l) { l.kind = LayerKind::solid(red); }, false},
      {"no flat transform", [](Layer& l) { l.flat.reset(); }, false},
      {"flat without preserve-3D", [](Layer& l) { l.flat->preserve_3d = false; }, false},
      {"group scene", [](Layer& l) { l.scene_3d = GroupScene{}; }, false},
      {"extrusion", [](Layer& l) { l.extrusion = Extrusion{}; }, false},
      {"matte", [](Layer& l) { l.matte = Matte{}; }, false},
      {"backdrop blur", [](Layer& l) { l.backdrop_blur = BackdropBlur{}; }, false},
      {"opacity 0.999", [](Layer& l) { l.opacity = 0.999F; }, false},
      {"NaN opacity", [](Layer& l) { l.opacity = nan; }, false},
      {"multiply", [](Layer& l) { l.blend = BlendMode::Multiply; }, false},
      {"enabled effect", [](Layer& l) { l.effects.emplace_back("bloom"); }, false},
      {"disabled effect only",
       [](Layer& l) {
         l.effects.emplace_back("bloom");
         l.effects[0].enabled = false;
       },
       true},
      {"child with a matte", [](Layer& l) { (*l.kind.children())[0].matte = Matte{}; }, false},
      {"grandchild with a matte",
       [](Layer& l) {
         // The matte sits two levels down. Only direct children are examined, so the group in
         // between hides it from the outer one.
         Layer inner = solid_layer();
         inner.matte = Matte{};
         (*l.kind.children())[0] = group_of({inner});
       },
       true},
  };
  for (const auto& c : cases) {
    Layer layer = preserving();
    c.change(layer);
    EXPECT_EQ(layer.preserves_flat_3d(), c.want) << c.what;
  }
}

TEST(Layer, SurfaceImagesInOrder) {
  Layer layer = solid_layer();
  EXPECT_TRUE(layer.surface_images().empty());
  // An extrusion without any maps contributes nothing to the list.
  layer.extrusion = Extrusion{};
  EXPECT_TRUE(layer.surface_images().empty());
  // Roughness is assigned before the normal map, yet the normal map is expected first: the order
  // is fixed by the function, not by assignment.
  layer.extrusion->material.finish.roughness_map = AssetId::from_u128(3);
  layer.extrusion->material.finish.normal_map = AssetId::from_u128(2);
  EXPECT_EQ(layer.surface_images(), (std::vector{AssetId::from_u128(2), AssetId::from_u128(3)}));
  layer.scene_3d = GroupScene{};
  // The panorama comes before the material maps. It reuses asset 2 on purpose: the id is then
  // listed twice, so duplicates are kept.
  layer.scene_3d->reflections.panorama = AssetId::from_u128(2);
  EXPECT_EQ(layer.surface_images(),
            (std::vector{AssetId::from_u128(2), AssetId::from_u128(2), AssetId::from_u128(3)}));
}

}  // namespace
