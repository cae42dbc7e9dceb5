// Document windows in one world, without a window system: switching, input
// filtering, the lifecycle, window-scoped state and resource kinds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "document_test_support.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/kinds.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
// After the windows header: a `windows::state` declared before it would hide
// the `state::Studio` it names.
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/export/movie.hpp"
#include "tessarine/stage.hpp"

#include <set>

namespace tessarine::windows {
namespace {

namespace session = tsr_document_session::document;
using preview::Playback;
using window::ButtonState;
using window::MouseButton;

// Hooks are registered as plain function pointers and can capture nothing, so their calls are
// counted in globals. Tests compare against a baseline read just before the step they examine.
int g_rests = 0;
int g_leaves = 0;
int g_enters = 0;
void count_rest(ecs::World&) { ++g_rests; }
void count_leave(ecs::World&) { ++g_leaves; }
void count_enter(ecs::World&) { ++g_enters; }

// Each call builds a new Studio from default props, so documents opened in one test share no
// state.
tessarine::state::Studio studio() { return std::move(*tessarine::state::Studio::create(tsr_model::props::Props{})); }
session::EditorDocument editor() { return session::EditorDocument{tsr_blocks::Editor::demo(2)}; }

// A world with one document, d1, live in one window, w1, and no window system. Tests write
// messages as a window system would, step the app one frame at a time and read the outcome from
// Activation, the primary window and the message buffers.
struct Rig {
  ecs::App app;
  ecs::Entity d1{}, w1{};

