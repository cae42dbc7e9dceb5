/*
 * Checks how documents, block lists and single kinds are written as JSON and read back.
 * Editor::from_json either returns an editor, after mending things such as repeated ids and spans
 * off the text, or an error message. The tests compare exact strings, so the order of fields, the
 * fields left out and the wording and column of errors are all part of what they hold fixed.
 * Changing any of these in the writer or reader means changing the expected strings here.
 */
#include "tsr_blocks/json.hpp"

#include <gtest/gtest.h>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {
namespace {

// The blocks show which fields are optional when written: "indent" appears on the last block
// alone, the one where it is not 0, while empty "spans" and "embeds" are written out. The string
// has to stay in compact form and in this field order, as the test expects the writer to reproduce
// it byte for byte.
constexpr std::string_view kWorkedExample =
    R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---","spans":[],"embeds":[]},{"id":2,"kind":{"Heading":1},"text":"Block editor","spans":[],"embeds":[]},{"id":3,"kind":"Paragraph","text":"Try slash commands to change the block type.","spans":[{"range":{"start":0,"end":3},"style":"Bold"},{"range":{"start":4,"end":9},"style":{"Foreground":[220,38,38,255]}}],"embeds":[]},{"id":4,"kind":{"Task":{"checked":true}},"text":"Typography and inline widgets share the same document flow.","spans":[],"embeds":[],"indent":1}],"leading_separator":true,"next_id":5})";

TEST(BlockJson, WorkedExampleRoundTrips) {
  auto editor = Editor::from_json(kWorkedExample);
  ASSERT_TRUE(editor) << editor.error();
  EXPECT_EQ(document_to_json(*editor, JsonLayout::Compact), kWorkedExample);
  // With a leading separator the caret starts in block 1, the first block behind it.
  EXPECT_EQ(editor->cursor(), (Position{1, 0}));
  const std::string indented = editor->to_json();
  // to_json indents by two spaces a level, so a block, inside the array inside the document,
  // starts at four. Empty arrays stay on one line.
  EXPECT_NE(indented.find(R"(    {
      "id": 2,
      "kind": {
        "Heading": 1
      },
      "text": "Block editor",
      "spans": [],
      "embeds": []
    },)"),
            std::string::npos)
      << indented;
  auto again = Editor::from_json(indented);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->blocks(), editor->blocks());
}

TEST(BlockJson, DemoRoundTripsUnchanged) {
  const Editor demo = Editor::demo(1000);
  const std::string text = demo.to_json();
  auto back = Editor::from_json(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->blocks(), demo.blocks()) << "validation changes nothing";
  // The counter has to survive as well, or a reloaded document would hand out other ids than the
  // saved one.
  EXPECT_EQ(back->ids().next_id(), demo.ids().next_id());
  EXPECT_EQ(back->to_json(), text);
}

TEST(BlockJson, ReadingDefaultsAndRepairs) {
  auto plain = Editor::from_json(R"({"blocks":[{"id":9,"kind":"Quote","text":"q"}],"next_id":5})");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(plain->has_leading_separator());
  EXPECT_EQ(plain->cursor(), (Position{0, 0}));
  EXPECT_EQ(plain->blocks()[0].indent, 0);
  // The stored counter is kept as it was read, although id 9 is already in use; it is not raised
  // to 10.
  EXPECT_EQ(plain->ids().next_id(), 5u);
  // Writing adds the empty "spans" and "embeds" the input lacked, and leaves out "indent" at 0 and
  // "leading_separator" when there is none.
  EXPECT_EQ(document_to_json(*plain, JsonLayout::Compact),
            R"({"blocks":[{"id":9,"kind":"Quote","text":"q","spans":[],"embeds":[]}],"next_id":5})");

  auto empty = Editor::from_json(R"({"blocks":[]})");
  ASSERT_TRUE(empty);
  // An editor needs at least one block, so an empty list is filled with one that has a proper id.
  ASSERT_EQ(empty->blocks().size(), 1u);
  EXPECT_NE(empty->blocks()[0].id, 0u);

  // The unknown field "color" is ignored, and a range may also be an array and a plain style an
  // object with null. The first span runs backwards, from 1 to 0, and the second ends at 9 in a
  // text of one byte, so both are dropped.
  auto twins = Editor::from_json(
      R"({"blocks":[{"id":3,"kind":"Paragraph","text":"a","color":"red"},{"id":3,"kind":"Paragraph","text":"b",)"
      R"("spans":[{"range":{"start":1,"end":0},"style":"Bold"},{"range":[0,9],"style":{"Bold":null}}]}]})");
  ASSERT_TRUE(twins) << twins.error();
  EXPECT_NE(twins->blocks()[1].id, 3u) << "a repeated id gets a fresh one";
  EXPECT_TRUE(twins->blocks()[1].spans.empty()) << "spans off the text are dropped by validation";

  // Spaces and a line break around the dashes, and a style on them, do not stop the block from
  // being the leading separator.
  auto separator = Editor::from_json(
      R"({"blocks":[{"id":1,"kind":"Paragraph","text":"  ---\n","spans":[{"range":{"start":0,"end":1},"style":"Bold"}]},)"
      R"({"id":2,"kind":"Paragraph","text":""}],"leading_separator":true})");
  EXPECT_TRUE(separator) << separator.error();
}

