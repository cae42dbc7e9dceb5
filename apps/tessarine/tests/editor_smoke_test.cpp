// The editor self-test's pieces as world tests: which arguments start it,
// the script's frame counter without a document or view, the decoration
// check, the caret centring command the script ends with, and the rows'
// heights while the caret is placed before the layout.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tessarine/editor/render.hpp"
#include "tessarine/editor/smoke.hpp"
#include "tessarine/editor/view.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/heights.hpp"
#include "ui/node.hpp"

namespace {

namespace editor = tessarine::editor;
namespace smoke = tessarine::editor::smoke;
namespace doc = tsr_document_session::document;

TEST(EditorSmoke, OnlyAnArgumentThatIsExactlySmokeStartsTheSelfTest) {
  struct Case {
    std::vector<std::string> args;
    bool enabled;
  };
  const Case cases[] = {
      {{"tessarine", "--smoke"}, true},
      {{"tessarine", "--window-size", "800x600", "--smoke"}, true},
      {{"tessarine", "--smoke-x"}, false},
      {{"tessarine", "--smoke=1"}, false},
      {{"tessarine", "-smoke"}, false},
      {{"tessarine", "smoke"}, false},
      {{"tessarine", "--Smoke"}, false},
      {{"tessarine"}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(smoke::enabled(c.args), c.enabled) << shown;
  }
}

ecs::Entity spawn_document(ecs::World& world, std::size_t blocks) {
  return world.spawn(doc::EditorDocument{tsr_blocks::Editor::demo(blocks)});
}

ecs::Entity spawn_view(ecs::World& world, ecs::Entity document) {
  return world.spawn(editor::View::create(ecs::Entity::null()), editor::ViewDocument{document},
                     tsr_editor_ui::EditorHost{}, tsr_editor_ui::EditorVim{});
}

TEST(EditorSmoke, AFrameWithoutTheActiveDocumentOrTheViewDoesNotAdvanceTheScript) {
  ecs::World world;
  smoke::DriveState state;
  const auto frame = [&] { smoke::drive(world, ecs::Local<smoke::DriveState>(state)); };

  frame();
  EXPECT_EQ(state.frame, 0u) << "nothing at all";

  const ecs::Entity document = spawn_document(world, 10);
  frame();
  EXPECT_EQ(state.frame, 0u) << "a document that is not active";

  ASSERT_TRUE(doc::activate_document(world, document));
  frame();
  EXPECT_EQ(state.frame, 0u) << "no view";

  const ecs::Entity view = spawn_view(world, document);
  const ecs::Entity second = spawn_view(world, document);
  frame();
  EXPECT_EQ(state.frame, 0u) << "two views";

  world.despawn(second);
  frame();
  frame();
  EXPECT_EQ(state.frame, 2u) << "one document and one view";

  world.remove<doc::ActiveDocumentSession>(document);
  frame();
  EXPECT_EQ(state.frame, 2u) << "the document left the front";
  (void)view;
}

// A world whose active document has a selection, with decoration quads.
struct Decorations {
  ecs::World world;
  smoke::LayoutCheck state;
  Decorations() {
    const ecs::Entity document = spawn_document(world, 10);
    EXPECT_TRUE(doc::activate_document(world, document));
    auto& editor = world.get_mut<doc::EditorDocument>(document)->get().editor;
    editor.move_cursor(2, 0, false);
    editor.move_cursor(2, 5, true);
  }
  ecs::Entity quad(ui::Vec2 size, ui::Visibility visibility = ui::Visibility::Inherited) {
    ui::ComputedNode node;
    node.size = size;
    return world.spawn(editor::render::DecorationQuad{}, node, visibility);
  }
  void check_at(std::uint32_t m) {
    state.frame = m;
    smoke::selection_is_laid_out(world, ecs::Local<smoke::LayoutCheck>(state));
  }
};

TEST(EditorSmoke, TheDecorationCheckKeepsTheVisibleQuadsAndIgnoresHiddenOnes) {
  Decorations d;
  const ecs::Entity band = d.quad({60, 20});
  const ecs::Entity caret = d.quad({2, 20});
  (void)d.quad({0, 0}, ui::Visibility::Hidden);
  d.check_at(33);
  EXPECT_TRUE(d.state.previous.empty()) << "frame 33 is before the drag";
  d.check_at(34);
  std::vector<ecs::Entity> both{band, caret};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(d.state.previous, both);
  EXPECT_EQ(d.state.frame, 35u);
  // The same entities, moved and grown, pass again.
  d.world.get_mut<ui::ComputedNode>(band)->get().size = {75, 20};
  d.check_at(35);
  EXPECT_EQ(d.state.previous, both);
  // After the drag nothing is checked, not even a new entity.
  (void)d.quad({5, 5});
  d.check_at(40);
  EXPECT_EQ(d.state.previous, both);
}

TEST(EditorSmokeDeathTest, ARespawnedDecorationEndsTheRunWithItsFailureText) {
  EXPECT_EXIT(
      {
        Decorations d;
        const ecs::Entity band = d.quad({60, 20});
        d.check_at(34);
        d.world.despawn(band);
        (void)d.quad({75, 20});
        d.check_at(35);
      },
      ::testing::ExitedWithCode(1), "drag selection recreated its render entities");
}

TEST(EditorSmokeDeathTest, ADecorationWithoutALaidOutSizeEndsTheRun) {
  EXPECT_EXIT(
      {
        Decorations d;
        (void)d.quad({60, 20});
        (void)d.quad({0, 20});
        d.check_at(36);
      },
      ::testing::ExitedWithCode(1), "selection decoration missed this frame's UI layout");
}

TEST(EditorSmokeDeathTest, NoDecorationsAtAllEndTheRun) {
  EXPECT_EXIT(
      {
        Decorations d;
        d.check_at(34);
      },
      ::testing::ExitedWithCode(1), "selection has no decorations");
}

// "CenterCaret" puts the caret's line in the middle of the viewport, within
// the scroll range.
TEST(EditorSmoke, CenterCaretScrollsTheCaretLineToTheMiddle) {
  struct Case {
    std::size_t block;
    float scroll;
  };
  // 100 blocks of 40 px in a 300 px viewport; no row mounted, so the line
  // is its block's top.
  const Case cases[] = {
      {31, 31 * 40 - 150},
      {2, 0},                // near the top: not above it
      {99, 100 * 40 - 300},  // near the end: not past it
  };
  for (const Case& c : cases) {
    ecs::World world;
    const ecs::Entity document = spawn_document(world, 99);
    ASSERT_TRUE(doc::activate_document(world, document));
    const ecs::Entity v = spawn_view(world, document);
    auto& view = world.get_mut<editor::View>(v)->get();
    const std::vector<float> heights(100, 40.0f);
    view.heights = tsr_editor_ui::heights::Heights(heights);
    view.viewport_height = 300;
    view.scroll = 500;
    world.get_mut<doc::EditorDocument>(document)->get().editor.move_cursor(c.block, 0, false);
    editor::clipboard::Clipboard board;
    editor::input::command(world, v, "CenterCaret", {}, board);
    EXPECT_FLOAT_EQ(world.get<editor::View>(v)->scroll, c.scroll) << "block " << c.block;
    EXPECT_FALSE(world.get<editor::View>(v)->reveal_pending) << "block " << c.block;
  }
}

// The caret and selection are placed before the layout: rows mounted in
// the frame have no size yet and keep their estimated heights, so the
// rows near the view stay the same from frame to frame.
TEST(EditorSmoke, RowsTheLayoutHasNotReachedKeepTheirEstimatedHeights) {
  shell_test::ShellApp t;
  t.app.add_plugins(editor::BlockEditorPlugin{});
  t.step();
  std::vector<tsr_blocks::Block> blocks;
  for (std::size_t i = 0; i < 200; ++i)
    blocks.emplace_back(100 + i, tsr_blocks::BlockKind{}, "Paragraph " + std::to_string(i));
  auto doc = tsr_blocks::Editor::create(std::move(blocks));
  doc.raise_revision(t.editor().revision() + 1);
  t.editor() = std::move(doc);
  t.step();
  t.lay_out(t.single<tessarine::layout::EditorArea>(), 552, 281, 176 + 276, 485 + 140.5f);
  t.step();
  ecs::Entity v = ecs::Entity::null();
  for (ecs::Entity e : t.world().query<ecs::Entity, ecs::With<editor::View>>()) v = e;
  ASSERT_FALSE(v.is_null());
  t.lay_out(t.world().get<editor::View>(v)->root, 552, 281, 176 + 276, 485 + 140.5f);
  const auto mounted = [&] {
    std::set<std::size_t> out;
    for (ecs::Entity e : t.world().query<ecs::Entity, ecs::With<tsr_editor_ui::render::Row>>())
      out.insert(t.world().get<tsr_editor_ui::render::Row>(e)->index);
    return out;
  };
  // As a node the layout has not reached yet: there, with no size.
  const auto unlaid = [&] {
    std::vector<ecs::Entity> fresh;
    for (ecs::Entity e : t.world().query<ecs::Entity, ecs::With<tsr_editor_ui::render::Row>>())
      if (!t.world().has<ui::ComputedNode>(e)) fresh.push_back(e);
    for (ecs::Entity e : fresh) {
      t.world().insert(e, ui::ComputedNode{});
      t.world().insert(e, ui::UiGlobalTransform{});
    }
    return fresh.size();
  };
  const auto first = mounted();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(unlaid(), first.size());
  for (int frame = 0; frame < 4; ++frame) {
    t.step();
    EXPECT_EQ(mounted(), first) << "frame " << frame;
    (void)unlaid();
  }
  const auto& view = *t.world().get<editor::View>(v);
  for (std::size_t i : first) EXPECT_GT(view.heights.height(i), 0) << "block " << i;
}

}  // namespace