  Rig() {
    // The counters outlive a test, so each Rig starts them from zero; a test that builds several
    // Rigs in a loop depends on this too.
    g_rests = g_leaves = g_enters = 0;
    app.add_plugins(window::InputPlugin{});
    tsr_app_commands::command::add_messages(app);
    app.insert_resource(Playback::fresh());
    app.add_plugins(WindowsPlugin{});
    // Playback is swapped per window. fresh supplies the value for a window that has none kept,
    // and carry_app_fields takes over the fields that belong to the whole program, which the A to
    // B to A test below checks.
    state::window_resource_carrying<Playback>(app, &Playback::fresh, &Playback::carry_app_fields);
    state::on_rest(app, &count_rest);
    state::on_leave(app, &count_leave);
    state::on_enter(app, &count_enter);
    // A document is an entity holding both an editor and a Studio. Windows point at it through
    // DocumentWindow::document, so two windows can show the same one.
    d1 = world().spawn(editor(), studio());
    (void)session::activate_document(world(), d1);
    // w1 is spawned without a DocumentWindow, as the program's first window would be. The update
    // that follows gives the plugin a frame with it before the test acts.
    w1 = world().spawn(window::Window{}, window::PrimaryWindow{});
    app.update();
  }
  ecs::World& world() { return app.world(); }
  Activation& activation() { return *world().get_resource<Activation>(); }
  // Empty once the last window has closed, so comparisons with an entity also fail when no window
  // is primary.
  std::optional<ecs::Entity> primary() { return primary_window(world()); }
  std::size_t scrims() {
    // The storage may not exist while no scrim has been spawned, which counts as zero.
    const auto* s = world().storage_if<WindowScrim>();
    return s ? s->entities.size() : 0;
  }
  // Opens a window and lets it become the live one.
  ecs::Entity open_live() {
    // Opening a window is enough to queue its activation; no focus message is written. The loop
    // stops at the very update that makes the window primary, so callers see the state of that
    // frame and not a later one. Four updates are the limit, and the check after it reports a
    // window that never became live.
    const ecs::Entity w = open_document_window(world(), editor(), studio());
    for (int i = 0; i < 4 && primary() != w; ++i) app.update();
    EXPECT_EQ(primary(), w);
    return w;
  }
  // Reports focus the way the window system would. It leaves Window::focused alone, unlike
  // focus(), which asks for the window to be raised.
  void focus_message(ecs::Entity w) { window::write_window_event(world(), window::WindowFocused{w, true}); }
  template <class M>
  std::vector<M> older() {
    // Messages sit in two buffers. One written before an update is found in the older buffer after
    // it, already rewritten by the input filter, which is why most filter checks look here.
    std::vector<M> out;
    for (const auto& i : world().messages<M>()->older()) out.push_back(i.message);
    return out;
  }
  template <class M>
  std::vector<M> newer() {
    // Holds what was written during the latest update, such as held input delivered again after a
    // switch.
    std::vector<M> out;
    for (const auto& i : world().messages<M>()->newer()) out.push_back(i.message);
    return out;
  }
};

// A switch takes two frames. In the first the scrim goes over the window being left, which stays
// primary so that it is drawn once more dimmed; in the second the target becomes primary and the
// scrim is removed. Switching in the first frame would leave the old window with an undimmed last
// image.
TEST(WindowSwitch, AFocusMessageDimsInOneFrameAndSwitchesInTheNext) {
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  EXPECT_EQ(rig.scrims(), 0u);
  rig.focus_message(rig.w1);
  rig.app.update();  // frame N
  EXPECT_EQ(rig.scrims(), 1u);
  EXPECT_TRUE(rig.activation().dimmed(w2));
  EXPECT_EQ(rig.activation().pending(), rig.w1);
  EXPECT_EQ(rig.primary(), w2) << "the old window is drawn once more under the scrim";
  // One scrim was counted above, so the front entity is the one on w2. Its high global z-index
  // puts it over the window's other content.
  const auto* scrim = rig.world().get<ui::GlobalZIndex>(rig.world().storage_if<WindowScrim>()->entities.front());
  ASSERT_NE(scrim, nullptr);
  EXPECT_EQ(scrim->value, 10000);
  const auto* colour = rig.world().get<ui::BackgroundColor>(rig.world().storage_if<WindowScrim>()->entities.front());
  EXPECT_FLOAT_EQ(colour->color.a, 0.35f);
  rig.app.update();  // frame N + 1
  EXPECT_EQ(rig.primary(), rig.w1);
  EXPECT_EQ(session::active_document_entity(rig.world()), rig.d1);
  EXPECT_EQ(rig.scrims(), 0u);
  EXPECT_FALSE(rig.activation().pending());
  EXPECT_TRUE(rig.activation().dimmed(w2)) << "the left window keeps its dimmed last image";
  EXPECT_FALSE(rig.activation().dimmed(rig.w1));
  // The order list puts the window activated last at its front.
  EXPECT_EQ(rig.activation().order_list().front(), rig.w1);
  // The left window keeps its last image through a camera that draws nothing.
  std::vector<ecs::Entity> kept;
  for (const auto& [e, last, camera] : rig.world().query<ecs::Entity, const LastImage, const window::Camera>()) {
    kept.push_back(last.window);
    // With a clear colour the camera would wipe the picture it is there to keep.
    EXPECT_EQ(camera.clear_color.kind, window::ClearColorConfig::Kind::None);
  }
  // w1 was left earlier, when w2 opened, so finding w2 alone also shows that no such camera
  // remains for w1 now that it is live.
  EXPECT_EQ(kept, std::vector<ecs::Entity>{w2});
}

// A live preview belongs to a choice highlighted in the window being left. If it stayed in the
// session, the document would go on showing a value nobody chose.
TEST(WindowSwitch, TheDocumentLeftBehindDropsItsLivePreview) {
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  // The document is looked up while w2 is live, because the preview is set in its session and
  // checked there again after the switch.
  const ecs::Entity d2 = rig.world().get<DocumentWindow>(w2)->document;
  auto& left = rig.world().get_mut<tessarine::state::Studio>(d2)->get().session();
  left.fx_preview = tsr_document_session::FxPreview{left.props, tsr_model::props::Target::deck(), "k", "v", 0};
  rig.focus_message(rig.w1);
  rig.app.update();
  rig.app.update();
  ASSERT_EQ(rig.primary(), rig.w1);
  EXPECT_FALSE(rig.world().get<tessarine::state::Studio>(d2)->session().fx_preview) << "its highlighted choice previews no more";
}

// A later focus change replaces the pending target without starting a second switch: w1 is asked
// for first, then w2, and only w2 is activated. The live window is rested and dimmed once for
// both.
TEST(WindowSwitch, TwoFocusChangesGiveOneScrimOneRestAndTheLastTarget) {
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  const ecs::Entity w3 = rig.open_live();
  // Read after both windows are open, since opening them switches windows and may run the rest
  // hook as well.
  const int rests = g_rests;
  // Both changes arrive before the frame that switches.
  rig.focus_message(rig.w1);
  rig.focus_message(w2);
  rig.app.update();
  EXPECT_EQ(rig.scrims(), 1u);
  EXPECT_EQ(g_rests, rests + 1);
  EXPECT_EQ(rig.activation().pending(), w2);
  EXPECT_EQ(rig.primary(), w3);
  rig.app.update();
  EXPECT_EQ(rig.primary(), w2);
  EXPECT_EQ(rig.scrims(), 0u);
  // Resting belongs to the dimming frame, so completing the switch adds no second call.
  EXPECT_EQ(g_rests, rests + 1);
}

// A window system may report focus for the window that is already live. That must neither dim it
// nor run the rest hook, which would end work in progress there.
TEST(WindowSwitch, FocusingThePrimaryWindowDoesNothing) {
  Rig rig;
  const int rests = g_rests;
  rig.focus_message(rig.w1);
  rig.app.update();
  EXPECT_EQ(rig.scrims(), 0u);
  EXPECT_FALSE(rig.activation().pending());
  EXPECT_EQ(g_rests, rests);
  EXPECT_EQ(rig.primary(), rig.w1);
}

// The target can vanish between the dimming frame and the switch. The old window then stays
// primary and must lose both its scrim and its dimmed mark, or it would remain darkened while in
// use.
TEST(WindowSwitch, ATargetDespawnedBeforeItsSwitchIsAbandoned) {
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  rig.focus_message(rig.w1);
  rig.app.update();
  ASSERT_EQ(rig.activation().pending(), rig.w1);
  // Despawned directly, without a close message, so the switch itself has to notice that its
  // target is gone.
  rig.world().despawn(rig.w1);
  rig.app.update();
  EXPECT_EQ(rig.primary(), w2);
  EXPECT_EQ(rig.scrims(), 0u);
  EXPECT_FALSE(rig.activation().dimmed(w2));
  EXPECT_FALSE(rig.activation().pending());
}

// Window state is kept per window and not per document. Both windows show d1, so the active
// document stays as it is, yet w1 keeps its Playback with generation 41 and the twin starts from a
// fresh one. Switch timing is measured only when the document changes, hence the state None.
TEST(WindowSwitch, TwoWindowsOfOneDocumentSwapStateWithoutAMeasurement) {
  Rig rig;
  // Spawned by hand with a DocumentWindow, since the twin must share d1 instead of bringing a
  // document of its own.
  const ecs::Entity twin = rig.world().spawn(window::Window{}, DocumentWindow{rig.d1, 9});
  rig.world().get_resource<Playback>()->generation = 41;
  rig.focus_message(twin);
  rig.app.update();
  rig.app.update();
  ASSERT_EQ(rig.primary(), twin);
  EXPECT_EQ(session::active_document_entity(rig.world()), rig.d1);
  EXPECT_EQ(rig.activation().measure.state, SwitchMeasure::State::None);
  EXPECT_EQ(rig.world().get_resource<Playback>()->generation, Playback::fresh().generation);
  const auto* kept = rig.world().get<state::WindowState>(rig.w1);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept->get<Playback>(), nullptr);
  EXPECT_EQ(kept->get<Playback>()->generation, 41u);
}

// The measurement begins at the switch and first waits for the new slide. open_live returns at
// that very frame, so the first state can still be observed here.
TEST(WindowSwitch, ADocumentChangeStartsAMeasurementOfTheNewWindow) {
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  const auto& m = rig.activation().measure;
  EXPECT_EQ(m.state, SwitchMeasure::State::WaitingForSlide);
  EXPECT_EQ(m.window_number, rig.world().get<DocumentWindow>(w2)->number);
  EXPECT_EQ(m.window_number, 2u);
}

// focus() does two things: it sets Window::focused so the window system raises the window, and it
// queues a request. The request matters where no focus message ever follows, as in this test.
TEST(WindowSwitch, FocusBringsAWindowForwardAndQueuesIt) {
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  focus(rig.world(), rig.w1);
  EXPECT_TRUE(rig.world().get<window::Window>(rig.w1)->focused) << "the window system is asked to raise it";
  EXPECT_EQ(rig.activation().requests, std::vector<ecs::Entity>{rig.w1});
  // Without a focus message the queued request starts the switch.
  rig.app.update();
  // Requests go through the same two frames as focus messages: dim, then switch.
  rig.app.update();
  EXPECT_EQ(rig.primary(), rig.w1);
  EXPECT_TRUE(rig.activation().requests.empty());
  // Focusing the live window with nothing queued does nothing.
  focus(rig.world(), rig.w1);
  // The repeated call must leave no request behind, or the live window would be dimmed for a
  // switch to itself.
  EXPECT_TRUE(rig.activation().requests.empty());
  EXPECT_TRUE(rig.activation().idle());
  (void)w2;
}

// --- input filtering

struct FilterCase {
  const char* name;
};

// A click that only brings a window forward must not act on what lies under it. Its press and its
// release are therefore both masked, even when the release comes several frames after the switch.
// Messages are masked by changing the button to Other and stay in the queue.
TEST(WindowFilter, APressOnAnInactiveWindowAndItsReleaseAfterTheSwitchAreSwallowed) {
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  rig.focus_message(rig.w1);
  window::write_window_event(rig.world(), window::MouseButtonInput{MouseButton::Left, ButtonState::Pressed, rig.w1});
  rig.app.update();
  // The same press travels in two queues, one of button messages and one of all window events.
  // Both must be masked, because a reader may use either.
  EXPECT_EQ(rig.older<window::MouseButtonInput>().back().button, MouseButton::Other) << "press, button queue";
  EXPECT_EQ(std::get<window::MouseButtonInput>(rig.older<window::WindowEvent>().back().event).button,
            MouseButton::Other)
      << "press, event queue";
  rig.app.update();
  ASSERT_EQ(rig.primary(), rig.w1);
  rig.app.update();
  rig.app.update();
  // w1 is live by now and a new click would pass, so this release is masked only because its press
  // was remembered.
  window::write_window_event(rig.world(), window::MouseButtonInput{MouseButton::Left, ButtonState::Released, rig.w1});
  rig.app.update();
  EXPECT_EQ(rig.older<window::MouseButtonInput>().back().button, MouseButton::Other) << "release, button queue";
  EXPECT_EQ(std::get<window::MouseButtonInput>(rig.older<window::WindowEvent>().back().event).button,
            MouseButton::Other)
      << "release, event queue";
  // Each queue keeps its own list of swallowed buttons. A leftover entry would mask the release of
  // a later, proper click.
  EXPECT_TRUE(rig.activation().swallowed_buttons.empty());
  EXPECT_TRUE(rig.activation().swallowed_event_buttons.empty());
  (void)w2;
}

// Swallowed presses are matched by button and not by window: both presses go to w1 and both
// releases arrive at w2. The list goes from Left and Right to Left alone, then to empty, after
// which a further Left release passes.
TEST(WindowFilter, EachReleaseRemovesOnlyItsOwnButton) {
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  // Two frames without input put the activation of w2 behind before the presses are written.
  rig.app.update();
  rig.app.update();
  window::write_window_event(rig.world(), window::MouseButtonInput{MouseButton::Left, ButtonState::Pressed, rig.w1});
  window::write_window_event(rig.world(), window::MouseButtonInput{MouseButton::Right, ButtonState::Pressed, rig.w1});
  rig.app.update();
  EXPECT_EQ(rig.activation().swallowed_buttons, (std::vector{MouseButton::Left, MouseButton::Right}));
  window::write_window_event(rig.world(), window::MouseButtonInput{MouseButton::Right, ButtonState::Released, w2});
  rig.app.update();
  EXPECT_EQ(rig.activation().swallowed_buttons, (std::vector{MouseButton::Left}));
  EXPECT_EQ(rig.older<window::MouseButtonInput>().back().button, MouseButton::Other);
  window::write_window_event(rig.world(), window::MouseButtonInput{MouseButton::Left, ButtonState::Released, w2});
  rig.app.update();
  EXPECT_TRUE(rig.activation().swallowed_buttons.empty());
  // A release nobody swallowed passes.
  window::write_window_event(rig.world(), window::MouseButtonInput{MouseButton::Left, ButtonState::Released, w2});
  rig.app.update();
  EXPECT_EQ(rig.older<window::MouseButtonInput>().back().button, MouseButton::Left);
}

// Typing that arrives while its window is pending is delayed, not lost. In the dimming frame the
// message is masked and the key held; after the switch the key is written again with its own code,
// once in each of the two queues.
TEST(WindowFilter, AKeyWhileItsWindowIsPendingReachesItOnceAfterTheSwitch) {
  Rig rig;
  (void)rig.open_live();
  // Focus and key arrive in the same frame, so the key comes in before w1 is live.
  rig.focus_message(rig.w1);
  window::KeyboardInput key{window::KeyCode::KeyA, window::Key::character("a"), ButtonState::Pressed, "a", false,
                            rig.w1};
  window::write_window_event(rig.world(), key);
  rig.app.update();
  ASSERT_EQ(rig.activation().pending(), rig.w1);
  // Both the key code and the text are cleared, since a text field that reads only the text would
  // otherwise insert the letter into the old document.
  EXPECT_EQ(rig.older<window::KeyboardInput>().back().key_code, window::KeyCode::Unidentified);
  EXPECT_FALSE(rig.older<window::KeyboardInput>().back().text.has_value());
  rig.app.update();
  ASSERT_EQ(rig.primary(), rig.w1);
  int keys = 0, events = 0;
  // Both buffers are added up, so a second delivery in either would raise the count to 2.
  for (const auto& k : rig.world().messages<window::KeyboardInput>()->older())
    keys += k.message.key_code == window::KeyCode::KeyA && k.message.window == rig.w1;
  for (const auto& k : rig.world().messages<window::KeyboardInput>()->newer())
    keys += k.message.key_code == window::KeyCode::KeyA && k.message.window == rig.w1;
  for (const auto& e : rig.world().messages<window::WindowEvent>()->newer())
    if (const auto* k = std::get_if<window::KeyboardInput>(&e.message.event)) events += k->key_code == window::KeyCode::KeyA;
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(events, 1);
  // A key still held after delivery would be written again later.
  EXPECT_TRUE(rig.activation().held.empty());
}

// A scroll is masked by zeroing its amounts: the 2 and -3 written here become 0 and 0 in both
// queues, so a reader that adds up deltas moves nothing.
TEST(WindowFilter, WheelOverAnInactiveWindowHasNoDelta) {
  Rig rig;
  (void)rig.open_live();
  window::write_window_event(rig.world(), window::MouseWheel{window::MouseScrollUnit::Line, 2, -3, rig.w1});
  rig.app.update();
  const auto wheel = rig.older<window::MouseWheel>().back();
  EXPECT_EQ(wheel.x, 0);
  EXPECT_EQ(wheel.y, 0);
  const auto event = std::get<window::MouseWheel>(rig.older<window::WindowEvent>().back().event);
  EXPECT_EQ(event.x, 0);
  EXPECT_EQ(event.y, 0);
}

// A drop names its target window, so it asks for that window's activation by itself, without a
// focus message. Until the switch the live window sees a cancelled hover with no path, which ends
// any drop highlight without importing the file. Afterwards the real drop is delivered once.
TEST(WindowFilter, AFileDroppedOnAnInactiveWindowActivatesItAndIsDeliveredThere) {
  Rig rig;
  (void)rig.open_live();
  window::write_window_event(rig.world(), window::FileDragAndDrop{window::FileDragAndDrop::Kind::DroppedFile, rig.w1,
                                                                  "/tmp/deck.md", std::nullopt});
  rig.app.update();
  EXPECT_EQ(rig.older<window::FileDragAndDrop>().back().kind, window::FileDragAndDrop::Kind::HoveredFileCanceled);
  EXPECT_TRUE(rig.older<window::FileDragAndDrop>().back().path.empty());
  // The number of frames until the switch is left open; the loop stops at the first one in which
  // w1 is primary.
  for (int i = 0; i < 3 && rig.primary() != rig.w1; ++i) rig.app.update();
  ASSERT_EQ(rig.primary(), rig.w1);
  std::vector<window::FileDragAndDrop> delivered = rig.newer<window::FileDragAndDrop>();
  // The delivery may lie in either buffer by now. Only the count matters, so their order does not.
  for (const auto& d : rig.older<window::FileDragAndDrop>()) delivered.push_back(d);
  int drops = 0;
  for (const auto& d : delivered)
    drops += d.kind == window::FileDragAndDrop::Kind::DroppedFile && d.path == "/tmp/deck.md" && d.window == rig.w1;
  EXPECT_EQ(drops, 1);
}

// The filter acts on document windows alone. Another window, here one without a DocumentWindow,
// keeps its input even during a switch between documents.
TEST(WindowFilter, EventsOfANonDocumentWindowPassUntouched) {
  Rig rig;
  (void)rig.open_live();
  const ecs::Entity settings = rig.world().spawn(window::Window{});
  rig.focus_message(rig.w1);  // a switch under way
  window::write_window_event(rig.world(), window::MouseButtonInput{MouseButton::Left, ButtonState::Pressed, settings});
  window::write_window_event(rig.world(), window::MouseWheel{window::MouseScrollUnit::Line, 0, 1, settings});
  window::write_window_event(rig.world(), window::KeyboardInput{window::KeyCode::KeyB, window::Key::character("b"),
                                                                ButtonState::Pressed, "b", false, settings});
  rig.app.update();
  EXPECT_EQ(rig.older<window::MouseButtonInput>().back().button, MouseButton::Left);
  EXPECT_EQ(rig.older<window::MouseWheel>().back().y, 1);
  EXPECT_EQ(rig.older<window::KeyboardInput>().back().key_code, window::KeyCode::KeyB);
}

// Sift decides from plain values, so its rules are checked without a world. A press is dropped on
// an inactive window and also on one activated this very frame. Keys and IME input are held for
// the pending window but dropped for one that is merely inactive, while a wheel turn is dropped
// even for the pending window.
TEST(WindowFilter, VerdictTable) {
  // Entities made by hand. a and b are listed as document windows in every Sift below and other is
  // in none, which is why its key passes although a switch is pending.
  const ecs::Entity a{1, 0}, b{2, 0}, other{3, 0};
  struct Case {
    const char* name;
    Sift sift;
    ecs::Entity window;
    Sift::Kind kind;
    Sift::Verdict want;
  };
  Sift live{{a, b}, a, std::nullopt, std::nullopt, 0, 5};
  Sift pending{{a, b}, a, b, std::nullopt, 0, 5};
  // a is both live and marked as just activated, with two equal frame numbers; in the other two
  // they differ.
  Sift just{{a, b}, a, std::nullopt, a, 6, 6};
  const Case cases[] = {
      {"press on the live window", live, a, Sift::Kind::Press, Sift::Verdict::Pass},
      {"press on an inactive window", live, b, Sift::Kind::Press, Sift::Verdict::Drop},
      {"press on a window just activated", just, a, Sift::Kind::Press, Sift::Verdict::Drop},
      {"key on an inactive window", live, b, Sift::Kind::Key, Sift::Verdict::Drop},
      {"key on the pending window", pending, b, Sift::Kind::Key, Sift::Verdict::Hold},
      {"IME on the pending window", pending, b, Sift::Kind::Ime, Sift::Verdict::Hold},
      {"wheel on the pending window", pending, b, Sift::Kind::Wheel, Sift::Verdict::Drop},
      {"drop on an inactive window", live, b, Sift::Kind::Dropped, Sift::Verdict::HoldAndRequest},
      {"drop on the live window", live, a, Sift::Kind::Dropped, Sift::Verdict::Pass},
      {"key on a window that shows no document", pending, other, Sift::Kind::Key, Sift::Verdict::Pass},
  };
  for (const Case& c : cases) {
    // A new list for each case, so that a press dropped in one row cannot affect the next.
    std::vector<MouseButton> swallowed;
    EXPECT_EQ(c.sift.verdict(c.window, c.kind, MouseButton::Left, swallowed), c.want) << c.name;
  }
}

// --- lifecycle

TEST(WindowRest, OnStageTextIsAppliedAndTheStageGestureEnds) {
  // The undo group is closed only when the drag moved. A press that has not become a drag has no
  // group of its own, so the one opened here belongs to something else and must stay open.
  struct Case {
    const char* name;
    bool moved;
    bool group_open_after;
  };
  const Case cases[] = {{"a drag that moved", true, false}, {"a press not yet a drag", false, true}};
  for (const auto& c : cases) {
    Rig rig;
    // An on-stage text edit in progress. Resting marks its view to finish by applying, so the
    // typed text is kept and not discarded.
    const ecs::Entity draft = rig.world().spawn(editor::stage_text::Draft{}, editor::View{});
    auto& props = rig.world().get_mut<tessarine::state::Studio>(rig.d1)->get().session().props;
    // The drag's undo group, open since the pointer travelled far enough.
    (void)props.begin_group();
    stage::Stage stage;
    // Every kind of unfinished stage gesture is set at once; any of them left over would continue
    // when the window is entered again, without the button that started it.
    stage.drag = stage::Drag{};
    stage.drag->moved = c.moved;
    stage.marquee = stage::Marquee{};
    stage.guides.push_back(deck_interact::snap::Guide::vertical(960));
    stage.guide_drag = stage::rulers::GuideDrag{};
    rig.world().insert_resource(std::move(stage));
    // Called directly, so the effects seen are those of resting alone and not of a switch.
    rest(rig.world(), true);
    const auto& after = *rig.world().get_resource<stage::Stage>();
    EXPECT_FALSE(after.drag) << c.name;
    EXPECT_FALSE(after.marquee) << c.name;
    EXPECT_TRUE(after.guides.empty()) << c.name;
    EXPECT_FALSE(after.guide_drag) << c.name;
    EXPECT_EQ(rig.world().get<tessarine::state::Studio>(rig.d1)->session().props.group_is_open(), c.group_open_after)
        << c.name;
    EXPECT_EQ(rig.world().get<editor::View>(draft)->finish, editor::stage_text::Finish::Apply) << c.name;
  }
}

// While a presentation or a movie recording runs, the window that was primary must stay so. Focus
// on another window starts no switch and shows no scrim, which would otherwise appear in the
// presentation or the recording; the held window is asked to come forward again.
TEST(WindowLock, APresentationOrAMovieRecordingHoldsThePrimaryWindow) {
  for (const int holder : {0, 1}) {
    Rig rig;
    const ecs::Entity w2 = rig.open_live();
    EXPECT_FALSE(lock_owner(rig.world()));
    // Inserted only once w2 is live, because the owner is whichever window is primary.
    if (holder == 0) rig.world().insert_resource(engine::Presenting{});
    if (holder == 1) rig.world().insert_resource(export_::movie::MovieCapture{});
    EXPECT_EQ(lock_owner(rig.world()), w2) << holder;
    // Focus given to the other window brings the held one back instead.
    rig.focus_message(rig.w1);
    // A switch takes two frames, so four are enough for a wrongly started one to show.
    for (int i = 0; i < 4; ++i) rig.app.update();
    EXPECT_EQ(rig.primary(), w2) << holder;
    EXPECT_EQ(rig.scrims(), 0u) << holder;
    EXPECT_TRUE(rig.world().get<window::Window>(w2)->focused) << holder;
    if (holder == 0) (void)rig.world().remove_resource<engine::Presenting>();
    if (holder == 1) (void)rig.world().remove_resource<export_::movie::MovieCapture>();
    // The lock follows the resource itself: once that is removed it is gone, with no update in
    // between.
    EXPECT_FALSE(lock_owner(rig.world())) << holder;
  }
}

// A close message without a window is enough to close the sole one. With no window left the run
// ends with code 0.
TEST(WindowLifecycle, ClosingTheOnlyWindowEndsTheRun) {
  // Unset for this test, since a value inherited from the surrounding environment would keep the
  // app running.
  testing::ScopedEnv keep("TESSARINE_KEEP_RUNNING", std::nullopt);
  Rig rig;
  (void)rig.app.exit_requested();
  rig.world().write_message(CloseDocumentWindow{});
  rig.app.update();
  rig.app.update();
  const auto exit = rig.app.exit_requested();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 0);
  // Closing takes the DocumentWindow off and marks the entity as closing, so it no longer counts
  // as a document window although the entity still exists. Its document goes at once, as no other
  // window shows it.
  EXPECT_FALSE(rig.world().has<DocumentWindow>(rig.w1));
  EXPECT_TRUE(rig.world().has<window::WindowClosing>(rig.w1));
  EXPECT_FALSE(rig.world().is_alive(rig.d1));
}

