/*
 * Checks what the deck validator reports, by damaging a known good deck and comparing the
 * findings. `valid_deck` builds the good deck, small helpers reach into its layers, and
 * `validation::validate` walks the result. The expected paths are written out in full, so they
 * depend on the order in which `valid_deck` adds slides, layers and assets. The order of the
 * findings is part of what is tested, as are their messages and kinds. Each test works on decks of
 * its own.
 */
#include "deck_model/validation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "non_finite.hpp"

namespace {

using namespace deck_model;
using validation::Diagnostic;
using validation::DiagnosticKind;

using deck_model_test::inf;
using deck_model_test::nan;

// The identifiers of the three assets in `valid_deck`. They stay clear of 999, which the tests use
// for an asset that does not exist.
constexpr u128 image_id = 100, video_id = 101, model_id = 102;

Layer solid(u128 id) {
  return Layer::new_("solid", LayerKind::solid(Color::rgba(1, 1, 1, 1)),
                     Transform2d::rect(0, 0, 100, 100))
      .with_id(LayerId::from_u128(id));
}

// Takes the children by value and moves them in, so the caller's layers are not shared with the
// deck.
Layer group(u128 id, std::vector<Layer> children) {
  return Layer::new_("group", LayerKind::group(std::move(children)),
                     Transform2d::rect(0, 0, 400, 300))
      .with_id(LayerId::from_u128(id));
}

Layer image(u128 id, u128 asset) {
  return Layer::new_("image", LayerKind::image(AssetId::from_u128(asset)),
                     Transform2d::rect(0, 0, 100, 100))
      .with_id(LayerId::from_u128(id));
}

// The constructor takes no identifier, so it is set afterwards. The tests need a known one to
// provoke duplicates and to predict the message.
EffectInstance effect(u128 id) {
  EffectInstance e("gaussian_blur", std::vector<std::pair<std::string, float>>{{"radius", 2.0F}});
  e.id = EffectId::from_u128(id);
  return e;
}

// One slide (a solid, an image, a group of two), one camera, one cue, one
// model object and a light, and assets of three kinds: no findings.
Deck valid_deck() {
  Deck deck = Deck::new_("valid");
  Slide slide = Slide::new_("one");
  slide.id = SlideId::from_u128(1);
  slide.layers.push_back(solid(10));
  slide.layers.push_back(image(11, image_id));
  // The group must stay at index 2 with two children, because `child_at` and many expected paths
  // such as "slides[0].layers[2].kind.layers[1]" count on it.
  slide.layers.push_back(group(12, {solid(13), solid(14)}));
  slide.effects.push_back(effect(40));
  deck.slides.push_back(std::move(slide));

  CameraSpec camera;
  camera.id = CameraId::from_u128(2);
  camera.fov_degrees = 50.0F;
  deck.cameras.push_back(camera);

  Cue cue;
  cue.id = CueId::from_u128(3);
  // Both references must match the slide and camera added above, or the valid deck would already
  // have findings.
  cue.slide = SlideId::from_u128(1);
  cue.camera = CameraId::from_u128(2);
  deck.cues.push_back(cue);

  deck.objects.push_back(
      {ObjectId::from_u128(4), "model", {ObjectKind::Model{AssetId::from_u128(model_id)}}, {}});
  Light light;
  light.id = LightId::from_u128(5);
  deck.lights.push_back(light);

  // The order matters: the image is assets[0], and an asset added later by a test becomes
  // assets[3]. The video is not referenced by anything here; it serves as an existing asset of the
  // wrong kind.
  deck.assets.push_back({AssetId::from_u128(image_id), AssetKind::Image, "images/a.png"});
  deck.assets.push_back({AssetId::from_u128(video_id), AssetKind::Video, "video/a.mp4"});
  deck.assets.push_back({AssetId::from_u128(model_id), AssetKind::Gltf, "models/a.glb"});
  return deck;
}

// The reference lasts only while the vectors of slides and layers do not grow, so tests call this
// again after adding a slide.
Layer& layer_at(Deck& d, std::size_t i) { return d.slides[0].layers[i]; }
// Works only while layer 2 is still a group, since it dereferences what `children()` returns.
Layer& child_at(Deck& d, std::size_t i) { return (*layer_at(d, 2).kind.children())[i]; }

// The two perspective distances keep their defaults, so a case built with this can only fail on
// rotation or depth.
flat::FlatTransform flat_with(Vec2 rotation, float depth) {
  flat::FlatTransform f;
  f.rotation = rotation;
  f.depth = depth;
  return f;
}

std::string id_text(u128 n) { return AssetId::from_u128(n).display(); }

TEST(Validation, ValidAndEmptyDecksHaveNoFindings) {
  EXPECT_EQ(validation::validate(Deck::new_("empty")), validation::Findings{});
  EXPECT_EQ(validation::validate(valid_deck()), validation::Findings{});
}

// Each case damages a fresh valid deck and lists every finding it expects, so an extra finding
// fails the test as surely as a missing one. A new case needs a name, a change and the full paths
// in walk order.
TEST(Validation, ReportsEachFaultWithItsPathAndMessage) {
  struct Want {
    std::string path, message;
  };
  struct Case {
    std::string_view name;
    std::function<void(Deck&)> change;
    std::vector<Want> want;
  };
  const std::string unknown_asset = "unknown asset ID " + id_text(999);
  const Case cases[] = {
      {"slide width 0",
       [](Deck& d) { d.slides[0].size.x = 0.0F; },
       {{"slides[0].size", "slide size must be finite and positive"}}},
      {"slide height NaN",
       [](Deck& d) { d.slides[0].size.y = nan; },
       {{"slides[0].size", "slide size must be finite and positive"}}},
      {"layer width -1",
       [](Deck& d) { layer_at(d, 0).transform.size.x = -1.0F; },
       {{"slides[0].layers[0].transform.size", "size must be finite and non-negative"}}},
      {"layer height infinite",
       [](Deck& d) { layer_at(d, 0).transform.size.y = inf; },
       {{"slides[0].layers[0].transform.size", "size must be finite and non-negative"}}},
      {"opacity NaN",
       [](Deck& d) { layer_at(d, 0).opacity = nan; },
       {{"slides[0].layers[0].opacity", "opacity must be finite and between 0 and 1"}}},
      {"opacity above 1 in a group",
       [](Deck& d) { child_at(d, 1).opacity = 1.5F; },
       {{"slides[0].layers[2].kind.layers[1].opacity",
         "opacity must be finite and between 0 and 1"}}},
      {"flat rotation infinite",
       [](Deck& d) {
         // Rotation and depth share one finding at the path of the flat transform itself, so a
         // single bad component is enough and the path does not say which.
         layer_at(d, 0).flat = flat_with({inf, 0.0F}, 0.0F);
       },
       {{"slides[0].layers[0].flat", "rotation and depth must be finite"}}},
      {"flat depth NaN",
       [](Deck& d) { layer_at(d, 0).flat = flat_with({}, nan); },
       {{"slides[0].layers[0].flat", "rotation and depth must be finite"}}},
      {"perspective NaN, child perspective 0",
       [](Deck& d) {
         // Each distance has its own path and its own finding, the layer's own before the one for
         // its children. Zero is refused like NaN, as a distance must be positive.
         flat::FlatTransform f;
         f.perspective = nan;
         f.child_perspective = 0.0F;
         layer_at(d, 2).flat = f;
       },
       {{"slides[0].layers[2].flat.perspective",
         "perspective distance must be finite and positive"},
        {"slides[0].layers[2].flat.childPerspective",
         "perspective distance must be finite and positive"}}},
      {"image pointing at a video",
       [](Deck& d) { layer_at(d, 1).kind = LayerKind::image(AssetId::from_u128(video_id)); },
       {{"slides[0].layers[1].kind.asset",
         "asset " + id_text(video_id) + " has kind Video, expected Image"}}},
      {"image pointing at nothing",
       [](Deck& d) { layer_at(d, 1).kind = LayerKind::image(AssetId::from_u128(999)); },
       {{"slides[0].layers[1].kind.asset", unknown_asset}}},
      {"video source with an unknown poster and an image as video",
       [](Deck& d) {
         // The asset and its poster are checked separately, the asset first. The source sits in a
         // child of the group, so the path also shows that the walk goes into groups and then into
         // the kind of each child.
         SourceRef s = SourceRef::video(AssetId::from_u128(image_id));
         std::get<SourceRef::Video>(s.value).poster = AssetId::from_u128(999);
         child_at(d, 0).kind = LayerKind::source(s);
       },
       {{"slides[0].layers[2].kind.layers[0].kind.source.asset",
         "asset " + id_text(image_id) + " has kind Image, expected Video"},
        {"slides[0].layers[2].kind.layers[0].kind.source.poster", unknown_asset}}},
      {"extrusion normal map is a model",
       [](Deck& d) {
         // The fault is reported at the layer's "surface", not at the extrusion that holds the
         // normal map. Image 100 would pass here; the model has the wrong kind.
         Extrusion e{};
         e.material.finish.normal_map = AssetId::from_u128(model_id);
         layer_at(d, 0).extrusion = e;
       },
       {{"slides[0].layers[0].surface",
         "asset " + id_text(model_id) + " has kind Gltf, expected Image"}}},
      {"studio panorama unknown",
       [](Deck& d) {
         GroupScene studio;
         studio.reflections.panorama = AssetId::from_u128(999);
         d.slides[0].surface_studio = studio;
       },
       {{"slides[0].surfaceStudio.reflections.panorama", unknown_asset}}},
      {"effect inputs in name order",
       [](Deck& d) {
         // "zmask" is added first but reported second, so the findings follow the names and not
         // the order of insertion.
         EffectInstance& e = d.slides[0].effects[0];
         e.inputs.emplace("zmask", AssetId::from_u128(999));
         e.inputs.emplace("amask", AssetId::from_u128(video_id));
       },
       {{"slides[0].effects[0].inputs.amask",
         "asset " + id_text(video_id) + " has kind Video, expected Image"},
        {"slides[0].effects[0].inputs.zmask", unknown_asset}}},
      {"object model is an image",
       [](Deck& d) {
         d.objects[0].kind = ObjectKind{ObjectKind::Model{AssetId::from_u128(image_id)}};
       },
       {{"objects[0].kind.asset",
         "asset " + id_text(image_id) + " has kind Image, expected Gltf"}}},
      {"field of view 180",
       [](Deck& d) { d.cameras[0].fov_degrees = 180.0F; },
       {{"cameras[0].fovDegrees",
         "field of view must be finite and between 0 and 180 degrees (exclusive)"}}},
      {"field of view 0",
       [](Deck& d) { d.cameras[0].fov_degrees = 0.0F; },
       {{"cameras[0].fovDegrees",
         "field of view must be finite and between 0 and 180 degrees (exclusive)"}}},
      {"field of view NaN",
       [](Deck& d) { d.cameras[0].fov_degrees = nan; },
       {{"cameras[0].fovDegrees",
         "field of view must be finite and between 0 and 180 degrees (exclusive)"}}},
      {"cue to an unknown slide and camera",
       [](Deck& d) {
         // Identifiers 77 and 78 belong to nothing in the deck. Both references are checked even
         // though the first already failed, so one pass shows the user both.
         d.cues[0].slide = SlideId::from_u128(77);
         d.cues[0].camera = CameraId::from_u128(78);
       },
       {{"cues[0].slide", "unknown ID " + SlideId::from_u128(77).display()},
        {"cues[0].camera", "unknown ID " + CameraId::from_u128(78).display()}}},
      {"negative duration",
       [](Deck& d) { d.cues[0].transition.duration = -0.5F; },
       {{"cues[0].transition.duration", "duration must be finite and non-negative"}}},
      {"infinite duration",
       [](Deck& d) { d.cues[0].transition.duration = inf; },
       {{"cues[0].transition.duration", "duration must be finite and non-negative"}}},
      {"faults in walk order",
       [](Deck& d) {
         // Without assets, each reference to one is unknown: the image layer's and the model
         // object's. The changes are made in a different order from the findings, which shows that
         // the walk decides: slides, then objects, then cues.
         d.assets.clear();
         d.cues[0].transition.duration = nan;
         d.slides[0].size.x = -1.0F;
       },
       {{"slides[0].size", "slide size must be finite and positive"},
        {"slides[0].layers[1].kind.asset", "unknown asset ID " + id_text(image_id)},
        {"objects[0].kind.asset", "unknown asset ID " + id_text(model_id)},
        {"cues[0].transition.duration", "duration must be finite and non-negative"}}},
  };
  for (const Case& c : cases) {
    // A new deck for each case keeps one change from leaking into the next.
    Deck deck = valid_deck();
    c.change(deck);
    const validation::Findings got = validation::validate(deck);
    // The sizes must agree before the loop indexes both lists. On a mismatch the assertion leaves
    // the whole test, so later cases do not run.
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].path, c.want[i].path) << c.name;
      EXPECT_EQ(got[i].message, c.want[i].message) << c.name;
      // Only duplicates name an earlier place, and no case in this table is a duplicate.
      EXPECT_EQ(got[i].first_path, std::nullopt) << c.name;
    }
  }
}

