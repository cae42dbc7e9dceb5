/*
 * Checks how a document block becomes a laid-out row. The pure part, block_box and estimate,
 * derives font size, margins, text position and height from the block's kind, level and place in
 * the document. The spawning part calls spawn_row with a RowLook and then searches the entity tree
 * for marker components such as Bullet or CodeBox, reading their nodes, colours and text. Expected
 * values are mostly written as sums, so that the parts of a position stay visible. A pane 1000 px
 * wide is used almost throughout, which puts the text column at 152 with a width of 720.
 */
#include "tsr_editor_ui/render/row.hpp"

#include <gtest/gtest.h>

#include "tsr_editor_ui/render/runs.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace {

using namespace tsr_editor_ui::render;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_editor_ui::style::EditorStyle;

TEST(BlockBoxes, MetricsByKind) {
  const EditorStyle s;
  struct Case {
    const char* name;
    BlockKind kind;
    std::uint8_t level;
    float size, line, top, bottom, indent;
  };
  // Levels 0 and 4 fall back to the metrics of heading 3. List levels add 20 px apiece to the
  // indent, so a list item at level 2 has 22 + 2 × 20 = 62.
  const Case cases[] = {
      {"heading 1", BlockKind::heading(1), 0, 26, 34, 20, 6, 0},
      {"heading 2", BlockKind::heading(2), 0, 20, 28, 14, 4, 0},
      {"heading 3", BlockKind::heading(3), 0, 17, 24, 12, 4, 0},
      {"heading 0", BlockKind::heading(0), 0, 17, 24, 12, 4, 0},
      {"heading 4", BlockKind::heading(4), 0, 17, 24, 12, 4, 0},
      {"code", BlockKind::Code, 0, 13, 20, 6, 6, 0},
      {"table", BlockKind::Table, 0, 15, 24, 6, 6, 0},
      {"quote", BlockKind::Quote, 0, 15, 24, 3, 3, 14},
      {"list item", BlockKind::ListItem, 0, 15, 24, 3, 3, 22},
      {"task", BlockKind::task(false), 0, 15, 24, 3, 3, 22},
      {"toggle", BlockKind::toggle(true), 0, 15, 24, 3, 3, 22},
      {"numbered", BlockKind::numbered_list(1), 0, 15, 24, 3, 3, 48},
      {"paragraph", BlockKind::Paragraph, 0, 15, 24, 3, 3, 0},
      {"image", BlockKind::Image, 0, 15, 24, 3, 3, 0},
      {"list item level 2", BlockKind::ListItem, 2, 15, 24, 3, 3, 62},
  };
  for (const auto& c : cases) {
    const BlockBox bb = block_box(Block(1, c.kind, "text"), c.level, false, false, s, 1000);
    EXPECT_FALSE(bb.separator) << c.name;
    EXPECT_EQ(bb.font_size, c.size) << c.name;
    EXPECT_EQ(bb.line_height, c.line) << c.name;
    EXPECT_EQ(bb.top, c.top) << c.name;
    EXPECT_EQ(bb.bottom, c.bottom) << c.name;
    EXPECT_EQ(bb.indent, c.indent) << c.name;
  }
  const BlockBox code = block_box(Block(1, BlockKind::Code, "x"), 0, false, false, s, 1000);
  // The text is inset 13 px from the sides of the code box and 11 px from its top and bottom, so
  // the width loses 26 and the height gains 22. A text 40 px high gives 40 + 6 + 6 + 22 = 74.
  EXPECT_EQ(code.x, 152 + 13);
  EXPECT_EQ(code.width, 720 - 26) << "26 px narrower than its box";
  EXPECT_EQ(code.text_y, 6 + 11);
  EXPECT_EQ(code.height(40), 40 + 6 + 6 + 22);
  const BlockBox first_last = block_box(Block(1, BlockKind::Paragraph, "x"), 0, true, true, s, 1000);
  // The first row gets 12 px more above and the last one 40 px more below. The first line's
  // position is its vertical centre: the top of 15 plus half of the 24 px line.
  EXPECT_EQ(first_last.top, 3 + 12);
  EXPECT_EQ(first_last.bottom, 3 + 40);
  EXPECT_EQ(first_last.first_line(), 15 + 12);
  // At level 4 the indent is 22 + 80 = 102, more than the whole 60 px pane, so the width would be
  // negative without the lower limit.
  const BlockBox narrow = block_box(Block(1, BlockKind::ListItem, "x"), 4, false, false, s, 60);
  EXPECT_EQ(narrow.width, 20) << "never narrower than 20";
}

