// The Code Animations sheet in a headless world with the shell, the stage and
// the dispatcher: opening and its refusals, the parts it moves in and puts
// back, the saved view across a window switch, Escape, the status text and
// the preview buttons, and the walkthrough commands Edit and Done.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/actions.hpp"
#include "tessarine/code_animations.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/shell.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/walkthrough/editing.hpp"
#include "ui/focus.hpp"
#include "ui/text.hpp"
#include "ui_base.hpp"
#include "window/input.hpp"

namespace {

namespace ca = tessarine::code_animations;
namespace layout = tessarine::layout;
namespace tokens = tsr_design::tokens;
namespace wt = tsr_model::walkthrough;
using tsr_app_commands::command::Command;
using tsr_app_commands::walkthrough::CodeCommand;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

// This one number is the code block's id in the editor, the session's selected element and the
// owner key for its walkthrough steps, so the three must agree. The neighbouring blocks use 10 and
// 30, which tests select when they need an element that is not the code block.
constexpr std::uint64_t kSheetCode = 20;

// One slide with a heading, a code block and a paragraph, the shell, the
// stage, the dispatcher and the sheet; the editor area sits second among
// three children of a holder in the editor column.
class SheetWorld {
 public:
  // The order matters. The studio is derived from the editor while the constructor still owns it,
  // the document is activated before the plugins are added, and one frame runs before the editor
  // column is looked up. A second frame then lets the systems see the finished tree before a test
  // begins.
  SheetWorld() {
    ui_base::add_ui(app);
    primary = ui_base::spawn_primary(app, 1600);
    auto editor = tsr_blocks::Editor::create({Block(10, BlockKind::heading(2), "Code"),
                                              Block(kSheetCode, BlockKind::Code, "fn main() {\n    run();\n}"),
                                              Block(30, BlockKind::Paragraph, "After")});
    auto studio = tessarine::state::Studio::create(tsr_model::props::Props()).value();
    // Must come before the editor is moved into the document entity below; after that move the
    // local editor no longer holds the blocks.
    studio.rederive(editor);
    studio.session().element = kSheetCode;
    document = world().spawn(tsr_document_session::document::EditorDocument{std::move(editor)});
    world().insert(document, std::move(studio));
    (void)tsr_document_session::document::activate_document(world(), document);
    world().insert_resource(tessarine::preview::Playback::fresh());
    app.add_plugins(layout::ShellPlugin{});
    app.add_plugins(tessarine::stage::StagePlugin{});
    app.add_plugins(tessarine::actions::CommandPlugin{});
    app.add_plugins(ca::CodeAnimationsPlugin{});
    step();
    const auto columns = ui_base::marked<layout::EditorColumn>(world());
    holder = world().spawn(ui::Node{});
    // Without an editor column the holder simply stays unparented. The tests compare places
    // relative to the holder, so they do not depend on the column itself.
    if (!columns.empty()) world().set_parent(holder, columns.front());
    for (int i = 0; i < 3; ++i) {
      const ecs::Entity e = world().spawn(ui::Node{});
      world().set_parent(e, holder);
      // The area gets index 1 of 0 to 2. Putting it back at the front would give 0 and appending
      // it would give 2, so a check for index 1 catches both mistakes.
      if (i == 1) {
        world().insert(e, layout::EditorArea{});
        area = e;
      }
    }
    step();
  }

