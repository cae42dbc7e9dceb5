// The inspector dock in a world without a window system: the one-pane rule
// by width, collapsing, the header's switches, the pane menus, the tab
// forms by pane width, and form building that leaves unchanged forms alone
// and keeps each tab's scroll offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "laid_out_node.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/arrange.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/chrome.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/scroll.hpp"
#include "tsr_model/import.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_model/groups.hpp"
#include "ui/focus.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui_base.hpp"

namespace {

namespace panel = tessarine::inspector::panel;
namespace spec = tsr_design::form::spec;
namespace doc = tsr_document_session::document;
using tessarine::layout::Chrome;
using tessarine::state::Studio;
using tsr_document_session::Pane;

// Two slides, split at the rule. The first has a heading and two paragraphs, which gives the menu
// test the two elements it needs.
constexpr const char* kDeck = "# First\n\nOne\n\nTwo\n\n---\n\n# Second\n\nThree\n";

// A world with one active document and one mounted dock. Tests change the studio, the chrome or a
// message queue, and the inspector's systems react during the next step(), so a check made before
// that step still sees the old state.
class DockWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_base::add_ui(app);
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(tessarine::inspector::InspectorPlugin{});
    // chrome() takes this resource for granted, so it is in place before the first frame runs.
    app.world().insert_resource(Chrome{});
    auto imported = tsr_model::import::tessarine_markdown(kDeck);
    auto studio = Studio::create(std::move(imported.props)).value();
    // Has to run before the next line, which moves the editor away into the document component.
    studio.rederive(imported.editor);
    document = app.world().spawn(doc::EditorDocument{std::move(imported.editor)});
    app.world().insert(document, std::move(studio));
    // The document is brought to the front once its entity holds both the editor and the studio.
    ASSERT_TRUE(doc::activate_document(app.world(), document));
    // Spawned as a bare node with a marker; the first frame fills it with the header, the pages
    // and the panes.
    dock = app.world().spawn(ui::Node{}, tessarine::layout::InspectorDock{});
    step();
  }
  // Lays the dock out and then runs one frame, so the systems see the new width in that same
  // frame. A negative width leaves the layout alone. The default of 700 is wide enough for two
  // panes, and a plain step() after step(400) sets it again.
  void step(float width = 700) {
    if (width >= 0) ui_test::lay_out(world(), dock, {width, 800}, {width / 2, 400});
    app.update();
  }
  ecs::World& world() { return app.world(); }
  // Mutable access, the same kind the recompute test below uses to stand for a studio change.
  // Calling this just to read may therefore count as a change too, which matters where a test
  // depends on nothing having changed.
  Studio& studio() { return world().get_mut<Studio>(document)->get(); }
  Chrome& chrome() { return world().resource_mut<Chrome>()->get(); }
  // Copies the matching entities out of the query first, so a caller can change the world while it
  // goes through them.
  template <class M>
  std::vector<ecs::Entity> marked() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
    return out;
  }
  // Looks at the node's own display value; a hidden parent does not make this false.
  bool is_shown(ecs::Entity e) { return world().get<ui::Node>(e)->display != ui::Display::None; }
  // Gives the null entity when no pane matches, so a caller that goes on to read components needs
  // a mounted dock.
  ecs::Entity pane(Pane which) {
    for (ecs::Entity e : marked<panel::InspectorPane>())
      if (world().get<panel::InspectorPane>(e)->pane == which) return e;
    return ecs::Entity::null();
  }
  // False asks for the element form and true for the slide form; the null entity means neither was
  // found.
  ecs::Entity form(bool slide) {
    for (ecs::Entity e : marked<tessarine::layout::InspectorForm>())
      if (world().get<tessarine::layout::InspectorForm>(e)->slide == slide) return e;
    return ecs::Entity::null();
  }
  // Puts the edit in the queue without a scope. Nothing changes until the next step() handles it.
  void edit(std::string_view field, std::string_view value) {
    world().write_message(spec::FormEdit{tsr_design::form::field::FieldId::from(field),
                                         tsr_model::props::PropValue::text(std::string(value)), std::nullopt});
  }

  ecs::App app;
  ecs::Entity document{}, dock{};
};

