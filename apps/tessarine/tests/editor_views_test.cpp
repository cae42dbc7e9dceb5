// Editor views as world tests: multi-click counting, host placement and
// focus, rows mounted near the visible part, the caret reveal, row looks,
// typed text, editing keys and undo, and two views of one document.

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
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

// ---- Clicks

TEST(EditorClicks, PressesCountUpWithinTheIntervalAndTheSlop) {
  // Gaps are measured from this value-initialised instant, so the cases depend on the difference
  // between two presses and not on a real clock.
  const editor::Instant t0{};
  struct Case {
    const char* name;
    std::chrono::nanoseconds gap;
    ui::Vec2 second;
    std::uint8_t count;
  };
  // Both limits are inclusive: exactly 5 px and exactly 500 ms still count as a second click. The
  // last case shows the slop is a straight-line distance: (3, 4) is sqrt(9 + 16) = 5 px away,
  // though adding the two axes would give 7.
  const Case cases[] = {
      {"5 px apart within the interval", 100ms, {5, 0}, 2},
      {"5.01 px apart", 100ms, {5.01f, 0}, 1},
      {"exactly at the interval", 500ms, {0, 0}, 2},
      {"one nanosecond past it", 500ms + 1ns, {0, 0}, 1},
      {"3-4-5 triangle, 5 px", 10ms, {3, 4}, 2},
  };
  for (const Case& c : cases) {
    // A fresh counter for every case, so a count reached in one case can't carry over into the
    // next.
    editor::Clicks clicks;
    EXPECT_EQ(clicks.press(t0, 500ms, {0, 0}), 1) << c.name;
    EXPECT_EQ(clicks.press(t0 + c.gap, 500ms, c.second), c.count) << c.name;
  }
}

TEST(EditorClicks, TheCountSaturatesAt255) {
  editor::Clicks clicks;
  editor::Instant t{};
  std::uint8_t last = 0;
  // The 255th press brings the count to 255. The 256th would wrap a std::uint8_t to 0 if it were
  // simply incremented, so the loop runs one press past the limit.
  for (int i = 0; i < 256; ++i) {
    last = clicks.press(t, 500ms, {1, 1});
    t += 10ms;
  }
  EXPECT_EQ(last, 255);
  // One more press at the top stays there. The loop's last press was at 2550 ms and this one is at
  // 2560 ms, well inside the interval.
  EXPECT_EQ(clicks.press(t, 500ms, {1, 1}), 255);
  // A press earlier than the previous one counts as no time at all.
  EXPECT_EQ(clicks.press(t - 1s, 500ms, {1, 1}), 255);
}

// ---- Geometry

