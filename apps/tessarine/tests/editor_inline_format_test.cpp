/*
 * Checks how colours and font sizes are read from and applied to the selected text of an Editor.
 * selected_spans cuts a selection into ranges per block, shown reports the value a range has, and
 * style_for turns a picked text into a style. A Target records the property, session, revision and
 * selection a picker was opened for and travels inside the field made by bound_field. When a value
 * comes back, apply compares that Target with the editor and changes nothing if the two no longer
 * agree.
 */
#include <gtest/gtest.h>

#include "tessarine/editor/inline_format.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::InlineColor;
using tsr_blocks::InlineProperty;
using tsr_blocks::Style;
using tsr_design::form::spec::Value;
namespace inline_format = tessarine::editor::inline_format;

Block para(std::string text) { return Block(0, BlockKind::Paragraph, std::move(text)); }

TEST(InlineFormat, SelectedRangesSkipCaretsObjectsAndEmptyEnds) {
  // The selection runs from (from_block, from) to (to_block, to), the second being the moving end.
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::size_t from_block, from, to_block, to;
    std::vector<inline_format::SelectedRange> want;  // blocks counted from the first editable
  };
  // From offset 2 of "hello" to offset 0 of "world" gives 2 to 5 in the first block and no empty
  // range for the second. Over a separator, "ab" gives 1 to 2 and "cd" gives 0 to 1, while the
  // "---" between them is left out although it is selected whole.
  const std::vector<Case> cases = {
      {"collapsed caret", {para("hello")}, 0, 2, 0, 2, {}},
      {"one character", {para("hello")}, 0, 1, 0, 2, {{0, 1, 2}}},
      {"middle to offset 0 of the next", {para("hello"), para("world")}, 0, 2, 1, 0, {{0, 2, 5}}},
      {"only code", {Block(0, BlockKind::Code, "x = 1")}, 0, 0, 0, 5, {}},
      {"only a separator", {para("a"), para("---")}, 1, 0, 1, 3, {}},
      {"over a separator",
       {para("ab"), para("---"), para("cd")},
       0,
       1,
       2,
       1,
       {{0, 1, 2}, {2, 0, 1}}},
  };
  for (const Case& c : cases) {
    Editor editor = Editor::create(c.blocks);
    const std::size_t first = editor.first_editable_block();
    editor.move_cursor(first + c.from_block, c.from, false);
    // Extending to the place where the caret already is leaves it collapsed, which makes the first
    // case.
    editor.move_cursor(first + c.to_block, c.to, true);
    std::vector<inline_format::SelectedRange> want = c.want;
    // The editor counts from its leading block, so the expected indices are shifted to match.
    for (auto& range : want) range.block += first;
    EXPECT_EQ(inline_format::selected_spans(editor), want) << c.name;
  }
}

TEST(InlineFormat, ShownValuesAreOwnMixedOrInherited) {
  // In this text "red" is 0 to 3, "and" is 4 to 7 and "plain" is 8 to 13. The first gets a colour,
  // the last a size, and the middle word stays unstyled.
  Block block = para("red and plain");
  const InlineColor red{255, 0, 0, 255};
  block.spans.push_back({{0, 3}, Style::foreground(red)});
  block.spans.push_back({{8, 13}, Style::font_size(150)});
  const auto inside = inline_format::shown(InlineProperty::Foreground, block, 0, 3);
  ASSERT_TRUE(inside.value);
  EXPECT_EQ(*inside.value, Value::Text(red.hex()));
  EXPECT_FALSE(inside.mixed);
  EXPECT_FALSE(inside.inherited);
  // 0 to 6 takes in the coloured word and part of the plain text after it, so no single value
  // fits.
  EXPECT_TRUE(inline_format::shown(InlineProperty::Foreground, block, 0, 6).mixed);
  const auto plain = inline_format::shown(InlineProperty::Foreground, block, 4, 7);
  EXPECT_FALSE(plain.value);
  EXPECT_TRUE(plain.inherited);
  // "red" has a colour but no size of its own. Unlike a colour, a missing size still shows a
  // value, the default "100", marked as inherited.
  const auto size = inline_format::shown(InlineProperty::FontSize, block, 0, 3);
  ASSERT_TRUE(size.value);
  EXPECT_EQ(*size.value, Value::Text("100"));
  EXPECT_TRUE(size.inherited);
  // 9 to 12 lies within the span from 8 to 13, so the value counts as the range's own without
  // matching the span's ends.
  const auto big = inline_format::shown(InlineProperty::FontSize, block, 9, 12);
  ASSERT_TRUE(big.value);
  EXPECT_EQ(*big.value, Value::Text("150"));
  EXPECT_FALSE(big.inherited);
}

