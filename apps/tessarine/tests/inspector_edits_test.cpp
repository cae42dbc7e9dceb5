// The inspector's edit path in a world: form edits batched into undo
// groups, value edits over a selection, the shared operations (effect
// choices, backgrounds, scene parts, build order, Make 3D) and the live
// effect preview of a highlighted choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspector_world.hpp"
#include "paint_theme.hpp"
#include "tessarine/actions/menus.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/session_systems.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace insp = tessarine::inspector;
using tsr_document_session::document::EditorDocument;
using tsr_inspector_ui::InspectorAction;
using inspector_test::field;
using tsr_inspector_ui::bindings::Binding;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// A missing value stands for a reset of the field. Without a scope the edit goes to whatever the
// studio has selected when it is handled.
spec::FormEdit edit(std::string_view key, std::optional<PropValue> value,
                    std::optional<tsr_design::form::context::FormScope> scope = std::nullopt) {
  return spec::FormEdit{field(key), std::move(value), std::move(scope)};
}

// One slide: a title and three paragraphs (ids 10 to 13).
class InspectorWorld : public inspector_test::InspectorSession {
 protected:
  // Writes all the edits before a single update, so they are handled as one batch. Edits that
  // belong in different frames need separate calls, because grouping for undo depends on that.
  void send(std::vector<spec::FormEdit> edits) {
    for (auto& e : edits) app.world().write_message(std::move(e));
    app.update();
  }
  // Queues one action and runs the frame that handles it, so its effect can be checked straight
  // after the call.
  void act(InspectorAction action) {
    app.world().write_message(std::move(action));
    app.update();
  }
  // Reads the element's stored value. An empty result means nothing is set, which is how the tests
  // tell a reset from an explicit value.
  std::optional<PropValue> el(std::uint64_t id, std::string_view key) {
    return props().get(Target::element(id), key);
  }
  // Element 11 is the primary one; 12 and 13 are picked along with it.
  void select_three() {
    studio()->element = 11;
    studio()->picked = {12, 13};
  }
  // Captures the session, the current selection and the three ids the edit is meant for. The
  // selection has to be made first, because it is read when the scope is built.
  tsr_design::form::context::FormScope three_scope() {
    return tsr_inspector_ui::edit_scope(*studio(), studio()->selection(), {11, 12, 13});
  }
};

TEST_F(InspectorWorld, ASliderDragOverThreeElementsIsOneUndoStep) {
  select_three();
  const auto before = undo_steps();
  // Each value is sent in a frame of its own, as a drag would do, and the writes still merge: four
  // frames over three elements add one undo step.
  for (double x : {10.0, 20.0, 30.0, 40.0})
    send({edit("el.x", PropValue::number(x), three_scope())});
  for (std::uint64_t id : {11, 12, 13}) EXPECT_EQ(el(id, "x"), PropValue::number(40)) << id;
  EXPECT_EQ(undo_steps(), before + 1);
  // One undo goes back past all four values. The result is no value at all, not 30, since x was
  // unset before the drag.
  props().undo();
  for (std::uint64_t id : {11, 12, 13}) EXPECT_FALSE(el(id, "x").has_value()) << id;
}

