// The selection and hover outlines over the live preview slide, as world
// tests: which nodes exist, where they sit, which colour they carry and
// when they are spawned anew.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "deck_model/cue.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/outline.hpp"
#include "tessarine/stage/select.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"
#include "demo_stage.hpp"
#include "laid_out_node.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace {

namespace engine = tessarine::engine;
namespace tokens = tsr_design::tokens;
namespace doc = tsr_document_session::document;
using deck_model::Transform2d;
using tessarine::state::Studio;

using stage_test::kScale;
using stage_test::kSlideCorner;

using ui_test::lay_out;

// The demo slide, with the second element turned, and the primary window.
struct OutlineWorld {
  ecs::World world;
  ecs::Entity document;
  ecs::Entity preview;
  ecs::Entity window;
  std::vector<std::uint64_t> ids;
  // The two caches live here and not inside the systems, so they last from one frame() to the next
  // and the tests can look into them.
  engine::OutlineCache outlines;
  engine::HoverCache hover;

  // Builds by hand the resources the outline systems work with, in their idle state: no
  // transition, no sheet, no 3D view and no open popover. Tests then switch on one thing at a
  // time.
  OutlineWorld() {
    world.insert_resource(engine::Engine());
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(tessarine::layout::Chrome{});
    world.insert_resource(tessarine::preview3d::View3d{});
    world.insert_resource(tokens::Theme::light());
    world.insert_resource(tsr_design::popover::PopoverState{});
    auto slide = stage_test::open_demo_slide(world);
    document = slide.document;
    preview = slide.preview;
    ids = std::move(slide.ids);
    // Must come after the demo slide is opened, because entry() reads the engine's current slide.
    // The turn makes the second element's box differ from the bounds of its corners.
    entry(1).frame.rotation = 0.5F;
    window::Window w;
    w.resolution = window::WindowResolution::logical(1200, 900);
    window = world.spawn(w, window::PrimaryWindow{});
  }

  // Hands out the session without marking the component as changed, so a test's edits do not by
  // themselves trigger anything that watches for changes.
  Studio& session() { return world.get_mut<Studio>(document)->bypass_change_detection(); }
  tessarine::stage::Stage& stage() { return *world.get_resource<tessarine::stage::Stage>(); }
  tessarine::preview::Playback& playback() {
    return *world.get_resource<tessarine::preview::Playback>();
  }
  // Needs a current slide and an index within its elements; neither is checked here. The reference
  // goes into the live map, so writing through it moves what the next frame() draws.
  tsr_deck::ElementMap& entry(std::size_t i) {
    return world.get_resource<engine::Engine>()->current_slide->second.elements[i];
  }
  // The first index becomes the session's element and the rest go to its picked list, so {0, 1}
  // gives element ids[0] and picked {ids[1]}. The list must not be empty, since its front is read
  // unchecked.
  void select(std::vector<std::size_t> which) {
    session()->element = ids[which.front()];
    session()->picked.clear();
    for (std::size_t i = 1; i < which.size(); ++i) session()->picked.push_back(ids[which[i]]);
  }
  // One frame of just the two outline systems, selection before hover. Token colours are not
  // applied here, so a test that wants the final colour has to run that step itself.
  void frame() {
    engine::update_outline(world, ecs::Local<engine::OutlineCache>(outlines));
    engine::update_hover_outline(world, ecs::Local<engine::HoverCache>(hover));
  }
  // The pointer over this slide point.
  void point_at(float x, float y) {
    // Slide units are scaled and shifted into window pixels: slide point (900, 600) lies 450 right
    // of and 300 below the slide's corner at scale 0.5.
    world.get_mut<window::Window>(window)->get().cursor_position =
        std::pair{kSlideCorner.x + x * kScale, kSlideCorner.y + y * kScale};
  }