TEST(InlineFormat, NineFontSizesWithTheDefaultFourth) {
  const auto choices = inline_format::font_size_choices();
  ASSERT_EQ(choices.size(), 9u);
  const std::vector<std::string> values = {"50",  "75",  "90",  "100", "110",
                                           "125", "150", "200", "300"};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(choices[i].value, values[i]) << i;
    // Index 3 is the "100" entry, whose label names it as the default; the other labels are the
    // value with a percent sign.
    EXPECT_EQ(choices[i].label, i == 3 ? "Default (100%)" : values[i] + "%") << i;
  }
  EXPECT_STREQ(inline_format::field_name(InlineProperty::Foreground), "inline.foreground");
  EXPECT_STREQ(inline_format::field_name(InlineProperty::Background), "inline.background");
  EXPECT_STREQ(inline_format::field_name(InlineProperty::FontSize), "inline.font-size");
}

TEST(InlineFormat, PickedValueTexts) {
  // applies tells whether the text is accepted, style what it sets. An accepted text without a
  // style clears the property, as "100" or no value does for a size and "none" for a colour.
  struct Case {
    InlineProperty property;
    std::optional<std::string_view> text;
    bool applies;
    std::optional<Style> style;
  };
  const InlineColor teal = *InlineColor::from_hex("00aa99");
  // Sizes from 10 to 400 are accepted, so 9 and 401 are the first refused on either side. A
  // leading plus is allowed if digits follow. The eleven-digit number is too large for 32 bits and
  // must be refused, not wrapped into range. Colours are read with or without "#".
  const std::vector<Case> cases = {
      {InlineProperty::FontSize, "400", true, Style::font_size(400)},
      {InlineProperty::FontSize, "+150", true, Style::font_size(150)},
      {InlineProperty::FontSize, "10", true, Style::font_size(10)},
      {InlineProperty::FontSize, "100", true, std::nullopt},
      {InlineProperty::FontSize, std::nullopt, true, std::nullopt},
      {InlineProperty::FontSize, "401", false, std::nullopt},
      {InlineProperty::FontSize, "9", false, std::nullopt},
      {InlineProperty::FontSize, "+", false, std::nullopt},
      {InlineProperty::FontSize, "-5", false, std::nullopt},
      {InlineProperty::FontSize, "", false, std::nullopt},
      {InlineProperty::FontSize, "99999999999", false, std::nullopt},
      {InlineProperty::Foreground, "none", true, std::nullopt},
      {InlineProperty::Foreground, "#00aa99", true, Style::foreground(teal)},
      {InlineProperty::Background, "00aa99", true, Style::background(teal)},
      {InlineProperty::Background, "zzz", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(inline_format::field_name(c.property)) + " " +
                             (c.text ? "\"" + std::string(*c.text) + "\"" : "no value");
    // The result has two levels: an empty outer optional is a refused text, an empty inner one a
    // cleared property.
    const auto got = inline_format::style_for(c.property, c.text);
    // Stops at a mismatch, so that the comparison below runs on an agreed result.
    ASSERT_EQ(got.has_value(), c.applies) << name;
    if (got) {
      EXPECT_EQ(*got, c.style) << name;
    }
  }
}

TEST(InlineFormat, ATargetTravelsInItsFieldAndComparesAllItsParts) {
  Editor editor = Editor::create({para("some words here")});
  const std::size_t block = editor.first_editable_block();
  editor.move_cursor(block, 0, false);
  editor.move_cursor(block, 4, true);
  const tsr_document_session::SessionId session{3};
  const auto target = inline_format::Target::capture(InlineProperty::FontSize, std::nullopt,
                                                     session, editor, std::nullopt);
  // The field compares equal to the property's name and also carries the target as its binding.
  // Its scope follows from the target, so a second field built from the same target has an equal
  // scope.
  const auto field = inline_format::bound_field(target);
  EXPECT_EQ(field, std::string_view("inline.font-size"));
  ASSERT_NE(field.binding<inline_format::Target>(), nullptr);
  EXPECT_EQ(*field.binding<inline_format::Target>(), target);
  EXPECT_TRUE(field.scope() == inline_format::bound_field(target).scope());
  // rfind from position 0 tests the beginning of the string only. The match ends before the
  // revision's number, which the test doesn't fix.
  EXPECT_EQ(target.debug().rfind(
                "Target { property: FontSize, draft: None, session: SessionId(3), revision: ", 0),
            0u)
      << target.debug();
  // Every part counts.
  auto other_session = target;
  // This copy and the three after it differ from the target in one part, so a scope that ignored
  // that part would be found out by name.
  other_session.session = tsr_document_session::SessionId{4};
  auto other_draft = target;
  other_draft.draft = ecs::Entity{1, 0};
  auto other_revision = target;
  other_revision.revision += 1;
  auto other_cell = target;
  other_cell.cell = std::pair{ecs::Entity{2, 0}, tsr_editor_ui::table::CellSelection{}};
  // Grows the selection from 0 to 4 to 0 to 5. The first target was captured earlier and keeps the
  // old range.
  editor.move_cursor(block, 5, true);
  const auto other_selection = inline_format::Target::capture(
      InlineProperty::FontSize, std::nullopt, session, editor, std::nullopt);
  // Left out of the list below because the property changes the field's name, which is compared on
  // its own at the end.
  const auto other_property = inline_format::Target::capture(
      InlineProperty::Foreground, std::nullopt, session, editor, std::nullopt);
  for (const inline_format::Target* changed : std::vector<const inline_format::Target*>{
           &other_session, &other_draft, &other_revision, &other_cell, &other_selection}) {
    EXPECT_FALSE(field.scope() == inline_format::bound_field(*changed).scope()) << changed->debug();
  }
  EXPECT_NE(inline_format::bound_field(other_property), std::string_view("inline.font-size"));
}

TEST(InlineFormat, APickedValueAppliesOnlyToTheSelectionItWasOpenedFor) {
  struct Case {
    const char* name;
    InlineProperty property;
    std::optional<std::string_view> value;
    int change;  // 0 nothing, 1 typing meanwhile, 2 the selection moved
    bool applied;
  };
  // The last case has a target that still matches, so the value is what gets refused there.
  const Case cases[] = {
      {"a size", InlineProperty::FontSize, "150", 0, true},
      {"a colour", InlineProperty::Foreground, "#cc0000", 0, true},
      {"after typing", InlineProperty::Foreground, "#cc0000", 1, false},
      {"after the selection moved", InlineProperty::FontSize, "150", 2, false},
      {"a size out of range", InlineProperty::FontSize, "401", 0, false},
  };
  for (const Case& c : cases) {
    Editor editor = Editor::create({para("some words here")});
    const std::size_t block = editor.first_editable_block();
    // 5 to 10 is the word "words".
    editor.move_cursor(block, 5, false);
    editor.move_cursor(block, 10, true);
    const auto target = inline_format::Target::capture(
        c.property, std::nullopt, tsr_document_session::SessionId{1}, editor, std::nullopt);
    if (c.change == 1) {
      editor.move_cursor(block, 0, false);
      // The text is now "xsome words here", where 5 to 10 covers " word". Equal offsets alone
      // would put the colour on the wrong letters.
      editor.insert_text("x");
      // The same selection again: only the revision differs.
      editor.move_cursor(block, 5, false);
      editor.move_cursor(block, 10, true);
    }
    // The selection becomes 5 to 12 and no longer equals the captured 5 to 10.
    if (c.change == 2) editor.move_cursor(block, 12, true);
    // A copy, since a reference would show the block as it is after apply.
    const Block before = editor.blocks()[block];
    EXPECT_EQ(inline_format::apply(editor, target, c.value), c.applied) << c.name;
    const Block& after = editor.blocks()[block];
    if (!c.applied) {
      EXPECT_EQ(after, before) << c.name;
      // What follows looks at the new span and its undo, which a refused value doesn't have.
      continue;
    }
    // The style must sit on exactly the captured range, in one span.
    ASSERT_EQ(after.spans.size(), 1u) << c.name;
    EXPECT_EQ(after.spans[0].range.start, 5u) << c.name;
    EXPECT_EQ(after.spans[0].range.end, 10u) << c.name;
    EXPECT_EQ(after.spans[0].style.inline_property(), c.property) << c.name;
    // An undo step of its own.
    ASSERT_TRUE(editor.undo()) << c.name;
    EXPECT_TRUE(editor.blocks()[block].spans.empty()) << c.name;
  }
}

}  // namespace