TEST(Validation, AcceptsValuesOnTheEdgeOfTheirRanges) {
  Deck deck = valid_deck();
  deck.cameras[0].fov_degrees = 179.9F;
  // Negative zero is not below zero, so it passes as a duration. A test of the sign bit would
  // refuse it.
  deck.cues[0].transition.duration = -0.0F;
  // A layer may have no area, although a slide may not: the table above refuses a slide width of
  // 0.
  layer_at(deck, 0).transform.size = {0.0F, 0.0F};
  // The range of opacity includes both ends, unlike that of the field of view, where 180 is
  // refused and 179.9 above is accepted.
  layer_at(deck, 0).opacity = 0.0F;
  layer_at(deck, 1).opacity = 1.0F;
  flat::FlatTransform f;
  f.perspective = 0.001F;
  layer_at(deck, 2).flat = f;
  EXPECT_EQ(validation::validate(deck), validation::Findings{});
}

TEST(Validation, KindsOfFindings) {
  Deck deck = valid_deck();
  // The cue is damaged first but reported last. Slide contents come before cues, and within the
  // slide the faults follow the layers: opacity in layer 0, asset in layer 1, duplicate in layer
  // 2.
  deck.cues[0].slide = SlideId::from_u128(77);
  layer_at(deck, 1).kind = LayerKind::image(AssetId::from_u128(video_id));
  layer_at(deck, 0).opacity = 2.0F;
  child_at(deck, 0).id = LayerId::from_u128(10);
  std::vector<DiagnosticKind> kinds;
  for (const Diagnostic& d : validation::validate(deck)) kinds.push_back(d.kind);
  EXPECT_EQ(kinds, (std::vector{DiagnosticKind::InvalidValue, DiagnosticKind::WrongAssetKind,
                                DiagnosticKind::DuplicateId, DiagnosticKind::UnknownReference}));
}

