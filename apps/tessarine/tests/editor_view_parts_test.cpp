// Editor view parts as world tests: separator labels and the code source
// view, the gutter, the scrollbar and drop marker, embeds, find, links, the
// table overlay and bar, cables, inline formats and the context menu.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor_views_world.hpp"
#include "shell_app.hpp"
#include "ui_base.hpp"
#include "tessarine/editor/cables.hpp"
#include "tessarine/editor/inline_format.hpp"
#include "tessarine/editor/link.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tessarine/editor/table_controls.hpp"
#include "tessarine/editor/table_overlay.hpp"
#include "tessarine/menu/context.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/chrome.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/scrollbar.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_editor_ui/render/embeds.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace {

using namespace std::chrono_literals;
namespace editor = tessarine::editor;
namespace render = tessarine::editor::render;
namespace host = tessarine::editor::host;
using editor_views_test::paragraphs;
using editor_views_test::Views;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

}  // namespace

// ---- Decorations and code source views

std::vector<Block> three_slides() {
  // In the editor these sit one index higher than in this list, because block 0 is a leading
  // separator: "a" is block 1, the separators with ids 11 and 13 are blocks 2 and 4, "b" is 3 and
  // "c" is 5. Slide properties are keyed by the separator's id, while the caret and the
  // decorations use the block index.
  return {Block(10, BlockKind{}, "a"), Block(11, BlockKind{}, "---"), Block(12, BlockKind{}, "b"),
          Block(13, BlockKind{}, "---"), Block(14, BlockKind{}, "c")};
}

// Checks the decorations in two stages: first their content for labels, numbers and the marked
// range, then when they are recomputed. The first part writes slide properties straight into the
// session, so it has to rederive before stepping.
TEST(EditorHostDecor, SeparatorsAreLabelledAndTheCaretsSlideIsMarked) {
  Views t;
  t.use(tsr_blocks::Editor::create(three_slides()));
  // Left, top, width and height of the editor area in window pixels. Tests below add 176 and 485
  // to positions inside the view to get pointer positions, so these numbers have to stay in line
  // with theirs.
  t.place(176, 485, 552, 281);
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  auto& props = t.studio().session().props;
  (void)props.set(Target::slide(11), "transition", PropValue::text("dissolve"));
  (void)props.set(Target::slide(13), "skip", PropValue::boolean(true));
  t.studio().rederive(t.editor());
  t.editor().move_cursor(3, 0, false);  // "b", on the second slide
  t.step();
  const ecs::Entity v = t.view();
  const auto& decor = *t.world().get<tsr_editor_ui::EditorDecor>(v);
  ASSERT_EQ(decor.breaks.size(), 2u) << "every separator but the leading one";
  // The breaks are keyed by the separator's block index, not by slide number: key 2 is the
  // separator with id 11, which opens slide 2, and key 4 is the one with id 13, which opens slide
  // 3.
  const auto& second = decor.breaks.at(2);
  EXPECT_EQ(second.label, tsr_model::catalog::effect_title("dissolve"));
  EXPECT_EQ(second.number, 2u);
  EXPECT_FALSE(second.skipped);
  const auto& third = decor.breaks.at(4);
  EXPECT_EQ(third.label, "") << "no transition, placement or builds";
  EXPECT_EQ(third.number, 3u);
  EXPECT_TRUE(third.skipped);
  ASSERT_TRUE(decor.slide);
  // The range is half open and begins at the slide's own separator: blocks 2 and 3, ending before
  // the next separator at 4. The last slide, checked further down, is {4, 6}, where 6 is the block
  // count with the leading separator included.
  EXPECT_EQ(*decor.slide, (tsr_editor_ui::BlockRange{2, 4}));

  // Unchanged inputs leave the decorations alone; a caret on another
  // slide recomputes them.
  t.world().get_mut<tsr_editor_ui::EditorDecor>(v)->get().breaks.clear();
  // The map was emptied by hand as a probe. A recomputation would fill it again, so finding it
  // still empty after this step shows that the step skipped the work.
  t.step();
  EXPECT_TRUE(t.world().get<tsr_editor_ui::EditorDecor>(v)->breaks.empty());
  t.editor().move_cursor(5, 0, false);
  t.step();
  const auto& moved = *t.world().get<tsr_editor_ui::EditorDecor>(v);
  EXPECT_EQ(moved.breaks.size(), 2u);
  ASSERT_TRUE(moved.slide);
  EXPECT_EQ(*moved.slide, (tsr_editor_ui::BlockRange{4, 6}));
}

// Calls the label function directly, without stepping the world. It reads the property store at
// the time of the call, which is why the changes made after the single rederive show up in the
// label at once.
TEST(EditorHostDecor, ALabelJoinsTransitionPlacementAndBuilds) {
  Views t;
  t.use(tsr_blocks::Editor::create(three_slides()));
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  auto& props = t.studio().session().props;
  (void)props.set(Target::slide(11), "transition", PropValue::text("push"));
  // The deck's slides have to match the blocks before they are read below. `slides` is a reference
  // into the session's deck, so a later rederive in this test could change what it refers to.
  t.studio().rederive(t.editor());
  const auto& slides = t.studio().session().deck.slides;
  ASSERT_EQ(slides.size(), 3u);
  EXPECT_EQ(host::slide_label(t.studio(), slides[1]), tsr_model::catalog::effect_title("push"));
  (void)props.set(Target::slide(11), "transition", PropValue::text(""));
  EXPECT_EQ(host::slide_label(t.studio(), slides[1]), "") << "a blank transition adds nothing";
  // Builds of the slide's elements count after the transition.
  for (const auto& element : slides[1].elements)
    (void)props.set(Target::element(element.id), "animate-in", PropValue::text("(0.50;fade)"));
  (void)props.set(Target::slide(11), "transition", PropValue::text("push"));
  const std::size_t builds = tessarine::layout::chrome::build_count(t.studio(), slides[1]);
  ASSERT_EQ(builds, slides[1].elements.size());
  // Pins the slide to its one element, the text "b". Without this the loop above could have run
  // zero times and the check before it would still pass with 0 equal to 0; it also fixes the
  // singular "1 build" in the label below.
  ASSERT_EQ(builds, 1u);
  EXPECT_EQ(host::slide_label(t.studio(), slides[1]),
            tsr_model::catalog::effect_title("push") + " \u00b7 1 build");
}

// Follows the scroll position through three changes of the area's component: inserted for block 5,
// replaced for block 7, then removed. The view keeps the column's scroll in saved_scroll while one
// block is shown and puts it back at the end.
TEST(EditorHostCodeSource, AnAreasCodeBlockIsShownAloneAndLeavingRestoresTheScroll) {
  Views t;
  t.use(tsr_blocks::Editor::create(paragraphs(200)));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  t.state(v).scroll = 700;
  // With no reveal pending, the step leaves the scroll set by hand alone. The assertion after the
  // step confirms that 700 held before it serves as the baseline for the rest of the test.
  t.state(v).reveal_pending = false;
  t.step();
  ASSERT_FLOAT_EQ(t.state(v).scroll, 700);
  t.world().insert(t.area, host::CodeSource{5});
  t.step();
  EXPECT_EQ(t.state(v).one_block, std::optional<std::size_t>(5));
  EXPECT_FLOAT_EQ(t.state(v).saved_scroll, 700);
  EXPECT_FLOAT_EQ(t.state(v).scroll, 0) << "a single block starts at its top";
  ASSERT_TRUE(t.world().has<ui::GlobalZIndex>(v));
  EXPECT_EQ(t.world().get<ui::GlobalZIndex>(v)->value, host::kCodeSourceZIndex);
  // An upper bound, since the check is that no other rows remain mounted; it would also accept a
  // view with no row at all.
  EXPECT_LE(t.rows(v).size(), 1u) << "only the code block is mounted";
  // Another block in the same area keeps the first saved scroll.
  t.world().insert(t.area, host::CodeSource{7});
  // By now the view's own scroll is 0. Saving again on the change from block 5 to block 7 would
  // overwrite 700 with 0, and the column would come back at its top instead of where it stood.
  t.step();
  EXPECT_EQ(t.state(v).one_block, std::optional<std::size_t>(7));
  EXPECT_FLOAT_EQ(t.state(v).saved_scroll, 700);
  (void)t.world().remove<host::CodeSource>(t.area);
  t.step();
  EXPECT_FALSE(t.state(v).one_block);
  EXPECT_FLOAT_EQ(t.state(v).scroll, 700) << "back where the column stood";
  EXPECT_FALSE(t.world().has<ui::GlobalZIndex>(v));
  EXPECT_GT(t.rows(v).size(), 1u);
}

// ---- Gutter, scrollbar and drop gaps