// With the variable set, closing the last window leaves a running app without any primary window,
// a state that later systems have to cope with.
TEST(WindowLifecycle, WithKeepRunningTheRunOutlivesItsLastWindow) {
  testing::ScopedEnv keep("TESSARINE_KEEP_RUNNING", "1");
  Rig rig;
  rig.world().write_message(CloseDocumentWindow{});
  rig.app.update();
  rig.app.update();
  // One frame more than closing needs, so that an exit requested late would be seen as well.
  rig.app.update();
  EXPECT_FALSE(rig.app.exit_requested().has_value());
  EXPECT_EQ(window_count(), 0u);
  EXPECT_FALSE(rig.primary().has_value());
}

// Closes are carried out one per frame, in the order they were written: after the first update
// both windows are open, after the second w2 is gone, after the third w3. The remaining w1 becomes
// primary.
TEST(WindowLifecycle, TwoClosesInOneFrameCloseInTwoConsecutiveFrames) {
  testing::ScopedEnv keep("TESSARINE_KEEP_RUNNING", "1");
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  const ecs::Entity w3 = rig.open_live();
  rig.world().write_message(CloseDocumentWindow{w2});
  rig.world().write_message(CloseDocumentWindow{w3});
  rig.app.update();
  EXPECT_TRUE(is_document_window(rig.world(), w2));
  rig.app.update();
  EXPECT_FALSE(is_document_window(rig.world(), w2));
  EXPECT_TRUE(is_document_window(rig.world(), w3));
  rig.app.update();
  EXPECT_FALSE(is_document_window(rig.world(), w3));
  EXPECT_EQ(rig.primary(), rig.w1);
}