  // Sets a fixed 16 ms per frame instead of wall-clock time, so the time that passes depends on
  // the number of steps and not on the speed of the machine.
  void step() {
    world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(std::chrono::milliseconds(16)));
    app.update();
  }
  // Writes the message and runs one frame, so a test can check the command's effects as soon as
  // this returns. A test that needs the message and the frame apart writes to the world itself.
  void send(Command command) {
    world().write_message(std::move(command));
    step();
  }
  void escape() {
    ui_base::tap_key(world(), primary, window::KeyCode::Escape, window::Key::named("Escape"));
    step();
  }
  ecs::World& world() { return app.world(); }
  layout::Chrome& chrome() { return world().resource_mut<layout::Chrome>()->get(); }
  tessarine::stage::Stage& stage() { return world().resource_mut<tessarine::stage::Stage>()->get(); }
  tessarine::preview::Playback& playback() { return world().resource_mut<tessarine::preview::Playback>()->get(); }
  // Relies on the constructor having put a Studio on the document entity, as the lookup is
  // dereferenced unchecked. The result refers to the world's own data, so changes made through it
  // are what the next frame sees.
  tessarine::state::Studio& studio() { return world().get_mut<tessarine::state::Studio>(document)->get(); }
  tsr_blocks::Editor& editor() {
    return world().get_mut<tsr_document_session::document::EditorDocument>(document)->get().editor;
  }
  // The code block's index in the editor.
  std::size_t code_block() { return tessarine::code_steps::current(studio().session()).value().block; }
  const ca::Mount& mount() { return *world().get_resource<ca::Mount>(); }
  // False both when the popover state does not exist and when it exists without the sheet's hold;
  // a false result does not tell the two apart.
  bool held() {
    const auto* popover = world().get_resource<tsr_design::popover::PopoverState>();
    return popover && popover->held(ca::kHold);
  }
  // Whether `e` lies under `ancestor`.
  bool under(ecs::Entity e, ecs::Entity ancestor) {
    // The walk starts at the parent, so an entity does not count as lying under itself, and it
    // ends with false once an entity without a parent is reached.
    for (auto p = world().parent(e); p; p = world().parent(*p))
      if (*p == ancestor) return true;
    return false;
  }
  void add_step() {
    auto& props = studio().session().props;
    // The present number of steps is passed on as the position, so a block without steps gets its
    // first at 0 and a later call would add after the existing ones.
    const auto count =
        props.items(tsr_model::props::Owner::element(kSheetCode), tsr_model::props::Collection::Walkthrough).size();
    (void)wt::insert_step(props, kSheetCode, count, wt::VersionRef::inherit()).value();
  }

  ecs::App app;
  ecs::Entity primary, document, holder, area;
};

// Everything that opening should change is first given a value it would not end up with: caret in
// another block, a status text, a zoom and pan, and the spatial view. Otherwise the checks after
// the command could pass without anything having happened.
TEST(CodeAnimationsSheet, OpeningMovesTheEditorPreviewAndTimelineIn) {
  SheetWorld w;
  ASSERT_FALSE(w.area.is_null());
  const ecs::Entity preview = ui_base::single<layout::PreviewArea>(w.world());
  const ecs::Entity timeline = ui_base::single<layout::Timeline>(w.world());
  const auto preview_parent = w.world().parent(preview);
  ASSERT_TRUE(preview_parent);
  w.editor().move_cursor(0, 2, false);
  // If the code block were block 0, the caret would already be in it and the later check that it
  // moved there would prove nothing.
  ASSERT_NE(w.code_block(), 0u);
  w.studio().session().set_status("Something before", true);
  w.stage().zoom = 2.0f;
  w.stage().pan = {30, -10};
  w.playback().spatial_view = true;

  w.send(Command(Command::Kind::CodeAnimations));
  ASSERT_TRUE(w.chrome().code_animations);
  EXPECT_EQ(w.chrome().code_animations->element, kSheetCode);
  ASSERT_TRUE(w.mount().root);
  const ecs::Entity root = *w.mount().root;
  EXPECT_EQ(w.world().get<ui::GlobalZIndex>(root)->value, 941);
  const ecs::Entity dialog = ui_base::single<ca::CodeAnimationsDialog>(w.world());
  EXPECT_TRUE(w.under(dialog, root));
  EXPECT_TRUE(w.under(w.area, root));
  EXPECT_TRUE(w.under(preview, root));
  // While the sheet is open the timeline is a sibling of the preview. When it is closed the
  // timeline is the preview's child, which the closing test checks, so the relation has to be
  // changed in both directions.
  EXPECT_EQ(w.world().parent(timeline), w.world().parent(preview)) << "the timeline follows the preview";
  const auto section = w.world().children(*w.world().parent(preview));
  ASSERT_EQ(section.size(), 3u) << "header, preview, timeline";
  EXPECT_EQ(section[1], preview);
  EXPECT_EQ(section[2], timeline);
  ASSERT_NE(w.world().get<tessarine::editor::host::CodeSource>(w.area), nullptr);
  EXPECT_EQ(w.world().get<tessarine::editor::host::CodeSource>(w.area)->block, w.code_block());
  // Parent and index are what is needed to return the area to the middle of its siblings; the
  // parent alone would not say where among the three it stood.
  EXPECT_EQ(w.mount().editor_index, 1u);
  EXPECT_EQ(w.mount().editor_parent, w.holder);
  EXPECT_EQ(w.mount().preview_parent, *preview_parent);
  const auto forms = ui_base::marked<ca::CodeAnimationsForm>(w.world());
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_TRUE(w.world().has<layout::InspectorForm>(forms.front()));

  // The caret moved into the block; step-editing mode, the view saved and
  // the stage fitted, flat, with builds.
  EXPECT_EQ(w.editor().cursor().block, w.code_block());
  EXPECT_EQ(w.editor().cursor().offset, 0u);
  EXPECT_EQ(w.studio().session().code_editing, kSheetCode);
  EXPECT_TRUE(w.studio().session().editor_focus);
  ASSERT_TRUE(w.chrome().code_animations_view);
  const layout::CodeAnimationsView saved = *w.chrome().code_animations_view;
  // The zoom held 2.0 before opening, so the saved view is not a fitted one. An empty zoom on the
  // stage means fitted, which is what the stage shows further down once the sheet is open.
  EXPECT_FALSE(saved.fit);
  EXPECT_EQ(saved.zoom, 2.0f);
  EXPECT_EQ(saved.pan_x, 30);
  EXPECT_EQ(saved.pan_y, -10);
  EXPECT_TRUE(saved.view_3d);
  // The saved flag is the state from before opening, while the playback itself now has builds
  // enabled. Saving after switching them on would record true and leave builds on after closing.
  EXPECT_FALSE(saved.build_controls);
  EXPECT_FALSE(w.stage().zoom);
  EXPECT_FALSE(w.playback().spatial_view);
  EXPECT_TRUE(w.playback().builds_enabled);
  EXPECT_TRUE(w.held());

  // Opening emptied the status line, and the sheet's status text with it.
  w.step();
  const ecs::Entity feedback = ui_base::single<ca::Feedback>(w.world());
  EXPECT_EQ(w.world().get<ui::Text>(feedback)->text, "");
}