TEST(EditorGutter, ButtonsSitLeftOfTheColumnOnTheFirstLine) {
  // Works on a view built by hand with a null entity, so no world or layout pass is involved. The
  // expected corners are worked out from the same height index, block box and column functions
  // that lay out the text, which keeps the test valid when the style's sizes change.
  const tsr_editor_ui::style::EditorStyle style;
  struct Case {
    std::vector<float> heights;
    std::size_t index;
    float scroll, width;
  };
  const std::vector<Case> cases{
      {{60}, 0, 0, 600},          // one block: first and last at once
      {{60, 40, 40}, 1, 0, 600},  // a middle block
      {{60, 40, 40}, 2, 25, 900}, // scrolled, a wider view
  };
  for (const auto& c : cases) {
    editor::View view = editor::View::create(ecs::Entity::null());
    view.heights = tsr_editor_ui::heights::Heights(c.heights);
    view.scroll = c.scroll;
    view.width = c.width;
    const Block block(1, BlockKind{}, "text");
    const auto got = render::gutter_buttons(view, style, block, c.index, c.heights.size());
    // The top is measured in the document, and the scroll is taken off afterwards to get a
    // position in the view. In the third case the blocks above are 60 and 40 high, so the top is
    // 100 and, scrolled by 25, the block starts at 75.
    const float top = view.heights.top(c.index);
    const auto box = tsr_editor_ui::render::block_box(block, 0, top == 0,
                                                      c.index + 1 == c.heights.size(), style,
                                                      c.width);
    const float x = style.column(c.width).first;
    // The buttons are 20 px high, so placing them 10 px above this point centres them on the first
    // line. A tall block therefore keeps its buttons beside its first line and not at its middle.
    const float y = top - c.scroll + box.first_line();
    EXPECT_FLOAT_EQ(got.add.x, x - 42) << c.index;
    EXPECT_FLOAT_EQ(got.grip.x, x - 22) << c.index;
    EXPECT_FLOAT_EQ(got.add.y, y - 10) << c.index;
    EXPECT_FLOAT_EQ(got.grip.y, y - 10) << c.index;
  }
}

TEST(EditorGutter, BoundaryGivesTheGapAPositionFallsInto) {
  const tsr_editor_ui::heights::Heights none;
  EXPECT_EQ(editor::navigation::boundary(none, 50), 0u) << "no blocks";
  // The blocks start at 0, 40 and 60, so their middles are at 20, 50 and 90. The gap is the number
  // of middles at or above the position: 45 has passed 20 but not 50 and gives 1, while 500 has
  // passed all three and gives 3, the gap after the last block.
  const tsr_editor_ui::heights::Heights three(std::vector<float>{40, 20, 60});
  struct Case {
    float y;
    std::size_t gap;
  };
  for (const auto& c : std::vector<Case>{{-5, 0},
                                         {0, 0},
                                         {19.9f, 0},
                                         {20, 1},  // the middle of block 0: after it
                                         {45, 1},
                                         {50, 2},
                                         {89, 2},
                                         {90, 3},
                                         {500, 3}})
    EXPECT_EQ(editor::navigation::boundary(three, c.y), c.gap) << c.y;
}

// Adds pointer input to the view world and finds gutter parts by their marker component. The
// scrollbar and drop marker tests use it too, for the pointer and for shown().
class Gutter : public Views {
 public:
  // Sets the window's cursor position itself, in window pixels, and sends no move message. The
  // step is what lets the hover and drag code see the new position.
  void point(float x, float y) {
    world().get_mut<window::Window>(primary)->get().cursor_position = std::pair{x, y};
    step();
  }
  // Groups the entities by part. Looking up a missing part with [] gives an empty list, so a part
  // that was not spawned fails a size assertion instead of throwing; assert the size before taking
  // element 0.
  std::map<render::GutterPart, std::vector<ecs::Entity>> parts() {
    std::map<render::GutterPart, std::vector<ecs::Entity>> out;
    for (auto [e, part] : world().query<ecs::Entity, const render::GutterNode>())
      out[part.part].push_back(e);
    return out;
  }
  bool shown(ecs::Entity e) { return node(e).display != ui::Display::None; }
  // The message carries no position, so the press lands wherever point() last put the cursor. Call
  // point() first, and send a release after each press so that no drag stays open.
  void button(bool down) {
    world().write_message(window::MouseButtonInput{
        window::MouseButton::Left, down ? window::ButtonState::Pressed : window::ButtonState::Released,
        primary});
    step();
  }
};

TEST(EditorGutter, TheBlockUnderThePointerGetsItsButtonsAndTheSlideItsBar) {
  Gutter t;
  t.use(tsr_blocks::Editor::create(three_slides()));
  t.studio().rederive(t.editor());
  t.place(176, 485, 552, 281);
  t.editor().move_cursor(3, 0, false);
  t.step();
  const ecs::Entity v = t.view();
  auto parts = t.parts();
  // The part counts matter as much as the parts: a plus made of two strokes and a grip made of six
  // dots. Parts spawned twice would show up here as doubled counts.
  ASSERT_EQ(parts[render::GutterPart::SlideMark].size(), 1u);
  ASSERT_EQ(parts[render::GutterPart::AddButton].size(), 1u);
  ASSERT_EQ(parts[render::GutterPart::GripButton].size(), 1u);
  EXPECT_EQ(parts[render::GutterPart::AddStroke].size(), 2u);
  EXPECT_EQ(parts[render::GutterPart::GripDot].size(), 6u);
  const ecs::Entity add = parts[render::GutterPart::AddButton][0];
  const ecs::Entity bar = parts[render::GutterPart::SlideMark][0];
  EXPECT_TRUE(t.shown(bar)) << "the caret's slide is marked";
  EXPECT_FALSE(t.shown(add)) << "no pointer, no buttons";

  // The pointer over block 3 ("b").
  const auto& view = t.state(v);
  // The middle of block 3 in window pixels: the view's top, plus the block's top in the document,
  // minus the scroll, plus half its height. Taking it from the height index keeps the pointer
  // inside the block whatever the font metrics are.
  const float y = 485 + view.heights.top(3) - view.scroll + view.heights.height(3) / 2;
  t.point(400, y);
  EXPECT_EQ(t.state(v).gutter_block, std::optional<std::size_t>(3));
  EXPECT_TRUE(t.shown(add));
  const tsr_editor_ui::style::EditorStyle style =
      *t.world().get_resource<tsr_editor_ui::style::EditorStyle>();
  const auto corners =
      render::gutter_buttons(t.state(v), style, t.editor().blocks()[3], 3, t.editor().blocks().size());
  // The nodes are placed relative to the view, just as gutter_buttons returns its corners. The
  // window offset of 176 and 485 is added only where the pointer is moved, as in the hover check
  // below.
  EXPECT_EQ(t.node(add).left, ui::Val::px(corners.add.x));
  EXPECT_EQ(t.node(add).top, ui::Val::px(corners.add.y));
  EXPECT_EQ(t.node(add).width, ui::Val::px(18));
  EXPECT_EQ(t.node(add).height, ui::Val::px(20));
  EXPECT_EQ(t.world().get<ui::BackgroundColor>(add)->color.a, 0) << "not hovered";
  // On the button's very edge it is hovered.
  t.point(176 + corners.add.x, 485 + corners.add.y);
  EXPECT_EQ(t.world().get<ui::BackgroundColor>(add)->color, style.tone_6);

  // A single-block view keeps the bar but shows no buttons.
  t.world().insert(t.area, host::CodeSource{3});
  t.step();
  t.point(400, 485 + 20);
  EXPECT_FALSE(t.shown(add));
  EXPECT_TRUE(t.shown(bar));
  // Leaving the view hides them all but the bar.
  (void)t.world().remove<host::CodeSource>(t.area);
  // x = 1500 lies right of the view, whose right edge is at 176 + 552 = 728. The hovered block is
  // cleared, and the buttons go with it.
  t.point(1500, 700);
  EXPECT_FALSE(t.state(v).gutter_block);
  EXPECT_FALSE(t.shown(add));
}