// A close asked for through close_requested first makes the window live, so whatever the close has
// to do or ask happens in the window concerned. Afterwards the window that was live before is
// primary again.
TEST(WindowLifecycle, ClosingAnInactiveWindowActivatesItFirst) {
  testing::ScopedEnv keep("TESSARINE_KEEP_RUNNING", "1");
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  close_requested(rig.world(), rig.w1);
  bool was_live = false;
  // w1 is live only for a short time between activation and closing, so it is looked for after
  // each update; checking at the end would miss it.
  for (int i = 0; i < 6 && is_document_window(rig.world(), rig.w1); ++i) {
    rig.app.update();
    was_live = was_live || rig.primary() == rig.w1;
  }
  EXPECT_TRUE(was_live);
  EXPECT_FALSE(is_document_window(rig.world(), rig.w1));
  EXPECT_EQ(rig.primary(), w2);
}

// Activation and close of w1 arrive together. The first frame dims w2 and makes w1 pending, the
// second closes w1. The switch then has no target, so w2 must stay primary and lose its dimming.
TEST(WindowLifecycle, ClosingTheWindowBeingActivatedAbandonsTheSwitch) {
  testing::ScopedEnv keep("TESSARINE_KEEP_RUNNING", "1");
  Rig rig;
  const ecs::Entity w2 = rig.open_live();
  rig.focus_message(rig.w1);
  rig.world().write_message(CloseDocumentWindow{rig.w1});
  rig.app.update();
  ASSERT_EQ(rig.activation().pending(), rig.w1);
  rig.app.update();
  EXPECT_FALSE(is_document_window(rig.world(), rig.w1));
  EXPECT_EQ(rig.primary(), w2);
  EXPECT_EQ(rig.scrims(), 0u);
  EXPECT_FALSE(rig.activation().dimmed(w2));
}