TEST_F(InspectorWorld, ResetsInOneFrameUndoAsOneStepUnlessAKeyRepeats) {
  studio()->element = 11;
  for (const char* key : {"x", "y", "width", "height"})
    props().set(Target::element(11), key, PropValue::number(5));
  // Closes the set-up writes off from what follows. Otherwise the resets could merge with them,
  // and the count of undo steps would mean nothing.
  props().break_coalescing();
  const auto before = undo_steps();
  // Four different keys in one batch make a single group, so one undo brings all four values back.
  send({edit("el.x", std::nullopt), edit("el.y", std::nullopt), edit("el.width", std::nullopt),
        edit("el.height", std::nullopt)});
  EXPECT_EQ(undo_steps(), before + 1);
  for (const char* key : {"x", "y", "width", "height"})
    EXPECT_FALSE(el(11, key).has_value()) << key;
  props().undo();
  for (const char* key : {"x", "y", "width", "height"})
    EXPECT_EQ(el(11, key), PropValue::number(5)) << key;

  // Two resets of one key: two runs, no group joining them.
  props().set(Target::element(11), "opacity", PropValue::number(0.5));
  props().break_coalescing();
  const auto runs_before = undo_steps();
  // The repeated key splits the batch in two: opacity and x, then opacity again. The undo above
  // gave x its 5 back, so the first run clears two values and adds a step; the second finds
  // opacity already gone and adds none.
  send({edit("el.opacity", std::nullopt), edit("el.x", std::nullopt),
        edit("el.opacity", std::nullopt)});
  EXPECT_EQ(undo_steps(), runs_before + 1)
      << "the first run clears two keys; the second changes nothing";
  EXPECT_FALSE(el(11, "opacity").has_value());
}

// The eight override keys belong to the chosen material. Writing the same material again must not
// lose them, while a different one drops them all.
TEST_F(InspectorWorld, MaterialOverridesGoOnlyWhenTheMaterialChanges) {
  studio()->element = 11;
  // A precondition: if the element could not be made 3D, the material edits below would test
  // nothing.
  ASSERT_TRUE(tsr_document_session::can_make_3d(*studio(), Target::element(11)));
  const auto t = Target::element(11);
  props().set(t, "make-3d.enabled", PropValue::boolean(true));
  props().set(t, "make-3d.material", PropValue::text("metal"));
  const char* overrides[] = {"make-3d.roughness",      "make-3d.highlights",  "make-3d.grain",
                             "make-3d.anisotropy",     "make-3d.grain-angle", "make-3d.clearcoat",
                             "make-3d.coat-roughness", "make-3d.base-color"};
  for (const char* key : overrides) props().set(t, key, PropValue::number(0.25));
  // The value equals the stored one, so the edit does not count as a change of material and the
  // overrides stay.
  send({edit("el.make-3d.material", PropValue::text("metal"))});
  for (const char* key : overrides) EXPECT_TRUE(el(11, key).has_value()) << key;
  send({edit("el.make-3d.material", PropValue::text("glass"))});
  for (const char* key : overrides) EXPECT_FALSE(el(11, key).has_value()) << key;
  EXPECT_EQ(el(11, "make-3d.material"), PropValue::text("glass"));
}

TEST_F(InspectorWorld, ResettingABuildPhaseClearsItsSettings) {
  studio()->element = 11;
  props().set(Target::element(11), "animate-in", PropValue::text("fade"));
  props().set(Target::element(11), "animate-in.duration", PropValue::number(2));
  props().set(Target::element(11), "animate-out", PropValue::text("fade"));
  // Resetting the main key takes the settings under "animate-in." with it, here the duration. The
  // out phase has its own key and is not touched.
  send({edit("el.animate-in", std::nullopt)});
  EXPECT_FALSE(el(11, "animate-in").has_value());
  EXPECT_FALSE(el(11, "animate-in.duration").has_value());
  EXPECT_EQ(el(11, "animate-out"), PropValue::text("fade"));
}

