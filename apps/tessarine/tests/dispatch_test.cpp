// The dispatcher's arms in a headless world: commands written as messages,
// their effect on the chrome, the stage and the status line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "shell_app.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/presentation_options.hpp"
#include "tessarine/preview/playback.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_editor_ui/editor_ui.hpp"

namespace {

using shell_test::ShellApp;
using tessarine::actions::Command;
using Kind = Command::Kind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Each ShellApp in these tests is a fresh headless world. A test sets up state, queues a Command
// with write_message and then calls step(), which lets the dispatcher act on it. Expectations
// therefore belong after step(), because queueing alone has not yet run the command.
TEST(Dispatch, ZoomInFromActualSizeRequestsTheNextPreset) {
  ShellApp a;
  // Scale is what the stage shows and zoom is what has been asked for. With the scale fixed at 1,
  // the next preset up is 1.25, a value that a float holds exactly, so a plain equality check is
  // enough.
  a.stage().scale = 1;
  a.world().write_message(Command(Kind::ZoomIn));
  a.step();
  EXPECT_EQ(a.stage().zoom, 1.25f);
}

TEST(Dispatch, ChromeToggles) {
  struct Case {
    Kind kind;
    // A pointer to member lets one loop read a different bool of the same Chrome type for each
    // command.
    bool tessarine::layout::Chrome::* flag;
  };
  using tessarine::layout::Chrome;
  // ToggleLayers has no row here, because its result also depends on whether the inspector is
  // shown. LayersShowTheInspector covers it.
  const Case cases[] = {
      {Kind::ToggleStatusBar, &Chrome::status_bar}, {Kind::ToggleNav, &Chrome::navigator},
      {Kind::ToggleInspector, &Chrome::inspector},   {Kind::ToggleNotesBar, &Chrome::notes_bar},
      {Kind::ToggleRulers, &Chrome::rulers},         {Kind::ToggleHideSkipped, &Chrome::hide_skipped},
      {Kind::TogglePreview, &Chrome::preview},       {Kind::ToggleEditorCables, &Chrome::editor_cables},
  };
  for (const auto& c : cases) {
    // A new app for each row keeps one toggle from affecting the next. The flag is read before the
    // command, so a row holds whichever default that flag starts with.
    ShellApp a;
    const bool before = a.chrome().*c.flag;
    a.world().write_message(Command(c.kind));
    a.step();
    EXPECT_EQ(a.chrome().*c.flag, !before) << tsr_app_commands::command::name(c.kind);
  }
  // This app takes two commands in a row and rests on the defaults: the first toggle has to hide
  // the navigator for the remembered choice to be false, and the first ToggleHideSkipped has to
  // turn hiding on for this status text.
  ShellApp a;
  a.world().write_message(Command(Kind::ToggleNav));
  a.step();
  EXPECT_EQ(a.chrome().navigator_choice, false) << "the navigator's choice is remembered";
  a.world().write_message(Command(Kind::ToggleHideSkipped));
  a.step();
  EXPECT_EQ(a.studio().session().status, "Skipped slides hidden");
}

// ToggleLayers looks at the inspector first. With the inspector hidden it shows it and sets layers
// to true; with the inspector visible it flips layers. Here false/true (inspector/layers) becomes
// true/true, and the second command then turns layers off.
TEST(Dispatch, LayersShowTheInspector) {
  ShellApp a;
  a.chrome().inspector = false;
  // Layers starts out true on purpose: a plain flip would give false, so this start tells setting
  // apart from flipping.
  a.chrome().layers = true;
  a.world().write_message(Command(Kind::ToggleLayers));
  a.step();
  EXPECT_TRUE(a.chrome().layers) << "a hidden inspector's layers are set, not flipped";
  EXPECT_TRUE(a.chrome().inspector);
  a.world().write_message(Command(Kind::ToggleLayers));
  a.step();
  EXPECT_FALSE(a.chrome().layers);
}

// The three ways to start a show share one refusal. It leaves an error in the status line and no
// Presenting resource behind, and that resource is what the other commands look for when they act
// on a running show.
TEST(Dispatch, PresentingADeckWithoutPresentableSlidesSaysSo) {
  for (Kind k : {Kind::Present, Kind::PlayCurrent, Kind::PlayStart}) {
    ShellApp a;
    a.world().write_message(Command(k));
    a.step();
    EXPECT_EQ(a.studio().session().status, "There are no slides to present") << tsr_app_commands::command::name(k);
    // The text and the error flag are separate fields of the session, so both are checked.
    EXPECT_TRUE(a.studio().session().status_error);
    EXPECT_FALSE(a.world().contains_resource<tessarine::engine::Presenting>());
  }
}

TEST(Dispatch, APresentCommandEndsTheRunningPresentationButNotInItsFirstFrame) {
  ShellApp a;
  tessarine::engine::Presenting presenting;
  // The start frame is set far beyond any frame one step can reach, so the show doesn't count as
  // started in the current frame and Present ends it.
  presenting.started_frame = 1000000;
  a.world().insert_resource(std::move(presenting));
  a.world().write_message(Command(Kind::Present));
  a.step();
  // Ending is a mark on the resource. Presenting is still in the world after the step, which the
  // dereference here relies on.
  EXPECT_TRUE(a.world().get_resource<tessarine::engine::Presenting>()->ended);

  ShellApp b;
  tessarine::engine::Presenting fresh;
  // Frame 0 is the frame in which this new app's first step dispatches. Without this exception,
  // the Present that starts a show could end it again within the same frame.
  fresh.started_frame = 0;
  b.world().insert_resource(std::move(fresh));
  b.world().write_message(Command(Kind::Present));
  b.step();
  EXPECT_FALSE(b.world().get_resource<tessarine::engine::Presenting>()->ended) << "started in this frame";
}

TEST(Dispatch, PresentationControlsStepTheRunningPresentation) {
  using tessarine::engine::Presenting;
  using tsr_app_commands::presentation::FrameRateLimit;
  struct Case {
    Command command;
    bool recording;
    // These are the steps expected from one send. Each command goes out twice, so the checks below
    // double them.
    std::uint32_t forward, back;
    bool overview;
    std::optional<std::size_t> jump;
  };
  // The last four rows repeat the first four with a recording running and expect no steps and no
  // jump: recording makes the show ignore these controls.
  const Case cases[] = {
      {Command(Kind::PresentNext), false, 1, 0, false, {}},
      {Command(Kind::PresentPrevious), false, 0, 1, false, {}},
      {Command(Kind::PresentOverview), false, 0, 0, true, {}},
      {Command::PresentJump(2), false, 0, 0, false, 2},
      {Command(Kind::PresentNext), true, 0, 0, false, {}},
      {Command(Kind::PresentPrevious), true, 0, 0, false, {}},
      {Command(Kind::PresentOverview), true, 0, 0, false, {}},
      {Command::PresentJump(2), true, 0, 0, false, {}},
  };
  for (const auto& c : cases) {
    ShellApp a;
    Presenting presenting;
    presenting.position = 1;
    // Having a value is what marks the show as recording, so even 0 switches it on.
    if (c.recording) presenting.recording = 0;
    a.world().insert_resource(std::move(presenting));
    a.world().write_message(c.command);
    // The same command is sent twice within one frame to show how each control accumulates.
    // PresentNext adds up to 2 pending steps, PresentJump(2) leaves the single target 2, and two
    // overview toggles cancel out.
    a.world().write_message(c.command);
    a.step();
    const auto& s = *a.world().get_resource<Presenting>();
    const std::string label = c.command.debug() + (c.recording ? " while recording" : "");
    EXPECT_EQ(s.forward_pending, 2 * c.forward) << label;
    EXPECT_EQ(s.back_pending, 2 * c.back) << label;
    // Two toggles end at false whether or not they were accepted. The single toggle in the next
    // block is what shows the overview opening.
    EXPECT_EQ(s.overview, false) << label << ": two toggles";
    EXPECT_EQ(s.pending_jump, c.jump) << label;
  }
  {
    ShellApp a;
    Presenting presenting;
    // Position 1 rather than 0 makes the cursor check meaningful: an overview that opened at the
    // first slide would fail it.
    presenting.position = 1;
    a.world().insert_resource(std::move(presenting));
    a.world().write_message(Command(Kind::PresentOverview));
    a.step();
    EXPECT_TRUE(a.world().get_resource<Presenting>()->overview);
    EXPECT_EQ(a.world().get_resource<Presenting>()->overview_cursor, 1U) << "the overview opens at the current slide";
  }
  // The frame-rate limit is replaced only when the presentation has one.
  for (const bool recording : {false, true}) {
    // Unlike the stepping controls, the frame rate can be changed during a recording, so both
    // passes expect the same values: 30 becomes 60, and Off then stores 0.
    ShellApp a;
    Presenting limited;
    limited.frame_rate = 30;
    if (recording) limited.recording = 0;
    a.world().insert_resource(std::move(limited));
    a.world().write_message(Command::SetPresentationFramerate(FrameRateLimit::Fps60));
    a.step();
    EXPECT_EQ(a.world().get_resource<Presenting>()->frame_rate, 60) << recording;
    a.world().write_message(Command::SetPresentationFramerate(FrameRateLimit::Off));
    a.step();
    // Off is stored as 0 and replaces the 60 from the step before.
    EXPECT_EQ(a.world().get_resource<Presenting>()->frame_rate, 0) << recording;
  }
  // A default Presenting carries 255 in frame_rate, which here means it has no limit of its own.
  // The command leaves that value alone, whereas the 30 above was replaced.
  ShellApp preference;
  preference.world().insert_resource(Presenting{});
  preference.world().write_message(Command::SetPresentationFramerate(FrameRateLimit::Fps24));
  preference.step();
  EXPECT_EQ(preference.world().get_resource<Presenting>()->frame_rate, 255) << "the preference stays";
  // Without a presentation every control is dropped.
  ShellApp idle;
  // The controls are queued together and handled in one step. They must neither create a
  // Presenting resource nor write to the status line.
  for (const auto& c : cases) idle.world().write_message(c.command);
  idle.world().write_message(Command::SetPresentationFramerate(FrameRateLimit::Fps24));
  idle.step();
  EXPECT_FALSE(idle.world().contains_resource<Presenting>());
  EXPECT_EQ(idle.studio().session().status, "");
}

TEST(Dispatch, ASheetSwallowsWhatItCovers) {
  ShellApp a;
  // The welcome screen counts as a sheet over the window. The status bar serves as the witness,
  // because ChromeToggles shows the same command flipping it when nothing covers the window.
  a.chrome().welcome = true;
  const bool before = a.chrome().status_bar;
  a.world().write_message(Command(Kind::ToggleStatusBar));
  a.step();
  EXPECT_EQ(a.chrome().status_bar, before) << "the welcome screen swallows it";
}

// A text edit and a property group, stamped in the order given.
struct TwoHistories {
  // Makes one text edit and one property edit, then overwrites one of the two time stamps. Clock
  // readings taken this close together could be equal, so the newer side is set to the other's
  // stamp plus 1 ms. With props_last, the property stamp becomes the text stamp + 1 ms.
  explicit TwoHistories(ShellApp& a, bool props_last) : a(a) {
    auto& session = a.studio().session();
    // History is switched on before the first property edit, so that the edit is recorded as a
    // group that undo can take back.
    session.props.set_history_enabled(true);
    const auto text = [&] {
      tsr_blocks::Editor& editor = a.editor();
      (void)editor.move_cursor(editor.blocks().size() - 1, 0, false);
      // The letter goes into the last block, which is the one text_there() searches.
      editor.insert_text("Z");
      // This call stamps text_edited_at, as props_edited() does for its own side. The constructor
      // dereferences both stamps below, so both edits have to be made before either stamp is
      // moved.
      session.text_edited();
    };
    const auto prop = [&] {
      // The group number is kept so that a test can tie this group to a text step with
      // link_undo().
      group = session.props.begin_group();
      EXPECT_TRUE(session.props.set(Target::deck(), "element.emphasis", PropValue::text("spin")));
      session.props.end_group();
      session.props_edited();
    };
    text();
    prop();
    // One millisecond apart, in the order asked for.
    if (props_last) {
      session.props_edited_at = *session.text_edited_at + std::chrono::milliseconds(1);
    } else {
      session.text_edited_at = *session.props_edited_at + std::chrono::milliseconds(1);
    }
  }
  bool text_there() { return a.editor().blocks().back().text.find('Z') != std::string::npos; }
  bool prop_there() { return a.studio().session().props.get(Target::deck(), "element.emphasis").has_value(); }
  // The status is cleared first, so an empty status after the step means that this command wrote
  // nothing, rather than that an old text was still there.
  void send(Kind k) {
    a.studio().session().status.clear();
    a.world().write_message(Command(k));
    a.step();
  }
  // The helper keeps a reference, so the ShellApp has to be declared before it and outlive it.
  ShellApp& a;
  std::uint64_t group = 0;
};

// Undo compares the two time stamps and takes from the newer history. The first block makes the
// property edit newer and expects a status text; the second makes the text edit newer and expects
// the text to go without one.
TEST(Dispatch, UndoTakesTheNewerHistoryFirst) {
  {
    ShellApp a;
    TwoHistories h(a, true);
    h.send(Kind::Undo);
    EXPECT_EQ(a.studio().session().status, "Undid property change");
    EXPECT_FALSE(h.prop_there());
    EXPECT_TRUE(h.text_there()) << "the older text step stays";
    h.send(Kind::Redo);
    EXPECT_EQ(a.studio().session().status, "Redid property change");
    EXPECT_TRUE(h.prop_there());
  }
  {
    ShellApp a;
    TwoHistories h(a, false);
    h.send(Kind::Undo);
    EXPECT_FALSE(h.text_there()) << "the newer text step goes first";
    EXPECT_TRUE(h.prop_there());
    EXPECT_EQ(a.studio().session().status, "");
    EXPECT_TRUE(a.studio().session().text_edited_at) << "an undone text step is a text edit";
    // The text has nothing more to undo: the property group goes, quietly.
    while (a.editor().can_undo()) ASSERT_TRUE(a.editor().undo());
    // The loop above emptied the editor's undo steps directly, without the dispatcher. With
    // nothing left there, the command falls back to the older property group, and the status stays
    // empty, unlike in the first block.
    h.send(Kind::Undo);
    EXPECT_FALSE(h.prop_there());
    EXPECT_EQ(a.studio().session().status, "");
  }
}

TEST(Dispatch, ALinkedPropertyGroupUndoesWithItsTextStep) {
  ShellApp a;
  TwoHistories h(a, true);
  auto& session = a.studio().session();
  // Ties the property group to the editor's latest edit by its serial number. The property stamp
  // is the newer one here, yet Undo goes to the text step and takes the group along with it.
  a.studio().link_undo(a.editor(), *a.editor().last_edit_serial(), h.group);
  h.send(Kind::Undo);
  EXPECT_FALSE(h.text_there());
  EXPECT_FALSE(h.prop_there()) << "undone in the same step as its text";
  EXPECT_EQ(session.status, "") << "a text undo, not a property change";
  // The group was used up by the text undo, so it can't be undone a second time as a property
  // change.
  EXPECT_FALSE(session.props.can_undo());
  h.send(Kind::Redo);
  EXPECT_TRUE(h.text_there());
  EXPECT_TRUE(h.prop_there());

  // A linked group on top of the property store never goes on its own.
  while (a.editor().can_undo()) ASSERT_TRUE(a.editor().undo());
  // The loop above undid the text through the editor itself, so the linked group is still applied.
  // Stamping the properties as newest then tempts Undo to take that group, and it has to leave it
  // in place.
  session.props_edited();
  h.send(Kind::Undo);
  EXPECT_TRUE(h.prop_there());
}

TEST(Dispatch, AppearanceCyclesAndSays) {
  ShellApp a;
  // The order implies that the app starts at Light: three presses go through Dark and System
  // Setting and come back to Light.
  const char* want[] = {"Appearance: Dark", "Appearance: System Setting", "Appearance: Light"};
  for (const char* text : want) {
    a.world().write_message(Command(Kind::Theme));
    a.step();
    EXPECT_EQ(a.studio().session().status, text);
  }
  // Unlike Theme, SetAppearance names its goal. The cycle has just ended at Light, so reaching
  // Dark is a real change.
  a.world().write_message(Command::SetAppearance(tsr_app_commands::payloads::Appearance::Dark));
  a.step();
  EXPECT_EQ(a.chrome().appearance, tsr_app_commands::payloads::Appearance::Dark);
}

TEST(Dispatch, TheLastSlideIsKept) {
  ShellApp a(1600, 1);
  // No slide is named here. The deck is down to a single slide, so the command is refused with a
  // message instead of leaving the deck empty.
  a.world().write_message(Command::DeleteSlide(std::nullopt));
  a.step();
  EXPECT_EQ(a.studio().session().status, "A deck keeps at least one slide");
}

TEST(Dispatch, PreviewTimelineCommands) {
  ShellApp a;
  a.world().insert_resource(tessarine::preview::Playback::fresh());
  // The resource is fetched anew on each call, so no reference into the world is held across a
  // step.
  const auto playback = [&]() -> const tessarine::preview::Playback& {
    return *a.world().get_resource<tessarine::preview::Playback>();
  };
  const bool builds = playback().builds_enabled;
  a.world().write_message(Command(Kind::ToggleBuilds));
  a.step();
  EXPECT_NE(playback().builds_enabled, builds);
  const bool background = playback().animate_background;
  a.world().write_message(Command(Kind::ToggleBackgroundAnimation));
  a.step();
  EXPECT_NE(playback().animate_background, background);
}

TEST(Dispatch, PreviewPlaysOneBuildAloneAndStopsTheTransition) {
  ShellApp a;
  auto fresh = tessarine::preview::Playback::fresh();
  deck_model::Transition t;
  t.duration = 1.0F;
  // A transition is already under way before the command. Without it, the check that Preview drops
  // the transition would pass on a field that had been empty all along.
  fresh.transition = std::pair{t, 0.25F};
  a.world().insert_resource(std::move(fresh));
  a.world().write_message(Command::Preview(7, tsr_model::anim::Phase::Emphasis));
  a.step();
  const auto& p = *a.world().get_resource<tessarine::preview::Playback>();
  // An ASSERT, because the next two lines dereference solo.
  ASSERT_TRUE(p.solo) << "the build is previewed";
  EXPECT_EQ(p.solo->element, 7U);
  EXPECT_EQ(p.solo->phase, tsr_model::anim::Phase::Emphasis);
  EXPECT_FALSE(p.transition) << "the running transition is dropped";
  EXPECT_TRUE(p.wait_for_scripts);
}

TEST(Dispatch, TransitionPreviewsAndPlayingTheSlide) {
  ShellApp a;
  a.world().insert_resource(tessarine::preview::Playback::fresh());
  const auto playback = [&]() -> const tessarine::preview::Playback& {
    return *a.world().get_resource<tessarine::preview::Playback>();
  };
  a.world().write_message(Command(Kind::PreviewNextTransition));
  a.step();
  ASSERT_TRUE(playback().transition) << "the move into the next slide plays";
  EXPECT_GT(playback().transition->first.duration, 0.0F);
  EXPECT_EQ(playback().next_slide, std::optional<std::uint64_t>(1));
  // Playing the slide's builds starts over, without the move.
  a.world().write_message(Command(Kind::PlaySlide));
  a.step();
  EXPECT_FALSE(playback().transition);

  // On the last slide there is no next slide to move into.
  a.world().write_message(Command::GoTo(99, std::nullopt));
  a.step();
  // In a deck of n slides the last index is n - 1, so asking for 99 has to leave current + 1 equal
  // to n.
  EXPECT_EQ(a.studio()->current + 1, a.studio()->deck.slides.size()) << "GoTo clamps into the deck";
  // Any transition still running is stopped first. An empty field after the step then shows that
  // the command started none.
  a.world().resource_mut<tessarine::preview::Playback>()->get().stop_transition();
  a.world().write_message(Command(Kind::PreviewNextTransition));
  a.step();
  EXPECT_FALSE(playback().transition);
}

TEST(Dispatch, GroupingOneElementSaysHowToSelectMore) {
  ShellApp a;
  // With too few elements selected, Group answers with a hint on how to select more instead of
  // doing nothing in silence.
  a.world().write_message(Command(Kind::Group));
  a.step();
  EXPECT_EQ(a.studio().session().status,
            "Select two or more elements to group them (Shift-click or drag around them)");
}

}  // namespace