// The new window starts hidden and marked Placing, and is shown only when its position is set, so
// it does not jump on screen. It lies 32 units right of and below the primary one: 100 and 60
// become 132 and 92.
TEST(WindowLifecycle, ANewWindowIsCascadedFromThePrimaryAndShownOnlyOncePlaced) {
  Rig rig;
  rig.world().get_mut<window::Window>(rig.w1)->get().position = window::WindowPosition::at(100, 60);
  const ecs::Entity w2 = open_document_window(rig.world(), editor(), studio());
  EXPECT_FALSE(rig.world().get<window::Window>(w2)->visible);
  EXPECT_TRUE(rig.world().has<Placing>(w2));
  EXPECT_EQ(rig.world().get<DocumentWindow>(w2)->number, 2u);
  rig.app.update();
  EXPECT_TRUE(rig.world().get<window::Window>(w2)->visible);
  EXPECT_FALSE(rig.world().has<Placing>(w2));
  EXPECT_EQ(rig.world().get<window::Window>(w2)->position, window::WindowPosition::at(132, 92));
}

// --- window-scoped state

TEST(WindowState, AToBToARestoresAsPlaybackAndCarriesBsFlags) {
  Rig rig;
  Playback& a = *rig.world().get_resource<Playback>();
  a.generation = 7;
  a.playing = true;
  a.background_time = 2.5f;
  const ecs::Entity w2 = rig.open_live();
  // Read again after the switch, because the resource now holds the state of w2.
  Playback& b = *rig.world().get_resource<Playback>();
  EXPECT_EQ(b.generation, Playback::fresh().generation);
  EXPECT_FALSE(b.playing);
  // These two flags belong to the whole program and generation to the window. On the return to w1
  // the flags set here must win over those kept with w1, while generation goes back to 7.
  b.animate_background = true;
  b.reduce_motion = true;
  b.generation = 3;
  rig.focus_message(rig.w1);
  rig.app.update();
  rig.app.update();
  ASSERT_EQ(rig.primary(), rig.w1);
  const Playback& back = *rig.world().get_resource<Playback>();
  // The fields of the window come back exactly as they were left, including the playing state.
  EXPECT_EQ(back.generation, 7u);
  EXPECT_TRUE(back.playing);
  EXPECT_FLOAT_EQ(back.background_time, 2.5f);
  EXPECT_TRUE(back.animate_background);
  EXPECT_TRUE(back.reduce_motion);
  ASSERT_NE(rig.world().get<state::WindowState>(w2)->get<Playback>(), nullptr);
  // The value of w2 was kept in its own WindowState and did not mix with the one restored for w1.
  EXPECT_EQ(rig.world().get<state::WindowState>(w2)->get<Playback>()->generation, 3u);
}