TEST(BlockBoxes, SeparatorsAreFixedBands) {
  const EditorStyle s;
  struct Case {
    bool first, last;
    float height;
  };
  // The band is 46 px high, plus 12 when it is first and 40 when it is last, which makes 98 for
  // both.
  for (const Case c : {Case{false, false, 46}, Case{true, false, 58}, Case{false, true, 86}, Case{true, true, 98}}) {
    // The spaces around the dashes do not stop the block from being a separator.
    const BlockBox bb = block_box(Block(1, BlockKind::Paragraph, " --- "), 0, c.first, c.last, s, 1000);
    EXPECT_TRUE(bb.separator);
    EXPECT_EQ(bb.fixed_height, c.height) << c.first << c.last;
    EXPECT_EQ(bb.height(500), c.height) << "whatever its text";
    EXPECT_EQ(bb.font_size, 13);
    EXPECT_EQ(bb.line_height, 20);
    EXPECT_EQ(bb.x, 152);
    EXPECT_EQ(bb.width, 720);
    EXPECT_EQ(bb.text_y, bb.top + 8);
    // The estimate equals the final height, so a separator does not shift the rows below it once
    // it is measured.
    EXPECT_EQ(estimate(Block(1, BlockKind::Paragraph, "---"), 0, c.first, c.last, s, 1000), c.height);
  }
}

