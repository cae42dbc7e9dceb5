/*
 * Checks the plain functions behind the link bar and the table bar, with no world, nodes or
 * window. For links these map a key to an edit, read the link under an editor's selection and
 * clean up a typed URL. For tables they take a GridEdit and a TableContext and give labels,
 * enabled states and the choices of a picker. Link edits and table choices both end up as Action
 * values, which the tests compare by equality.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tessarine/editor/link.hpp"
#include "tessarine/editor/table_controls.hpp"
#include "tsr_design/action.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Style;
namespace link = tessarine::editor::link;
namespace table_controls = tessarine::editor::table_controls;
using table_controls::GridEdit;

// Only a pressed key outside composition counts. Releasing Enter, or pressing it while composing,
// gives nullopt just like an ordinary key, which leaves the event to the field.
TEST(LinkBar, EnterAppliesEscapeCancelsOtherKeysStayInTheField) {
  struct Case {
    const char* key;
    bool pressed, composing;
    std::optional<link::LinkEdit> want;
  };
  const Case cases[] = {
      {"Enter", true, false, link::LinkEdit::Apply},
      {"Escape", true, false, link::LinkEdit::Cancel},
      {"Enter", false, false, std::nullopt},
      {"Enter", true, true, std::nullopt},
      {"a", true, false, std::nullopt},
      {"Tab", true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link::field_key(c.key, c.pressed, c.composing), c.want)
        << c.key << " pressed " << c.pressed << " composing " << c.composing;
  }
}

TEST(LinkBar, TheMessageIsAnActionPayloadNamedByItsValue) {
  const auto apply = tsr_design::action::Action::message(link::LinkEdit::Apply);
  ASSERT_NE(apply.payload(), nullptr);
  EXPECT_EQ(apply.payload()->debug(), "Apply");
  // Two actions built separately from the same value compare equal, so equality goes by payload
  // and not by identity.
  EXPECT_TRUE(apply == tsr_design::action::Action::message(link::LinkEdit::Apply));
  EXPECT_FALSE(apply == tsr_design::action::Action::message(link::LinkEdit::Cancel));
  std::ostringstream os;
  os << link::LinkEdit::Remove;
  EXPECT_EQ(os.str(), "Remove");
}

// Two questions are asked of one selection: covering_url needs a single link around all of it,
// while overlaps_link is satisfied by any linked part. A collapsed selection answers no to both,
// even with the caret inside a link.
TEST(LinkBar, TheFieldShowsTheCoveringLinkOfOneBlock) {
  Block linked(0, BlockKind::Paragraph, "see the docs here");
  // The span's end is exclusive: 4 to 13 covers "the docs " with its trailing space. A selection
  // from 8 to 12 lies inside it, while 8 to 16 runs past the end and yields no URL.
  linked.spans.push_back({{4, 13}, Style::link("https://example.org")});
  Block also(0, BlockKind::Paragraph, "more");
  // The second block has the same URL on purpose, so the empty result for a selection over both
  // comes from crossing blocks and not from differing links.
  also.spans.push_back({{0, 4}, Style::link("https://example.org")});
  Editor editor = Editor::create({linked, also, Block(0, BlockKind::Paragraph, "plain")});
  // Case block numbers count from the first editable block, so this offset has to be added before
  // they are used as editor indices.
  const std::size_t first = editor.first_editable_block();
  struct Case {
    const char* name;
    std::size_t from_block, from, to_block, to;
    std::string url;
    bool remove;
  };
  const Case cases[] = {
      {"inside the link", 0, 8, 0, 12, "https://example.org", true},
      {"over the link's end", 0, 8, 0, 16, "", true},
      {"over two linked blocks", 0, 5, 1, 2, "", true},
      {"plain text", 2, 0, 2, 5, "", false},
      {"collapsed", 0, 6, 0, 6, "", false},
  };
  for (const Case& c : cases) {
    // The first move, with false, drops the caret at the start; the second, with true, extends the
    // selection from there to the end.
    editor.move_cursor(first + c.from_block, c.from, false);
    editor.move_cursor(first + c.to_block, c.to, true);
    EXPECT_EQ(link::covering_url(editor), c.url) << c.name;
    EXPECT_EQ(link::overlaps_link(editor), c.remove) << c.name;
  }
}

// Only surrounding blanks are removed; the text is not checked for being a URL, so "not a url"
// passes unchanged. Input with nothing left gives nullopt and not an empty string.
TEST(LinkBar, AnAppliedUrlIsTrimmedAndBlankIsRefused) {
  EXPECT_EQ(link::applied_url("  https://a.example \t"), "https://a.example");
  EXPECT_EQ(link::applied_url("not a url"), "not a url");
  EXPECT_EQ(link::applied_url("   "), std::nullopt);
  EXPECT_EQ(link::applied_url(""), std::nullopt);
}

table_controls::TableContext table(std::size_t rows, std::size_t columns) {
  return {tsr_document_session::SessionId{7}, 11, 12, 40, rows, columns};
}

TEST(TableBar, ButtonsReadTheirLabelsAndTooltips) {
  const std::vector<std::pair<std::string, std::string>> want = {
      {"+ Row \u25BE", "Choose where to insert a row"},
      {"\u2212 Row \u25BE", "Choose where to remove a row"},
      {"+ Column \u25BE", "Choose where to insert a column"},
      {"\u2212 Column \u25BE", "Choose where to remove a column"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(table_controls::label(table_controls::kButtons[i]), want[i].first) << i;
    EXPECT_EQ(table_controls::tooltip(table_controls::kButtons[i]), want[i].second) << i;
  }
}

// With n rows there are n + 1 places to insert, one before each row and one after the last, but
// only n rows to remove. Three rows therefore give 4 and 3 choices.
TEST(TableBar, ThreeRowsOfferFourPlacesAndThreeRows) {
  const auto context = table(3, 2);
  const auto insert = table_controls::choices(GridEdit::AddRow, context);
  const std::vector<std::string> places = {"Before row 1", "Before row 2", "Before row 3",
                                           "After row 3"};
  ASSERT_EQ(insert.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(insert[i].label, places[i]);
    // Labels count from 1 and values from 0: "Before row 1" has value "0", and "After row 3" has
    // value "3", one past the last row.
    EXPECT_EQ(insert[i].value, std::to_string(i));
    ASSERT_TRUE(insert[i].action);
    namespace command = tsr_app_commands::command;
    // The action has to carry the context's session and its 11, 12 and 40 unchanged along with the
    // index, as these are what tie a choice to this table.
    const auto want = tsr_design::action::Action::from(command::Command::GridAt(
        command::payload::GridAt{context.session, 11, 12, 40, GridEdit::AddRow, i}));
    EXPECT_TRUE(*insert[i].action == want) << places[i];
  }
  const auto remove = table_controls::choices(GridEdit::RemoveRow, context);
  ASSERT_EQ(remove.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(remove[i].label, "Row " + std::to_string(i + 1));
    EXPECT_EQ(remove[i].value, std::to_string(i));
  }
  const auto columns = table_controls::choices(GridEdit::AddColumn, context);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[2].label, "After column 2");
}

TEST(TableBar, AOneRowTableCannotLoseItsRow) {
  const auto context = table(1, 3);
  EXPECT_FALSE(table_controls::enabled(GridEdit::RemoveRow, context));
  EXPECT_TRUE(table_controls::choices(GridEdit::RemoveRow, context).empty());
  EXPECT_TRUE(table_controls::enabled(GridEdit::AddRow, context));
  EXPECT_EQ(table_controls::choices(GridEdit::AddRow, context).size(), 2u);
  EXPECT_TRUE(table_controls::enabled(GridEdit::RemoveColumn, context));
  // The limit applies to each direction by itself: two rows do not help a table with a single
  // column.
  EXPECT_FALSE(table_controls::enabled(GridEdit::RemoveColumn, table(2, 1)));
  // Uneven entries give the largest one, here 4, and not the first or the last.
  EXPECT_EQ(table_controls::column_count({2, 4, 3}), 4u);
}

}  // namespace