TEST_F(InspectorWorld, RefusedValuesChangeNothing) {
  studio()->element = 11;
  // The revision moves with a change of the properties, so an equal number afterwards shows that
  // neither refused value was written.
  const auto revision = props().revision();
  send({edit("el.x", PropValue::number(std::numeric_limits<double>::infinity())),
        edit("el.y", PropValue::number(std::numeric_limits<double>::quiet_NaN()))});
  EXPECT_EQ(props().revision(), revision);

  // A preset never gets a blank name.
  const auto id = tsr_model::effects::save_preset(
      props(), "Glow", {tsr_model::effects::Values{{"type", PropValue::text("blur")}}});
  ASSERT_TRUE(id.has_value());
  const auto name_before = props().get(tsr_model::effects::preset_target(*id), "name");
  // Two ways to end up without a name: text of nothing but spaces, and a reset. Both are refused
  // and the stored name stays.
  spec::FormEdit blank{Binding(Binding::Preset{*id, "name"}).field(), PropValue::text("   "),
                       std::nullopt};
  spec::FormEdit none{Binding(Binding::Preset{*id, "name"}).field(), std::nullopt, std::nullopt};
  send({blank, none});
  EXPECT_EQ(props().get(tsr_model::effects::preset_target(*id), "name"), name_before);

  // 12 masks 11; 11 masking 12 would close a cycle.
  props().set(Target::element(11), "mask", PropValue::text("element"));
  props().set(Target::element(11), "mask.element", PropValue::text("12"));
  props().set(Target::element(12), "mask", PropValue::text("element"));
  // An edit without a scope follows the selection, so the other end of the pair has to be selected
  // before its mask is edited.
  studio()->element = 12;
  // Element 11 already names 12 as its matte. Accepting 11 here would make each depend on the
  // other, so the edit is dropped and no value is stored.
  send({edit("el.mask.element", PropValue::text("11"))});
  EXPECT_FALSE(el(12, "mask.element").has_value());
  // Element 13 has no matte of its own, so the chain ends there: 11 to 12 to 13.
  send({edit("el.mask.element", PropValue::text("13"))});
  EXPECT_EQ(el(12, "mask.element"), PropValue::text("13"))
      << "a matte that closes no cycle is taken";
}

TEST_F(InspectorWorld, OnlyThePrimaryWithoutASlideOrForAFieldNotShared) {
  select_three();
  // No slide in the scope: the primary element alone.
  const auto no_slide = tsr_inspector_ui::edit_scope(
      *studio(), tsr_document_session::Selection{std::nullopt, 11, std::nullopt}, {11, 12, 13});
  send({edit("el.opacity", PropValue::number(0.5), no_slide)});
  EXPECT_EQ(el(11, "opacity"), PropValue::number(0.5));
  EXPECT_FALSE(el(12, "opacity").has_value());
  EXPECT_FALSE(el(13, "opacity").has_value());

  // A Make 3D key is not shared across a selection.
  for (std::uint64_t id : {11, 12, 13})
    props().set(Target::element(id), "make-3d.enabled", PropValue::boolean(true));
  // The scope is the full one this time, with a slide; it is the field that is not shared. Only 11
  // gets the depth although all three have Make 3D on.
  send({edit("el.make-3d.depth", PropValue::number(7), three_scope())});
  EXPECT_EQ(el(11, "make-3d.depth"), PropValue::number(7));
  EXPECT_FALSE(el(12, "make-3d.depth").has_value());

  // A scope of another session edits nothing here.
  auto other = *studio();
  other.id = tsr_document_session::SessionId{studio()->id.value + 1000};
  send({edit("el.y", PropValue::number(3),
             tsr_inspector_ui::edit_scope(other, studio()->selection(), {11}))});
  EXPECT_FALSE(el(11, "y").has_value());
}