TEST(BlockJson, ErrorsSayWhatAndWhere) {
  struct Case {
    std::string_view json, want;
  };
  const std::string head = R"({"blocks":[{"id":1,"kind":)";
  // The column, counted from 1, is the last character read when the error is noticed. A missing
  // field shows up at the closing brace of its object, so the missing `id` is at column 41, and
  // the value 256 at its last digit, column 40. The separator errors have no position, as they
  // judge blocks that were read without error: a separator with no block after it, one with two
  // dashes, and one with indent 1. A bad kind is reported first, even when a separator is asked
  // for.
  const Case cases[] = {
      {R"({"blocks":[{"kind":"Paragraph","text":""}]})", "missing field `id` at line 1 column 41"},
      {R"({"blocks":[{"id":1,"id":2,"kind":"Paragraph","text":""}]})", "duplicate field `id` at line 1 column 23"},
      {R"({"blocks":[{"id":1,"kind":"Para","text":""}]})",
       "unknown variant `Para`, expected one of `Paragraph`, `Heading`, `Quote`, `Code`, `ListItem`, "
       "`NumberedList`, `Task`, `Toggle`, `Image`, `Table` at line 1 column 32"},
      {R"({"blocks":[{"id":1,"kind":"Heading","text":""}]})",
       "invalid type: unit variant, expected newtype variant at line 1 column 35"},
      {R"({"blocks":[{"id":1,"kind":"Task","text":""}]})",
       "invalid type: unit variant, expected struct variant at line 1 column 32"},
      {R"({"blocks":[{"id":1,"kind":{"Heading":256},"text":""}]})",
       "invalid value: integer `256`, expected u8 at line 1 column 40"},
      {R"({"blocks":[{"id":1,"kind":{"Heading":1,"Quote":null},"text":""}]})", "expected value at line 1 column 38"},
      {R"({"blocks":[{"id":1,"kind":"Paragraph","text":"","spans":[{"range":{"start":0,"end":1,"x":2},"style":"Bold"}]}]})",
       "unknown field `x`, expected `start` or `end` at line 1 column 88"},
      {R"({"blocks":[{"id":1,"kind":"Paragraph","text":"","spans":[{"range":[0,1],"style":{"Foreground":[255,0,0]}}]}]})",
       "invalid length 3, expected an array of length 4 at line 1 column 103"},
      {R"({"blocks":[{"id":1,"kind":{"Task":{}},"text":""}]})", "missing field `checked` at line 1 column 36"},
      {R"({"blocks":[{"id":1,"kind":"Paragraph","text":"","embeds":[[1,0]]}]})",
       "invalid length 2, expected struct Embed with 3 elements at line 1 column 63"},
      {R"({"blocks":[{"id":1,"kind":"Paragraph","text":"","embeds":[{"id":1,"offset":0,"kind":"Like"}]}]})",
       "invalid type: unit variant, expected struct variant at line 1 column 91"},
      {R"({"blocks":[]} x)", "trailing characters at line 1 column 15"},
      {R"({"blocks":[)", "EOF while parsing a list at line 1 column 11"},
      {R"({"blocks":[{"id":1,"kind":"Heading","text":"---"}],"leading_separator":true})",
       "invalid type: unit variant, expected newtype variant at line 1 column 35"},
      {R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---"}],"leading_separator":true})",
       "invalid leading slide separator"},
      {R"({"blocks":[{"id":1,"kind":"Paragraph","text":"--"},{"id":2,"kind":"Paragraph","text":""}],"leading_separator":true})",
       "invalid leading slide separator"},
      {R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---","indent":1},{"id":2,"kind":"Paragraph","text":""}],"leading_separator":true})",
       "invalid leading slide separator"},
  };
  for (const auto& c : cases) {
    auto got = Editor::from_json(c.json);
    ASSERT_FALSE(got) << c.json;
    // Compares the whole message, so the order of the variant names in it matters too.
    EXPECT_EQ(got.error(), c.want) << c.json;
  }
}

