// The group, slide-background, look and deck forms over a real session: an
// entered group's three sub-tabs by layout and scene, the slide's layer
// list and its companions, the look and reflection rows, and the deck
// form's tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspector_world.hpp"
#include "tessarine/inspector.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_deck/backgrounds.hpp"
#include "tsr_deck/spatial.hpp"
#include "tessarine/inspector/search.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Strings = std::vector<std::string>;

// Keys keep the order of the sections, so a comparison with a full list also checks that nothing
// has moved or been added.
Strings gf_keys(const std::vector<spec::SectionSpec>& sections) {
  Strings out;
  for (const auto& s : sections) out.push_back(s.key);
  return out;
}

// Takes rows rather than a section, so it serves background rows and the rows of a section alike.
Strings gf_labels(const std::vector<spec::RowSpec>& rows) {
  Strings out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

// Keys tell apart rows that share a label, such as the same setting on a slide and on the deck.
Strings gf_fields(const std::vector<spec::RowSpec>& rows) {
  Strings out;
  for (const auto& r : rows) out.push_back(std::string(r.key.as_str()));
  return out;
}

// For long forms where a test cares whether an entry is there and not where it stands.
bool gf_holds(const Strings& list, std::string_view item) { return std::ranges::find(list, item) != list.end(); }

// Null means that the form has no such section; the tests read the result directly where an
// earlier check or the form itself promises one.
const spec::SectionSpec* gf_section(const std::vector<spec::SectionSpec>& sections, std::string_view key) {
  const auto it = std::ranges::find(sections, key, &spec::SectionSpec::key);
  return it == sections.end() ? nullptr : &*it;
}

// Searches the sections in order and gives the first match, so it does not tell which section
// holds the row. The pointer goes into the list passed in. A temporary such as overrides() may be
// passed if the row is used within the same expression; otherwise the list has to be kept.
const spec::RowSpec* gf_row(const std::vector<spec::SectionSpec>& sections, std::string_view field) {
  for (const auto& s : sections)
    for (const auto& r : s.rows)
      if (r.key.as_str() == field) return &r;
  return nullptr;
}

// Reads both kinds of chooser, so a test does not depend on whether the choices are shown as
// segments or in a picker. The groups of a picker are joined into one list, and another kind of
// control gives an empty one.
Strings gf_choices(const spec::Control& control) {
  Strings out;
  if (const auto* seg = control.if_<spec::Control::Segmented>())
    for (const auto& c : seg->choices) out.push_back(c.label);
  if (const auto* pick = control.if_<spec::Control::Picker>())
    for (const auto& g : pick->groups)
      for (const auto& c : g.choices) out.push_back(c.label);
  return out;
}

// Slide 0: a title and three paragraphs (11 to 13); slide 1: a code block.
class GroupFormsWorld : public inspector_test::InspectorSession {
 protected:
  std::vector<Block> blocks() const override {
    return {Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "A"),
            Block(12, BlockKind::Paragraph, "B"), Block(13, BlockKind::Paragraph, "C")};
  }
  // Groups 11 and 12 and enters the group with 11 selected.
  std::uint64_t enter_group() {
    // The result has two layers: the call can fail, or it can succeed without making a group. Both
    // have to be looked through before the id can be read.
    const auto made =
        tsr_model::groups::group(props(), studio()->slide_elements(), std::vector<std::uint64_t>{11, 12});
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded here and the id falls back to 0.
    EXPECT_TRUE(made && *made);
    const std::uint64_t id = made && *made ? **made : 0;
    // The forms take the studio and no group id, so they find the group through this state.
    // Without entered_group they would have no group to show.
    studio()->element = 11;
    studio()->entered_group = id;
    return id;
  }
  // A group's settings are stored like those of an element, under the group's own id. Passing no
  // value unsets the key, which differs from storing some text.
  void set_group(std::uint64_t group, std::string_view key, std::optional<PropValue> value) {
    props().set(Target::element(group), key, std::move(value));
  }
  std::uint64_t slide_id() { return studio()->current_slide()->key; }
  // The deck also holds the defaults of its slides, under keys that start with "slide.", as in
  // "slide.background-animation".
  void set_deck(std::string_view key, std::optional<PropValue> value) {
    props().set(Target::deck(), key, std::move(value));
  }
};