TEST_F(InspectorWorld, PanesAndTabsFollowTheirUiFields) {
  auto& chrome = app.world().resource_mut<tessarine::layout::Chrome>()->get();
  chrome.inspector = false;
  // Both fields arrive in one frame. Naming a pane also opens the hidden inspector, and "animate"
  // is stored as slide tab 2.
  send({edit("ui.pane", PropValue::text("slide")),
        edit("ui.slide-tab", PropValue::text("animate"))});
  EXPECT_TRUE(studio()->inspector_slide);
  EXPECT_EQ(studio()->slide_tab, 2);
  EXPECT_TRUE(app.world().get_resource<tessarine::layout::Chrome>()->inspector);
  send({edit("ui.pane", PropValue::text("deck"))});
  EXPECT_TRUE(app.world().get_resource<tessarine::layout::Chrome>()->project_settings);
  // A name that is not known counts as the element pane: the slide flag goes off and the project
  // settings close.
  send({edit("ui.pane", PropValue::text("anything"))});
  EXPECT_FALSE(studio()->inspector_slide);
  EXPECT_FALSE(app.world().get_resource<tessarine::layout::Chrome>()->project_settings);
  send({edit("ui.appearance", PropValue::text("dark"))});
  EXPECT_EQ(app.world().get_resource<tessarine::layout::Chrome>()->appearance,
            tsr_app_commands::payloads::Appearance::Dark);
  // The routing on its own: "deck" gives no pane and asks for the project settings, while
  // "element" gives a pane and leaves them closed.
  EXPECT_EQ(insp::pane_route("deck"), (insp::PaneRoute{std::nullopt, true}));
  EXPECT_EQ(insp::pane_route("element"),
            (insp::PaneRoute{tsr_document_session::Pane::Element, false}));
}

TEST_F(InspectorWorld, BackgroundListsKeepAndPruneTheirSettings) {
  const std::uint64_t slide = studio()->selection().slide.value();
  const auto t = Target::slide(slide);
  insp::set_background_animation(studio(), slide, "sine-grid");
  // Written without naming a background, which is enough while there is just one.
  props().set(t, "background-animation-settings", PropValue::text("density: 4"));
  insp::set_background_animation(studio(), slide, "sine-grid + shapes");
  const auto qualified = props().get(t, "background-animation-settings");
  ASSERT_TRUE(qualified.has_value());
  // With a second background in the list, the old setting has to say whose it is, so it now
  // carries the name "sine-grid".
  EXPECT_NE(qualified->display().find("sine-grid"), std::string::npos) << qualified->display();
  // Taking sine-grid out of the list prunes its settings. Nothing else was set, so the whole
  // property goes, not just its text.
  insp::set_background_animation(studio(), slide, "shapes");
  EXPECT_FALSE(props().get(t, "background-animation-settings").has_value());

  act(InspectorAction{InspectorAction::RemoveBackground{studio()->id, slide, "shapes"}});
  // Removing the last background stores the word "none" instead of clearing the property.
  EXPECT_EQ(props().get(t, "background-animation"), PropValue::text("none"));
}

TEST_F(InspectorWorld, ABuildMovedFromZeroToTwoGoesBeforeTheThird) {
  for (std::uint64_t id : {10, 11, 12, 13})
    props().set(Target::element(id), "animate-in", PropValue::text("fade"));
  // The build animations were written straight to the properties, so the studio is brought up to
  // date before the slide's sequence is read.
  studio().rederive(app.world().get<EditorDocument>(doc)->editor);
  const auto* slide = studio()->current_slide();
  ASSERT_NE(slide, nullptr);
  // No order is stored yet, so the builds follow the order of the elements on the slide.
  ASSERT_EQ(insp::build_sequence(studio(), *slide), (std::vector<std::uint64_t>{10, 11, 12, 13}));
  const auto before = undo_steps();
  // The target counts positions in the list before the move. Build 10 goes from 0 to in front of
  // the item at 2, which is 12, and 10, 11, 12, 13 becomes 11, 10, 12, 13.
  insp::move_build_in(studio(), true, slide->key, 0, 2);
  EXPECT_EQ(undo_steps(), before + 1);
  // The move numbers all four builds from 0, not just the two that changed places, and the whole
  // of it is a single undo step.
  const std::vector<std::pair<std::uint64_t, double>> want = {{11, 0}, {10, 1}, {12, 2}, {13, 3}};
  for (const auto& [id, k] : want) EXPECT_EQ(el(id, "build-order"), PropValue::number(k)) << id;
  // The slide is fetched again here; the pointer taken before the edits is not reused.
  EXPECT_EQ(insp::build_sequence(studio(), *studio()->current_slide()),
            (std::vector<std::uint64_t>{11, 10, 12, 13}));
  // The last build moved on stays last, and the order is still written.
  insp::reorder_builds(studio(), 13, 1);
  EXPECT_EQ(el(13, "build-order"), PropValue::number(3));
}