TEST(CodeAnimationsSheet, ACaretAlreadyInTheBlockStaysWithItsSelection) {
  SheetWorld w;
  // The first call places the caret at 2 and the second extends to 6, leaving the anchor at 2. A
  // caret outside the block is moved to offset 0 on opening, so a 6 here shows that this move was
  // skipped.
  w.editor().move_cursor(w.code_block(), 2, false);
  w.editor().move_cursor(w.code_block(), 6, true);
  w.send(Command(Command::Kind::CodeAnimations));
  ASSERT_TRUE(w.chrome().code_animations);
  EXPECT_EQ(w.editor().cursor().offset, 6u);
  ASSERT_TRUE(w.editor().anchor());
  EXPECT_EQ(w.editor().anchor()->offset, 2u);
}

TEST(CodeAnimationsSheet, ClosingPutsEverythingBackAndRestoresTheView) {
  SheetWorld w;
  const ecs::Entity preview = ui_base::single<layout::PreviewArea>(w.world());
  const ecs::Entity timeline = ui_base::single<layout::Timeline>(w.world());
  // Read before opening, because the preview has a different parent while the sheet is up.
  const ecs::Entity preview_parent = *w.world().parent(preview);
  w.stage().zoom = 1.5f;
  w.stage().pan = {12, 4};
  w.send(Command(Command::Kind::CodeAnimations));
  ASSERT_TRUE(w.mount().root);
  const ecs::Entity root = *w.mount().root;
  // Set while the sheet is already open, as is the stage focus below, so closing has to clear
  // state that came about during the sheet's life and not just what opening set.
  w.studio().session().code_connect = std::pair<std::uint64_t, std::uint64_t>{kSheetCode, 7};
  w.stage().focused = true;

  w.send(Command(Command::Kind::CloseCodeAnimations));
  EXPECT_FALSE(w.chrome().code_animations);
  EXPECT_FALSE(w.mount().root);
  // The root is destroyed, yet the area, preview and timeline are found alive at their old places
  // below. They have to leave the root's tree before it is despawned.
  EXPECT_FALSE(w.world().is_alive(root));
  EXPECT_EQ(w.world().children(w.holder)[1], w.area) << "the editor area is back at its place";
  EXPECT_EQ(w.world().get<tessarine::editor::host::CodeSource>(w.area), nullptr);
  EXPECT_EQ(w.world().children(preview_parent).front(), preview);
  EXPECT_EQ(w.world().parent(timeline), preview);
  EXPECT_TRUE(ui_base::marked<ca::CodeAnimationsForm>(w.world()).empty());
  EXPECT_FALSE(w.studio().session().code_editing);
  EXPECT_FALSE(w.studio().session().code_connect);
  EXPECT_FALSE(w.stage().focused);
  // The saved view is used up by restoring it. Were it left behind, a later opening could keep
  // this old view instead of saving the current one.
  EXPECT_FALSE(w.chrome().code_animations_view);
  EXPECT_EQ(w.stage().zoom, 1.5f);
  EXPECT_EQ(w.stage().pan.x, 12);
  EXPECT_EQ(w.stage().pan.y, 4);
  EXPECT_FALSE(w.playback().builds_enabled);
  EXPECT_FALSE(w.held());
}