TEST_F(GroupFormsWorld, AGroupsArrangeTabFollowsItsLayout) {
  const std::uint64_t group = enter_group();
  // Checks that the group is really entered, since the forms below would otherwise describe
  // something else.
  ASSERT_EQ(studio()->active_group(), group);

  set_group(group, "layout", PropValue::text("row"));
  auto row_tab = defs::primary_element_form_on(studio(), 1);
  EXPECT_FALSE(row_tab.empty);
  // A known layout gives the group a box, so the size and the limits sections appear. They are
  // missing again below when the members stay in the flow.
  EXPECT_EQ(gf_keys(row_tab.sections),
            (Strings{"gr-layout", "gr-size", "box-limits", "flat-transform", "gr-arrange"}));
  const auto& row_layout = row_tab.sections.front();
  EXPECT_EQ(gf_labels(row_layout.rows),
            (Strings{"Layout", "Gap", "Padding", "Padding Text", "Align", "Distribute", "Wrap", "Sizing"}));
  // This place is kept free here; without a layout it holds the hint about the flow.
  EXPECT_FALSE(row_layout.rows.front().caption);
  // The members of a row run from left to right, so Align works up and down while Distribute works
  // along the row. The words have to name those sides.
  EXPECT_EQ(gf_choices(gf_row(row_tab.sections, "gr.align")->control),
            (Strings{"Top", "Middle", "Bottom", "Fill"}));
  EXPECT_EQ(gf_choices(gf_row(row_tab.sections, "gr.justify")->control),
            (Strings{"Left", "Center", "Right", "Spread"}));
  const Strings titles = [&] {
    Strings out;
    for (const auto& s : row_tab.sections) out.push_back(s.title);
    return out;
  }();
  EXPECT_EQ(titles, (Strings{"Layout", "Position & Size", "Sizing Limits", "Perspective & Tilt",
                             "Order & Visibility"}));
  EXPECT_TRUE(gf_holds(gf_labels(gf_section(row_tab.sections, "flat-transform")->rows), "Depth Sorting"));
  EXPECT_EQ(gf_fields(gf_section(row_tab.sections, "gr-size")->rows), (Strings{"gr.x", "gr.width"}));

  set_group(group, "layout", PropValue::text("grid"));
  const auto grid_tab = defs::primary_element_form_on(studio(), 1);
  const Strings grid_labels = gf_labels(grid_tab.sections.front().rows);
  EXPECT_TRUE(gf_holds(grid_labels, "Columns") && gf_holds(grid_labels, "Named Areas"));
  // Wrap and Sizing are offered for the row above and have no place in a grid.
  EXPECT_FALSE(gf_holds(grid_labels, "Wrap") || gf_holds(grid_labels, "Sizing"));
  // In a grid the two swap their words: Align now speaks of left and right, and Distribute of top
  // and bottom. Taking the row's words over would name the wrong sides.
  EXPECT_EQ(gf_choices(gf_row(grid_tab.sections, "gr.align")->control),
            (Strings{"Left", "Center", "Right", "Fill"}));
  EXPECT_EQ(gf_choices(gf_row(grid_tab.sections, "gr.justify")->control),
            (Strings{"Top", "Middle", "Bottom", "Spread"}));

  // No layout, or a layout nobody knows: the members stay in the flow.
  for (const std::optional<PropValue>& layout : {std::optional<PropValue>(), std::optional(PropValue::text("spiral"))}) {
    // The first pass has to clear the "grid" stored above, and the second puts an unknown name in
    // its place. Both must end in the same form.
    set_group(group, "layout", layout);
    const auto flow = defs::primary_element_form_on(studio(), 1);
    const std::string name = layout ? "spiral" : "unset";
    EXPECT_EQ(gf_keys(flow.sections), (Strings{"gr-layout", "flat-transform", "gr-arrange"})) << name;
    // The chooser is the one row left, so the caption checked next stands on the row where a
    // layout can be picked.
    ASSERT_EQ(flow.sections.front().rows.size(), 1u) << name;
    EXPECT_EQ(flow.sections.front().rows.front().caption,
              "The members stay in the slide's flow. Pick Column, Row, or Grid to arrange them in a box.")
        << name;
    // Without a box the section keeps these two rows.
    EXPECT_EQ(gf_labels(gf_section(flow.sections, "gr-arrange")->rows), (Strings{"Locked", "Visibility"})) << name;
  }
}

