// The unsaved-changes question and the quit review in one world, without a
// window system: a scripted run asks in the window, and a quit visits every
// unsaved document, front first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui_base.hpp"
#include "ecs/ecs.hpp"
#include "ecs/task.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/document/plugin.hpp"
#include "tessarine/document/review.hpp"
#include "tessarine/document/unsaved.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::document {
namespace {

using tsr_app_commands::command::Command;
using CommandKind = Command::Kind;
namespace session = tsr_document_session::document;
namespace buttons = tsr_design::form::controls::buttons;
using namespace std::chrono_literals;

// Without a path the studio keeps none, which is how a test gets an untitled document; with one,
// only the path is set and no file is read or written here.
state::Studio studio_at(std::optional<std::string> path) {
  auto s = std::move(*state::Studio::create(tsr_model::props::Props{}));
  if (path) s->path = std::filesystem::path(*path);
  return s;
}

session::EditorDocument editor() { return session::EditorDocument{tsr_blocks::Editor::demo(2)}; }

// A scripted run's world: document windows, the design system and the file
// commands, the first document "a.tessarine" in the first window.
struct Rig {
  ecs::App app;
  ecs::Entity d1{}, w1{};
  // A cursor remembers how far it has read, so confirms() and exits() report only what came since
  // their previous call. A second exits() straight after one that returned 1 gives 0.
  ecs::MessageCursor<Command> commands_seen;
  ecs::MessageCursor<ecs::AppExit> exits_seen;

  Rig() {
    ui_base::add_ui(app);
    app.add_plugins(windows::WindowsPlugin{});
    app.add_plugins(DocumentPlugin(true));
    // The document exists and is active before its window is spawned. The window gets no document
    // component here; the step at the end lets the plugins run over both before a test sends
    // anything.
    d1 = world().spawn(editor(), studio_at("/tmp/a.tessarine"));
    (void)session::activate_document(world(), d1);
    w1 = world().spawn(window::Window{}, window::PrimaryWindow{});
    step();
  }
  ecs::World& world() { return app.world(); }
  void step() {
    // Each frame advances the app's clock by exactly 16 ms, however long the update really takes,
    // so frame counts in the tests do not depend on the machine's speed.
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(16ms));
    app.update();
  }
  // Only queues the command: nothing happens until the next step(), and commands sent before the
  // same step share one frame.
  void send(CommandKind kind) { world().write_message(Command(kind)); }
  // Marks the document saved as it is, then changes it.
  void edit(ecs::Entity doc) {
    // The marker takes the current revisions of both the text and the props, so the inserted words
    // are the only difference from the saved state. A failed assertion here leaves only this
    // helper, and the calling test goes on.
    auto& ed = (*world().get_mut<session::EditorDocument>(doc))->editor;
    auto& s = (*world().get_mut<state::Studio>(doc)).get();
    s->saved = tsr_document_session::SavedMarker{ed.revision(), s->props.revision()};
    ed.insert_text("more ");
    ASSERT_TRUE(s.dirty(ed.revision()));
  }
  // The event names the first window, even when a test has brought another one to the front.
  void key(const char* name, window::ButtonState state = window::ButtonState::Pressed) {
    window::KeyboardInput k;
    k.logical_key = window::Key::named(name);
    k.state = state;
    k.window = w1;
    world().write_message(k);
  }
  // Opens a second window with an untitled document and lets it become live.
  std::pair<ecs::Entity, ecs::Entity> open_live() {
    const ecs::Entity w = windows::open_document_window(world(), editor(), studio_at(std::nullopt));
    // Coming forward takes some frames; the limit of six turns a window that never arrives into a
    // failed expectation instead of an endless loop. The helper returns a value, so it cannot use
    // ASSERT.
    for (int i = 0; i < 6 && windows::primary_window(world()) != w; ++i) step();
    EXPECT_EQ(windows::primary_window(world()), w);
    return {world().get<windows::DocumentWindow>(w)->document, w};
  }
  // The entities are copied out, so the list stays usable while later steps spawn or remove
  // sheets. An empty list means that no question is on screen.
  std::vector<ecs::Entity> dialogs() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<UnsavedDialog>>()) out.push_back(e);
    return out;
  }
  // This state follows the window in front: after a change of focus the same call answers for the
  // other window. Ask again after each step instead of keeping what it returned.
  const WindowFiles& live() { return *world().get_resource<WindowFiles>(); }
  // Reads past every new command but keeps just the three answers to the question, in the order
  // they were sent.
  std::vector<CommandKind> confirms() {
    std::vector<CommandKind> out;
    commands_seen.read(*world().messages<Command>(), [&](const Command& c) {
      if (c.kind() == CommandKind::ConfirmSave || c.kind() == CommandKind::ConfirmDiscard ||
          c.kind() == CommandKind::ConfirmCancel)
        out.push_back(c.kind());
    });
    return out;
  }
  std::size_t exits() {
    std::size_t n = 0;
    exits_seen.read(*world().messages<ecs::AppExit>(), [&](const ecs::AppExit&) { ++n; });
    return n;
  }
  // A missing popover resource counts as not held, so the caller needs no check of its own.
  bool held() {
    const auto* p = world().get_resource<tsr_design::popover::PopoverState>();
    return p && p->held(kUnsavedHold);
  }
  // A node without text gives an empty string, which lets a caller join the texts of all children
  // of a button, whatever else is among them.
  std::string text_of(ecs::Entity e) {
    const auto* t = world().get<ui::Text>(e);
    return t ? t->text : std::string();
  }
};

