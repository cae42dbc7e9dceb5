/*
 * Checks how "theme.quote.*" and "theme.table.*" properties become quote and table looks, and how
 * a hanging quote mark gets its style. quote_with and table_with store one value and run the
 * reader with otherwise fixed arguments, so a result depends on that one key. Reads from an empty
 * Props pin the defaults.
 */
#include "tsr_deck/quote_looks.hpp"

#include <gtest/gtest.h>

#include "prop_values.hpp"
#include "tsr_deck/style.hpp"

namespace tsr_deck::layout {
namespace {

using tsr_model::props::PropValue;
using tsr_model::props::Target;

using test_props::n;
using test_props::t;

// Differs from the colours the tests store, so a result equal to it shows that the reader fell
// back to the accent.
const deck_model::Color kAccent = deck_model::Color::rgba(0.1F, 0.2F, 0.3F, 1.0F);

// The key is the part after "theme.quote.". The default size equals the quote's base size of 50,
// so relative sizes come back unscaled unless a test passes another size.
Quote quote_with(std::string_view key, PropValue value, float size = 50.0F) {
  Props props;
  props.set(Target::deck(), "theme.quote." + std::string(key), std::move(value));
  return Quote::read(props, "regular1", ElementKind::Quote, kAccent, size);
}

TEST(QuoteLook, Marks) {
  struct Case {
    const char* text;
    std::optional<Marks> want;
  };
  // The text is split at white space: two words give an opening and a closing mark, one word only
  // an opening mark. "none" and blank text both mean no marks.
  const Case cases[] = {
      {"\u00ab \u00bb", Marks{"\u00ab", "\u00bb"}},
      {" \u201c ", Marks{"\u201c", std::nullopt}},
      {"none", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_with("marks", t(c.text)).marks, c.want) << c.text;
  EXPECT_FALSE(Quote::read(Props{}, "regular1", ElementKind::Quote, kAccent, 50).marks);
}

TEST(QuoteLook, ValuesScaledAndClamped) {
  // Text size 100 over the quote's base size 50 doubles relative sizes.
  EXPECT_EQ(quote_with("author.size", n(20), 100).author_size, 40.0F);
  // A negative gap is raised to 0, whatever the scaling.
  EXPECT_EQ(quote_with("author.gap", n(-5), 100).author_gap, 0.0F);
  EXPECT_EQ(quote_with("author.gap", n(30)).author_gap, 30.0F);
  // The scale is held between 0.25 and 8, but 0 and text are not limited: they count as unset and
  // give 1. So 0.1 becomes 0.25 while 0 becomes 1.
  EXPECT_EQ(quote_with("marks.scale", n(0.1)).marks_scale, 0.25F);
  EXPECT_EQ(quote_with("marks.scale", n(20)).marks_scale, 8.0F);
  EXPECT_EQ(quote_with("marks.scale", n(0)).marks_scale, 1.0F);
  EXPECT_EQ(quote_with("marks.scale", t("big")).marks_scale, 1.0F);
  // A stored empty prefix is a real choice and stays empty; the dash appears only when the key is
  // absent.
  EXPECT_EQ(quote_with("author.prefix", t("")).author_prefix, "");
  EXPECT_EQ(Quote::read(Props{}, "regular1", ElementKind::Quote, kAccent, 50).author_prefix, "\u2014 ");
  // Weight 0 means no weight of its own, not the lowest one, while 5000 is cut to 1000.
  EXPECT_FALSE(quote_with("author.weight", n(0)).author_weight);
  EXPECT_EQ(quote_with("author.weight", n(5000)).author_weight, 1000.0F);
  EXPECT_EQ(quote_with("marks.color", t("#ff0000")).marks_color, deck_model::Color::rgba(1, 0, 0, 1));
  EXPECT_EQ(quote_with("marks.color", t("nope")).marks_color, kAccent);
}

TEST(QuoteLook, HangingMark) {
  Quote q;
  q.size = 50;
  q.marks_scale = 2;
  q.marks_color = kAccent;
  ElStyle style;
  style.text.underline = true;
  style.text.background = deck_model::Color::rgba(1, 1, 1, 1);
  style.text.italic = true;
  // The mark's size is 50 * 2 = 100. Size and colour come from the quote; the underline and
  // background set above are dropped.
  const auto h = Quote::hanging(q, "\u201c", style);
  EXPECT_EQ(h.font_size, 100.0F);
  EXPECT_FLOAT_EQ(h.gap, 4.0F);
  ASSERT_EQ(h.block.runs.size(), 1U);
  const auto& s = h.block.runs[0].style;
  EXPECT_EQ(s.size, 100.0F);
  EXPECT_EQ(s.color, kAccent);
  EXPECT_FALSE(s.underline);
  EXPECT_FALSE(s.background);
  EXPECT_TRUE(s.italic) << "the element's own style stays";
}

TableLook table_with(std::string_view key, PropValue value) {
  Props props;
  props.set(Target::deck(), "theme.table." + std::string(key), std::move(value));
  return TableLook::read(props, "regular1", ElementKind::Table, 30, deck_model::Color::rgba(0, 0, 0, 1));
}

TEST(TableLookValues, ReadAndClamped) {
  using Gap = std::optional<std::pair<float, float>>;
  // One number fills both directions and negatives become 0. Unreadable text gives no gap value at
  // all, which differs from a gap of 0.
  EXPECT_EQ(table_with("cell-gap", t("12 x 8")).cell_gap, Gap({12.0F, 8.0F}));
  EXPECT_EQ(table_with("cell-gap", t("-3")).cell_gap, Gap({0.0F, 0.0F}));
  EXPECT_EQ(table_with("cell-gap", t("x y")).cell_gap, Gap());
  EXPECT_EQ(table_with("rule-width", n(100)).rule_width, 40.0F);
  const auto plain = TableLook::read(Props{}, "regular1", ElementKind::Table, 30, deck_model::Color::rgba(0, 0, 0, 1));
  EXPECT_EQ(plain.rule_width, 2.0F);
  EXPECT_EQ(plain.rules, "none");
  // The rule colour comes from the opaque black passed in, with its alpha lowered to 0.28.
  EXPECT_FLOAT_EQ(plain.rule_color.a, 0.28F);
  EXPECT_FALSE(plain.header_rule);
  const auto zero = table_with("header-rule-width", n(0));
  EXPECT_TRUE(zero.header_rule) << "a width of 0 still draws a header rule";

  struct Case {
    PropValue value;
    std::optional<float> want;
  };
  // The height is capped at 4, while 0 and text leave it unset.
  const Case heights[] = {{n(6), 4.0F}, {n(1.5), 1.5F}, {n(0), std::nullopt}, {t("tall"), std::nullopt}};
  for (const auto& c : heights) {
    Props props;
    props.set(Target::deck(), "theme.table.line-height", c.value);
    EXPECT_EQ(TableLook::read(props, "regular1", ElementKind::Table, 30, {}).line_height, c.want);
  }
}

}  // namespace
}  // namespace tsr_deck::layout
