/*
 * Checks the parts of the editor UI that need no window. Separator detection and the composition
 * record are tested as plain values, the latter by mapping between the displayed text and the
 * document. The plugin, overlay and component tests use a bare App or World without running a
 * frame, so what they see has to happen at the moment a plugin is added or a component is
 * inserted, removed or despawned.
 */
#include <gtest/gtest.h>

#include "tsr_app_commands/command.hpp"
#include "tsr_editor_ui/composition.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/style.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_editor_ui::composition::CellAddress;
using tsr_editor_ui::composition::Composition;

TEST(Separator, ParagraphAtIndentZeroTrimmedToThreeHyphens) {
  struct Case {
    const char* name;
    BlockKind kind;
    std::uint8_t indent;
    const char* text;
    bool want;
  };
  // Only the ends are trimmed, and three hyphens must remain: "- --" fails on its inner space. The
  // no-break space is two bytes in UTF-8, so trimming has to go by character and not by byte.
  const Case cases[] = {
      {"plain", BlockKind::Paragraph, 0, "---", true},
      {"spaces around", BlockKind::Paragraph, 0, "  ---  ", true},
      {"tab and no-break space", BlockKind::Paragraph, 0, "\t---\xC2\xA0", true},
      {"line feeds", BlockKind::Paragraph, 0, "\n---\n", true},
      {"heading", BlockKind::heading(1), 0, "  ---  ", false},
      {"indented", BlockKind::Paragraph, 1, "  ---  ", false},
      {"four hyphens", BlockKind::Paragraph, 0, "----", false},
      {"inner space", BlockKind::Paragraph, 0, "- --", false},
      {"empty", BlockKind::Paragraph, 0, "", false},
  };
  for (const auto& c : cases) {
    Block b(1, c.kind, c.text);
    b.indent = c.indent;
    EXPECT_EQ(tsr_editor_ui::is_separator(b), c.want) << c.name;
  }
  // Spans and embeds are not looked at.
  Block styled(1, BlockKind::Paragraph, "---");
  styled.spans.push_back({{0, 3}, tsr_blocks::Style::Bold});
  EXPECT_TRUE(tsr_editor_ui::is_separator(styled));
}

TEST(CompositionRecord, CursorIsClampedAndMovedToCharacterStarts) {
  // "né" is n (1 byte), é (2 bytes).
  const Composition past(4, 6, "n\xC3\xA9", std::pair<std::size_t, std::size_t>{2, 10}, std::nullopt);
  // Stops the test before the dereferences below if the record dropped the cursor.
  ASSERT_TRUE(past.cursor);
  // The cursor goes in relative to the preedit and is stored as a document offset, with the start
  // of 4 added. Byte 2 lies inside é and moves back to 1, giving 5; byte 10 is cut to the length
  // 3, giving 7.
  EXPECT_EQ(past.cursor->first, 4u + 1) << "inside é moves back to its start";
  EXPECT_EQ(past.cursor->second, 4u + 3) << "past the preedit clamps to its end";
  const Composition none(4, 6, "ab", std::nullopt, CellAddress{1, 2, 3, 4});
  EXPECT_FALSE(none.cursor);
  EXPECT_EQ(none.extra, (CellAddress{1, 2, 3, 4}));
}

TEST(CompositionRecord, MapsDisplayedPositionsBack) {
  // The block "hello world": "lo" (3..5) is being composed as "XYZ".
  const Composition c(3, 5, "XYZ", std::nullopt, std::nullopt);
  struct Case {
    std::size_t displayed, want;
  };
  // On screen the block reads "helXYZ world". Offsets up to 3 stay as they are, those inside the
  // preedit map to its start, and those from 6 on shift by the difference in length: 7 - 3 + 2 =
  // 6. The record does not know the block's length, so 14 becomes 13 without being clamped.
  const Case cases[] = {{0, 0}, {3, 3}, {4, 3}, {5, 3}, {6, 5}, {7, 6}, {14, 13}};
  for (const auto& k : cases) EXPECT_EQ(c.document_offset(k.displayed), k.want) << k.displayed;
  // start + preedit length maps to end.
  EXPECT_EQ(c.document_offset(c.start + c.text.size()), c.end);
  // An end before the start counts as an empty replaced range.
  const Composition odd(5, 2, "ab", std::nullopt, std::nullopt);
  // The displayed offset 7 is the start 5 plus two bytes of preedit. With the end read as 5 it
  // maps to 5; using the raw end 2 would land before the start.
  EXPECT_EQ(odd.document_offset(7), 5u);
}

