// The guides, the dragged guide, the marquee and the snap lines over the
// live preview slide, as world tests: which lines exist, in which order,
// where and in which colour, and when they are drawn anew.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "deck_interact/snap.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/guides.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace {

namespace engine = tessarine::engine;
namespace tokens = tsr_design::tokens;
namespace doc = tsr_document_session::document;
using tessarine::stage::rulers::GuideDrag;
using tsr_model::arrange::Axis;

// The light theme's accent and snap colours, written out instead of read from the tokens, so a
// changed token shows up as a failing test.
const ui::Color kAccent = ui::Color::srgb_u8(0x25, 0x63, 0xEB);
const ui::Color kSnap = ui::Color::srgb_u8(0xC8, 0x32, 0x1F);

// Tests write the inputs straight into the resources and the deck's props, call frame(), then read
// the nodes under the preview. No layout pass runs, so positions are the style values that
// update_guides wrote, not measured ones.
struct GuidesWorld {
  ecs::World world;
  ecs::Entity document;
  ecs::Entity preview;
  // Kept between frames, since update_guides compares against it to decide whether to draw anew. A
  // fresh cache for each frame would defeat the test of idle frames.
  engine::DrawnGuides cache;

  GuidesWorld() {
    world.insert_resource(tessarine::layout::Chrome{});
    world.insert_resource(tessarine::preview3d::View3d{});
    world.insert_resource(tokens::Theme::light());
    tessarine::stage::Stage stage;
    // Half a pixel per slide unit, on which the expected offsets below rest.
    stage.scale = 0.5F;
    world.insert_resource(stage);
    auto deck = tessarine::document::new_deck();
    auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
    document = world.spawn(doc::EditorDocument{std::move(deck.document)});
    world.insert(document, std::move(studio));
    EXPECT_TRUE(doc::activate_document(world, document));
    preview = world.spawn(ui::Node{}, engine::PreviewSlide{});
  }

  tessarine::stage::Stage& stage() { return *world.get_resource<tessarine::stage::Stage>(); }
  tessarine::layout::Chrome& chrome() { return *world.get_resource<tessarine::layout::Chrome>(); }
  // Positions are in slide units, not pixels.
  void guides(Axis axis, std::vector<float> at) {
    auto& props = world.get_mut<tessarine::state::Studio>(document)->get()->props;
    (void)tsr_model::arrange::set_guides(props, axis, at);
  }
  // The only system run here, so a change in the drawn lines between two frames comes from it or
  // from the test itself.
  void frame() { engine::update_guides(world, ecs::Local<engine::DrawnGuides>(cache)); }
  // The drawn nodes in spawn order (the preview node's children).
  std::vector<ecs::Entity> drawn() {
    // A copy of the entity list, so a caller may despawn the nodes while walking it. Children
    // without the GuideLine marker are left out.
    std::vector<ecs::Entity> out;
    for (const ecs::Entity e : world.children(preview))
      if (world.has<engine::GuideLine>(e)) out.push_back(e);
    return out;
  }
  const ui::Node& node(ecs::Entity e) { return *world.get<ui::Node>(e); }
  ui::Color fill(ecs::Entity e) { return world.get<ui::BackgroundColor>(e)->color; }
};

// What a line node shows: vertical or horizontal, its offset in px and its
// colour.
struct Line {
  bool vertical;
  float at;
  ui::Color colour;
  // Exact comparison of floats works here because the expected offsets are halves, which binary
  // floats hold exactly, and faded colours are made with the same with_alpha call.
  friend bool operator==(const Line&, const Line&) = default;
};
// Lets googletest print a readable line on a mismatch instead of the object's raw bytes.
std::ostream& operator<<(std::ostream& out, const Line& l) {
  return out << (l.vertical ? "vertical at " : "horizontal at ") << l.at << " rgba(" << l.colour.r
             << ", " << l.colour.g << ", " << l.colour.b << ", " << l.colour.a << ")";
}

// Reads the lines back from their nodes in draw order. The marquee is told apart by its border
// colour, so its place in the order has to be checked through drawn().
std::vector<Line> lines(GuidesWorld& w) {
  std::vector<Line> out;
  for (const ecs::Entity e : w.drawn()) {
    const auto& n = w.node(e);
    if (w.world.has<ui::BorderColor>(e)) continue;  // the marquee
    // Exactly 1 px wide means vertical; anything else is taken as horizontal and must then be 100%
    // wide, so a node that is neither fails the check below.
    const bool vertical = n.width == ui::Val::px(1);
    EXPECT_EQ(vertical ? n.height : n.width, ui::Val::percent(100));
    EXPECT_EQ(n.position_type, ui::PositionType::Absolute);
    out.push_back({vertical, (vertical ? n.left : n.top).value, w.fill(e)});
  }
  return out;
}