TEST_F(GroupFormsWorld, AGroupsStyleTabFollowsItsSceneAndLayout) {
  const std::uint64_t group = enter_group();
  // The two flags are independent: the fill rows follow the layout and the scene rows follow the
  // scene switch. The four cases are the four combinations of the two.
  struct Case {
    const char* name;
    std::optional<std::string> layout;
    bool scene;
    bool fill_rows, scene_rows;
  };
  const Case cases[] = {
      {"flow, no scene", std::nullopt, false, false, false},
      {"column, no scene", "column", false, true, false},
      {"flow, shared scene", std::nullopt, true, false, true},
      {"row, shared scene", "row", true, true, true},
  };
  for (const auto& c : cases) {
    // The cases share one group, so a case without a layout must clear the one before it.
    // Otherwise the third case would still be a "column" and show fill rows.
    set_group(group, "layout", c.layout ? std::optional(PropValue::text(*c.layout)) : std::nullopt);
    set_group(group, "scene-3d.enabled", PropValue::boolean(c.scene));
    const auto form = defs::element_form_on(studio(), 0);
    ASSERT_FALSE(form.sections.empty()) << c.name;
    // The group's own section comes first and the effects last, whatever the layout and the scene
    // add to the rows.
    EXPECT_EQ(form.sections.front().key, "gr-group") << c.name;
    EXPECT_EQ(form.sections.back().key, "gr-effects") << c.name;
    const auto& rows = form.sections.front().rows;
    const Strings labels = gf_labels(rows);
    // The first five rows are the same in the four cases; what depends on the layout or the scene
    // comes after them.
    EXPECT_EQ(Strings(labels.begin(), labels.begin() + 5),
              (Strings{"Name", "Opacity", "Blend", "Backdrop", "Shared Scene"}))
        << c.name;
    const Strings fields = gf_fields(rows);
    EXPECT_EQ(gf_holds(fields, "gr.fill.kind"), c.fill_rows) << c.name;
    EXPECT_EQ(gf_holds(fields, "gr.corner-radii.enabled"), c.fill_rows) << c.name;
    EXPECT_EQ(gf_holds(fields, "gr.scene-3d.yaw"), c.scene_rows) << c.name;
    EXPECT_EQ(gf_holds(fields, "ui.gr-choose-panorama"), c.scene_rows) << c.name;
    EXPECT_EQ(gf_holds(fields, "gr.scene-3d.shadows"), c.scene_rows) << c.name;
    if (!c.fill_rows && !c.scene_rows) {
      // The five fixed rows and the ungroup button make six, so nothing else may show for a group
      // with neither a layout nor a scene.
      EXPECT_EQ(rows.size(), 6u) << c.name;
    }
    // The button must stay last when rows are added above it, so the last key is checked before
    // its control is read.
    ASSERT_EQ(fields.back(), "ui.gr-ungroup") << c.name;
    const auto* buttons = rows.back().control.if_<spec::Control::Buttons>();
    ASSERT_NE(buttons, nullptr) << c.name;
    ASSERT_EQ(buttons->buttons.size(), 1u) << c.name;
    EXPECT_EQ(buttons->buttons.front().second, "Ungroup") << c.name;
  }
}

TEST_F(GroupFormsWorld, AGroupAnimatesInTwoSectionsUnderBuilds) {
  const std::uint64_t group = enter_group();
  // Tab 2 animates the group, and the higher numbers 3 and 255, the largest a uint8_t holds, must
  // give the same sections instead of nothing.
  for (const std::uint8_t tab : {2, 3, 255}) {
    const auto sections = defs::group_sections(studio(), group, tab);
    // The tab is turned into an int for the message because a uint8_t would be printed as a
    // character.
    ASSERT_EQ(sections.size(), 2u) << int(tab);
    // The heading is set on the first section and left off the second, so "Builds" stands once
    // above the two.
    EXPECT_EQ(sections[0].group, "Builds") << int(tab);
    EXPECT_FALSE(sections[1].group) << int(tab);
    EXPECT_EQ(sections[0].title, "Build In") << int(tab);
    EXPECT_EQ(sections[1].title, "Build Out") << int(tab);
  }
}