TEST(UnsavedQuestion, ClosingAnEditedDocumentShowsTheSheetWithItsTextsAndButtons) {
  Rig rig;
  rig.send(CommandKind::CloseWindow);
  rig.step();
  EXPECT_TRUE(rig.dialogs().empty()) << "an unchanged document closes without a question";
  EXPECT_EQ(rig.exits(), 0u) << "the close runs in the window lifecycle's next frame";

  // A fresh world, because the first one already has a close under way.
  Rig edited;
  edited.edit(edited.d1);
  edited.send(CommandKind::CloseWindow);
  edited.step();
  const auto dialogs = edited.dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  ASSERT_TRUE(edited.live().pending_request);
  EXPECT_EQ(edited.live().pending_request->kind, FileRequest::CloseWindow);
  ASSERT_TRUE(edited.live().prompt);
  EXPECT_EQ(edited.live().prompt->kind, Prompt::Kind::Sheet) << "a scripted run asks in the window";
  EXPECT_TRUE(edited.held());

  ecs::World& w = edited.world();
  const ecs::Entity scrim = dialogs.front();
  EXPECT_EQ(w.get<ui::GlobalZIndex>(scrim)->value, 945);
  EXPECT_EQ(w.get<tsr_design::tokens::Bg>(scrim)->tok, tsr_design::tokens::Tok(58));
  // Placed at the top left corner and sized to the full viewport, the scrim covers the whole
  // window and not just the card's surroundings.
  const auto* node = w.get<ui::Node>(scrim);
  EXPECT_EQ(node->position_type, ui::PositionType::Absolute);
  EXPECT_EQ(node->left, ui::Val::px(0));
  EXPECT_EQ(node->top, ui::Val::px(0));
  EXPECT_EQ(node->width, ui::Val::vw(100));
  EXPECT_EQ(node->height, ui::Val::vh(100));

  // From here on nodes are found by their position among the children, so adding or reordering
  // parts of the sheet means changing these indices.
  const auto card = w.children(scrim);
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(w.get<ui::Node>(card[0])->width, ui::Val::px(420));
  EXPECT_EQ(w.get<ui::Node>(card[0])->row_gap, ui::Val::px(8));
  EXPECT_EQ(w.get<ui::Node>(card[0])->padding, ui::UiRect::all(ui::Val::px(20)));
  EXPECT_EQ(w.get<tsr_design::tokens::Bg>(card[0])->tok, tsr_design::tokens::Tok(2));
  EXPECT_EQ(w.get<tsr_design::tokens::BorderTok>(card[0])->tok, tsr_design::tokens::Tok(53));
  EXPECT_EQ(w.get<tsr_design::tokens::ShadowTok>(card[0])->kind, 5);
  const auto parts = w.children(card[0]);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(edited.text_of(parts[0]),
            "Do you want to save the changes made to \u201ca.tessarine\u201d?");
  EXPECT_EQ(w.get<tsr_design::tokens::Fg>(parts[0])->tok, tsr_design::tokens::Tok(14));
  EXPECT_EQ(edited.text_of(parts[1]), "Your changes will be lost if you don\u2019t save them.");
  EXPECT_EQ(w.get<tsr_design::tokens::Fg>(parts[1])->tok, tsr_design::tokens::Tok(15));
  EXPECT_EQ(w.get<ui::Node>(parts[2])->margin.top, ui::Val::px(12));

  // Don't Save, a spacer, Cancel, Save.
  const auto row = w.children(parts[2]);
  ASSERT_EQ(row.size(), 4u);
  // The spacer takes up all the free width, which keeps Don't Save apart from Cancel and Save. It
  // must not be a button itself.
  EXPECT_EQ(w.get<ui::Node>(row[1])->flex_grow, 1.0f);
  EXPECT_EQ(w.get<buttons::FormButton>(row[1]), nullptr);
  struct Button {
    std::size_t at;
    const char* label;
    CommandKind sends;
    tsr_design::form::spec::ButtonStyle style;
  };
  using Style = tsr_design::form::spec::ButtonStyle;
  // The positions are 0, 2 and 3 because the spacer sits at 1. Each button must carry the very
  // command the other tests send directly, so a press and a sent command mean the same answer.
  for (const Button& b :
       {Button{0, "Don\u2019t Save", CommandKind::ConfirmDiscard, Style::Outlined()},
        Button{2, "Cancel", CommandKind::ConfirmCancel, Style::Outlined()},
        Button{3, "Save", CommandKind::ConfirmSave, Style::Filled()}}) {
    const auto* button = w.get<buttons::FormButton>(row[b.at]);
    ASSERT_NE(button, nullptr) << b.label;
    EXPECT_EQ(button->action, tsr_design::action::Action::from(Command(b.sends))) << b.label;
    EXPECT_EQ(button->style, b.style) << b.label;
    std::string label;
    for (ecs::Entity c : w.children(row[b.at])) label += edited.text_of(c);
    EXPECT_EQ(label, b.label);
  }
}

