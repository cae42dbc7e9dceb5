// The command chain after the dispatcher: menu editing chords replayed as
// keys, the inspector's pane and alignment edits, the palette with its
// recent picks, the issues list and the notes toggle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/actions/menus.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "tessarine/menu/keys.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_inspector_ui/bindings.hpp"

namespace {

using shell_test::ShellApp;
using tessarine::actions::Command;
using tsr_design::popover::ChoicePicked;
using tsr_design::popover::OpenList;
using tsr_design::popover::OpenPicker;
using Kind = Command::Kind;
namespace menus = tessarine::actions::menus;

// Messages of one type written since the cursor was made.
template <class M>
struct Seen {
  // Reads the backlog with an empty visitor, which moves the cursor past messages already written.
  // Without this the first take() would also return whatever the app wrote before the watcher
  // existed.
  explicit Seen(ShellApp& a) : a(a) { cursor.read(*a.world().messages<M>(), [](const M&) {}); }
  // Copies out what arrived since the last read and moves the cursor on, so a second call with
  // nothing written in between gives an empty vector. Tests can therefore take after every step
  // and compare just that step's messages.
  std::vector<M> take() {
    std::vector<M> out;
    cursor.read(*a.world().messages<M>(), [&](const M& m) { out.push_back(m); });
    return out;
  }
  // Held by reference, so the app has to outlive the watcher.
  ShellApp& a;
  ecs::MessageCursor<M> cursor;
};

// "+ControlLeft +KeyC" per frame for the key messages of `count` frames.
std::vector<std::string> key_frames(ShellApp& a, int count) {
  // Made before the first step, so a key message written earlier by the test itself does not show
  // up in the frames.
  Seen<window::KeyboardInput> seen(a);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    a.step();
    std::string line;
    for (const auto& e : seen.take()) {
      // Every key adds a trailing space, which is why the expected strings end in one. Keys stay
      // in message order, so "+ControlLeft +KeyC " also checks that the modifier goes down first.
      line += (e.state == window::ButtonState::Pressed ? "+" : "-") + std::string(window::key_code_name(e.key_code)) + " ";
    }
    // A frame without key messages still adds an empty string, so the index in the result is the
    // frame number and the delay of a chord can be checked.
    out.push_back(line);
  }
  return out;
}

TEST(DispatchMenus, AMenuCopyIsReplayedAsItsChord) {
  ShellApp a;
  // Cleared first so that the check after the replay can tell that the copy itself gave the editor
  // the keyboard.
  a.studio().session().editor_focus = false;
  a.world().write_message(Command(Kind::Copy));
  EXPECT_EQ(key_frames(a, 4),
            (std::vector<std::string>{"", "", "+ControlLeft +KeyC ", "-KeyC -ControlLeft "}))
      << "pressed two frames later, released the next";
  EXPECT_TRUE(a.studio().session().editor_focus) << "nothing held the keyboard: the editor takes it";

  ShellApp held;
  window::KeyboardInput ctrl;
  ctrl.key_code = window::KeyCode::ControlLeft;
  held.world().write_message(ctrl);
  // This step lets the app take in the Ctrl press before the paste is requested. The replay then
  // leaves Ctrl out of both the press and the release, since letting it go would undo a key the
  // user still holds down.
  held.step();
  held.world().write_message(Command(Kind::Paste));
  EXPECT_EQ(key_frames(held, 4), (std::vector<std::string>{"", "", "+KeyV ", "-KeyV "}))
      << "a held Ctrl is not pressed again";
}

TEST(DispatchMenus, EditingChordsWaitWhilePresenting) {
  ShellApp a;
  a.world().insert_resource(tessarine::engine::Presenting{});
  a.world().write_message(Command(Kind::Copy));
  // Three frames are enough: in the ordinary copy case the press comes in the third.
  EXPECT_EQ(key_frames(a, 3), (std::vector<std::string>{"", "", ""}));
}

TEST(DispatchMenus, SelectAllOnTheFocusedStageIsNotReplayed) {
  ShellApp a;
  a.studio().session().editor_focus = false;
  a.stage().focused = true;
  a.world().write_message(Command(Kind::SelectAll));
  EXPECT_EQ(key_frames(a, 3), (std::vector<std::string>{"", "", ""}));
  // The same command with the stage unfocused is the counter-check: the chord now appears in the
  // third frame, so the silence above came from the stage's focus and not from too short a wait.
  // Counting stops before the release frame.
  a.stage().focused = false;
  a.world().write_message(Command(Kind::SelectAll));
  EXPECT_EQ(key_frames(a, 3), (std::vector<std::string>{"", "", "+ControlLeft +KeyA "}));
}