TEST(EditorReveal, TheCaretBlockIsBroughtIntoView) {
  struct Case {
    const char* name;
    // The block spans top to bottom, the view starts at scroll y and is h high, and want is the
    // scroll that reveal should return.
    float top, bottom, y, h;
    bool table;
    float want;
  };
  // With h = 400 a short block below the view gives bottom - h, so 650 - 400 = 250. A block 600
  // high can't fit and goes by its top, 900, unless it is a table, which gives 1500 - 400 = 1100.
  // The overlapping case stays because 300 to 900 already meets the visible 100 to 500.
  const Case cases[] = {
      {"inside the view stays", 100, 130, 50, 400, false, 50},
      {"above the view: its top at the top", 10, 40, 50, 400, false, 10},
      {"below the view: its bottom at the bottom", 600, 650, 0, 400, false, 250},
      {"a tall block below: its top at the top", 900, 1500, 0, 400, false, 900},
      {"a tall block overlapping the view stays", 300, 900, 100, 400, false, 100},
      {"a tall table counts as short", 900, 1500, 0, 400, true, 1100},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(render::reveal(c.top, c.bottom, c.y, c.h, c.table), c.want) << c.name;
}

TEST(EditorHostPlacement, NarrowAreasKeepOrParkTheHost) {
  // Deliberately unlike any area below, so a result copied from the current rectangle would be
  // told apart from one computed from the area.
  const ui::Rect current{{1, 2}, {3, 4}};
  // Wider than 10 px: the area's rectangle.
  const auto wide = host::placement(ui::Rect{{100, 50}, {400, 350}}, current, false);
  // The host is optional, and an empty one means the caller leaves the rectangle alone. The
  // assertion stops the test before the dereferences below.
  ASSERT_TRUE(wide.host);
  EXPECT_EQ(wide.host->min, (ui::Vec2{100, 50}));
  EXPECT_FALSE(wide.parked);
  // 10 px wide: the host rectangle stays as it was.
  const auto ten = host::placement(ui::Rect{{100, 50}, {110, 350}}, current, false);
  EXPECT_FALSE(ten.host);
  EXPECT_FALSE(ten.parked);
  // 1.5 px wide: parked 100000 px below with at least 10 px of size.
  const auto thin = host::placement(ui::Rect{{100, 50}, {101.5f, 350}}, current, false);
  ASSERT_TRUE(thin.host);
  EXPECT_TRUE(thin.parked);
  // The area's own centre is (50 + 350) / 2 = 200, and parking adds 100000 to it. The width grows
  // from 1.5 to the minimum of 10, while the height of 300 is already large enough and is kept.
  EXPECT_FLOAT_EQ(thin.host->center().y, 200 + 100000);
  EXPECT_FLOAT_EQ(thin.host->width(), 10);
  EXPECT_FLOAT_EQ(thin.host->height(), 300);
  // While presenting every host is parked.
  EXPECT_TRUE(host::placement(ui::Rect{{100, 50}, {400, 350}}, current, true).parked);
}

// ---- Row looks

TEST(EditorRowLooks, SeparatorsAreNumberedAndMediaCaptioned) {
  // The text is U+FFFC in UTF-8, the object replacement character: three bytes that hold the place
  // of the embed in the block's text.
  Block model(5, BlockKind{}, "\xEF\xBF\xBC");
  tsr_blocks::EmbedKind::Media media;
  media.kind = tsr_blocks::MediaKind::Model;
  media.target = "/assets/models/teapot.glb";
  model.embeds.push_back({9, 0, tsr_blocks::EmbedKind(media)});
  const auto doc = tsr_blocks::Editor::create(
      {Block(2, BlockKind{}, "one"), Block(3, BlockKind{}, "---"), Block(4, BlockKind{}, "two"),
       Block(6, BlockKind{}, "---"), model, Block(7, BlockKind{}, "")});
  const auto& blocks = doc.blocks();
  // Six blocks go in and seven come out, because create puts a separator in front. The given
  // blocks therefore sit at 1 to 6, which the row numbers below rely on.
  ASSERT_EQ(blocks.size(), 7u);
  const auto separators = render::separator_indices(blocks, doc.first_editable_block());
  render::LookInputs in;
  in.separators = separators;
  in.first_editable = doc.first_editable_block();
  // The caret sits in the empty last block, the condition that makes row 6 active further down.
  in.caret = tsr_blocks::Position{6, 0};
  const auto second = render::row_look(doc, 4, in);
  ASSERT_TRUE(second.slide);
  // Slide 1 needs no visible separator, so the nth visible one begins slide n + 1: row 2 is
  // labelled 2 and row 4 is labelled 3.
  EXPECT_EQ(second.slide->number, 3u) << "the second visible separator begins slide 3";
  EXPECT_EQ(render::row_look(doc, 2, in).slide->number, 2u);
  const auto media_row = render::row_look(doc, 5, in);
  ASSERT_TRUE(media_row.video);
  // The caption joins a name for the media kind with the last part of the target path, dropping
  // the folders.
  EXPECT_EQ(media_row.video->label, "3D Object \u00b7 teapot.glb");
  EXPECT_FALSE(render::row_look(doc, 1, in).slide) << "a paragraph has no slide label";
  EXPECT_TRUE(render::row_look(doc, 6, in).active)
      << "an empty block with the caret shows its hint";
  // Only this flag changes. The caret is still in row 6, so the look turning inactive can come
  // from nothing else.
  in.version = true;
  EXPECT_FALSE(render::row_look(doc, 6, in).active) << "not while a saved version is shown";
}

// ---- The views in a world

using editor_views_test::paragraphs;
using editor_views_test::Views;


TEST(EditorViewsWorld, AnAreaGetsOneViewOnTheActiveDocument) {
  Views t;
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  ASSERT_FALSE(v.is_null());
  EXPECT_EQ(t.world().get<editor::ViewDocument>(v)->document, t.document);
  EXPECT_EQ(t.world().get<editor::ViewportOf>(v)->area, t.area);
  // A view made for an area is its own root.
  EXPECT_EQ(t.world().get<editor::View>(v)->root, v);
  // Every view carries the widgets' state beside its own.
  EXPECT_TRUE(t.world().has<tsr_editor_ui::EditorVim>(v));
  EXPECT_TRUE(t.world().has<host::EditorSelection>(v));
  EXPECT_EQ(t.world().get<tsr_editor_ui::EditorStatus>(v)->text, editor::kDefaultHint);
  // One more frame with the area already served gives a repeated spawn the chance to show up in
  // the count below.
  t.step();
  std::size_t views = 0;
  for (ecs::Entity e : t.world().query<ecs::Entity, ecs::With<editor::View>>()) {
    (void)e;
    ++views;
  }
  EXPECT_EQ(views, 1u) << "an area with a view gets no second one";
  EXPECT_EQ(t.world().get_resource<host::ActiveEditor>()->view, v);
}

TEST(EditorViewsWorld, HostsFollowTheirAreasAndNarrowOnesLoseFocus) {
  Views t;
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  // Focus comes first, so that losing it when parked is a visible change and not merely the
  // starting state.
  t.focus();
  EXPECT_FLOAT_EQ(t.host_of(v).min_x, 176);
  EXPECT_FLOAT_EQ(t.host_of(v).max_y, 485 + 281);
  EXPECT_TRUE(t.host_of(v).accepts_input);
  t.place(176, 485, 10, 281);
  // Following the area would give 176 + 10 = 186. The right edge stays at 728, where the previous
  // placement left it.
  EXPECT_FLOAT_EQ(t.host_of(v).max_x, 176 + 552) << "10 px wide keeps the rectangle";
  EXPECT_TRUE(t.host_of(v).accepts_input);
  t.place(176, 485, 1.5f, 281);
  // The height is unchanged at 281, so moving the centre down by 100000 moves the top edge by the
  // same amount.
  EXPECT_FLOAT_EQ(t.host_of(v).min_y, 485 + 100000);
  EXPECT_FALSE(t.host_of(v).accepts_input) << "a parked host has no focus";
}

TEST(EditorViewsWorld, ALongDeckMountsOnlyTheRowsNearTheView) {
  Views t;
  t.use(tsr_blocks::Editor::create(paragraphs(1000)));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  // The bounds are loose on purpose: they prove that a small part of the 1000 rows is mounted
  // without tying the test to exact row heights or margins.
  const std::size_t mounted = t.rows(v).size();
  EXPECT_GT(mounted, 0u);
  EXPECT_LT(mounted, 60u);
  // Counts row nodes in the whole world, not just those the view lists, so rows dropped from the
  // list but left alive would be noticed.
  std::size_t row_nodes = 0;
  for (ecs::Entity e : t.world().query<ecs::Entity, ecs::With<tsr_editor_ui::render::Row>>()) {
    (void)e;
    ++row_nodes;
  }
  EXPECT_EQ(row_nodes, mounted);
  // Scrolling far down mounts the rows there and unmounts the first ones.
  const auto before = t.rows(v);
  t.state(v).scroll = 20000;
  // A caret reveal still waiting would scroll back to the caret at the top and undo the jump to
  // 20000.
  t.state(v).reveal_pending = false;
  t.step();
  const auto after = t.rows(v);
  EXPECT_LT(after.size(), 60u);
  // A row from before must be dead or at least no longer listed by the view. One that is both
  // alive and still listed fails.
  for (ecs::Entity e : before) EXPECT_FALSE(t.world().is_alive(e) && after.contains(e));
  // Starts at the largest value so that the first row replaces it. If no row were mounted it would
  // stay there and pass the check below.
  std::size_t lowest = SIZE_MAX;
  for (ecs::Entity e : after)
    lowest = std::min(lowest, t.world().get<tsr_editor_ui::render::Row>(e)->index);
  EXPECT_GT(lowest, 300u);
}

TEST(EditorViewsWorld, AWidthChangeAboveHalfAPixelRebuildsTheRows) {
  Views t;
  t.use(tsr_blocks::Editor::create(paragraphs(20)));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  const auto first = t.rows(v);
  ASSERT_FALSE(first.empty());
  t.place(176, 485, 552.4f, 281);
  // Compares entities, not contents: equal sets mean the same nodes survived, where a rebuild
  // would give new ones.
  EXPECT_EQ(t.rows(v), first) << "0.4 px keeps every row";
  // This is 0.6 px from 552.4 and 1 px from 552, so it is over the half pixel whichever of the two
  // widths it is measured from.
  t.place(176, 485, 553.0f, 281);
  const auto rebuilt = t.rows(v);
  for (ecs::Entity e : first)
    EXPECT_FALSE(rebuilt.contains(e)) << "0.6 px from the last width rebuilds";
}

TEST(EditorViewsWorld, TypedKeysEditTheDocumentAndCtrlZUndoes) {
  Views t;
  // The single block given ends up at index 1, behind the separator that create adds, which is why
  // the checks read blocks()[1].
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "Two columns")}));
  t.place(176, 485, 552, 281);
  t.focus();
  t.key(window::KeyCode::End, window::Key::named("End"));
  EXPECT_EQ(t.editor().cursor().offset, 11u) << "End goes to the line's end";
  t.type("!");
  EXPECT_EQ(t.editor().blocks()[1].text, "Two columns!");
  t.key(window::KeyCode::Enter, window::Key::named("Enter"));
  // The typed "# " turns the new paragraph into a heading and is taken out of the text, so the
  // block holds "hi" and not "# hi".
  t.type("# hi");
  ASSERT_EQ(t.editor().blocks().size(), 3u);
  EXPECT_EQ(t.editor().blocks()[2].kind.tag, BlockKind::Heading);
  EXPECT_EQ(t.editor().blocks()[2].text, "hi");
  t.chord(window::KeyCode::ControlLeft, window::KeyCode::KeyZ, "z");
  // Joins every block's text into one string, so a single comparison covers both the contents and
  // the number of blocks. The leading [---] is the separator from create, and the trailing []
  // shows that the paragraph made by Enter survives the undo.
  std::string after;
  for (const auto& b : t.editor().blocks()) after += "[" + b.text + "]";
  EXPECT_EQ(after, "[---][Two columns!][]") << "Ctrl+Z takes the typed heading out";
  t.chord(window::KeyCode::ControlLeft, window::KeyCode::KeyY, "y");
  ASSERT_EQ(t.editor().blocks().size(), 3u);
  EXPECT_EQ(t.editor().blocks()[2].text, "hi") << "Ctrl+Y brings it back";
}