TEST(BlockBoxes, Estimates) {
  const EditorStyle s;
  const auto est = [&](Block b) { return estimate(b, 0, false, false, s, 1000); };
  // One line of 24 plus margins of 3 above and 3 below.
  EXPECT_EQ(est(Block(1, BlockKind::Paragraph, "")), 30) << "an empty paragraph is one line";
  // 720 px at 7.5 px a character: 96 characters a line.
  EXPECT_EQ(est(Block(1, BlockKind::Paragraph, std::string(96, 'a'))), 30);
  // One character over the limit starts a second line: 2 × 24 + 6 = 54.
  EXPECT_EQ(est(Block(1, BlockKind::Paragraph, std::string(97, 'a'))), 54);
  EXPECT_EQ(est(Block(1, BlockKind::Paragraph, "a\n")), 54) << "the piece after a trailing line feed counts";
  EXPECT_EQ(est(Block(1, BlockKind::Paragraph, "\xC3\xA9")), 30) << "characters, not bytes";
  // Three lines of 20, the two margins of 6 and the box's inset of 22.
  EXPECT_EQ(est(Block(1, BlockKind::Code, "a\nb\nc")), 60 + 12 + 22);
  Block table(1, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
  // Three table rows of 31 px and one more px for the frame make 94. The placeholder's own line
  // would be only 24, so the table decides the height.
  table.embeds.push_back({2, 0, tsr_blocks::EmbedKind::Table{{{"a"}, {"b"}, {"c"}}, {}}});
  EXPECT_EQ(est(table), 94 + 6) << "the tallest embed wins over the lines";
}

TEST(RowDocumentOffsets, CompositionsMapBackAndClamp) {
  Row row;
  row.block = Block(1, BlockKind::Paragraph, "hello");
  // The preedit "XYZ" is shown at offset 2, so the row displays "heXYZllo" while the block still
  // stores "hello". Offsets before the preedit stay as they are, those inside it map to 2, and
  // those after it lose its three bytes, so 6 becomes 3.
  row.look.composition = tsr_editor_ui::composition::Composition(2, 2, "XYZ", std::nullopt, std::nullopt);
  EXPECT_EQ(row.document_offset(1), 1u);
  EXPECT_EQ(row.document_offset(3), 2u);
  EXPECT_EQ(row.document_offset(6), 3u);
  EXPECT_EQ(row.document_offset(100), 5u) << "never past the stored text";
  // With a cell address the composition belongs to a table cell, so the block's own text has
  // nothing inserted and 3 stays 3.
  row.look.composition->extra = tsr_editor_ui::composition::CellAddress{1, 2, 0, 0};
  EXPECT_EQ(row.document_offset(3), 3u) << "a table cell's composition does not map the block";
  // Goes from a size and a centre to the top left corner: 100 − 40 / 2 = 80 and 50 − 20 / 2 = 40.
  EXPECT_EQ(text_origin({40, 20}, {100, 50}), (ui::Vec2{80, 40}));
}

// The nodes of a spawned row, found by their marker components.
template <class M>
std::vector<ecs::Entity> marked(ecs::World& w, ecs::Entity root) {
  // The stack visits the last child first, so matches do not come out in sibling order. Callers
  // check that there is exactly one, or none, before they rely on a result.
  std::vector<ecs::Entity> out;
  std::vector<ecs::Entity> stack{root};
  while (!stack.empty()) {
    const ecs::Entity e = stack.back();
    stack.pop_back();
    if (w.get<M>(e)) out.push_back(e);
    for (ecs::Entity c : w.children(e)) stack.push_back(c);
  }
  return out;
}

TEST(SpawnRow, BulletsByLevel) {
  ecs::World w;
  const EditorStyle s;
  const auto bullet = [&](std::uint8_t level) {
    // The level is set in the look and as the block's indent, so the two agree.
    RowLook look;
    look.level = level;
    Block b(1, BlockKind::ListItem, "item");
    b.indent = level;
    const ecs::Entity row = spawn_row(w, {}, b, 1, look, s, 1000, 0);
    const auto found = marked<Bullet>(w, row);
    EXPECT_EQ(found.size(), 1u);
    // Returns an empty entity when no bullet was found, so that a failed count is reported without
    // reading past the end of the vector.
    return found.empty() ? ecs::Entity{} : found[0];
  };
  const ecs::Entity b0 = bullet(0);
  const ecs::Entity b5 = bullet(5);
  const ui::Node& n0 = *w.get<ui::Node>(b0);
  const ui::Node& n5 = *w.get<ui::Node>(b5);
  EXPECT_EQ(n0.width, ui::Val::px(5));
  EXPECT_EQ(n0.left, ui::Val::px(152 + 22 - 15));
  // The top margin of 3 plus half the line gives the middle of the first line; the disc is centred
  // 1.5 px below that, and half its size of 5 comes off.
  EXPECT_EQ(n0.top, ui::Val::px(3 + 12 + 1.5f - 2.5f));
  EXPECT_NE(w.get<ui::BackgroundColor>(b0), nullptr) << "level 0: a filled disc";
  // Five levels of 20 px.
  EXPECT_EQ(n5.left.value - n0.left.value, 100) << "level 5 sits 100 px further right";
  EXPECT_EQ(n5.border, ui::UiRect::all(ui::Val::px(1))) << "level 5: the ring";
  // The ring is drawn by its border alone, so it must have no fill.
  EXPECT_EQ(w.get<ui::BackgroundColor>(b5), nullptr);
  const ecs::Entity b3 = bullet(3);
  EXPECT_EQ(w.get<ui::Node>(b3)->height, ui::Val::px(1.5f)) << "level 3: the bar";
}

TEST(SpawnRow, SeparatorWithSlideBand) {
  ecs::World w;
  const EditorStyle s;
  RowLook look;
  // The fields are the label, the slide number, whether it is skipped, and a flag left false here,
  // which gives the faint colour checked below.
  look.slide = SlideLabel{"Dissolve · 2 builds", 2, true, false};
  const ecs::Entity row = spawn_row(w, {}, Block(9, BlockKind::Paragraph, "---"), 4, look, s, 1000, 120);
  const Row& r = *w.get<Row>(row);
  EXPECT_EQ(r.index, 4u);
  EXPECT_TRUE(r.block_box.separator);
  EXPECT_EQ(w.get<ui::Node>(row)->height, ui::Val::px(46));
  // The last argument of spawn_row is used unchanged as the row's top.
  EXPECT_EQ(w.get<ui::Node>(row)->top, ui::Val::px(120));
  EXPECT_EQ(w.get<ui::TextColor>(r.text)->color.a, 0) << "the raw text is invisible under the band";
  EXPECT_EQ(w.get<ui::TextFont>(r.text)->family, "\"Fira Mono\"");
  const auto bands = marked<SlideBand>(w, row);
  ASSERT_EQ(bands.size(), 1u);
  const auto& kids = w.children(bands[0]);
  // The band has three parts in order: the slide text, a rule and the label. The number and the
  // skipped note are spans under the first part, which lets the number alone be bold.
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(w.get<ui::Text>(kids[0])->text, "Slide ");
  const auto& spans = w.children(kids[0]);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(w.get<ui::TextSpan>(spans[0])->text, "2");
  EXPECT_EQ(w.get<ui::TextFont>(spans[0])->weight, 700);
  EXPECT_EQ(w.get<ui::TextSpan>(spans[1])->text, " · Skipped");
  EXPECT_NE(w.get<SlideRule>(kids[1]), nullptr);
  EXPECT_EQ(w.get<ui::BackgroundColor>(kids[1])->color, s.border);
  EXPECT_EQ(w.get<ui::Text>(kids[2])->text, "Dissolve · 2 builds");
  EXPECT_EQ(w.get<ui::TextColor>(kids[0])->color, s.faint) << "not the current slide";

  // With the caret in the block its dashes have to be visible for editing, so the band goes away
  // and the text gets its colour back.
  look.active = true;
  const ecs::Entity active = spawn_row(w, {}, Block(9, BlockKind::Paragraph, "---"), 4, look, s, 1000, 0);
  EXPECT_TRUE(marked<SlideBand>(w, active).empty()) << "the caret's separator shows its text instead";
  EXPECT_EQ(w.get<ui::TextColor>(w.get<Row>(active)->text)->color, s.faint);
}

TEST(SpawnRow, PlaceholderCompositionAndEmptyText) {
  ecs::World w;
  const EditorStyle s;
  RowLook look;
  // The hint needs both an empty block and the caret; the same block without the caret, spawned
  // below, shows none.
  look.active = true;
  const ecs::Entity empty = spawn_row(w, {}, Block(3, BlockKind::Paragraph, ""), 1, look, s, 1000, 0);
  const auto ph = marked<Placeholder>(w, empty);
  ASSERT_EQ(ph.size(), 1u);
  EXPECT_EQ(w.get<ui::Text>(ph[0])->text, "Type / for blocks");
  EXPECT_EQ(w.get<ui::TextColor>(ph[0])->color, s.faint);
  // The text node of an empty block holds a zero-width space, not an empty string.
  EXPECT_EQ(w.get<ui::Text>(w.get<Row>(empty)->text)->text, "\xE2\x80\x8B");
  look.active = false;
  EXPECT_TRUE(marked<Placeholder>(w, spawn_row(w, {}, Block(3, BlockKind::Paragraph, ""), 1, look, s, 1000, 0)).empty());

  // The preedit goes in at offset 2 of "abcd" for display only. The stored block must stay
  // unchanged, because offsets in the row are mapped back to it.
  look.composition = tsr_editor_ui::composition::Composition(2, 2, "ka", std::nullopt, std::nullopt);
  const Block stored(3, BlockKind::Paragraph, "abcd");
  const ecs::Entity composed = spawn_row(w, {}, stored, 1, look, s, 1000, 0);
  const Row& r = *w.get<Row>(composed);
  EXPECT_EQ(r.block, stored) << "the row keeps the stored block";
  std::string shown;
  bool underlined = false;
  // Joins the spans to get the displayed text, and looks for the underline on the one span that is
  // exactly the preedit.
  for (ecs::Entity span : w.children(r.text)) {
    shown += w.get<ui::TextSpan>(span)->text;
    if (w.get<ui::TextSpan>(span)->text == "ka") underlined = w.get<ui::Underline>(span) != nullptr;
  }
  EXPECT_EQ(shown, "abkacd");
  EXPECT_TRUE(underlined) << "the preedit is underlined";
}

TEST(SpawnRow, CodeBoxQuoteBarMarkersAndEmbeds) {
  ecs::World w;
  const EditorStyle s;
  const ecs::Entity code = spawn_row(w, {}, Block(1, BlockKind::Code, "let x = foo(1);"), 1, {}, s, 1000, 0);
  const auto boxes = marked<CodeBox>(w, code);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(w.get<ui::BackgroundColor>(boxes[0])->color, s.code_background);
  EXPECT_EQ(w.get<ui::Node>(boxes[0])->width, ui::Val::px(720));
  EXPECT_EQ(w.get<ui::Node>(boxes[0])->padding, ui::UiRect::axes(ui::Val::px(12), ui::Val::px(10)));
  const Row& cr = *w.get<Row>(code);
  // The code text is a child of the box and not of the row, so the box's padding applies to it.
  EXPECT_EQ(w.get<ecs::ChildOf>(cr.text)->parent, boxes[0]);
  std::vector<ui::Color> colors;
  for (ecs::Entity span : w.children(cr.text)) colors.push_back(w.get<ui::TextColor>(span)->color);
  // The line splits into "let", " x = ", "foo" and "(1);". Neighbouring pieces of the same colour
  // share a span, which leaves four.
  EXPECT_EQ(colors, (std::vector<ui::Color>{s.code_keyword, s.text, s.code_call, s.text}));

  const ecs::Entity quote = spawn_row(w, {}, Block(1, BlockKind::Quote, "q"), 1, {}, s, 1000, 0);
  const auto bars = marked<QuoteBar>(w, quote);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(w.get<ui::Node>(bars[0])->left, ui::Val::px(152));
  EXPECT_EQ(w.get<ui::Node>(bars[0])->top, ui::Val::px(5));
  // A quote is set in italics through the font of its spans.
  EXPECT_TRUE(w.get<ui::TextFont>(w.children(w.get<Row>(quote)->text)[0])->italic);

  RowLook numbered;
  // The label is drawn from the look's marker, which spawn_row takes as given, and sits at the
  // left edge of the column, inside the list's indent.
  numbered.marker = "3.";
  const ecs::Entity num = spawn_row(w, {}, Block(1, BlockKind::numbered_list(3), "n"), 1, numbered, s, 1000, 0);
  const auto labels = marked<ListNumber>(w, num);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(w.get<ui::Text>(labels[0])->text, "3.");
  EXPECT_EQ(w.get<ui::Node>(labels[0])->left, ui::Val::px(152));

  Block likes(1, BlockKind::Paragraph, std::string("a") + std::string(tsr_blocks::kPlaceholder));
  // The placeholder character stands at byte 1, after the "a", and the embed refers to it by that
  // offset.
  likes.embeds.push_back({7, 1, tsr_blocks::EmbedKind::Like{3}});
  const ecs::Entity with_embed = spawn_row(w, {}, likes, 5, {}, s, 1000, 0);
  const auto chips = marked<EmbedControl>(w, with_embed);
  ASSERT_EQ(chips.size(), 1u);
  // The control carries the row's block index, 5, and the embed's id, 7, which together identify
  // the embed in the document.
  EXPECT_EQ(*w.get<EmbedControl>(chips[0]), (EmbedControl{5, 7}));
  EXPECT_NEAR(w.get<ui::Node>(chips[0])->width.value, 80.2f, 1e-3);
  EXPECT_EQ(w.get<ecs::ChildOf>(chips[0])->parent, w.get<Row>(with_embed)->text) << "an inline box of the text";
}

}  // namespace

