// The shell in a headless world: the tree, the panel layout as the window
// narrows and widens, the three dividers, the chrome's texts and states,
// the appearance and hiding the shell while a presentation runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "shell_app.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/chrome.hpp"
#include "tessarine/layout/panel.hpp"
#include "tessarine/preview/playback.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"

namespace {

using namespace tessarine::layout;
using shell_test::ShellApp;
namespace tokens = tsr_design::tokens;

// Gives the text of the first label of this kind. The two bracketed answers tell a label without a
// text node from no label at all, so a failed comparison shows which step broke.
std::string text_of(ShellApp& a, LblKind kind) {
  for (const auto& [e, l] : a.world().query<ecs::Entity, const Lbl>()) {
    if (l.kind == kind) {
      const auto* t = a.world().get<ui::Text>(e);
      return t ? t->text : "<no text>";
    }
  }
  return "<no label>";
}

// Takes the anchor's first child, which receives the pointer events of the navigator edge and the
// inspector divider. The anchor must have a child. The preview divider is driven through its own
// entity instead.
ecs::Entity hit_area(ShellApp& a, ecs::Entity anchor) { return a.world().children(anchor).front(); }

// Wraps the event in a pointer message aimed at one entity and triggers its observers at once, so
// a test can read the chrome right after the call without stepping a frame. `at` is the position
// in the primary window and matters where a test places the pointer.
template <class E>
void pointer(ShellApp& a, ecs::Entity target, E event, ui::Vec2 at = {}) {
  ui::Pointer<E> p;
  p.pointer_location = ui::Location{a.primary, at};
  p.hit = target;
  p.event = event;
  (void)a.world().trigger_targets(p, target);
}

// Counts the marker components instead of walking the tree: a part built twice shows up as 2 and a
// part left out as 0.
TEST(Shell, BuildsOneTreeWithItsColumns) {
  ShellApp a;
  EXPECT_EQ(a.marked<ShellRoot>().size(), 1u);
  for (std::size_t n : {a.marked<NavColumn>().size(), a.marked<WorkArea>().size(),
                        a.marked<EditorWorkspace>().size(), a.marked<StageColumn>().size(),
                        a.marked<EditorColumn>().size(), a.marked<InspectorDock>().size(),
                        a.marked<PreviewDivider>().size(), a.marked<InspectorDivider>().size(),
                        a.marked<NavigatorEdge>().size(), a.marked<status::StatusBar>().size(),
                        a.marked<toolbar::ToolbarLeading>().size(), a.marked<PreviewArea>().size(),
                        a.marked<SlideFrame>().size()}) {
    EXPECT_EQ(n, 1u);
  }
  EXPECT_EQ(a.marked<StageControls>().size(), 4u) << "four pills";
  const ecs::Entity root = a.single<ShellRoot>();
  EXPECT_EQ(a.world().get<tokens::Bg>(root)->tok, tokens::Tok(2));
  EXPECT_EQ(a.node(a.single<NavColumn>()).width, ui::Val::px(176));
  EXPECT_EQ(a.node(a.single<status::StatusBar>()).display, ui::Display::None)
      << "the status bar starts hidden";
  EXPECT_EQ(a.node(a.single<toolbar::ToolbarLeading>()).padding.left, ui::Val::px(12));
  // A further frame must not build the panels again, so the four pills are still four.
  a.step();
  EXPECT_EQ(a.marked<StageControls>().size(), 4u) << "a column gets one panel";
}

// Walks one window through widths in order. Each check depends on the state the previous width
// left, so the steps can't be swapped freely.
TEST(Shell, TheNavigatorFollowsTheWindowUntilTheUserChooses) {
  ShellApp a(1280);
  EXPECT_TRUE(a.chrome().navigator);
  a.set_width(1000);
  a.step();
  EXPECT_FALSE(a.chrome().navigator) << "below 1240 the navigator closes";
  // An empty fallback turns "nothing to describe" into a failed comparison instead of a read of an
  // empty optional.
  EXPECT_EQ(describe_kept(a.chrome()).value_or(""), "navigator closed");
  EXPECT_EQ(a.node(a.single<NavColumn>()).display, ui::Display::None);
  EXPECT_EQ(a.node(a.single<NavigatorEdge>()).display, ui::Display::None);
  // One pixel under the 1240 bound, reached from the closed side: widening from 1000 is not enough
  // by itself to open the navigator.
  a.set_width(1239);
  a.step();
  EXPECT_FALSE(a.chrome().navigator);
  a.set_width(1280);
  a.step();
  EXPECT_TRUE(a.chrome().navigator) << "at 1280 it opens again";
  EXPECT_EQ(a.node(a.single<NavColumn>()).display, ui::Display::Flex);
  // Once the choice holds a value, the width rule no longer decides whether the navigator is open.
  // The same 1000 px that closed it above now leaves it open.
  a.chrome().navigator_choice = true;
  a.set_width(1000);
  a.step();
  EXPECT_TRUE(a.chrome().navigator) << "a choice outweighs the width";
  // The choice keeps the navigator open but not at its full width: it is 132 px here, the same
  // figure an edge drag is stopped at.
  EXPECT_EQ(a.node(a.single<NavColumn>()).width, ui::Val::px(132));
}

// Checks the sizes the panel layout writes, then that it leaves the nodes untouched while nothing
// changes, then the layout with the preview hidden.
TEST(Shell, PanelLayoutWritesOnlyWhatChanged) {
  ShellApp a(1600);
  // The laid-out size is given by hand. 359 px of height holds both minimum heights asked for
  // below, 190 + 160 = 350, with 9 px over.
  a.lay_out(a.single<EditorWorkspace>(), 700, 359);
  a.step();
  const ecs::Entity stage = a.single<StageColumn>();
  const ecs::Entity editor = a.single<EditorColumn>();
  EXPECT_EQ(a.node(stage).min_height, ui::Val::px(190));
  EXPECT_EQ(a.node(editor).min_height, ui::Val::px(160));
  // The two grow factors are the preview split and its remainder, 0.52 + 0.48 = 1, so the columns
  // share the height in that proportion.
  EXPECT_FLOAT_EQ(a.node(stage).flex_grow, 0.52f);
  EXPECT_FLOAT_EQ(a.node(editor).flex_grow, 0.48f);
  EXPECT_EQ(a.node(a.single<InspectorDock>()).min_width, ui::Val::px(561));
  EXPECT_EQ(a.node(a.single<EditorWorkspace>()).min_width, ui::Val::px(380));

  // The change tick shows whether the layout wrote to the node at all, which comparing values
  // could not: rewriting an equal value would pass a value check.
  const auto changed_at = a.world().component_ticks<ui::Node>(stage)->changed;
  a.step();
  a.step();
  EXPECT_EQ(a.world().component_ticks<ui::Node>(stage)->changed, changed_at)
      << "a steady window marks nothing";

  // One pixel less height, a hidden preview and a visible status bar all reach the same frame, so
  // the checks below see their joint result.
  a.lay_out(a.single<EditorWorkspace>(), 700, 358);
  a.chrome().preview = false;
  a.chrome().status_bar = true;
  a.step();
  EXPECT_EQ(a.node(stage).display, ui::Display::None);
  EXPECT_EQ(a.node(a.single<PreviewDivider>()).display, ui::Display::None);
  // With the preview gone the editor takes the whole height: its factor goes from 0.48 to 1 and
  // its minimum height drops to 0.
  EXPECT_FLOAT_EQ(a.node(editor).flex_grow, 1);
  EXPECT_EQ(a.node(editor).min_height, ui::Val::px(0));
  EXPECT_EQ(a.node(a.single<status::StatusBar>()).display, ui::Display::Flex);
}

// A hidden status bar comes up for an error until the user's next key or
// click after it, and stays up while the current slide has issues.
TEST(Shell, AHiddenStatusBarShowsAnErrorUntilTheUserActsAndTheSlidesIssues) {
  ShellApp a;
  // The rows below write the deck's issues into this resource, so it has to exist before the first
  // of them runs.
  a.world().insert_resource(tessarine::engine::Engine());
  ASSERT_FALSE(a.chrome().status_bar);
  enum class Do { Nothing, Error, OtherError, Plain, Key, Click, ErrorAndKey, Issue, NoIssue, ShowBar, HideBar };
  // One row is one frame: the action is applied first, the world steps once, then the bar is
  // compared with `shown`.
  struct Frame {
    Do action;
    bool shown;
    const char* why;
  };
  // All rows run in one world and in this order, so each starts from what the rows before it left.
  // The row without the issue, for instance, expects a hidden bar because a plain status has by
  // then replaced the last error.
  const Frame frames[] = {
      {Do::Nothing, false, "hidden by default"},
      {Do::Error, true, "an error comes up"},
      {Do::Nothing, true, "and stays"},
      {Do::Key, false, "a key press puts it away"},
      {Do::Nothing, false, "the same error stays away"},
      {Do::OtherError, true, "another error comes up"},
      {Do::Click, false, "a click puts it away"},
      {Do::ErrorAndKey, true, "the key press that caused an error does not count"},
      {Do::Nothing, true, "so it stays"},
      {Do::Plain, false, "a plain status does not bring the bar up"},
      {Do::Issue, true, "the current slide has an issue"},
      {Do::Key, true, "which a key press does not put away"},
      {Do::NoIssue, false, "the issue is gone"},
      {Do::ShowBar, true, "the user shows the bar"},
      {Do::Click, true, "and it stays"},
      {Do::HideBar, false, "the user hides it again"},
  };
  const ecs::Entity bar = a.single<status::StatusBar>();
  int n = 0;
  for (const auto& f : frames) {
    // Fetched anew for each row instead of keeping a pointer into the world across the frames.
    auto* engine = a.world().get_resource<tessarine::engine::Engine>();
    ASSERT_TRUE(engine);
    // A press and its release in one frame, as the window system sends them.
    const auto key = [&](window::KeyCode code) {
      for (const auto state : {window::ButtonState::Pressed, window::ButtonState::Released})
        a.world().write_message(window::KeyboardInput{code, {}, state, std::nullopt, false, a.primary});
    };
    const auto click = [&] {
      for (const auto state : {window::ButtonState::Pressed, window::ButtonState::Released})
        a.world().write_message(window::MouseButtonInput{window::MouseButton::Left, state, a.primary});
    };
    switch (f.action) {
      case Do::Nothing: break;
      case Do::Error: a.studio()->set_status("Open failed: talk.tessarine: Is a directory", true); break;
      case Do::OtherError: a.studio()->set_status("Save failed: the disk is full", true); break;
      case Do::Plain: a.studio()->set_status("Saved", false); break;
      // Shift alone is enough: a bare modifier counts as the user's next key.
      case Do::Key: key(window::KeyCode::ShiftLeft); break;
      case Do::Click: click(); break;
      case Do::ErrorAndKey:
        // The error and the key press reach the same step. The press must not dismiss an error
        // that appeared with it, or a failure started from the keyboard would vanish before it was
        // seen.
        a.studio()->set_status("Export failed: no file", true);
        key(window::KeyCode::Enter);
        break;
      // The issue is written straight into the engine's list, so no check of the deck has to run.
      // It holds the bar up by itself, as the status at this point is the plain "Saved".
      case Do::Issue: engine->deck_issues = {{std::nullopt, "a picture is missing", 0, 1}}; break;
      case Do::NoIssue: engine->deck_issues.clear(); break;
      case Do::ShowBar: a.chrome().status_bar = true; break;
      case Do::HideBar: a.chrome().status_bar = false; break;
    }
    a.step();
    // The bar is judged by the display of its node, and the message carries the row and the
    // current status, since a failure often stems from an earlier row.
    EXPECT_EQ(a.node(bar).display, f.shown ? ui::Display::Flex : ui::Display::None)
        << "frame " << n << ": " << f.why << " (status \"" << a.studio()->status << "\")";
    ++n;
  }
}

// An export's outcome brings a hidden bar up for as long as it stands on
// the status line; another status, or its expiry, puts the bar away. The
// export jobs (PDF, pictures, movie), a Markdown file and a copy of the
// document each finish by their own road to the same standing.
TEST(Shell, AHiddenStatusBarShowsAFinishedExportWhileItsSentenceStands) {
  using namespace std::chrono_literals;
  using tessarine::document::DialogPurpose;
  using tessarine::platform::Ask;
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tsr-shell-export";
  // Clears what an interrupted earlier run may have left, so the exports start with an empty
  // folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Runs one export to its end through the file controller, as the file
  // commands do with the dialog's answer.
  const auto through_the_controller = [](ShellApp& a, Ask ask, const std::filesystem::path& target,
                                         const DialogPurpose& purpose) {
    // The file controller's state lives only for this call, so the export has to be finished, and
    // its sentence on the status line, by the time `ask` returns.
    tessarine::document::Files files;
    files.scripted = true;
    tessarine::document::DocumentFiles jobs;
    tessarine::document::WindowFiles window_files;
    // The answer is stored before the question is put: `ask` further down then finds the target
    // path waiting and needs no dialog on the screen.
    files.answer(ask, target);
    // Requires the document to carry its export component already, because the result is used
    // without a check. The loop below inserts it before the first frame.
    auto slot = a.world().get_mut<tessarine::export_::DocumentExport>(a.document);
    tessarine::document::Ctx ctx{{},    {},      std::nullopt, a.document, files, jobs, window_files, a.editor(),
                                 a.studio(), nullptr, nullptr, {}, true, false};
    // Points at the component inside the world, not at a copy, so the outcome the controller
    // records is the one the panel layout can see in the next frame.
    ctx.exports = &slot->get();
    ctx.ask(purpose);
    return a.studio()->status;
  };
  struct Kind {
    const char* name;
    // Brings one kind of export to its end. The returned sentence is kept so that a later frame
    // can say exactly the same words again.
    std::function<std::string(ShellApp&)> finish;  // gives the sentence it said
  };
  const Kind kinds[] = {
      {"PDF",
       [](ShellApp& a) {
         const std::string done = "Exported 3 pages to /tmp/talk.pdf";
         // Ends the job without running one. The outcome and the status line are then given the
         // same sentence, because the bar comes up for an outcome while its sentence is what the
         // status line says.
         a.world().get_mut<tessarine::export_::DocumentExport>(a.document)->get().end(
             done, false, true, std::chrono::steady_clock::now());
         a.studio()->set_status(done, false);
         return done;
       }},
      {"Markdown",
       [&](ShellApp& a) {
         return through_the_controller(a, Ask::Export, folder / "talk",
                                       DialogPurpose::of(DialogPurpose::Kind::ExportMarkdown));
       }},
      {"copy",
       [&](ShellApp& a) {
         return through_the_controller(a, Ask::ExportCopy, folder / "copy",
                                       DialogPurpose::of(DialogPurpose::Kind::ExportCopy));
       }},
  };
  enum class Do : std::uint8_t { Nothing, Finish, SayAgain, MoveOn };
  struct Frame {
    Do what;  // before the frame
    std::chrono::milliseconds after;
    std::optional<bool> shown;  // none: not checked
    const char* why;
  };
  // The times add up past the four seconds a plain status lasts. After the frame that brings the
  // sentence up, 3900 ms are still short of the limit, and 200 ms more make 4100 ms and end it.
  // Saying it again then has to show the bar anew, while "Saved" has to hide it although the
  // outcome is still recorded.
  const Frame frames[] = {
      {Do::Nothing, 16ms, false, "nothing stands yet"},
      {Do::Finish, 16ms, true, "the export's sentence comes up"},
      {Do::Nothing, 3900ms, true, "and stays while it stands"},
      // The chrome update empties an expired status after the panel layout.
      {Do::Nothing, 200ms, std::nullopt, "it expires"},
      {Do::Nothing, 16ms, false, "it expired"},
      {Do::SayAgain, 16ms, true, "said again"},
      {Do::MoveOn, 16ms, false, "the status line moved on"},
  };
  for (const auto& kind : kinds) {
    // A fresh world for each kind, so no status or outcome carries over from the kind before.
    ShellApp a;
    a.world().insert(a.document, tessarine::export_::DocumentExport{});
    a.chrome().status_bar = false;
    const ecs::Entity bar = a.single<status::StatusBar>();
    // Lives outside the frame loop, since the frame that repeats the sentence comes several frames
    // after the one that produced it.
    std::string said;
    int n = 0;
    for (const auto& f : frames) {
      switch (f.what) {
        case Do::Nothing: break;
        case Do::Finish: said = kind.finish(a); break;
        case Do::SayAgain: a.studio()->set_status(said, false); break;
        case Do::MoveOn: a.studio()->set_status("Saved", false); break;
      }
      a.step(f.after);
      // Tests whether the row has an expectation, not whether the bar should be shown. An expected
      // `false` still gets in here, and the value itself is read with `*f.shown`.
      if (f.shown) {
        EXPECT_EQ(a.node(bar).display, *f.shown ? ui::Display::Flex : ui::Display::None)
            << kind.name << ", frame " << n << ": " << f.why << " (status \"" << a.studio()->status << "\")";
      }
      ++n;
    }
    // Guards the table itself: an export that failed would also leave a sentence, but not one that
    // starts like this.
    EXPECT_TRUE(said.starts_with("Exported ")) << kind.name << ": " << said;
    EXPECT_EQ(text_of(a, LblKind::Status), "Saved") << kind.name;
  }
  std::filesystem::remove_all(folder);
}

// The edge works from the width at the start of the drag plus the whole distance, and the new
// width is in the chrome before the next frame. The column's node follows with a step.
TEST(Dividers, TheNavigatorEdgeSetsTheWidthAndADoubleClickPutsItBack) {
  ShellApp a(1280);
  const ecs::Entity hit = hit_area(a, a.single<NavigatorEdge>());
  pointer(a, hit, ui::DragStart{});
  // The first pair is the distance since the drag began, the second the move since the last event.
  // 176 + 100 gives the 276 below.
  pointer(a, hit, ui::Drag{ui::PointerButton::Primary, {100, 0}, {100, 0}});
  EXPECT_EQ(a.chrome().navigator_preferred_width, 276);
  // While the drag lasts, a named hold keeps the resize cursor even when the pointer leaves the
  // narrow edge. The end of the drag has to release it, or the cursor would stay.
  const auto* hold = a.world().get_resource<tsr_design::tooltip::CursorOverride>();
  ASSERT_FALSE(hold->holds.empty());
  EXPECT_EQ(hold->holds.back().first, "pane-edge");
  pointer(a, hit, ui::DragEnd{});
  EXPECT_TRUE(a.world().get_resource<tsr_design::tooltip::CursorOverride>()->holds.empty());
  a.step();
  EXPECT_EQ(a.node(a.single<NavColumn>()).width, ui::Val::px(276));

  struct Case {
    float distance;
    float want;
  };
  // The width is kept within 132 to 480 and rounded to whole pixels: 176 + 500 = 676 becomes 480,
  // 176 - 100 = 76 becomes 132, and 176 + 10.5 = 186.5 becomes 187. The secondary button drags
  // this edge too.
  for (const Case c : {Case{500, 480}, Case{-100, 132}, Case{10.5f, 187}}) {
    // Put back before the drag starts, so each distance counts from 176 and not from the result of
    // the case before.
    a.chrome().navigator_preferred_width = 176;
    pointer(a, hit, ui::DragStart{});
    pointer(a, hit, ui::Drag{ui::PointerButton::Secondary, {c.distance, 0}, {}});
    EXPECT_EQ(a.chrome().navigator_preferred_width, c.want) << "by " << c.distance;
  }
  // The 187 comes from the last case above, so a reset to 176 by a single click would be noticed.
  pointer(a, hit, ui::Click{ui::PointerButton::Primary, 1, {}});
  EXPECT_EQ(a.chrome().navigator_preferred_width, 187) << "a single click changes nothing";
  pointer(a, hit, ui::Click{ui::PointerButton::Primary, 2, {}});
  EXPECT_EQ(a.chrome().navigator_preferred_width, 176);
}

// Unlike the navigator edge, this divider turns pixels into a share of the two columns' heights,
// so their laid-out sizes have to be in place before the press.
TEST(Dividers, ThePreviewDividerSharesTheHeight) {
  ShellApp a(1280);
  const ecs::Entity bar = a.single<PreviewDivider>();
  // 520 + 480 = 1000 px makes a pixel worth 0.001 of the split, and 520 matches the default split
  // of 0.52.
  a.lay_out(a.single<StageColumn>(), 700, 520);
  a.lay_out(a.single<EditorColumn>(), 700, 480);
  pointer(a, bar, ui::Press{ui::PointerButton::Primary}, {300, 400});
  // Up by 300 px from the press: (520 - 300) / 1000 = 0.22.
  pointer(a, bar, ui::Drag{ui::PointerButton::Primary, {0, -300}, {}}, {300, 100});
  EXPECT_FLOAT_EQ(a.chrome().preview_split, 0.22f);
  // 520 + 580 = 1100 would run past the bottom. The editor's 160 px stop the divider at 840, which
  // is 0.84.
  pointer(a, bar, ui::Drag{ui::PointerButton::Primary, {0, 580}, {}}, {300, 980});
  EXPECT_FLOAT_EQ(a.chrome().preview_split, 0.84f) << "the editor keeps 160 px";
  // Back at the height of the press, this drag would give 0.52 if the button were accepted, so the
  // unchanged 0.84 shows that it is ignored.
  pointer(a, bar, ui::Drag{ui::PointerButton::Secondary, {0, 0}, {}}, {300, 400});
  EXPECT_FLOAT_EQ(a.chrome().preview_split, 0.84f) << "a secondary drag does nothing";
  pointer(a, bar, ui::Click{ui::PointerButton::Secondary, 2, {}});
  EXPECT_FLOAT_EQ(a.chrome().preview_split, 0.84f);
  pointer(a, bar, ui::Click{ui::PointerButton::Primary, 2, {}});
  EXPECT_FLOAT_EQ(a.chrome().preview_split, 0.52f);

  // 200 + 150 is exactly 350 px, the two minimum heights together, so there is no room to share
  // out. The drag by -50 would otherwise give 150 / 350, about 0.43.
  a.lay_out(a.single<StageColumn>(), 700, 200);
  a.lay_out(a.single<EditorColumn>(), 700, 150);
  pointer(a, bar, ui::Press{ui::PointerButton::Primary}, {300, 400});
  pointer(a, bar, ui::Drag{ui::PointerButton::Primary, {0, -50}, {}}, {300, 350});
  EXPECT_FLOAT_EQ(a.chrome().preview_split, 0.52f) << "350 px or less: nothing";
}

TEST(Dividers, TheInspectorDividerFollowsEachStep) {
  ShellApp a(1600);
  const ecs::Entity hit = hit_area(a, a.single<InspectorDivider>());
  a.lay_out(a.single<EditorWorkspace>(), 500, 700);
  a.lay_out(a.single<InspectorDock>(), 500, 700);
  // Here the total distance is left empty and only the move since the last event is filled in, as
  // this divider adds each step to the laid-out width: (500 - 100) / 1000 = 0.4.
  pointer(a, hit, ui::Drag{ui::PointerButton::Primary, {}, {-100, 0}});
  EXPECT_FLOAT_EQ(a.chrome().inspector_split, 0.4f);
  // No layout ran since the last drag, so the widths are still 500 and 500. A step of 400 would
  // leave the dock 100 px, and its 320 px hold the split at 680 / 1000.
  pointer(a, hit, ui::Drag{ui::PointerButton::Primary, {}, {400, 0}});
  EXPECT_FLOAT_EQ(a.chrome().inspector_split, 0.68f) << "the dock keeps 320 px";
  // Too narrow for the dock's 320 px: they would leave 60 of 380, about 0.16, and the split ends
  // at its lower bound of 0.2 instead.
  a.lay_out(a.single<EditorWorkspace>(), 190, 700);
  a.lay_out(a.single<InspectorDock>(), 190, 700);
  pointer(a, hit, ui::Drag{ui::PointerButton::Primary, {}, {100, 0}});
  EXPECT_FLOAT_EQ(a.chrome().inspector_split, 0.2f) << "380 px in all: always a fifth";
  // A double click resets this divider with the secondary button too, which the preview divider
  // refuses.
  pointer(a, hit, ui::Click{ui::PointerButton::Secondary, 2, {}});
  EXPECT_FLOAT_EQ(a.chrome().inspector_split, 0.5f);
}

TEST(ChromeUpdate, LabelsFollowTheSession) {
  ShellApp a(1600, 7);
  a.step();
  EXPECT_EQ(text_of(a, LblKind::Position), "Slide 1 of 7");
  a.studio()->path = "/tmp/" + std::string(45, 't') + ".tessarine";
  // The marker pairs the editor's revision with that of the properties. The label says "Saved"
  // while both match the session, so taking the current values stands for a save without writing a
  // file.
  a.studio()->saved = tsr_document_session::SavedMarker{
      a.world().get<tsr_document_session::document::EditorDocument>(a.document)->editor.revision(),
      a.studio()->props.revision()};
  a.step();
  EXPECT_EQ(text_of(a, LblKind::SaveState), "Saved");
  // Asks the chrome's text function directly instead of reading a label. The two pointers must be
  // set before `prepare()`, and both have to outlive the context.
  chrome::Ctx ctx;
  ctx.studio = &a.studio();
  ctx.chrome = &a.chrome();
  ctx.prepare();
  // The title is the file name without folder and extension, cut to 39 characters plus the
  // ellipsis, 40 in all.
  EXPECT_EQ(ctx.text(LblKind::Title, false), std::string(39, 't') + "\xE2\x80\xA6")
      << "a 45-character title";
  // One marker revision that is off is enough for "Edited", even though the editor's text still
  // matches.
  a.studio()->saved->props_revision += 1;
  a.step();
  EXPECT_EQ(text_of(a, LblKind::SaveState), "Edited");
  // Without a laid-out preview area the preview layout leaves the scale alone.
  a.stage().zoom = 0.5f;
  a.stage().scale = 0.5f;
  a.step();
  EXPECT_EQ(text_of(a, LblKind::Zoom), "50 %");
  EXPECT_EQ(text_of(a, LblKind::Issues), "0 issues");
  EXPECT_EQ(text_of(a, LblKind::Builds), "0 builds");
}

// The summary's totals walk the whole deck: they are kept while it stands
// still and counted again once it moves.
TEST(ChromeUpdate, TheSummaryCountsTheDeckAgainOnceItChanges) {
  ShellApp a;
  chrome::Ctx ctx;
  ctx.studio = &a.studio();
  ctx.chrome = &a.chrome();
  ctx.prepare();
  // The same context answers each time and is not prepared again in between, so a total kept too
  // long would show up here. Comparing the end leaves the text before the totals open.
  const auto summary = [&] { return ctx.text(LblKind::Summary, false); };
  EXPECT_TRUE(summary().ends_with("7 slides \xC2\xB7 0 elements \xC2\xB7 0 builds")) << summary();
  // The number of slides stays at 7, so the raised revision on the next line is what tells that
  // the totals have to be counted again.
  a.studio()->deck.slides[0].elements.emplace_back();
  a.studio()->derived_revision += 1;
  EXPECT_TRUE(summary().ends_with("7 slides \xC2\xB7 1 elements \xC2\xB7 0 builds")) << summary();
  // No revision is raised this time, yet the smaller deck must be noticed. The element sits on the
  // first slide, so its count stays 1.
  a.studio()->deck.slides.pop_back();
  EXPECT_TRUE(summary().ends_with("6 slides \xC2\xB7 1 elements \xC2\xB7 0 builds")) << summary();
}

TEST(ChromeUpdate, TheIssueCountIsTheEnginesForTheCurrentSlide) {
  ShellApp a;
  a.world().insert_resource(tessarine::engine::Engine());
  a.step();
  EXPECT_EQ(text_of(a, LblKind::Issues), "0 issues");
  auto* engine = a.world().get_resource<tessarine::engine::Engine>();
  ASSERT_NE(engine, nullptr);
  engine->deck_issues = {{std::nullopt, "a picture is missing", 0, 1}, {std::nullopt, "a font is missing", 1, 2}};
  a.step();
  EXPECT_EQ(text_of(a, LblKind::Issues), "2 issues");
  // Down to one issue, which also changes the wording to the singular.
  engine->deck_issues.pop_back();
  a.step();
  EXPECT_EQ(text_of(a, LblKind::Issues), "1 issue");
}

// The animated background is offered where a background moves: in the 3D
// view of a spatial deck, or on a slide with a procedural background.
TEST(ChromeUpdate, BackgroundAndThreeDButtonsFollowThePreview) {
  ShellApp a;
  a.step();
  chrome::Ctx ctx;
  ctx.studio = &a.studio();
  ctx.chrome = &a.chrome();
  ctx.prepare();
  // Read the rows as a rule: the background button is enabled when the 3D view or a procedural
  // background is on, and selected when it is enabled and the animation is on as well. In the
  // third row it can therefore be pressed but is not lit.
  const struct {
    bool view_3d, procedural, animate;
    std::pair<bool, bool> background;  // (selected, disabled)
    std::pair<bool, bool> view;
  } cases[] = {
      {false, false, true, {false, true}, {false, true}},
      {true, false, true, {true, false}, {true, false}},
      {true, false, false, {false, false}, {true, false}},
      {false, true, true, {true, false}, {false, true}},
      {false, true, false, {false, false}, {false, true}},
  };
  for (const auto& c : cases) {
    // These fields are set by hand after `prepare()`, so the buttons can be asked without building
    // a deck for each combination.
    ctx.spatial = c.view_3d;
    ctx.view_3d = c.view_3d;
    ctx.procedural = c.procedural;
    ctx.animate_background = c.animate;
    EXPECT_EQ(ctx.button(Btn::of(BtnKind::AnimatedBackground)), c.background) << c.view_3d << c.procedural << c.animate;
    EXPECT_EQ(ctx.button(Btn::of(BtnKind::View3d)), c.view) << c.view_3d;
  }
  // The project's animated background needs its 3D scene, or a procedural slide.
  ctx.spatial = false;
  ctx.procedural = true;
  // The second value of the pair is the disabled state; whether the button is selected is not
  // compared here.
  EXPECT_FALSE(ctx.button(Btn::of(BtnKind::ProjectBackground)).second);
  ctx.procedural = false;
  EXPECT_TRUE(ctx.button(Btn::of(BtnKind::ProjectBackground)).second);
}

// The status bar's vim pill and hint come from the active editor view.
TEST(ChromeUpdate, TheVimPillAndTheHintFollowTheActiveView) {
  ShellApp a;
  auto& editor = a.world().get_mut<tsr_document_session::document::EditorDocument>(a.document)->get().editor;
  tsr_editor_ui::EditorVim vim;
  // Vim mode is switched on before the component moves into the world, so the view has its mode
  // from the first frame.
  vim.adapter.set_enabled(editor, true);
  const ecs::Entity view = a.world().spawn(std::move(vim), tsr_editor_ui::EditorHost{},
                                           tsr_editor_ui::EditorStatus{"Press Escape to leave the table"});
  // The status bar finds its view through this resource. Without it the spawned view would not
  // count as the active one.
  a.world().insert_resource(tessarine::editor::host::ActiveEditor{view});
  const auto pill = [&] {
    for (const auto& [e, p] : a.world().query<ecs::Entity, const VimPill>()) return a.world().get<tokens::Bg>(e)->tok;
    // The fallback token 0 matches no expected colour below, so a world without a pill fails the
    // comparison.
    return tokens::Tok(0);
  };
  const auto label = [&] {
    for (const auto& [e, l] : a.world().query<ecs::Entity, const Lbl>())
      if (l.kind == LblKind::VimMode) return a.world().get<tokens::Fg>(e)->tok;
    return tokens::Tok(0);
  };
  a.step();
  EXPECT_EQ(text_of(a, LblKind::VimMode), "NORMAL");
  EXPECT_EQ(text_of(a, LblKind::Status), "Press Escape to leave the table");
  EXPECT_EQ(pill(), tokens::Tok(5)) << "a view that takes no keys is neutral";
  EXPECT_EQ(label(), tokens::Tok(16));

  // With the same mode and the same pill, taking input changes only the label's colour, from token
  // 16 to 14.
  a.world().get_mut<tsr_editor_ui::EditorHost>(view)->get().accepts_input = true;
  const struct {
    const char* key;
    const char* mode;
    tokens::Tok pill, label;
  } cases[] = {
      {"i", "INSERT", 43, 42}, {"Escape", "NORMAL", 5, 14}, {"v", "VISUAL", 45, 44},
      {"Escape", "NORMAL", 5, 14}, {"R", "REPLACE", 38, 34},
  };
  for (const auto& c : cases) {
    // The adapter belongs to the view and the text to the document, two separate entities, so both
    // are fetched again for each key. The key goes straight to the adapter, past the window's
    // input.
    auto& vim_of = a.world().get_mut<tsr_editor_ui::EditorVim>(view)->get();
    vim_of.adapter.handle(a.world().get_mut<tsr_document_session::document::EditorDocument>(a.document)->get().editor,
                          c.key);
    a.step();
    EXPECT_EQ(text_of(a, LblKind::VimMode), c.mode) << c.key;
    EXPECT_EQ(pill(), c.pill) << c.mode;
    EXPECT_EQ(label(), c.label) << c.mode;
  }
  // The session's own status wins over the hint.
  a.studio()->set_status("Saved", false);
  a.step();
  EXPECT_EQ(text_of(a, LblKind::Status), "Saved");
}

TEST(ChromeUpdate, APlainStatusGoesAfterFourSecondsOfAppTimeAndAnErrorStays) {
  using namespace std::chrono_literals;
  ShellApp a;
  // Set long ago by the wall clock (slow first frames): it still shows for
  // four seconds of frames from the first that has it.
  a.studio()->set_status("Saved a copy", false);
  // Sixty seconds back on the wall clock. If the age were taken from this time, the status would
  // be gone in the first frame.
  a.studio()->status_at = std::chrono::steady_clock::now() - 60s;
  a.step();
  EXPECT_EQ(text_of(a, LblKind::Status), "Saved a copy");
  a.step(3900ms);
  EXPECT_EQ(text_of(a, LblKind::Status), "Saved a copy");
  // A new status starts its own four seconds.
  a.studio()->set_status("Saved", false);
  a.step();
  // 3900 ms after the frame that first had it the text still stands. The 200 ms below bring it to
  // 4100 ms and clear it.
  a.step(3900ms);
  EXPECT_EQ(text_of(a, LblKind::Status), "Saved");
  a.step(200ms);
  EXPECT_EQ(text_of(a, LblKind::Status), "");
  // Expiry removes the time along with the text, so no stale start is left for a later status.
  EXPECT_FALSE(a.studio()->status_at);

  a.studio()->set_status("Could not save", true);
  a.step();
  a.step(60s);
  EXPECT_EQ(text_of(a, LblKind::Status), "Could not save");
  // An error differs from a plain status in its looks too: the label gets another colour token and
  // the node marked for errors is displayed.
  for (const auto& [e, l] : a.world().query<ecs::Entity, const Lbl>()) {
    if (l.kind == LblKind::Status) {
      EXPECT_EQ(a.world().get<tokens::Fg>(e)->tok, tokens::Tok(34));
    }
  }
  for (const auto& [e, v] : a.world().query<ecs::Entity, const Vis>()) {
    if (v.kind == VisKind::StatusError) {
      EXPECT_EQ(a.world().get<ui::Node>(e)->display, ui::Display::Flex);
    }
  }
}

TEST(ChromeUpdate, ButtonsFollowTheChromeAndTheDeck) {
  ShellApp a(1600, 1);
  // The update looks for the components, not for a place in the shell's tree, so loose entities
  // with just a node and a button are enough to test it.
  const ecs::Entity navigator = a.world().spawn(ui::Node{}, Btn::of(BtnKind::Navigator));
  const ecs::Entity bold = a.world().spawn(ui::Node{}, Btn::send(Command(Command::Kind::Bold)));
  // A glyph takes its colour from the button it names, so it has to follow the navigator button's
  // selection without being its child.
  const ecs::Entity glyph = a.world().spawn(ui::Node{}, GlyphOf{navigator});
  a.step();
  EXPECT_TRUE(a.world().get<tokens::Selected>(navigator)->value);
  EXPECT_EQ(a.world().get<tokens::Fg>(glyph)->tok, tokens::Tok(23));
  EXPECT_FALSE(a.world().get<tokens::Disabled>(bold)->value);
  // The choice is set together with the state. At 1600 px the width rule would otherwise open the
  // navigator again in the next frame.
  a.chrome().navigator_choice = false;
  a.chrome().navigator = false;
  a.chrome().light_table = true;
  a.step();
  EXPECT_FALSE(a.world().get<tokens::Selected>(navigator)->value);
  EXPECT_EQ(a.world().get<tokens::Fg>(glyph)->tok, tokens::Tok(15));
  EXPECT_TRUE(a.world().get<tokens::Disabled>(bold)->value) << "the light table holds Bold";
}

TEST(ChromeUpdate, InlineStyleAndLinkButtonsFollowTheCaret) {
  using K = Command::Kind;
  struct Case {
    const char* name;
    std::size_t from, to;  // the caret moves to `from`, then extends to `to`
    bool bold, code, link_enabled, link_selected;
  };
  // "Hello world": bold "Hello", code "ll", a link over "world".
  const Case cases[] = {
      {"the caret at the block's start", 0, 0, true, false, false, false},
      {"the caret after bold", 5, 5, true, false, false, false},
      {"the caret at the link's start edits that link", 6, 6, false, false, true, true},
      {"the caret inside code", 3, 3, true, true, false, false},
      {"the link selected", 6, 11, false, false, true, true},
      {"more than the link selected, the caret at its end", 4, 11, false, false, true, false},
      {"bold text selected", 0, 5, true, false, true, false},
  };
  for (const auto& c : cases) {
    ShellApp a(1600, 1);
    tsr_blocks::Block block(1, tsr_blocks::BlockKind::Paragraph, "Hello world");
    block.spans = {{{0, 5}, tsr_blocks::Style::Bold},
                   {{2, 4}, tsr_blocks::Style::Code},
                   {{6, 11}, tsr_blocks::Style::link("https://example.org")}};
    // Replacing the editor sets the block and its spans in one go. The caret must be moved
    // afterwards, since it belongs to the new editor.
    a.editor() = tsr_blocks::Editor::create({block});
    (void)a.editor().move_cursor(0, c.from, false);
    // Skipped for a bare caret, so those cases really run without a selection.
    if (c.to != c.from) (void)a.editor().move_cursor(0, c.to, true);
    const auto button = [&](K kind) {
      return a.world().spawn(ui::Node{}, Btn::send(Command(kind)));
    };
    const ecs::Entity bold = button(K::Bold), italic = button(K::Italic),
                      code = button(K::InlineCode), link = button(K::InlineLink);
    a.step();
    const auto selected = [&](ecs::Entity e) { return a.world().get<tokens::Selected>(e)->value; };
    const auto disabled = [&](ecs::Entity e) { return a.world().get<tokens::Disabled>(e)->value; };
    EXPECT_EQ(selected(bold), c.bold) << c.name;
    EXPECT_FALSE(selected(italic)) << c.name;
    EXPECT_EQ(selected(code), c.code) << c.name;
    EXPECT_FALSE(disabled(bold) || disabled(italic) || disabled(code)) << c.name;
    EXPECT_EQ(!disabled(link), c.link_enabled) << c.name;
    EXPECT_EQ(selected(link), c.link_selected) << c.name;
    // A sheet that holds the formatting commands disables them unselected.
    a.chrome().light_table = true;
    a.step();
    EXPECT_TRUE(disabled(bold) && !selected(bold)) << c.name;
    EXPECT_TRUE(disabled(link) && !selected(link)) << c.name;
  }
}

TEST(Shell, PresentingHidesEveryShellRootAndItsEndRestoresThem) {
  // The shell's own root has the inherited visibility, while the one added below is explicitly
  // visible. The two differ on purpose, to show which value comes back.
  ShellApp a;
  (void)a.world().spawn(ui::Node{}, ShellRoot{}, ui::Visibility::Visible);
  ASSERT_EQ(a.marked<ShellRoot>().size(), 2u);
  // The resource being present is the signal that a presentation runs; removing it later is the
  // signal that it ended.
  a.world().insert_resource(tessarine::engine::Presenting{});
  a.step();
  for (ecs::Entity e : a.marked<ShellRoot>())
    EXPECT_EQ(*a.world().get<ui::Visibility>(e), ui::Visibility::Hidden);
  EXPECT_GE(a.world().get_resource<tsr_design::wake::Wake>()->frames_left, 5u)
      << "the loop redraws the chrome";
  (void)a.world().remove_resource<tessarine::engine::Presenting>();
  a.step();
  // One remembered value is given to all roots, so the added root ends as inherited although it
  // began as visible.
  for (ecs::Entity e : a.marked<ShellRoot>()) {
    EXPECT_EQ(*a.world().get<ui::Visibility>(e), ui::Visibility::Inherited)
        << "the first root's visibility before the presentation comes back";
  }
}

// The dump reads the world as it stands, so the second report follows the changed fields without a
// frame in between.
TEST(Shell, TheDumpReadsTheChrome) {
  ShellApp a(1280);
  std::string report = tessarine::dump::dump(a.world(), "test", 1);
  // The line breaks at both ends make this a match of the whole line, so a field added to it or
  // reworded fails the test.
  EXPECT_NE(report.find("\nappearance Light \xC2\xB7 navigator open (176px) \xC2\xB7 inspectors "
                        "open (preview split 52%)\n"),
            std::string::npos)
      << report.substr(0, 1200);
  EXPECT_NE(
      report.find(
          "\npanes editor split 50% \xC2\xB7 preview shown \xC2\xB7 layers closed \xC2\xB7 status "
          "bar hidden "
          "\xC2\xB7 notes bar shown \xC2\xB7 inspector expanded \xC2\xB7 builds timeline hidden\n"),
      std::string::npos);
  EXPECT_NE(report.find("\nstage gesture none\n"), std::string::npos);
  a.chrome().inspector_split = 0.4f;
  a.chrome().inspector_collapsed = true;
  // Percentages are whole numbers: 0.384 is reported as 38%.
  a.chrome().preview_split = 0.384f;
  a.world().insert_resource(tessarine::engine::Presenting{});
  report = tessarine::dump::dump(a.world(), "test", 2);
  EXPECT_NE(report.find("(preview split 38%)"), std::string::npos);
  EXPECT_NE(report.find("panes editor split 40%"), std::string::npos);
  EXPECT_NE(report.find("inspector collapsed"), std::string::npos);
  EXPECT_NE(report.find("\npresenting yes"), std::string::npos);
}

TEST(Shell, AppearanceSetsTheTheme) {
  ShellApp a;
  EXPECT_FALSE(a.world().get_resource<tokens::Theme>()->is_dark());
  a.chrome().appearance = Appearance::Dark;
  a.step();
  EXPECT_TRUE(a.world().get_resource<tokens::Theme>()->is_dark());
  // Auto follows the desktop's flag in the chrome, which is off until the test sets it below.
  a.chrome().appearance = Appearance::Auto;
  a.step();
  EXPECT_FALSE(a.world().get_resource<tokens::Theme>()->is_dark()) << "no dark desktop under test";
  a.chrome().system_dark = true;
  a.step();
  EXPECT_TRUE(a.world().get_resource<tokens::Theme>()->is_dark());
}

// The key's prefix picks the form: "dk-" goes to the project, "sl-" to the inspector made with
// `true`, "el-" and "gr-" to the one made with `false`. Keys opened earlier stay open, so each
// round looks only for its own key.
TEST(PanelFolds, AKeyReachesOnlyTheFormsThatTakeIt) {
  ShellApp a;
  using tsr_design::form::spec::FoldState;
  ecs::World& w = a.world();
  const ecs::Entity notes = w.spawn(FoldState{}, NotesForm{});
  const ecs::Entity project = w.spawn(FoldState{}, ProjectForm{});
  const ecs::Entity slide = w.spawn(FoldState{}, InspectorForm{true});
  const ecs::Entity element = w.spawn(FoldState{}, InspectorForm{false});
  struct Case {
    const char* key;
    ecs::Entity only;
  };
  for (const Case c : {Case{"notes", notes}, Case{"dk-presets", project}, Case{"sl-builds", slide},
                       Case{"el-appearance", element}, Case{"gr-size", element}}) {
    PanelFolds{w}.set(c.key, true);
    for (ecs::Entity e : {notes, project, slide, element}) {
      EXPECT_EQ(w.get<FoldState>(e)->open.contains(c.key), e == c.only) << c.key;
    }
  }
  a.step();
  const auto before = w.component_ticks<FoldState>(slide)->changed;
  // Moves the world on to a new tick, so a write after this point would carry a different number.
  // In the same tick a needless write could not be told from none.
  w.increment_change_tick();
  // The loop above already opened this fold, so setting it again has nothing to change.
  PanelFolds{w}.set("sl-builds", true);
  EXPECT_EQ(w.component_ticks<FoldState>(slide)->changed, before) << "the same value marks nothing";
}

}  // namespace