TEST(EditorViewsWorld, KeysDoNotReachAnUnfocusedEditor) {
  Views t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "abc")}));
  t.place(176, 485, 552, 281);
  // Focus is taken away and a frame is run before typing, so the key arrives when the editor has
  // already lost the keyboard.
  t.studio().session().editor_focus = false;
  t.step();
  t.type("x");
  EXPECT_EQ(t.editor().blocks()[1].text, "abc");
}

TEST(EditorViewsWorld, TypingBetweenTwoSeparatorsMakesAParagraphInOneUndoStep) {
  Views t;
  t.use(tsr_blocks::Editor::create(
      {Block(1, BlockKind{}, "a"), Block(2, BlockKind{}, "---"), Block(3, BlockKind{}, "---")}));
  t.place(176, 485, 552, 281);
  t.focus();
  // The deck is now ---, a, ---, ---. Offset 3 is the end of the first given separator at index 2,
  // so the new paragraph must land at 3 and push the last separator to 4.
  t.editor().move_cursor(2, 3, false);
  t.step();
  t.type("x");
  ASSERT_EQ(t.editor().blocks().size(), 5u);
  EXPECT_EQ(t.editor().blocks()[3].text, "x");
  EXPECT_TRUE(t.editor().undo());
  EXPECT_EQ(t.editor().blocks().size(), 4u) << "one undo removes the paragraph and the letter";
}

