/*
 * Checks how flow properties become a TextFlow and when a text has to be laid out as one whole
 * box. Values come from the element or from the theme's entry for its kind, out-of-range numbers
 * are clamped, and unknown words leave the default. The resulting flow and the element's text
 * together decide on the whole box. Lists stay out of both.
 */
#include "tsr_deck/flow_settings.hpp"

#include <gtest/gtest.h>

namespace tsr_deck::layout {
namespace {

using deck_model::Hyphens;
using deck_model::TextFlow;
using deck_model::WritingMode;
using tsr_model::deck::Element;
using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

// The id 9 is the one the tests set properties on, so both have to change together.
Element paragraph(std::string line = "text") {
  Element e;
  e.id = 9;
  e.kind = ElementKind::Paragraph;
  e.lines = {std::move(line)};
  return e;
}

TEST(TextFlow, ReadsAndClamps) {
  struct Case {
    std::string_view key;
    PropValue value;
    TextFlow want;
  };
  // Starts from a default flow, so each expected value differs from it only in the field named.
  const auto with = [](auto change) {
    TextFlow f;
    change(f);
    return f;
  };
  // A fraction is rounded, 2.5 columns giving 3, and 40 columns are cut to 12. Zero columns, an
  // infinite gap and unknown words give the default flow.
  const Case cases[] = {
      {"column-count", PropValue::number(2.5), with([](TextFlow& f) { f.columns = 3; })},
      {"column-count", PropValue::number(0), TextFlow{}},
      {"column-count", PropValue::number(40), with([](TextFlow& f) { f.columns = 12; })},
      {"column-gap", PropValue::number(-10), with([](TextFlow& f) { f.gap = 0.0F; })},
      {"column-gap", PropValue::text("inf"), TextFlow{}},
      {"widows", PropValue::number(99), with([](TextFlow& f) { f.widows = 32; })},
      {"orphans", PropValue::number(-1), with([](TextFlow& f) { f.orphans = 1; })},
      {"initial-letter", PropValue::number(3), with([](TextFlow& f) { f.initial_letter = 3; })},
      {"hyphens", PropValue::text("auto"), with([](TextFlow& f) { f.hyphens = Hyphens::Auto; })},
      {"hyphens", PropValue::text("manual"), TextFlow{}},
      {"hyphens", PropValue::text("none"), with([](TextFlow& f) { f.hyphens = Hyphens::None; })},
      {"writing-mode", PropValue::text("vertical-rl"),
       with([](TextFlow& f) { f.writing_mode = WritingMode::VerticalRl; })},
      {"writing-mode", PropValue::text("sideways"), TextFlow{}},
  };
  for (const auto& c : cases) {
    Props props;
    props.set(Target::element(9), c.key, c.value);
    EXPECT_EQ(text_flow(props, paragraph(), "regular1"), c.want) << c.key << " " << c.value.display();
  }
  Props props;
  props.set(Target::deck(), "theme.paragraph.column-count", PropValue::number(2));
  EXPECT_EQ(text_flow(props, paragraph(), "regular1").columns, 2) << "the look's value for the kind";
  Element list = paragraph();
  list.kind = ElementKind::List;
  // Set on the list's own id, so the default result below comes from its kind and not from a lack
  // of settings.
  props.set(Target::element(9), "column-count", PropValue::number(3));
  EXPECT_EQ(text_flow(props, list, "regular1"), TextFlow{}) << "lists keep the default flow";
}

TEST(TextFlow, WholeTextBox) {
  const auto with = [](auto change) {
    TextFlow f;
    change(f);
    return f;
  };
  EXPECT_FALSE(whole_text_box(TextFlow{}, paragraph()));
  // The two escaped bytes are a soft hyphen in UTF-8. It needs the whole box even under the
  // default flow, but not once hyphens are None, as the next check shows.
  EXPECT_TRUE(whole_text_box(TextFlow{}, paragraph("co\xC2\xAD" "operate"))) << "a soft hyphen";
  EXPECT_FALSE(whole_text_box(with([](TextFlow& f) { f.hyphens = Hyphens::None; }), paragraph("co\xC2\xAD" "op")));
  EXPECT_TRUE(whole_text_box(with([](TextFlow& f) { f.columns = 2; }), paragraph()));
  // An initial letter of 1 is no larger than the text around it, so it does not call for a whole
  // box.
  EXPECT_FALSE(whole_text_box(with([](TextFlow& f) { f.initial_letter = 1; }), paragraph()));
  EXPECT_TRUE(whole_text_box(with([](TextFlow& f) { f.writing_mode = WritingMode::VerticalLr; }), paragraph()));
  EXPECT_TRUE(whole_text_box(with([](TextFlow& f) { f.hyphens = Hyphens::Auto; }), paragraph()));
  Element list = paragraph("co\xC2\xAD" "op");
  list.kind = ElementKind::List;
  EXPECT_FALSE(whole_text_box(TextFlow{}, list));
}

}  // namespace
}  // namespace tsr_deck::layout