namespace {

TEST(Blocks, PillsSwallowClicksAndDisabledOnesSendNothing) {
  ShellApp a;
  ecs::World& w = a.world();
  const ecs::Entity parent = w.spawn(ui::Node{});
  int parent_clicks = 0;
  // Counts clicks that travel up from the pill. It has to stay at 0 for the enabled and for the
  // disabled pill, or a click beside a command could also act on the panel behind it.
  w.observe(parent, [&parent_clicks](ecs::Trigger<ui::Pointer<ui::Click>>&) { ++parent_clicks; });
  // The last text holds the tooltip and its shortcut, parted by a bar: "Ctrl+0" is what ends up as
  // the shortcut.
  const ecs::Entity pill =
      pill_button(w, parent, Btn::of(BtnKind::Fit), Command(Command::Kind::ZoomFit), "Fit",
                  "Fit the slide|Ctrl+0");
  EXPECT_EQ(w.get<tsr_design::tooltip::Tooltip>(pill)->shortcut, "Ctrl+0");
  (void)a.commands();
  ui::Pointer<ui::Click> click;
  (void)w.trigger_targets(click, pill);
  // Reading the commands also empties the list. That is why the second check below expects none,
  // and not the one from this click.
  EXPECT_EQ(a.commands().size(), 1u);
  (*w.get_mut<tokens::Disabled>(pill))->value = true;
  (void)w.trigger_targets(click, pill);
  EXPECT_TRUE(a.commands().empty()) << "a disabled pill sends nothing";
  EXPECT_EQ(parent_clicks, 0) << "and no click reaches the parent";

  // A gap of zero still makes a node. It must not shrink, as a gap that gives way in a crowded row
  // would no longer keep its width.
  gap(w, parent, 0);
  const ecs::Entity zero = w.children(parent).back();
  EXPECT_EQ(w.get<ui::Node>(zero)->width, ui::Val::px(0));
  EXPECT_EQ(w.get<ui::Node>(zero)->flex_shrink, 0);
  const ecs::Entity label_node =
      label(w, parent, Lbl{LblKind::Status, false}, tokens::ty::small(), tokens::Tok(15));
  EXPECT_EQ(w.get<ui::Text>(label_node)->text, "") << "empty until the chrome update writes it";
  EXPECT_EQ(w.get<ui::TextLayout>(label_node)->linebreak, ui::LineBreak::NoWrap);
}

TEST(ChromeUpdate, TheContextIconFollowsTheSelection) {
  ShellApp a;
  const ecs::Entity holder = a.world().spawn(ui::Node{}, ContextIcon{});
  a.step();
  ASSERT_EQ(a.world().children(holder).size(), 1u) << "a new holder gets its icon";
  // Keeps the entity itself, since a rebuilt icon would also give a count of one but under a new
  // entity.
  const ecs::Entity first = a.world().children(holder).front();
  a.step();
  ASSERT_EQ(a.world().children(holder).size(), 1u);
  EXPECT_EQ(a.world().children(holder).front(), first) << "the same icon is not rebuilt";
}

TEST(StagePanelTimeline, TheLockedTimelineScrollsSidewaysWithinItsContent) {
  ShellApp a;
  const ecs::Entity strip = a.single<Timeline>();
  // The sizes are filled in by hand: content of 500 px in a strip of 300 leaves 200 px to scroll.
  // Starting at 100 gives room to move both ways.
  ui::ComputedNode c;
  c.size = {300, 30};
  c.content_size = {500, 30};
  a.world().insert(strip, c);
  a.world().insert(strip, ui::Hovered{true});
  a.world().insert(strip, ui::ScrollPosition{{100, 0}});
  // One line sideways with a negative sign, which moves the offset forward once the strip is
  // locked.
  a.world().write_message(window::MouseWheel{window::MouseScrollUnit::Line, -1, 0, a.primary});
  a.step();
  EXPECT_EQ(a.world().get<ui::ScrollPosition>(strip)->offset.x, 100)
      << "without the lock the strip stays";
  // Opening the code animations is what locks the timeline. The wheel message after it is the same
  // as before, so the lock alone makes the difference: 100 + 28 = 128.
  a.chrome().code_animations = CodeAnimations{1, 2};
  a.world().write_message(window::MouseWheel{window::MouseScrollUnit::Line, -1, 0, a.primary});
  a.step();
  EXPECT_EQ(a.world().get<ui::ScrollPosition>(strip)->offset.x, 128) << "one line is 28 px";
  a.world().write_message(window::MouseWheel{window::MouseScrollUnit::Line, 0, -1, a.primary});
  a.step();
  EXPECT_EQ(a.world().get<ui::ScrollPosition>(strip)->offset.x, 128)
      << "vertical without Shift: nothing";
  // Shift is pressed in the input state instead of by a message, and it turns the vertical wheel
  // into a sideways one. Pixels are taken as they are: 128 + 500 = 628 is held at the 200 px of
  // overhang.
  a.world().get_resource<window::KeyCodeInput>()->press(window::KeyCode::ShiftLeft);
  a.world().write_message(window::MouseWheel{window::MouseScrollUnit::Pixel, 0, -500, a.primary});
  a.step();
  EXPECT_EQ(a.world().get<ui::ScrollPosition>(strip)->offset.x, 200)
      << "never past the content's overhang";
}

}  // namespace

