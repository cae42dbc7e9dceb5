/*
 * Calls the editor's rendering and input rules as plain functions, on small hand-built blocks,
 * measurements and entities. The tests pass literal input and compare exact results, so the
 * expected numbers double as worked examples. The labels of remote carets depend on the frame
 * before, so a helper carries peers and labels from call to call while the test supplies the
 * clock. The gutter test supplies its own text layout as a callback, which lets its rectangles be
 * computed by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "tessarine/editor/input.hpp"
#include "tessarine/editor/render.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
namespace render = tessarine::editor::render;
namespace input = tessarine::editor::input;
using namespace std::chrono_literals;

// The tests build "---" as an ordinary paragraph, so the render functions have to recognise a
// separator by its text and not by its kind.
Block block(std::uint64_t id, std::string text, BlockKind kind = BlockKind::Paragraph) {
  return Block(id, kind, std::move(text));
}

TEST(EditorRows, AOneBlockViewHidesEveryOtherBlock) {
  Block toggle = block(2, "t", BlockKind::toggle(false));
  Block child = block(3, "inside");
  child.indent = 1;
  const std::vector<Block> blocks = {block(1, "---"), toggle, child, block(4, "---"),
                                     block(5, "x")};
  // Restricted to index 2, the view shows the child although the toggle before it is closed, so
  // the restriction wins over folding. The last argument is the first editable index: it is why
  // block 0 is hidden below while the separator at index 3 is not.
  const auto one = render::hidden_blocks(blocks, std::size_t{2}, 1);
  EXPECT_EQ(one, (std::vector<bool>{true, true, false, true, true}));
  // Without the restriction the closed toggle hides its child, and the
  // leading separator stays hidden.
  const auto all = render::hidden_blocks(blocks, std::nullopt, 1);
  EXPECT_EQ(all, (std::vector<bool>{true, false, true, false, false}));
}

TEST(EditorRows, SeparatorIndicesStartAtTheFirstEditableBlock) {
  // The spaces around the dashes of block 3 do not stop it from counting. The returned indices
  // count from the start of the whole list, also when the search starts at 1.
  const std::vector<Block> blocks = {block(1, "---"), block(2, "a"), block(3, " --- "),
                                     block(4, "b")};
  EXPECT_EQ(render::separator_indices(blocks, 1), (std::vector<std::size_t>{2}));
  EXPECT_EQ(render::separator_indices(blocks, 0), (std::vector<std::size_t>{0, 2}));
}

TEST(EditorRows, MeasuredHeightsFollowBlockIdsAndThePaddingsFollowTheEnds) {
  // Stored: ids 1, 2, 3 measured 30 (+12 top), 20, 25 (+40 bottom).
  const std::vector<std::uint64_t> stored_ids = {1, 2, 3};
  const std::vector<float> measured = {42, 20, 65};
  const tsr_editor_ui::heights::Heights stored(measured);
  int estimates = 0;
  // The stored first and last heights contain the paddings 12 and 40, which must come off before a
  // height moves to another position. The callback counts its calls, so the test can tell a
  // carried height from an estimated one.
  render::HeightInputs in{
      stored_ids, &stored, 0, 12, 40, false, {}, [&](const Block&, std::uint8_t, bool, bool) {
        ++estimates;
        return 99.0f;
      }};
  std::vector<std::uint64_t> ids;
  // The first block deleted, a new block 4 at the start, block 2 moved last.
  const std::vector<Block> now = {block(4, "new"), block(3, "c"), block(2, "b")};
  // Block 4 has no stored height and gets the estimate of 99 as it is, without the top padding
  // added. Block 3 was last and no longer is: 65 - 40 = 25. Block 2 becomes last: 20 + 40 = 60.
  // The ids are rewritten to match the returned heights.
  const auto heights = render::carry_heights(now, in, ids);
  ASSERT_EQ(heights.len(), 3u);
  EXPECT_FLOAT_EQ(heights.height(0), 99);
  EXPECT_FLOAT_EQ(heights.height(1), 25);
  EXPECT_FLOAT_EQ(heights.height(2), 60);
  EXPECT_EQ(estimates, 1);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{4, 3, 2}));

  // Deleting the first editable block moves the top padding to the next.
  const std::vector<Block> rest = {block(2, "b"), block(3, "c")};
  // Block 2 is now first, 20 + 12 = 32, and block 3 is still last. The inputs still point at the
  // old ids and heights, so this starts from the measurements and not from the result above.
  const auto after = render::carry_heights(rest, in, ids);
  EXPECT_FLOAT_EQ(after.height(0), 32);
  EXPECT_FLOAT_EQ(after.height(1), 65);

  // Both blocks have a usable stored height, yet a full estimate takes neither.
  in.full_estimate = true;
  const auto full = render::carry_heights(rest, in, ids);
  EXPECT_FLOAT_EQ(full.height(0), 99);
  EXPECT_FLOAT_EQ(full.height(1), 99);
}

TEST(EditorRows, InvalidHeightsBecomeZero) {
  render::HeightInputs in;
  in.estimate = [](const Block&, std::uint8_t, bool, bool) { return -5.0f; };
  std::vector<std::uint64_t> ids;
  const std::vector<Block> blocks = {block(1, "a")};
  EXPECT_FLOAT_EQ(render::carry_heights(blocks, in, ids).height(0), 0);
}

TEST(EditorRows, RowsOfRemovedBlocksAreStale) {
  ecs::World world;
  const ecs::Entity a = world.spawn();
  const ecs::Entity b = world.spawn();
  const std::map<std::uint64_t, ecs::Entity> rows = {{1, a}, {2, b}};
  // The second argument holds the ids that still exist. Each result pairs the id with its entity,
  // enough to drop the map entry and despawn the row.
  const auto stale = render::stale_rows(rows, {1});
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].first, 2u);
  EXPECT_EQ(stale[0].second, b);
}

TEST(EditorRows, BoxesBecomeOrderedRectanglesAtTheLayoutScale) {
  // The corners are divided by the scale and then added to the origin: 10 + 4 / 2 = 12 and 20 + 48
  // / 2 = 44. Swapping the corners, as in the second call, must not turn the rectangle inside out.
  EXPECT_EQ(render::box_rect(10, 20, 4, 8, 40, 48, 2), (render::Rect{12, 24, 30, 44}));
  EXPECT_EQ(render::box_rect(10, 20, 40, 48, 4, 8, 2), (render::Rect{12, 24, 30, 44}));
  EXPECT_EQ(render::box_rect(0, 0, 4, 8, 40, 48, 1), (render::Rect{4, 8, 40, 48}));
}

struct LabelRun {
  std::vector<render::Peer> peers;
  std::vector<render::RemoteLabel> labels;
  std::optional<ecs::Instant> deadline;
  void frame(std::vector<render::Peer> now_peers, ecs::Instant now, bool reduced) {
    // Made anew for each frame, so the deadline is empty when this frame asks for no wake-up and
    // never a leftover of an earlier one.
    tsr_ui_schedule::Deadlines deadlines;
    labels = render::remote_labels(peers, labels, now_peers, now, reduced, deadlines);
    // Replaced only after the call: done earlier, each caret would be compared with itself and no
    // move would ever show.
    peers = std::move(now_peers);
    deadline = deadlines.requested;
  }
};

TEST(EditorRows, WithReducedMotionALabelVanishesTwoSecondsAfterItsLastMove) {
  const ecs::Instant t0{};
  const std::vector<render::Peer> ada = {{"Ada", std::pair<std::size_t, std::size_t>{1, 2}}};
  LabelRun run;
  run.frame(ada, t0, true);
  EXPECT_EQ(run.labels[0].alpha, 255);
  EXPECT_EQ(run.deadline, t0 + 2s);
  run.frame(ada, t0 + 1999ms, true);
  EXPECT_EQ(run.labels[0].alpha, 255);
  run.frame(ada, t0 + 2s, true);
  EXPECT_EQ(run.labels[0].alpha, 0);
  EXPECT_EQ(run.deadline, std::nullopt);
}

TEST(EditorRows, ALabelFadesWithDeadlinesAtMost16msApart) {
  const ecs::Instant t0{};
  const std::vector<render::Peer> ada = {{"Ada", std::pair<std::size_t, std::size_t>{1, 2}}};
  LabelRun run;
  run.frame(ada, t0, false);
  // The loop wakes exactly when the label asks, as an event loop would. The fade runs from 2000 to
  // 2200 ms; in full 16 ms steps it shows 13 frames, up to 2192 ms, and the last step is cut to 8
  // ms to land on the end.
  ecs::Instant now = t0 + 2s;
  int frames = 0;
  std::uint8_t last_alpha = 255;
  while (true) {
    run.frame(ada, now, false);
    if (run.labels[0].alpha == 0) break;
    ASSERT_TRUE(run.deadline) << "a fading label asks for a wake-up";
    EXPECT_LE(*run.deadline - now, 16ms);
    EXPECT_LE(run.labels[0].alpha, last_alpha);
    last_alpha = run.labels[0].alpha;
    now = *run.deadline;
    // Stops the test if the deadline no longer moves forward, which would otherwise loop forever.
    ASSERT_LT(++frames, 40);
  }
  EXPECT_EQ(now, t0 + 2200ms);
  EXPECT_GE(frames, 12);
  EXPECT_EQ(run.deadline, std::nullopt);
  // Halfway through the fade the alpha is half.
  LabelRun half;
  half.frame(ada, t0, false);
  half.frame(ada, t0 + 2100ms, false);
  // 100 of the 200 ms have passed: 255 / 2 = 127.5, rounded up.
  EXPECT_EQ(half.labels[0].alpha, 128);
}

TEST(EditorRows, AMovedCaretRestartsItsLabelAndACaretlessPeerHasNone) {
  const ecs::Instant t0{};
  LabelRun run;
  run.frame({{"Ada", std::pair<std::size_t, std::size_t>{1, 2}}, {"Bo", std::nullopt}}, t0, false);
  EXPECT_EQ(run.labels[1].alpha, 0);
  // An unmoved label would have been gone since 2200 ms, so full alpha at 3 s can only come from
  // the caret's step from 2 to 3.
  run.frame({{"Ada", std::pair<std::size_t, std::size_t>{1, 3}}}, t0 + 3s, false);
  EXPECT_EQ(run.labels[0].since, t0 + 3s);
  EXPECT_EQ(run.labels[0].alpha, 255);
  // Peers are matched by name and caret, not by place in the list.
  run.frame({{"Cy", std::nullopt}, {"Ada", std::pair<std::size_t, std::size_t>{1, 3}}}, t0 + 3100ms,
            false);
  EXPECT_EQ(run.labels[1].since, t0 + 3s);
  // A frame without the peer forgets its time.
  run.frame({}, t0 + 3150ms, false);
  // The caret is the same as before the gap, but the frame before held no such peer, so the label
  // counts as new and starts at 3200 ms instead of 3000 ms.
  run.frame({{"Ada", std::pair<std::size_t, std::size_t>{1, 3}}}, t0 + 3200ms, false);
  EXPECT_EQ(run.labels[0].since, t0 + 3200ms);
}

// Rectangles of a fixture layout: lines 20 px high, 10 px per byte, one
// line per 10 bytes; an empty range is the 1 px caret.
std::vector<render::Rect> fixture_rects(std::size_t a, std::size_t b) {
  std::vector<render::Rect> out;
  if (a == b) {
    const float y = static_cast<float>(a / 10) * 20;
    const float x = static_cast<float>(a % 10) * 10;
    return {{x, y, x + 1, y + 20}};
  }
  // The range 0 to 15 gives two rectangles, {0, 0, 100, 20} and {0, 20, 50, 40}.
  for (std::size_t line = a / 10; line * 10 < b; ++line) {
    const std::size_t from = std::max(a, line * 10), to = std::min(b, line * 10 + 10);
    const float y = static_cast<float>(line) * 20;
    // The right edge is measured from the line's start, because a full line ends at 10 and a
    // remainder would wrap that to 0.
    out.push_back(
        {static_cast<float>(from % 10) * 10, y, static_cast<float>(to - line * 10) * 10, y + 20});
  }
  return out;
}

TEST(EditorRows, TheCodeGutterBarsDimsTicksAndMarks) {
  using tsr_model::walkthrough::LineStage;
  render::GutterDecor decor;
  decor.stages = {{{0, 10}, LineStage::New},
                  {{10, 20}, LineStage::Partly},
                  {{20, 90}, LineStage::Later},
                  {{90, 100}, LineStage::Shown}};
  decor.removed = {{100, 100}};
  decor.marks = {{0, 15}};
  const ui::Color code = ui::Color::srgba(0.1f, 0.1f, 0.1f, 1);
  const ui::Color mark = ui::Color::srgba(1, 0.8f, 0, 1);
  const auto quads = render::code_gutter(decor, 50, fixture_rects, code, mark);
  // Keys are read relative to their base. Each stage entry owns eight: its bar at 8 * index, then
  // the slots of its dimmed lines. Four entries put the removal at 32 and the mark after it at 33.
  std::map<std::uint64_t, render::GutterQuad> by_key;
  for (const auto& q : quads) by_key[q.key - render::kGutterKeys] = q;
  ASSERT_TRUE(by_key.contains(0));
  EXPECT_EQ(by_key[0].rect, (render::Rect{41, 1, 44, 19}));
  EXPECT_FLOAT_EQ(by_key[0].color.a, 1.0f);
  ASSERT_TRUE(by_key.contains(8));
  EXPECT_FLOAT_EQ(by_key[8].color.a, 0.35f);
  // Seven later lines: only the first five are dimmed.
  int dimmed = 0;
  for (std::uint64_t k = 17; k < 24; ++k) {
    if (!by_key.contains(k)) continue;
    ++dimmed;
    EXPECT_FLOAT_EQ(by_key[k].color.a, 0.68f);
  }
  EXPECT_EQ(dimmed, 5);
  EXPECT_EQ(by_key[17].rect, (render::Rect{-1, 39, 101, 61}));
  EXPECT_FALSE(by_key.contains(16)) << "a later entry has no bar";
  EXPECT_FALSE(by_key.contains(24)) << "a shown entry has no bar";
  EXPECT_FALSE(by_key.contains(25)) << "no focus: no dimming at 0.38";
  // The removal at the end of the text still gets its tick.
  ASSERT_TRUE(by_key.contains(32));
  EXPECT_EQ(by_key[32].rect, (render::Rect{38, 199, 47, 201}));
  // The mark's dot sits after its last line.
  ASSERT_TRUE(by_key.contains(33));
  // The mark's last rectangle ends at x 50 and spans y 20 to 40, so the 5 px dot starts 8 px
  // further right, centred on y 30.
  EXPECT_EQ(by_key[33].rect, (render::Rect{58, 27.5f, 63, 32.5f}));

  decor.focus = {{0, 10}};
  const auto focused = render::code_gutter(decor, 50, fixture_rects, code, mark);
  int outside = 0;
  for (const auto& q : focused) {
    if (q.color.a == 0.38f) ++outside;
  }
  EXPECT_EQ(outside, 2) << "the partly and shown entries lie outside the focus";
}

TEST(EditorInput, WheelLinesScrollTheEditorAndTheSlashMenuByTheirOwnSteps) {
  // A line is 38 px in the editor and 40 px in the slash menu; pixel input passes through
  // unchanged, sign included.
  EXPECT_FLOAT_EQ(input::wheel_pixels(3, input::WheelUnit::Line, input::WheelArea::Editor), 114);
  EXPECT_FLOAT_EQ(input::wheel_pixels(3, input::WheelUnit::Line, input::WheelArea::SlashMenu), 120);
  EXPECT_FLOAT_EQ(input::wheel_pixels(-7.5f, input::WheelUnit::Pixel, input::WheelArea::Editor),
                  -7.5f);
}

TEST(EditorInput, AContextClickFindsTheNearestViewAmongItsAncestors) {
  ecs::World world;
  const ecs::Entity outer = world.spawn();
  const ecs::Entity view = world.spawn();
  const ecs::Entity row = world.spawn();
  const ecs::Entity text = world.spawn();
  world.set_parent(view, outer);
  world.set_parent(row, view);
  world.set_parent(text, row);
  // The view and its parent both match, so the result shows that the walk stops at the nearest
  // one. The clicked entity itself is tested too.
  const auto is_view = [&](ecs::Entity e) { return e == view || e == outer; };
  EXPECT_EQ(input::context_target(world, text, is_view), view);
  EXPECT_EQ(input::context_target(world, view, is_view), view);
  const ecs::Entity loose = world.spawn();
  EXPECT_EQ(input::context_target(world, loose, is_view), std::nullopt);
}

TEST(EditorInput, ATableIsMergedOnlyWithAValidMerge) {
  const tsr_blocks::table::Rows rows = {{"a", "b"}, {"c", "d"}};
  EXPECT_FALSE(input::is_merged(rows, std::nullopt));
  tsr_blocks::table::TableFormatting formatting;
  EXPECT_FALSE(input::is_merged(rows, formatting));
  formatting.merges.push_back({0, 0, 1, 2});
  EXPECT_TRUE(input::is_merged(rows, formatting));
  // A merge that no longer fits the rows covers nothing.
  EXPECT_FALSE(input::is_merged({{"a"}}, formatting));
}

TEST(EditorInput, LeftAndRightCrossToTheNeighbouringVisibleBlock) {
  Block toggle = block(0, "closed", BlockKind::toggle(false));
  Block child = block(0, "hidden");
  child.indent = 1;
  auto editor = tsr_blocks::Editor::create({block(0, "one"), toggle, child, block(0, "four")});
  const std::size_t f = editor.first_editable_block();
  struct Case {
    const char* name;
    std::size_t from;
    bool right, rtl, pinned;
    std::optional<tsr_blocks::Position> want;
  };
  // Going back lands on the end of the text, 3 for "one" and 6 for "closed"; going on lands on 0.
  // The hidden child at f + 2 is stepped over in both directions.
  const std::vector<Case> cases = {
      {"right to the next block's start", f, true, false, false, tsr_blocks::Position{f + 1, 0}},
      {"right past a closed toggle's child", f + 1, true, false, false,
       tsr_blocks::Position{f + 3, 0}},
      {"right in a right-to-left block goes back", f + 1, true, true, false,
       tsr_blocks::Position{f, 3}},
      {"left to the previous block's end", f + 3, false, false, false,
       tsr_blocks::Position{f + 1, 6}},
      {"right at the last block", f + 3, true, false, false, std::nullopt},
      {"pinned to its block", f, true, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input::across_blocks(editor, c.from, c.right, c.rtl, c.pinned), c.want) << c.name;
  }
}

}  // namespace