// A window that was never live has no kept values, which is described in words and so differs from
// an entity that does not exist, which gives no description.
TEST(WindowState, ANeverActiveWindowDescribesItselfAsNew) {
  Rig rig;
  const ecs::Entity w2 = open_document_window(rig.world(), editor(), studio());
  EXPECT_EQ(state::describe(rig.world(), w2), "nothing yet (never active: a new window's state)");
  EXPECT_FALSE(state::describe(rig.world(), ecs::Entity{999, 3}).has_value());
}

std::optional<std::string> describe_playback(const Playback& p) {
  return "playback " + std::to_string(p.generation);
}

TEST(WindowState, AKeptValueIsDescribedByItsDescriber) {
  Rig rig;
  state::describe_kept<Playback>(rig.app, &describe_playback);
  // Set while w1 is live. Opening the next window moves this value into w1's WindowState, where
  // the describer reads it.
  rig.world().get_resource<Playback>()->generation = 12;
  (void)rig.open_live();
  EXPECT_EQ(state::describe(rig.world(), rig.w1), "playback 12");
}

// Activating the live window again must not count as leaving it. A swap would store its state and
// put a fresh or outdated one in its place, so generation must still be 5 and nothing may have
// been kept.
TEST(WindowState, ReactivatingThePrimaryWindowRunsNoSwapAndNoHook) {
  Rig rig;
  rig.world().get_resource<Playback>()->generation = 5;
  const int leaves = g_leaves, enters = g_enters, rests = g_rests;
  activate_window(rig.world(), rig.w1);
  EXPECT_EQ(g_leaves, leaves);
  EXPECT_EQ(g_enters, enters);
  EXPECT_EQ(g_rests, rests);
  EXPECT_EQ(rig.world().get_resource<Playback>()->generation, 5u);
  EXPECT_TRUE(rig.world().get<state::WindowState>(rig.w1)->is_empty());
}