// The limit itself still counts as wide: 559.5 gives two panes and 559.4 gives one. A width of 0
// also counts as wide although 1 is narrow, so zero is not handled as merely a small width.
TEST(InspectorDockRule, OnePaneAtATimeBelow559Point5) {
  struct Case {
    float width;
    bool narrow;
  };
  for (const Case c : {Case{559.5f, false}, Case{559.4f, true}, Case{0, false}, Case{1, true}, Case{900, false}})
    EXPECT_EQ(panel::one_pane_at_a_time(c.width), c.narrow) << c.width;
  EXPECT_EQ(panel::DockMode{}.id(), "inspector");
  EXPECT_EQ(panel::DockMode{panel::DockMode::Agent}.id(), "agent");
}

TEST_F(DockWorld, MountsTheHeaderPagesAndBothPanes) {
  EXPECT_EQ(marked<panel::ModeSwitcher>().size(), 1U);
  EXPECT_EQ(marked<panel::SwitcherTrack>().size(), 2U);
  EXPECT_EQ(marked<panel::DockPage>().size(), 2U);
  EXPECT_EQ(marked<panel::AgentPanel>().size(), 1U);
  EXPECT_EQ(marked<panel::InspectorPane>().size(), 2U);
  // Two tab forms for each of the two panes, one with text and one with icons; the pane's width
  // picks which of them shows.
  EXPECT_EQ(marked<panel::PaneTabs>().size(), 4U);
  EXPECT_EQ(marked<tessarine::layout::InspectorForm>().size(), 2U);
  // A second frame mounts nothing more.
  step();
  EXPECT_EQ(marked<panel::InspectorPane>().size(), 2U);
}

TEST_F(DockWorld, TheWidthDecidesHowManyPanesShow) {
  step(559.5f);
  EXPECT_TRUE(is_shown(pane(Pane::Element)));
  EXPECT_TRUE(is_shown(pane(Pane::Slide)));
  step(559.4f);
  EXPECT_TRUE(is_shown(pane(Pane::Element)));
  // The studio's slide flag is still off, so in the narrow dock the slide pane is the one that
  // goes.
  EXPECT_FALSE(is_shown(pane(Pane::Slide)));
  // Of the two tracks, the one numbered 1 belongs to the narrow dock and the other to the wide
  // one.
  for (ecs::Entity t : marked<panel::SwitcherTrack>())
    EXPECT_EQ(is_shown(t), world().get<panel::SwitcherTrack>(t)->track == 1);
  // A width of 0 leaves everything as it was.
  studio()->inspector_slide = true;
  // The slide flag was set just before, yet the panes stay as they were because a zero width is
  // skipped. The flag takes effect at the next real width, 400.
  step(0);
  EXPECT_TRUE(is_shown(pane(Pane::Element)));
  EXPECT_FALSE(is_shown(pane(Pane::Slide)));
  step(400);
  EXPECT_FALSE(is_shown(pane(Pane::Element)));
  EXPECT_TRUE(is_shown(pane(Pane::Slide)));
  // The header has to follow the studio as well, so its stored value is checked along with the
  // panes.
  const auto* values = world().get<spec::InstanceValues>(marked<panel::ModeSwitcher>().front());
  EXPECT_EQ(values->values.get("dock.page").text(), "slide");
}

TEST_F(DockWorld, ToggleDockFlipsOnlyWhileShownAndTwoCancel) {
  world().write_message(panel::ToggleDock{});
  step();
  EXPECT_TRUE(chrome().inspector_collapsed);
  // The label names what a press would do next, so a collapsed dock offers to expand.
  const ecs::Entity toggle = marked<panel::DockToggle>().front();
  EXPECT_EQ(world().get<tsr_design::tooltip::Tooltip>(toggle)->label, "Expand Inspectors");
  for (ecs::Entity p : marked<panel::DockPage>()) EXPECT_FALSE(is_shown(p));
  // Two messages in one frame flip the state twice, from collapsed to open and back, so it ends as
  // it began.
  world().write_message(panel::ToggleDock{});
  world().write_message(panel::ToggleDock{});
  step();
  EXPECT_TRUE(chrome().inspector_collapsed);
  // With the dock hidden altogether, a toggle is consumed without flipping anything.
  chrome().inspector = false;
  world().write_message(panel::ToggleDock{});
  step();
  EXPECT_TRUE(chrome().inspector_collapsed);
}