TEST_F(GroupFormsWorld, TheSlidesLayerListOffersWhatIsNotUsed) {
  struct Case {
    const char* text;
    Strings items;
    Strings offered;
  };
  // The order here counts: what is offered is this list without the names in use, in the same
  // order.
  const Strings all = {"stipple-field", "living-light", "sine-grid", "shapes", "floating-cubes", "light-curtain",
                       "moving-words"};
  // The names are joined by a plus sign, with or without blanks around it. A repeated name is
  // listed once, so "shapes+shapes" gives one item and leaves six of the seven to offer. "none"
  // gives no item, and the unknown "nebula" is dropped while "shapes" beside it stays.
  const Case cases[] = {
      {"sine-grid + shapes",
       {"sine-grid", "shapes"},
       {"stipple-field", "living-light", "floating-cubes", "light-curtain", "moving-words"}},
      {"shapes+shapes", {"shapes"}, {"stipple-field", "living-light", "sine-grid", "floating-cubes", "light-curtain",
                                     "moving-words"}},
      {"stipple-field+living-light+sine-grid+shapes+floating-cubes+light-curtain+moving-words", all, {}},
      {"none + ", {}, all},
      {"nebula + shapes", {"shapes"}, {"stipple-field", "living-light", "sine-grid", "floating-cubes",
                                       "light-curtain", "moving-words"}},
  };
  for (const auto& c : cases) {
    // Stored on the slide itself, so each case replaces the list of the one before.
    props().set(Target::slide(slide_id()), "background-animation", PropValue::text(c.text));
    const auto rows = defs::background_section(studio(), slide_id());
    ASSERT_FALSE(rows.empty()) << c.text;
    EXPECT_EQ(rows.front().key.as_str(), "sl.background-layers") << c.text;
    EXPECT_TRUE(rows.front().wide && !rows.front().themed) << c.text;
    const auto* stack = rows.front().control.if_<spec::Control::Stack>();
    ASSERT_NE(stack, nullptr) << c.text;
    Strings items;
    // The items must stand in the order of the stored text. Each has one menu entry, which removes
    // it and is marked as destructive.
    for (const auto& item : stack->spec.items) {
      items.push_back(item.id);
      ASSERT_EQ(item.menu.size(), 1u) << c.text;
      EXPECT_EQ(item.menu.front().label, "Remove Animation") << c.text;
      EXPECT_TRUE(item.menu.front().destructive) << c.text;
    }
    EXPECT_EQ(items, c.items) << c.text;
    // These layers cannot be dragged into another order, unlike the presets of the deck form,
    // whose list names a reorder target.
    EXPECT_FALSE(stack->spec.reorder) << c.text;
    // The folded state of the items must be stored under the same scope that background_fold_scope
    // gives for this slide.
    EXPECT_EQ(stack->spec.fold_prefix, defs::background_fold_scope(studio(), slide_id())) << c.text;
    // With the seven names in use there is no add button at all, rather than one with an empty
    // menu. The loop moves on because the checks below read the button.
    if (c.offered.empty()) {
      EXPECT_FALSE(stack->spec.add) << c.text;
      continue;
    }
    ASSERT_TRUE(stack->spec.add) << c.text;
    EXPECT_EQ(stack->spec.add->label, "Add Animation") << c.text;
    EXPECT_EQ(stack->spec.add->key.as_str(), "slbg.add") << c.text;
    // The menu's groups are joined, so the test pins which names are offered and in what order,
    // but not how they are grouped.
    Strings offered;
    for (const auto& g : stack->spec.add->groups)
      for (const auto& choice : g.choices) offered.push_back(choice.value);
    EXPECT_EQ(offered, c.offered) << c.text;
  }
}

TEST_F(GroupFormsWorld, ABackgroundsRowsFollowItsSettings) {
  // The lookup gives a pointer that can be null, so it is checked before its rows are built.
  const auto* shapes = tsr_deck::background::background("shapes");
  ASSERT_NE(shapes, nullptr);
  // The rows come from the description of the background alone; neither a studio nor a slide is
  // needed.
  const auto rows = defs::background_rows(*shapes);
  const Strings fields = gf_fields(rows);
  // Makes sure that the first five keys exist before they are copied out for the comparison.
  ASSERT_GE(fields.size(), 5u);
  // A key is made of "slbg", the background's name and the setting. A list of colors becomes one
  // row per color, counted from 1.
  EXPECT_EQ(Strings(fields.begin(), fields.begin() + 5),
            (Strings{"slbg.shapes.colors.1", "slbg.shapes.colors.2", "slbg.shapes.colors.3", "slbg.shapes.colors.4",
                     "slbg.shapes.background"}));
  const Strings labels = gf_labels(rows);
  EXPECT_EQ(Strings(labels.begin(), labels.begin() + 4), (Strings{"Color 1", "Color 2", "Color 3", "Color 4"}));
  // Each kind of setting gets its own control.
  const auto* stipple = tsr_deck::background::background("stipple-field");
  ASSERT_NE(stipple, nullptr);
  const auto stipple_rows = defs::background_rows(*stipple);
  // The exact number is asserted first because the rows below are read by index, up to 6.
  ASSERT_EQ(stipple_rows.size(), 8u);
  // The setting with named choices becomes a picker, and its labels are the names a user reads.
  EXPECT_NE(stipple_rows[0].control.if_<spec::Control::Picker>(), nullptr);
  EXPECT_EQ(gf_choices(stipple_rows[0].control), (Strings{"Eclipse", "Silk", "Tidal", "Halo", "Field"}));
  EXPECT_NE(stipple_rows[1].control.if_<spec::Control::Color>(), nullptr);
  const auto* size = stipple_rows[3].control.if_<spec::Control::Slider>();
  ASSERT_NE(size, nullptr);
  // The limits belong to this setting, so a slider that fell back to a general range would fail
  // here.
  EXPECT_EQ(size->min, 2);
  EXPECT_EQ(size->max, 64);
  EXPECT_NE(stipple_rows[6].control.if_<spec::Control::Switch>(), nullptr);
  const auto* words = tsr_deck::background::background("moving-words");
  ASSERT_NE(words, nullptr);
  EXPECT_NE(defs::background_rows(*words).front().control.if_<spec::Control::Text>(), nullptr);
}

