// Transcript rows, their stored form, grouping and the activity summary.
#include "tsr_agent/transcript.hpp"

#include <gtest/gtest.h>

#include "json_text/write.hpp"

namespace {

using namespace tsr_agent::transcript;

// Numbers the rows from 1 in the order given, so the numbers in expected groups are plain
// positions. The bool is the edit flag; text, detail and streamed_len are the same in every row.
std::vector<Row> rows(std::initializer_list<std::pair<std::string_view, bool>> labels) {
  std::vector<Row> out;
  std::uint64_t id = 0;
  for (const auto& [label, edit] : labels)
    out.push_back(Row{++id, std::string(label), "t", "", edit, 0});
  return out;
}

// "M3" for a message of row 3, "S1-4" for a group of rows 1 to 4.
std::vector<std::string> shape(const std::vector<Row>& list) {
  // Reduces the grouping to short strings, so that a failed comparison is easy to read.
  std::vector<std::string> out;
  for (const auto& item : items(list)) {
    if (const auto* m = std::get_if<Item::Message>(&item.value)) {
      out.push_back("M" + std::to_string(m->row->id));
    } else {
      // std::get throws on a different alternative, so a new kind of item would fail here instead
      // of being taken for a group.
      const auto& s = std::get<Item::Steps>(item.value);
      out.push_back("S" + std::to_string(s.rows.front().id) + "-" +
                    std::to_string(s.rows.back().id));
    }
  }
  return out;
}

TEST(Transcript, Grouping) {
  struct Case {
    std::vector<Row> rows;
    std::vector<std::string> want;
  };
  // A group begins at an Agent or tool row and ends at the last Tool row before a break. In the
  // first case rows 2 to 5 form it, and the closing Agent row 6 stays a message. A You row splits
  // groups. "Tool error" can open a group but not end one, so S1-2 is followed by M3. Labels match
  // exactly: "tool" and "Tools" are ordinary messages.
  const Case cases[] = {
      {rows({{"You", false},
             {"Agent", false},
             {"Tool", false},
             {"Agent", false},
             {"Tool", true},
             {"Agent", false}}),
       {"M1", "S2-5", "M6"}},
      {rows({{"You", false}, {"Tool", false}, {"You", false}, {"Agent", false}}),
       {"M1", "S2-2", "M3", "M4"}},
      {rows({{"You", false}, {"Agent", false}, {"Error", false}}), {"M1", "M2", "M3"}},
      {rows({{"Tool error", false}, {"Tool", false}, {"Tool error", false}}), {"S1-2", "M3"}},
      {rows({{"You", false}, {"tool", false}, {"Tools", false}}), {"M1", "M2", "M3"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(c.rows), c.want) << c.want.size();
}

TEST(Transcript, ActivitySummary) {
  struct Case {
    std::vector<Row> rows;
    std::string_view want;
  };
  // Only rows labelled exactly "Tool" count, with the edit flag choosing between edits and looks.
  // The fourth case ignores the "Tool error" row and gives 1 look and 2 edits. A zero part is left
  // out, but when nothing counts the text is "Made 0 edits".
  const Case cases[] = {
      {rows({{"Tool", false}, {"Tool", false}, {"Tool", true}}), "Looked at 2 things, made 1 edit"},
      {rows({{"Tool", false}}), "Looked at 1 thing"},
      {rows({{"Tool", true}, {"Agent", false}, {"Tool", true}, {"Tool", true}}), "Made 3 edits"},
      {rows({{"Tool", false}, {"Tool", true}, {"Tool", true}, {"Tool error", true}}),
       "Looked at 1 thing, made 2 edits"},
      {rows({{"Agent", true}}), "Made 0 edits"},
  };
  for (const auto& c : cases) EXPECT_EQ(activity_summary(c.rows), c.want) << c.want;
}

TEST(Transcript, RowsWriteSortedAndReadEitherShape) {
  // streamed_len is set to 42 so that its loss on the way through JSON can be seen.
  const Row row{7, "Tool", "Edit design", "Element 14 \u00b7 3 times", true, 42};
  const auto text = json_text::write(to_value(row));
  EXPECT_EQ(text, R"({"detail":"Element 14 · 3 times","edit":true,"id":7,"label":"Tool",)"
                  R"("text":"Edit design"})");
  auto back = json_text::read_text<Row>(text);
  ASSERT_TRUE(back) << back.error().display();
  Row want = row;
  // Reading back gives 0, so the expected row must be reset before the two are compared.
  want.streamed_len = 0;
  EXPECT_EQ(*back, want) << "streamed_len is never saved";

  struct Case {
    std::string_view text;
    std::expected<Row, std::string> want;
  };
  // An object may list its fields in any order and unknown ones are skipped, nested or not. An
  // array gives id, label, text, detail and edit by position and needs all five. The column in an
  // error is the last character read: 12 is the closing quotation mark of the second "id", and 46
  // is the closing brace, where the missing field becomes certain.
  const Case cases[] = {
      {R"({"text":"hi","edit":false,"label":"You","id":1,"detail":"","extra":[1,{"a":2}]})",
       Row{1, "You", "hi", "", false, 0}},
      {R"([2,"Agent","ok","",false])", Row{2, "Agent", "ok", "", false, 0}},
      {R"({"text":"hi","label":"You","id":1,"detail":""})",
       std::unexpected("missing field `edit` at line 1 column 46")},
      {R"({"id":1,"id":2,"label":"You","text":"","detail":"","edit":false})",
       std::unexpected("duplicate field `id` at line 1 column 12")},
      {R"([2,"Agent","ok",""])",
       std::unexpected(
           "invalid length 4, expected struct Row with 5 elements at line 1 column 19")},
      {R"("row")",
       std::unexpected(R"(invalid type: string "row", expected struct Row at line 1 column 5)")},
      {R"({"id":-1,"label":"You","text":"","detail":"","edit":false})",
       std::unexpected("invalid value: integer `-1`, expected u64 at line 1 column 8")},
  };
  for (const auto& c : cases) {
    const auto got = json_text::read_text<Row>(c.text);
    // The result is asserted before it is dereferenced, in both directions, because value and
    // error exist only in their own case.
    if (c.want) {
      ASSERT_TRUE(got) << c.text << ": " << got.error().display();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().display(), c.want.error()) << c.text;
    }
  }
  // A list of rows inside a larger value fails as a whole.
  EXPECT_FALSE((json_text::read_text<std::vector<Row>>(R"([[1,"You","","",false],[2]])")));
}

TEST(Transcript, ExpandedTogglesGroups) {
  Expanded expanded;
  EXPECT_FALSE(expanded.contains(3)) << "every group starts collapsed";
  expanded.toggle(3);
  EXPECT_TRUE(expanded.contains(3));
  // Group 5 is opened between the two toggles of 3, to show that closing one group leaves another
  // open.
  expanded.toggle(5);
  expanded.toggle(3);
  EXPECT_FALSE(expanded.contains(3));
  // The set itself is compared: a collapsed group's ID is removed, so only open groups are stored.
  EXPECT_EQ(expanded.ids, (std::set<std::uint64_t>{5}));
}

}  // namespace
