// Several elements' forms merged into the rows they share, controls
// combined, and the template choices merged with a theme's masters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
using tsr_inspector_ui::bindings::Scope;
using P = std::pair<std::string_view, std::string_view>;

// Checks what a form shows when several elements are selected. shared_sections takes the first
// element's sections and the others' sections, finds matching rows by their field, and keeps a row
// where its control can be combined. shared_control makes that decision for two controls,
// returning a narrowed control or nothing. A section left without rows disappears and may pass its
// heading on to the next one. Two further tests cover text rows that also have part rows, and
// theme masters merged into the template choices.
spec::FieldId el(std::string_view key) { return tsr_inspector_ui::bindings::property(Scope::Element, key); }

// Reduces rows to their labels, in order, so a failed comparison prints readable names.
std::vector<std::string> labels(const std::vector<spec::RowSpec>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

// Keeps the order of the choices, so comparing the result also checks that merging did not reorder
// them.
std::vector<std::string> values(const std::vector<spec::Choice>& choices) {
  std::vector<std::string> out;
  for (const auto& c : choices) out.push_back(c.value);
  return out;
}

// A paragraph's text section: a font size, a stack row and, for the first
// paragraph only, a row the second lacks.
std::vector<spec::SectionSpec> paragraph(bool with_extra) {
  spec::Control::Stack stack;
  auto section = spec::SectionSpec::new_("el-text", "Text")
                     .row(defs::row("Size", el("font-size"), defs::num("pt", 6, 400, 1)))
                     .row(defs::row("Effects", el("effects"), stack))
                     .action(spec::Action{}, "icon:plus Add");
  // row() hands back the extended section, so the result has to be assigned; without that the
  // moved-from section would be returned below.
  if (with_extra) section = std::move(section).row(defs::row("Indent", el("indent"), defs::num("pt", 0, 99, 1)));
  return {std::move(section)};
}

TEST(MixedSelections, TwoParagraphsKeepTheirCommonRows) {
  // The list holds the other elements' forms; the first element's form is passed separately and
  // sets the order and wording of the result.
  const std::vector<std::vector<spec::SectionSpec>> others{paragraph(false)};
  const auto merged = defs::shared_sections(paragraph(true), others);
  ASSERT_EQ(merged.size(), 1u);
  // Indent goes because the second paragraph lacks it. Effects goes although both have the same
  // stack row.
  EXPECT_EQ(labels(merged[0].rows), std::vector<std::string>{"Size"});
  EXPECT_EQ(merged[0].rows[0].control, defs::num("pt", 6, 400, 1));
  // A merged section never carries header buttons.
  EXPECT_TRUE(merged[0].actions.empty());
}

// Segments keep the choices both sides have, in the first one's order, and need at least two of
// them: left/center/right with left/justify share just "left", so the row is refused. Pickers are
// matched by value across groups and may shrink to a single choice, but their empty labels must
// agree. Numbers with different ranges are not narrowed to a common range; they are refused.
TEST(MixedSelections, ControlsCombineOnlyWhereTheyFit) {
  static constexpr P kThree[] = {{"left", "Left"}, {"center", "Center"}, {"right", "Right"}};
  static constexpr P kTwo[] = {{"center", "Center"}, {"right", "Right"}, {"justify", "Justify"}};
  static constexpr P kOne[] = {{"left", "Left"}, {"justify", "Justify"}};
  struct Case {
    const char* name;
    spec::Control primary, other;
    // An empty list differs from no list: equal switches are shared but have no choices to
    // compare.
    std::optional<std::vector<std::string>> kept;  // choice values; none when not shared
  };
  // Builds a picker from bare values. Groups are titled G0, G1 and so on by position, so a test
  // can tell which group survived.
  const auto picker = [](std::vector<std::vector<std::string>> groups, std::string empty) {
    std::vector<spec::ChoiceGroup> gs;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      std::vector<spec::Choice> cs;
      for (auto& v : groups[i]) cs.push_back(spec::Choice::new_(v, v));
      gs.push_back(defs::group("G" + std::to_string(i), std::move(cs)));
    }
    return defs::picker(std::move(gs), empty);
  };
  const Case cases[] = {
      {"equal segments", defs::seg(kThree), defs::seg(kThree), std::vector<std::string>{"left", "center", "right"}},
      {"two common segments", defs::seg(kThree), defs::seg(kTwo), std::vector<std::string>{"center", "right"}},
      {"one common segment", defs::seg(kThree), defs::seg(kOne), std::nullopt},
      {"pickers by group", picker({{"a", "b"}, {"c"}}, "None"), picker({{"b", "c"}}, "None"),
       std::vector<std::string>{"b", "c"}},
      {"emptied group goes", picker({{"a"}, {"c"}}, "None"), picker({{"c"}}, "None"),
       std::vector<std::string>{"c"}},
      {"pickers with other empty labels", picker({{"a"}}, "None"), picker({{"a"}}, "Auto"), std::nullopt},
      {"different kinds", defs::num("", 0, 1, 1), defs::slider("", 0, 1, 1), std::nullopt},
      {"numbers of other ranges", defs::num("", 0, 1, 1), defs::num("", 0, 2, 1), std::nullopt},
      {"equal switches", spec::Control::Switch{}, spec::Control::Switch{}, std::vector<std::string>{}},
  };
  for (const Case& c : cases) {
    const auto shared = defs::shared_control(c.primary, c.other);
    // Must stop the test on a mismatch, because the code below dereferences both optionals.
    ASSERT_EQ(shared.has_value(), c.kept.has_value()) << c.name;
    if (!shared) continue;
    // Stays empty for controls without choices, which matches the empty list expected for
    // switches.
    std::vector<std::string> kept;
    if (const auto* s = shared->if_<spec::Control::Segmented>()) kept = values(s->choices);
    if (const auto* p = shared->if_<spec::Control::Picker>()) {
      for (const auto& g : p->groups) {
        // A group that lost its last choice must be removed, not left as a bare title.
        EXPECT_FALSE(g.choices.empty()) << c.name;
        for (auto& v : values(g.choices)) kept.push_back(v);
      }
      EXPECT_EQ(p->placeholder, "None") << c.name;
    }
    EXPECT_EQ(kept, *c.kept) << c.name;
  }
  // "emptied group goes" keeps only the second group.
  const auto p = defs::shared_control(picker({{"a"}, {"c"}}, "None"), picker({{"c"}}, "None"));
  ASSERT_TRUE(p && p->if_<spec::Control::Picker>());
  ASSERT_EQ(p->if_<spec::Control::Picker>()->groups.size(), 1u);
  // The title shows that the first picker's groups are the ones kept: its "c" sits in G1, while
  // the other picker has it in G0.
  EXPECT_EQ(p->if_<spec::Control::Picker>()->groups[0].title, "G1");
}

