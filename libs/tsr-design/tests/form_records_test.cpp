// Declaration records: builders and their defaults, the keys a row edits
// and clears, group headings, button styles and equality.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tsr_app_commands/command.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_model/titlecase.hpp"

namespace {

using namespace tsr_design::form::spec;
using tsr_design::form::field::FieldId;
using tsr_app_commands::command::Command;

// Turns ids into plain strings, so a failed comparison prints readable names and bindings play no
// part in it.
std::vector<std::string> names(const std::vector<FieldId>& ids) {
  std::vector<std::string> out;
  for (const FieldId& id : ids) out.emplace_back(id.as_str());
  return out;
}

// A new row is themed and has every other flag and optional off. Each builder then changes one
// thing.
TEST(RowSpec, DefaultsAndBuilders) {
  const RowSpec r = RowSpec::new_("Opacity", "opacity", Control::Slider{"%", 0, 100, 1});
  EXPECT_EQ(r.key, FieldId::from("opacity"));
  EXPECT_TRUE(r.themed);
  EXPECT_FALSE(r.wide || r.half || r.trailing || r.uncapped || r.explain || r.advanced);
  EXPECT_FALSE(r.caption || r.help || r.group || r.popup || r.label_action || r.number_step || r.label_width);
  // The builders work on a copy, which leaves r untouched for the comparison below. fixed() is the
  // one that takes themed away.
  const RowSpec b = RowSpec(r).with_help("h").with_caption("c").half_width().with_advanced().fixed().with_label_width(120);
  EXPECT_EQ(b.help, "h");
  EXPECT_EQ(b.caption, "c");
  EXPECT_TRUE(b.half && b.advanced && !b.themed);
  EXPECT_EQ(b.label_width, 120.f);
  EXPECT_NE(b, r);
  EXPECT_EQ(RowSpec(r), r);
}

// keys() lists what a row edits and clear_keys() what clearing it removes. For most kinds of
// control the two agree, and the cases with sides show where they part.
TEST(RowSpec, KeysAndClearKeys) {
  // This item contributes its switch key and the key of its nested row, in that order. The bare
  // item has neither and adds nothing to the stack's keys.
  StackItem on = StackItem::new_("a", "A");
  on.switch_ = "a.on";
  on.rows.push_back(RowSpec::new_("x", "a.x", Control::Number{}));
  StackItem bare = StackItem::new_("b", "B");
  StackSpec stack;
  stack.items = {on, bare};
  struct Case {
    const char* name;
    RowSpec row;
    std::vector<std::string> keys;
    std::vector<std::string> clears;
  };
  // Controls with several parts report the parts' keys and leave out the row's own "k" or "fx".
  // Sides report the row key, each side and the "same" key, but clear only "pad". Chips leave
  // "tags.add" out of both lists, and an empty stack has no keys at all.
  const Case cases[] = {
      {"plain", RowSpec::new_("L", "k", Control::Switch{}), {"k"}, {"k"}},
      {"toggles", RowSpec::new_("L", "k", Control::Toggles{{Toggle::new_("b", "B", 1, ""), Toggle::new_("i", "I", 2, "")}}),
       {"b", "i"}, {"b", "i"}},
      {"pair", RowSpec::new_("L", "k", Control::NumberPair{{"W", "w"}, {"H", "h"}}), {"w", "h"}, {"w", "h"}},
      {"sides", RowSpec::new_("L", "pad", Control::Sides{{{"T", "pad.t"}, {"B", "pad.b"}}, "pad.same"}),
       {"pad", "pad.t", "pad.b", "pad.same"}, {"pad"}},
      {"sides without sides", RowSpec::new_("L", "pad", Control::Sides{{}, "pad.same"}), {"pad", "pad.same"}, {"pad"}},
      {"chips", RowSpec::new_("L", "tags", Control::Chips{{}, {}, "tags.add"}), {"tags"}, {"tags"}},
      {"stack", RowSpec::new_("L", "fx", Control::Stack{stack}), {"a.on", "a.x"}, {"a.on", "a.x"}},
      {"empty stack", RowSpec::new_("L", "fx", Control::Stack{}), {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(c.row.keys()), c.keys) << c.name;
    EXPECT_EQ(names(c.row.clear_keys()), c.clears) << c.name;
  }
}

TEST(SectionSpec, BuildersAndGroups) {
  const auto row = [](const char* k) { return RowSpec::new_(k, k, Control::Text{}); };
  // Two with_rows calls and one row call must give a, b, c, d in that order, and the group cases
  // below depend on these positions.
  const SectionSpec s = SectionSpec::new_("text", "Text").with_rows({row("a"), row("b")}).with_rows({row("c")}).row(row("d"));
  EXPECT_TRUE(s.open);
  EXPECT_FALSE(s.details || s.group || s.remove_key || s.add);
  ASSERT_EQ(s.rows.size(), 4u);
  EXPECT_EQ(s.rows[2].key, FieldId("c")) << "a second rows call appends";
  EXPECT_EQ(s.summary_key(), "summary:text");
  // closed() is applied to a copy, so s itself remains open for the rest of the test.
  EXPECT_FALSE(SectionSpec(s).closed().open);

  struct Case {
    const char* name;
    const char* from;
    std::vector<bool> grouped;
  };
  // group_from marks the named row and all rows after it. From "b" that is b, c and d, from "d"
  // only the last one, and a key that no row has marks nothing.
  const Case cases[] = {{"missing key", "zzz", {false, false, false, false}},
                        {"last row", "d", {false, false, false, true}},
                        {"second row", "b", {false, true, true, true}}};
  for (const Case& c : cases) {
    const SectionSpec g = SectionSpec(s).group_from(c.from, "Shadow", 0);
    for (std::size_t i = 0; i < g.rows.size(); ++i) {
      EXPECT_EQ(g.rows[i].group.has_value(), c.grouped[i]) << c.name << " row " << i;
      if (g.rows[i].group) {
        EXPECT_EQ(g.rows[i].group->title, "Shadow") << c.name;
      }
    }
  }
  // A command given to action() is stored as a message action, paired with its label, and makes
  // the section differ from the one without it.
  const SectionSpec a = SectionSpec(s).action(Command(Command::Kind::Undo), "Undo");
  ASSERT_EQ(a.actions.size(), 1u);
  EXPECT_EQ(a.actions[0].first, tsr_design::action::Action::message(Command(Command::Kind::Undo)));
  EXPECT_NE(a, s);
}

TEST(Control, Equality) {
  struct Case {
    const char* name;
    Control a, b;
    bool equal;
  };
  const double nan = std::nan("");
  // A NaN limit makes a control unequal even to an identical one. A button's size counts only for
  // the icon style, so outlined buttons with 3 and 7 are equal while icons of 20 and 24 are not.
  // An absent presets step is not the same as a step of 0.
  const Case cases[] = {
      {"switches", Control::Switch{}, Control::Switch{}, true},
      {"different variants", Control::Color{}, Control::ColorSetting{}, false},
      {"number", Control::Number{"px", 0, 10, 1, 0}, Control::Number{"px", 0, 10, 1, 0}, true},
      {"number step", Control::Number{"px", 0, 10, 1, 0}, Control::Number{"px", 0, 10, 2, 0}, false},
      {"nan limit", Control::Slider{"", 0, nan, 1}, Control::Slider{"", 0, nan, 1}, false},
      {"button size ignored off icons", Control::Button{"Go", {ButtonStyle::Kind::Outlined, 3}, {}},
       Control::Button{"Go", {ButtonStyle::Kind::Outlined, 7}, {}}, true},
      {"icon button sizes", Control::Button{"Go", ButtonStyle::Icon(20), {}},
       Control::Button{"Go", ButtonStyle::Icon(24), {}}, false},
      {"presets step absent", Control::Presets{std::nullopt, "px"}, Control::Presets{0.0, "px"}, false},
      {"segmented", Control::Segmented{Choice::from_pairs(std::vector<std::pair<std::string_view, std::string_view>>{{"a", "A"}})},
       Control::Segmented{{Choice::new_("a", "A")}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.name;
}

TEST(Choice, BuildersAndTitleCase) {
  // An empty list of pairs gives an empty list of choices.
  EXPECT_TRUE(Choice::from_pairs({}).empty());
  const Choice c = Choice::new_("v", "L").with_subtitle("s").with_disabled(true).with_action(Command(Command::Kind::Redo));
  EXPECT_EQ(c.subtitle, "s");
  EXPECT_TRUE(c.disabled);
  ASSERT_TRUE(c.action.has_value());
  EXPECT_NE(c.action->get<Command>(), nullptr);
  EXPECT_NE(c, Choice::new_("v", "L"));
  // map_labels returns a changed control and leaves the original as it was, which is why the two
  // can be compared afterwards. The expected label comes from titlecase itself, so the test does
  // not fix the casing rules.
  const Control seg = Control::Segmented{{Choice::new_("l", "align left")}};
  EXPECT_EQ(seg.map_labels().if_<Control::Segmented>()->choices[0].label, tsr_model::titlecase("align left"));
  EXPECT_NE(seg.map_labels(), seg);
  const Control picker = Control::Picker{{ChoiceGroup{"", {Choice::new_("l", "align left")}}}, ""};
  EXPECT_EQ(picker.map_labels(), picker) << "only segmented labels are title-cased";
}

TEST(FormTypography, BodySizes) {
  // The standard typography takes its size from the shared body token, so it follows changes
  // there. The other three are fixed at 12.5 px.
  EXPECT_EQ(body(FormTypography::Standard).size, tsr_design::tokens::ty::body().size);
  for (FormTypography t : {FormTypography::Compact, FormTypography::Spacious, FormTypography::Cards})
    EXPECT_EQ(body(t).size, ui::Val::px(12.5f)) << int(t);
}

}  // namespace

#include "tsr_design/form/rows.hpp"

namespace {

// Fold states are stored under text keys, so these formats must stay the same wherever a key is
// built. A stored state always wins over the default.
TEST(FoldKeys, AnchorsAndDefaults) {
  using tsr_design::form::group_open;
  using tsr_design::form::more_open;
  const RowSpec r = RowSpec::new_("Blur", "shadow.blur", Control::Number{});
  // The anchor contains both key and label, so two rows that edit the same key under different
  // labels stay apart.
  EXPECT_EQ(tsr_design::form::row_anchor(r), "row:shadow.blur:Blur");
  EXPECT_EQ(tsr_design::form::more_key("text"), "text/more");
  EXPECT_EQ(tsr_design::form::group_key("text", RowGroup{"Shadow", 0}), "text/group/Shadow");
  FoldState folds;
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::optional<bool> stored;
    bool open;
  };
  // Without a stored state, kind 0 is closed and kinds 1 and 2 are open. The last two cases store
  // the opposite of the default to show that it is overridden in both directions.
  const Case cases[] = {{"kind 0 default", 0, std::nullopt, false}, {"kind 1 default", 1, std::nullopt, true},
                        {"kind 2 default", 2, std::nullopt, true},  {"kind 0 opened", 0, true, true},
                        {"kind 1 closed", 1, false, false}};
  for (const Case& c : cases) {
    FoldState f;
    // This has to be the exact text that group_key builds from the section "text" and the title
    // "Shadow", or the stored state would not be found.
    if (c.stored) f.open["text/group/Shadow"] = *c.stored;
    EXPECT_EQ(group_open("text", RowGroup{"Shadow", c.kind}, f), c.open) << c.name;
  }
  EXPECT_FALSE(more_open("text", folds)) << "MORE is closed by default";
  folds.open["text/more"] = true;
  EXPECT_TRUE(more_open("text", folds));
  // A section that declares itself closed starts closed, but a stored true under its key opens it.
  const SectionSpec closed = SectionSpec::new_("layout", "Layout").closed();
  EXPECT_FALSE(folds.is_open(closed));
  folds.open["layout"] = true;
  EXPECT_TRUE(folds.is_open(closed));
}

}  // namespace