TEST(CodeAnimationsSheet, AWindowSwitchRemountsWithTheFirstSavedView) {
  SheetWorld w;
  w.stage().zoom = 3.0f;
  w.send(Command(Command::Kind::CodeAnimations));
  ASSERT_TRUE(w.mount().root);
  // Takes the mounted parts down but leaves the chrome's open sheet and saved view alone. That
  // remaining request is why the next frame mounts the sheet again without a new command.
  ca::leave(w.world());
  EXPECT_FALSE(w.mount().root);
  EXPECT_FALSE(w.held());
  EXPECT_TRUE(w.chrome().code_animations) << "the chrome keeps the open sheet";
  EXPECT_EQ(w.world().children(w.holder)[1], w.area);
  EXPECT_EQ(w.world().get<tessarine::editor::host::CodeSource>(w.area), nullptr);
  ASSERT_TRUE(w.chrome().code_animations_view);
  EXPECT_EQ(w.chrome().code_animations_view->zoom, 3.0f);

  // Back in the window: mounted anew, the view the first mount saved kept.
  w.step();
  ASSERT_TRUE(w.mount().root);
  EXPECT_TRUE(w.held());
  ASSERT_TRUE(w.chrome().code_animations_view);
  // Saving again at the second mount could have replaced this with the fitted view of the sheet;
  // zoom 3 and no fit show that the first saved view survived.
  EXPECT_FALSE(w.chrome().code_animations_view->fit);
  EXPECT_EQ(w.chrome().code_animations_view->zoom, 3.0f);
  // The dispatcher's close leaves the view for the unmount to restore.
  w.world().write_message(Command(Command::Kind::CloseCodeAnimations));
  w.step();
  EXPECT_FALSE(w.mount().root);
  EXPECT_EQ(w.stage().zoom, 3.0f);
}

// The root is already gone when the selection changes, so the zoom of 2.5 has to come from the
// view kept in the chrome. Restoring must therefore not depend on a sheet still being mounted.
TEST(CodeAnimationsSheet, ASheetLeftAndNoLongerWantedStillRestoresItsView) {
  SheetWorld w;
  w.stage().zoom = 2.5f;
  w.send(Command(Command::Kind::CodeAnimations));
  ASSERT_TRUE(w.mount().root);
  ca::leave(w.world());
  // The selection moved while the window was away.
  w.studio().session().element = 30;
  w.step();
  EXPECT_FALSE(w.chrome().code_animations);
  EXPECT_FALSE(w.mount().root);
  EXPECT_FALSE(w.chrome().code_animations_view);
  EXPECT_EQ(w.stage().zoom, 2.5f) << "the view from before the first mount";
  EXPECT_FALSE(w.studio().session().code_editing);
}