TEST_F(InspectorWorld, Make3dResetKeepsItOnAndRemoveInASceneGroupTurnsItOff) {
  const auto t = Target::element(11);
  props().set(t, "make-3d.enabled", PropValue::boolean(true));
  props().set(t, "make-3d.depth", PropValue::number(20));
  // Reset clears the settings but keeps the switch, so the depth goes and the element remains 3D.
  act(InspectorAction{
      InspectorAction::EditMake3d{studio()->id, 11, tsr_inspector_ui::Make3dOperation::Reset}});
  EXPECT_EQ(el(11, "make-3d.enabled"), PropValue::boolean(true));
  EXPECT_FALSE(el(11, "make-3d.depth").has_value());

  const std::uint64_t members[] = {11, 12};
  const auto ids = studio()->slide_elements();
  const auto made = tsr_model::groups::group(props(), ids, members);
  // Two layers to check: the outer one says the call worked, the inner one that a group was really
  // made.
  ASSERT_TRUE(made.has_value() && made->has_value());
  const auto group = *made;
  // A group's properties are reached through its id as an element target, so the scene switch is
  // set there and not on the members.
  props().set(Target::element(*group), "scene-3d.enabled", PropValue::boolean(true));
  ASSERT_TRUE(tsr_model::groups::scene_enabled(props(), *group));
  act(InspectorAction{
      InspectorAction::EditMake3d{studio()->id, 11, tsr_inspector_ui::Make3dOperation::Remove}});
  // Inside a scene the switch is stored as an explicit false. Clearing the key would read back as
  // no value and fail here.
  EXPECT_EQ(el(11, "make-3d.enabled"), PropValue::boolean(false));
}

TEST_F(InspectorWorld, AddingAnEffectOpensItsRowAndAnotherSessionAddsNothing) {
  studio()->element = 11;
  tessarine::state::Studio* s = &studio();
  // The caller owns the fold state, and add_choice opens rows in it. Calling the function directly
  // lets the test see which keys it sets.
  spec::FoldState fold;
  const auto reveal = insp::add_choice(*s, fold, tsr_inspector_ui::bindings::Scope::Element,
                                       Owner::element(11), "blur");
  ASSERT_TRUE(reveal.has_value());
  // The new effect goes to the end of the stack, so the last entry gives the id used in the fold
  // key.
  const auto stack = tsr_model::effects::stack(props(), Owner::element(11));
  ASSERT_FALSE(stack.empty());
  const std::string prefix =
      tsr_inspector_ui::definitions::effect_fold_scope(studio(), Owner::element(11));
  // Two levels have to be open for the row to be seen: the effects section, and the row under its
  // own key of prefix, slash and effect id.
  EXPECT_TRUE(fold.open["el-effects"]);
  EXPECT_TRUE(fold.open[prefix + "/" + std::to_string(stack.back().id)]);

  const auto revision = props().revision();
  // The action names a session with another id, so it is ignored although the owner exists here.
  act(InspectorAction{InspectorAction::AddEffect{
      tsr_document_session::SessionId{studio()->id.value + 1000}, Owner::element(11), "blur"}});
  EXPECT_EQ(props().revision(), revision);
}