TEST_F(DockWorld, PickingAPageExpandsAndSetsModeAndPane) {
  // Starts collapsed, to show that picking a page also opens the dock.
  chrome().inspector_collapsed = true;
  edit("dock.page", "slide");
  step();
  EXPECT_FALSE(chrome().inspector_collapsed);
  EXPECT_TRUE(studio()->inspector_slide);
  // Changing to the agent leaves the slide flag alone, so the pane picked earlier is still
  // remembered.
  edit("dock.mode", "agent");
  step();
  EXPECT_EQ(world().get_resource<panel::DockMode>()->value, panel::DockMode::Agent);
  EXPECT_TRUE(studio()->inspector_slide);
  for (ecs::Entity p : marked<panel::DockPage>())
    EXPECT_EQ(is_shown(p), world().get<panel::DockPage>(p)->page == 1);
  const auto* values = world().get<spec::InstanceValues>(marked<panel::ModeSwitcher>().front());
  EXPECT_EQ(values->values.get("dock.mode").text(), "agent");
  // An unknown page name does not fall back to a default: the mode stays on the agent.
  edit("dock.page", "nonsense");
  step();
  EXPECT_EQ(world().get_resource<panel::DockMode>()->value, panel::DockMode::Agent);
  // A known page does two things at once: it brings the inspector mode back and sets the pane,
  // here by clearing the slide flag.
  edit("dock.page", "element");
  step();
  EXPECT_EQ(world().get_resource<panel::DockMode>()->value, panel::DockMode::Inspector);
  EXPECT_FALSE(studio()->inspector_slide);
}

TEST_F(DockWorld, PaneMenusFollowTheSelectionAndClipboard) {
  const auto elements = studio()->slide_elements();
  ASSERT_GE(elements.size(), 2U);
  // Folds the disabled flag into the text, so one list comparison checks names, order and state
  // together.
  const auto labels = [](const std::vector<tsr_design::popover::MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label + (i.disabled ? " (off)" : ""));
    return out;
  };
  studio()->element = elements[0];
  EXPECT_EQ(labels(panel::pane_menu(studio(), Pane::Element, true, false)),
            (std::vector<std::string>{"Copy Style", "Paste Style", "-", "Reset Element Changes"}));
  // The third argument says whether there is a style to paste; without one the entry stays in the
  // menu but is off.
  EXPECT_EQ(labels(panel::pane_menu(studio(), Pane::Element, false, false))[1], "Paste Style (off)");
  // Adds a second element to the selection. A style can't be copied from two elements at once, so
  // Copy Style goes off.
  studio()->picked = {elements[1]};
  EXPECT_EQ(labels(panel::pane_menu(studio(), Pane::Element, true, false))[0], "Copy Style (off)");
  // An entered group copies its own style whatever the selection.
  studio()->entered_group = tsr_model::groups::kGroupBit | 1;
  // The two elements are still selected here; the entered group takes precedence over them. Its id
  // is a number with the group bit set.
  EXPECT_EQ(labels(panel::pane_menu(studio(), Pane::Element, true, false))[0], "Copy Style");
  studio()->entered_group.reset();
  EXPECT_EQ(labels(panel::pane_menu(studio(), Pane::Slide, true, false)),
            (std::vector<std::string>{"Reset Slide Changes"}));
}