// A type that is never registered as window state, used to ask for something that is not there.
struct Unregistered {
  static constexpr const char* ecs_type_name = "tessarine::test::Unregistered";
};
std::optional<std::string> describe_unregistered(const Unregistered&) { return "x"; }

// A describer attaches to an existing registration and does not create one, so for an unregistered
// type the list keeps its length and its describers.
TEST(WindowState, DescribeKeptForAnUnregisteredTypeChangesNothing) {
  Rig rig;
  const auto& before = rig.world().get_resource<state::WindowScoped>()->scoped;
  std::vector<bool> had;
  // The flags are copied out because before and after refer to the same list; comparing the two
  // directly would always succeed.
  for (const auto& s : before) had.push_back(static_cast<bool>(s.describe));
  state::describe_kept<Unregistered>(rig.app, &describe_unregistered);
  const auto& after = rig.world().get_resource<state::WindowScoped>()->scoped;
  ASSERT_EQ(after.size(), had.size());
  for (std::size_t i = 0; i < had.size(); ++i) EXPECT_EQ(static_cast<bool>(after[i].describe), had[i]) << i;
}

// WindowState holds one value per type: a second put replaces the first, so 9 is read back. take
// hands the value over and removes it, and for a type that was never put it returns nothing.
TEST(WindowState, TakeAndPutOwnTheirValues) {
  state::WindowState s;
  EXPECT_TRUE(s.is_empty());
  s.put(Playback::fresh());
  Playback p = Playback::fresh();
  p.generation = 9;
  s.put(p);
  ASSERT_NE(s.get<Playback>(), nullptr);
  EXPECT_EQ(s.get<Playback>()->generation, 9u);
  EXPECT_FALSE(s.take<Unregistered>().has_value());
  EXPECT_EQ(s.take<Playback>()->generation, 9u);
  EXPECT_TRUE(s.is_empty());
}