// Uses the same pointer position with 3 and then 300 paragraphs, so the difference in the thumb
// comes from the document's length alone. The second half presses the thumb and drags it.
TEST(EditorScrollbar, AShortDocumentGetsNoThumbAndALongOneShowsItWhileScrolled) {
  Gutter t;
  t.use(tsr_blocks::Editor::create(paragraphs(3)));
  t.place(176, 485, 552, 281);
  t.step();
  std::optional<ecs::Entity> thumb, line;
  for (auto [e, part] : t.world().query<ecs::Entity, const editor::navigation::NavigationNode>()) {
    if (part.part == editor::navigation::NavigationPart::Thumb) thumb = e;
    if (part.part == editor::navigation::NavigationPart::DropLine) line = e;
  }
  ASSERT_TRUE(thumb && line);
  EXPECT_EQ(t.world().get<ui::GlobalZIndex>(*thumb)->value, editor::navigation::kNavigationZIndex);
  // x = 724 is 4 px inside the view's right edge at 728, and y = 600 is between its top at 485 and
  // its bottom at 766.
  t.point(176 + 548, 600);  // in the scrollbar's hot zone
  EXPECT_FALSE(t.shown(*thumb)) << "nothing to scroll";
  EXPECT_FALSE(t.shown(*line));

  // The new document goes into the same view, and the thumb entity found above is used on. That
  // entity has to survive a change of document for the checks below to mean anything.
  t.use(tsr_blocks::Editor::create(paragraphs(300)));
  t.step();
  t.point(176 + 548, 600);
  EXPECT_TRUE(t.shown(*thumb)) << "near the edge of a long document";
  EXPECT_EQ(t.node(*thumb).width, ui::Val::px(6));
  // A press on the thumb takes the pointer from the text and drags it.
  const ecs::Entity v = t.view();
  // Pretends that a text selection is under way. The press on the thumb has to end it, or the same
  // pointer movement would scroll and extend the selection at once.
  t.state(v).pointer_selecting = true;
  // Works out the thumb's rectangle from the host's bounds, the total content height and the
  // current scroll. It is taken before the drag and not updated, so the later move to 100 px below
  // its centre is measured from the place where the thumb was grabbed.
  const ui::Rect bar = [&] {
    const auto& host = t.host_of(v);
    return tsr_design::scrollbar::ScrollGeometry{host.min_x, host.min_y, host.max_x, host.max_y,
                                                 t.state(v).heights.total(), t.state(v).scroll}
        .thumb();
  }();
  t.point(bar.center().x, bar.center().y);
  t.button(true);
  EXPECT_FALSE(t.state(v).pointer_selecting);
  EXPECT_TRUE(t.state(v).scrollbar.dragging());
  t.point(bar.center().x, bar.center().y + 100);
  EXPECT_GT(t.state(v).scroll, 0) << "the drag scrolls";
  // A pending reveal would bring the caret back into view on a later step and undo what the user
  // has just scrolled to.
  EXPECT_FALSE(t.state(v).reveal_pending);
  t.button(false);
  EXPECT_FALSE(t.state(v).scrollbar.dragging());
}

// Sets the drag state on the view directly instead of moving the pointer. The marker needs two
// things at once, a grabbed block and a drop target, so the first step has only the target and
// must show nothing.
TEST(EditorDropMarker, TheMarkerShowsTheDropGapOnlyWhileABlockIsDragged) {
  Gutter t;
  t.use(tsr_blocks::Editor::create(paragraphs(20)));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  std::optional<ecs::Entity> line, dot;
  for (auto [e, part] : t.world().query<ecs::Entity, const editor::navigation::NavigationNode>()) {
    if (part.part == editor::navigation::NavigationPart::DropLine) line = e;
    if (part.part == editor::navigation::NavigationPart::DropDot) dot = e;
  }
  ASSERT_TRUE(line && dot);
  t.state(v).drop_target = 0;
  t.step();
  EXPECT_FALSE(t.shown(*line)) << "a target without a drag";
  t.state(v).grip_block = 4;
  // Gap 0 lies at the very top of the view, which is the case where the marker's position is
  // limited. The scroll is set to 0 as well so that block 0 starts exactly at the view's edge.
  t.state(v).drop_target = 0;
  t.state(v).scroll = 0;
  t.step();
  ASSERT_TRUE(t.shown(*line));
  const float top = 485 + t.state(v).heights.top(0);
  // Block 0 has its top at 485, the limit lifts that to 488, and the line sits 1 px above the
  // result, at 487. Gap 3 below is far enough down for the limit to have no effect, so only the 1
  // px is taken off.
  EXPECT_EQ(t.node(*line).top, ui::Val::px(std::max(top, 485.0f + 3) - 1))
      << "at the view top the marker moves down to top + 3";
  EXPECT_EQ(t.node(*dot).width, ui::Val::px(6));
  t.state(v).drop_target = 3;
  t.step();
  EXPECT_EQ(t.node(*line).top, ui::Val::px(485 + t.state(v).heights.top(3) - 1));
}

// ---- Embed presses

class Embeds : public Views {
 public:
  // An embed control of block `block` under the view's root.
  ecs::Entity control(std::size_t block, std::uint64_t embed, float x, float y, float w, float h) {
    // The control is spawned by hand so that its rectangle is known exactly. lay_out takes a size
    // and a centre, so the corner given here is moved by half the size: 300, 500 with 40 by 20 has
    // its centre at 320, 510.
    const ecs::Entity e =
        world().spawn(ui::Node{}, tsr_editor_ui::render::EmbedControl{block, embed});
    world().set_parent(e, view());
    lay_out(e, w, h, x + w / 2, y + h / 2);
    return e;
  }
  bool press(float x, float y) {
    // Calls the press handler directly with a point in window pixels, the same space as control().
    // The result tells whether the press was taken by an embed; false leaves it to the text.
    return editor::input::embed_press(world(), view(), document, {x, y}, 1);
  }
};

TEST(EditorEmbeds, ALikeCountsUpAndStaysAtItsLargestValue) {
  Embeds t;
  Block liked(1, BlockKind{}, "\ufffc");
  // The embed has id 7 and sits at byte 0, where the text has its placeholder character. The count
  // starts at 2^32 - 2, so the first press reaches the largest 32-bit value and the second one
  // would wrap to 0 if the count were not held.
  liked.embeds.push_back({7, 0, tsr_blocks::EmbedKind::Like{4294967294u}});
  t.use(tsr_blocks::Editor::create({liked}));
  t.place(176, 485, 552, 281);
  t.control(1, 7, 300, 500, 40, 20);
  const auto count = [&] {
    return std::get<tsr_blocks::EmbedKind::Like>(t.editor().blocks()[1].embeds[0].kind.value).count;
  };
  EXPECT_FALSE(t.press(200, 500)) << "beside the control";
  EXPECT_TRUE(t.press(300, 500)) << "edges included";
  EXPECT_EQ(count(), 4294967295u);
  EXPECT_TRUE(t.press(320, 510));
  EXPECT_EQ(count(), 4294967295u) << "a like at the largest count stays";
  // Block 1 has no embed with id 99. A control can outlive its embed for a moment after an edit,
  // so the handler has to look the embed up by id and not rely on the control being there.
  t.control(1, 99, 400, 500, 40, 20);
  EXPECT_FALSE(t.press(410, 510)) << "an embed that is gone is passed over";
}

TEST(EditorEmbeds, PicturesAndShapesAreSelectedWithTheirHint) {
  Embeds t;
  // The placeholder stands at byte 2 after "ab". U+FFFC takes three bytes in UTF-8, so selecting
  // it runs from offset 2 to offset 5, with the caret at the end.
  Block shape(1, BlockKind{}, "ab\ufffc");
  shape.embeds.push_back({3, 2, tsr_blocks::EmbedKind::Shape{"star"}});
  Block picture(2, BlockKind{}, "\ufffc");
  picture.embeds.push_back({4, 0, tsr_blocks::EmbedKind::InlineImage{"a.png"}});
  t.use(tsr_blocks::Editor::create({shape, picture}));
  t.place(176, 485, 552, 281);
  t.control(1, 3, 300, 500, 40, 20);
  t.control(2, 4, 300, 540, 40, 20);
  ASSERT_TRUE(t.press(310, 510));
  EXPECT_EQ(t.editor().cursor(), (tsr_blocks::Position{1, 5}));
  EXPECT_EQ(t.editor().anchor(), (tsr_blocks::Position{1, 2})) << "the placeholder's 3 bytes";
  EXPECT_EQ(t.state(t.view()).hint,
            "Shape: " + tsr_model::catalog::catalog().title("shapes", "star") +
                " (drawn on the slide; its options are in the inspector)");
  ASSERT_TRUE(t.press(310, 550));
  EXPECT_EQ(t.editor().anchor(), (tsr_blocks::Position{2, 0}));
  // Pressing an inline picture selects it and also starts a possible drag. Whether it turns into a
  // move is decided later by the distance covered, as the next test shows.
  ASSERT_TRUE(t.state(t.view()).picture_drag);
  EXPECT_EQ(t.state(t.view()).picture_drag->embed, 4u);
}

TEST(EditorEmbeds, AnInlinePictureMovedUnderFivePixelsOnlySelects) {
  Embeds t;
  Block picture(1, BlockKind{}, "x\ufffc");
  picture.embeds.push_back({4, 1, tsr_blocks::EmbedKind::InlineImage{"a.png"}});
  t.use(tsr_blocks::Editor::create({picture, Block(2, BlockKind{}, "target")}));
  t.place(176, 485, 552, 281);
  t.control(1, 4, 300, 500, 40, 20);
  ASSERT_TRUE(t.press(310, 510));
  // Read after the press, so the comparison at the end covers just the pointer movement and the
  // release.
  const std::uint64_t revision = t.editor().revision();
  // The pointer goes from 310, 510 to 313, 513, a distance of the square root of 18. That is under
  // the 5 px threshold, so the drag stays open but gets no target, and the release that follows
  // ends it without changing the document.
  editor::input::picture_drag_step(t.world(), t.view(), t.document, {313, 513}, 1, true, true,
                                   false);
  EXPECT_FALSE(t.state(t.view()).picture_drag->target) << "4.24 px is no move";
  editor::input::picture_drag_step(t.world(), t.view(), t.document, {313, 513}, 1, true, false,
                                   true);
  EXPECT_FALSE(t.state(t.view()).picture_drag);
  EXPECT_EQ(t.editor().revision(), revision) << "the press only selected the picture";
}