TEST(Validation, LayerAndEffectIdentifiersAreUniquePerSlide) {
  Deck deck = valid_deck();
  // The same layers and effects on a second slide are no duplicates.
  Slide second = deck.slides[0];
  // Slide identifiers must be unique in the whole deck, so only this one has to change for the
  // copy to be accepted.
  second.id = SlideId::from_u128(6);
  deck.slides.push_back(second);
  EXPECT_EQ(validation::validate(deck), validation::Findings{});

  // Inside a group on the same slide the second one is.
  child_at(deck, 1).id = LayerId::from_u128(10);
  // An effect of a layer shares its record with the slide's own effects.
  layer_at(deck, 0).effects.push_back(effect(40));
  const std::string dup_layer = "duplicate ID " + LayerId::from_u128(10).display();
  const std::string dup_effect = "duplicate ID " + EffectId::from_u128(40).display();
  // The layers' effects are visited before the slide's own. The slide's effect is therefore the
  // one reported as the duplicate, although the layer's was added later, and `first_path` points
  // to the layer.
  EXPECT_EQ(validation::validate(deck),
            (validation::Findings{
                {"slides[0].layers[2].kind.layers[1].id", dup_layer, "slides[0].layers[0].id",
                 DiagnosticKind::DuplicateId},
                {"slides[0].effects[0].id", dup_effect, "slides[0].layers[0].effects[0].id",
                 DiagnosticKind::DuplicateId},
            }));
}