// --- resource kinds

struct Settings {
  // Kinds are looked up by this name and not by the C++ type, so a local struct can stand for the
  // program's settings.
  static constexpr const char* ecs_type_name = "tessarine::settings::Settings";
  int value = 0;
};
struct Stray {
  // The prefix marks it as one of the program's own resources, and the name is in no row of the
  // table, so it has to be reported.
  static constexpr const char* ecs_type_name = "tessarine::stray::Thing";
};
struct Library {
  static constexpr const char* ecs_type_name = "somelib::Cache";
};

// Covers the resources present in a Rig. A new resource of the program that is added there must
// get a row in the table, or this test names it.
TEST(WindowKinds, AFullyClassifiedWorldGivesNoLine) {
  Rig rig;
  EXPECT_TRUE(kinds::problems(rig.world()).empty()) << ::testing::PrintToString(kinds::problems(rig.world()));
}

// Only the program's own names need a row. A library's resource counts as App without one and
// gives no line, whereas an unknown name with a program prefix has no kind at all.
TEST(WindowKinds, AnUnclassifiedResourceOfTheProgramIsNamed) {
  Rig rig;
  rig.world().insert_resource(Stray{});
  rig.world().insert_resource(Library{});
  EXPECT_EQ(kinds::problems(rig.world()),
            std::vector<std::string>{"unclassified resources (add them to windows::kinds::TABLE): tessarine::stray::Thing"});
  EXPECT_EQ(kinds::kind_of("somelib::Cache"), kinds::ResourceKind::App);
  EXPECT_EQ(kinds::kind_of("tsr_unknown::X"), std::nullopt);
}

// Registering a resource for swapping must agree with the table. Settings swapped per window would
// change whenever another window comes forward.
TEST(WindowKinds, SettingsSwappedAsWindowStateIsReported) {
  Rig rig;
  rig.world().insert_resource(Settings{});
  state::window_resource<Settings>(rig.app, [] { return Settings{}; });
  EXPECT_EQ(kinds::problems(rig.world()),
            std::vector<std::string>{"swapped as window state but not classified Window: tessarine::settings::Settings"});
}

// The opposite mismatch: classified as Window but not registered, so all windows would share one
// Playback. This overload takes the present and the registered names as lists, which allows a
// state that a Rig does not have.
TEST(WindowKinds, AWindowResourceLeftUnregisteredIsReported) {
  EXPECT_EQ(kinds::problems({"tessarine::preview::Playback"}, std::vector<std::string_view>{}),
            std::vector<std::string>{
                "classified Window but not registered in windows::state: tessarine::preview::Playback"});
}

// A repeated name would make its kind depend on which row is found first. The cases take their
// names from the types themselves, so renaming a type without changing its row fails here.
TEST(WindowKinds, TheTableNamesAreUniqueAndMatchTheTypes) {
  std::set<std::string_view> names;
  for (const auto& row : kinds::TABLE) EXPECT_TRUE(names.insert(row.name).second) << row.name;
  struct Case {
    std::string_view name;
    kinds::ResourceKind kind;
  };
  const Case cases[] = {
      {ecs::type_name<Playback>(), kinds::ResourceKind::Window},
      {ecs::type_name<Activation>(), kinds::ResourceKind::App},
      {ecs::type_name<state::WindowScoped>(), kinds::ResourceKind::App},
      {ecs::type_name<WindowTemplate>(), kinds::ResourceKind::App},
      {ecs::type_name<session::ActiveDocumentEntity>(), kinds::ResourceKind::App},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds::kind_of(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace tessarine::windows