// A block takes a dropped picture when it is ordinary text. Code, separators and blocks that
// already hold a picture are refused, while a like in the text does not stand in the way.
TEST(EditorEmbeds, PicturesDropOnlyIntoTextBlocks) {
  using K = BlockKind;
  Block code(1, K::Code, "x = 1");
  Block separator(2, K{}, "---");
  Block with_picture(3, K{}, "\ufffc");
  with_picture.embeds.push_back({9, 0, tsr_blocks::EmbedKind::Image{"p.png"}});
  Block with_like(4, K{}, "a\ufffc");
  with_like.embeds.push_back({8, 1, tsr_blocks::EmbedKind::Like{1}});
  const Block plain(5, K{}, "plain");
  struct Case {
    // A reference, so the blocks declared above have to outlive the table of cases. Keep them as
    // named variables; a temporary block in the list would leave the case pointing at nothing.
    const Block& block;
    bool accepts;
  };
  for (const auto& c : std::vector<Case>{{code, false},
                                         {separator, false},
                                         {with_picture, false},
                                         {with_like, true},
                                         {plain, true}})
    EXPECT_EQ(editor::input::accepts_picture(c.block), c.accepts) << c.block.text;
}

// The 1 px border is taken off both coordinates first. At {150, 31} that leaves 149 and 30, which
// is column 1 and row 1; at {150, 30.5} the height is 29.5, still row 0. Points on the border or
// beyond the table are held to the nearest cell: {0, 0} would be -1 and gives cell 0, 0, and {400,
// 500} gives 2, 2.
TEST(EditorEmbeds, APressOnAGridRowBoundaryOpensTheLowerRowAndMergesTheirTopLeftCell) {
  namespace tbl = tsr_blocks::table;
  tsr_editor_ui::render::TableGrid grid;
  grid.title_height = 0;
  // Row i covers offsets[i] up to but not including offsets[i + 1], so three rows need four
  // entries. A point that falls exactly on an entry belongs to the row starting there.
  grid.offsets = {0, 30, 60, 90};
  const tbl::Rows rows{{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}};
  const tsr_blocks::EmbedKind table = tsr_blocks::EmbedKind::Table{rows, {}};
  struct Case {
    ui::Vec2 at;
    std::size_t row, col;
  };
  // 302 px wide: three columns of 100 inside a 1 px border.
  for (const auto& c : std::vector<Case>{{{0, 0}, 0, 0},
                                         {{150, 31}, 1, 1},  // v = 30: the lower row
                                         {{150, 30.5f}, 0, 1},
                                         {{301, 89}, 2, 2},
                                         {{400, 500}, 2, 2}})
    EXPECT_EQ(editor::input::table_cell_at(grid, table, c.at, 302),
              (std::pair<std::size_t, std::size_t>{c.row, c.col}))
        << c.at.x << "," << c.at.y;
  // A merge of the first two cells of row 1: the press opens its top-left.
  tbl::TableFormatting merged;
  // The merge starts at row 1, column 0 and spans one row and two columns, so cell 1, 1 is covered
  // by cell 1, 0.
  ASSERT_TRUE(merged.set_merges(rows, {tbl::CellMerge{1, 0, 1, 2}}).has_value());
  const tsr_blocks::EmbedKind with_merge = tsr_blocks::EmbedKind::Table{rows, merged};
  const auto cell = editor::input::table_cell_at(grid, with_merge, {150, 40}, 302);
  // The hit test reports the cell under the pointer without regard to merges. Going from there to
  // the cell that holds the text is a separate step, anchor(), which turns 1, 1 into 1, 0; code
  // that opens a cell needs both.
  EXPECT_EQ(cell, (std::pair<std::size_t, std::size_t>{1, 1}));
  EXPECT_EQ((tsr_editor_ui::table::TableCell{1, 1, cell.first, cell.second}.anchor(with_merge)),
            (tsr_editor_ui::table::TableCell{1, 1, 1, 0}));
}

// ---- Find and replace

class Find : public Views {
 public:
  // Fields are told apart by area as well as by kind, since another area can have a bar of its
  // own. The null result means the area has no such field yet; write() uses the result unchecked,
  // so the view has to be placed first.
  ecs::Entity field(bool replace) {
    for (auto [e, f] : world().query<ecs::Entity, const tsr_editor_ui::find::FindField>())
      if (f.area == area && f.replace == replace) return e;
    return ecs::Entity::null();
  }
  // Puts the caret at the end and clears the selection, as after typing. It does not step, so two
  // fields can be filled before the world sees either; the caller has to step before the query
  // counts.
  void write(bool replace, std::string text) {
    auto& t = world().get_mut<ui::EditableText>(field(replace))->get();
    t.text = std::move(text);
    t.cursor = t.anchor = static_cast<std::uint32_t>(t.text.size());
  }
  void act(tsr_editor_ui::find::FindAction action) {
    world().write_message(tsr_editor_ui::find::FindCommand{area, action});
    step();
  }
  const tsr_editor_ui::find::FindState& find() { return state(view()).find; }
  std::string status() { return studio().session().status; }
  // The bar stays in the world while it is closed and is only hidden, so this looks at its display
  // value and not at whether it exists.
  bool bar_shown() {
    for (auto [e, bar] : world().query<ecs::Entity, const tsr_editor_ui::find::FindBar>())
      if (bar.area == area) return node(e).display != ui::Display::None;
    return false;
  }
};

TEST(EditorFind, FindNextWithAnEmptyQueryOpensTheBarOnItsField) {
  Find t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "abc")}));
  t.place(176, 485, 552, 281);
  ASSERT_FALSE(t.field(false).is_null());
  EXPECT_FALSE(t.bar_shown());
  // Puts the request for a find step on the view itself, so no key has to be pressed. The query is
  // still empty and there is nothing to step to, so the request opens the bar and leaves the
  // status line blank.
  t.world().get_mut<tsr_editor_ui::EditorRequest>(t.view())->get().step = false;
  // Two steps give the request time to open the bar and the focus time to reach its field before
  // both are checked.
  t.step();
  t.step();
  EXPECT_TRUE(t.find().open);
  EXPECT_TRUE(t.bar_shown());
  EXPECT_EQ(t.world().get_resource<ui::InputFocus>()->get(), std::optional(t.field(false)))
      << "the find field takes the keys";
  EXPECT_EQ(t.status(), "");
  t.act(tsr_editor_ui::find::FindAction::Close);
  EXPECT_FALSE(t.find().open);
  EXPECT_FALSE(t.bar_shown());
  // Closing has to do two things for typing to reach the text again: drop the focus on the field
  // and give the session's keyboard flag back to the editor.
  EXPECT_FALSE(t.world().get_resource<ui::InputFocus>()->get());
  EXPECT_TRUE(t.studio().session().editor_focus) << "the text has the keyboard back";
}

TEST(EditorFind, StepsReportMissingMatchesAndReplaceAllCountsWhatItReplaced) {
  using A = tsr_editor_ui::find::FindAction;
  struct Case {
    std::string text, query;
    std::string status;
    std::string after;
  };
  const std::vector<Case> cases{
      {"one cat", "cat", "Replaced 1 match", "one dog"},
      {"cat cat cat", "cat", "Replaced 3 matches", "dog dog dog"},
      {"no pets", "cat", "No matches for \u201ccat\u201d", "no pets"},
  };
  for (const auto& c : cases) {
    // A new world for each case, so the status line, the query and the undo history cannot carry
    // over from the case before.
    Find t;
    t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, c.text)}));
    t.place(176, 485, 552, 281);
    t.act(A::OpenReplace);
    t.write(false, c.query);
    t.write(true, "dog");
    // This step copies the text of the fields into the view's find state, which the next line
    // confirms, before ReplaceAll is sent to work on it.
    t.step();
    EXPECT_EQ(t.find().query, c.query);
    t.act(A::ReplaceAll);
    EXPECT_EQ(t.status(), c.status) << c.text;
    EXPECT_EQ(t.editor().blocks()[1].text, c.after);
    if (c.after != c.text) {
      // All replacements share one history entry. For "cat cat cat" a single undo has to bring
      // back three words, not just the last one.
      EXPECT_TRUE(t.editor().undo());
      EXPECT_EQ(t.editor().blocks()[1].text, c.text) << "one undo step";
    }
  }
  Find t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "abc")}));
  t.place(176, 485, 552, 281);
  t.act(A::Open);
  t.write(false, "zzz");
  t.step();
  t.act(A::Next);
  EXPECT_EQ(t.status(), "No matches for \u201czzz\u201d");
  std::string count;
  for (auto [e, c] : t.world().query<ecs::Entity, const tsr_editor_ui::find::FindCount>())
    if (c.area == t.area) count = t.world().get<ui::Text>(e)->text;
  EXPECT_EQ(count, "No matches");
  t.write(false, "b");
  t.step();
  t.act(A::Next);
  // In "abc" the match "b" covers bytes 1 to 2. The anchor goes to its start and the caret to its
  // end, so the next search can go on from behind it.
  EXPECT_EQ(t.editor().cursor(), (tsr_blocks::Position{1, 2}));
  EXPECT_EQ(t.editor().anchor(), (tsr_blocks::Position{1, 1})) << "the match is selected";
}