TEST_F(InspectorWorld, AMultiEffectPresetLeavesItsRowsFolded) {
  const auto id = tsr_model::effects::save_preset(
      props(), "Soft",
      {tsr_model::effects::Values{{"type", PropValue::text("blur")}},
       tsr_model::effects::Values{{"type", PropValue::text("glow")}}});
  ASSERT_TRUE(id.has_value());
  spec::FoldState fold;
  // The choice text is "preset:" followed by the preset's id, the form in which a saved preset is
  // picked from the effect list.
  const auto reveal = insp::add_choice(studio(), fold, tsr_inspector_ui::bindings::Scope::Element,
                                       Owner::element(11), "preset:" + std::to_string(*id));
  ASSERT_TRUE(reveal.has_value());
  EXPECT_TRUE(reveal->end_key.has_value()) << "the reveal spans the new rows";
  EXPECT_TRUE(fold.open["el-effects"]);
  const std::string prefix =
      tsr_inspector_ui::definitions::effect_fold_scope(studio(), Owner::element(11));
  std::size_t rows = 0;
  // Goes through the fold entries instead of the stack, picking rows by their prefix. The section
  // opens, but the rows of a preset with several effects are stored as closed.
  for (const auto& [key, open] : fold.open)
    if (key.starts_with(prefix + "/")) {
      ++rows;
      EXPECT_FALSE(open) << key;
    }
  // Guards the loop above, which would pass without checking anything if no row had been recorded.
  EXPECT_GE(rows, 2u);
  EXPECT_EQ(studio()->status, "Applied preset \u201cSoft\u201d");
}

TEST_F(InspectorWorld, AScenePartResetToTheDefaultRemovesTheDeckValue) {
  const auto parts = tsr_deck::scene::part_ids();
  ASSERT_FALSE(parts.empty());
  // Without a theme no part is shown by default.
  insp::set_scene_part(studio(), parts.front(), true);
  EXPECT_EQ(props().get(Target::deck(), "theme.scene"), PropValue::text(parts.front()));
  // No value asks for the default. The deck then matches it again, and the property is removed,
  // not stored as an empty list.
  insp::set_scene_part(studio(), parts.front(), std::nullopt);
  EXPECT_FALSE(props().get(Target::deck(), "theme.scene").has_value());
  const auto revision = props().revision();
  // An id that is not among the known parts writes nothing, not even an unchanged value, as the
  // equal revision shows.
  insp::set_scene_part(studio(), "no-such-part", true);
  EXPECT_EQ(props().revision(), revision);
}

TEST_F(InspectorWorld, ABackgroundTextKeepsNoSemicolonsOrLineBreaks) {
  const std::uint64_t slide = studio()->selection().slide.value();
  insp::set_background_animation(studio(), slide, "moving-words");
  // The semicolon and the line break each turn into one space, so "ONE;TWO\nTHREE" is stored as
  // "ONE TWO THREE".
  insp::edit_background(studio(), slide, "moving-words", "text", std::nullopt, PropValue::text("ONE;TWO\nTHREE"));
  const auto settings = props().get(Target::slide(slide), "background-animation-settings");
  ASSERT_TRUE(settings.has_value());
  const auto text = settings->display();
  EXPECT_NE(text.find("ONE TWO THREE"), std::string::npos) << text;
  // Rules out the typed semicolon after ONE alone. The rest of the settings text is not searched
  // for others.
  EXPECT_EQ(text.find("ONE;"), std::string::npos) << text;
}

TEST_F(InspectorWorld, AddingABackgroundAppendsItOnce) {
  const std::uint64_t slide = studio()->selection().slide.value();
  const auto add = Binding(Binding::BackgroundAdd{}).field();
  send({spec::FormEdit{add, PropValue::text("sine-grid"), std::nullopt}});
  EXPECT_EQ(props().get(Target::slide(slide), "background-animation"),
            PropValue::text("sine-grid"));
  // Four edits leave two entries: shapes is appended after sine-grid, the second shapes is already
  // there, and the unknown name is refused.
  send({spec::FormEdit{add, PropValue::text("shapes"), std::nullopt}});
  send({spec::FormEdit{add, PropValue::text("shapes"), std::nullopt}});
  send({spec::FormEdit{add, PropValue::text("no-such-background"), std::nullopt}});
  EXPECT_EQ(props().get(Target::slide(slide), "background-animation"),
            PropValue::text("sine-grid + shapes"));
}