TEST_F(GroupFormsWorld, UseThemeAnimationOnlyForTheSlidesOwnList) {
  // True when there are exactly two rows and the button is the second, so an additional row would
  // also make it false.
  const auto use_theme = [&] {
    const auto rows = defs::background_section(studio(), slide_id());
    return rows.size() == 2 && rows.back().key.as_str() == "ui.background-use-theme";
  };
  // Nothing is stored on the slide or the deck, so there is nothing to go back from.
  EXPECT_FALSE(use_theme());
  set_deck("slide.background-animation", PropValue::text("shapes"));
  // The name is resolved through the deck's default: the slide's "background-animation" is unset,
  // so the deck's "slide.background-animation" applies.
  EXPECT_EQ(defs::background_names(studio(), slide_id()), "shapes");
  EXPECT_FALSE(use_theme()) << "inherited from the deck";
  // A stored text without names is not the same as an unset key. It counts as the slide's own
  // choice and hides the deck's "shapes".
  props().set(Target::slide(slide_id()), "background-animation", PropValue::text(""));
  EXPECT_TRUE(use_theme()) << "an own empty list";
  // Kept in a variable because the buttons and the edit read below point into it.
  const auto rows = defs::background_section(studio(), slide_id());
  const auto* buttons = rows.back().control.if_<spec::Control::Buttons>();
  ASSERT_NE(buttons, nullptr);
  ASSERT_EQ(buttons->buttons.size(), 1u);
  EXPECT_EQ(buttons->buttons.front().second, "Use Theme Animation");
  // The button carries an ordinary form edit without a value. Applying it unsets the slide's key,
  // and the deck's default shows again; an edit with an empty text would keep the slide's own
  // list.
  const auto* edit = buttons->buttons.front().first.get<spec::FormEdit>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->key.as_str(), "sl.background-animation");
  EXPECT_FALSE(edit->value);
}

TEST_F(GroupFormsWorld, TheSlidesStyleTabShowsImageRowsOnlyForAnImage) {
  // Builds the form anew at each call, so a check sees the props as they are at that moment.
  const auto style = [&] { return defs::slide_form_on(studio(), 0).sections; };
  EXPECT_EQ(gf_keys(style()), (Strings{"sl-background", "sl-header", "sl-camera", "sl-surface", "sl-effects"}));
  const Strings image_rows = {"sl.background_image.mode", "sl.background_image.opacity", "sl.background_image.size",
                              "sl.background_image.repeat"};
  // The mode is stored before there is a picture, to show that a leftover image setting does not
  // bring the rows back by itself.
  props().set(Target::slide(slide_id()), "background_image.mode", PropValue::text("fit"));
  // An unset picture and an empty one must both count as no picture.
  for (const bool stored : {false, true}) {
    props().set(Target::slide(slide_id()), "background_image",
                stored ? std::optional(PropValue::text("")) : std::nullopt);
    const Strings fields = gf_fields(style().front().rows);
    for (const auto& f : image_rows) EXPECT_FALSE(gf_holds(fields, f)) << f << (stored ? " empty" : " unset");
  }
  // The name is enough to show the rows; the test supplies no such file.
  props().set(Target::slide(slide_id()), "background_image", PropValue::text("sky.png"));
  const Strings fields = gf_fields(style().front().rows);
  for (const auto& f : image_rows) EXPECT_TRUE(gf_holds(fields, f)) << f;
  const auto sections = style();
  // The header and surface sections start folded.
  EXPECT_FALSE(gf_section(sections, "sl-header")->open);
  EXPECT_FALSE(gf_section(sections, "sl-surface")->open);
  // Reflection is off here, so its switch is the one row; the mode and strength rows come with it
  // when it is on.
  EXPECT_EQ(gf_fields(gf_section(sections, "sl-surface")->rows), (Strings{"sl.z-reflection"}));
}

