// The editor's rules over laid-out row text: range rectangles, the code
// gutter's nodes, caret steps, the line search, centring the caret and the
// pointer hit test. Text is laid out by the UI layer without a window.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tessarine/editor/input.hpp"
#include "tessarine/editor/render.hpp"
#include "tsr_design/fonts.hpp"
#include "ui/ui.hpp"
#include "window/window.hpp"

namespace {

namespace render = tessarine::editor::render;
namespace input = tessarine::editor::input;
using input::Affinity;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;

// A windowless app whose text nodes the UI layer lays out.
class LaidOut {
 public:
  // The window is 800 by 600 logical pixels at either scale. The override sets how many physical
  // pixels the text layout uses for each, so at scale 2 its numbers are twice the logical ones.
  explicit LaidOut(float scale = 1) {
    window::Window desc;
    desc.resolution = window::WindowResolution::logical(800, 600);
    desc.resolution.set_scale_factor_override(scale);
    window::WindowPlugin wp;
    wp.primary_window = desc;
    app.add_plugins(wp);
    app.add_plugins(ui::UiPlugin{});
    tsr_design::tokens::load_fonts(app.world());
    app.world().spawn(window::Camera{});
  }
  // A mono text node, `width` logical px wide when given (wrapping there).
  ecs::Entity text(std::string s, std::optional<float> width = std::nullopt) {
    ui::Node n;
    if (width) n.width = ui::Val::px(*width);
    const ecs::Entity e = app.world().spawn(n);
    app.world().insert(e, ui::Text{std::move(s)});
    app.world().insert(e, tsr_design::tokens::font_mono(13));
    app.world().insert(e, ui::TextLayout{});
    return e;
  }
  // text() spawns the node without laying it out, so call update() before asking for its layout.
  const ui::TextLayoutInfo& info(ecs::Entity e) { return *app.world().get<ui::TextLayoutInfo>(e); }
  void update() { app.update(); }
  ecs::App app;
};

// Byte offsets used below: "two" starts at 4, "three" at 8, "four" at 14, and the whole text is 33
// bytes long.
constexpr const char* kSevenLines = "one\ntwo\nthree\nfour\nfive\nsix\nseven";

TEST(EditorLayout, AnEmptyRangeIsACaretOnePixelWide) {
  for (const float scale : {1.0f, 2.0f}) {
    LaidOut ui(scale);
    const ecs::Entity e = ui.text(kSevenLines);
    ui.update();
    const auto& info = ui.info(e);
    ASSERT_EQ(info.lines.size(), 7u) << "scale " << scale;
    // Not zero, so that a rectangle that leaves out the origin fails.
    const ui::Vec2 origin{10, 20};
    const auto caret = render::range_rects(info, origin, 5, 5);
    ASSERT_EQ(caret.size(), 1u) << "scale " << scale;
    EXPECT_FLOAT_EQ(caret[0].x1 - caret[0].x0, 1) << "scale " << scale;
    // The caret of "two" after its first letter, on the second line.
    const float s = info.scale_factor;
    const ui::Rect at = info.caret(5);
    // The layout's caret is in physical pixels and the origin in logical ones, so the caret is
    // divided by the scale before the two are added.
    EXPECT_FLOAT_EQ(caret[0].x0, origin.x + at.min.x / s) << "scale " << scale;
    EXPECT_FLOAT_EQ(caret[0].y0, origin.y + info.lines[1].top / s) << "scale " << scale;
    EXPECT_FLOAT_EQ(caret[0].y1, origin.y + info.lines[1].bottom / s) << "scale " << scale;
    // The caret stands after a letter, so it can't be at the line's left edge.
    EXPECT_GT(caret[0].x0, origin.x) << "scale " << scale;
    // Past the end is clamped to it.
    const auto end = render::range_rects(info, origin, 999, 999);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NEAR(end[0].y1, origin.y + info.lines[6].bottom / s, 0.01f);
  }
}

TEST(EditorLayout, ARangeGivesABoxPerLineInLogicalPixels) {
  LaidOut ui(2);
  const ecs::Entity e = ui.text(kSevenLines);
  ui.update();
  const auto& info = ui.info(e);
  // 0 to 33, the whole text with its line breaks, gives one box for each of the seven lines.
  const auto all = render::range_rects(info, {0, 0}, 0, std::string(kSevenLines).size());
  ASSERT_EQ(all.size(), 7u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Scale 2 puts the layout's line tops at twice the logical height.
    EXPECT_NEAR(all[i].y0, info.lines[i].top / 2, 0.01f) << "line " << i;
    EXPECT_LT(all[i].x0, all[i].x1) << "line " << i;
    if (i > 0) {
      // Boxes follow one another downwards without overlapping; the 0.01 leaves room for rounding.
      EXPECT_GE(all[i].y0, all[i - 1].y1 - 0.01f) << "line " << i;
    }
  }
  // "three" is wider than "two".
  EXPECT_GT(all[2].x1 - all[2].x0, all[1].x1 - all[1].x0);
}

TEST(EditorLayout, ALaterRangeOfSevenLinesDimsFiveAndItsNodesFollowTheDecor) {
  LaidOut ui;
  const ecs::Entity e = ui.text(kSevenLines);
  ui.update();
  const auto& info = ui.info(e);
  // code_gutter asks for its rectangles through this callback, so it needs no knowledge of the
  // layout. The origin's 40 is the same value it is given as its second argument.
  const auto rects = [&](std::size_t a, std::size_t b) {
    return render::range_rects(info, {40, 0}, a, b);
  };
  const std::size_t n = std::string(kSevenLines).size();
  render::GutterDecor decor;
  // One stage over the whole text, which the test turns from Later to New further down.
  decor.stages.push_back({{0, n}, tsr_model::walkthrough::LineStage::Later});
  const ui::Color background = ui::Color::srgba(0.1f, 0.1f, 0.1f, 1);
  const auto later = render::code_gutter(decor, 40, rects, background, ui::Color::white());
  ASSERT_EQ(later.size(), 5u) << "seven lines, five dimmed";
  for (std::size_t k = 0; k < later.size(); ++k) {
    // The dimming quads take the keys from kGutterKeys + 1 to kGutterKeys + 5. The key kGutterKeys
    // itself belongs to the bar of a New range.
    EXPECT_EQ(later[k].key, render::kGutterKeys + 1 + k);
    EXPECT_FLOAT_EQ(later[k].color.a, 0.68f);
  }

  ecs::World& w = ui.app.world();
  render::QuadMap quads;
  const ecs::Entity owner = w.spawn();
  // Spawns a node per quad and records it in the map under owner and key, the pair by which a
  // later call finds it again.
  render::place_gutter(w, quads, owner, later);
  std::size_t nodes = 0;
  for (auto [q, node] : w.query<ecs::Entity, const ui::Node, ecs::With<render::DecorationQuad>>()) {
    (void)q;
    EXPECT_EQ(node.position_type, ui::PositionType::Absolute);
    ++nodes;
  }
  EXPECT_EQ(nodes, 5u);
  const ecs::Entity first = quads.at({owner, render::kGutterKeys + 1});
  EXPECT_EQ(w.get<ui::Node>(first)->left, ui::Val::px(later[0].rect.x0));
  EXPECT_EQ(w.get<ui::Node>(first)->top, ui::Val::px(later[0].rect.y0));
  EXPECT_EQ(w.get<ui::BackgroundColor>(first)->color, later[0].color);

  // The same decor again reuses its nodes and writes nothing.
  ui.update();
  // The tick of the node's last write. If the second call wrote the node again, even with equal
  // values, the comparison below would show it.
  const ecs::Tick written = w.component_ticks<ui::Node>(first)->changed;
  render::place_gutter(w, quads, owner, later);
  EXPECT_EQ(quads.at({owner, render::kGutterKeys + 1}), first);
  EXPECT_EQ(w.component_ticks<ui::Node>(first)->changed, written)
      << "an unchanged quad is not written";

  // Shown as new: one bar, the dimming nodes are gone.
  decor.stages[0].second = tsr_model::walkthrough::LineStage::New;
  const auto fresh = render::code_gutter(decor, 40, rects, background, ui::Color::white());
  ASSERT_EQ(fresh.size(), 1u);
  render::place_gutter(w, quads, owner, fresh);
  // Quads that are missing from the new list must be despawned and also leave the map, which then
  // holds the bar alone.
  EXPECT_FALSE(w.is_alive(first));
  EXPECT_EQ(quads.size(), 1u);
  const ecs::Entity bar = quads.at({owner, render::kGutterKeys});
  EXPECT_EQ(w.get<ui::Node>(bar)->width, ui::Val::px(3));
  // Half the bar's width of 3, which rounds its ends fully.
  EXPECT_EQ(w.get<ui::BorderRadius>(bar)->top_left, ui::Val::px(1.5f));
}

TEST(EditorLayout, AQuadIsAtLeastTwoPixelsWide) {
  ecs::World w;
  render::QuadMap quads;
  const ecs::Entity owner = w.spawn();
  // From 10 to 11 is one pixel wide and gets raised to 2. The height, 30 - 10 = 20, is taken as it
  // is.
  const ecs::Entity q = render::quad(w, quads, owner, 7, {10, 10, 11, 30}, ui::Color::white(), 0);
  EXPECT_EQ(w.get<ui::Node>(q)->width, ui::Val::px(2));
  EXPECT_EQ(w.get<ui::Node>(q)->height, ui::Val::px(20));
  // A despawned node is spawned anew.
  w.despawn(q);
  const ecs::Entity again =
      render::quad(w, quads, owner, 7, {10, 10, 20, 30}, ui::Color::white(), 0);
  EXPECT_NE(again, q);
  EXPECT_EQ(w.get<ui::Node>(again)->width, ui::Val::px(10));
}

constexpr const char* kWrapped = "alpha beta gamma delta epsilon zeta eta theta iota kappa";

TEST(EditorCaret, HomeAndEndKeepToTheVisualLineOfAWrappedBlock) {
  LaidOut ui;
  const ecs::Entity e = ui.text(kWrapped, 110);
  ui.update();
  const auto& info = ui.info(e);
  ASSERT_GE(info.lines.size(), 3u) << "the text wraps";
  const auto& second = info.lines[1];
  // The end of one wrapped line and the start of the next are the same byte offset. An offset
  // alone therefore can't say on which line the caret is shown; Upstream means the end of the
  // upper line, Downstream the start of the lower one.
  ASSERT_EQ(info.lines[0].end, second.start);
  // placed is the affinity expected after a move and isn't looked at when moved is false.
  struct Case {
    const char* name;
    std::size_t from;
    Affinity affinity;
    const char* command;
    bool moved;
    std::size_t to;
    Affinity placed;
  };
  // second.end appears with both affinities: upstream it is the end of the second line and Home
  // goes back to that line's start, downstream it is the third line's start and Home has nowhere
  // to go. Left and Right across a wrap keep the offset and change the affinity, which still
  // counts as a move.
  const Case cases[] = {
      {"Home inside the second line", second.start + 3, Affinity::Downstream, "Home", true,
       second.start, Affinity::Downstream},
      {"End inside the second line", second.start + 3, Affinity::Downstream, "End", true,
       second.end, Affinity::Upstream},
      {"Home at the second line's end, upstream", second.end, Affinity::Upstream, "Home", true,
       second.start, Affinity::Downstream},
      {"Home at the third line's start", second.end, Affinity::Downstream, "Home", false,
       second.end, Affinity::Downstream},
      {"Home at the block's start", 0, Affinity::Downstream, "Home", false, 0,
       Affinity::Downstream},
      {"Left from a line's start goes to the previous line's end", second.start,
       Affinity::Downstream, "Left", true, second.start, Affinity::Upstream},
      {"Right from a line's end goes to the next line's start", second.start, Affinity::Upstream,
       "Right", true, second.start, Affinity::Downstream},
      {"Right inside a line", 2, Affinity::Downstream, "Right", true, 3, Affinity::Downstream},
  };
  for (const Case& c : cases) {
    Editor editor = Editor::create({Block(0, BlockKind::Paragraph, kWrapped)});
    const std::size_t block = editor.first_editable_block();
    editor.move_cursor(block, c.from, false);
    input::CaretAffinity memory;
    // Ties the affinity to the place where the caret now is, as the two are kept together.
    memory.caret = editor.cursor();
    memory.affinity = c.affinity;
    // The last two arguments are extend and pinned, both tested in the next test.
    EXPECT_EQ(input::navigate_layout(editor, memory, info, c.command, false, false), c.moved)
        << c.name;
    EXPECT_EQ(editor.cursor().block, block) << c.name;
    EXPECT_EQ(editor.cursor().offset, c.to) << c.name;
    if (c.moved) {
      EXPECT_EQ(memory.affinity, c.placed) << c.name;
      // After a move the memory must hold the new position, or the next key would start from a
      // stale affinity.
      EXPECT_EQ(memory.caret, editor.cursor()) << c.name;
    }
  }
}

TEST(EditorCaret, AtTheBlocksEdgeLeftAndRightCrossIntoTheNeighbour) {
  LaidOut ui;
  // These two nodes supply the layouts of the second and third block. The layout handed to
  // navigate_layout has to be that of the block holding the caret.
  const ecs::Entity ltr = ui.text("first");
  const ecs::Entity rtl = ui.text("\u05E9\u05DC\u05D5\u05DD");
  ui.update();
  ASSERT_TRUE(ui.info(rtl).layout);
  // An odd base level marks right-to-left text in the Unicode bidirectional algorithm.
  ASSERT_EQ(ui.info(rtl).layout->base_level & 1, 1) << "a right-to-left paragraph";
  struct Case {
    const char* name;
    ecs::Entity text;
    std::size_t block, from;
    const char* command;
    bool extend, pinned, moved;
    std::size_t to_block, to;
  };
  // Blocks: "before", "first", the Hebrew word, "after".
  const std::size_t hebrew = std::string("\u05E9\u05DC\u05D5\u05DD").size();
  // In the right-to-left block the keys swap their sense: Right at offset 0 goes back to the end
  // of "first", 5, and Left at the last offset goes on to the start of "after". Each Hebrew letter
  // takes two bytes in UTF-8, so one step Left from 0 lands on 2. With pinned set the caret stays
  // in its block and no move is reported, and End doesn't cross into a neighbour either.
  const Case cases[] = {
      {"Right at the end", ltr, 1, 5, "Right", false, false, true, 2, 0},
      {"Left at the start", ltr, 1, 0, "Left", false, false, true, 0, 6},
      {"Right with the selection growing", ltr, 1, 5, "Right", true, false, true, 2, 0},
      {"pinned to the block", ltr, 1, 5, "Right", false, true, false, 1, 5},
      {"End at the end stays", ltr, 1, 5, "End", false, false, false, 1, 5},
      {"Right at the start of a right-to-left block", rtl, 2, 0, "Right", false, false, true, 1, 5},
      {"Left at the end of a right-to-left block", rtl, 2, hebrew, "Left", false, false, true, 3,
       0},
      {"Left inside a right-to-left block", rtl, 2, 0, "Left", false, false, true, 2, 2},
  };
  for (const Case& c : cases) {
    Editor editor = Editor::create({Block(0, BlockKind::Paragraph, "before"),
                                    Block(0, BlockKind::Paragraph, "first"),
                                    Block(0, BlockKind::Paragraph, "\u05E9\u05DC\u05D5\u05DD"),
                                    Block(0, BlockKind::Paragraph, "after")});
    const std::size_t base = editor.first_editable_block();
    editor.move_cursor(base + c.block, c.from, false);
    input::CaretAffinity memory;
    EXPECT_EQ(
        input::navigate_layout(editor, memory, ui.info(c.text), c.command, c.extend, c.pinned),
        c.moved)
        << c.name;
    EXPECT_EQ(editor.cursor(), (tsr_blocks::Position{base + c.to_block, c.to})) << c.name;
    // A selection is expected only where extend was asked for and the caret moved.
    EXPECT_EQ(editor.selection().has_value(), c.extend && c.moved) << c.name;
  }
}

TEST(EditorCaret, TheLineSearchTakesTheFirstLineEndingBelow) {
  LaidOut ui;
  const ecs::Entity e = ui.text(kSevenLines);
  ui.update();
  const auto& info = ui.info(e);
  // A point above the text belongs to the first line, because that is the first whose bottom lies
  // below it.
  EXPECT_EQ(input::line_at(info, -5), 0u);
  EXPECT_EQ(input::line_at(info, info.lines[2].top + 1), 2u);
  EXPECT_EQ(input::line_at(info, info.lines[2].bottom), 3u)
      << "a line's bottom belongs to the next";
  // Below the last line no bottom is left to find, so there is no line at all.
  EXPECT_EQ(input::line_at(info, info.lines[6].bottom), std::nullopt);
}

TEST(EditorCaret, CentringTheCaretUsesItsLineOrTheBlocksMiddle) {
  LaidOut ui(2);
  const ecs::Entity e = ui.text(kSevenLines);
  ui.update();
  const auto& info = ui.info(e);
  tsr_editor_ui::render::BlockBox box;
  box.text_y = 6;
  // "four" is the fourth line; at scale 2 the layout is in physical pixels.
  const float centre = input::caret_centre(box, &info, 14, Affinity::Downstream, 200);
  // Half of top plus bottom is the line's middle in physical pixels, and halving again for scale 2
  // makes it logical, hence the 4. The 6 is text_y, already logical.
  EXPECT_NEAR(centre, 6 + (info.lines[3].top + info.lines[3].bottom) / 4, 0.01f);
  // Without a layout the result is half of the 200 passed as height, and text_y plays no part.
  EXPECT_FLOAT_EQ(input::caret_centre(box, nullptr, 14, Affinity::Downstream, 200), 100)
      << "a row not laid out centres on the block's middle";
  // 1000 + 100 is the point to centre, and half of 600 is taken off: 800. With 40 the sum gives
  // -160, which is raised to 0.
  EXPECT_FLOAT_EQ(input::centred_scroll(1000, 100, 600), 800);
  EXPECT_FLOAT_EQ(input::centred_scroll(40, 100, 600), 0) << "near the top the scroll stays at 0";
}

TEST(EditorCaret, ThePointerHitsTheTextOfRowsThatTakeTheCaret) {
  LaidOut ui;
  ecs::World& w = ui.app.world();
  ui::Node column;
  column.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity rows = w.spawn(column);
  ui::Node beside = column;
  // Taken out of the flow and moved to 400, so the second view stands beside the first at the same
  // height.
  beside.position_type = ui::PositionType::Absolute;
  beside.left = ui::Val::px(400);
  const ecs::Entity other = w.spawn(beside);
  ui::Node gap;
  gap.height = ui::Val::px(20);
  // Builds one row as the hit test expects it: a parent node with a Row component that names its
  // text node and its block index. The given index, not the row's place among the children, is
  // what a hit reports, which is why the rows count from 3.
  const auto row = [&](ecs::Entity parent, Block block, std::size_t index) {
    const ecs::Entity r = w.spawn(ui::Node{});
    w.set_parent(r, parent);
    const ecs::Entity text = ui.text(block.text);
    w.set_parent(text, r);
    tsr_editor_ui::render::Row component;
    // The block's text has been copied into the node by now, so the block can be moved from here.
    component.block = std::move(block);
    component.text = text;
    component.index = index;
    w.insert(r, std::move(component));
    // Leaves 20 pixels free below the row, enough for a point 10 pixels under it to miss both
    // neighbours.
    const ecs::Entity spacer = w.spawn(gap);
    w.set_parent(spacer, parent);
    return text;
  };
  const ecs::Entity para = row(rows, Block(1, BlockKind::Paragraph, "hello world"), 3);
  const ecs::Entity code = row(rows, Block(2, BlockKind::Code, "int x;"), 4);
  const ecs::Entity rule = row(rows, Block(3, BlockKind::Paragraph, "---"), 5);
  const ecs::Entity elsewhere = row(other, Block(4, BlockKind::Paragraph, "other view"), 0);
  ui.update();
  // The transform gives a node's centre, so the box is built around it. At scale 1 its pixels can
  // be used as pointer positions directly.
  const auto box = [&](ecs::Entity e) {
    const auto& n = *w.get<ui::ComputedNode>(e);
    return ui::Rect::from_center_size(w.get<ui::UiGlobalTransform>(e)->translation(), n.size);
  };
  const ui::Rect p = box(para);
  const auto& info = ui.info(para);
  const float after_hello = info.caret(5).min.x;
  // One pixel past the caret position after "hello" is still nearer to offset 5 than to 6.
  EXPECT_EQ(input::hit_rows(w, rows, {p.min.x + after_hello + 1, p.center().y}),
            (tsr_blocks::Position{3, 5}));
  // The point lies far to the right, beyond even the second view, so the row is chosen by height
  // alone. 11 is the length of "hello world".
  EXPECT_EQ(input::hit_rows(w, rows, {p.min.x + 1000, p.min.y}), (tsr_blocks::Position{3, 11}))
      << "the row's top edge counts, right of the text is its end";
  EXPECT_EQ(input::hit_rows(w, rows, {p.min.x + 5, p.max.y + 10}), std::nullopt) << "between rows";
  EXPECT_EQ(input::hit_rows(w, rows, box(code).center()), std::nullopt) << "a code row";
  EXPECT_EQ(input::hit_rows(w, rows, box(rule).center()), std::nullopt) << "a separator";
  // The other view's row sits beside the first row: each view finds its own.
  EXPECT_EQ(input::hit_rows(w, rows, box(elsewhere).center()), (tsr_blocks::Position{3, 11}));
  // The middle of the ten letters of "other view" is offset 5. In the line above, the same point
  // searched from the first view is right of its text and gives the end, 11.
  EXPECT_EQ(input::hit_rows(w, other, box(elsewhere).center()), (tsr_blocks::Position{0, 5}));
  // A point left of the text gives its start, the mirror of the case to the right.
  EXPECT_EQ(input::hit_rows(w, other, {p.min.x, p.center().y}), (tsr_blocks::Position{0, 0}));
}

TEST(EditorCaret, AVimEditIsRecordedWithTheTextItRemoved) {
  const std::string projected = "one two three";
  // The ranges all refer to the original text, whatever was replaced before them, and need not be
  // in order. The second is an insertion, and the third starts at "three" and runs far past the
  // end at 13.
  const std::vector<vim::Replacement> replacements = {{{4, 7}, "2"}, {{0, 0}, ">"}, {{8, 99}, ""}};
  const auto record = input::edit_record(projected, replacements);
  // One entry per replacement, in the order given.
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[0].old, "two");
  EXPECT_EQ(record[0].text, "2");
  EXPECT_EQ(record[0].range, (vim::Range{4, 7}));
  // An empty range removes nothing, so its old text is empty.
  EXPECT_EQ(record[1].old, "");
  EXPECT_EQ(record[1].text, ">");
  EXPECT_EQ(record[2].old, "three") << "a range past the text is cut at its end";
}

}  // namespace