namespace {

TEST(Dispatch, PresentationViewNeedsASpatialDeck) {
  ShellApp a;
  a.world().write_message(Command(Kind::TogglePresentationView));
  a.step();
  // The escapes spell the › sign of the menu path. The whole text is compared, so a changed menu
  // name has to be changed here too.
  EXPECT_EQ(a.studio().session().status,
            "The presentation view needs a spatial theme (File \u203A Project Settings \u203A Overrides)");
}

TEST(Dispatch, PresenterWindowIsSetTheOtherWay) {
  for (std::size_t displays : {1u, 2u}) {
    ShellApp a;
    window::Monitors monitors;
    monitors.list.resize(displays);
    a.world().insert_resource(monitors);
    auto& session = a.studio().session();
    // presenter_on() works out the setting for a given number of displays, and Auto may answer
    // differently for one and for two. The starting value is therefore read rather than assumed.
    const bool before = session.presenter_on(displays);
    a.world().write_message(Command(Kind::TogglePresenter));
    a.step();
    EXPECT_EQ(session.presenter_on(displays), !before) << displays << " displays";
    // The toggle reverses what is in effect and stores that as an explicit choice, so the setting
    // no longer follows the number of displays.
    EXPECT_NE(session.presenter, tsr_document_session::Presenter::Auto) << "set explicitly";
    EXPECT_EQ(session.status, before ? "Presenting without the presenter window"
                                     : "Presenting opens the presenter window (current and next slide, notes, timer)")
        << displays << " displays";
    // The second toggle brings back the effective value from the start, which is what the next
    // check compares.
    a.world().write_message(Command(Kind::TogglePresenter));
    a.step();
    EXPECT_EQ(session.presenter_on(displays), before) << displays << " displays";
  }
}

TEST(Dispatch, ThePresentationCameraFlagIsTheDocumentsAndReachesARunningShow) {
  ShellApp a;
  namespace po = tessarine::presentation_options;
  // The flag is read for one document through presentation_options, so it exists with no show
  // running. Three toggles take it to true, false and true again; the last two happen during a
  // show, whose webcam field has to follow.
  EXPECT_FALSE(po::presentation_camera(a.world(), a.document));
  a.world().write_message(Command(Kind::TogglePresentationCamera));
  a.step();
  EXPECT_TRUE(po::presentation_camera(a.world(), a.document));
  a.world().insert_resource(tessarine::engine::Presenting{});
  a.world().write_message(Command(Kind::TogglePresentationCamera));
  a.step();
  EXPECT_FALSE(po::presentation_camera(a.world(), a.document));
  EXPECT_FALSE(a.world().get_resource<tessarine::engine::Presenting>()->webcam);
  a.world().write_message(Command(Kind::TogglePresentationCamera));
  a.step();
  EXPECT_TRUE(a.world().get_resource<tessarine::engine::Presenting>()->webcam) << "copied to the show";
}

TEST(Dispatch, StartsAimedAtAnotherDocumentAreDropped) {
  ShellApp a;
  // A fresh session id can't match the one of this app's document, so the command belongs to some
  // other window and is dropped without a status.
  const auto other = tsr_document_session::SessionId::fresh().value();
  a.world().write_message(Command::PlayWindowed(other, 0));
  a.step();
  EXPECT_EQ(a.studio().session().status, "") << "another document's start says nothing";
  // The second argument names a slide by its id, not its position: 0 matches none although the
  // deck has slides, while 101 below is found and gets as far as the next check.
  a.world().write_message(Command::PlayWindowed(a.studio().session().id, 0));
  a.step();
  EXPECT_EQ(a.studio().session().status, "The requested presentation slide was removed");
  EXPECT_TRUE(a.studio().session().status_error);
  a.world().write_message(Command::PlayWindowed(a.studio().session().id, 101));
  a.step();
  EXPECT_EQ(a.studio().session().status, "There are no slides to present") << "a slide there, none converted";
}

TEST(Dispatch, GoToShowsTheTargetInTheInspector) {
  ShellApp a;
  // Fills the session's deck from the editor. GoTo and the reads of slides and elements below need
  // it to be there.
  a.studio().rederive(a.editor());
  // Both flags start opposite to what GoTo should leave, so each expectation shows a real change.
  a.chrome().project_settings = true;
  a.chrome().inspector = false;
  a.world().insert_resource(tessarine::preview::Playback::fresh());
  a.world().write_message(Command::GoTo(0, std::nullopt));
  a.step();
  EXPECT_FALSE(a.chrome().project_settings);
  EXPECT_TRUE(a.chrome().inspector);
  EXPECT_TRUE(a.studio().session().inspector_slide) << "no element: the slide pane";
  EXPECT_TRUE(a.studio().session().editor_focus);

  const auto& slide = a.studio().session().deck.slides.front();
  ASSERT_FALSE(slide.elements.empty());
  // The id is copied out, so the check after the step doesn't depend on the reference into the
  // session's deck.
  const std::uint64_t id = slide.elements.front().id;
  a.world().write_message(Command::GoTo(0, id));
  a.step();
  EXPECT_FALSE(a.studio().session().inspector_slide) << "an element that exists: the element pane";
  EXPECT_EQ(a.studio().session().element, id);
}

TEST(Dispatch, PreviewVideoRequestsTheVideo) {
  ShellApp a;
  a.world().insert_resource(tessarine::preview::Playback::fresh());
  // The command leaves a request on the Playback resource, which is why that resource is inserted
  // first.
  a.world().write_message(Command(Kind::PreviewVideo));
  a.step();
  EXPECT_TRUE(a.world().get_resource<tessarine::preview::Playback>()->video);
}

TEST(Dispatch, VimAndFindGoToTheEditorView) {
  ShellApp a;
  a.world().write_message(Command(Kind::Vim));
  a.step();
  EXPECT_EQ(a.studio().session().status, "") << "no editor view: nothing";

  // An entity with these three components acts as the editor view. Vim state and find requests
  // live on it, which is why the same command had no effect before it was spawned.
  const ecs::Entity view =
      a.world().spawn(tsr_editor_ui::EditorHost{}, tsr_editor_ui::EditorVim{}, tsr_editor_ui::EditorRequest{});
  // Hidden beforehand, so that the check below can see Vim bringing the status bar back.
  a.chrome().status_bar = false;
  a.world().write_message(Command(Kind::Vim));
  a.step();
  EXPECT_EQ(a.studio().session().status, "Vim on: Esc for normal mode");
  EXPECT_TRUE(a.world().get<tsr_editor_ui::EditorVim>(view)->adapter.enabled());
  EXPECT_TRUE(a.chrome().status_bar) << "vim shows the status bar";
  a.world().write_message(Command(Kind::Vim));
  a.step();
  EXPECT_EQ(a.studio().session().status, "Vim off");

  a.world().write_message(Command(Kind::Find));
  // Both commands are handled in one step and end up in the same request: find opens the search,
  // and a step of true means backwards.
  a.world().write_message(Command(Kind::FindPrevious));
  a.step();
  const auto& request = *a.world().get<tsr_editor_ui::EditorRequest>(view);
  EXPECT_TRUE(request.find);
  EXPECT_EQ(request.step, std::optional(true));
  // The status still read "Vim off" from the step before, so an empty text shows that it was
  // cleared.
  EXPECT_EQ(a.studio().session().status, "") << "the find commands clear the status line";
  EXPECT_TRUE(a.studio().session().editor_focus);

  // With Vim on, a new slide's heading is typed in insert mode.
  a.world().write_message(Command(Kind::Vim));
  a.step();
  a.world().write_message(Command(Kind::NewSlide));
  a.step();
  // mode() returns a C string, so the characters are compared and not the pointers.
  EXPECT_STREQ(a.world().get<tsr_editor_ui::EditorVim>(view)->adapter.mode(), "INSERT");
}

TEST(Dispatch, ACommandKeepsTheLoopAwake) {
  ShellApp a;
  // The first step gets the start-up frames out of the way. The counter is then zeroed, and an
  // idle step shows that it stays at zero, so the rise at the end can only come from the command.
  a.step();
  a.world().get_resource<tsr_design::wake::Wake>()->frames_left = 0;
  a.step();
  EXPECT_EQ(a.world().get_resource<tsr_design::wake::Wake>()->frames_left, 0u);
  a.world().write_message(Command(Kind::ToggleRulers));
  a.step();
  EXPECT_GT(a.world().get_resource<tsr_design::wake::Wake>()->frames_left, 0u);
}

}  // namespace