  // Collects the entities carrying a marker into a vector, so a test can keep the list, compare it
  // with a later one, or despawn from it after the query has ended.
  template <class M>
  std::vector<ecs::Entity> marked() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
    return out;
  }
  std::vector<ecs::Entity> outlines_drawn() { return marked<engine::SelectionOutline>(); }
  std::vector<ecs::Entity> hovers_drawn() { return marked<engine::HoverOutline>(); }
  // For selection outlines only: the token component is dereferenced unchecked, and hover outlines
  // carry none.
  tokens::Tok token(ecs::Entity e) { return world.get<tokens::OutlineTok>(e)->tok; }
  const ui::Node& node(ecs::Entity e) { return *world.get<ui::Node>(e); }
};

// Compares position and size but not the box's rotation, which a node keeps in its transform.
// Callers can therefore pass 0 as the angle for a turned element too.
void expect_box(const ui::Node& node, const engine::ElementBox& box, const std::string& what) {
  EXPECT_EQ(node.position_type, ui::PositionType::Absolute) << what;
  EXPECT_EQ(node.left, ui::Val::px(box.x)) << what;
  EXPECT_EQ(node.top, ui::Val::px(box.y)) << what;
  EXPECT_EQ(node.width, ui::Val::px(box.width)) << what;
  EXPECT_EQ(node.height, ui::Val::px(box.height)) << what;
}

TEST(ElementBox, TheDrawnSizeIsTheScaledSizeWhateverTheScalesSign) {
  struct Case {
    std::string name;
    Transform2d frame;
    float scale;
    engine::ElementBox want;
  };
  Transform2d mirrored = Transform2d::rect(100, 100, 400, 200);
  // The signs must not reach the drawn size: 400 x 1.5 is 600 and 200 x 0.5 is 100, and the left
  // edge is 300 - 300 = 0, the top 200 - 50 = 150.
  mirrored.scale = {-1.5F, -0.5F};
  Transform2d turned = Transform2d::rect(0, 0, 100, 100);
  // The angle passes through unscaled while the box stays that of the unturned frame, only doubled
  // by the scale.
  turned.rotation = 0.25F;
  const std::vector<Case> cases{
      {"plain", Transform2d::rect(100, 100, 400, 200), 0.5F, {50, 50, 200, 100, 0}},
      // Centre (300, 200), drawn 600 x 100 about it.
      {"negative scale", mirrored, 1.0F, {0, 150, 600, 100, 0}},
      {"rotated", turned, 2.0F, {0, 0, 200, 200, 0.25F}},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::element_box(c.frame, c.scale), c.want) << c.name;
}

TEST(OutlineNode, PlacedAbsolutelyTurnedAboutItsCentreAndIgnoringThePointer) {
  const auto [node, transform, pickable] = engine::outline_node(10, 20, 30, 40, 0.3F);
  expect_box(node, {10, 20, 30, 40, 0}, "outline node");
  EXPECT_EQ(transform.rotation, 0.3F);
  EXPECT_EQ(transform.scale, (ui::Vec2{1, 1}));
  // No translation is added: left and top alone place the node, and the transform only turns it.
  EXPECT_EQ(transform.translation, ui::UiTransform{}.translation);
  // Both flags matter. The outline lies over the element, so it must neither be hovered itself nor
  // keep the pointer from what is beneath.
  EXPECT_FALSE(pickable.is_hoverable);
  EXPECT_FALSE(pickable.should_block_lower);
}