TEST_F(DockWorld, PaneTabsSwapAt320) {
  // Collects the icon flag of each tab form the pane shows. A result of one value proves that
  // exactly one form is visible and also says which.
  const auto shown_forms = [&](Pane which) {
    std::vector<bool> icons;
    for (ecs::Entity e : marked<panel::PaneTabs>())
      if (world().get<panel::PaneTabs>(e)->pane == which && is_shown(e))
        icons.push_back(world().get<panel::PaneTabs>(e)->icons);
    return icons;
  };
  // The tabs go by the width of their own pane, not of the dock, so the pane is laid out
  // separately. At 320 the text form still fits; 319.9 changes to icons.
  ui_test::lay_out(world(), pane(Pane::Element), {320, 700}, {160, 400});
  step();
  EXPECT_EQ(shown_forms(Pane::Element), std::vector<bool>{false});
  ui_test::lay_out(world(), pane(Pane::Element), {319.9f, 700}, {160, 400});
  step();
  EXPECT_EQ(shown_forms(Pane::Element), std::vector<bool>{true});
}

TEST_F(DockWorld, AnEditThatKeepsTheSectionsKeepsTheForm) {
  studio()->element = studio()->slide_elements().at(0);
  studio()->subtab = tsr_document_session::SubTab::Arrange;
  step();
  // A second frame passes before the tick is read, so the rebuild caused by the tab change is not
  // mistaken for an effect of the edit.
  step();
  const ecs::Entity e = form(false);
  ASSERT_FALSE(world().get<spec::Form>(e)->sections.empty());
  // The tick moves when the form component is written. An equal tick after the opacity edit
  // therefore means the form was left alone, which comparing its contents could not show.
  const auto before = world().component_ticks<spec::Form>(e)->changed;
  studio()->set_prop(tsr_model::props::Target::element(*studio()->element), "opacity",
                     tsr_model::props::PropValue::number(0.5));
  step();
  EXPECT_EQ(world().component_ticks<spec::Form>(e)->changed, before);
  // The counterpart: another tab has other sections, so the form has to be written and the tick
  // has to move.
  studio()->subtab = tsr_document_session::SubTab::Style;
  step();
  EXPECT_NE(world().component_ticks<spec::Form>(e)->changed, before);
}

TEST_F(DockWorld, EachTabKeepsItsScrollOffset) {
  const ecs::Entity e = form(false);
  // The form itself does not scroll; the offset sits on its parent.
  const ecs::Entity area = world().get<ecs::ChildOf>(e)->parent;
  world().get_mut<ui::ScrollPosition>(area)->get().offset.y = 120;
  studio()->subtab = tsr_document_session::SubTab::Animate;
  step();
  // Animate was not scrolled before, so it opens at 0, while the 120 is kept for the tab just
  // left.
  EXPECT_EQ(world().get<ui::ScrollPosition>(area)->offset.y, 0);
  studio()->subtab = tsr_document_session::SubTab::Style;
  step();
  EXPECT_EQ(world().get<ui::ScrollPosition>(area)->offset.y, 120);
}

TEST_F(DockWorld, ASecondaryPressActivatesNoPane) {
  const ecs::Entity slide = pane(Pane::Slide);
  // The secondary press goes first, because a primary one would set the flag and hide a wrong
  // reaction. Triggers reach their observers at once, so no frame is needed in between.
  ui::Pointer<ui::Press> secondary{{}, {}, slide, ui::Press{ui::PointerButton::Secondary}};
  world().trigger_targets(secondary, slide);
  EXPECT_FALSE(studio()->inspector_slide);
  ui::Pointer<ui::Press> primary{{}, {}, slide, ui::Press{ui::PointerButton::Primary}};
  world().trigger_targets(primary, slide);
  EXPECT_TRUE(studio()->inspector_slide);
}