TEST(EditorViewsWorld, TwoViewsOfOneDocumentKeepTheirOwnCarets) {
  Views t;
  t.use(tsr_blocks::Editor::create(
      {Block(1, BlockKind{}, "first"), Block(2, BlockKind{}, "second")}));
  t.place(176, 485, 552, 281);
  // A second area beside the first, its view on the same document.
  const ecs::Entity second_area = t.world().spawn(ui::Node{}, tessarine::layout::EditorArea{});
  t.lay_out(second_area, 300, 200, 1000, 300);
  t.step();
  // The views are collected first because the query promises no order. Neither entry is tied to a
  // particular area, and the test only needs two different views.
  std::vector<ecs::Entity> views;
  for (ecs::Entity e : t.world().query<ecs::Entity, ecs::With<editor::View>>()) views.push_back(e);
  ASSERT_EQ(views.size(), 2u);
  auto& active = t.world().resource_mut<host::ActiveEditor>()->get();
  // Picks the view whose caret the next edit uses. Both views share the one document, and
  // t.editor() returns the same editor whichever is active.
  active.view = views[0];
  t.focus();
  t.editor().move_cursor(1, 5, false);
  t.type("1");
  t.world().resource_mut<host::ActiveEditor>()->get().view = views[1];
  // The switch gets a frame before the cursor moves. The editor has one cursor, which is exchanged
  // with the views' own, so a move made before the exchange would not clearly belong to the second
  // view.
  t.step();
  t.editor().move_cursor(2, 0, false);
  t.type("2");
  EXPECT_EQ(t.editor().blocks()[1].text, "first1");
  EXPECT_EQ(t.editor().blocks()[2].text, "2second");
  // Back in the first view its caret returns to where it was.
  t.world().resource_mut<host::ActiveEditor>()->get().view = views[0];
  t.step();
  // The first view left its caret at offset 5 and typed one character, so it returns at 6,
  // unaffected by the move to block 2 in the other view.
  EXPECT_EQ(t.editor().cursor(), (tsr_blocks::Position{1, 6}));
  // The two typings are two undo steps.
  EXPECT_TRUE(t.editor().undo());
  EXPECT_EQ(t.editor().blocks()[1].text, "first1");
  EXPECT_EQ(t.editor().blocks()[2].text, "second");
  EXPECT_TRUE(t.editor().undo());
  EXPECT_EQ(t.editor().blocks()[1].text, "first");
}

