/*
 * Exercises derive(), which turns a flat list of blocks into slides, elements and blanks, and then
 * the queries made on that result: lookups by key, block index or element id, labels, titles,
 * column regions and group members. Small helpers build the blocks. Charts, shapes, columns,
 * placement and group links also depend on a separate Props store that derive() does not take, so
 * those tests fill the store under the block's id and pass it to the later query. Each test has
 * its own blocks and store.
 */
#include "tsr_model/deck.hpp"

#include "tsr_blocks/structure.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"

#include <gtest/gtest.h>

namespace tsr_model::deck {
namespace {

using props::Props;
using props::PropValue;
using props::Target;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Embed;
using tsr_blocks::EmbedKind;
using tsr_blocks::kPlaceholder;

Block block(std::uint64_t id, BlockKind kind, std::string text = "text") {
  return Block(id, kind, std::move(text));
}
// derive() splits only on an unindented paragraph of three dashes; the split test below varies
// kind, spaces and indent around this form.
Block sep(std::uint64_t id) { return block(id, BlockKind::Paragraph, "---"); }
Block with_embed(std::uint64_t id, BlockKind kind, std::string before, EmbedKind embed) {
  Block b(id, kind, before + std::string(kPlaceholder));
  // The embed's offset is the byte length of the text before the placeholder, so "caption" puts it
  // at 7. It must match where the placeholder was appended above. Embed ids are the block id times
  // 100, which keeps them apart from the block ids used beside them.
  b.embeds.push_back(Embed{id * 100, before.size(), std::move(embed)});
  return b;
}

TEST(Derive, EmptyAndSeparatorOnlyDocuments) {
  const Deck empty = derive({});
  // Even no blocks at all give one slide, so slides[0] exists for any input here. The size is
  // asserted rather than expected because the lines below index into the vector.
  ASSERT_EQ(empty.slides.size(), 1u);
  EXPECT_EQ(empty.slides[0].key, 0u);
  EXPECT_EQ(empty.slides[0].blocks, (BlockRange{0, 0}));
  EXPECT_TRUE(empty.slides[0].elements.empty());
  EXPECT_EQ(empty.slides[0].title(), "Empty slide");

  const std::vector<Block> only = {sep(7)};
  const Deck one = derive(only);
  ASSERT_EQ(one.slides.size(), 1u);
  // A separator at the very start does not leave an empty slide in front of it. The slide it opens
  // takes the separator's id as its key, and its block range starts after the separator, hence the
  // empty range {1, 1}.
  EXPECT_EQ(one.slides[0].key, 7u);
  EXPECT_EQ(one.slides[0].blocks, (BlockRange{1, 1}));
}

TEST(Derive, SlidesSplitAtSeparators) {
  // With the indented block appended, the indexes run 0 to 5. The separators are at 1, 3 and 4, so
  // three separators give four slides: intro, heading, nothing, indented dashes.
  const std::vector<Block> blocks = {block(1, BlockKind::Paragraph, "intro"),
                                     block(2, BlockKind::Paragraph, "  ---  "),
                                     block(3, BlockKind::heading(1), "---"), sep(4), sep(5)};
  Block indented = block(6, BlockKind::Paragraph, "---");
  indented.indent = 1;
  std::vector<Block> all = blocks;
  all.push_back(indented);
  const Deck deck = derive(all);
  ASSERT_EQ(deck.slides.size(), 4u);
  EXPECT_EQ(deck.slides[0].key, 0u);
  // The key is a block id while separator is a block index: the second slide has key 2 and
  // separator 1. The first slide, which no separator opens, has 0 in both.
  EXPECT_EQ(deck.slides[0].separator, 0u);
  EXPECT_EQ(deck.slides[0].blocks, (BlockRange{0, 1}));
  EXPECT_EQ(deck.slides[1].key, 2u) << "spaces around the dashes still separate";
  EXPECT_EQ(deck.slides[1].separator, 1u);
  EXPECT_EQ(deck.slides[1].blocks, (BlockRange{2, 3}));
  EXPECT_EQ(deck.slides[1].elements.at(0).kind, ElementKind::headline(1))
      << "a heading never separates";
  EXPECT_TRUE(deck.slides[2].elements.empty()) << "two separators in a row";
  EXPECT_EQ(deck.slides[3].index, 3u);
  EXPECT_EQ(deck.slides[3].blocks, (BlockRange{5, 6}));
  EXPECT_EQ(deck.slides[3].elements.at(0).kind, ElementKind::Paragraph)
      << "an indented one neither";
  // The pointer leads into deck.slides itself, so it is good only while the deck lives and its
  // slide vector is not changed.
  EXPECT_EQ(deck.slide_by_key(4), &deck.slides[2]);
  EXPECT_EQ(deck.slide_by_key(99), nullptr);
}

TEST(Derive, KindsFromBlocksAndEmbeds) {
  struct Case {
    Block block;
    std::optional<ElementKind> kind;  // none: a blank
    std::string label;
  };
  // An image or shape names the element only when no text stands beside it: "caption" plus an
  // image stays a paragraph, an image alone becomes Image. A chart wins even next to the text "x",
  // which then serves as its label. Spaces alone make a blank, but an inline image among them
  // keeps the paragraph. Empty code and an empty task still form elements, an empty heading does
  // not.
  const Case cases[] = {
      {block(1, BlockKind::Paragraph, "   "), std::nullopt, ""},
      {with_embed(2, BlockKind::Paragraph, " ", EmbedKind::InlineImage{"a.png"}),
       ElementKind::Paragraph, "Paragraph"},
      {block(3, BlockKind::Code, ""), ElementKind::Code, "Code"},
      {block(4, BlockKind::heading(3), ""), std::nullopt, ""},
      {with_embed(5, BlockKind::ListItem, "x", EmbedKind::Chart{}), ElementKind::Chart, "x"},
      {with_embed(6, BlockKind::Paragraph, "caption", EmbedKind::Image{"p.png"}),
       ElementKind::Paragraph, "caption"},
      {with_embed(7, BlockKind::Paragraph, "", EmbedKind::Image{"p.png"}), ElementKind::Image,
       "Image"},
      {with_embed(8, BlockKind::Paragraph, "", EmbedKind::Shape{"rounded-rectangle"}),
       ElementKind::Shape, "Rounded Rectangle"},
      {with_embed(9, BlockKind::Paragraph, "",
                  EmbedKind::Media{tsr_blocks::MediaKind::Model, "m.glb"}),
       ElementKind::media_of(tsr_blocks::MediaKind::Model), "3D Object"},
      {with_embed(10, BlockKind::Paragraph, "t", EmbedKind::Shape{"circle"}),
       ElementKind::Paragraph, "t"},
      {with_embed(11, BlockKind::Quote, "", EmbedKind::Table{}), ElementKind::Table, "Table"},
      {block(12, BlockKind::Task, ""), ElementKind::List, "List"},
  };
  for (const auto& c : cases) {
    const std::vector<Block> blocks = {c.block};
    // The slide is copied out, since the deck is a temporary; a reference to it would dangle after
    // this statement.
    const Slide slide = derive(blocks).slides.at(0);
    if (!c.kind) {
      EXPECT_TRUE(slide.elements.empty()) << c.block.id;
      ASSERT_EQ(slide.blanks.size(), 1u) << c.block.id;
      // A blank records the block's index and then its id. The index is 0 in each row because
      // every block is derived alone.
      EXPECT_EQ(slide.blanks[0], (Blank{0, c.block.id}));
      continue;
    }
    ASSERT_EQ(slide.elements.size(), 1u) << c.block.id;
    EXPECT_EQ(slide.elements[0].kind, *c.kind)
        << c.block.id << " " << slide.elements[0].kind.debug_text();
    EXPECT_EQ(slide.elements[0].label(), c.label) << c.block.id;
  }
  // Index 5 is the "caption" row with an image, so a row added above it shifts this. The element
  // is a paragraph, yet it still carries the image's path.
  const std::vector<Block> captioned = {cases[5].block};
  // This deck needs a name because the paragraph reference below points into it.
  const Deck captioned_deck = derive(captioned);
  const Element& paragraph = captioned_deck.slides[0].elements.at(0);
  EXPECT_EQ(paragraph.path, "p.png");
  EXPECT_EQ(paragraph.lines, (std::vector<std::string>{"caption"}))
      << "placeholders leave the display text";
}

TEST(Derive, ListsRunTogetherUntilSomethingSplitsThem) {
  const std::vector<Block> blocks = {block(1, BlockKind::ListItem, "a"),
                                     block(2, BlockKind::numbered_list(1), "b"),
                                     block(3, BlockKind::task(false), "c"),
                                     block(4, BlockKind::Paragraph, " "),
                                     block(5, BlockKind::ListItem, "d"),
                                     block(6, BlockKind::toggle(true), "t"),
                                     block(7, BlockKind::ListItem, "e"),
                                     with_embed(8, BlockKind::ListItem, "", EmbedKind::Chart{}),
                                     block(9, BlockKind::ListItem, "f")};
  const Slide slide = derive(blocks).slides.at(0);
  // The six elements are the joined a, b and c, then d, the toggle, e, the chart and f. Bulleted,
  // numbered and task items share one list, while a list item holding a chart stands alone and
  // splits the items around it.
  ASSERT_EQ(slide.elements.size(), 6u);
  EXPECT_EQ(slide.elements[0].lines, (std::vector<std::string>{"a", "b", "c"}));
  // The end of a range is exclusive: blocks 0, 1 and 2 give {0, 3}.
  EXPECT_EQ(slide.elements[0].blocks, (BlockRange{0, 3}));
  EXPECT_EQ(slide.elements[1].id, 5u) << "a blank paragraph splits the list";
  EXPECT_EQ(slide.elements[2].id, 6u) << "a toggle is a list of its own";
  EXPECT_EQ(slide.elements[3].id, 7u) << "nothing joins a toggle";
  EXPECT_EQ(slide.elements[4].kind, ElementKind::Chart);
  EXPECT_EQ(slide.elements[5].id, 9u);
}

TEST(Derive, HiddenBlocksAndLocate) {
  Block nested = block(3, BlockKind::Paragraph, "inside");
  nested.indent = 1;
  const std::vector<Block> blocks = {sep(1), block(2, BlockKind::toggle(false), "closed"),
                                     nested, block(4, BlockKind::Paragraph, ""),
                                     sep(5), block(6, BlockKind::Paragraph, "x")};
  // Checks the setup first: the indented block under the closed toggle must really be hidden, or
  // the expectations on derive() below would prove nothing about hidden blocks.
  ASSERT_TRUE(tsr_blocks::structure::hidden_blocks(blocks)[2]);
  const Deck deck = derive(blocks);
  const Slide& first = deck.slides.at(0);
  ASSERT_EQ(first.elements.size(), 1u) << "the hidden block forms nothing";
  // Only the empty paragraph, index 3 and id 4, is a blank. The hidden block makes neither an
  // element nor a blank.
  EXPECT_EQ(first.blanks, (std::vector<Blank>{{3, 4}}));
  struct Case {
    std::size_t index;
    Located located;
  };
  // Each row gives a block index, then the slide index and the element index within that slide. A
  // separator belongs to the slide it opens, so index 4 is on slide 1. Separators, hidden blocks
  // and blanks have a slide but no element, and an index past the end, 99, lands on the last
  // slide.
  const Case cases[] = {
      {0, {0, std::nullopt}}, {1, {0, 0}}, {2, {0, std::nullopt}}, {3, {0, std::nullopt}},
      {4, {1, std::nullopt}}, {5, {1, 0}}, {99, {1, std::nullopt}}};
  for (const auto& c : cases) EXPECT_EQ(deck.locate(c.index), c.located) << c.index;
  auto found = deck.element(6);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, &deck.slides[1]);
  EXPECT_FALSE(deck.element(4)) << "a blank is no element";
  // Unlike element(), member_blocks() also accepts the id of a blank. The hidden block 3 is
  // neither blank nor element, so it has no range.
  EXPECT_EQ(first.member_blocks(4), (BlockRange{3, 4}));
  EXPECT_EQ(first.member_blocks(2), (BlockRange{1, 2}));
  EXPECT_FALSE(first.member_blocks(3));
}

TEST(Element, LabelsAndTitles) {
  struct Case {
    std::vector<std::string> lines;
    std::string label;
  };
  const std::string e28 = "ééééééééééééééééééééééééééé\u00e9";  // 28 two-byte characters
  // A label is the first line that is not blank, trimmed, and cut to 28 characters plus an
  // ellipsis. The first row has 30 characters and loses "23"; exactly 28 stay whole. The two-byte
  // rows show that characters are counted, not bytes: 56 bytes still fit.
  const Case cases[] = {
      {{"abcdefghijklmnopqrstuvwxyz0123"}, "abcdefghijklmnopqrstuvwxyz01\u2026"},
      {{"abcdefghijklmnopqrstuvwxyz01"}, "abcdefghijklmnopqrstuvwxyz01"},
      {{e28}, e28},
      {{e28 + "x"}, e28 + "\u2026"},
      {{"   \r\n  second line \r\nthird"}, "second line"},
      {{" ", "", "  later  "}, "later"},
  };
  for (const auto& c : cases) {
    Element element;
    element.lines = c.lines;
    EXPECT_EQ(element.label(), c.label) << c.lines[0];
  }
  // With only blank lines there is no text to show, so the label falls back to the kind's title,
  // which includes the level.
  Element headline;
  headline.kind = ElementKind::headline(2);
  headline.lines = {" "};
  EXPECT_EQ(headline.label(), "Headline 2");

  const std::vector<Block> blocks = {block(1, BlockKind::Paragraph, "first"),
                                     block(2, BlockKind::heading(1), "Title")};
  // A headline gives the title even when a paragraph comes before it. Without a headline the label
  // of the first element is used.
  EXPECT_EQ(derive(blocks).slides[0].title(), "Title");
  const std::vector<Block> no_headline = {block(1, BlockKind::Paragraph, "first")};
  EXPECT_EQ(derive(no_headline).slides[0].title(), "first");
}

TEST(ElementKind, Table) {
  struct Case {
    ElementKind kind;
    std::string title;
    std::optional<std::string_view> scope;
    bool text, flow;
  };
  using tsr_blocks::MediaKind;
  // Being text and supporting text flow are separate answers: a list is text but does not flow,
  // and code is neither. Headlines and paragraphs have no scope, which is nullopt rather than an
  // empty string.
  const Case cases[] = {
      {ElementKind::headline(3), "Headline 3", std::nullopt, true, true},
      {ElementKind::Paragraph, "Paragraph", std::nullopt, true, true},
      {ElementKind::List, "List", "list", true, false},
      {ElementKind::Quote, "Quote", "quote", true, true},
      {ElementKind::Code, "Code", "code", false, false},
      {ElementKind::media_of(MediaKind::Video), "Video", "image", false, false},
      {ElementKind::media_of(MediaKind::WebPage), "Web page", "appWindow", false, false},
      {ElementKind::media_of(MediaKind::Model), "3D Object", "model", false, false},
      {ElementKind::Chart, "Chart", "chart", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.kind.title(), c.title);
    EXPECT_EQ(c.kind.scope(), c.scope) << c.title;
    EXPECT_EQ(c.kind.is_text(), c.text) << c.title;
    EXPECT_EQ(c.kind.supports_text_flow(), c.flow) << c.title;
  }
  ElementKind a = ElementKind::Paragraph, b = ElementKind::Paragraph;
  // The level is set directly on a paragraph, where equality ignores it. For headlines it does
  // count, as the last check shows.
  b.level = 4;
  EXPECT_EQ(a, b) << "a payload outside its variant does not count";
  EXPECT_NE(ElementKind::headline(1), ElementKind::headline(2));
}

TEST(Element, ChartAndShapeNames) {
  Props store;
  const std::vector<Block> blocks = {
      with_embed(1, BlockKind::Paragraph, "", EmbedKind::Chart{}),
      with_embed(2, BlockKind::Paragraph, "", EmbedKind::Shape{"circle"})};
  const Slide slide = derive(blocks).slides.at(0);
  const Element& chart = slide.elements.at(0);
  const Element& shape = slide.elements.at(1);
  // Nothing is stored yet, so the type falls back to "bar". A type that is not recognised, such as
  // "radar" below, keeps the suffix and puts the word "Chart" in front of it.
  EXPECT_EQ(chart_type(store, 1), "bar");
  EXPECT_EQ(chart.name(store), "Bar Chart");
  store.set(Target::element(1), "type", PropValue::text("donut"));
  EXPECT_EQ(chart.name(store), "Donut Chart");
  store.set(Target::element(1), "type", PropValue::text("radar"));
  EXPECT_EQ(chart.name(store), "Chart Chart");

  EXPECT_EQ(shape.name(store), "Circle");
  store.set(Target::element(2), "shape", PropValue::text("   "));
  EXPECT_EQ(shape_of(store, shape), "circle") << "a blank stored shape falls back to the embed";
  // The shape is looked up in three steps: the stored property if it is not blank, then the
  // embed's own shape, then "rectangle". This element has neither of the first two.
  Element bare;
  EXPECT_EQ(shape_of(store, bare), "rectangle");
  store.set(Target::element(2), "shape", PropValue::text("triangle"));
  EXPECT_EQ(shape.name(store), "Triangle");
}

TEST(Slide, ColumnRegions) {
  Props store;
  const std::vector<Block> blocks = {
      block(1, BlockKind::heading(1), "h"), block(2, BlockKind::Paragraph, "a"),
      block(3, BlockKind::Paragraph, "b"), block(4, BlockKind::Paragraph, "c"),
      block(5, BlockKind::heading(2), "free")};
  // The column may be text with spaces around it or a number. Here " -2 " leads to the third
  // region, 1.5 to the second and -1 to the first. The heading has no column and also goes to the
  // first, while the free element 5 is left out of all three.
  store.set(Target::element(2), "column", PropValue::text(" -2 "));
  store.set(Target::element(3), "column", PropValue::number(1.5));
  store.set(Target::element(4), "column", PropValue::number(-1));
  store.set(Target::element(5), "placement", PropValue::text("free"));
  const Slide slide = derive(blocks).slides.at(0);
  // The regions hold pointers to the elements of slide, so slide must outlive them. The lambda
  // turns them into ids for comparison.
  const ColumnRegions regions = column_regions(slide, store);
  auto ids = [](const std::vector<const Element*>& list) {
    std::vector<std::uint64_t> out;
    for (const auto* e : list) out.push_back(e->id);
    return out;
  };
  EXPECT_EQ(ids(regions.first), (std::vector<std::uint64_t>{1, 4}));
  EXPECT_EQ(ids(regions.second), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(ids(regions.third), (std::vector<std::uint64_t>{2}));
}

TEST(Slide, GroupMembersMergeGroupedBlanksInBlockOrder) {
  Props store;
  const std::uint64_t group = groups::kGroupBit | 1;
  const std::vector<Block> blocks = {
      block(1, BlockKind::Paragraph, ""), block(2, BlockKind::Paragraph, "a"),
      block(3, BlockKind::Paragraph, ""), block(4, BlockKind::Paragraph, "b"),
      block(5, BlockKind::Paragraph, "")};
  // Only the blanks 1 and 5 get a parent. Elements 2 and 4 are members without any link, so the
  // merged order by block is 1, 2, 4, 5.
  groups::set_parent(store, 1, group);
  groups::set_parent(store, 5, group);
  const Slide slide = derive(blocks).slides.at(0);
  EXPECT_EQ(slide.group_member_ids(store), (std::vector<std::uint64_t>{1, 2, 4, 5}))
      << "ungrouped blank 3 is no member";
  EXPECT_EQ(slide.group_members(store).front(), (Member{1, {0, 1}}));
}

TEST(Groups, ParentLinks) {
  Props store;
  const std::uint64_t g = groups::kGroupBit + 1;
  struct Case {
    PropValue value;
    std::optional<std::uint64_t> parent;
  };
  // Text must parse whole as an unsigned number that carries the group bit. A leading plus passes;
  // a trailing space, a minus, a value too large for 64 bits, or a plain id such as 5 means no
  // parent. A number property works as well as text.
  const Case cases[] = {
      {PropValue::text("+" + std::to_string(g)), g},
      {PropValue::text(std::to_string(g) + " "), std::nullopt},
      {PropValue::text("-1"), std::nullopt},
      {PropValue::text("5"), std::nullopt},
      {PropValue::text("99999999999999999999999"), std::nullopt},
      {PropValue::number(static_cast<double>(groups::kGroupBit)), groups::kGroupBit},
  };
  for (const auto& c : cases) {
    store.set(Target::element(1), "group", c.value);
    EXPECT_EQ(groups::group_of(store, 1), c.parent) << c.value.display();
  }
  // Clearing the parent removes the property instead of storing an empty value. The result tells
  // whether anything changed, so clearing a second time returns false.
  EXPECT_TRUE(groups::set_parent(store, 1, std::nullopt));
  EXPECT_FALSE(store.get(Target::element(1), "group"));
  EXPECT_FALSE(groups::set_parent(store, 1, std::nullopt));

  const std::uint64_t h = groups::kGroupBit + 2;
  // The links run 1 to g, g to h and h back to g. The walk stops when it meets g again, giving {g,
  // h}. The starting id counts as met too, so a group that is its own parent has no ancestors.
  groups::set_parent(store, 1, g);
  groups::set_parent(store, g, h);
  groups::set_parent(store, h, g);
  EXPECT_EQ(groups::ancestors(store, 1), (std::vector<std::uint64_t>{g, h}))
      << "a cycle ends the chain";
  groups::set_parent(store, h, h);
  EXPECT_TRUE(groups::ancestors(store, h).empty()) << "a group that is its own parent";
}

TEST(Arrange, FreePlacement) {
  struct Case {
    std::optional<PropValue> placement, visibility;
    bool free;
  };
  // Text in "placement" decides alone, even against a "free" visibility. A placement that is not
  // text is passed over, so the number 1 lets visibility decide. The comparison is case-sensitive:
  // "Free" does not count.
  const Case cases[] = {
      {PropValue::text("free"), PropValue::text("visible"), true},
      {PropValue::text("layout"), PropValue::text("free"), false},
      {PropValue::number(1), PropValue::text("free"), true},
      {PropValue::boolean(true), std::nullopt, false},
      {PropValue::text("Free"), std::nullopt, false},
      {std::nullopt, PropValue::text("free"), true},
  };
  for (const auto& c : cases) {
    // A new store for each row keeps one row's properties from reaching the next.
    Props store;
    store.set(Target::element(1), "placement", c.placement);
    store.set(Target::element(1), "visibility", c.visibility);
    EXPECT_EQ(arrange::is_free(store, 1), c.free)
        << (c.placement ? c.placement->display() : "none");
  }
}

}  // namespace
}  // namespace tsr_model::deck