// A heading belongs to the sections that follow it, so it must not vanish with the section that
// happened to carry it. It moves to the next surviving section unless that one has a heading
// already.
TEST(MixedSelections, ADroppedSectionsHeadingPassesOn) {
  const auto section = [](std::string key, std::optional<std::string> heading, std::string_view field) {
    auto s = spec::SectionSpec::new_(key, key).row(defs::row("Row", el(field), spec::Control::Switch{}));
    s.group = std::move(heading);
    return s;
  };
  struct Case {
    const char* name;
    std::optional<std::string> second_heading;
    std::optional<std::string> shown;
  };
  const Case cases[] = {
      {"next has none", std::nullopt, "Builds"},
      {"next has its own", "Behavior", "Behavior"},
  };
  // The cases are const, so the sections are built anew in the loop and can then be moved into the
  // merge.
  for (const Case& c : cases) {
    // Section "a" has a field the other element lacks, so it is dropped and its heading "Builds"
    // is left over for "b".
    std::vector<spec::SectionSpec> primary{section("a", "Builds", "only-here"),
                                           section("b", c.second_heading, "shared")};
    // The other element's "b" has no heading, so the heading checked below can come from the first
    // element alone.
    const std::vector<std::vector<spec::SectionSpec>> others{{section("b", std::nullopt, "shared")}};
    const auto merged = defs::shared_sections(std::move(primary), others);
    ASSERT_EQ(merged.size(), 1u) << c.name;
    EXPECT_EQ(merged[0].key, "b") << c.name;
    EXPECT_EQ(merged[0].group, c.shown) << c.name;
  }
}