// ---- Input method and clipboard

TEST(EditorViewsWorld, APreeditThenACommitTypesTheTextOnce) {
  Views t;
  // The message type is registered only if the world lacks it, since the test writes such messages
  // itself.
  if (!t.world().messages<window::Ime>()) t.app.add_message<window::Ime>();
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "caf")}));
  t.place(176, 485, 552, 281);
  t.focus();
  t.editor().move_cursor(1, 3, false);
  const ecs::Entity v = t.view();
  t.world().write_message(window::Ime{t.primary, window::Ime::Preedit{"\u00e9", std::nullopt}});
  t.step();
  // The composed text is held in the view's state, apart from the document, until a commit
  // arrives.
  EXPECT_EQ(t.state(v).ime_text, "\u00e9");
  EXPECT_EQ(t.editor().blocks()[1].text, "caf") << "a composition is not written";
  // Keys wait while the input method composes.
  t.type("x");
  EXPECT_EQ(t.editor().blocks()[1].text, "caf");
  t.world().write_message(window::Ime{t.primary, window::Ime::Commit{"\u00e9"}});
  t.step();
  EXPECT_EQ(t.editor().blocks()[1].text, "caf\u00e9");
  EXPECT_TRUE(t.state(v).ime_text.empty());
  // A further frame would type the text again if the commit message were read twice.
  t.step();
  EXPECT_EQ(t.editor().blocks()[1].text, "caf\u00e9") << "typed once";
}

TEST(EditorViewsWorld, LosingFocusDropsAComposition) {
  Views t;
  if (!t.world().messages<window::Ime>()) t.app.add_message<window::Ime>();
  t.place(176, 485, 552, 281);
  t.focus();
  const ecs::Entity v = t.view();
  t.world().write_message(window::Ime{t.primary, window::Ime::Preedit{"ka", std::nullopt}});
  t.step();
  // Proves that a composition was in progress; otherwise the empty text at the end would show
  // nothing.
  ASSERT_EQ(t.state(v).ime_text, "ka");
  t.studio().session().editor_focus = false;
  // Two frames are allowed for the focus change to be noticed and for the composition to be
  // dropped.
  t.step();
  t.step();
  EXPECT_TRUE(t.state(v).ime_text.empty());
}

TEST(EditorViewsWorld, AFailedClipboardReadShowsInTheHint) {
  Views t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "abc")}));
  t.place(176, 485, 552, 281);
  t.focus();
  // The headless world has no system clipboard: the read fails at once.
  t.chord(window::KeyCode::ControlLeft, window::KeyCode::KeyV, "v");
  t.step();
  const ecs::Entity v = t.view();
  EXPECT_TRUE(t.state(v).hint.starts_with("Clipboard: ")) << t.state(v).hint;
  // The status shown beside the editor must carry the same text as the view's own hint.
  EXPECT_EQ(t.world().get<tsr_editor_ui::EditorStatus>(v)->text, t.state(v).hint);
  // Neither a pasted text nor the letter v of the shortcut may reach the block.
  EXPECT_EQ(t.editor().blocks()[1].text, "abc");
}