TEST(CodeAnimationsSheet, OpeningIsRefusedWhereItCannotShow) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; each works on
    // the world passed to it.
    void (*set_up)(SheetWorld&);
  };
  const Case cases[] = {
      {"export sheet", [](SheetWorld& w) { w.chrome().set_export_sheet(true); }},
      {"light table", [](SheetWorld& w) { w.chrome().set_light_table(true); }},
      {"no code block", [](SheetWorld& w) { w.studio().session().element = 10; }},
      {"presenting", [](SheetWorld& w) { w.world().insert_resource(tessarine::engine::Presenting{}); }},
  };
  for (const auto& c : cases) {
    // A fresh world for each case, so a refusal cannot be caused by the state an earlier case left
    // behind.
    SheetWorld w;
    c.set_up(w);
    // Gives the blocking state a frame of its own before the command arrives.
    w.step();
    w.send(Command(Command::Kind::CodeAnimations));
    EXPECT_FALSE(w.chrome().code_animations) << c.name;
    EXPECT_FALSE(w.mount().root) << c.name;
    EXPECT_FALSE(w.studio().session().code_editing) << c.name;
  }
  // Already open: a second opening changes nothing.
  SheetWorld w;
  w.send(Command(Command::Kind::CodeAnimations));
  const auto root = w.mount().root;
  ASSERT_TRUE(root);
  auto& chrome = w.chrome();
  auto& studio = w.studio();
  // Calls the function directly, past the dispatcher, to read its result: false means that it did
  // not open.
  EXPECT_FALSE(ca::open(chrome, studio, w.editor(), w.playback()));
  w.step();
  // The same root entity after another frame shows that the sheet was neither closed nor built a
  // second time.
  EXPECT_EQ(w.mount().root, root);
}

TEST(CodeAnimationsSheet, AnotherSelectedElementOrSheetClosesIt) {
  struct Case {
    const char* name;
    void (*change)(SheetWorld&);
  };
  const Case cases[] = {
      {"another element", [](SheetWorld& w) { w.studio().session().element = 30; }},
      {"nothing selected", [](SheetWorld& w) { w.studio().session().element.reset(); }},
      {"the export sheet", [](SheetWorld& w) { w.chrome().set_export_sheet(true); }},
  };
  // The state is changed directly, with no close command sent. One frame must be enough for the
  // sheet to notice, close and return the editor area to index 1.
  for (const auto& c : cases) {
    SheetWorld w;
    w.send(Command(Command::Kind::CodeAnimations));
    ASSERT_TRUE(w.mount().root) << c.name;
    c.change(w);
    w.step();
    EXPECT_FALSE(w.chrome().code_animations) << c.name;
    EXPECT_FALSE(w.mount().root) << c.name;
    EXPECT_EQ(w.world().children(w.holder)[1], w.area) << c.name;
    EXPECT_FALSE(w.studio().session().code_editing) << c.name;
  }
}

// The sheet stays open through three Escapes, each blocked by one cause that is removed before the
// next part. The last Escape, with none of them left, closes it, which also shows that the earlier
// ones were held back and not merely lost.
TEST(CodeAnimationsSheet, EscapeClosesItUnlessSomethingElseTakesIt) {
  SheetWorld w;
  w.send(Command(Command::Kind::CodeAnimations));
  ASSERT_TRUE(w.mount().root);

  // A text field holds the focus: its Escape.
  const ecs::Entity field = w.world().spawn(ui::Node{});
  w.world().init_resource<ui::InputFocus>().set(field);
  w.escape();
  EXPECT_TRUE(w.chrome().code_animations) << "a focused field";
  // A focus left in place would also block the Escapes that follow, and the menu and arrow parts
  // would then pass for the wrong reason.
  w.world().init_resource<ui::InputFocus>().clear();

  // A menu open in the frame before: the Escape that closes it is its own,
  // the next one closes the sheet.
  w.world().resource_mut<tsr_design::popover::PopoverState>()->get().hold("menu", true);
  // This frame runs with the menu's hold in place. The hold is removed only afterwards, so the
  // Escape arrives in a frame where the menu is already gone but was open one frame earlier.
  w.step();
  // Removes just the menu's entry; the sheet's own hold sits in the same state and must stay.
  std::erase(w.world().resource_mut<tsr_design::popover::PopoverState>()->get().holds, std::string_view("menu"));
  w.escape();
  EXPECT_TRUE(w.chrome().code_animations) << "the Escape after a menu";

  // An arrow waiting for its destination: the stage cancels it instead.
  w.studio().session().code_connect = std::pair<std::uint64_t, std::uint64_t>{kSheetCode, 5};
  w.step();
  w.escape();
  EXPECT_TRUE(w.chrome().code_animations) << "a waiting arrow";
  w.studio().session().code_connect.reset();
  // One frame with no arrow waiting, so that the final Escape meets no leftover reason to be
  // ignored.
  w.step();

  w.escape();
  EXPECT_FALSE(w.chrome().code_animations);
  EXPECT_FALSE(w.mount().root);
}