TEST_F(DockWorld, CrumbsWriteTheElementTargetOnAPrimaryClickOnly) {
  // The cursor remembers its position, so each call of targets() returns just the edits written
  // since the call before. One call is made up front to pass over whatever was queued during
  // set-up.
  ecs::MessageCursor<spec::FormEdit> cursor;
  const auto targets = [&] {
    std::vector<std::string> out;
    // Edits of other fields are read past and dropped, so they can't disturb the comparison.
    cursor.read(*world().messages<spec::FormEdit>(), [&](const spec::FormEdit& e) {
      if (e.key.as_str() == "ui.element-target") out.push_back(std::string(e.value->as_str().value_or("")));
    });
    return out;
  };
  (void)targets();
  const auto crumb = [&](tessarine::layout::LblKind kind) {
    for (ecs::Entity e : marked<tessarine::layout::Lbl>())
      if (world().get<tessarine::layout::Lbl>(e)->kind == kind) return e;
    return ecs::Entity::null();
  };
  const ecs::Entity element = crumb(tessarine::layout::LblKind::ElementCrumb);
  const ecs::Entity group = crumb(tessarine::layout::LblKind::GroupCrumb);
  ASSERT_NE(element, ecs::Entity::null());
  ASSERT_NE(group, ecs::Entity::null());
  // The click stops at the crumb: the header below it never sees it.
  int below = 0;
  // Counts clicks that travel up to the crumb's parent. It stays at 0 through all three clicks,
  // the secondary one included.
  world().observe(world().get<ecs::ChildOf>(element)->parent,
                  [&below](ecs::Trigger<ui::Pointer<ui::Click>>&, ecs::World&) { ++below; });
  const auto click = [&](ecs::Entity e, ui::PointerButton b) {
    ui::Pointer<ui::Click> c{{}, {}, e, ui::Click{b}};
    world().trigger_targets(c, e);
  };
  click(element, ui::PointerButton::Secondary);
  EXPECT_TRUE(targets().empty()) << "a right click writes nothing";
  click(element, ui::PointerButton::Primary);
  EXPECT_EQ(targets(), std::vector<std::string>{"element"});
  click(group, ui::PointerButton::Primary);
  EXPECT_EQ(targets(), std::vector<std::string>{"group"});
  EXPECT_EQ(below, 0);
}

TEST_F(DockWorld, ASkippedSlideShowsTheBadge) {
  // Lives outside the lambda so that the repeated calls share one memory, as a system's local
  // state does from frame to frame.
  tessarine::layout::chrome::ChromeMemory memory;
  const auto badge_shown = [&] {
    tessarine::layout::chrome::update_chrome(world(), ecs::Local<tessarine::layout::chrome::ChromeMemory>(memory));
    for (ecs::Entity e : marked<tessarine::layout::Vis>())
      if (world().get<tessarine::layout::Vis>(e)->kind == tessarine::layout::VisKind::Skipped) return is_shown(e);
    // A missing badge is reported as a failure; returning false alone would look the same as a
    // hidden one.
    ADD_FAILURE() << "no Skipped badge";
    return false;
  };
  EXPECT_FALSE(badge_shown());
  const auto slide = tsr_model::props::Target::slide(studio()->current_slide()->key);
  studio()->set_prop(slide, "skip", tsr_model::props::PropValue::boolean(true));
  step();
  EXPECT_TRUE(badge_shown());
  // Writing no value removes the property, and the badge goes just as it would for an explicit
  // false.
  studio()->set_prop(slide, "skip", std::nullopt);
  step();
  EXPECT_FALSE(badge_shown());
}

// A stand-in section that no definition gives, written without the change
// being seen, so only a rebuild takes it away.
void plant(ecs::World& world, ecs::Entity form) {
  auto slot = world.get_mut<spec::Form>(form);
  // Going round change detection matters here: a normal write would itself look like a change of
  // the form and could set off the rebuild under test.
  slot->bypass_change_detection().sections = {spec::SectionSpec::new_("planted", "Planted")};
}
// True while the planted section is still first. A rebuilt form gives false, even when it has no
// sections at all.
bool planted(ecs::World& world, ecs::Entity form) {
  const auto& sections = world.get<spec::Form>(form)->sections;
  return !sections.empty() && sections.front().key == "planted";
}

TEST_F(DockWorld, TheAnimateSlideTabIsRecomputedOnEveryStudioChange) {
  // On tab 1 an unrelated studio change leaves the planted section in place; on tab 2, the animate
  // tab, the same change rebuilds the form and the section is gone.
  for (const std::uint8_t tab : {std::uint8_t{1}, std::uint8_t{2}}) {
    studio()->slide_tab = tab;
    step();
    // The form settles on the new tab before the section is planted, so the tab change can't be
    // what removes it.
    step();
    plant(world(), form(true));
    // A change of the studio that leaves every input of the forms alone.
    (void)world().get_mut<Studio>(document)->get();
    step();
    EXPECT_EQ(planted(world(), form(true)), tab != 2) << "slide tab " << int(tab);
  }
}