TEST(Validation, DeckWideIdentifiersAreUnique) {
  Deck deck = valid_deck();
  // The copied slide also repeats its layers and effects, but they are counted per slide and add
  // no findings. Only the slide's own identifier clashes.
  deck.slides.push_back(deck.slides[0]);
  deck.objects.push_back(deck.objects[0]);
  deck.lights.push_back(deck.lights[0]);
  deck.cameras.push_back(deck.cameras[0]);
  deck.cues.push_back(deck.cues[0]);
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  for (const Diagnostic& d : validation::validate(deck)) got.emplace_back(d.path, d.first_path);
  // Besides the paths, this fixes the order of the deck's lists in the walk: slides, objects,
  // lights, cameras, cues. Each repeat names the first holder as its earlier place.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                     {"slides[1].id", "slides[0].id"},
                     {"objects[1].id", "objects[0].id"},
                     {"lights[1].id", "lights[0].id"},
                     {"cameras[1].id", "cameras[0].id"},
                     {"cues[1].id", "cues[0].id"},
                 }));
}

TEST(Validation, TheFirstOfTwoAssetsWithOneIdentifierGivesTheKind) {
  Deck deck = valid_deck();
  // A second asset with the image's identifier but another kind.
  deck.assets.push_back({AssetId::from_u128(image_id), AssetKind::Video, "video/b.mp4"});
  // The image layer refers to this identifier and expects an Image. If the later entry replaced
  // the first, a second finding about the wrong kind would appear.
  EXPECT_EQ(validation::validate(deck),
            (validation::Findings{{"assets[3].id", "duplicate ID " + id_text(image_id),
                                   "assets[0].id", DiagnosticKind::DuplicateId}}));
}