TEST(DispatchMenus, PaneAndAlignmentBecomeFormEdits) {
  using tsr_design::form::spec::FormEdit;
  ShellApp a;
  Seen<FormEdit> edits(a);
  a.world().write_message(Command::ShowPane(tsr_document_session::Pane::Slide));
  a.step();
  auto got = edits.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key, std::string_view("ui.pane"));
  // Besides the key's text, the field must map back to the same binding as decoding the text does,
  // so that the inspector can route the edit.
  EXPECT_EQ(tsr_inspector_ui::bindings::Binding::from_field(got[0].key),
            tsr_inspector_ui::bindings::Binding::decode("ui.pane"));
  EXPECT_EQ(got[0].value, tsr_model::props::PropValue::text("slide"));

  a.world().write_message(Command::Align(tsr_app_commands::command::BlockAlign::Center));
  a.step();
  EXPECT_TRUE(edits.take().empty()) << "no current element";
  tsr_model::deck::Element five;
  five.id = 5;
  // The element is put on the slide as well as named by id below, so the current id refers to an
  // element that exists in the deck.
  a.studio().session().deck.slides[0].elements.push_back(five);
  a.studio().session().element = 5;
  // No alignment stands for automatic. It still has to produce an edit, one with the key set and
  // the value empty, rather than being dropped like the command sent without an element.
  a.world().write_message(Command::Align(std::nullopt));
  a.step();
  got = edits.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key, std::string_view("el.block_alignment"));
  EXPECT_EQ(tsr_inspector_ui::bindings::Binding::from_field(got[0].key),
            tsr_inspector_ui::bindings::Binding::decode("el.block_alignment"));
  EXPECT_FALSE(got[0].value) << "automatic alignment clears the value";
}

// Keeps the group order, so comparing the result checks the order of the palette as well as its
// contents.
std::vector<std::string> titles(const std::vector<tsr_design::form::spec::ChoiceGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.title);
  return out;
}

// Returns the first match in group order, or null when no group has the label. The pointer leads
// into the caller's groups, so they must be kept in a variable for as long as it is used.
const tsr_design::form::spec::Choice* find(const std::vector<tsr_design::form::spec::ChoiceGroup>& groups,
                                           std::string_view label) {
  for (const auto& g : groups) {
    for (const auto& c : g.choices) {
      if (c.label == label) return &c;
    }
  }
  return nullptr;
}

struct Palette : ShellApp {
  // The toolbar places the title button the palette opens at.
  Palette() : pickers(*this) {}
  // Expects exactly one picker since the last take, so a picker opened earlier and left unread
  // would make this fail.
  std::vector<tsr_design::form::spec::ChoiceGroup> open() {
    world().write_message(Command(Kind::OpenPalette));
    step();
    auto got = pickers.take();
    // ASSERT_EQ returns without a value and cannot be used in a function that returns one, hence
    // the expectation followed by an explicit return on empty.
    EXPECT_EQ(got.size(), 1u);
    if (got.empty()) return {};
    EXPECT_EQ(got[0].field, std::string_view("ui.command"));
    return got[0].groups;
  }
  // Just writes the message; the caller has to step before the pick takes effect. The field says
  // which picker the choice came from.
  void pick(std::string value, std::string_view field = "ui.command") {
    world().write_message(ChoicePicked{std::move(value), field});
  }
  Seen<OpenPicker> pickers;
};