TEST_F(GroupFormsWorld, TheLookFollowsTheArrangementAndItsSettings) {
  // A flat deck: bloom and a read-only depth of field, nothing spatial.
  auto flat = defs::look_section(studio(), false);
  // The flag tells look_section whether the arrangement is spatial. Depth of field still shows in
  // a flat deck, as a row under a "ui." key whose caption says why it cannot be used.
  EXPECT_EQ(gf_labels(flat.rows), (Strings{"Bloom", "Depth of Field"}));
  EXPECT_EQ(flat.rows.back().key.as_str(), "ui.look.dof");
  EXPECT_EQ(flat.rows.back().caption, "Needs a spatial arrangement (Theme): a flat deck is one plane, all in focus.");
  EXPECT_EQ(gf_keys(defs::override_sections(studio())),
            (Strings{"dk-theme", "dk-look", "dk-effects", "dk-defaults"}));
  // Switching bloom on puts its Intensity row directly after it, and the note about depth of field
  // stays last.
  set_deck("look.bloom", PropValue::boolean(true));
  EXPECT_EQ(gf_labels(defs::look_section(studio(), false).rows), (Strings{"Bloom", "Intensity", "Depth of Field"}));

  set_deck("theme.arrangement", PropValue::text("ribbon"));
  // Confirms that "ribbon" counts as spatial, so a failure below points at the form and not at the
  // arrangement.
  ASSERT_TRUE(tsr_deck::spatial::arrangement(props()).is_spatial());
  // A spatial deck adds the atmosphere, the camera effects and the scene between the look and the
  // effects: the four sections of the flat deck become seven.
  EXPECT_EQ(gf_keys(defs::override_sections(studio())),
            (Strings{"dk-theme", "dk-look", "dk-atmosphere", "dk-camera-fx", "dk-scene", "dk-effects", "dk-defaults"}));
  set_deck("look.dof", PropValue::boolean(true));
  // The focus decides about the Distance row: it shows for "distance" and goes again for "slide",
  // while depth of field stays on.
  set_deck("look.dof.focus", PropValue::text("distance"));
  EXPECT_TRUE(gf_holds(gf_labels(defs::look_section(studio(), true).rows), "Distance"));
  set_deck("look.dof.focus", PropValue::text("slide"));
  EXPECT_FALSE(gf_holds(gf_labels(defs::look_section(studio(), true).rows), "Distance"));

  // Neither list has to be complete: shown names labels that must be there, and hidden names
  // labels that must not.
  struct Case {
    const char* key;
    const char* value;
    Strings shown, hidden;
  };
  // Settings stay from one case to the next. The fog cases therefore run with "sky/cube.ktx2"
  // still set, and the labels Intensity and Sky Box are left out of their lists. Linear fog asks
  // for a start and an end, exponential fog for a density, and both have a color.
  const Case cases[] = {
      {"look.environment", "gradient", {"Intensity", "Sky Box"}, {"Brightness"}},
      {"look.environment", "", {}, {"Intensity", "Sky Box"}},
      {"look.environment", "sky/cube.ktx2", {"Intensity", "Sky Box"}, {}},
      {"look.fog", "linear", {"Color", "Start", "End"}, {"Density"}},
      {"look.fog", "none", {}, {"Color", "Start", "End", "Density"}},
      {"look.fog", "exponential", {"Color", "Density"}, {"Start", "End"}},
  };
  for (const auto& c : cases) {
    set_deck(c.key, PropValue::text(c.value));
    // The section is built after the setting is stored, so it shows the new state without an
    // update.
    const Strings labels = gf_labels(defs::atmosphere_section(studio()).rows);
    for (const auto& s : c.shown) EXPECT_TRUE(gf_holds(labels, s)) << c.key << " " << c.value << ": " << s;
    for (const auto& s : c.hidden) EXPECT_FALSE(gf_holds(labels, s)) << c.key << " " << c.value << ": " << s;
  }
}

TEST_F(GroupFormsWorld, ReflectionRowsEditTheirScopesKeys) {
  // The number chooses the scope: 2 edits the slide under "sl." and 3 the deck's default for
  // slides under "dk.slide.". While reflection is off, the switch is the one row in either scope.
  EXPECT_EQ(gf_fields(defs::reflection_rows(studio(), 2)), (Strings{"sl.z-reflection"}));
  EXPECT_EQ(gf_fields(defs::reflection_rows(studio(), 3)), (Strings{"dk.slide.z-reflection"}));
  // The deck's default turns the slide's reflection on too.
  set_deck("slide.z-reflection", PropValue::boolean(true));
  // Switched on, reflection also gets its mode and strength, under the keys of the scope that is
  // being edited.
  EXPECT_EQ(gf_fields(defs::reflection_rows(studio(), 3)),
            (Strings{"dk.slide.z-reflection", "dk.slide.z-reflection.mode", "dk.slide.z-reflection.strength"}));
  // The slide stores nothing of its own, so its rows follow the value it takes from the deck and
  // yet still edit the slide's keys.
  EXPECT_EQ(gf_fields(defs::reflection_rows(studio(), 2)),
            (Strings{"sl.z-reflection", "sl.z-reflection.mode", "sl.z-reflection.strength"}));
  // The slide's own false wins over the deck's true, so the extra rows go again for the slide.
  props().set(Target::slide(slide_id()), "z-reflection", PropValue::boolean(false));
  EXPECT_EQ(gf_fields(defs::reflection_rows(studio(), 2)), (Strings{"sl.z-reflection"}));
}