TEST_F(InspectorWorld, ABuildInNeedsASelectionAndAPerLetterEmphasisNeedsMake3d) {
  const auto revision = props().revision();
  // Starts on the slide pane, so a wrongly handled action would show by turning the pane as well
  // as by writing.
  studio()->inspector_slide = true;
  studio()->element.reset();
  // The element and the entered group both have to go; either one could serve as the target of the
  // build.
  studio()->entered_group.reset();
  ASSERT_EQ(studio()->current_element(), nullptr);
  act(InspectorAction{InspectorAction::AddBuildIn{}});
  EXPECT_EQ(props().revision(), revision);
  EXPECT_TRUE(studio()->inspector_slide) << "nothing selected: nothing changes";

  studio()->element = 11;
  const auto add = Binding(Binding::AddEmphasis{}).field();
  // The choice works letter by letter and needs the element to be 3D. It is refused here and
  // accepted below, with the switch as the sole difference.
  send({spec::FormEdit{add, PropValue::text("jump-letters"), std::nullopt}});
  EXPECT_EQ(props().revision(), revision);
  props().set(Target::element(11), "make-3d.enabled", PropValue::boolean(true));
  // Taken after Make 3D was turned on, so the increase measured below comes from the emphasis and
  // not from the switch.
  const auto with_3d = props().revision();
  send({spec::FormEdit{add, PropValue::text("jump-letters"), std::nullopt}});
  EXPECT_GT(props().revision(), with_3d);
}

TEST_F(InspectorWorld, AHighlightedAddEffectChoiceShowsUntilItEnds) {
  studio()->element = 11;
  const auto before = studio()->preview_version;
  tsr_design::popover::ChoiceHighlighted h;
  h.field = tsr_inspector_ui::bindings::add_effect(tsr_inspector_ui::bindings::Scope::Element);
  h.choice = "blur";
  app.world().write_message(h);
  // The same highlight twice in one frame. The preview version still rises by one, so a repeated
  // message does not start the preview again.
  app.world().write_message(h);
  app.update();
  ASSERT_TRUE(studio()->fx_preview.has_value());
  EXPECT_EQ(studio()->preview_version, before + 1);
  // Compares addresses, not contents: during a preview the studio draws from a separate set of
  // properties, and the document's own stay as they are.
  EXPECT_NE(&studio()->render_props(), &props());
  EXPECT_TRUE(tsr_model::effects::stack(props(), Owner::element(11)).empty())
      << "the document is untouched";
  // A highlight without a choice ends the preview. Drawing then uses the document's own properties
  // again, which the address check below confirms.
  h.choice.reset();
  app.world().write_message(h);
  app.update();
  EXPECT_FALSE(studio()->fx_preview.has_value());
  EXPECT_EQ(&studio()->render_props(), &props());
}