TEST(EditorUiPluginTest, KeepsAStyleThatIsThereAndRegistersCommands) {
  {
    ecs::App app;
    app.add_plugins(tsr_editor_ui::EditorUiPlugin{});
    const auto* style = app.world().get_resource<tsr_editor_ui::style::EditorStyle>();
    ASSERT_NE(style, nullptr);
    EXPECT_FALSE(style->dark) << "the light look by default";
    EXPECT_NE(app.world().messages<tsr_app_commands::command::Command>(), nullptr);
  }
  {
    ecs::App app;
    // The style must be in the app before the plugin is added. A dark look and a scale of 1.5
    // differ from the defaults, so an overwrite by the plugin would show.
    app.insert_resource(tsr_editor_ui::style::EditorStyle::for_dark(true).with_text_scale(1.5f));
    app.add_plugins(tsr_editor_ui::EditorUiPlugin{});
    const auto* style = app.world().get_resource<tsr_editor_ui::style::EditorStyle>();
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->dark);
    EXPECT_FLOAT_EQ(style->text_scale, 1.5f);
  }
}

// An overlay names its view in EditorOverlayOf, and the view's EditorOverlays list is kept in step
// with it. The steps build on each other: `a` leaves its view, `b` moves to the other one, and
// then that view is despawned.
TEST(EditorOverlaysTest, FollowTheirNodesAndGoWithTheView) {
  ecs::App app;
  app.add_plugins(tsr_editor_ui::EditorUiPlugin{});
  ecs::World& w = app.world();
  const ecs::Entity view = w.spawn(tsr_editor_ui::EditorStatus{});
  const ecs::Entity other = w.spawn(tsr_editor_ui::EditorStatus{});
  const ecs::Entity a = w.spawn(tsr_editor_ui::EditorOverlayOf{view});
  const ecs::Entity b = w.spawn(tsr_editor_ui::EditorOverlayOf{view});
  ASSERT_NE(w.get<tsr_editor_ui::EditorOverlays>(view), nullptr);
  EXPECT_EQ(w.get<tsr_editor_ui::EditorOverlays>(view)->nodes, (std::vector<ecs::Entity>{a, b}));
  (void)w.remove<tsr_editor_ui::EditorOverlayOf>(a);
  EXPECT_EQ(w.get<tsr_editor_ui::EditorOverlays>(view)->nodes, (std::vector<ecs::Entity>{b}));
  // Inserting the component again replaces the old link, so the node must leave the first list as
  // well as enter the second.
  w.insert(b, tsr_editor_ui::EditorOverlayOf{other});
  EXPECT_TRUE(w.get<tsr_editor_ui::EditorOverlays>(view)->nodes.empty()) << "moved to the other view";
  EXPECT_EQ(w.get<tsr_editor_ui::EditorOverlays>(other)->nodes, (std::vector<ecs::Entity>{b}));
  w.despawn(other);
  EXPECT_FALSE(w.is_alive(b)) << "despawning the view despawns its overlays";
  // `a` gave up its link earlier, so it belongs to no view and outlives the despawn.
  EXPECT_TRUE(w.is_alive(a));
}

TEST(ViewComponents, Defaults) {
  const tsr_editor_ui::EditorHost host;
  EXPECT_EQ(host.max_x, 10);
  EXPECT_EQ(host.max_y, 10);
  EXPECT_FALSE(host.accepts_input);
  const tsr_editor_ui::EditorRequest req;
  EXPECT_FALSE(req.find || req.replace || req.step.has_value());
  ecs::World w;
  // Spawning all five together also shows that each can be default-constructed and that they can
  // sit on one entity.
  const ecs::Entity view = w.spawn(tsr_editor_ui::EditorHost{}, tsr_editor_ui::EditorVim{},
                                   tsr_editor_ui::EditorStatus{}, tsr_editor_ui::EditorRequest{},
                                   tsr_editor_ui::EditorDecor{});
  EXPECT_FALSE(w.get<tsr_editor_ui::EditorVim>(view)->adapter.enabled()) << "vim mode off";
  EXPECT_TRUE(w.get<tsr_editor_ui::EditorStatus>(view)->text.empty());
  EXPECT_EQ(*w.get<tsr_editor_ui::EditorDecor>(view), tsr_editor_ui::EditorDecor{});
  EXPECT_EQ(tsr_editor_ui::position(7), 7u);
}

}  // namespace