TEST(GuideLines, DeckGuidesAccentAtFiftyFivePercentThenDragThenMarqueeThenSnapLines) {
  GuidesWorld w;
  // Each offset is the scaled position rounded to a whole pixel, less half a pixel to centre the 1
  // px line on it: 600 gives 300 and then 299.5, 200 gives 100 and then 99.5.
  w.guides(Axis::Vertical, {101, 600});
  w.guides(Axis::Horizontal, {200});
  // The first value is where the dragged guide started, empty for one pulled from a ruler; the
  // second is where it is now, so it is drawn at 900 x 0.5 - 0.5 = 449.5. The first flag says that
  // it is inside the keep area.
  w.stage().guide_drag = GuideDrag{std::nullopt, 900, {}, Axis::Horizontal, true, true};
  w.stage().marquee = tessarine::stage::Marquee{{400, 300}, {100, 50}};
  // Horizontal before vertical on purpose: snap lines come out in the order of this list, not
  // sorted by axis.
  w.stage().guides = {deck_interact::snap::Guide::horizontal(540),
                      deck_interact::snap::Guide::vertical(960)};
  w.frame();
  const auto all = w.drawn();
  // Three deck guides, the dragged guide, the marquee and two snap lines.
  ASSERT_EQ(all.size(), 7U);
  // At scale 0.5 a guide at 101 is at 50.5 px, which rounds to 51: its
  // left edge is at 50.5.
  const std::vector<Line> want{{true, 50.5F, kAccent.with_alpha(0.55F)},
                               {true, 299.5F, kAccent.with_alpha(0.55F)},
                               {false, 99.5F, kAccent.with_alpha(0.55F)},
                               {false, 449.5F, kAccent},
                               {false, 269.5F, kSnap},
                               {true, 479.5F, kSnap}};
  // Six lines for seven nodes, as lines() skips the marquee.
  EXPECT_EQ(lines(w), want);
  // The marquee comes fifth: dragged up and to the left, it starts at its
  // second corner.
  const ecs::Entity marquee = all[4];
  // Corners (400, 300) and (100, 50) give a left of 100 x 0.5 = 50, a top of 50 x 0.5 = 25 and a
  // size of 300 x 0.5 = 150 by 250 x 0.5 = 125. Unlike the lines, the box isn't moved by half a
  // pixel.
  const auto& m = w.node(marquee);
  EXPECT_EQ(m.left, ui::Val::px(50));
  EXPECT_EQ(m.top, ui::Val::px(25));
  EXPECT_EQ(m.width, ui::Val::px(150));
  EXPECT_EQ(m.height, ui::Val::px(125));
  EXPECT_EQ(m.border, ui::UiRect::all(ui::Val::px(1)));
  EXPECT_EQ(*w.world.get<ui::BorderColor>(marquee), ui::BorderColor::all(kAccent));
  EXPECT_EQ(w.fill(marquee), kAccent.with_alpha(0.12F));
  // The nodes lie over the slide, so with either flag on they could take hover or clicks meant for
  // the stage. The component itself must be present too.
  for (const ecs::Entity e : all) {
    const auto* pick = w.world.get<ui::Pickable>(e);
    ASSERT_NE(pick, nullptr);
    EXPECT_FALSE(pick->is_hoverable || pick->should_block_lower) << "lines ignore the pointer";
  }
}

TEST(GuideLines, HiddenGuidesKeepSnapLinesTheMarqueeAndADraggedGuide) {
  GuidesWorld w;
  w.guides(Axis::Vertical, {100, 600});
  w.guides(Axis::Horizontal, {200});
  // This switch covers resting deck guides only; the second frame shows that what the user is
  // doing at the moment stays visible.
  w.chrome().guides = false;
  w.frame();
  EXPECT_TRUE(w.drawn().empty()) << "only deck guides, all hidden";
  w.stage().guide_drag = GuideDrag{100.0F, 300, {}, Axis::Vertical, true, true};
  w.stage().marquee = tessarine::stage::Marquee{{0, 0}, {100, 100}};
  w.stage().guides = {deck_interact::snap::Guide::vertical(960)};
  w.frame();
  // The dragged guide, the marquee and one snap line. The three deck guides stay hidden during the
  // drag.
  ASSERT_EQ(w.drawn().size(), 3U);
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(lines(w), (std::vector<Line>{{true, 149.5F, kAccent}, {true, 479.5F, kSnap}}));
}