// The checks can be called without a deck. They append to the caller's list and take the path as
// plain text, so "x", "y" and "z" come back unchanged.
TEST(Validation, StepsWorkAlone) {
  validation::Findings findings;
  const validation::AssetKinds assets =
      validation::collect_assets({{AssetId::from_u128(1), AssetKind::Font, "f.ttf"}});
  validation::asset_reference(assets, AssetId::from_u128(1), AssetKind::Font, "x", findings);
  EXPECT_TRUE(findings.empty());
  validation::asset_reference(assets, AssetId::from_u128(1), AssetKind::Image, "x", findings);
  // The first call below finds identifier 3 in the set and adds nothing, the second does not find
  // 4. With the wrong asset kind and the direct `invalid` call, that makes three findings.
  validation::IdSet<SlideIdTag> slides{SlideId::from_u128(3)};
  validation::missing(slides, SlideId::from_u128(3), "y", findings);
  validation::missing(slides, SlideId::from_u128(4), "y", findings);
  validation::invalid("z", "bad", findings);
  ASSERT_EQ(findings.size(), 3U);
  EXPECT_EQ(findings[0].message, "asset " + id_text(1) + " has kind Font, expected Image");
  EXPECT_EQ(findings[1].message, "unknown ID " + SlideId::from_u128(4).display());
  EXPECT_EQ(findings[2], (Diagnostic{"z", "bad", std::nullopt, DiagnosticKind::InvalidValue}));
}

}  // namespace