TEST(EditorViewsWorld, APasteSettlesOnlyWhereItWasAskedFor) {
  namespace clip = tessarine::editor::clipboard;
  Views t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "abc"), Block(2, BlockKind{}, "def")}));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  // Builds a plain paste that is under the test's control. The target is captured from the cursor
  // at the moment of the call, so the caret must be placed first. The transfer holds a pointer to
  // the flag and reports nothing until it is true, so the flag must outlive the pending paste.
  const auto pending_paste = [&](bool* ready) {
    clip::Pending p;
    p.kind = clip::PendingKind::PastePlain;
    p.target = clip::Target::capture(t.editor(), std::nullopt);
    p.transfer = clip::Transfer(std::function<std::optional<clip::Transfer::Result>()>(
        [ready]() -> std::optional<clip::Transfer::Result> {
          if (!*ready) return std::nullopt;
          return clip::Transfer::Result(clip::Contents{"XY", std::nullopt});
        }));
    return p;
  };
  bool ready = false;
  t.editor().move_cursor(1, 1, false);
  t.state(v).pending_clipboard = pending_paste(&ready);
  // Called directly instead of through a frame, so the test decides exactly when the transfer is
  // asked for its result.
  tessarine::editor::input::settle_clipboard(t.world(), v);
  EXPECT_TRUE(t.state(v).pending_clipboard) << "still reading";
  // The caret moves before the read finishes: the paste is dropped.
  t.editor().move_cursor(2, 0, false);
  ready = true;
  tessarine::editor::input::settle_clipboard(t.world(), v);
  EXPECT_FALSE(t.state(v).pending_clipboard);
  EXPECT_EQ(t.editor().blocks()[1].text, "abc");
  EXPECT_EQ(t.editor().blocks()[2].text, "def");
  // Unmoved, the same read pastes at the caret.
  t.state(v).pending_clipboard = pending_paste(&ready);
  tessarine::editor::input::settle_clipboard(t.world(), v);
  EXPECT_EQ(t.editor().blocks()[2].text, "XYdef");
}

TEST(EditorViewsWorld, ACutRemovesTheSelectionOnlyOnceTheWriteSucceeded) {
  namespace clip = tessarine::editor::clipboard;
  Views t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "abcdef")}));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  t.editor().move_cursor(1, 1, false);
  // The third argument extends the selection from offset 1 to 3, which covers "bc". Cutting it
  // from "abcdef" leaves "adef".
  t.editor().move_cursor(1, 3, true);
  struct Case {
    const char* name;
    clip::Transfer::Result result;
    std::string text;
    // The hint is compared with this as a whole.
    std::string hint_start;
  };
  // The order matters: the failed write leaves the text and selection in place for the second
  // case, while the finished one removes them.
  const Case cases[] = {
      {"a failed write", std::unexpected(std::string("no owner")), "abcdef", "Clipboard: no owner"},
      {"a finished write", clip::Contents{"bc", std::nullopt}, "adef",
       tessarine::editor::kDefaultHint},
  };
  for (const Case& c : cases) {
    // Clears the message left by the failed write, so the default hint expected in the second case
    // is not hidden by the first.
    t.state(v).hint = tessarine::editor::kDefaultHint;
    clip::Pending p;
    p.kind = clip::PendingKind::Cut;
    p.target = clip::Target::capture(t.editor(), std::nullopt);
    // A transfer made from a result is complete at once, so a single settle call decides the case.
    p.transfer = clip::Transfer(c.result);
    t.state(v).pending_clipboard = std::move(p);
    tessarine::editor::input::settle_clipboard(t.world(), v);
    EXPECT_EQ(t.editor().blocks()[1].text, c.text) << c.name;
    EXPECT_EQ(t.state(v).hint, c.hint_start) << c.name;
  }
}

TEST(EditorViewsWorld, APasteOnAnEmptySlideMakesAParagraphInOneUndoStep) {
  Views t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "a"), Block(2, BlockKind{}, "---")}));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  // The end of the separator at index 2, with no block after it. Text can't go into the separator,
  // so the paste has to make a block at index 3.
  t.editor().move_cursor(2, 3, false);
  auto& vim = t.world().get_mut<tsr_editor_ui::EditorVim>(v)->get().adapter;
  auto& table = t.world().get_mut<tsr_editor_ui::table::TableEditor>(v)->get();
  tessarine::editor::input::paste(t.editor(), vim, table, t.state(v), "pasted");
  ASSERT_EQ(t.editor().blocks().size(), 4u);
  EXPECT_EQ(t.editor().blocks()[3].text, "pasted");
  EXPECT_TRUE(t.editor().undo());
  EXPECT_EQ(t.editor().blocks().size(), 3u);
  // On the stage, line breaks become single spaces.
  t.state(v).on_stage = true;
  t.editor().move_cursor(1, 1, false);
  // The "\r\n" pair counts as one break. Treating its two characters apart would leave two spaces
  // after "one".
  tessarine::editor::input::paste(t.editor(), vim, table, t.state(v), "one\r\ntwo\nthree");
  EXPECT_EQ(t.editor().blocks()[1].text, "aone two three");
}