TEST_F(InspectorWorld, PaletteEffectChoicesPreviewAndAddThroughTheInspector) {
  studio()->element = 11;
  // The palette's groups are built from the current studio, so the element has to be selected
  // first for the effects to name it as their owner.
  const auto groups =
      tessarine::actions::menus::palette_groups(&studio(), tessarine::layout::Chrome{}, false);
  const auto effects =
      std::ranges::find_if(groups, [](const auto& g) { return g.title == "Effects"; });
  ASSERT_NE(effects, groups.end());
  const auto blur =
      std::ranges::find_if(effects->choices, [](const auto& c) { return c.value == "blur"; });
  ASSERT_NE(blur, effects->choices.end());
  ASSERT_TRUE(blur->preview.has_value() && blur->action.has_value());
  // The preview holds a typed record, and asking for the wrong type gives null. The record names
  // session, owner and effect, so the highlight can be handled without the palette knowing about
  // effects.
  const auto* record = blur->preview->get<tessarine::state::EffectPreview>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(*record, (tessarine::state::EffectPreview{studio()->id, Owner::element(11), "blur"}));

  // Highlighted, the record previews on its owner; another session's does not.
  tsr_design::popover::ChoiceHighlighted h;
  // This is the palette's field and not an effect field of the inspector, so the owner can come
  // only from the preview record.
  h.field = spec::FieldId("ui.command");
  h.choice = "blur";
  // The same owner and effect under another session's id. This goes first, while no preview is
  // running, so an empty result shows that it was refused.
  h.preview = tsr_design::form::context::FormScope::new_(tessarine::state::EffectPreview{
      tsr_document_session::SessionId{studio()->id.value + 1000}, Owner::element(11), "blur"});
  app.world().write_message(h);
  app.update();
  EXPECT_FALSE(studio()->fx_preview.has_value());
  h.preview = blur->preview;
  app.world().write_message(h);
  app.update();
  EXPECT_TRUE(studio()->fx_preview.has_value());

  // Picked, its action adds the effect to the document.
  blur->action->payload()->send(app.world());
  app.update();
  EXPECT_FALSE(studio()->fx_preview.has_value()) << "adding drops the preview";
  EXPECT_FALSE(tsr_model::effects::stack(props(), Owner::element(11)).empty());
}

// The theme's shaders and Make 3D in the palette's Effects group: Make 3D
// for an element that can be made 3D, and no longer once it is.
TEST_F(InspectorWorld, PaletteEffectsOfferTheThemeShadersAndMake3DOnce) {
  const auto* theme = tsr_deck::test_theme::paint_theme();
  ASSERT_NE(theme, nullptr) << "the first catalog theme takes the test manifest";
  ASSERT_TRUE(tsr_model::themes::choose(props(), theme->id()));
  studio()->element = 11;
  // Builds the groups again on each call, so it reflects the element's present state. The choices
  // are returned by value because the groups end with the lambda; without an Effects group the
  // list is empty.
  const auto effects = [&] {
    const auto groups = tessarine::actions::menus::palette_groups(&studio(), tessarine::layout::Chrome{}, false);
    const auto found = std::ranges::find_if(groups, [](const auto& g) { return g.title == "Effects"; });
    return found != groups.end() ? found->choices : std::vector<spec::Choice>{};
  };
  using Offer = std::pair<std::string, std::string>;
  // The last n offers as pairs of value and label. Taking the smaller of n and the size keeps the
  // start from wrapping below zero: one choice with n = 2 starts at 0.
  const auto last = [](const std::vector<spec::Choice>& choices, std::size_t n) {
    std::vector<Offer> out;
    for (std::size_t i = choices.size() - std::min(n, choices.size()); i < choices.size(); ++i)
      out.emplace_back(choices[i].value, choices[i].label);
    return out;
  };
  const auto offered = effects();
  // The order counts: the theme's shader comes after the other effects and Make 3D closes the
  // list, which is why back() finds it below.
  EXPECT_EQ(last(offered, 2), (std::vector<Offer>{{"theme:plasma", "Add effect: Plasma"}, {"make-3d", "Make 3D"}}));

  // Picked, Make 3D goes on the element through the inspector and leaves the list.
  ASSERT_FALSE(offered.empty());
  ASSERT_TRUE(offered.back().action.has_value());
  offered.back().action->payload()->send(app.world());
  app.update();
  EXPECT_EQ(el(11, "make-3d.enabled"), PropValue::boolean(true));
  // The list taken earlier still holds Make 3D, so it is built again. The shader is now last,
  // since an element that is already 3D is not offered the choice.
  EXPECT_EQ(last(effects(), 1), (std::vector<Offer>{{"theme:plasma", "Add effect: Plasma"}}));
}

}  // namespace