TEST(UnsavedQuestion, EscapeCancelsEnterSavesAndBothInOneFrameCancel) {
  struct Case {
    const char* name;
    std::vector<const char*> keys;
    std::vector<CommandKind> sent;
  };
  // In the third case both keys are pressed before a single step, and the expected list holds one
  // command: the cancel replaces the save, it does not follow it.
  const std::vector<Case> cases = {
      {"Escape", {"Escape"}, {CommandKind::ConfirmCancel}},
      {"Enter", {"Enter"}, {CommandKind::ConfirmSave}},
      {"Enter and Escape", {"Enter", "Escape"}, {CommandKind::ConfirmCancel}},
      {"another key", {"Tab"}, {}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.edit(rig.d1);
    rig.send(CommandKind::CloseWindow);
    rig.step();
    ASSERT_EQ(rig.dialogs().size(), 1u) << c.name;
    (void)rig.confirms();
    // The confirms() call just above moved the cursor past all earlier commands, so the next one
    // returns only what these keys cause.
    for (const char* k : c.keys) rig.key(k);
    // Every case also lets go of Escape. If a release counted as a press, the Enter case would
    // cancel and the Tab case would send something.
    rig.key("Escape", window::ButtonState::Released);
    rig.step();
    EXPECT_EQ(rig.confirms(), c.sent) << c.name;
  }
}

TEST(UnsavedQuestion, TheScrimSwallowsClicksAndSaveOrLoadWaitMeanwhile) {
  Rig rig;
  rig.edit(rig.d1);
  rig.send(CommandKind::CloseWindow);
  rig.step();
  ASSERT_EQ(rig.dialogs().size(), 1u);
  const ecs::Entity scrim = rig.dialogs().front();
  ecs::World& w = rig.world();
  // The scrim has no pass-through picking, and a click on it goes no further.
  const auto* pick = w.get<ui::Pickable>(scrim);
  // A node without the picking component blocks what lies below it by default, so both forms are
  // accepted.
  EXPECT_TRUE(!pick || pick->should_block_lower);
  // The scrim is made a child of this node for a moment because pointer events travel from child
  // to parent. The observer would count a click that the scrim let through.
  const ecs::Entity beneath = w.spawn(ui::Node{});
  int reached = 0;
  w.observe(beneath, [&](ecs::Trigger<ui::Pointer<ui::Click>>&) { ++reached; });
  w.set_parent(scrim, beneath);
  (void)w.trigger_targets(ui::Pointer<ui::Click>{}, scrim);
  EXPECT_EQ(reached, 0);
  // Detached first, so that despawning the helper node cannot take the sheet with it.
  w.remove_parent(scrim);
  (void)w.despawn(beneath);

  // Save and Load of the frame are ignored while the question waits.
  rig.send(CommandKind::Save);
  rig.send(CommandKind::Load);
  rig.step();
  ASSERT_TRUE(rig.live().pending_request);
  EXPECT_EQ(rig.live().pending_request->kind, FileRequest::CloseWindow);
  // The search is tied to position 0, so it gives 0 only when the status starts with "Saved"; any
  // other result means that no save was reported.
  EXPECT_NE((*w.get<state::Studio>(rig.d1))->status.rfind("Saved", 0), 0u);
  EXPECT_FALSE(w.get<DocumentFiles>(rig.d1)->dialog);

  // Cancel removes the question the frame after its command is carried out.
  rig.send(CommandKind::ConfirmCancel);
  rig.step();
  EXPECT_FALSE(rig.live().pending_request);
  EXPECT_TRUE(rig.dialogs().empty());
  EXPECT_FALSE(rig.held());
  // A close takes effect a frame after its command, so one more frame is needed to show that the
  // cancelled one does not come through late.
  rig.step();
  EXPECT_EQ(rig.exits(), 0u);
  EXPECT_TRUE(windows::is_document_window(w, rig.w1));

  // Don't Save closes the window, the last one: the run ends.
  rig.send(CommandKind::CloseWindow);
  rig.step();
  ASSERT_EQ(rig.dialogs().size(), 1u);
  rig.send(CommandKind::ConfirmDiscard);
  // The answer, the close and the end of the run need not fall in one frame. More than one exit
  // message may gather over these frames, hence the check for at least one.
  for (int i = 0; i < 3; ++i) rig.step();
  EXPECT_GE(rig.exits(), 1u);
  EXPECT_FALSE(windows::is_document_window(w, rig.w1));
}

TEST(UnsavedQuestion, ASheetClosesWhenItsWindowIsLeftAndReturnsWithIt) {
  Rig rig;
  // The first document is edited too, although no close is asked of it: unsaved changes alone must
  // not bring up a sheet when its window comes forward.
  rig.edit(rig.d1);
  const auto [d2, w2] = rig.open_live();
  rig.edit(d2);
  rig.send(CommandKind::CloseWindow);
  rig.step();
  ASSERT_EQ(rig.dialogs().size(), 1u);
  windows::focus(rig.world(), rig.w1);
  rig.step();
  rig.step();
  ASSERT_EQ(windows::primary_window(rig.world()), rig.w1);
  EXPECT_TRUE(rig.dialogs().empty()) << "the left window's sheet is closed";
  EXPECT_FALSE(rig.live().pending_request) << "the window in front has nothing to ask";
  // The request was put aside with its window, not cancelled, so coming back is enough to show the
  // sheet again without a new command.
  windows::focus(rig.world(), w2);
  rig.step();
  rig.step();
  rig.step();
  ASSERT_EQ(windows::primary_window(rig.world()), w2);
  EXPECT_EQ(rig.dialogs().size(), 1u) << "the question is asked again on return";
}

// A quit reviews the unsaved documents: the active one first, then the
// others as their windows come forward.
TEST(QuitReviewFlow, TwoUnsavedDocumentsAreAskedFrontFirstAndCancelKeepsRunning) {
  for (const bool cancel_second : {true, false}) {
    SCOPED_TRACE(cancel_second ? "cancel on the second" : "don't save both");
    Rig rig;
    rig.edit(rig.d1);
    // The second window is now the active one, so its document leads the review although the first
    // was edited earlier.
    const auto [d2, w2] = rig.open_live();
    rig.edit(d2);
    rig.send(CommandKind::Quit);
    rig.step();
    const auto& review = rig.world().get_resource<Files>()->quit_review;
    ASSERT_TRUE(review.active);
    EXPECT_EQ(review.documents, (std::vector<ecs::Entity>{d2, rig.d1}));
    EXPECT_EQ(review.current, d2);
    ASSERT_TRUE(rig.live().pending_request);
    EXPECT_EQ(rig.live().pending_request->kind, FileRequest::Quit);
    EXPECT_EQ(rig.dialogs().size(), 1u);

    rig.send(CommandKind::ConfirmDiscard);
    // The answer for the first question moves the review on by bringing the next window forward.
    // The new question may come a little after the focus, so the two waits are separate and both
    // are bounded.
    for (int i = 0; i < 6 && windows::primary_window(rig.world()) != rig.w1; ++i) rig.step();
    ASSERT_EQ(windows::primary_window(rig.world()), rig.w1)
        << "the review brings the other window forward";
    for (int i = 0; i < 2 && !rig.live().pending_request; ++i) rig.step();
    ASSERT_TRUE(rig.live().pending_request);
    EXPECT_EQ(rig.live().pending_request->kind, FileRequest::Quit);
    EXPECT_EQ(rig.world().get_resource<Files>()->quit_review.current, rig.d1);
    // One answer of two must not end the run.
    EXPECT_EQ(rig.exits(), 0u);

    rig.send(cancel_second ? CommandKind::ConfirmCancel : CommandKind::ConfirmDiscard);
    rig.step();
    rig.step();
    EXPECT_FALSE(rig.world().get_resource<Files>()->quit_review.active);
    // Cancelling at the last question stops the whole quit, even though the earlier document was
    // already answered with Don't Save.
    EXPECT_EQ(rig.exits(), cancel_second ? 0u : 1u);
    EXPECT_EQ(windows::document_windows(rig.world()).size(), 2u)
        << "a quit closes no window itself";
  }
}

TEST(QuitReviewFlow, NothingUnsavedQuitsInThatFrame) {
  Rig rig;
  (void)rig.open_live();
  rig.send(CommandKind::Quit);
  rig.step();
  // One step is enough here, unlike a window close, which waits for the following frame.
  EXPECT_EQ(rig.exits(), 1u);
  EXPECT_FALSE(rig.world().get_resource<Files>()->quit_review.active);
  EXPECT_TRUE(rig.dialogs().empty());
}

TEST(QuitReviewFlow, ADocumentAlreadySavingIsNotAskedAndAFailedSaveStopsTheQuit) {
  Rig rig;
  rig.edit(rig.d1);
  // The job holds its own share of the flag, so the flag outlives whichever side finishes first.
  auto release = std::make_shared<std::atomic<bool>>(false);
  {
    auto jobs = rig.world().get_mut<DocumentFiles>(rig.d1);
    ASSERT_TRUE(jobs);
    PendingSave save;
    save.baseline.session = (*rig.world().get<state::Studio>(rig.d1))->id.value;
    // The save is put in place by hand: it stays unfinished until the flag is set and then fails,
    // so the quit is certain to arrive while it is running.
    save.job = ecs::io_task_pool().spawn([release]() -> SaveResult {
      while (!release->load()) std::this_thread::sleep_for(1ms);
      return std::unexpected(std::string("the disk is full"));
    });
    jobs->get().save = std::move(save);
  }
  rig.send(CommandKind::Quit);
  rig.step();
  // The quit is hung on the running save as its follow-up, in place of a question about the same
  // changes.
  const auto* jobs = rig.world().get<DocumentFiles>(rig.d1);
  ASSERT_TRUE(jobs->save);
  ASSERT_TRUE(jobs->save->follow_up);
  EXPECT_EQ(jobs->save->follow_up->kind, FileRequest::Quit) << "the quit waits for the save";
  EXPECT_FALSE(rig.live().pending_request);
  EXPECT_TRUE(rig.dialogs().empty());

  release->store(true);
  // The job ends on a real thread, which the manual clock does not drive, so the loop really
  // sleeps: up to 500 rounds of at least 2 ms, a second or more in all.
  for (int i = 0; i < 500 && rig.world().get<DocumentFiles>(rig.d1)->save; ++i) {
    rig.step();
    std::this_thread::sleep_for(2ms);
  }
  // One further frame, in which a quit that wrongly followed the failed save would show itself.
  rig.step();
  EXPECT_FALSE(rig.world().get<DocumentFiles>(rig.d1)->save);
  EXPECT_FALSE(rig.world().get_resource<Files>()->quit_review.active);
  EXPECT_EQ(rig.exits(), 0u) << "no quit over a save that did not happen";
}

TEST(FileCommands, InsertingAModelAsksForAFileAndRefusesAnotherGltf) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "tsr-files-question-model";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "scene.gltf") << "{}"; }
  Rig rig;
  // The answer is stored before the command runs, since a scripted run has no dialog to wait in.
  // An empty answer list afterwards shows that it was used up.
  rig.world().get_resource<Files>()->answer(platform::Ask::Model, dir / "scene.gltf");
  rig.world().write_message(Command::Insert(tsr_app_commands::command::InsertKind::Model));
  rig.step();
  const auto& studio = *rig.world().get<state::Studio>(rig.d1);
  EXPECT_EQ(studio->status, "scene.gltf is not a binary glTF file (.glb)");
  EXPECT_TRUE(studio->status_error);
  EXPECT_TRUE(rig.world().get_resource<Files>()->answers.empty())
      << "the model dialog took its answer";
  std::filesystem::remove_all(dir);
}