// ---- Popups

TEST(EditorViewsWorld, WithTheSlashMenuOpenEnterPicksItsChoice) {
  Views t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "")}));
  t.place(176, 485, 552, 281);
  t.focus();
  t.editor().move_cursor(1, 0, false);
  t.type("/head");
  const ecs::Entity v = t.view();
  ASSERT_TRUE(t.world().get<tsr_editor_ui::slash::SlashMenu>(v)->is_active());
  t.key(window::KeyCode::Enter, window::Key::named("Enter"));
  // Still the front separator and one block: had Enter reached the text as well, it would have
  // split off a third.
  ASSERT_EQ(t.editor().blocks().size(), 2u) << "Enter never reached the text";
  EXPECT_EQ(t.editor().blocks()[1].kind.tag, BlockKind::Heading);
  // The typed "/head" was the menu's query, and choosing an entry takes it out of the block.
  EXPECT_EQ(t.editor().blocks()[1].text, "");
  EXPECT_FALSE(t.world().get<tsr_editor_ui::slash::SlashMenu>(v)->is_active());
}

TEST(EditorViewsWorld, TheSlashMenuClosesOutsideTheTypingState) {
  Views t;
  t.use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "")}));
  t.place(176, 485, 552, 281);
  t.focus();
  t.editor().move_cursor(1, 0, false);
  t.type("/");
  const ecs::Entity v = t.view();
  // The menu must be open beforehand, or finding it closed after the change would prove nothing.
  ASSERT_TRUE(t.world().get<tsr_editor_ui::slash::SlashMenu>(v)->is_active());
  EXPECT_TRUE(editor::input::typing_state(t.world(), v));
  // On the stage a view never shows the menu.
  t.state(v).on_stage = true;
  t.step();
  EXPECT_FALSE(editor::input::typing_state(t.world(), v));
  EXPECT_FALSE(t.world().get<tsr_editor_ui::slash::SlashMenu>(v)->is_active());
}

TEST(EditorViewsWorld, ANewSessionInTheDocumentResetsItsViews) {
  Views t;
  t.use(tsr_blocks::Editor::create(paragraphs(5)));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  const auto rows = t.rows(v);
  ASSERT_FALSE(rows.empty());
  auto& vim = t.world().get_mut<tsr_editor_ui::EditorVim>(v)->get().adapter;
  // Vim is switched on before the session changes, so that the checks at the end can tell a kept
  // setting from a default one.
  vim.set_enabled(t.editor(), true);
  t.state(v).scroll = 30;
  t.step();
  // A copy, so it still holds the old session's key after the view has updated its own.
  const auto key = t.state(v).document_key;
  ASSERT_TRUE(key);
  // Another file loaded into the same document entity comes with a session
  // of its own.
  t.world().insert(t.document, tessarine::state::Studio{});
  t.step();
  ASSERT_TRUE(t.state(v).document_key);
  // The second part of the key tells the sessions apart. The document entity is the same
  // throughout, so it can't reveal the change.
  EXPECT_NE(t.state(v).document_key->second, key->second);
  for (ecs::Entity e : rows) EXPECT_FALSE(t.world().is_alive(e)) << "the old rows are gone";
  // The rows come back one frame after the old ones are removed, hence a second step before they
  // are looked for.
  t.step();
  EXPECT_FALSE(t.rows(v).empty()) << "and mounted again";
  EXPECT_TRUE(t.world().get<tsr_editor_ui::EditorVim>(v)->adapter.enabled()) << "vim stays on";
  EXPECT_STREQ(t.world().get<tsr_editor_ui::EditorVim>(v)->adapter.mode(), "NORMAL");
}