TEST_F(DockWorld, ReopeningProjectSettingsRebuildsTheDeckForm) {
  // The dock does not mount this form, so the test spawns it with the marker that identifies the
  // project settings.
  const ecs::Entity deck = world().spawn(spec::Form{}, tessarine::layout::ProjectForm{});
  chrome().project_settings = true;
  step();
  step();
  // Kept to show at the end that the rebuilt form still edits the same thing.
  const auto scope = world().get<spec::Form>(deck)->scope;
  ASSERT_FALSE(scope.empty()) << "the deck form edits the deck";
  chrome().project_settings = false;
  step();
  // Planted while the sheet is closed. The frame after it must not touch the form, which shows
  // that the later rebuild comes from opening.
  plant(world(), deck);
  step();
  EXPECT_TRUE(planted(world(), deck)) << "a closed sheet's form is left alone";
  // No tab and no property differ from the first opening, so the change from closed to open is the
  // sole reason to rebuild.
  chrome().project_settings = true;
  step();
  EXPECT_FALSE(planted(world(), deck)) << "reopening on the same tab rebuilds";
  EXPECT_EQ(world().get<spec::Form>(deck)->scope, scope);
}

TEST_F(DockWorld, AnotherDocumentStartsAtOffsetZero) {
  const ecs::Entity e = form(false);
  const ecs::Entity area = world().get<ecs::ChildOf>(e)->parent;
  world().get_mut<ui::ScrollPosition>(area)->get().offset.y = 120;
  studio()->subtab = tsr_document_session::SubTab::Animate;
  step();
  studio()->subtab = tsr_document_session::SubTab::Style;
  step();
  // Confirms that 120 really is stored for the Style tab; without this the final 0 would prove
  // nothing.
  ASSERT_EQ(world().get<ui::ScrollPosition>(area)->offset.y, 120);
  // A second document comes to the front on the same tab.
  auto imported = tsr_model::import::tessarine_markdown(kDeck);
  auto other = Studio::create(std::move(imported.props)).value();
  other.rederive(imported.editor);
  // The same tab as in the first document, so only the document differs. Offsets kept by tab alone
  // would carry the 120 over.
  other->subtab = tsr_document_session::SubTab::Style;
  const ecs::Entity second = world().spawn(doc::EditorDocument{std::move(imported.editor)});
  world().insert(second, std::move(other));
  ASSERT_TRUE(doc::activate_document(world(), second));
  step();
  EXPECT_EQ(world().get<ui::ScrollPosition>(area)->offset.y, 0);
}

TEST_F(DockWorld, EachWindowKeepsItsModeFoldsAndOffsets) {
  namespace state = tessarine::windows::state;
  const ecs::Entity first = world().spawn(state::WindowState{});
  const ecs::Entity second = world().spawn(state::WindowState{});
  const ecs::Entity e = form(false);
  const ecs::Entity area = world().get<ecs::ChildOf>(e)->parent;
  // Changes one value of each kind: the dock's mode, a fold and a scroll offset. Each differs from
  // what a new window starts with, so a value that failed to swap would show.
  world().resource_mut<panel::DockMode>()->get().value = panel::DockMode::Agent;
  world().get_mut<spec::FoldState>(e)->get().open["el-arrange"] = false;
  world().get_mut<ui::ScrollPosition>(area)->get().offset.y = 80;
  step();

  // The first pair is the window coming to the front with its document, the second pair the one it
  // replaces. Both show the same document, so the values have to be kept per window and not per
  // document.
  state::swap_values(world(), state::Switch{second, document, first, document});
  EXPECT_EQ(world().get_resource<panel::DockMode>()->value, panel::DockMode::Inspector) << "a new window";
  EXPECT_TRUE(world().get<spec::FoldState>(e)->open.empty());
  EXPECT_EQ(world().get<ui::ScrollPosition>(area)->offset.y, 0);
  step();

  // The way back: the values stored for the first window return, including the fold that was
  // explicitly closed.
  state::swap_values(world(), state::Switch{first, document, second, document});
  EXPECT_EQ(world().get_resource<panel::DockMode>()->value, panel::DockMode::Agent);
  EXPECT_EQ(world().get<spec::FoldState>(e)->open.at("el-arrange"), false);
  EXPECT_EQ(world().get<ui::ScrollPosition>(area)->offset.y, 80);
}