TEST(SelectionOutline, OneSelectedElementCarriesTheHandlesStemAndKnob) {
  OutlineWorld w;
  w.select({0});
  w.frame();
  const auto drawn = w.outlines_drawn();
  ASSERT_EQ(drawn.size(), 1U);
  const ecs::Entity outline = drawn.front();
  EXPECT_EQ(w.world.parent(outline), w.preview);
  expect_box(w.node(outline), {50, 50, 200, 100, 0}, "the element at scale 0.5");
  EXPECT_EQ(w.token(outline), tokens::Tok(19)) << "the accent";
  const auto* drawn_outline = w.world.get<ui::Outline>(outline);
  ASSERT_NE(drawn_outline, nullptr);
  EXPECT_EQ(drawn_outline->width, ui::Val::px(1));
  EXPECT_EQ(drawn_outline->offset, ui::Val::px(3));
  // The colour stays fully transparent because frame() does not run the step that fills it in from
  // the token.
  EXPECT_EQ(drawn_outline->color.a, 0.0F) << "the token colours it";
  // Eight 7 x 7 handles, then the stem and the knob, sized by the outline.
  const auto handles = w.world.children(outline);
  ASSERT_EQ(handles.size(), 10U);
  // The children's order is part of what is tested: eight handles, with the bottom right one last,
  // then the stem, then the knob.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(w.node(handles[i]).width, ui::Val::px(7)) << i;
    EXPECT_EQ(w.node(handles[i]).height, ui::Val::px(7)) << i;
  }
  // Children are placed relative to the outline's own corner, so the bottom right handle sits at
  // the box's full size, 200 and 100, and not at its place on the slide.
  EXPECT_EQ(w.node(handles[7]).left, ui::Val::px(200)) << "bottom right";
  EXPECT_EQ(w.node(handles[7]).top, ui::Val::px(100));
  EXPECT_EQ(w.node(handles[8]).height, ui::Val::px(19)) << "the stem";
  // Half the box's width, 100, less 4.5.
  EXPECT_EQ(w.node(handles[9]).left, ui::Val::px(100 - 4.5F)) << "the knob";
  // No pointer position has been set in this world, so the hover system has nothing to show.
  EXPECT_TRUE(w.hovers_drawn().empty());
}

TEST(SelectionOutline, TwoSelectedGiveTwoPlainOutlinesAndAnUnrotatedGroupBoxWithTheHandles) {
  OutlineWorld w;
  w.select({0, 1});
  w.frame();
  const auto drawn = w.outlines_drawn();
  ASSERT_EQ(drawn.size(), 3U);
  // The element outlines in selection order, the group box last.
  std::vector<ecs::Entity> elements, boxes;
  // Sorts the outlines by token and not by position in the query, so the checks below do not
  // depend on the order in which entities come out.
  for (const ecs::Entity e : drawn) (w.token(e) == tokens::Tok(26) ? boxes : elements).push_back(e);
  ASSERT_EQ(elements.size(), 2U);
  ASSERT_EQ(boxes.size(), 1U);
  for (const ecs::Entity e : elements) {
    EXPECT_EQ(w.token(e), tokens::Tok(19));
    EXPECT_TRUE(w.world.children(e).empty()) << "no handles on a member";
  }
  const ecs::Entity box = boxes.front();
  EXPECT_EQ(w.world.get<ui::UiTransform>(box)->rotation, 0.0F) << "the box is not rotated";
  EXPECT_EQ(w.world.children(box).size(), 10U) << "the box carries the handles";
  // The box holds every corner of both frames: the second is turned by
  // 0.5 rad about its centre (950, 650).
  const auto corners = w.entry(1).frame.corners();
  // Starts from the first element's far corner, 100 + 400 and 100 + 200. Only the right and bottom
  // need a search, because the first element also holds the leftmost and topmost points.
  float right = 500, bottom = 300;
  for (const auto c : corners) {
    right = std::max(right, c.x);
    bottom = std::max(bottom, c.y);
  }
  const auto& n = w.node(box);
  EXPECT_EQ(n.left, ui::Val::px(50));
  EXPECT_EQ(n.top, ui::Val::px(50));
  // Half the turned square's extent is 150 x (cos 0.5 + sin 0.5), about 203.6. The right edge is
  // then about 1153.6 and the box's width (1153.6 - 100) x 0.5, about 526.8.
  EXPECT_NEAR(n.width.value, (right - 100) * kScale, 0.01F);
  EXPECT_NEAR(n.height.value, (bottom - 100) * kScale, 0.01F);
  // Guards the test itself: unturned, the second element ends at 800 + 300 = 1100, and without a
  // reach beyond that the width check could not tell corners from the plain frame.
  EXPECT_GT(right, 1100.0F) << "the turned frame reaches past its unturned edge";
}