TEST(CodeAnimationsSheet, TheStatusBarAndPreviewButtonsFollowTheSession) {
  SheetWorld w;
  w.send(Command(Command::Kind::CodeAnimations));
  const ecs::Entity feedback = ui_base::single<ca::Feedback>(w.world());
  const auto buttons = ui_base::marked<ca::PlaybackButton>(w.world());
  ASSERT_EQ(buttons.size(), 2u);
  for (ecs::Entity b : buttons) {
    ASSERT_NE(w.world().get<tokens::Disabled>(b), nullptr);
    EXPECT_TRUE(w.world().get<tokens::Disabled>(b)->value) << "no steps";
  }
  struct Case {
    const char* text;
    bool error;
    int tok;
  };
  // The order is deliberate in effect: the error switches the colour token from 15 to 34, and the
  // empty text after it must bring back 15. A colour that was set for errors but not reset would
  // fail on the third case.
  const Case cases[] = {{"Added step 1", false, 15}, {"Select some code first", true, 34}, {"", false, 15}};
  for (const auto& c : cases) {
    w.studio().session().set_status(c.text, c.error);
    w.step();
    EXPECT_EQ(w.world().get<ui::Text>(feedback)->text, c.text);
    EXPECT_EQ(w.world().get<tokens::Fg>(feedback)->tok, tokens::Tok(c.tok)) << c.text;
  }
  w.add_step();
  w.step();
  // These are the button entities collected before the step existed, so the sheet has to update
  // them in place; rebuilding them would leave this list out of date.
  for (ecs::Entity b : buttons) EXPECT_FALSE(w.world().get<tokens::Disabled>(b)->value) << "a step";
}

TEST(CodeAnimationsSheet, EditOpensTheSheetFirstAndDoneClosesIt) {
  {
    SheetWorld w;
    // A single command and a single frame must both open the sheet and put the session into step
    // editing.
    w.send(Command::Walkthrough(CodeCommand::Edit()));
    EXPECT_TRUE(w.chrome().code_animations) << "Edit with the sheet closed";
    EXPECT_TRUE(w.mount().root);
    EXPECT_EQ(w.studio().session().code_editing, kSheetCode);
    w.send(Command::Walkthrough(CodeCommand(CodeCommand::Kind::Done)));
    EXPECT_FALSE(w.chrome().code_animations) << "Done closes the sheet";
    EXPECT_FALSE(w.mount().root);
    EXPECT_FALSE(w.studio().session().code_editing);
    // The sheet's closing already ends step editing. If Done also ran as a walkthrough command,
    // its own status text would show here.
    EXPECT_NE(w.studio().session().status, "Step editing done") << "Done is not run as well";
  }
  {
    // A refused opening drops the Edit.
    SheetWorld w;
    w.chrome().set_export_sheet(true);
    w.step();
    w.send(Command::Walkthrough(CodeCommand::Edit()));
    EXPECT_FALSE(w.chrome().code_animations);
    EXPECT_FALSE(w.studio().session().code_editing);
  }
  {
    // While presenting Edit runs without the sheet.
    SheetWorld w;
    // Added first because the status checked below counts steps: with exactly one it reads
    // "Editing Step 1 of 1".
    w.add_step();
    w.world().insert_resource(tessarine::engine::Presenting{});
    w.send(Command::Walkthrough(CodeCommand::Edit()));
    EXPECT_FALSE(w.chrome().code_animations);
    // Just the beginning is compared, as more text may follow; on failure the whole status is
    // printed.
    EXPECT_TRUE(w.studio().session().status.starts_with("Editing Step 1 of 1")) << w.studio().session().status;
  }
}

}  // namespace