namespace {

// The stage's build controls and its strip show while the preview has build
// controls for the slide's steps; with the code animations sheet open the
// strip is the code step strip, shown only for a current code block with
// steps.
TEST(ChromeUpdate, TheBuildControlsFollowThePreviewsSteps) {
  ShellApp a;
  const auto of_kind = [&](tessarine::layout::VisKind kind) {
    for (const auto& [e, v] : a.world().query<ecs::Entity, const tessarine::layout::Vis>())
      if (v.kind == kind) return e;
    return ecs::Entity::null();
  };
  const ecs::Entity controls = of_kind(tessarine::layout::VisKind::BuildControls);
  const ecs::Entity strip = of_kind(tessarine::layout::VisKind::StageStrip);
  // Stops here if either part was not found, as the checks below would otherwise look up the node
  // of a null entity.
  ASSERT_FALSE(controls.is_null());
  ASSERT_FALSE(strip.is_null());
  const auto shown = [&](ecs::Entity e) { return a.node(e).display != ui::Display::None; };
  a.step();
  EXPECT_FALSE(shown(controls)) << "no playback: no build controls";
  EXPECT_FALSE(shown(strip));

  // The controls need both: builds switched on and at least one step. A fresh playback is given
  // the two before it enters the world.
  auto playback = tessarine::preview::Playback::fresh();
  playback.builds_enabled = true;
  playback.steps.emplace_back();
  a.world().insert_resource(std::move(playback));
  a.step();
  EXPECT_TRUE(shown(controls));
  EXPECT_TRUE(shown(strip));

  // Opening the sheet changes what the strip stands for but leaves the controls alone, so one goes
  // and the other stays.
  a.chrome().code_animations.emplace();
  a.step();
  EXPECT_TRUE(shown(controls));
  EXPECT_FALSE(shown(strip)) << "no current code block: no code step strip";

  // The sheet is closed in the same frame that turns the builds off. Left open, it would keep the
  // strip hidden by itself and the last check would say nothing about the builds.
  a.chrome().code_animations.reset();
  a.world().resource_mut<tessarine::preview::Playback>()->get().builds_enabled = false;
  a.step();
  EXPECT_FALSE(shown(controls));
  EXPECT_FALSE(shown(strip));
}

}  // namespace