// Sharing depends on the field's key here. Part keys such as make-3d.depth, slide properties and
// ordinary interface fields stay out even when both forms have the identical row.
TEST(MixedSelections, OnlyPlainElementPropertiesAndTheArrangeButtonsAreShared) {
  const auto one = [](spec::RowSpec r) { return std::vector{spec::SectionSpec::new_("s", "S").row(std::move(r))}; };
  struct Case {
    const char* name;
    spec::RowSpec row;
    bool kept;
  };
  const Case cases[] = {
      {"element property", defs::row("Opacity", el("opacity"), spec::Control::Switch{}), true},
      {"align buttons", defs::row("Align", spec::FieldId::from("ui.el-align"), spec::Control::IconButtons{}), true},
      {"make 3d key", defs::row("Depth", el("make-3d.depth"), spec::Control::Switch{}), false},
      {"slide property",
       defs::row("Skip", tsr_inspector_ui::bindings::property(Scope::Slide, "skip"), spec::Control::Switch{}), false},
      {"ui field", defs::row("Pane", spec::FieldId::from("ui.pane"), spec::Control::Switch{}), false},
  };
  for (const Case& c : cases) {
    // The row is merged with a copy of itself, so a refusal cannot come from differing controls or
    // labels.
    const std::vector<std::vector<spec::SectionSpec>> others{one(c.row)};
    // A refused row empties its section, and the empty section goes too, hence 0 instead of a
    // section without rows.
    EXPECT_EQ(defs::shared_sections(one(c.row), others).size(), c.kept ? 1u : 0u) << c.name;
  }
  // A row the other element has under another label is found by its field.
  const std::vector<std::vector<spec::SectionSpec>> others{
      one(defs::row("Other label", el("opacity"), spec::Control::Switch{}))};
  EXPECT_EQ(defs::shared_sections(one(defs::row("Opacity", el("opacity"), spec::Control::Switch{})), others).size(),
            1u);
}

// A text row counts as structured when the same form also has a row for a part of its field:
// "padding" next to "padding.top". The same row alone does not count, nor does "key", which has no
// part row beside it.
TEST(MixedSelections, StructuredTextRowsAreThoseWithPartRows) {
  const auto text = defs::row("Padding", el("padding"), spec::Control::Text{true});
  const auto parts = defs::row("Top", el("padding.top"), defs::num("pt", 0, 99, 1));
  const auto plain = defs::row("Name", el("key"), spec::Control::Text{true});
  const std::vector<spec::SectionSpec> with_parts{spec::SectionSpec::new_("s", "S").row(text).row(parts).row(plain)};
  const std::vector<spec::SectionSpec> alone{spec::SectionSpec::new_("s", "S").row(text)};
  EXPECT_TRUE(tsr_inspector_ui::structured_text_row(with_parts, text));
  EXPECT_FALSE(tsr_inspector_ui::structured_text_row(alone, text));
  EXPECT_FALSE(tsr_inspector_ui::structured_text_row(with_parts, plain));
}

// The map is sorted by key, so "quote" comes before "regular1", but that does not decide the
// result. regular1 keeps its place at index 1 and takes the theme's label, while quote, unknown to
// the catalog, goes to the end at index 3.
TEST(LayoutTab, ThemeMastersReplaceTheirChoiceInPlaceAndNewOnesAreAppended) {
  std::vector<spec::Choice> catalog{spec::Choice::new_("title1", "Title 1"), spec::Choice::new_("regular1", "Regular 1"),
                                    spec::Choice::new_("code", "Code")};
  const std::map<std::string, std::string, std::less<>> masters{{"regular1", "Body"}, {"quote", "Quote"}};
  const auto merged = defs::merge_masters(catalog, masters);
  EXPECT_EQ(values(merged), (std::vector<std::string>{"title1", "regular1", "code", "quote"}));
  EXPECT_EQ(merged[1].label, "Body");
  EXPECT_EQ(merged[3].label, "Quote");
  // Without masters the catalog comes back unchanged, labels included.
  EXPECT_EQ(defs::merge_masters(catalog, {}), catalog);
}

}  // namespace