TEST(BlockJson, EmbedKindsAndFormatting) {
  struct Case {
    EmbedKind kind;
    std::string_view json;
  };
  embeds::Attachment attachment;
  // Only the name is set; the expected JSON shows that unset fields are left out.
  attachment.name = "brief.md";
  embeds::Table table;
  table.rows = {{"a", "b"}};
  embeds::Table formatted = table;
  // The merge starts at row 0, column 0 and spans one row and two columns, the whole table. The
  // plain table was copied before this, so the two cases differ in "formatting" alone, which is
  // written only when there is some.
  ASSERT_TRUE(formatted.formatting.set_merges(formatted.rows, {table::CellMerge{0, 0, 1, 2}}));
  embeds::Media media;
  media.kind = MediaKind::WebPage;
  media.target = "https://x.example";
  const Case cases[] = {
      {embeds::Like{3}, R"({"Like":{"count":3}})"},
      {attachment, R"({"Attachment":{"name":"brief.md"}})"},
      {table, R"({"Table":{"rows":[["a","b"]]}})"},
      {formatted, R"({"Table":{"rows":[["a","b"]],"formatting":{"merges":[{"row":0,"col":0,"rows":1,"cols":2}]}}})"},
      {media, R"({"Media":{"kind":"WebPage","target":"https://x.example"}})"},
  };
  for (const auto& c : cases) {
    // Each kind is checked in both directions, so a field lost in writing cannot be hidden by a
    // reader that fills in its default.
    EXPECT_EQ(embed_kind_to_json(c.kind), c.json);
    auto back = embed_kind_from_json(c.json);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, c.kind) << c.json;
  }
  // A null "asset" counts as unset and the unknown "extra" is skipped, so the result equals the
  // attachment with just a name.
  EXPECT_EQ(embed_kind_from_json(R"({"Attachment":{"name":"brief.md","asset":null,"extra":1}})").value(),
            EmbedKind(attachment));
  // Fields may also come as an array in their order; those missing at the end keep their defaults.
  EXPECT_EQ(embed_kind_from_json(R"({"Attachment":["brief.md"]})").value(), EmbedKind(attachment));
  EXPECT_EQ(embed_kind_from_json(R"({"Media":{"kind":"Video"}})").error(), "missing field `target` at line 1 column 25");
  EXPECT_EQ(embed_kind_from_json(R"({"Gif":{}})").error(),
            "unknown variant `Gif`, expected one of `Like`, `Attachment`, `Image`, `InlineImage`, `Table`, `Media`, "
            "`Shape`, `Chart` at line 1 column 6");
  EXPECT_EQ(kind_to_json(BlockKind::numbered_list(3, structure::Numbering::Roman)),
            R"({"NumberedList":{"start":3,"numbering":"Roman"}})");
  // Block kinds accept the array form as well, here for the single field of a toggle.
  EXPECT_EQ(kind_from_json(R"({"Toggle":[true]})").value(), BlockKind::toggle(true));
}

TEST(BlockJson, StringsEscapeOnlyWhatJsonRequires) {
  // The text has a real tab, quote and backslash, which must be escaped, and characters outside
  // ASCII, which must be written as they are.
  const std::vector<Block> blocks = {Block(1, BlockKind::Paragraph, "a\tb\"c\\d 東京")};
  EXPECT_EQ(blocks_to_json(blocks),
            R"([{"id":1,"kind":"Paragraph","text":"a\tb\"c\\d 東京","spans":[],"embeds":[]}])");
  // Reading the text back must undo the escapes exactly.
  EXPECT_EQ(blocks_from_json(blocks_to_json(blocks)).value(), blocks);
}

}  // namespace
}  // namespace tsr_blocks