namespace tsr_model::deck {
namespace {

TEST(Derive, IsAPureFunctionOfTheBlocks) {
  std::vector<tsr_blocks::Block> blocks;
  for (std::uint64_t id = 1; id <= 40; ++id) {
    blocks.emplace_back(
        id, id % 7 == 0 ? tsr_blocks::BlockKind::Paragraph : tsr_blocks::BlockKind::ListItem,
        id % 7 == 0 ? "---" : "item " + std::to_string(id));
  }
  // Of the ids 1 to 40, the five multiples of 7 are separators, which gives six slides.
  const Deck first = derive(blocks);
  EXPECT_EQ(first, derive(blocks));
  ASSERT_EQ(first.slides.size(), 6u);
  for (const auto& slide : first.slides) {
    if (slide.index > 0) {
      // The separator is the block just before the slide's first one. The first slide is skipped
      // because no separator opens it.
      EXPECT_EQ(slide.separator + 1, slide.blocks.start) << slide.index;
    }
    EXPECT_EQ(slide.elements.size(), 1u) << "one list per slide";
  }
  EXPECT_EQ(first.slides[1].elements[0].kind.debug_text(), "List");
  // Slide 1 holds items 8 to 13, so six levels of 0. The round brackets matter: braces would make
  // a vector of the two values 6 and 0.
  EXPECT_EQ(first.slides[1].elements[0].levels, (std::vector<std::uint8_t>(6, 0)));
}

}  // namespace
}  // namespace tsr_model::deck