TEST(SelectionOutline, ARotatedElementIsTurnedAboutItsCentre) {
  OutlineWorld w;
  w.select({1});
  w.frame();
  const auto drawn = w.outlines_drawn();
  ASSERT_EQ(drawn.size(), 1U);
  EXPECT_EQ(w.world.get<ui::UiTransform>(drawn.front())->rotation, 0.5F);
  // The node keeps the place and size of the unturned frame, (800, 500) and 300 x 300 halved; the
  // turn is found only in the transform checked above.
  expect_box(w.node(drawn.front()), {400, 250, 150, 150, 0}, "the unturned box");
}

TEST(SelectionOutline, AGroupBoxCoveringAnotherElementTakesTheHandles) {
  OutlineWorld w;
  // A laid-out group of the first two elements, selected as one: the box
  // covers the group entry, which is no outlined element.
  const auto slide_ids = w.session()->slide_elements();
  const std::vector<std::uint64_t> members{w.ids[0], w.ids[1]};
  auto& props = w.session()->props;
  const auto group = tsr_model::groups::group(props, slide_ids, members);
  // Two things can be missing, the call's result and the group within it, so both are tested
  // before the double dereference gives the group's id.
  ASSERT_TRUE(group && *group);
  // The layout property is what makes this a laid-out group, which is selected and moved as one
  // and not member by member.
  props.set(tsr_model::props::Target::element(**group), "layout",
            tsr_model::props::PropValue::text("row"));
  // Only the properties know the new group so far. Its entry is added to the slide's map by hand,
  // with a frame, so that there is a box to draw.
  auto& map = w.world.get_resource<engine::Engine>()->current_slide->second;
  auto& entry = map.groups.emplace_back();
  entry.id = **group;
  entry.frame = Transform2d::rect(100, 100, 1000, 700);
  // Checks the premise first: selecting both members must resolve to the group's single id, which
  // matches no element outline that could carry the handles.
  const auto box = tessarine::stage::selection_box(w.session().session(), map, members);
  ASSERT_TRUE(box);
  ASSERT_EQ(box->ids, std::vector{**group}) << "the laid-out group moves as one";
  w.select({0, 1});
  w.frame();
  // Counts the outlines that have children, since handles are children. Exactly one may have them,
  // and its token must be the box's.
  std::size_t with_handles = 0;
  for (const ecs::Entity e : w.outlines_drawn())
    if (!w.world.children(e).empty()) {
      ++with_handles;
      EXPECT_EQ(w.token(e), tokens::Tok(26)) << "the group box";
    }
  EXPECT_EQ(with_handles, 1U);
}

TEST(SelectionOutline, ALockedElementIsGrey) {
  OutlineWorld w;
  // Set before the frame is drawn, since the lock is expected to show in the token chosen for the
  // outline.
  w.session()->props.set(tsr_model::props::Target::element(w.ids[2]), "locked",
                         tsr_model::props::PropValue::boolean(true));
  w.select({2});
  w.frame();
  const auto drawn = w.outlines_drawn();
  ASSERT_EQ(drawn.size(), 1U);
  EXPECT_EQ(w.token(drawn.front()), tokens::Tok(16));
  // Pins the grey in both appearances by asking the token table directly, the light one first and
  // the dark one second.
  EXPECT_EQ(tokens::tok(tokens::Tok(16), false), ui::Color::srgb_u8(0x7C, 0x7C, 0x86));
  EXPECT_EQ(tokens::tok(tokens::Tok(16), true), ui::Color::srgb_u8(0x78, 0x78, 0x7F));
}