TEST(DispatchMenus, PaletteGroupsWordsAndHints) {
  Palette a;
  auto groups = a.open();
  // The slide's settings make a Settings group even with no element.
  EXPECT_EQ(titles(groups),
            (std::vector<std::string>{"Insert", "Go to", "Edit", "Arrange", "Play", "File", "View", "Settings"}));
  struct Case {
    const char* label;
    const char* subtitle;
  };
  const Case cases[] = {
      {"Insert slide", "Ctrl+Shift+N"}, {"Insert 3d object", "macOS · Windows · Linux"},
      {"Find next", ""},                {"Find previous", ""},
      {"Element inspector", "Ctrl+1"},  {"Slide inspector", "Ctrl+2"},
      {"Undo", "Ctrl+Z"},               {"Insert heading", ""},
      {"Play from current slide", "Ctrl+P"},
  };
  for (const auto& c : cases) {
    const auto* choice = find(groups, c.label);
    ASSERT_TRUE(choice) << c.label;
    EXPECT_EQ(choice->subtitle, c.subtitle) << c.label;
    EXPECT_EQ(choice->value, c.label) << c.label;
  }
  // The label depends on whether the bar is showing, so either wording is accepted.
  EXPECT_TRUE(find(groups, "Show Status Bar") || find(groups, "Hide Status Bar"));
  EXPECT_TRUE(find(groups, "Insert shape: Rectangle"));
  EXPECT_EQ(find(groups, "Insert window")->subtitle, "macOS \u00b7 Linux");

  // The shape and chart choices are the toolbar's lists, in their order.
  std::vector<std::string> listed, wanted;
  // The first group is Insert, as the title check above established.
  for (const auto& choice : groups[0].choices) {
    if (choice.label.starts_with("Insert shape: ") || choice.label.starts_with("Insert chart: ")) {
      listed.push_back(choice.label);
      EXPECT_TRUE(choice.subtitle.empty()) << choice.label;
    }
  }
  for (const auto& [kind, label] : tessarine::layout::toolbar::shape_inserts()) {
    wanted.push_back("Insert shape: " + label);
    const auto* choice = find(groups, wanted.back());
    ASSERT_TRUE(choice) << wanted.back();
    EXPECT_TRUE(choice->action == tsr_design::action::Action::from(Command::Insert(kind))) << wanted.back();
  }
  // Charts are appended after shapes, so the comparison also requires the palette to list the
  // shapes first.
  for (const auto& [kind, label] : tessarine::layout::toolbar::chart_inserts()) wanted.push_back("Insert chart: " + label);
  EXPECT_EQ(listed, wanted);
  // The comparison above would also hold if both lists shrank together or were empty; the fixed
  // count catches that. It has to change when a shape or chart is added to the toolbar.
  EXPECT_EQ(listed.size(), 26u);

  // A current element adds the effects; a chart adds its grid edits.
  auto& session = a.studio().session();
  tsr_model::deck::Element chart;
  chart.id = 9;
  chart.kind = tsr_model::deck::ElementKind::Chart;
  session.deck.slides[0].elements.push_back(chart);
  session.element = 9;
  groups = a.open();
  EXPECT_EQ(titles(groups), (std::vector<std::string>{"Insert", "Go to", "Edit", "Arrange", "Play", "File", "View",
                                                       "Effects", "Chart", "Settings"}));
  EXPECT_TRUE(find(groups, "Chart: add series"));
}

TEST(DispatchMenus, RecentPicksComeFirstNewestFirst) {
  Palette a;
  EXPECT_EQ(titles(a.open()).front(), "Insert") << "no picks yet: no Recent group";
  // Six picks for a list that keeps five: Undo, the oldest, drops out and the rest are held newest
  // first.
  for (const char* value : {"Undo", "Bold", "Italic", "Find", "Redo", "Insert slide"}) {
    a.pick(value);
    a.step();
  }
  // A pick from another picker's field must not enter the command history.
  a.pick("Arial", "font");
  a.step();
  // Taken by reference, so the checks after the next pick read the updated list without fetching
  // it again.
  const auto& recent = a.world().get_resource<menus::RecentCommands>()->values;
  EXPECT_EQ(recent, (std::vector<std::string>{"Insert slide", "Redo", "Find", "Italic", "Bold"}));
  // Find is already third in the list. Picking it again moves it to the front instead of adding a
  // second copy, giving Find, Insert slide, Redo, Italic, Bold.
  a.pick("Find");
  a.step();
  EXPECT_EQ(recent.front(), "Find");
  EXPECT_EQ(std::count(recent.begin(), recent.end(), "Find"), 1);

  // The unknown value goes to the front and pushes Bold out of the five. The palette then skips it
  // when building the group, which leaves four labels.
  a.pick("Add effect: nothing");  // offered by no group
  a.step();
  const auto groups = a.open();
  ASSERT_EQ(groups.front().title, "Recent");
  std::vector<std::string> labels;
  for (const auto& c : groups.front().choices) labels.push_back(c.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Find", "Insert slide", "Redo", "Italic"}));
  EXPECT_EQ(a.world().get_resource<menus::RecentCommands>()->values.front(), "Add effect: nothing")
      << "a value nothing offers stays remembered";
}

TEST(DispatchMenus, IssueRows) {
  ShellApp a;
  auto& session = a.studio().session();
  tsr_model::deck::Element long_text;
  long_text.id = 40;
  // The line has 40 characters and the title quotes the first 28 of them, ending on a whole word
  // and without an ellipsis.
  long_text.lines = {"A paragraph whose first line is forty ch"};
  session.deck.slides[2].elements.push_back(long_text);
  // The slide number in a warning counts from zero: 2 is shown as "Slide 3", and 4 below as "Slide
  // 5".
  tsr_deck::Warning named{40, "text overflows its box", 2, 0};
  // No slide holds an element 41, so this one takes the deleted-element path. Its text starts with
  // a letter outside ASCII, which must come through unchanged.
  tsr_deck::Warning gone{41, "\u00e9tendue", 4, 0};
  const auto rows = menus::issue_rows({named, gone}, a.studio());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].title, "Slide 3 · Paragraph \u201CA paragraph whose first line\u201D");
  EXPECT_EQ(rows[0].detail, "Text overflows its box");
  EXPECT_EQ(rows[0].button, "Go to");
  EXPECT_EQ(rows[1].title, "Slide 5") << "a deleted element names only the slide";
  EXPECT_EQ(rows[1].detail, "\u00e9tendue") << "only an ASCII first letter is upper-cased";

  Seen<OpenList> lists(a);
  // The warnings above were handed straight to issue_rows and not stored in the app, so the list
  // opened by the command has no rows and carries the text for the empty case.
  a.world().write_message(Command(Kind::Issues));
  a.step();
  const auto opened = lists.take();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].title, "Issues");
  EXPECT_EQ(opened[0].empty_text, "Every slide renders as authored.");
  EXPECT_TRUE(opened[0].rows.empty());
}