namespace {

TEST(SpawnRow, HighlightTableSpaceAndHeadingWeight) {
  ecs::World w;
  for (bool dark : {false, true}) {
    const EditorStyle s = EditorStyle::for_dark(dark);
    RowLook look;
    look.highlight = true;
    // Reserves 34 px above the text on top of the heading's own margin of 14, which is where the
    // 48 px of padding come from.
    look.table_space = true;
    const ecs::Entity row = spawn_row(w, {}, Block(1, BlockKind::heading(2), "Title"), 2, look, s, 1000, 0);
    const Row& r = *w.get<Row>(row);
    EXPECT_EQ(r.block_box.top, 14 + 34) << "table space is reserved above the text";
    EXPECT_EQ(r.block_box.text_y, 14 + 34);
    EXPECT_EQ(w.get<ui::Node>(row)->padding.top, ui::Val::px(48));
    const auto hl = marked<RowHighlight>(w, row);
    ASSERT_EQ(hl.size(), 1u);
    const ui::Node& h = *w.get<ui::Node>(hl[0]);
    // The highlight reaches 8 px past the text column on both sides: 152 − 8 = 144 on the left,
    // and 1000 − 872 − 8 = 120 on the right. Its top is 6 px above the text, 48 − 6 = 42.
    EXPECT_EQ(h.left, ui::Val::px(144));
    EXPECT_EQ(h.right, ui::Val::px(120));
    EXPECT_EQ(h.top, ui::Val::px(42));
    EXPECT_EQ(h.bottom, ui::Val::px(1)) << "never below 1";
    // The dark style uses twice the opacity of the light one. The next check sets both alphas to
    // 1, so it compares the hue alone.
    EXPECT_FLOAT_EQ(w.get<ui::BackgroundColor>(hl[0])->color.a, dark ? 0.14f : 0.07f);
    EXPECT_EQ(w.get<ui::BackgroundColor>(hl[0])->color.with_alpha(1), s.highlight.with_alpha(1));
    const auto& spans = w.children(r.text);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(w.get<ui::TextFont>(spans[0])->weight, 700) << "headings draw bold";
    EXPECT_EQ(w.get<ui::TextFont>(spans[0])->size, ui::Val::px(20));
  }
}

TEST(SpawnRow, TaskAndToggleMarkersAndParents) {
  ecs::World w;
  const EditorStyle s;
  const ecs::Entity view = w.spawn(ui::Node{});
  RowLook look;
  look.marker = "\xE2\x98\x91";  // ☑
  const ecs::Entity task = spawn_row(w, view, Block(1, BlockKind::task(true), "done"), 1, look, s, 1000, 30);
  EXPECT_EQ(w.get<ecs::ChildOf>(task)->parent, view);
  const auto boxes = marked<TaskCheckbox>(w, task);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(w.get<ui::Text>(boxes[0])->text, look.marker);
  // The checkbox starts 24 px left of the text, whose indent is 22, so it stands 2 px outside the
  // column.
  EXPECT_EQ(w.get<ui::Node>(boxes[0])->left, ui::Val::px(152 + 22 - 24));
  EXPECT_EQ(w.get<ui::TextColor>(boxes[0])->color, s.muted);
  EXPECT_NE(w.get<ui::Strikethrough>(w.children(w.get<Row>(task)->text)[0]), nullptr) << "checked: struck through";
  look.marker = "\xE2\x96\xBE";  // ▾
  const ecs::Entity toggle = spawn_row(w, view, Block(1, BlockKind::toggle(true), "more"), 1, look, s, 1000, 60);
  EXPECT_EQ(marked<ToggleDisclosure>(w, toggle).size(), 1u);
  // Both rows were spawned with this view as their parent, and nothing else was attached to it.
  EXPECT_EQ(w.children(view).size(), 2u);
}

}  // namespace

namespace {

TEST(SpawnRow, TablesAndChartsDrawTheirGridFrame) {
  ecs::World w;
  const EditorStyle s;
  Block b(1, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
  // The embed has two rows of two cells and sits on the placeholder at offset 0.
  b.embeds.push_back({4, 0, tsr_blocks::EmbedKind::Table{{{"Block", "Status"}, {"Table", "Editable"}}, {}}});
  const ecs::Entity row = spawn_row(w, {}, b, 1, {}, s, 1000, 0);
  const auto boxes = marked<EmbedControl>(w, row);
  ASSERT_EQ(boxes.size(), 1u);
  const ui::Node& n = *w.get<ui::Node>(boxes[0]);
  EXPECT_EQ(n.width, ui::Val::px(720));
  // Two rows of 31 px and one more px for the frame, the same sum that the estimate uses for a
  // table.
  EXPECT_EQ(n.height, ui::Val::px(2 * 31 + 1));
  EXPECT_EQ(w.get<ui::BorderColor>(boxes[0])->top, s.tone_12);
  EXPECT_EQ(w.get<ui::BackgroundColor>(boxes[0])->color, s.tone_3);
  EXPECT_FALSE(w.children(boxes[0]).empty()) << "the grid body and its cells";
}

}  // namespace