TEST_F(GroupFormsWorld, TheDeckFormsTabs) {
  // Tab 0 has no sections to show, and the form leaves its empty field unset as well.
  EXPECT_TRUE(defs::deck_form(studio(), 0).sections.empty());
  EXPECT_FALSE(defs::deck_form(studio(), 0).empty);
  // Tab 4 holds the statistics, and the higher numbers up to 255 must give them too. The loop uses
  // int so that a failure prints a number; the form takes the narrower type.
  for (const int tab : {4, 5, 100, 255}) {
    const auto stats = defs::deck_form(studio(), static_cast<std::uint8_t>(tab));
    EXPECT_EQ(gf_keys(stats.sections), (Strings{"dk-document"})) << tab;
    EXPECT_EQ(stats.typography, spec::FormTypography::Standard) << tab;
  }
  EXPECT_EQ(gf_fields(defs::deck_form(studio(), 4).sections.front().rows),
            (Strings{"ui.stats.slides", "ui.stats.skipped", "ui.stats.notes", "ui.stats.elements", "ui.stats.builds",
                     "ui.stats.pictures", "ui.stats.presets"}));
  EXPECT_EQ(gf_keys(defs::deck_form(studio(), 3).sections), (Strings{"dk-scripts"}));
  // The style of the overrides is the sheet's cards; every other tab keeps
  // the default.
  for (const int tab : {0, 2, 3, 4})
    EXPECT_EQ(defs::deck_form(studio(), static_cast<std::uint8_t>(tab)).typography, spec::FormTypography::Standard)
        << tab;
  EXPECT_EQ(defs::deck_form(studio(), 1).typography, spec::FormTypography::Cards);

  const auto presets = defs::deck_form(studio(), 2);
  // A deck without presets still has the section, which is where the text for the empty list is
  // shown.
  ASSERT_EQ(gf_keys(presets.sections), (Strings{"dk-presets"}));
  const auto* stack = presets.sections.front().rows.front().control.if_<spec::Control::Stack>();
  ASSERT_NE(stack, nullptr);
  EXPECT_TRUE(stack->spec.items.empty());
  EXPECT_EQ(stack->spec.empty,
            "No presets yet. Save an effect or a stack as a preset from the Effects section; it then appears first in "
            "Add Effect.");
  // No add button, with or without presets: the text above sends the user to the Effects section
  // to save one.
  EXPECT_FALSE(stack->spec.add);
}

TEST_F(GroupFormsWorld, PresetsListInTheirStoredOrderWithTheirEffects) {
  using Values = tsr_model::effects::Values;
  // A preset is a list of effects, each a set of values with its type. The first preset has one
  // effect and the second has two, so that both forms of the summary line can be checked.
  const auto soft = tsr_model::effects::save_preset(props(), "Soft", {Values{{"type", PropValue::text("blur")}}});
  const auto pair = tsr_model::effects::save_preset(
      props(), "Pair", {Values{{"type", PropValue::text("blur")}}, Values{{"type", PropValue::text("grayscale")}}});
  // The ids are read below, so both saves have to succeed first.
  ASSERT_TRUE(soft && pair);
  const auto form = defs::deck_form(studio(), 2);
  ASSERT_EQ(gf_keys(form.sections), (Strings{"dk-presets"}));
  EXPECT_EQ(form.sections.front().title, "Effect Presets");
  const auto* stack = form.sections.front().rows.front().control.if_<spec::Control::Stack>();
  ASSERT_NE(stack, nullptr);
  // Compares with the id of the reorder target itself, so a drag in this list is tied to the
  // command that reorders presets.
  EXPECT_EQ(stack->spec.reorder,
            tsr_app_commands::reorder::ReorderTarget(tsr_app_commands::reorder::ReorderTarget::Presets).id());
  EXPECT_EQ(stack->spec.grip_tip, "Drag to reorder. Presets appear in this order in Add Effect.");
  EXPECT_FALSE(stack->spec.add);
  Strings labels;
  for (const auto& item : stack->spec.items) labels.push_back(item.label);
  // The order of saving, which is not the alphabetical one.
  EXPECT_EQ(labels, (Strings{"Soft", "Pair"}));
  const auto& first = stack->spec.items.front();
  // The item's id is the preset's id as decimal text, and the same number is part of the key of
  // its name row: preset 5 would be edited under "dkpre.5.name".
  EXPECT_EQ(first.id, std::to_string(*soft));
  EXPECT_EQ(gf_fields(first.rows), (Strings{"dkpre." + std::to_string(*soft) + ".name"}));
  ASSERT_EQ(first.menu.size(), 1u);
  EXPECT_EQ(first.menu.front().label, "Delete Preset");
  EXPECT_TRUE(first.menu.front().destructive);
  // The dock fills each item's line with the preset's effects.
  const auto values = tessarine::inspector::form_values(studio(), tsr_app_commands::payloads::Appearance::Light, &form);
  // The line is looked up under the list's key and the preset's id. A missing value becomes
  // "(none)", so the comparison fails with a readable text instead of reading an empty optional.
  const auto line = [&](std::uint64_t id) {
    const auto shown = values.get("summary:dk.presets/" + std::to_string(id));
    return shown.value ? shown.value->text() : std::string("(none)");
  };
  EXPECT_EQ(line(*soft), "Blur");
  // Two effects are joined by a plus sign. The names themselves are not pinned for this preset.
  EXPECT_NE(line(*pair).find(" + "), std::string::npos) << line(*pair);
}