// ---- Link editing

TEST(EditorLinks, TheTargetIsTheSelectionOrTheLinkUnderTheCaretItsEndIncluded) {
  namespace link = tessarine::editor::link;
  Block linked(1, BlockKind{}, "see docs here");
  // The link covers bytes 4 up to 8, the word "docs". Offset 8 is outside the half-open span but
  // still counts as in the link for a caret, so that a link can be edited right after it was
  // typed.
  linked.spans.push_back({{4, 8}, tsr_blocks::Style::link("https://a.example")});
  auto doc = tsr_blocks::Editor::create({linked, Block(2, BlockKind{}, "plain")});
  struct Case {
    tsr_blocks::Position caret;
    std::optional<tsr_blocks::Position> anchor;
    std::optional<std::string> url;
    bool found, touches;
  };
  // `url` is set when the caret or the whole selection lies in one link; `touches` says that some
  // link is involved. Selecting 6 to 10 takes the last two bytes of the link and two plain ones,
  // so there is no URL to show but a link that could be removed.
  const std::vector<Case> cases{
      {{1, 8}, std::nullopt, "https://a.example", true, true},  // right after the link
      {{1, 4}, std::nullopt, "https://a.example", true, true},
      {{1, 2}, std::nullopt, std::nullopt, false, false},       // no link, no selection
      {{1, 7}, tsr_blocks::Position{1, 5}, "https://a.example", true, true},
      {{1, 10}, tsr_blocks::Position{1, 6}, std::nullopt, true, true},  // part outside
      {{2, 3}, tsr_blocks::Position{1, 0}, std::nullopt, true, true},   // across blocks
      {{2, 3}, tsr_blocks::Position{2, 0}, std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    if (c.anchor) {
      // The first move places the anchor and the second extends from it to the caret. In the cases
      // the anchor comes before the caret, so the selections run forwards.
      doc.move_cursor(c.anchor->block, c.anchor->offset, false);
      doc.move_cursor(c.caret.block, c.caret.offset, true);
    } else {
      doc.move_cursor(c.caret.block, c.caret.offset, false);
    }
    const auto got = link::target(doc);
    ASSERT_EQ(got.has_value(), c.found) << c.caret.block << ":" << c.caret.offset;
    if (!got) continue;
    EXPECT_EQ(got->url, c.url) << c.caret.offset;
    EXPECT_EQ(got->touches, c.touches) << c.caret.offset;
  }
}

// Drives the link bar by messages as the rest of the app does: ask() sends the command that opens
// it, send() one of its edits. The bar is one entity that is shown and hidden, and its field and
// Remove button are reached through its component.
class Links : public Views {
 public:
  ecs::Entity bar() { return single<tessarine::editor::link::LinkBar>(); }
  const tessarine::editor::link::LinkBar& parts() {
    return *world().get<tessarine::editor::link::LinkBar>(bar());
  }
  bool open() { return node(bar()).display != ui::Display::None; }
  void ask() {
    world().write_message(tsr_app_commands::command::Command(
        tsr_app_commands::command::Command::Kind::InlineLink));
    step();
  }
  void send(tessarine::editor::link::LinkEdit e) {
    world().write_message(e);
    step();
  }
  std::string field() { return world().get<ui::EditableText>(parts().field)->text; }
  void write(std::string text) { world().get_mut<ui::EditableText>(parts().field)->get().text = std::move(text); }
  // Leaves out spans of other styles, so a test can count links even when the block has other
  // formatting.
  std::vector<tsr_blocks::Span> links(std::size_t block) {
    std::vector<tsr_blocks::Span> out;
    for (const auto& s : editor().blocks()[block].spans)
      if (s.style.tag == tsr_blocks::Style::Link) out.push_back(s);
    return out;
  }
};

TEST(EditorLinks, ApplyLinksTheSelectionAndRemoveTakesItOffInOneUndoStep) {
  namespace link = tessarine::editor::link;
  Links t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "Two columns")}));
  t.place(176, 485, 552, 281);
  ASSERT_FALSE(t.bar().is_null());
  t.ask();
  EXPECT_FALSE(t.open()) << "no selection and no link: nothing opens";
  t.editor().move_cursor(1, 0, false);
  t.editor().move_cursor(1, 11, true);
  t.step();
  t.ask();
  ASSERT_TRUE(t.open());
  EXPECT_EQ(t.field(), "");
  // The selection holds no link, so there is nothing to remove. When the bar opens on an existing
  // link further down, the same button is enabled.
  EXPECT_TRUE(t.world().get<tsr_design::tokens::Disabled>(t.parts().remove)->value);
  EXPECT_EQ(t.world().get_resource<ui::InputFocus>()->get(), std::optional(t.parts().field));
  t.write("   ");
  t.send(link::LinkEdit::Apply);
  EXPECT_TRUE(t.open()) << "a URL of spaces is refused";
  EXPECT_EQ(t.studio().session().status, "Enter a link URL");
  EXPECT_TRUE(t.studio().session().status_error);
  // The spaces around the address are there to be trimmed: the stored URL has none. The same
  // trimming turns the earlier entry of three spaces into an empty one, which is refused.
  t.write(" https://example.org ");
  t.send(link::LinkEdit::Apply);
  EXPECT_FALSE(t.open());
  ASSERT_EQ(t.links(1).size(), 1u);
  EXPECT_EQ(t.links(1)[0].style.url, "https://example.org");

  // The caret inside the link edits it: its URL in the field, Remove on.
  t.editor().move_cursor(1, 3, false);
  t.step();
  t.ask();
  ASSERT_TRUE(t.open());
  EXPECT_EQ(t.field(), "https://example.org");
  EXPECT_FALSE(t.world().get<tsr_design::tokens::Disabled>(t.parts().remove)->value);
  t.send(link::LinkEdit::Remove);
  EXPECT_TRUE(t.links(1).empty());
  EXPECT_TRUE(t.editor().undo());
  ASSERT_EQ(t.links(1).size(), 1u) << "one undo brings the link back";
}

TEST(EditorLinks, TypingOrMovingTheCaretClosesTheBarWithoutApplying) {
  namespace link = tessarine::editor::link;
  Links t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "Two columns")}));
  t.place(176, 485, 552, 281);
  t.editor().move_cursor(1, 0, false);
  t.editor().move_cursor(1, 3, true);
  t.step();
  t.ask();
  ASSERT_TRUE(t.open());
  // Replaces the selected "Two" and so changes the document under the open bar. The range the bar
  // was opened for no longer fits the text, which is why the bar closes instead of keeping it.
  t.editor().insert_text("x");
  t.step();
  EXPECT_FALSE(t.open()) << "typing closes it";
  EXPECT_FALSE(t.world().get_resource<ui::InputFocus>()->get());
  // The hidden field can still be written to and the message still arrives, so this checks that
  // the closed bar has given up its target and does not link whatever is at the old range.
  t.write("https://example.org");
  t.send(link::LinkEdit::Apply);
  EXPECT_TRUE(t.links(1).empty()) << "nothing applied after it closed";
  t.editor().move_cursor(1, 0, false);
  t.editor().move_cursor(1, 3, true);
  t.step();
  t.ask();
  ASSERT_TRUE(t.open());
  // Here the document stays as it is and only the selection goes. The bar has to watch the caret
  // as well as the revision to notice this.
  t.editor().move_cursor(1, 1, false);
  t.step();
  EXPECT_FALSE(t.open()) << "a caret move closes it";
}

TEST(EditorLinks, AnEditedTableCellIsLinkedInItsOwnText) {
  namespace link = tessarine::editor::link;
  Links t;
  const ecs::Entity v = t.open_table();
  // Reads the cell from the blocks each time and returns a copy, so every check sees the document
  // as it is then. The numbers are block 1, embed 5, row 0 and column 1.
  const auto cell = [&] { return *tsr_editor_ui::table::TableCell{1, 5, 0, 1}.content(t.editor().blocks()); };
  {
    // The inner scope ends the reference to the component before the step. Systems may change or
    // move components while the world steps, so a reference must not be kept across it.
    auto& cells = t.world().get_mut<tsr_editor_ui::table::TableEditor>(v)->get();
    ASSERT_TRUE(cells.start(t.editor(), 1, 5, 0, 1, 0));
    // Offsets inside the cell's own text, "Web plan", where 4 to 8 is "plan". They are unrelated
    // to the offsets of the table's block, whose text is just the placeholder.
    cells.selection->anchor = 4;
    cells.selection->caret = 8;
  }
  t.step();
  t.ask();
  ASSERT_TRUE(t.open());
  EXPECT_EQ(t.field(), "");
  t.write("https://example.org");
  t.send(link::LinkEdit::Apply);
  EXPECT_FALSE(t.open());
  EXPECT_TRUE(t.editor().blocks()[1].spans.empty()) << "the table's placeholder is not linked";
  const auto linked = cell();
  ASSERT_EQ(linked.spans.size(), 1u);
  EXPECT_EQ(linked.spans[0].style.tag, tsr_blocks::Style::Link);
  EXPECT_EQ(linked.spans[0].style.url, "https://example.org");
  EXPECT_EQ(linked.spans[0].range.start, 4u);
  EXPECT_EQ(linked.spans[0].range.end, 8u);
  // The caret in the cell's link, at its end, opens the bar on it.
  {
    auto& cells = t.world().get_mut<tsr_editor_ui::table::TableEditor>(v)->get();
    // Without an anchor there is a caret and no selection. It stands at 8, the end of the link,
    // which counts as inside for a cell just as it does for a block.
    cells.selection->anchor.reset();
    cells.selection->caret = 8;
  }
  t.step();
  t.ask();
  ASSERT_TRUE(t.open());
  EXPECT_EQ(t.field(), "https://example.org");
  t.send(link::LinkEdit::Remove);
  EXPECT_TRUE(cell().spans.empty());
  ASSERT_TRUE(t.editor().undo());
  EXPECT_EQ(cell().spans.size(), 1u) << "one undo brings the cell's link back";
}