// The keys of an edited table cell act in the cell: they select, delete
// and move between cells there, and the document's own text is untouched.
TEST(EditorViewsWorld, KeysInAnEditedTableCellStayInTheCell) {
  Views t;
  const ecs::Entity v = t.open_table();
  // Looked up anew on each use, so no reference to the component is held across the frames that
  // the keys run.
  const auto cells = [&]() -> tsr_editor_ui::table::TableEditor& {
    return t.world().get_mut<tsr_editor_ui::table::TableEditor>(v)->get();
  };
  const auto text = [&](std::size_t col) {
    return tsr_editor_ui::table::TableCell{1, 5, 0, col}.content(t.editor().blocks())->text;
  };
  ASSERT_TRUE(cells().start(t.editor(), 1, 5, 0, 1, 0));
  t.step();
  // Sends one key with Shift held: the press is written before the key and the release after it,
  // reusing the same message with its state changed. Without the release, the plain Backspace
  // below would arrive with Shift still down.
  const auto shifted = [&](window::KeyCode code, const char* name) {
    window::KeyboardInput shift;
    shift.key_code = window::KeyCode::ShiftLeft;
    shift.logical_key = window::Key::named("Shift");
    shift.window = t.primary;
    t.world().write_message(shift);
    t.key(code, window::Key::named(name));
    shift.state = window::ButtonState::Released;
    t.world().write_message(shift);
    t.step();
  };
  for (int i = 0; i < 3; ++i) shifted(window::KeyCode::ArrowRight, "ArrowRight");
  ASSERT_TRUE(cells().active()) << "Shift+Right keeps the cell";
  // The cell edit started at offset 0, and three steps to the right extend the selection to 3.
  EXPECT_EQ(cells().selection->range(), (std::pair<std::size_t, std::size_t>{0, 3}));
  t.key(window::KeyCode::Backspace, window::Key::named("Backspace"));
  EXPECT_EQ(text(1), " plan") << "Backspace deletes the cell's selection";
  EXPECT_EQ(t.editor().blocks()[1].text, "\ufffc") << "the table block's own text stays";
  t.chord(window::KeyCode::ControlLeft, window::KeyCode::KeyA, "a");
  ASSERT_TRUE(cells().active());
  // After the deletion " plan" is five characters long, so selecting the whole cell gives 0 to 5.
  EXPECT_EQ(cells().selection->range(), (std::pair<std::size_t, std::size_t>{0, 5})) << "Ctrl+A selects the cell";
  shifted(window::KeyCode::Tab, "Tab");
  ASSERT_TRUE(cells().active());
  EXPECT_EQ(cells().selection->cell.col, 0u) << "Shift+Tab goes to the cell before";
  t.key(window::KeyCode::Escape, window::Key::named("Escape"));
  EXPECT_FALSE(cells().active()) << "Escape ends the cell edit";
  // The view's own record of the edited cell must end together with the table editor's selection.
  EXPECT_FALSE(t.state(v).edited_cell);
  EXPECT_EQ(text(0), "Area");
}

TEST(EditorViewsWorld, AWindowSwitchKeepsTheMainViewsScroll) {
  Views t;
  t.use(tsr_blocks::Editor::create(paragraphs(200)));
  t.place(176, 485, 552, 281);
  const ecs::Entity v = t.view();
  t.state(v).scroll = 900;
  // Keeps a waiting caret reveal from replacing the 900 before the switch reads it.
  t.state(v).reveal_pending = false;
  t.step();
  const auto rows = t.rows(v);
  tessarine::windows::state::Switch s;
  s.window = t.primary;
  s.document = t.document;
  // Leaving: the main view's scroll is kept, the view starts afresh.
  const auto kept = editor::swap_window_view(t.world(), s, std::nullopt);
  ASSERT_TRUE(kept);
  EXPECT_FLOAT_EQ(kept->scroll, 900);
  EXPECT_EQ(editor::describe_memory(*kept), "editor scrolled 900");
  EXPECT_EQ(editor::describe_memory(editor::ViewMemory{12.5f}), "editor scrolled 12.5");
  // A scroll of 0 is where a view starts anyway, so there is nothing to describe.
  EXPECT_FALSE(editor::describe_memory(editor::ViewMemory{0}));
  for (ecs::Entity e : rows) EXPECT_FALSE(t.world().is_alive(e));
  EXPECT_FLOAT_EQ(t.state(v).scroll, 0);
  // Coming back: the kept scroll returns.
  (void)editor::swap_window_view(t.world(), s, kept);
  EXPECT_FLOAT_EQ(t.state(v).scroll, 900);
  // A switch naming no document keeps nothing.
  s.document = ecs::Entity::null();
  // The result is empty even though a memory was passed in: without a document there is no view to
  // keep one for.
  EXPECT_FALSE(editor::swap_window_view(t.world(), s, kept));
}

}  // namespace