TEST(DispatchMenus, ToggleNotesShowsTheBarThenFoldsAndOpens) {
  ShellApp a;
  // The fold state starts without a "notes" entry, so the first toggle has to create it.
  const ecs::Entity form = a.world().spawn(tessarine::layout::NotesForm{}, tsr_design::form::spec::FoldState{});
  a.chrome().notes_bar = false;
  // Tells a missing entry (nullopt) from a folded one (false), and looks the component up afresh
  // on each call so that it sees the state after the latest step.
  const auto open = [&]() -> std::optional<bool> {
    const auto& map = a.world().get<tsr_design::form::spec::FoldState>(form)->open;
    const auto it = map.find("notes");
    return it == map.end() ? std::nullopt : std::optional(it->second);
  };
  // The first toggle shows the bar with the notes open, the second folds them and the third opens
  // them again. The bar itself stays visible throughout, which is why it is checked in every
  // round.
  const bool want[] = {true, false, true};
  for (bool w : want) {
    a.world().write_message(Command(Kind::ToggleNotes));
    a.step();
    EXPECT_TRUE(a.chrome().notes_bar);
    EXPECT_EQ(open(), std::optional(w));
  }
}

TEST(DispatchMenus, AddEffectOpensOnlyTheEffectsWithACurrentElement) {
  Palette a;
  a.world().write_message(Command(Kind::AddEffect));
  a.step();
  EXPECT_TRUE(a.pickers.take().empty()) << "no current element: no Effects group, nothing opens";
  tsr_model::deck::Element element;
  element.id = 12;
  a.studio().session().deck.slides[0].elements.push_back(element);
  a.studio().session().element = 12;
  a.world().write_message(Command(Kind::AddEffect));
  a.step();
  const auto got = a.pickers.take();
  ASSERT_EQ(got.size(), 1u);
  // The same picker and field as the full palette, but cut down to one group, so a choice made
  // here is handled like any other palette pick.
  EXPECT_EQ(titles(got[0].groups), (std::vector<std::string>{"Effects"}));
  EXPECT_EQ(got[0].field, std::string_view("ui.command"));
  EXPECT_FALSE(got[0].groups[0].choices.empty());
}

TEST(DispatchMenus, CloseFocusedWindowPrefersAToolWindow) {
  ShellApp a;
  Seen<window::WindowCloseRequested> closes(a);
  window::Window tool;
  tool.focused = true;
  // A second window beside the primary one, marked as focused, so the request has two candidates
  // to choose from.
  const ecs::Entity settings = a.world().spawn(tool);
  a.world().write_message(Command(Kind::CloseFocusedWindow));
  a.step();
  auto got = closes.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, settings);
  // With the tool window gone, the same command has to fall back to the primary window.
  a.world().despawn(settings);
  a.world().write_message(Command(Kind::CloseFocusedWindow));
  a.step();
  got = closes.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, a.primary) << "else the primary window";
}

}  // namespace