// The caret is 1.33 times the font size high, but no higher than its line, and a line counts as at
// least 15 px. The rest is split evenly above and below.
TEST(EditorTableOverlay, TheCaretIsCentredInItsLineAndNeverTallerThanTheFontAllows) {
  namespace table = tessarine::editor::table;
  struct Case {
    const char* name;
    float line_top, line_height, font;
    table::CaretBox want;
  };
  // For the 14 px font the caret is 18.62 high; in a line of 30 at top 20 that leaves 11.38, so it
  // starts at 25.69. In the second case the line of 9 counts as 15, and the 26.6 that a 20 px font
  // asks for is cut to 15, which leaves no margin.
  const Case cases[] = {
      {"an empty cell with an 11 px font", 0, 15, 11, {10, (15 - 11 * 1.33f) / 2, 2, 11 * 1.33f}},
      {"a short line counts as 15 px", 4, 9, 20, {10, 4, 2, 15}},
      {"a tall line centres a font-high caret", 20, 30, 14, {10, 20 + (30 - 14 * 1.33f) / 2, 2, 14 * 1.33f}},
  };
  for (const Case& c : cases) {
    const table::CaretBox got = table::caret_box(10, c.line_top, c.line_height, c.font);
    EXPECT_FLOAT_EQ(got.left, c.want.left) << c.name;
    EXPECT_FLOAT_EQ(got.top, c.want.top) << c.name;
    EXPECT_FLOAT_EQ(got.width, c.want.width) << c.name;
    EXPECT_FLOAT_EQ(got.height, c.want.height) << c.name;
  }
}

// ---- The cables

TEST(EditorCables, ACableLeavesTheTextEndAndOnlyRisesToASlidePointInsideTheClip) {
  namespace cables = tessarine::editor::cables;
  const ui::Rect view{{176, 516}, {728, 766}};
  struct Start {
    const char* name;
    ui::Rect text;
    ui::Vec2 size;
    std::optional<ui::Vec2> want;
  };
  // The start is the end of the text plus 4 px: 232 + 80 + 4 = 316. Text 200 wide in a node ending
  // at 296 is cut there, giving 300. The third case would reach 904 and is held to 727, 1 px
  // inside the view's right edge. The last row has its middle at 410, above the view's top at 516,
  // and gets no cable.
  const Start starts[] = {
      {"4 px past the laid-out text, at its middle", {{232, 600}, {696, 620}}, {80, 20}, ui::Vec2{316, 610}},
      {"text wider than its node ends at the node", {{232, 600}, {296, 620}}, {200, 20}, ui::Vec2{300, 610}},
      {"kept 1 px inside the view", {{232, 600}, {900, 620}}, {700, 20}, ui::Vec2{727, 610}},
      {"a row above the view", {{232, 400}, {696, 420}}, {80, 20}, std::nullopt},
  };
  for (const Start& c : starts) {
    const auto got = cables::start_of(c.text, c.size, view);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_FLOAT_EQ(got->x, c.want->x) << c.name;
      EXPECT_FLOAT_EQ(got->y, c.want->y) << c.name;
    }
  }
  // The clip is the slide preview, which lies above the editor in the window. Both ends are given
  // in window pixels; the last argument is the overlay's origin and is subtracted from each, so
  // {316, 610} with {10, 20} becomes {306, 590}.
  const ui::Rect clip{{198, 101}, {706, 387}};
  const ui::Vec2 start{316, 610};
  EXPECT_EQ(cables::cable(start, {228, 136}, clip, {0, 0}), (cables::Cable{start, {228, 136}}));
  EXPECT_EQ(cables::cable(start, {228, 136}, clip, {10, 20}), (cables::Cable{{306, 590}, {218, 116}}))
      << "relative to the overlay";
  // y grows downwards, so a slide point at 350 is below a start at 300. Such a cable would have to
  // go down, and none is drawn.
  EXPECT_FALSE(cables::cable({316, 300}, {228, 350}, clip, {0, 0})) << "a slide point below its text start";
  EXPECT_FALSE(cables::cable(start, {100, 136}, clip, {0, 0})) << "a slide point outside the preview";
}

TEST(EditorCables, TheImageIsStraightWhiteWithTheStrokeInItsAlpha) {
  namespace cables = tessarine::editor::cables;
  EXPECT_TRUE(cables::rasterise(cables::Geometry{{}, 0, 40, 1}).empty()) << "no size, no image";
  cables::Geometry g{{cables::Cable{{20, 90}, {60, 10}}}, 80, 100, 1};
  const auto pixels = cables::rasterise(g);
  ASSERT_EQ(pixels.size(), 80u * 100u * 4u);
  // Pixels are stored row by row with four bytes each, and alpha is the fourth. The row length of
  // 80 is fixed here, so this works for the first image and not for the doubled one.
  const auto alpha = [&](int x, int y) { return pixels[(static_cast<std::size_t>(y) * 80 + x) * 4 + 3]; };
  // With straight alpha the colour stays 255 even where the alpha is 0. Premultiplied pixels would
  // fail this on the transparent and half-covered ones.
  bool white = true;
  for (std::size_t i = 0; i < pixels.size(); i += 4)
    white = white && pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255;
  EXPECT_TRUE(white);
  EXPECT_GT(alpha(20, 89), 100) << "covered at its start";
  EXPECT_GT(alpha(60, 11), 100) << "and at its end";
  EXPECT_EQ(alpha(75, 95), 0) << "nothing away from the curve";
  EXPECT_EQ(alpha(2, 2), 0);
  // Twice the scale draws the same curve twice as wide in twice the pixels.
  g.width = 160;
  g.height = 200;
  // The cable's points are left in unscaled units; only the pixel size and the scale change. If
  // the scale were raised alone, the curve would run out of the image.
  g.scale = 2;
  const auto doubled = cables::rasterise(g);
  std::size_t covered = 0, covered_1x = 0;
  for (std::size_t i = 3; i < doubled.size(); i += 4) covered += doubled[i] > 128 ? 1 : 0;
  for (std::size_t i = 3; i < pixels.size(); i += 4) covered_1x += pixels[i] > 128 ? 1 : 0;
  // Twice the length and twice the width cover about four times as many pixels. The bounds of 3
  // and 5 leave room for the soft edges, while a stroke that forgot the scale in its width would
  // come out near 2.
  EXPECT_GT(covered, covered_1x * 3);
  EXPECT_LT(covered, covered_1x * 5);
}

// ---- The inline format bar

class Formats : public Views {
 public:
  void pick(const tessarine::editor::inline_format::Target& target, std::optional<std::string> value) {
    tsr_design::form::spec::FormEdit edit;
    // The target travels inside the field key. An edit that comes back later can thus be checked
    // against the selection it was made for, without the bar having to remember it.
    edit.key = tessarine::editor::inline_format::bound_field(target);
    if (value) edit.value = tsr_model::props::PropValue::text(*value);
    world().write_message(edit);
    step();
  }
  // Records the editor as it is at this moment, its revision included. A target goes stale once
  // the caret moves or the text changes, so capture again after each edit that is meant to be
  // followed by another.
  tessarine::editor::inline_format::Target capture(tsr_blocks::InlineProperty property) {
    return tessarine::editor::inline_format::Target::capture(property, std::nullopt, studio().session().id,
                                                             editor(), std::nullopt);
  }
  std::vector<tsr_blocks::Span> sized(std::size_t block) {
    std::vector<tsr_blocks::Span> out;
    for (const auto& s : editor().blocks()[block].spans)
      if (s.style.tag == tsr_blocks::Style::FontSize) out.push_back(s);
    return out;
  }
};

