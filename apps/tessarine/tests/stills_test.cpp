// Completed stills, window captures greyed in the editor, live thumbnails
// that keep their image, outline handles, whole-frame effects and the
// settled test of visible slide surfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_model/hash.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/stills.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/props.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace {

using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::SourceRef;
using deck_model::Transform2d;

// The false is the snapshot flag, so a true seen after preview_windows must have been set by that
// call.
Layer window_layer() {
  return Layer::new_("window", LayerKind::source(SourceRef{SourceRef::Window{"Terminal", false}}),
                     Transform2d::rect(0, 0, 800, 450));
}

// Gives the first hue_saturation effect, or null when there is none. The pointer leads into the
// layer's own list and holds only while that list is unchanged.
const deck_model::EffectInstance* grey_of(const Layer& layer) {
  for (const auto& e : layer.effects)
    if (e.effect == "hue_saturation") return &e;
  return nullptr;
}

// Runs each setting through preview_windows and checks that the still flag and the grey effect go
// together. Only a boolean true keeps a window live: unset, false and the text "yes" all grey it,
// and being inside a group makes no difference.
TEST(PreviewWindows, WindowCapturesAreStillAndGreyUnlessLiveInTheEditor) {
  struct Case {
    std::string name;
    bool in_group;
    std::optional<tsr_model::props::PropValue> live;
    bool greyed;
  };
  using tsr_model::props::PropValue;
  const std::vector<Case> cases{
      {"unset", false, std::nullopt, true},
      {"inside a group", true, std::nullopt, true},
      {"live", false, PropValue::boolean(true), false},
      {"live inside a group", true, PropValue::boolean(true), false},
      {"set false", false, PropValue::boolean(false), true},
      {"not a boolean", false, PropValue::text("yes"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layer window = window_layer();
    // The id is saved up front because it is needed twice later: to link the layer in the map and
    // to work out the expected effect id.
    const auto window_id = window.id;
    std::vector<Layer> layers;
    if (c.in_group)
      layers.push_back(
          Layer::new_("group", LayerKind::group({window}), Transform2d::rect(0, 0, 800, 450)));
    else
      layers.push_back(window);
    // The setting belongs to an element, while the layers are known by their own ids. This map
    // joins the two: element 42 owns the window layer, which is how a value stored for 42 can
    // reach it.
    tsr_deck::SlideMap map;
    auto& entry = map.elements.emplace_back();
    entry.id = 42;
    entry.parts.emplace_back().layers = {window_id};
    tsr_model::props::Props store;
    // Without a value the property is left out of the store altogether, so "unset" and "set false"
    // are different inputs.
    if (c.live) store.set(tsr_model::props::Target::element(42), "live-in-editor", c.live);

    tessarine::engine::preview_windows(layers, map, store);
    // Building the group or the list copied the layer, so the result has to be read back from
    // layers; the local window still holds the old state.
    const Layer& got =
        c.in_group ? std::get<LayerKind::Group>(layers[0].kind.value).layers[0] : layers[0];
    const auto& source =
        std::get<SourceRef::Window>(std::get<LayerKind::Source>(got.kind.value).source.value);
    EXPECT_EQ(source.snapshot, c.greyed);
    const auto* grey = grey_of(got);
    ASSERT_EQ(grey != nullptr, c.greyed);
    // The cases that stay live end here, since there is no effect to look into.
    if (!grey) continue;
    EXPECT_EQ(grey->params.at("saturation"), deck_model::ParamValue::number(-45.0F));
    // The effect id is derived from the layer id plus a fixed suffix, not made at random. The same
    // window therefore gets the same effect id on each call.
    EXPECT_EQ(grey->id, deck_model::EffectId::from_u128(
                            deck_model::hash::stable_id(window_id.display() + ":window-preview")));
  }
}

// A video and a solid box go in with an empty map and empty settings. The whole list is compared
// with a copy taken beforehand, so a change to any compared field would show.
TEST(PreviewWindows, OtherLayersAreLeftAlone) {
  std::vector<Layer> layers{
      Layer::new_("video", LayerKind::source(SourceRef::video(deck_model::AssetId::new_())),
                  Transform2d::rect(0, 0, 10, 10)),
      Layer::new_("box", LayerKind::solid({1, 0, 0, 1}), Transform2d::rect(0, 0, 10, 10))};
  const auto before = layers;
  const tsr_model::props::Props store;
  tessarine::engine::preview_windows(layers, tsr_deck::SlideMap{}, store);
  EXPECT_EQ(layers, before);
}

// Holds the world that thumbnails are spawned into. The image store is inserted first so that it
// is there before a test asks for a thumbnail, and parent is the node they are given.
struct SurfaceWorld {
  ecs::World world;
  ecs::Entity parent;
  SurfaceWorld() {
    world.insert_resource(render3d::Assets<render3d::Image>{});
    parent = world.spawn(ui::Node{});
  }
  // The entity must carry a SlideSurface, because the component pointer is dereferenced without a
  // check.
  render3d::Handle<render3d::Image> image_of(ecs::Entity e) {
    return world.get<deck_runtime::slides::SlideSurface>(e)->image;
  }
};

TEST(Thumbnail, AThumbnailAtOneSizeReusesItsImage) {
  SurfaceWorld w;
  const auto slide = deck_model::Slide::new_("One");
  const auto first = tessarine::engine::thumbnail(w.world, w.parent, slide, 160, 1.0F);
  const auto again = tessarine::engine::thumbnail(w.world, w.parent, slide, 160, 1.0F);
  EXPECT_EQ(w.image_of(first), w.image_of(again));
  // Two null handles would also compare equal, so this gives the equality above its meaning.
  EXPECT_FALSE(w.image_of(first).is_null());
  const auto* node = w.world.get<ui::Node>(first);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->width, ui::Val::px(160));
  // The height follows from the 16:9 slide: 160 × 9 / 16 = 90. The surface scale is the width over
  // the full slide width, 160 / 1920, at a density of 1.
  EXPECT_EQ(node->height, ui::Val::px(90));
  EXPECT_EQ(w.world.get<deck_runtime::slides::SlideSurface>(first)->scale, 160.0F / 1920.0F);

  struct Case {
    std::string name;
    float width, scale;
  };
  // Each row changes one input: 240 wide at density 1, then 160 wide at density 2. Either is
  // enough to need a separate image.
  for (const auto& c :
       std::vector<Case>{{"another width", 240, 1.0F}, {"another scale", 160, 2.0F}}) {
    const auto other = tessarine::engine::thumbnail(w.world, w.parent, slide, c.width, c.scale);
    EXPECT_NE(w.image_of(other), w.image_of(first)) << c.name;
  }
  // Another slide never shares an image.
  const auto two = deck_model::Slide::new_("Two");
  EXPECT_NE(w.image_of(tessarine::engine::thumbnail(w.world, w.parent, two, 160, 1.0F)),
            w.image_of(first));
}

// Takes one surface through its states in order: not composited, composited but not shown, shown,
// then asked for at another size. Each step changes one thing, so the answer can be traced to it.
TEST(SurfacesSettled, EverySeenSurfaceShowsItsCompositedImage) {
  namespace slides = deck_runtime::slides;
  SurfaceWorld w;
  // An empty list is settled. This and the next check run before SharedCompStats exists, so the
  // function must cope without that resource.
  EXPECT_TRUE(tessarine::engine::surfaces_settled(w.world, {})) << "no surface";
  const auto plain = w.world.spawn(ui::Node{});
  EXPECT_TRUE(tessarine::engine::surfaces_settled(w.world, std::vector{plain}))
      << "no surface on it";

  w.world.insert_resource(slides::SharedCompStats{});
  const auto slide = deck_model::Slide::new_("One");
  const auto e = tessarine::engine::thumbnail(w.world, w.parent, slide, 160, 1.0F);
  // The plain node stays in the list from here on, showing that a node without a surface doesn't
  // hold the others back or hide them.
  const std::vector seen{plain, e};
  EXPECT_FALSE(tessarine::engine::surfaces_settled(w.world, seen)) << "not composited";
  const auto image = w.image_of(e);
  {
    // Plays the compositor's part by marking the image as done. The inner block releases the lock
    // before surfaces_settled runs; holding it longer could block that call if it takes the same
    // mutex.
    const auto* shared = w.world.get_resource<slides::SharedCompStats>();
    std::lock_guard lock(shared->composited_images->mutex);
    shared->composited_images->value.insert(image.id);
  }
  EXPECT_FALSE(tessarine::engine::surfaces_settled(w.world, seen)) << "composited, not shown";
  w.world.insert(e, slides::ShownImage{image});
  EXPECT_TRUE(tessarine::engine::surfaces_settled(w.world, seen)) << "shown";
  // Asked at another density, the image no longer fits.
  (*w.world.get_mut<slides::SlideSurface>(e))->scale = 0.5F;
  // The scale goes from 160 / 1920 to 0.5, which asks for 960 pixels across. The image and both of
  // its marks are unchanged, so the size alone turns the answer to false.
  EXPECT_FALSE(tessarine::engine::surfaces_settled(w.world, seen)) << "made for another size";
}

TEST(CompletedStill, ACopyStandsStillAndTheSlideIsLeftAsItWas) {
  deck_model::Slide slide = deck_model::Slide::new_("moving");
  deck_model::Procedural pattern;
  pattern.time = 5;
  slide.layers.push_back(
      Layer::new_("pattern", LayerKind::procedural(pattern), Transform2d::rect(0, 0, 1920, 1080)));
  // Confirms that the slide starts at 5. Were it 0 already, the check for a cleared time would
  // prove nothing.
  ASSERT_EQ(slide.procedural_time(), 5.0F);
  const auto still = tessarine::engine::completed_still(slide, tsr_deck::SlideMap{}, {});
  EXPECT_EQ(still.procedural_time(), 0.0F) << "the procedural time is cleared";
  EXPECT_EQ(slide.procedural_time(), 5.0F) << "the slide given is not changed";
  EXPECT_EQ(still.id, slide.id);
  EXPECT_EQ(still.layers.size(), slide.layers.size());
}

// Compares the children with the table by position, so the order in which spawn_handles creates
// them is part of what is tested: squares row by row, then stem, then knob.
TEST(SpawnHandles, EightSquaresOutsideTheBoxAStemAndAKnob) {
  ecs::World world;
  const ecs::Entity outline = world.spawn(ui::Node{});
  tessarine::engine::spawn_handles(world, outline, 200, 100);
  const auto children = world.children(outline);
  // Asserted because the loop below indexes the children by table row.
  ASSERT_EQ(children.size(), 10U);
  struct Case {
    const char* name;
    float left, top, width, height, border;
    bool pickable, round;
  };
  // For a 200 by 100 box, squares of 7 sit just outside at -7, 200 or 100, and the middle ones are
  // centred: (200 - 7) / 2 = 96.5 and (100 - 7) / 2 = 46.5. The stem, at (200 - 1) / 2 = 99.5,
  // runs from -25 to -6, and the knob covers -30 to -21, so it overlaps the stem's top.
  const std::vector<Case> cases{
      {"top left", -7, -7, 7, 7, 1, true, false},
      {"top middle", 96.5F, -7, 7, 7, 1, true, false},
      {"top right", 200, -7, 7, 7, 1, true, false},
      {"middle left", -7, 46.5F, 7, 7, 1, true, false},
      {"middle right", 200, 46.5F, 7, 7, 1, true, false},
      {"bottom left", -7, 100, 7, 7, 1, true, false},
      {"bottom middle", 96.5F, 100, 7, 7, 1, true, false},
      {"bottom right", 200, 100, 7, 7, 1, true, false},
      {"rotation stem", 99.5F, -25, 1, 19, 0, false, false},
      {"rotation knob", 95.5F, -30, 9, 9, 1, false, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const ecs::Entity e = children[i];
    const auto* node = world.get<ui::Node>(e);
    ASSERT_NE(node, nullptr) << c.name;
    EXPECT_EQ(node->position_type, ui::PositionType::Absolute) << c.name;
    EXPECT_EQ(node->left, ui::Val::px(c.left)) << c.name;
    EXPECT_EQ(node->top, ui::Val::px(c.top)) << c.name;
    EXPECT_EQ(node->width, ui::Val::px(c.width)) << c.name;
    EXPECT_EQ(node->height, ui::Val::px(c.height)) << c.name;
    EXPECT_EQ(node->border, ui::UiRect::all(ui::Val::px(c.border))) << c.name;
    EXPECT_EQ(world.has<ui::Pickable>(e), c.pickable) << c.name;
    EXPECT_TRUE(world.has<tsr_design::tokens::Bg>(e)) << c.name;
    EXPECT_EQ(world.has<tsr_design::tokens::BorderTok>(e), c.border > 0) << c.name;
    const auto* radius = world.get<ui::BorderRadius>(e);
    // The stem has no border, and nothing is expected of its corners, so it leaves before the
    // radius is required to exist.
    if (c.border == 0) continue;
    ASSERT_NE(radius, nullptr) << c.name;
    EXPECT_EQ(*radius, c.round ? ui::BorderRadius::max() : ui::BorderRadius::px(1.5F)) << c.name;
  }
}

// First reads the deck's effects as the camera gets them, then appends the same list to a slide.
// Taking the list from the camera ties both routes to one source.
TEST(FinalEffects, TheCameraGetsTheDecksEffectsAtFullHdAndASlideAppendsThem) {
  tessarine::engine::Engine engine;
  tsr_model::props::Props props;
  EXPECT_TRUE(tessarine::engine::final_camera_effects(engine, props).is_empty())
      << "a deck without final effects";
  // Asserted because an effect that was not added would leave the list empty, and front() further
  // down needs at least one entry.
  ASSERT_TRUE(tsr_model::effects::add(props, tsr_model::props::Owner::deck(), "vignette"));
  const auto camera = tessarine::engine::final_camera_effects(engine, props);
  EXPECT_FALSE(camera.is_empty());
  EXPECT_EQ(camera.width, 1920.0F);
  EXPECT_EQ(camera.height, 1080.0F);
  EXPECT_EQ(*camera.effects, engine.final_effects(props));

  auto slide = deck_model::Slide::new_("one");
  const deck_model::EffectInstance own("blur");
  slide.effects.push_back(own);
  const auto dressed = tessarine::engine::with_final_effects(slide, *camera.effects);
  // Counts the slide's own blur plus the whole deck list, and guards the two index reads that
  // follow.
  ASSERT_EQ(dressed.effects.size(), 1 + camera.effects->size());
  EXPECT_EQ(dressed.effects[0], own) << "the slide's own effects come first";
  EXPECT_EQ(dressed.effects[1], camera.effects->front());
  EXPECT_EQ(dressed.id, slide.id);
  // An empty list adds nothing, so a slide without effects stays without them.
  EXPECT_EQ(
      tessarine::engine::with_final_effects(deck_model::Slide::new_("two"), {}).effects.size(), 0U);
}

}  // namespace