TEST(QuitReviewOrder, TheActiveDocumentFirstThenActivationOrderAndOnlyThoseThatNeedSaving) {
  const ecs::Entity a{1, 0}, b{2, 0}, c{3, 0}, d{4, 0};
  const ecs::Entity wa{11, 0}, wb{12, 0}, wc{13, 0};
  // Each entry gives the document, whether it needs saving, whether it is active, its window and
  // its place in activation order. The active c leads despite its place 1, then b with 0 comes
  // before a with 2, and d needs no saving and drops out.
  const std::vector<ReviewEntry> entries = {
      {a, true, false, wa, 2},
      {b, true, false, wb, 0},
      {c, true, true, wc, 1},
      {d, false, false, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(review_order(entries, std::nullopt), (std::vector<ecs::Entity>{c, b, a}));
  // Limited to two windows, the review leaves out c, and activation order still decides: b before
  // a, although wa is listed first.
  EXPECT_EQ(review_order(entries, std::vector<ecs::Entity>{wa, wb}),
            (std::vector<ecs::Entity>{b, a}));

  QuitReview review;
  (void)start_review(review, QuitAsk::Command, std::nullopt, entries);
  EXPECT_TRUE(review.active);
  EXPECT_EQ(review.front(), c);
  // A system quit joining a quit waits for its end; one joining a tab close
  // is refused.
  EXPECT_FALSE(start_review(review, QuitAsk::System, std::nullopt, entries).refuse_system);
  EXPECT_TRUE(review.for_system);
  // A review without a quit request but with a list of windows is a tab close.
  QuitReview tabs;
  (void)start_review(tabs, std::nullopt, std::vector<ecs::Entity>{wa, wb}, entries);
  EXPECT_TRUE(start_review(tabs, QuitAsk::System, std::nullopt, entries).refuse_system);
  EXPECT_FALSE(tabs.for_system);
  tabs.done(b);
  tabs.done(a);
  const auto end = end_review(tabs, false);
  ASSERT_TRUE(end);
  // What is closed are the windows, in the order the request listed them, not in the order their
  // documents were reviewed. The refused system quit left no trace, so the run goes on.
  EXPECT_EQ(end->close, (std::vector<ecs::Entity>{wa, wb}));
  EXPECT_FALSE(end->exit);
  EXPECT_FALSE(tabs.active);
}

}  // namespace
}  // namespace tessarine::document