TEST(EditorInlineFormat, PicksApplyToTheSelectionTheyWereOpenedFor) {
  Formats t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "Two columns")}));
  t.place(176, 485, 552, 281);
  t.editor().move_cursor(1, 0, false);
  t.editor().move_cursor(1, 3, true);
  t.step();
  // One target serves the three picks below. The two refused sizes leave the document alone, so it
  // is still current when 150 arrives.
  const auto size = t.capture(tsr_blocks::InlineProperty::FontSize);
  t.pick(size, "5");
  EXPECT_TRUE(t.sized(1).empty()) << "5 is no size";
  t.pick(size, "500");
  EXPECT_TRUE(t.sized(1).empty()) << "nor is 500";
  t.pick(size, "150");
  ASSERT_EQ(t.sized(1).size(), 1u);
  EXPECT_EQ(t.sized(1)[0].style.size, 150);
  EXPECT_TRUE(t.studio().session().editor_focus) << "the text takes the keys back";
  // The picker's "Default (100%)" removes the size.
  t.pick(t.capture(tsr_blocks::InlineProperty::FontSize), "100");
  EXPECT_TRUE(t.sized(1).empty());
  // A pick after the caret moved does nothing.
  const auto stale = t.capture(tsr_blocks::InlineProperty::FontSize);
  // The captured selection of bytes 0 to 3 is gone after this move. Applying the pick anyway would
  // format text the user no longer has selected, so the revision has to stay the same.
  t.editor().move_cursor(1, 5, false);
  t.step();
  const std::uint64_t revision = t.editor().revision();
  t.pick(stale, "200");
  EXPECT_EQ(t.editor().revision(), revision);
  EXPECT_TRUE(t.sized(1).empty());
}

TEST(EditorInlineFormat, ControlsAreEnabledOnlyForSelectedTextThatTakesStyles) {
  Formats t;
  t.use(tsr_blocks::Editor::create(
      {Block(1, BlockKind{}, "words"), Block(2, BlockKind::Code, "let x = 1;")}));
  t.place(176, 485, 552, 281);
  std::vector<ecs::Entity> toolbar;
  for (auto [e, c] : t.world().query<ecs::Entity, const tessarine::editor::inline_format::FormatControl>())
    if (!c.on_stage) toolbar.push_back(e);
  // The controls are spawned here if the world has no toolbar ones, under a plain parent node.
  // Those marked on_stage belong to the stage's bar and are left out, so the count of three below
  // is one control for each property.
  if (toolbar.empty()) {
    tessarine::editor::inline_format::spawn_controls(t.world(), t.world().spawn(ui::Node{}), false);
    for (auto [e, c] : t.world().query<ecs::Entity, const tessarine::editor::inline_format::FormatControl>())
      if (!c.on_stage) toolbar.push_back(e);
  }
  ASSERT_EQ(toolbar.size(), 3u);
  const auto disabled = [&] {
    std::size_t n = 0;
    for (ecs::Entity e : toolbar) n += t.world().get<tsr_design::tokens::Disabled>(e)->value ? 1 : 0;
    return n;
  };
  t.step();
  EXPECT_EQ(disabled(), 3u) << "a caret alone";
  t.editor().move_cursor(2, 0, false);
  t.editor().move_cursor(2, 3, true);
  t.step();
  // The selection is not empty, so this shows that the controls look at the kind of block as well:
  // code takes no inline styles.
  EXPECT_EQ(disabled(), 3u) << "a selection only in code";
  t.editor().move_cursor(1, 0, false);
  t.editor().move_cursor(1, 3, true);
  t.step();
  EXPECT_EQ(disabled(), 0u);
}

// The window toolbar's format controls, spawned when the fixture has none.
std::map<tsr_blocks::InlineProperty, ecs::Entity> toolbar_controls(Views& t) {
  namespace fmt = tessarine::editor::inline_format;
  std::map<tsr_blocks::InlineProperty, ecs::Entity> out;
  // Run a second time after spawning, since the first query saw nothing. The map is keyed by
  // property, so the tests do not depend on the order in which entities are visited.
  const auto collect = [&] {
    for (auto [e, c] : t.world().query<ecs::Entity, const fmt::FormatControl>())
      if (!c.on_stage) out[c.property] = e;
  };
  collect();
  if (out.empty()) {
    fmt::spawn_controls(t.world(), t.world().spawn(ui::Node{}), false);
    collect();
  }
  return out;
}

// Returns what was written since the cursor's last read and moves the cursor on. A first call with
// the result thrown away therefore skips messages from the setup. A message type that has no queue
// yet gives an empty list.
template <typename M>
std::vector<M> read_all(ecs::World& world, ecs::MessageCursor<M>& cursor) {
  std::vector<M> out;
  if (auto* q = world.messages<M>()) cursor.read(*q, [&](const M& m) { out.push_back(m); });
  return out;
}

TEST(EditorInlineFormat, AClickOpensTheSizeChoicesOrTheColourPickerForTheSelection) {
  Formats t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "Two columns")}));
  t.place(176, 485, 552, 281);
  auto controls = toolbar_controls(t);
  ASSERT_EQ(controls.size(), 3u);
  const ecs::Entity size = controls[tsr_blocks::InlineProperty::FontSize];
  const ecs::Entity colour = controls[tsr_blocks::InlineProperty::Foreground];
  ecs::MessageCursor<tsr_design::popover::OpenPicker> pickers;
  ecs::MessageCursor<tsr_design::popover::OpenColor> colours;
  (void)read_all(t.world(), pickers);
  (void)read_all(t.world(), colours);
  // Triggers the click on the entity itself, so no layout or pointer position is needed. The
  // opened picker comes out as a message, which is why the world is stepped before reading.
  const auto click = [&](ecs::Entity e) {
    (void)t.world().trigger_targets(ui::Pointer<ui::Click>{}, e);
    t.step();
  };
  // A caret alone: the control is disabled and a click opens nothing.
  t.editor().move_cursor(1, 0, false);
  t.step();
  click(size);
  EXPECT_TRUE(read_all(t.world(), pickers).empty());
  t.editor().move_cursor(1, 3, true);
  t.step();
  click(size);
  const auto opened = read_all(t.world(), pickers);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].anchor, size);
  ASSERT_EQ(opened[0].groups.size(), 1u);
  EXPECT_EQ(opened[0].groups[0].title, "Font size");
  ASSERT_EQ(opened[0].groups[0].choices.size(), 9u);
  EXPECT_EQ(opened[0].field.as_str(), "inline.font-size");
  const auto* target = opened[0].field.binding<tessarine::editor::inline_format::Target>();
  ASSERT_TRUE(target);
  // Nothing has changed since the click, so a target captured now has to equal the one in the
  // opened field. This ties the picker to the present selection and not just to the right
  // property.
  EXPECT_EQ(*target, t.capture(tsr_blocks::InlineProperty::FontSize));
  // The button shows the selection's value when its picker opens.
  const auto& values = t.world().get<tsr_design::form::spec::InstanceValues>(size)->values;
  EXPECT_EQ(values.get("inline.font-size").text(), "100");
  // The picked choice comes back on the bound field and sizes the selection.
  tsr_design::form::spec::FormEdit edit;
  // Sends back the very key the picker was opened with, as a real choice would. A new key of the
  // same name would lack the bound target.
  edit.key = opened[0].field;
  edit.value = tsr_model::props::PropValue::text("200");
  t.world().write_message(edit);
  t.step();
  ASSERT_EQ(t.sized(1).size(), 1u);
  EXPECT_EQ(t.sized(1)[0].range.start, 0u);
  EXPECT_EQ(t.sized(1)[0].range.end, 3u);
  EXPECT_EQ(t.sized(1)[0].style.size, 200);
  // One undo step takes it off.
  ASSERT_TRUE(t.editor().undo());
  EXPECT_TRUE(t.sized(1).empty());
  // The colour control opens the colour picker for its own field.
  t.editor().move_cursor(1, 0, false);
  // The selection is made again from the start, so the colour click does not depend on where undo
  // left the caret.
  t.editor().move_cursor(1, 3, true);
  t.step();
  click(colour);
  const auto colour_opened = read_all(t.world(), colours);
  ASSERT_EQ(colour_opened.size(), 1u);
  EXPECT_EQ(colour_opened[0].anchor, colour);
  EXPECT_EQ(colour_opened[0].field.as_str(), "inline.foreground");
  EXPECT_TRUE(read_all(t.world(), pickers).empty());
}

