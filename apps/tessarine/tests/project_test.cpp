// The Project Settings sheet as world tests, without a window: the demo
// deck in one document without a collaboration history, the shell, the
// navigator, the dispatcher and the sheet, on a manual clock.
#include <gtest/gtest.h>

#include "project_world.hpp"
#include "tsr_model/themes/theme.hpp"

namespace {

using project_test::ProjectWorld;
using project_test::Tab;
using project_test::Kind;
namespace project = tessarine::project;
using std::chrono::milliseconds;
using tsr_app_commands::command::Command;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// --- History

TEST(ProjectHistory, UndoStaysWithinTheChangesSinceOpening) {
  // The history state is a pair: whether the sheet can undo and whether it can redo, both measured
  // from the mark taken at opening and not from the whole history.
  ProjectWorld w;
  w.set_theme("brise");
  // Closes the step of the brise edit, so the length read next counts a finished step.
  w.props().break_coalescing();
  const auto before = w.props().history_len().first;
  ASSERT_GT(before, 0u);
  w.open();
  ASSERT_TRUE(w.chrome_seen().project_settings);
  // The mark is the undo length at opening. At that length the pair is (false, false), although
  // older steps exist; the clear edit below makes the length mark + 1 and the pair (true, false).
  EXPECT_EQ(w.chrome_seen().project_history_mark, before);
  EXPECT_EQ(w.chrome_seen().project_history_state(w.studio_mut()), std::make_pair(false, false));
  w.set_theme("clear");
  EXPECT_EQ(w.chrome_seen().project_history_state(w.studio_mut()), std::make_pair(true, false));

  // Brings the length back to the mark, so undo is used up and the undone step waits for Redo.
  w.send(Command(Kind::Undo));
  EXPECT_EQ(w.theme(), "brise");
  EXPECT_EQ(w.studio_mut()->status, "Undid property change");
  EXPECT_EQ(w.chrome_seen().project_history_state(w.studio_mut()), std::make_pair(false, true));
  // The change made before opening stays out of reach.
  w.studio_mut()->status.clear();
  // At the mark Undo is refused. The status was cleared just before, so its staying empty shows
  // that nothing was reported either.
  w.send(Command(Kind::Undo));
  EXPECT_EQ(w.theme(), "brise");
  EXPECT_EQ(w.props().history_len().first, before);
  EXPECT_EQ(w.studio_mut()->status, "");
  // The refused Undo must leave the redo side alone, or clear could not come back here.
  w.send(Command(Kind::Redo));
  EXPECT_EQ(w.theme(), "clear");
  EXPECT_EQ(w.studio_mut()->status, "Redid property change");
}

TEST(ProjectHistory, OpeningEndsTheUndoGroupSoTheFirstChangeIsAStepOfItsOwn) {
  ProjectWorld w;
  // A coalescing edit before the sheet, of the key the sheet edits next:
  // without the break the two would merge into one step.
  w.props().begin_coalesced_group("theme.name");
  (void)w.props().set(Target::deck(), "theme.name", PropValue::text("brise"));
  // No end_group follows, so the sheet opens while this group is still open and has to close it
  // itself.
  w.props().begin_group();
  (void)w.props().set(Target::deck(), "theme.accent", PropValue::text("#FF0000"));
  ASSERT_TRUE(w.props().group_is_open());
  w.open();
  EXPECT_FALSE(w.props().group_is_open());
  // Read after opening, since opening may still finish the pending group and so settle the length.
  const auto mark = w.chrome_seen().project_history_mark;
  // The same coalescing key as before the sheet. Had the runs merged, the length would stay at the
  // mark and the sheet could not undo its own first change.
  w.props().begin_coalesced_group("theme.name");
  (void)w.props().set(Target::deck(), "theme.name", PropValue::text("clear"));
  w.props().end_group();
  EXPECT_EQ(w.props().history_len().first, mark + 1) << "the sheet's change is a step of its own";
  // Takes back only the sheet's edit: the name returns to brise, and the accent set in the group
  // before opening survives.
  w.send(Command(Kind::Undo));
  EXPECT_EQ(w.theme(), "brise");
  EXPECT_EQ(w.props().get(Target::deck(), "theme.accent")->as_str(), "#FF0000");
}

TEST(ProjectHistory, CancelPutsBackTheOpeningPropertiesAsANewChange) {
  ProjectWorld w;
  w.set_theme("brise");
  auto& session = w.studio_mut().session();
  // Marks the state with brise as the saved one. Cancel gives the properties a new revision, so
  // this marker has to move with it for the document to count as saved again.
  session.saved = tsr_document_session::SavedMarker{0, session.props.revision()};
  w.open();
  ASSERT_TRUE(w.chrome_seen().project_snapshot);
  // Measured after opening, so it leaves out the two edits that follow and must be reached again
  // once Cancel has dropped them.
  const auto undo_before = w.props().history_len().first;
  w.set_theme("clear");
  (void)w.props().set(Target::deck(), "theme.accent", PropValue::text("#00FF00"));
  // Taken after both edits: the restored properties need a revision above this one, not the old
  // number from opening, or a reader that compares revisions would miss the change.
  const auto revision = w.props().revision();
  w.send(Command(Kind::CancelProjectSettings));
  EXPECT_FALSE(w.chrome_seen().project_settings);
  EXPECT_FALSE(w.chrome_seen().project_snapshot);
  EXPECT_EQ(w.theme(), "brise");
  // The accent had no value at opening, so Cancel has to remove the property, not just write back
  // the ones that were set.
  EXPECT_FALSE(w.props().get(Target::deck(), "theme.accent").has_value());
  EXPECT_GT(w.props().revision(), revision) << "observers see a change";
  EXPECT_EQ(w.props().history_len().first, undo_before) << "the sheet's steps are gone from the history";
  EXPECT_EQ(w.studio_mut()->saved->props_revision, w.props().revision()) << "saved in that state: clean again";
}

TEST(ProjectHistory, CancelWithUnchangedPropertiesRestoresNothing) {
  ProjectWorld w;
  w.set_theme("brise");
  w.open();
  // Revision and both history lengths are noted after opening, so whatever opening itself does to
  // them is not blamed on Cancel.
  const auto revision = w.props().revision();
  const auto history = w.props().history_len();
  w.click(w.button_labelled("Cancel"));
  w.step();
  EXPECT_FALSE(w.chrome_seen().project_settings);
  EXPECT_EQ(w.props().revision(), revision) << "no change is signalled";
  EXPECT_EQ(w.props().history_len(), history);
  EXPECT_EQ(w.theme(), "brise");
}

TEST(ProjectHistory, ASnapshotOfAnotherSessionIsDropped) {
  ProjectWorld w;
  w.set_theme("brise");
  w.open();
  // Moves the noted session number off the current one, which makes the snapshot count as another
  // session's without a second document being needed.
  w.chrome().project_session += 1;
  w.set_theme("clear");
  // The sheet still closes and the snapshot still goes; only the putting back is left out, so the
  // theme stays at clear.
  w.send(Command(Kind::CancelProjectSettings));
  EXPECT_FALSE(w.chrome_seen().project_settings);
  EXPECT_FALSE(w.chrome_seen().project_snapshot);
  EXPECT_EQ(w.theme(), "clear") << "nothing of another session is put back";
}

TEST(ProjectHistory, ApplyKeepsTheChangesAndDropsTheSnapshot) {
  ProjectWorld w;
  w.set_theme("brise");
  w.open();
  w.set_theme("clear");
  w.click(w.button_labelled("Apply"));
  w.step();
  EXPECT_FALSE(w.chrome_seen().project_settings);
  EXPECT_FALSE(w.chrome_seen().project_snapshot);
  EXPECT_EQ(w.theme(), "clear");
  // Reopening takes fresh marks: the applied change is out of reach.
  w.open();
  // The new mark already counts the applied step, so undo is false even though the history holds
  // it.
  EXPECT_EQ(w.chrome_seen().project_history_state(w.studio_mut()).first, false);
}

// --- Escape and Cancel

TEST(ProjectEscape, CoversKeepTheSheetAndTheFrameAfterOneStillDoes) {
  // Each cover is something that keeps Escape from the sheet, given as a pair of functions that
  // put it up and take it away. They are plain function pointers, so the lambdas can't capture and
  // get the world as an argument.
  struct Case {
    const char* name;
    void (*cover)(ProjectWorld&);
    void (*uncover)(ProjectWorld&);
  };
  const Case cases[] = {
      {"a focused text field",
       [](ProjectWorld& w) {
         w.world().resource_mut<ui::InputFocus>()->get().set(w.world().spawn(ui::Node{}, ui::EditableText{}));
       },
       [](ProjectWorld& w) { w.world().resource_mut<ui::InputFocus>()->get().clear(); }},
      {"the unsaved-changes question",
       [](ProjectWorld& w) {
         w.world().resource_mut<tsr_design::popover::PopoverState>()->get().hold("unsaved-changes", true);
       },
       [](ProjectWorld& w) {
         w.world().resource_mut<tsr_design::popover::PopoverState>()->get().hold("unsaved-changes", false);
       }},
      {"the settings dialog",
       [](ProjectWorld& w) {
         // The resource has to be in the world before its surface can be set on the next line.
         w.world().insert_resource(tessarine::settings::Settings{});
         w.world().resource_mut<tessarine::settings::Settings>()->get().surface = tessarine::settings::DialogSurface{};
       },
       [](ProjectWorld& w) { w.world().resource_mut<tessarine::settings::Settings>()->get().surface.reset(); }},
  };
  for (const Case& c : cases) {
    // A fresh world for each case, since every case ends with the sheet closed and might leave its
    // cover's resources behind.
    ProjectWorld w;
    w.open();
    c.cover(w);
    // Lets one frame pass with the cover up before the key comes.
    w.step();
    w.escape();
    EXPECT_TRUE(w.chrome_seen().project_settings) << c.name;
    c.uncover(w);
    // No step lies between the uncovering and this key, so its frame is the first without the
    // cover. The sheet has to remember that it was covered in the frame before; without that, a
    // key that closes a cover could close the sheet too.
    w.escape();
    EXPECT_TRUE(w.chrome_seen().project_settings) << c.name << ": the very next frame";
    // One frame without a cover clears that memory, and the next Escape gets through.
    w.step();
    w.escape();
    EXPECT_FALSE(w.chrome_seen().project_settings) << c.name << ": a later Escape cancels";
  }
}

TEST(ProjectEscape, AFocusedButtonOrTabDoesNotHoldEscape) {
  ProjectWorld w;
  w.open();
  // A press focuses the node it lands on; only a text field takes keys.
  w.world().resource_mut<ui::InputFocus>()->get().set(w.tab_button(Tab::Overrides));
  w.step();
  w.escape();
  EXPECT_FALSE(w.chrome_seen().project_settings);
}

TEST(ProjectEscape, NotWhilePresentingWhereTheCancelButtonStillWorks) {
  ProjectWorld w;
  w.open();
  // Presenting is a bare resource here: its being in the world is what holds Escape back. The
  // Cancel button is not bound by it.
  w.world().insert_resource(tessarine::engine::Presenting{});
  w.step();
  w.escape();
  w.step();
  EXPECT_TRUE(w.chrome_seen().project_settings);
  w.click(w.button_labelled("Cancel"));
  w.step();
  EXPECT_FALSE(w.chrome_seen().project_settings);
  // Closed, Escape and Cancel do nothing at all.
  w.world().remove_resource<tessarine::engine::Presenting>();
  w.escape();
  w.send(Command(Kind::CancelProjectSettings));
  EXPECT_FALSE(w.chrome_seen().project_settings);
}

TEST(ProjectEscape, EscapeFromAnotherWindowDoesNotCancel) {
  ProjectWorld w;
  w.open();
  // The key message names this second window. The sheet must compare the window and not only the
  // key code.
  const ecs::Entity other = w.world().spawn(window::Window{});
  ui_base::tap_key(w.world(), other, window::KeyCode::Escape, window::Key::named("Escape"));
  w.step();
  w.step();
  EXPECT_TRUE(w.chrome_seen().project_settings);
  // The same key from the primary window closes the sheet, which shows that the window made the
  // difference above.
  w.escape();
  EXPECT_FALSE(w.chrome_seen().project_settings);
}

// --- The sheet

TEST(ProjectSheet, HeaderTabsAndButtonsAsBuilt) {
  ProjectWorld w;
  // The sheet's tree is built at startup and merely hidden, so it can be looked up and checked
  // without opening it.
  const ecs::Entity root = w.single<project::Sheet>();
  ASSERT_FALSE(root.is_null());
  EXPECT_FALSE(w.shown(root));
  EXPECT_FALSE(w.single<project::NavShade>().is_null());
  std::vector<std::string> titles;
  for (const ecs::Entity e : w.marked<project::TabButton>())
    titles.emplace_back(tsr_inspector_ui::project_tab::title(w.world().get<project::TabButton>(e)->tab));
  // Compared as an ordered list, so a change in the order of the tabs fails as well as a missing
  // one.
  EXPECT_EQ(titles, (std::vector<std::string>{"Theme", "Overrides", "Presets", "Scripts", "Stats"}));
  EXPECT_TRUE(w.has_text("Project Settings"));
  const ecs::Entity cancel = w.button_labelled("Cancel");
  ASSERT_FALSE(cancel.is_null());
  EXPECT_EQ(w.world().get<tsr_design::tooltip::Tooltip>(cancel)->label, "Cancel Project Settings");
  // Label and chord must sit on the same tooltip; two tooltips that each match one half would not
  // do.
  bool keyframes = false;
  for (const auto& [e, tip] : w.world().query<ecs::Entity, const tsr_design::tooltip::Tooltip>())
    keyframes = keyframes || (tip.label == "Keyframes" && tip.shortcut == "Ctrl+Alt+Y");
  EXPECT_TRUE(keyframes) << "the header's Keyframes button with its Linux chord";
  EXPECT_FALSE(w.single<tessarine::layout::ProjectForm>().is_null());
  // The gallery's cards, the search bar under the column, and the hover
  // picture alone in the frame until the slide shows.
  EXPECT_EQ(w.world().children(w.single<project::Gallery>()).size(), 1 + tsr_model::themes::catalog().size());
  EXPECT_EQ(w.world().parent(w.single<project::ThemeSearchBar>()), w.single<project::SettingsColumn>());
  const auto frame = w.world().children(w.single<project::PreviewFrame>());
  ASSERT_EQ(frame.size(), 1U);
  EXPECT_EQ(frame.front(), w.single<project::PreviewSample>());
  EXPECT_FALSE(w.shown(frame.front()));
}

TEST(ProjectSheet, SlidesDownInAFifthOfASecondAndBackUp) {
  ProjectWorld w;
  const ecs::Entity root = w.single<project::Sheet>();
  // The frame that handles the command opens the sheet and shows it but adds no progress, even
  // though send() runs 16 ms.
  w.send(Command(Kind::ProjectSettings));
  EXPECT_TRUE(w.sheet().open);
  EXPECT_EQ(w.sheet().progress, 0.0F) << "the movement starts in the next frame";
  EXPECT_TRUE(w.shown(root));
  EXPECT_TRUE(project::animating(w.world()));
  // Progress is linear over 200 ms: 20 / 200 = 0.1.
  w.step(milliseconds(20));
  EXPECT_NEAR(w.sheet().progress, 0.1F, 1e-4) << "20 ms of 200";
  // A frame counts for 1/30 s at most, and 33.3 / 200 is 1/6, so 500 ms brings 0.1 only to about
  // 0.267 instead of finishing the slide.
  w.step(milliseconds(500));
  EXPECT_NEAR(w.sheet().progress, 0.1F + 1.0F / 6, 1e-4) << "a long frame counts as 1/30 s";
  // 40 ms is above the limit too, so each of these frames adds 1/6: 0.1 + 5/6 is about 0.933.
  for (int i = 0; i < 4; ++i) w.step(milliseconds(40));
  EXPECT_NEAR(w.sheet().progress, 0.1F + 5.0F / 6, 1e-4);
  // Another 1/6 would give 1.1; progress stops at exactly 1, which is also what ends the
  // animation.
  w.step(milliseconds(40));
  EXPECT_EQ(w.sheet().progress, 1.0F);
  EXPECT_FALSE(project::animating(w.world()));
  EXPECT_EQ(w.world().get<ui::UiTransform>(root)->translation.y, ui::Val::percent(0));
  EXPECT_TRUE(w.world().get_resource<tsr_design::popover::PopoverState>()->held("project-settings"));
  // The command is a toggle, so sending it again closes the sheet. The root stays displayed until
  // the way up is done, or the movement could not be seen.
  w.send(Command(Kind::ProjectSettings));
  EXPECT_TRUE(w.shown(root)) << "shown while it slides up";
  w.settle();
  EXPECT_FALSE(w.shown(root));
  EXPECT_FALSE(w.world().get_resource<tsr_design::popover::PopoverState>()->held("project-settings"));
}

TEST(ProjectSheet, ReducedMotionShowsAndHidesInOneFrame) {
  ProjectWorld w;
  w.reduce_motion();
  // The single frame inside send() must be enough in both directions, as no settle() follows.
  w.send(Command(Kind::ProjectSettings));
  EXPECT_EQ(w.sheet().progress, 1.0F);
  w.send(Command(Kind::ProjectSettings));
  EXPECT_EQ(w.sheet().progress, 0.0F);
  EXPECT_FALSE(w.shown(w.single<project::Sheet>()));
}

TEST(ProjectSheet, ReopeningMidwayReversesFromWhereItStood) {
  ProjectWorld w;
  w.send(Command(Kind::ProjectSettings));
  // Three frames of 16 ms give 48 / 200 = 0.24, safely between the two ends.
  w.step(milliseconds(16));
  w.step(milliseconds(16));
  w.step(milliseconds(16));
  const float partway = w.sheet().progress;
  ASSERT_GT(partway, 0.0F);
  ASSERT_LT(partway, 1.0F);
  // Sent to a sheet that is still opening, the toggle turns it round. Progress has to carry on
  // from where it stands; a restart from 1 or 0 would make the sheet jump.
  w.send(Command(Kind::ProjectSettings));
  EXPECT_FLOAT_EQ(w.sheet().progress, partway) << "the turning frame does not move";
  w.step(milliseconds(16));
  EXPECT_LT(w.sheet().progress, partway);
  EXPECT_GT(w.sheet().progress, 0.0F);
}

TEST(ProjectSheet, AWindowSwitchSnapsToTheEndState) {
  ProjectWorld w;
  w.send(Command(Kind::ProjectSettings));
  w.step();
  ASSERT_LT(w.sheet().progress, 1.0F);
  // Called directly with no frame after it, so the snap itself has to do the whole move.
  project::snap_sheet(w.world());
  EXPECT_EQ(w.sheet().progress, 1.0F);
  // Changes the shell's state behind the sheet's back. As no frame runs before the next snap, that
  // call must read the state anew and bring `open` along with the progress.
  w.chrome().set_project_settings(false, 0);
  project::snap_sheet(w.world());
  EXPECT_EQ(w.sheet().progress, 0.0F);
  EXPECT_FALSE(w.sheet().open);
}

TEST(ProjectSheet, OpeningDropsTheFocusAndTheLiveEffectPreview) {
  ProjectWorld w;
  w.world().resource_mut<ui::InputFocus>()->get().set(w.primary);
  auto& session = w.studio_mut().session();
  // Only the presence of the preview is checked, so its key and value are arbitrary.
  session.fx_preview = tsr_document_session::FxPreview{session.props, Target::deck(), "k", "v", 0};
  w.send(Command(Kind::ProjectSettings));
  EXPECT_FALSE(w.world().get_resource<ui::InputFocus>()->entity.has_value());
  EXPECT_FALSE(w.studio_mut()->fx_preview.has_value());
}

TEST(ProjectTabs, EachTabSizesTheColumnAndShowsItsPanes) {
  // The column's width in percent, its limits and right border in pixels, then which panes show
  // and whether the veil over the navigator takes the pointer.
  struct Case {
    Tab tab;
    float percent, min, max, border;
    bool preview, clear, gallery, veil_blocks;
  };
  // The limits matter as much as the share: 43 percent capped at 400 px stops growing once the
  // parent passes about 930 px. Tabs without the preview take the full width up to 560 px and need
  // no border.
  const Case cases[] = {
      {Tab::Theme, 43, 270, 400, 1, true, false, true, false},
      {Tab::Overrides, 55.9F, 270, 520, 1, true, true, false, false},
      {Tab::Presets, 100, 0, 560, 0, false, false, false, true},
      {Tab::Scripts, 100, 0, 560, 0, false, false, false, true},
      {Tab::Stats, 100, 0, 560, 0, false, false, false, true},
  };
  ProjectWorld w;
  w.open();
  const ecs::Entity column = w.single<project::SettingsColumn>();
  const ecs::Entity veil = w.single<project::NavShade>();
  EXPECT_TRUE(w.shown(veil));
  // All tabs run in one world, so each also has to undo what the tab before it set.
  for (const Case& c : cases) {
    const std::string name(tsr_inspector_ui::project_tab::title(c.tab));
    w.click(w.tab_button(c.tab));
    w.step();
    EXPECT_EQ(w.chrome_seen().project_tab, c.tab) << name;
    const ui::Node& n = w.node(column);
    EXPECT_EQ(n.width, ui::Val::percent(c.percent)) << name;
    EXPECT_EQ(n.min_width, ui::Val::px(c.min)) << name;
    EXPECT_EQ(n.max_width, ui::Val::px(c.max)) << name;
    EXPECT_EQ(n.border.right, ui::Val::px(c.border)) << name;
    EXPECT_EQ(w.shown(w.single<project::PreviewSlot>()), c.preview) << name;
    EXPECT_EQ(w.shown(w.single<project::ClearOverrides>()), c.clear) << name;
    EXPECT_EQ(w.shown(w.single<project::Gallery>()), c.gallery) << name;
    // Blocking and hovering go together: a veil that lets the pointer through must not count as
    // hovered either, or it would take the wheel from the navigator.
    const auto* pick = w.world().get<ui::Pickable>(veil);
    EXPECT_EQ(pick->should_block_lower, c.veil_blocks) << name;
    EXPECT_EQ(pick->is_hoverable, c.veil_blocks) << name;
    // Every button is checked, so the previous tab losing its mark is tested along with the new
    // one gaining it.
    for (const ecs::Entity b : w.marked<project::TabButton>())
      EXPECT_EQ(w.world().get<tsr_design::tokens::Selected>(b)->value,
                w.world().get<project::TabButton>(b)->tab == c.tab)
          << name;
  }
  w.send(Command(Kind::ProjectSettings));
  w.settle();
  EXPECT_FALSE(w.shown(veil));
}

TEST(ProjectTabs, ATabChangeScrollsTheColumnToTheTopAndAClosedSheetKeepsItsTab) {
  ProjectWorld w;
  w.open();
  const ecs::Entity scroll = w.single<project::ColumnScroll>();
  // An offset set by hand. It has to outlast a plain frame, which shows that the reset belongs to
  // the tab change.
  w.world().insert(scroll, ui::ScrollPosition{{0, 300}});
  w.step();
  EXPECT_EQ(w.world().get<ui::ScrollPosition>(scroll)->offset.y, 300.0F) << "no tab change, no scroll";
  w.click(w.tab_button(Tab::Stats));
  w.step();
  EXPECT_EQ(w.world().get<ui::ScrollPosition>(scroll)->offset.y, 0.0F);
  w.send(Command(Kind::ProjectSettings));
  w.settle();
  // A click on a tab of the closed sheet changes nothing.
  w.click(w.tab_button(Tab::Theme));
  w.step();
  EXPECT_EQ(w.chrome_seen().project_tab, Tab::Stats);
}

TEST(ProjectTabs, TheWheelOverABlockingVeilScrollsTheNavigatorWithinItsRange) {
  ProjectWorld w;
  w.open();
  w.click(w.tab_button(Tab::Presets));
  w.step();
  const ecs::Entity list = w.single<tessarine::layout::NavigatorList>();
  ASSERT_FALSE(list.is_null());
  // Made-up layout sizes: 1000 px of content in a 400 px list leaves a scroll range of 0 to 600.
  ui::ComputedNode c;
  c.size = {176, 400};
  c.content_size = {176, 1000};
  c.inverse_scale_factor = 1;
  w.world().insert(list, c);
  const ecs::Entity veil = w.single<project::NavShade>();
  // Sends one wheel message with the veil hovered and returns the list's offset. Sizes and hover
  // are put in again on each call, because the frame before may have computed its own. The offset
  // carries over between calls.
  const auto wheel = [&](window::MouseScrollUnit unit, float y) {
    window::MouseWheel m;
    m.unit = unit;
    m.y = y;
    m.window = w.primary;
    w.world().write_message(m);
    w.world().insert(veil, ui::Hovered{true});
    w.world().insert(list, c);
    w.step();
    const auto* p = w.world().get<ui::ScrollPosition>(list);
    return p ? p->offset.y : 0.0F;
  };
  // A negative y scrolls down, and a line is 28 px: 3 × 28 = 84.
  EXPECT_EQ(wheel(window::MouseScrollUnit::Line, -3), 84.0F) << "three lines of 28 px down";
  // Pixels count as they are: 84 + 100 = 184.
  EXPECT_EQ(wheel(window::MouseScrollUnit::Pixel, -100), 184.0F);
  // 184 + 2800 would be 2984, so the offset stops at 1000 − 400 = 600.
  EXPECT_EQ(wheel(window::MouseScrollUnit::Line, -100), 600.0F) << "never below the end";
  EXPECT_EQ(wheel(window::MouseScrollUnit::Pixel, 5000), 0.0F) << "never above the top";
  // Not over the veil: the navigator takes the wheel itself.
  w.world().write_message(window::MouseWheel{window::MouseScrollUnit::Line, 0, -3, w.primary});
  // The offset is 0 from the last call. Had the veil acted, these three lines would have brought
  // it to 84 again.
  w.world().insert(veil, ui::Hovered{false});
  w.step();
  EXPECT_EQ(w.world().get<ui::ScrollPosition>(list)->offset.y, 0.0F);
}

TEST(ProjectTabs, TheAnimatedBackgroundFollowsTheSheetTabAndSwitch) {
  ProjectWorld w;
  // Reads the resource anew on each call, so every check sees the state after the latest frame.
  const auto flag = [&] { return w.world().get_resource<tessarine::preview::Playback>()->project_background; };
  EXPECT_FALSE(flag());
  w.open();
  EXPECT_TRUE(flag());
  w.send(Command(Kind::ToggleProjectBackground));
  EXPECT_FALSE(flag());
  // Switched on again first, so that the false on Scripts can only come from the tab.
  w.send(Command(Kind::ToggleProjectBackground));
  w.click(w.tab_button(Tab::Scripts));
  w.step();
  EXPECT_FALSE(flag()) << "a tab without the preview";
  w.click(w.tab_button(Tab::Overrides));
  w.step();
  EXPECT_TRUE(flag());
  // The flag drops in the very frame of the command, while the sheet has yet to slide away.
  w.send(Command(Kind::ProjectSettings));
  EXPECT_FALSE(flag());
}

}  // namespace