TEST(GuideLines, ADraggedGuideHidesItsStartingLineAndFadesOutsideTheKeepArea) {
  struct Case {
    std::string name;
    GuideDrag drag;
    std::vector<Line> want;
  };
  // The resting guides are vertical 100 and 600 and horizontal 200. One is hidden when it lies on
  // the drag's axis less than half a unit from its start: 100.3 hides the guide at 100, while
  // 100.5 is exactly 0.5 away and doesn't. Outside the keep area the dragged line drops to 0.3
  // alpha. In the last case two lines share 49.5, the faded deck guide and the full accent one
  // being dragged.
  const std::vector<Case> cases{
      {"moving a vertical guide",
       {100.3F, 300, {}, Axis::Vertical, true, true},
       {{true, 299.5F, kAccent.with_alpha(0.55F)},
        {false, 99.5F, kAccent.with_alpha(0.55F)},
        {true, 149.5F, kAccent}}},
      {"outside the keep area",
       {600, 1000, {}, Axis::Vertical, false, true},
       {{true, 49.5F, kAccent.with_alpha(0.55F)},
        {false, 99.5F, kAccent.with_alpha(0.55F)},
        {true, 499.5F, kAccent.with_alpha(0.3F)}}},
      {"the other axis hides nothing",
       {100, 400, {}, Axis::Horizontal, true, true},
       {{true, 49.5F, kAccent.with_alpha(0.55F)},
        {true, 299.5F, kAccent.with_alpha(0.55F)},
        {false, 99.5F, kAccent.with_alpha(0.55F)},
        {false, 199.5F, kAccent}}},
      {"half a unit away is another guide",
       {100.5F, 300, {}, Axis::Vertical, true, true},
       {{true, 49.5F, kAccent.with_alpha(0.55F)},
        {true, 299.5F, kAccent.with_alpha(0.55F)},
        {false, 99.5F, kAccent.with_alpha(0.55F)},
        {true, 149.5F, kAccent}}},
      {"a new guide from a ruler hides none",
       {std::nullopt, 100, {}, Axis::Vertical, true, true},
       {{true, 49.5F, kAccent.with_alpha(0.55F)},
        {true, 299.5F, kAccent.with_alpha(0.55F)},
        {false, 99.5F, kAccent.with_alpha(0.55F)},
        {true, 49.5F, kAccent}}},
  };
  for (const auto& c : cases) {
    // A new world for each case, so neither guides nor cache carry over.
    GuidesWorld w;
    w.guides(Axis::Vertical, {100, 600});
    w.guides(Axis::Horizontal, {200});
    w.stage().guide_drag = c.drag;
    w.frame();
    EXPECT_EQ(lines(w), c.want) << c.name;
  }
}

TEST(GuideLines, SheetsAndTheThreeDViewRemoveEveryLineAndClosingThemDrawsThemAgain) {
  // The setter takes on or off, so one body can open and close each view.
  struct Case {
    std::string name;
    std::function<void(GuidesWorld&, bool)> set;
  };
  const std::vector<Case> cases{
      {"a sheet", [](GuidesWorld& w, bool on) { w.chrome().light_table = on; }},
      {"the 3D preview",
       [](GuidesWorld& w, bool on) {
         w.world.get_resource<tessarine::preview3d::View3d>()->shown = on;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuidesWorld w;
    w.guides(Axis::Vertical, {100});
    w.stage().guides = {deck_interact::snap::Guide::horizontal(540)};
    w.frame();
    // Checked first, since an empty result later proves nothing unless lines were there before.
    ASSERT_EQ(w.drawn().size(), 2U);
    c.set(w, true);
    w.frame();
    EXPECT_TRUE(w.drawn().empty());
    c.set(w, false);
    w.frame();
    // The guides themselves are the same as before the view opened, so the return of the lines
    // shows that closing it is enough to have them drawn again.
    EXPECT_EQ(w.drawn().size(), 2U);
  }
}

TEST(GuideLines, LinesAreDrawnAnewOnlyWhenTheirInputsChange) {
  GuidesWorld w;
  w.guides(Axis::Vertical, {100});
  w.stage().guides = {deck_interact::snap::Guide::vertical(960)};
  w.frame();
  // Drawing anew spawns new nodes, so comparing entity ids tells kept lines from redrawn ones even
  // where they look the same.
  const auto first = w.drawn();
  ASSERT_EQ(first.size(), 2U);
  w.frame();
  EXPECT_EQ(w.drawn(), first) << "an idle stage keeps its lines";
  // A dark appearance bakes the dark accent and snap colours.
  w.world.insert_resource(tokens::Theme::dark());
  w.frame();
  const auto dark = w.drawn();
  ASSERT_EQ(dark.size(), 2U);
  EXPECT_NE(dark, first);
  // Index 0 is the deck guide and index 1 the snap line, in the usual draw order.
  EXPECT_EQ(w.fill(dark[0]), ui::Color::srgb_u8(0x2F, 0x6F, 0xED).with_alpha(0.55F));
  EXPECT_EQ(w.fill(dark[1]), ui::Color::srgb_u8(0xFF, 0x7A, 0x6B));
  // A zoom moves every line.
  w.stage().scale = 1.0F;
  w.frame();
  // The guide at 100 moves from 49.5 to 100 x 1 - 0.5 = 99.5.
  EXPECT_EQ(lines(w).front().at, 99.5F);
  // Lines gone behind the cache's back are drawn again.
  for (const ecs::Entity e : w.drawn()) w.world.despawn(e);
  // Scale, theme and guides are as in the last frame, so only the missing nodes can cause this
  // drawing.
  w.frame();
  EXPECT_EQ(w.drawn().size(), 2U);
  // Without a preview node nothing is drawn and nothing cleared.
  w.world.despawn(w.preview);
  // Changes an input on purpose: had the next frame taken it in, the cache would hold no snap line
  // instead of one.
  w.stage().guides.clear();
  w.frame();
  EXPECT_EQ(w.cache.snap.size(), 1U) << "the cache is left as it was";
}

}  // namespace