TEST(EditorInlineFormat, APickForAnEditedTableCellFormatsTheCellsOwnText) {
  Formats t;
  const ecs::Entity v = t.open_table();
  // The toolbar works on the active editor. If another view were active, the controls would look
  // at its selection and not at the cell's.
  ASSERT_EQ(t.world().get_resource<host::ActiveEditor>()->view, v);
  auto controls = toolbar_controls(t);
  const ecs::Entity colour = controls[tsr_blocks::InlineProperty::Foreground];
  {
    auto& cells = t.world().get_mut<tsr_editor_ui::table::TableEditor>(v)->get();
    ASSERT_TRUE(cells.start(t.editor(), 1, 5, 0, 1, 0));
    cells.selection->anchor = 0;
    cells.selection->caret = 3;
  }
  t.step();
  EXPECT_FALSE(t.world().get<tsr_design::tokens::Disabled>(colour)->value)
      << "a selection in the cell enables the toolbar controls";
  ecs::MessageCursor<tsr_design::popover::OpenColor> colours;
  (void)read_all(t.world(), colours);
  (void)t.world().trigger_targets(ui::Pointer<ui::Click>{}, colour);
  t.step();
  const auto opened = read_all(t.world(), colours);
  ASSERT_EQ(opened.size(), 1u);
  const auto* target = opened[0].field.binding<tessarine::editor::inline_format::Target>();
  ASSERT_TRUE(target && target->cell);
  EXPECT_EQ(target->cell->first, v);
  // A cell has no revision of its own. Any edit of the document makes the target stale, also one
  // outside this cell.
  EXPECT_EQ(target->revision, t.editor().revision()) << "the document's revision";
  const auto cell = [&] {
    return *tsr_editor_ui::table::TableCell{1, 5, 0, 1}.content(t.editor().blocks());
  };
  const std::uint64_t before = t.editor().revision();
  tsr_design::form::spec::FormEdit edit;
  edit.key = opened[0].field;
  edit.value = tsr_model::props::PropValue::text("#dc2626");
  t.world().write_message(edit);
  t.step();
  const auto content = cell();
  EXPECT_EQ(content.text, "Web plan");
  ASSERT_EQ(content.spans.size(), 1u);
  EXPECT_EQ(content.spans[0].range.start, 0u);
  EXPECT_EQ(content.spans[0].range.end, 3u);
  EXPECT_EQ(content.spans[0].style.inline_property(), tsr_blocks::InlineProperty::Foreground);
  EXPECT_EQ(content.spans[0].style.color.hex(), tsr_blocks::InlineColor::from_hex("dc2626")->hex());
  EXPECT_NE(t.editor().revision(), before);
  EXPECT_TRUE(t.studio().session().editor_focus);
  // The same pick again, after the document moved on, does nothing.
  const std::uint64_t after = t.editor().revision();
  edit.value = tsr_model::props::PropValue::text("#2563eb");
  t.world().write_message(edit);
  t.step();
  EXPECT_EQ(t.editor().revision(), after);
  EXPECT_EQ(cell().spans.size(), 1u);
  // One undo takes the colour off the cell.
  ASSERT_TRUE(t.editor().undo());
  EXPECT_TRUE(cell().spans.empty());
}

// ---- The context menu

TEST(EditorContextMenu, ARightClickInsideASelectionKeepsItOutsideMovesTheCaret) {
  namespace mc = tessarine::menu::context;
  Views t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "first words"), Block(2, BlockKind{}, "second")}));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  std::map<std::size_t, ecs::Entity> rows;
  // The view's rows are keyed by block id; the test wants them by block index, which it takes from
  // the component on each row.
  for (const auto& [id, e] : t.state(v).rows) rows[t.world().get<tsr_editor_ui::render::Row>(e)->index] = e;
  ASSERT_TRUE(rows.contains(1) && rows.contains(2));
  // Rows laid out by hand; their text is not, so a click gives offset 0.
  t.lay_out(rows[1], 552, 30, 176 + 276, 500 + 15);
  t.lay_out(rows[2], 552, 30, 176 + 276, 530 + 15);
  const auto right_click = [&](ecs::Entity on, float x, float y) {
    // Clears the result of the click before. Otherwise a click that asks for no menu would still
    // return the old context, and the last check could not tell the two apart.
    t.world().init_resource<mc::Pending>() = mc::Pending{};
    t.world().write_message(tsr_design::context::ContextClick{on, {x, y}});
    t.step();
    return t.world().get_resource<mc::Pending>()->context;
  };
  t.editor().move_cursor(1, 0, false);
  t.editor().move_cursor(1, 5, true);
  t.step();
  auto got = right_click(rows[1], 400, 510);
  EXPECT_EQ(got, (mc::Context{mc::Kind::EditorText, 0}));
  EXPECT_EQ(t.editor().anchor(), (tsr_blocks::Position{1, 0})) << "the selection stays";
  EXPECT_EQ(t.editor().cursor(), (tsr_blocks::Position{1, 5}));
  got = right_click(rows[2], 400, 540);
  EXPECT_EQ(got, (mc::Context{mc::Kind::EditorText, 1}));
  EXPECT_FALSE(t.editor().anchor()) << "outside it the caret moves";
  EXPECT_EQ(t.editor().cursor(), (tsr_blocks::Position{2, 0}));
  EXPECT_EQ(t.world().get_resource<host::ActiveEditor>()->view, v);
  EXPECT_TRUE(t.studio().session().editor_focus);
  // Outside every view nothing is asked for.
  got = right_click(t.world().spawn(ui::Node{}), 10, 10);
  EXPECT_EQ(got.kind, mc::Kind::None);
}

TEST(EditorEmbeds, APressOnATableOpensTheCellUnderItWithTheTableHint) {
  Embeds t;
  namespace tbl = tsr_blocks::table;
  Block table(1, BlockKind::Table, "\ufffc");
  table.embeds.push_back(
      {5, 0, tsr_blocks::EmbedKind::Table{tbl::Rows{{"Area", "Web plan"}, {"Editor", "Web"}}, {}}});
  t.use(tsr_blocks::Editor::create({table}));
  t.place(176, 485, 552, 281);
  // The width of 202 gives two columns of 100 inside the 1 px border. The press at 350, 540 is
  // 150, 40 from the corner, or 149, 39 without the border: column 1, and row 1, which runs from
  // 30 to 60.
  const ecs::Entity control = t.control(1, 5, 200, 500, 202, 61);
  tsr_editor_ui::render::TableGrid grid;
  grid.offsets = {0, 30, 60};
  t.world().insert(control, std::move(grid));
  ASSERT_TRUE(t.press(350, 540)) << "row 1, column 1";
  const auto& view = t.state(t.view());
  ASSERT_TRUE(view.edited_cell);
  EXPECT_EQ(*view.edited_cell, (editor::View::Cell{1, 5, 1, 1}));
  EXPECT_EQ(view.hint,
            "Editing table \u2022 Tab next cell \u2022 Right-click for cell actions \u2022 Esc finish");
  // The cell is open in two places that have to agree: the view's edited_cell names it, and the
  // table editor component holds the editing state itself.
  EXPECT_TRUE(t.world().get<tsr_editor_ui::table::TableEditor>(t.view())->active());
  EXPECT_EQ(t.editor().cursor(), (tsr_blocks::Position{1, 0}));
}

// ---- The table bar

TEST(EditorTableBar, ATableUnderTheCaretGetsItsBarAndAOneRowTableCannotLoseARow) {
  namespace tc = tessarine::editor::table_controls;
  Embeds t;
  namespace tbl = tsr_blocks::table;
  Block table(1, BlockKind::Table, "\ufffc");
  table.embeds.push_back({5, 0, tsr_blocks::EmbedKind::Table{tbl::Rows{{"a", "b", "c"}}, {}}});
  t.use(tsr_blocks::Editor::create({Block(2, BlockKind{}, "text"), table}));
  t.place(176, 485, 552, 281);
  // The bar needs the keyboard to be in the text as well as a caret on a table. The end of the
  // test takes it away to show the bar going.
  t.focus();
  // The control laid out 24 px right of and 80 px below the view's corner.
  (void)t.control(2, 5, 176 + 24, 485 + 80, 202, 31);
  // The centre is 140.5 below the top, half of 281, so the view's corner is exactly at 176, 485.
  // The bar is placed relative to that corner, and half a pixel here would break the exact check
  // of its top.
  t.lay_out(t.view(), 552, 281, 176 + 276, 485 + 140.5f);
  const auto bars = [&] { return t.marked<tc::TableHud>(); };
  t.editor().move_cursor(1, 0, false);
  t.step();
  EXPECT_TRUE(bars().empty()) << "no table under the caret";
  t.editor().move_cursor(2, 0, false);
  t.step();
  ASSERT_EQ(bars().size(), 1u);
  const ecs::Entity bar = bars()[0];
  EXPECT_EQ(t.node(bar).left, ui::Val::px(24));
  EXPECT_EQ(t.node(bar).top, ui::Val::px(80 - tc::kAbove));
  std::vector<tsr_app_commands::command::GridEdit> enabled;
  // A disabled button carries no GridButton, so this list is what can be pressed, in the order of
  // the bar. With one row and three columns a column may still go, but not the last row.
  for (ecs::Entity b : t.world().children(bar))
    if (const auto* g = t.world().get<tc::GridButton>(b)) enabled.push_back(g->edit);
  using G = tsr_app_commands::command::GridEdit;
  EXPECT_EQ(enabled, (std::vector<G>{G::AddRow, G::AddColumn, G::RemoveColumn}))
      << "one row: \u2212 Row is disabled";
  t.step();
  // Compares the entity and not only the count. A bar rebuilt on each step would also give one
  // entry but lose hover and press state between steps.
  EXPECT_EQ(bars(), std::vector<ecs::Entity>{bar}) << "unchanged, not rebuilt";
  // Losing the keyboard removes it.
  t.studio().session().editor_focus = false;
  t.step();
  t.step();
  EXPECT_TRUE(bars().empty());
}