TEST_F(GroupFormsWorld, TheOverridesShowWhatTheDeckUses) {
  // Builds the sections anew at each call, so each check sees the settings made just before it.
  const auto overrides = [&] { return defs::deck_form(studio(), 1).sections; };
  // These six rows belong together and must appear or stay away as one.
  const Strings code = {"dk.theme.code-background", "dk.theme.code-ink",  "dk.theme.code-tint",
                        "dk.theme.code-enter",      "dk.theme.code-exit", "dk.theme.code-duration"};
  // Counts how many of the six are in the first section, so a partly shown set would give a number
  // between 0 and 6.
  const auto code_rows = [&] {
    const Strings fields = gf_fields(overrides().front().rows);
    return std::ranges::count_if(code, [&](const std::string& f) { return gf_holds(fields, f); });
  };
  EXPECT_EQ(code_rows(), 0);
  // Kept in a variable because the loop runs over a part of it; a temporary could be gone before
  // the first row is read.
  const auto plain = overrides();
  // A row without a group is compared by the title of a default one, so the check needs no test
  // for a missing group.
  for (const auto& r : plain.front().rows) EXPECT_NE(r.group.value_or(spec::RowGroup{}).title, "Code");
  // One stored code setting is enough to show the six rows, the five that are still unset
  // included.
  set_deck("theme.code-ink", PropValue::text("#FF0000"));
  EXPECT_EQ(code_rows(), 6);
  EXPECT_EQ(gf_row(overrides(), "dk.theme.code-background")->group->title, "Code");
  // No row of the sheet keeps a caption.
  for (const auto& s : overrides())
    for (const auto& r : s.rows) EXPECT_FALSE(r.caption) << r.key.as_str();

  set_deck("theme.arrangement", PropValue::text("ribbon"));
  // With a spatial arrangement the spacing is a gap in the scene, measured by the width of a
  // slide, and the help has to say so.
  EXPECT_EQ(gf_row(overrides(), "dk.theme.spacing")->help,
            "The gap between neighbouring slides, in % of a slide's width.");
  EXPECT_EQ(gf_row(overrides(), "dk.theme.arrangement")->help,
            "Choose a flat deck or arrange slides in a 3D scene for presenting. Every slide has its own place; "
            "presenting moves the camera between them. Slides are still edited one at a time.");
  // A plane without depth has no use for a radius or a color, so both rows go at 0 and come back
  // at 24.
  set_deck("theme.plane-depth", PropValue::number(0));
  EXPECT_FALSE(gf_row(overrides(), "dk.theme.plane-radius"));
  EXPECT_FALSE(gf_row(overrides(), "dk.theme.plane-color"));
  set_deck("theme.plane-depth", PropValue::number(24));
  EXPECT_TRUE(gf_row(overrides(), "dk.theme.plane-radius"));
  EXPECT_TRUE(gf_row(overrides(), "dk.theme.plane-color"));

  // Checked before an ornament is chosen, as the next steps replace this row and bring it back.
  EXPECT_TRUE(gf_row(overrides(), "dk.theme.slide-numbers"));
  set_deck("theme.ornament", PropValue::text("datum"));
  // This ornament brings its own page numbers and title block, which take the place of the plain
  // slide numbers. The list is kept because a row of it is read several times.
  const auto datum = overrides();
  const auto* pages = gf_row(datum, "dk.theme.page-numbers");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->label, "Page Numbers");
  EXPECT_EQ(pages->help,
            "The sheet number at the right of the title block. Slide ▸ Hide Footer hides it on one slide.");
  EXPECT_EQ(pages->group->title, "Details");
  EXPECT_EQ(gf_row(datum, "dk.theme.title-block")->label, "Title Block");
  EXPECT_FALSE(gf_row(datum, "dk.theme.slide-numbers"));
  // An ornament that numbers no pages keeps the plain slide numbers.
  set_deck("theme.ornament", PropValue::text("gouache"));
  EXPECT_FALSE(gf_row(overrides(), "dk.theme.page-numbers"));
  EXPECT_TRUE(gf_row(overrides(), "dk.theme.slide-numbers"));
  // This ornament has a row of its own, so changing the ornament exchanges the rows rather than
  // just removing those of the one before.
  EXPECT_TRUE(gf_row(overrides(), "dk.theme.rotate-colors"));
}

TEST_F(GroupFormsWorld, TheSettingsSearchIndexesAnEnteredGroup) {
  // The id is not needed here: the search finds the group through the studio's state.
  enter_group();
  const auto forms = tessarine::inspector::search::forms_of(studio());
  const auto groups = std::ranges::count_if(forms, [](const auto& f) {
    return f.edits == tessarine::inspector::search::Edits::Group;
  });
  // One form for each of the group's three sub-tabs, so a setting can be found whichever tab it is
  // on.
  EXPECT_EQ(groups, 3);
}

}  // namespace