// The focused inspector field's typed text reaches the document before a
// command or list drag that needs it, once per dispatcher run.
TEST_F(DockWorld, CommandsAndDragsCommitTheFocusedFieldOncePerRun) {
  using tessarine::actions::Command;
  using Kind = Command::Kind;
  // The first element of the slide is selected on the Arrange tab, because that is where the
  // rotation field is looked for.
  const std::uint64_t element = studio()->slide_elements().at(0);
  studio()->element = element;
  studio()->subtab = tsr_document_session::SubTab::Arrange;
  step();
  step();
  std::optional<ecs::Entity> field;
  std::vector<std::string> keys;
  for (const auto& [e, ctl] : world().query<ecs::Entity, const tsr_design::form::FieldCtl>()) {
    // Controls without editable text are passed over. The keys of the others are gathered so that
    // a failed search can print what the form did offer.
    if (!world().get<ui::EditableText>(e)) continue;
    keys.push_back(std::string(ctl.key.as_str()));
    if (ctl.key.as_str() == "el.rotation") field = e;
  }
  ASSERT_TRUE(field) << ::testing::PrintToString(keys);
  world().init_resource<ui::InputFocus>().set(*field);
  // Puts text into the focused field as typing would, without sending an edit, so the document
  // keeps the old value until something commits it.
  const auto type = [&](std::string text) { world().get_mut<ui::EditableText>(*field)->get().text = std::move(text); };
  // An element without a rotation reads as 0, a value none of the steps below types, so an
  // unwritten property can't pass for a committed one.
  const auto rotation = [&] {
    const auto v = studio()->props.get(tsr_model::props::Target::element(element), "rotation");
    return v && v->as_f64() ? *v->as_f64() : 0.0;
  };

  type("40");
  // Shared by the next two commands. The first commits 40; the second finds the run's commit
  // already done, so the 50 typed in between stays in the field.
  tessarine::actions::Run run;
  (void)tessarine::actions::perform(world(), Command(Kind::PreviewVideo), run);
  EXPECT_EQ(rotation(), 40);
  type("50");
  (void)tessarine::actions::perform(world(), Command(Kind::PreviewVideo), run);
  EXPECT_EQ(rotation(), 40) << "a second command of the run commits nothing";
  (void)tessarine::actions::perform(world(), Command(Kind::ToggleStatusBar));
  EXPECT_EQ(rotation(), 40) << "a command that needs no commit";
  (void)tessarine::actions::perform(world(), Command(Kind::PreviewVideo));
  // No run is passed, so the command gets one of its own and commits the 50 that was still waiting
  // in the field.
  EXPECT_EQ(rotation(), 50);

  // List drags: emphasis and walkthrough steps commit, presets do not.
  tessarine::actions::HandleState state;
  struct Case {
    std::uint64_t list;
    const char* text;
    double after;
  };
  // List 6 does not commit, so the typed 60 is left in the field and the rotation stays at 50 from
  // the command above. Lists 8 and 9 do, giving 70 and then 80.
  for (const Case c : {Case{6, "60", 50}, Case{8, "70", 70}, Case{9, "80", 80}}) {
    type(c.text);
    world().write_message(tsr_design::reorder::Reordered{std::nullopt, c.list, 0, 1});
    // Called directly instead of through a frame, with one state kept for all three drags.
    tessarine::actions::handle_actions(world(), ecs::Local<tessarine::actions::HandleState>(state));
    EXPECT_EQ(rotation(), c.after) << "list " << c.list;
  }
}

}  // namespace