TEST(SelectionOutline, ModesTransitionsSheetsAndTheThreeDViewRemoveItAndLeavingBringsItBack) {
  struct Case {
    std::string name;
    std::function<void(OutlineWorld&, bool)> set;
  };
  using namespace tessarine::stage;
  // Each entry can both enter and leave its state, so one loop checks the removal and the return.
  const std::vector<Case> cases{
      {"crop mode",
       [](OutlineWorld& w, bool on) {
         crop::CropMode mode;
         mode.element = w.ids[0];
         w.stage().crop = on ? std::optional(mode) : std::nullopt;
       }},
      {"mask mode",
       [](OutlineWorld& w, bool on) {
         mask::Mode mode;
         mode.owner = w.ids[0];
         w.stage().mask = on ? std::optional(mode) : std::nullopt;
       }},
      {"screen-colour picking",
       [](OutlineWorld& w, bool on) {
         key_picker::Mode mode;
         mode.element = w.ids[0];
         w.stage().key_picker = on ? std::optional(mode) : std::nullopt;
       }},
      {"on-stage text editing",
       [](OutlineWorld& w, bool on) {
         w.stage().text_view = on ? std::optional(w.preview) : std::nullopt;
       }},
      {"a slide transition",
       [](OutlineWorld& w, bool on) {
         // A transition with default settings at position 0 is enough: its mere presence must hide
         // the outline.
         if (on)
           w.playback().transition.emplace(deck_model::Transition{}, 0.0F);
         else
           w.playback().transition.reset();
       }},
      {"a sheet over the stage",
       [](OutlineWorld& w, bool on) {
         w.world.get_resource<tessarine::layout::Chrome>()->export_sheet = on;
       }},
      {"the 3D preview",
       [](OutlineWorld& w, bool on) {
         w.world.get_resource<tessarine::preview3d::View3d>()->shown = on;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each case, so that no state or cache left by one can hide a failure in the
    // next.
    OutlineWorld w;
    w.select({0});
    w.frame();
    ASSERT_EQ(w.outlines_drawn().size(), 1U);
    c.set(w, true);
    w.frame();
    EXPECT_TRUE(w.outlines_drawn().empty()) << "removed";
    // A second frame in the same state checks that the emptied cache is not taken for a reason to
    // draw again.
    w.frame();
    EXPECT_TRUE(w.outlines_drawn().empty()) << "stays removed";
    c.set(w, false);
    w.frame();
    ASSERT_EQ(w.outlines_drawn().size(), 1U) << "back";
    // The handles must return with the outline. A single selected element has ten children, as
    // before the state was entered.
    EXPECT_EQ(w.world.children(w.outlines_drawn().front()).size(), 10U);
  }
}

TEST(SelectionOutline, NodesAreSpawnedAnewOnlyWhenWhatTheyShowChanges) {
  OutlineWorld w;
  w.select({0});
  w.frame();
  // The entity stands for the node's identity: the same one later means the node was kept, another
  // one that it was drawn anew.
  const ecs::Entity first = w.outlines_drawn().front();
  w.frame();
  EXPECT_EQ(w.outlines_drawn(), std::vector{first}) << "an idle stage keeps its node";
  // The appearance is the token's to follow: the design system colours the
  // same node in either.
  const auto colour = [&] {
    // Recolours through the token, the step frame() leaves out, and reads the result from the
    // first node. The lambda is of use only while that node is alive.
    tokens::apply_outlines(w.world);
    return w.world.get<ui::Outline>(first)->color;
  };
  EXPECT_EQ(colour(), ui::Color::srgb_u8(0x25, 0x63, 0xEB));
  (void)w.world.increment_change_tick();
  // The tick is raised just before, so the new theme is stamped later than the colouring that went
  // before it.
  w.world.insert_resource(tokens::Theme::dark());
  w.frame();
  EXPECT_EQ(w.outlines_drawn(), std::vector{first}) << "a dark appearance keeps it";
  EXPECT_EQ(colour(), ui::Color::srgb_u8(0x2F, 0x6F, 0xED));
  // The scale is part of what an outline shows, so a zoom must replace the node. The box doubles
  // from (50, 50, 200, 100) to (100, 100, 400, 200).
  w.stage().scale = 1.0F;
  w.frame();
  ASSERT_EQ(w.outlines_drawn().size(), 1U);
  EXPECT_NE(w.outlines_drawn().front(), first) << "a zoom draws it anew";
  expect_box(w.node(w.outlines_drawn().front()), {100, 100, 400, 200, 0}, "at scale 1");
  // Nodes gone behind the cache's back are drawn again.
  w.world.despawn(w.outlines_drawn().front());
  // The cache still describes an unchanged outline here, so comparing what is shown is not enough:
  // the update must also notice that the node itself is gone.
  w.frame();
  EXPECT_EQ(w.outlines_drawn().size(), 1U);
  // Nothing selected: nothing drawn.
  w.session()->element.reset();
  w.frame();
  EXPECT_TRUE(w.outlines_drawn().empty());
  // The cache has to be emptied along with the nodes, or selecting the same element again could
  // look like no change.
  EXPECT_TRUE(w.outlines.rows.empty());
}

TEST(HoverOutline, AnotherElementShowsAFortyFivePercentAccentOutlineThatFollowsZoom) {
  OutlineWorld w;
  w.select({0});
  // The second element covers 800 to 1100 by 500 to 800 before its turn, and this point lies near
  // its centre at (950, 650).
  w.point_at(900, 600);  // inside the second element
  w.frame();
  auto hovered = w.hovers_drawn();
  ASSERT_EQ(hovered.size(), 1U);
  EXPECT_EQ(w.world.parent(hovered.front()), w.preview);
  expect_box(w.node(hovered.front()), {400, 250, 150, 150, 0}, "the hovered element");
  EXPECT_FALSE(w.world.has<tokens::OutlineTok>(hovered.front())) << "the colour is baked";
  const auto* outline = w.world.get<ui::Outline>(hovered.front());
  ASSERT_NE(outline, nullptr);
  // Only the alpha differs from the selection's accent. With the colour fixed at spawning and no
  // token to follow, a new appearance can reach this outline only through a new node.
  EXPECT_EQ(outline->color, ui::Color::srgb_u8(0x25, 0x63, 0xEB).with_alpha(0.45F));
  EXPECT_EQ(outline->offset, ui::Val::px(3));

  const ecs::Entity first = hovered.front();
  w.frame();
  EXPECT_EQ(w.hovers_drawn(), std::vector{first}) << "kept while nothing changes";
  // A dark appearance bakes the dark accent.
  w.world.insert_resource(tokens::Theme::dark());
  w.frame();
  ASSERT_EQ(w.hovers_drawn().size(), 1U);
  EXPECT_NE(w.hovers_drawn().front(), first);
  EXPECT_EQ(w.world.get<ui::Outline>(w.hovers_drawn().front())->color,
            ui::Color::srgb_u8(0x2F, 0x6F, 0xED).with_alpha(0.45F));
  // Zoomed in, the same element at the new scale (the slide node laid out
  // anew at twice the size, its corner where it was).
  w.stage().scale = 1.0F;
  // The scale alone would not do: the pointer is mapped through the slide node's own rectangle, so
  // that must grow too. Giving the centre as corner + (960, 540) for a 1920 x 1080 node leaves the
  // corner in place.
  lay_out(w.world, w.preview, {1920, 1080}, {kSlideCorner.x + 960, kSlideCorner.y + 540});
  w.world.get_mut<window::Window>(w.window)->get().cursor_position =
      std::pair{kSlideCorner.x + 900.0F, kSlideCorner.y + 600.0F};
  w.frame();
  ASSERT_EQ(w.hovers_drawn().size(), 1U);
  // At scale 1 the box equals the frame in slide units, so the pointer still has to find the
  // second element after both changes.
  expect_box(w.node(w.hovers_drawn().front()), {800, 500, 300, 300, 0}, "followed the zoom");
}

// Each case starts from a working hover and changes one thing, so the outline's disappearance can
// only come from that change.
TEST(HoverOutline, NothingShowsOverTheSelectedElementOrWhileTheStageIsBusy) {
  struct Case {
    std::string name;
    std::function<void(OutlineWorld&)> set;
  };
  using namespace tessarine::stage;
  // The first two take away the target, by selecting the element under the pointer or by moving
  // the pointer off all elements. Most others leave the pointer on the element and make the stage
  // unavailable.
  const std::vector<Case> cases{
      {"the selected element", [](OutlineWorld& w) { w.select({1}); }},
      {"empty slide", [](OutlineWorld& w) { w.point_at(1700, 1000); }},
      {"a slide transition",
       [](OutlineWorld& w) { w.playback().transition.emplace(deck_model::Transition{}, 0.0F); }},
      {"an element drag", [](OutlineWorld& w) { w.stage().drag = Drag{}; }},
      {"mask mode", [](OutlineWorld& w) { w.stage().mask = mask::Mode{}; }},
      {"screen-colour picking", [](OutlineWorld& w) { w.stage().key_picker = key_picker::Mode{}; }},
      {"on-stage text", [](OutlineWorld& w) { w.stage().text_view = w.preview; }},
      {"a guide drag", [](OutlineWorld& w) { w.stage().guide_drag = rulers::GuideDrag{}; }},
      {"the 3D preview",
       [](OutlineWorld& w) { w.world.get_resource<tessarine::preview3d::View3d>()->shown = true; }},
      {"an open popover",
       [](OutlineWorld& w) {
         // A single hold is enough to count as open, whatever its name.
         w.world.get_resource<tsr_design::popover::PopoverState>()->holds.push_back("menu");
       }},
      {"the pointer over a stage control",
       [](OutlineWorld& w) {
         // The control is laid out around corner + (450, 300), exactly where slide point (900,
         // 600) falls on screen, so the pointer is over its middle and over the element at once.
         const ecs::Entity pill = w.world.spawn(ui::Node{}, tessarine::layout::StageControls{});
         lay_out(w.world, pill, {40, 40}, {kSlideCorner.x + 450, kSlideCorner.y + 300});
       }},
      {"the pointer outside the window",
       [](OutlineWorld& w) {
         // A negative x lies left of the window, although a position is still reported.
         w.world.get_mut<window::Window>(w.window)->get().cursor_position = std::pair{-1.0F, 5.0F};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutlineWorld w;
    w.select({0});
    w.point_at(900, 600);
    w.frame();
    ASSERT_EQ(w.hovers_drawn().size(), 1U) << "hovered at first";
    c.set(w);
    w.frame();
    EXPECT_TRUE(w.hovers_drawn().empty());
    // The cache must forget the outline together with its node, so that the next hover is drawn
    // afresh.
    EXPECT_FALSE(w.hover.drawn);
  }
}

TEST(HoverOutline, ThePointerMapsThroughTheSlideRectangle) {
  OutlineWorld w;
  // Selects the second element so that the third, the one under test, is free to show a hover.
  w.select({1});
  // Just inside the third element's top-left corner, then just outside.
  w.point_at(1302, 202);
  // The third element's corner is at (1300, 200), so the point is 2 units inside it on both axes,
  // one screen pixel at scale 0.5.
  w.frame();
  ASSERT_EQ(w.hovers_drawn().size(), 1U);
  expect_box(w.node(w.hovers_drawn().front()), {650, 100, 100, 50, 0}, "the third element");
  // Now 4 units left of the edge, or 2 screen pixels, with y unchanged: only the horizontal
  // mapping decides. Together the two points pin the edge to within 3 pixels.
  w.point_at(1296, 202);
  w.frame();
  EXPECT_TRUE(w.hovers_drawn().empty());
}

}  // namespace
