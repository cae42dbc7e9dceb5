/*
 * Builds small slides in memory, lays them out, and checks the rectangles, styles, anchors and
 * warnings that come back. The fixture holds one property set, block list, slide and frame; a test
 * adds elements, sets properties on them or on the deck, then calls run(), which derives the look
 * again and arranges the slide. Results are looked up by the id that add() returned. Some tests
 * drive Builder or Item directly to inspect flex styles and item trees, and those using Builder
 * must refresh the look themselves. State lasts for a whole test, so a property set early still
 * applies to later runs until it is cleared.
 */
#include "tsr_deck/arrange.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "deck_text/fonts.hpp"
#include "ecs/log.hpp"
#include "tsr_deck/autoscale.hpp"

namespace tsr_deck::layout {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

// The count is of word pairs, so long_text(40) gives 80 words. The first pair has no leading
// space.
std::string long_text(std::size_t words) {
  std::string out;
  for (std::size_t i = 0; i < words; ++i) out += i ? " lorem ipsum" : "lorem ipsum";
  return out;
}

struct Slide : ::testing::Test {
  Props props;
  std::vector<Block> blocks;
  tsr_model::deck::Slide slide;
  // System fonts stay off so that measured sizes do not depend on what the machine has installed.
  // The context below is built from this member, so it must be declared first.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  ConvertContext context{fonts, {}, false, false};
  look::Look look;
  Frame frame;
  const FittedBoxes none;

  // One element over the given blocks' texts; its id is its first block's.
  std::uint64_t add(ElementKind kind, std::vector<std::string> texts) {
    // Ids follow the block count: if the first element has three texts it gets 100 and the next
    // gets 103. Each call must pass at least one text, or the following element would receive the
    // same id.
    const auto id = 100 + blocks.size();
    Element e;
    e.id = id;
    e.kind = kind;
    // The half-open block range is computed before the loop appends anything; taken afterwards,
    // both ends would be too large.
    e.blocks = {blocks.size(), blocks.size() + texts.size()};
    for (auto& text : texts) {
      // The block takes the text as an lvalue and only the next line moves from it. Swapping the
      // two would hand the block a moved-from string.
      blocks.emplace_back(100 + blocks.size(), BlockKind::Paragraph, text);
      e.lines.push_back(std::move(text));
    }
    slide.elements.push_back(std::move(e));
    return id;
  }
  std::uint64_t add(ElementKind kind, std::string text = "hello") { return add(kind, std::vector{std::move(text)}); }
  // Passing no value clears the key, which is how later tests return to a default.
  void set(std::uint64_t id, std::string_view key, std::optional<PropValue> value) {
    props.set(Target::element(id), key, std::move(value));
  }
  void theme(std::string_view key, PropValue value) { props.set(Target::deck(), key, std::move(value)); }

  // The look is derived from the properties on each run, so a theme key changed between two runs
  // takes effect without further steps.
  Arranged run(float scale = 1.0F) {
    look = look::for_slide(props, slide);
    return arrange(slide, blocks, props, look, frame, context, scale);
  }
  // Returns a reference into the given result. Tests that assign a new run to the same variable
  // must fetch their records again.
  static const Built& record(const Arranged& a, std::uint64_t id) {
    const auto found = std::ranges::find_if(a.built, [&](const Built& b) { return b.element->id == id; });
    EXPECT_NE(found, a.built.end()) << id;
    return *found;
  }
  // The values are left, top, width and height. Returning a copy lets callers pass a temporary, as
  // in rect(run(), p).
  static NodeRect rect(const Arranged& a, std::uint64_t id) { return a.rects.at(record(a, id).node); }
  static std::vector<std::string> messages(const Arranged& a) {
    std::vector<std::string> out;
    for (const auto& w : a.warnings) out.push_back(w.second);
    return out;
  }
};

using Arrangement = Slide;

TEST_F(Arrangement, EmptySlideIsOnlyTheFrame) {
  const auto a = run();
  EXPECT_TRUE(a.built.empty());
  ASSERT_EQ(a.rects.size(), 1U);
  EXPECT_EQ(a.rects.begin()->second, (NodeRect{0, 0, 1920, 1080}));
  // This is the lowest finite float: with no box to measure, any real overflow would be larger.
  EXPECT_EQ(a.overflow, -3.4028235e38F);
}

TEST_F(Arrangement, StackAnchorsFollowTheDistribution) {
  for (int i = 0; i < 3; ++i) add(ElementKind::Paragraph);
  frame.justify = 7;
  const auto a = run();
  ASSERT_EQ(a.built.size(), 3U);
  // For a justify of 7 the expected values agree with 2k / (n + 1) - 1, with k counted from 1: the
  // first of three gives 2/4 - 1 = -0.5, the second 0 and the third 0.5. A single item gives 0, as
  // the last case in the table below checks.
  EXPECT_FLOAT_EQ(a.built[0].anchor[1], -0.5F);
  EXPECT_FLOAT_EQ(a.built[1].anchor[1], 0.0F);
  EXPECT_FLOAT_EQ(a.built[2].anchor[1], 0.5F);
  struct Case {
    std::uint8_t justify;
    std::size_t k, n;
    float want;
  };
  const Case cases[] = {{3, 1, 2, 1}, {4, 2, 2, 0}, {2, 1, 1, -1}, {0, 1, 1, -1}, {7, 1, 1, 0}};
  // The cast makes a failure print a number; a bare std::uint8_t would be streamed as a character.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(stack_anchor(c.justify, c.k, c.n), c.want) << int(c.justify);
}

TEST_F(Arrangement, TwoColumnsAlternateBodyItems) {
  const auto title = add(ElementKind::headline(1), "Title");
  const auto p0 = add(ElementKind::Paragraph, "one");
  const auto p1 = add(ElementKind::Paragraph, "two");
  const auto p2 = add(ElementKind::Paragraph, "three");
  frame.alignment = "two_column";
  const auto a = run();
  const auto head = rect(a, title);
  // The headline takes no part in the alternation. The three paragraphs count from zero, so the
  // first and third share the left column and the second goes right.
  for (const auto id : {p0, p1, p2}) EXPECT_GE(rect(a, id)[1], head[1] + head[3]) << "the headline heads the columns";
  EXPECT_EQ(rect(a, p0)[0], rect(a, p2)[0]);
  EXPECT_LT(rect(a, p0)[0], rect(a, p1)[0]);
  EXPECT_EQ(rect(a, p0)[1], rect(a, p1)[1]);
  EXPECT_GT(rect(a, p2)[1], rect(a, p0)[1]);
}

TEST_F(Arrangement, ColumnPropertyPicksTheSection) {
  // The elements are added in an order unlike the one they should end up in, so their position in
  // the slide alone cannot produce the expected places.
  const auto header = add(ElementKind::Paragraph, "header");
  const auto footer = add(ElementKind::Paragraph, "footer");
  const auto third = add(ElementKind::Paragraph, "third");
  const auto second = add(ElementKind::Paragraph, "second");
  const auto first = add(ElementKind::Paragraph, "first");
  set(header, "column", n(-1));
  set(footer, "column", n(-2));
  set(third, "column", n(7));
  set(second, "column", n(1.9));
  set(first, "column", n(-0.5));
  // A column of -1 goes above the columns and -2 below them. The others are cut to a whole number
  // and limited to the columns there are: 7 becomes the third, 1.9 the second and -0.5 the first.
  frame.alignment = "three_column";
  const auto a = run();
  const auto top = rect(a, header), bottom = rect(a, footer);
  for (const auto id : {first, second, third}) {
    EXPECT_GT(rect(a, id)[1], top[1]);
    EXPECT_LT(rect(a, id)[1], bottom[1]);
  }
  EXPECT_LT(rect(a, first)[0], rect(a, second)[0]);
  EXPECT_LT(rect(a, second)[0], rect(a, third)[0]);
  // The third column begins near 1920 * 2 / 3 = 1280; the bound of 1220 leaves room for gaps
  // between columns.
  EXPECT_GT(rect(a, third)[0], 1920.0F * 2 / 3 - 60) << "the third column";

  struct Case {
    std::optional<double> column;
    std::size_t position, want;
  };
  // Without a column the position wraps around the count, so 4 of 3 columns gives 1 and 6 gives 0.
  // Here -1 simply gives 0, since the header is not this function's concern. NaN at position 2
  // also gives 0, which shows it is not treated as a missing value.
  const Case cases[] = {{std::nullopt, 0, 0}, {std::nullopt, 4, 1}, {std::nullopt, 6, 0}, {7, 0, 2},
                        {-1, 2, 0},           {1.9, 0, 1},          {std::nan(""), 2, 0}};
  for (const auto& c : cases) EXPECT_EQ(column_index(c.column, c.position, 3), c.want) << c.position;
}

TEST_F(Arrangement, OverflowMeasures) {
  struct Box {
    NodeRect rect;
    float top, bottom, want;
  };
  // The result is the larger of the excess at the top and at the bottom, against a height of 1080.
  // First box: 900 + 200 = 1100 against 1080 - 40 = 1040, so 60. Second: it starts at 20 where 60
  // is allowed, so 40. Third: it clears the top by 40 and the bottom by more, so -40; a negative
  // result means it fits.
  const Box boxes[] = {{{0, 900, 10, 200}, 0, 40, 60}, {{0, 20, 10, 100}, 60, 0, 40}, {{0, 100, 10, 100}, 60, 60, -40}};
  for (const auto& b : boxes) EXPECT_EQ(box_overflow(b.rect, b.top, b.bottom), b.want);

  struct Content {
    float extra_width, extra_height;
    bool want;
  };
  // Half a pixel on either axis is tolerated, and the limit itself still passes: 100.5 in a box of
  // 100 is no overflow, 100.51 is.
  const Content contents[] = {{0.5F, 0, false}, {0.51F, 0, true}, {0, 0.5F, false}, {0, 0.75F, true}};
  for (const auto& c : contents) {
    flexgrid::Layout layout;
    layout.size = {100, 50};
    layout.content_size = {100 + c.extra_width, 50 + c.extra_height};
    EXPECT_EQ(content_overflows(layout), c.want) << c.extra_width << " " << c.extra_height;
  }
}

TEST_F(Arrangement, ElementBoxSettings) {
  const auto hidden = add(ElementKind::Paragraph, "hidden");
  set(hidden, "visibility", t("hidden"));
  const auto quote = add(ElementKind::Quote, "quoted");
  const auto plain = add(ElementKind::Quote, "plain");
  theme("theme.quote.bar-width", n(500));
  auto a = run();
  // A hidden element leaves no record at all, and hiding it is not worth a warning.
  EXPECT_TRUE(std::ranges::none_of(a.built, [&](const Built& b) { return b.element->id == hidden; }));
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(a.warnings.empty()) << messages(a).front();
  // This reference and the line below point into the current result, so they must not be read once
  // a new run is assigned to it.
  const auto& q = record(a, quote);
  EXPECT_TRUE(q.bar_shown);
  // The width of 500 asked for is limited to 200, and the text then starts exactly that far inside
  // the box.
  EXPECT_EQ(q.bar_width, 200.0F);
  const auto& line = std::get<Piece::Line>(q.pieces.at(0).value);
  EXPECT_EQ(a.rects.at(line.node)[0] - rect(a, quote)[0], 200.0F) << "the bar is the box's left border";

  theme("theme.quote.bar-width", n(0));
  // Clearing the key after setting it must bring back the default of 6, not the 0 just written or
  // the earlier 500.
  props.set(Target::deck(), "theme.quote.bar-width", std::nullopt);
  a = run();
  EXPECT_EQ(record(a, plain).bar_width, 6.0F);
  EXPECT_EQ(record(a, plain).bar_color, look.accent);
  theme("theme.quote.bar", t("none"));
  a = run();
  EXPECT_FALSE(record(a, plain).bar_shown);
  const auto& plain_line = std::get<Piece::Line>(record(a, plain).pieces.at(0).value);
  // With the bar switched off no border width remains, so the text starts at the box's own left
  // edge.
  EXPECT_EQ(a.rects.at(plain_line.node)[0], rect(a, plain)[0]);
}

TEST_F(Arrangement, SpaceBeforeIsClamped) {
  const auto p = add(ElementKind::Paragraph);
  theme("theme.paragraph.space-before", n(-1000));
  // A request of -1000 is held at -400, visible here as the top edge of the only paragraph.
  EXPECT_EQ(rect(run(), p)[1], -400.0F);
}

TEST_F(Arrangement, AuthoredHeightIsAMinimumUnlessAutoFit) {
  const auto p = add(ElementKind::Paragraph, long_text(160));
  set(p, "height", n(300));
  auto a = run();
  // Without auto-fit the height is a lower bound: 320 words need more than 300 pixels, so the box
  // grows and the text keeps its size.
  EXPECT_GT(rect(a, p)[3], 300.0F) << "longer text grows the box";
  EXPECT_FALSE(record(a, p).auto_fit);

  set(p, "auto-fit", PropValue::boolean(true));
  a = run();
  // With auto-fit the height becomes exact and the text size gives way instead.
  EXPECT_EQ(rect(a, p)[3], 300.0F);
  EXPECT_TRUE(record(a, p).auto_fit);
  EXPECT_LT(record(a, p).style.text.size, 40.0F) << "the text shrank to fit";
  EXPECT_TRUE(a.overflowing.empty());
  EXPECT_TRUE(a.warnings.empty());
}

TEST_F(Arrangement, AutoFitThatFitsIsNotSearched) {
  const auto p = add(ElementKind::Paragraph, "short");
  set(p, "height", n(300));
  set(p, "auto-fit", PropValue::boolean(true));
  const auto a = run();
  // Exact equality matters: a search that ran needlessly could settle slightly below the full size
  // of 40.
  EXPECT_EQ(record(a, p).style.text.size, 40.0F);
  EXPECT_EQ(rect(a, p)[3], 300.0F);
  EXPECT_TRUE(a.warnings.empty());
}

TEST_F(Arrangement, AutoFitGivesUpAtTheSmallestSize) {
  std::string lines;
  // The forty lines are joined by newlines into one text, giving one element with one block that
  // cannot come near a height of 8.
  for (int i = 0; i < 40; ++i) lines += i ? "\nline" : "line";
  const auto p = add(ElementKind::Paragraph, lines);
  set(p, "height", n(8));
  set(p, "auto-fit", PropValue::boolean(true));
  const auto a = run();
  EXPECT_EQ(messages(a), std::vector<std::string>{"the text does not fit its box at the smallest size"});
  EXPECT_EQ(a.warnings.front().first, p);
  // From a full size of 40 this is a scale of 0.025.
  EXPECT_FLOAT_EQ(record(a, p).style.text.size, 1.0F) << "left at the start scale";

  const auto q = add(ElementKind::Paragraph, lines);
  set(q, "height", n(8));
  set(q, "auto-fit", PropValue::boolean(true));
  set(q, "column", n(-1));  // first in the flow, later by id
  // The second element is placed above the columns, so it comes earlier in the flow although its
  // id, 101, is higher than the first one's 100. Warnings listed in flow order would therefore
  // fail the checks below.
  frame.alignment = "two_column";
  const auto both = run();
  ASSERT_EQ(both.warnings.size(), 2U);
  EXPECT_EQ(both.warnings[0].first, p) << "in element id order";
  EXPECT_EQ(both.warnings[1].first, q);
}

TEST_F(Arrangement, TextLeaves) {
  const auto p = add(ElementKind::Paragraph, std::vector<std::string>{"one", "two", "three"});
  // Reading each piece as a Line throws if it holds something else, so this also checks that the
  // element consists of text leaves only.
  const auto ids = [](const Built& b) {
    std::vector<std::string> out;
    for (const auto& piece : b.pieces) out.push_back(std::get<Piece::Line>(piece.value).id);
    return out;
  };
  auto a = run();
  EXPECT_EQ(ids(record(a, p)), (std::vector<std::string>{"l0", "l1", "l2"}));
  set(p, "column-count", n(2));
  a = run();
  // Text columns turn three leaves into one, with the blocks joined by newlines, so that the text
  // can run on from one column to the next.
  ASSERT_EQ(ids(record(a, p)), std::vector<std::string>{"l0"});
  EXPECT_EQ(std::get<Piece::Line>(record(a, p).pieces[0].value).block.text(), "one\ntwo\nthree");
}

TEST_F(Arrangement, QuoteAuthorAndMarks) {
  const auto q = add(ElementKind::Quote, std::vector<std::string>{"first", "last"});
  set(q, "author", t(" Ada "));
  theme("theme.quote.marks", t("\u201c \u201d"));
  auto a = run();
  const auto& left = record(a, q);
  // Two text lines plus the author, which follows them as a piece of its own with index 2.
  ASSERT_EQ(left.pieces.size(), 3U);
  const auto& author = std::get<Piece::Line>(left.pieces[2].value);
  EXPECT_EQ(author.id, "author");
  EXPECT_EQ(author.index, 2U);
  // The spaces around the name are trimmed before the dash is put in front.
  EXPECT_EQ(author.block.text(), "\u2014 Ada");
  EXPECT_FLOAT_EQ(author.block.runs[0].style.size, 0.62F * left.style.text.size);
  EXPECT_FLOAT_EQ(author.block.runs[0].style.color.a, left.style.text.color.a * 0.65F);
  EXPECT_TRUE(left.open_mark);
  EXPECT_FALSE(left.close_mark) << "left-aligned, unbalanced: set inline";
  // The closing mark belongs to the last quoted line, piece 1, and not to the author line after
  // it. Being set inline, it shows up as an extra run at the end of that block.
  const auto& last = std::get<Piece::Line>(left.pieces[1].value).block;
  EXPECT_EQ(last.runs.back().text, "\u201d");

  set(q, "block_alignment", t("center"));
  a = run();
  EXPECT_TRUE(record(a, q).open_mark);
  EXPECT_TRUE(record(a, q).close_mark) << "centred: both hung";

  const auto p = add(ElementKind::Paragraph, "not a quote");
  set(p, "author", t("Ada"));
  a = run();
  EXPECT_EQ(record(a, p).pieces.size(), 1U) << "only quotes show an author";
}

// Paths that reach drawing not built yet: everything else is laid out and
// exactly one warning names what is missing.
TEST_F(Arrangement, GapsWarnOnce) {
  // A null key tests the element kind alone. Otherwise the key decides below where the value goes:
  // to a group, to the deck or to the element.
  struct Case {
    ElementKind kind;
    const char* key;
    std::optional<PropValue> value;
    const char* want;
  };
  const Case cases[] = {
      {ElementKind::List, nullptr, std::nullopt, ""},  // lists, code, pictures, tables, shapes and charts are drawn
      {ElementKind::Code, nullptr, std::nullopt, ""},
      {ElementKind::Image, nullptr, std::nullopt, ""},
      {ElementKind::Table, nullptr, std::nullopt, ""},
      {ElementKind::media_of(tsr_blocks::MediaKind::Video), nullptr, std::nullopt,
       "video block has no file: a placeholder shows"},
      {ElementKind::Shape, nullptr, std::nullopt, ""},
      {ElementKind::Chart, nullptr, std::nullopt, ""},
      {ElementKind::Paragraph, "fill.shader", t("aurora"), "unknown theme paint shader 'aurora'"},
      {ElementKind::Paragraph, "theme.paragraph.effects", t("shadow"), "theme effect 'shadow' is not known to this version"},
      {ElementKind::Paragraph, "theme.paragraph.effects", t("gaussian_blur(sigma: 4)"), ""},
      {ElementKind::Paragraph, "group", std::nullopt, ""},  // group boxes are drawn by the group pass
      {ElementKind::Paragraph, "blend", t("sparkle"), "blend mode 'sparkle' is not available; drawn as Normal"},
      {ElementKind::Table, "rows", std::nullopt, ""},  // a table without rows is set as text
  };
  for (const auto& c : cases) {
    // Everything is reset for each case. A deck-wide theme key left over from an earlier case
    // would otherwise add its warning to the later ones.
    props = Props{};
    blocks.clear();
    slide = {};
    const auto id = add(c.kind);
    // Tables and charts get data of their own here, because a bare element of that kind has only
    // its text. The "rows" case takes the rows away again further down.
    if (c.kind.tag == ElementKind::Table) slide.elements.back().rows = tsr_blocks::table::Rows{{"a", "b"}};
    if (c.kind.tag == ElementKind::Chart) slide.elements.back().chart = tsr_blocks::table::Rows{{"", "n"}, {"a", "1"}};
    const std::string key = c.key ? c.key : "";
    if (key == "group") {
      // Membership is stored on the element as the group's id in decimal text, so the group needs
      // no entry in the slide.
      const std::uint64_t group = (1ull << 62) + 9;
      set(group, "layout", t("column"));
      set(id, "group", t(std::to_string(group)));
    } else if (key.starts_with("theme.")) {
      theme(key, *c.value);
    } else if (c.value) {
      set(id, key, *c.value);
    }
    if (key == "rows") slide.elements.back().rows.reset();
    const auto a = run();
    // The test on the first character separates the two expectations: with a text exactly that one
    // warning must appear, without one there must be none. Comparing whole lists also catches a
    // repeated warning.
    EXPECT_EQ(messages(a), *c.want ? std::vector<std::string>{c.want} : std::vector<std::string>{}) << c.want;
    EXPECT_EQ(a.built.size(), 1U) << c.want << ": the element is still laid out";
  }
}

TEST_F(Arrangement, FreeElementsSitOutsideTheFlow) {
  const auto p = add(ElementKind::Paragraph, "free");
  set(p, "placement", t("free"));
  set(p, "y", n(0));
  // In the flow this spacing would push the box up to -400, past the top edge, and count as
  // overflow. Outside the flow it must have no such effect.
  theme("theme.paragraph.space-before", n(-1000));
  const auto a = run();
  EXPECT_EQ(record(a, p).anchor, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(a.overflow, -3.4028235e38F) << "free elements never count toward the overflow";
}

TEST_F(Arrangement, FittedBoxScalesTheText) {
  const auto p = add(ElementKind::Paragraph, "fitted");
  set(p, "auto-fit", PropValue::boolean(true));
  set(p, "height", n(200));
  set(p, "spacing", n(4));
  set(p, "word-spacing", n(6));
  set(p, "highlight", t("#ffcc00"));
  set(p, "highlight-padding", t("8 4"));
  set(p, "highlight-radius", n(10));
  set(p, "highlight-skew", n(12));
  look = look::for_slide(props, slide);
  // The entry gives this element a fitted width of 500 and a text scale of 0.5. Two builders then
  // differ only in whether they receive it, so their results can be compared directly.
  FittedBoxes fitted{{p, {500.0F, 0.5F}}};
  Builder b(props, blocks, look, none, context, 0, 1.0F);
  ASSERT_TRUE(b.element(slide.elements[0], 0, false, 0));
  Builder half(props, blocks, look, fitted, context, 0, 1.0F);
  const auto node = half.element(slide.elements[0], 0, false, 0);
  ASSERT_TRUE(node);
  const auto& full = b.built[0].style.text;
  const auto& got = half.built[0].style.text;
  EXPECT_FLOAT_EQ(got.size, full.size * 0.5F);
  // Lengths that belong to the text shrink along with it: letter spacing 4 * 0.5 = 2 and word
  // spacing 6 * 0.5 = 3, and likewise the highlight's padding and radius. The skew is an angle and
  // keeps its value.
  EXPECT_FLOAT_EQ(got.letter_spacing, 2.0F);
  EXPECT_FLOAT_EQ(got.typography.word_spacing, 3.0F);
  ASSERT_TRUE(full.background_shape && got.background_shape);
  EXPECT_FLOAT_EQ(got.background_shape->padding.x, full.background_shape->padding.x * 0.5F);
  EXPECT_FLOAT_EQ(got.background_shape->padding.y, full.background_shape->padding.y * 0.5F);
  EXPECT_FLOAT_EQ(got.background_shape->radius, full.background_shape->radius * 0.5F);
  EXPECT_EQ(got.background_shape->skew_degrees, full.background_shape->skew_degrees) << "skew stays";
  EXPECT_EQ(half.tree.style(*node).size.width, flexgrid::Length::px(500.0F)) << "the fitted width is kept";
  // The box must not shrink in the flex layout: a narrower box would wrap the text anew, and the
  // scale found for 500 pixels would no longer hold.
  EXPECT_EQ(half.tree.style(*node).flex_shrink, 0.0F);
}

TEST_F(Arrangement, SelfAlignmentOfBoxes) {
  const auto boxed = add(ElementKind::Paragraph, "boxed");
  set(boxed, "fill.kind", t("color"));
  set(boxed, "fill.color", t("#336699"));
  set(boxed, "block_alignment", t("center"));
  const auto plain = add(ElementKind::Paragraph, "plain");
  set(plain, "block_alignment", t("center"));
  look = look::for_slide(props, slide);
  Builder b(props, blocks, look, none, context, 0, 1.0F);
  const auto boxed_node = b.element(slide.elements[0], 0, false, 0);
  const auto plain_node = b.element(slide.elements[1], 0, false, 0);
  // The first element is built a second time, now as a member of a row, so its record is the third
  // in the list. Across a row the free direction is vertical, hence no horizontal self-alignment
  // is set there, and the box may shrink.
  const auto row_node = b.element(slide.elements[0], 0, true, 0);
  ASSERT_TRUE(boxed_node && plain_node && row_node);
  ASSERT_TRUE(b.built[0].style.boxed);
  EXPECT_EQ(b.tree.style(*boxed_node).align_self, (flexgrid::Alignment{flexgrid::Align::Center, false}));
  EXPECT_EQ(b.built[0].anchor[0], 0.0F);
  EXPECT_FALSE(b.tree.style(*plain_node).align_self) << "an unboxed paragraph stretches across its column";
  EXPECT_FALSE(b.tree.style(*row_node).align_self);
  EXPECT_EQ(b.built[2].anchor[0], 0.0F);
  EXPECT_EQ(b.tree.style(*row_node).flex_shrink, 1.0F);
}

TEST_F(Arrangement, GroupsInTheFlow) {
  // The outer group is a row holding the inner group and b; the inner group is a column holding a.
  const std::uint64_t outer = (1ull << 62) + 1, inner = (1ull << 62) + 2;
  const auto a = add(ElementKind::Paragraph, "a");
  const auto b = add(ElementKind::Paragraph, "b");
  set(outer, "layout", t("row"));
  set(inner, "layout", t("column"));
  set(inner, "group", t(std::to_string(outer)));
  set(a, "group", t(std::to_string(inner)));
  set(b, "group", t(std::to_string(outer)));
  set(a, "column", n(2));
  const auto flows = tsr_model::groups::flow(props, slide.group_member_ids(props));
  auto items = Item::of(flows, slide, props, false);
  // Both paragraphs sit below the outer group, so the top level has a single item.
  ASSERT_EQ(items.size(), 1U);
  // The outer group has no column itself; the 2 is found by going down through the inner group to
  // a.
  EXPECT_EQ(Item::column(items[0], props), 2.0) << "the first member's column, recursively";
  EXPECT_FALSE(Item::own_column(props, outer));

  set(outer, "visibility", t("hidden"));
  EXPECT_TRUE(Item::of(flows, slide, props, false).empty());
  EXPECT_EQ(Item::of(flows, slide, props, true).size(), 1U) << "shown when hidden groups are included";
  set(outer, "visibility", std::nullopt);

  // A group whose only member is a hidden group keeps no members, and
  // without a box of its own it gives no item.
  using tsr_model::groups::Flow;
  // The tree is written by hand so that the outer group has no member besides the inner one.
  // Hiding the inner group then leaves it empty, which the flow of this slide, with b in it, could
  // not show.
  const std::vector<Flow> nested{{Flow::Group, outer, {{Flow::Group, inner, {{Flow::Element, a, {}}}}}}};
  set(inner, "visibility", t("hidden"));
  EXPECT_TRUE(Item::of(nested, slide, props, false).empty());
  // With a box of its own it stays, as an empty container.
  set(outer, "fill.kind", t("color"));
  set(outer, "fill.color", t("#223344"));
  const auto boxed = Item::of(nested, slide, props, false);
  ASSERT_EQ(boxed.size(), 1U);
  EXPECT_TRUE(std::get<Item::Group>(boxed[0].value).members.empty());
  set(outer, "fill.kind", std::nullopt);
  set(outer, "fill.color", std::nullopt);
  set(inner, "visibility", std::nullopt);

  set(outer, "wrap", PropValue::boolean(false));
  // The fill and the hidden flag were cleared first, so both groups are plain containers again.
  // Wrapping is off so that a and b must stay on one line.
  const auto laid = run();
  ASSERT_EQ(laid.containers.size(), 2U);
  EXPECT_EQ(laid.containers[0].id, outer) << "outer containers first";
  EXPECT_EQ(laid.containers[1].id, inner);
  EXPECT_EQ(rect(laid, a)[1], rect(laid, b)[1]) << "a row";
  EXPECT_LT(rect(laid, a)[0], rect(laid, b)[0]);
}

// The group's box settings shape its node: padding, gap, border, fixed
// width and offset.
TEST_F(Arrangement, GroupBoxesPadAndSpaceTheirMembers) {
  const std::uint64_t group = (1ull << 62) + 4;
  set(group, "layout", t("column"));
  const auto a = add(ElementKind::Paragraph, "a");
  const auto b = add(ElementKind::Paragraph, "b");
  set(a, "group", t(std::to_string(group)));
  set(b, "group", t(std::to_string(group)));
  // This run stays as the reference: its gap and left edge are compared with the boxed run at the
  // end.
  const auto plain = run();
  const float plain_gap = rect(plain, b)[1] - (rect(plain, a)[1] + rect(plain, a)[3]);
  EXPECT_NEAR(plain_gap, 24.0F, 0.5F) << "the default gap";

  set(group, "padding", t("10 30"));
  set(group, "gap", n(40));
  set(group, "border-width", n(4));
  set(group, "width", n(900));
  set(group, "x", n(50));
  const auto boxed = run();
  ASSERT_EQ(boxed.containers.size(), 1U);
  const auto box = boxed.rects.at(boxed.containers[0].node);
  EXPECT_EQ(box[2], 900.0F) << "the fixed width";
  // The padding "10 30" reads as vertical then horizontal, and the border of 4 comes on top: 30 +
  // 4 = 34 on the left and 10 + 4 = 14 above.
  EXPECT_NEAR(rect(boxed, a)[0] - box[0], 34.0F, 0.5F) << "padding and border on the left";
  EXPECT_NEAR(rect(boxed, a)[1] - box[1], 14.0F, 0.5F) << "padding and border on top";
  EXPECT_NEAR(rect(boxed, b)[1] - (rect(boxed, a)[1] + rect(boxed, a)[3]), 40.0F, 0.5F) << "the gap";
  // The plain group had neither padding nor border, so its first member's left edge was also the
  // group's left edge and can serve as the starting point.
  EXPECT_NEAR(box[0] - rect(plain, a)[0], 50.0F, 0.5F) << "shifted by x";
}

TEST_F(Arrangement, GridGroups) {
  const std::uint64_t grid = (1ull << 62) + 1;
  set(grid, "layout", t("grid"));
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(add(ElementKind::Paragraph, "cell"));
    set(ids.back(), "group", t(std::to_string(grid)));
  }
  struct Case {
    std::optional<PropValue> columns;
    int want;
  };
  // The count is rounded and capped: 3.5 gives 4 and 40 gives 32. A negative count ends up at 2,
  // the same as an unset one.
  const Case cases[] = {{n(3.5), 4}, {n(40), 32}, {n(-2), 2}, {std::nullopt, 2}};
  for (const auto& c : cases) {
    set(grid, "grid-columns", c.columns);
    look = look::for_slide(props, slide);
    Builder b(props, blocks, look, none, context, 0, 1.0F);
    const auto flows = tsr_model::groups::flow(props, slide.group_member_ids(props));
    const auto node = b.item(Item::of(flows, slide, props, false).at(0), 0, false, -1);
    ASSERT_TRUE(node);
    EXPECT_EQ(b.tree.style(*node).grid_template_columns.size(), static_cast<std::size_t>(c.want));
  }

  set(grid, "grid-template-areas", t("a a | b c"));
  set(ids[0], "grid-area", t(" a "));
  // The bar separates rows. The first cell names its area, with spaces trimmed, and covers both
  // columns; the other two name none and fill the places left in the second row.
  auto laid = run();
  EXPECT_EQ(rect(laid, ids[1])[1], rect(laid, ids[2])[1]);
  EXPECT_GT(rect(laid, ids[1])[1], rect(laid, ids[0])[1]) << "a spans the first row";
  EXPECT_GT(rect(laid, ids[0])[2], rect(laid, ids[1])[2]);

  set(grid, "grid-template-areas", t("a b a"));
  laid = run();
  // In "a b a" the two cells of a are split by b. The message is counted rather than compared as a
  // whole list, so it must come exactly once.
  EXPECT_EQ(std::ranges::count(messages(laid),
                               "Grid template areas must form a rectangle and each named area must be contiguous."),
            1);
}

TEST_F(Arrangement, HorizontalRowAndColumnWidths) {
  const auto a = add(ElementKind::Paragraph, "left");
  const auto b = add(ElementKind::Paragraph, "right");
  frame.alignment = "horizontal";
  frame.justify = 7;
  auto laid = run();
  EXPECT_EQ(rect(laid, a)[1], rect(laid, b)[1]);
  EXPECT_LT(rect(laid, a)[0] + rect(laid, a)[2], rect(laid, b)[0]);
  // The justify of 7 that spread the anchors in a vertical stack has no influence on them in a
  // row.
  for (const auto& built : laid.built) EXPECT_EQ(built.anchor, (std::array<float, 2>{0, 0}));
  const float middle = (rect(laid, a)[0] + rect(laid, b)[0] + rect(laid, b)[2]) / 2;
  EXPECT_NEAR(middle, 960.0F, 1.0F) << "the row is centred";

  // A fresh frame drops the justify from the first half of the test, which would otherwise carry
  // over.
  frame = {};
  frame.alignment = "two_column";
  frame.column_gap = 0;
  // With no gap the fractions apply to the full 1920: 0.3 gives 576 and 0.5 gives 960. The second
  // column ends at the right edge, so it starts at 1920 - 960 = 960 and the spare 384 lies between
  // the two.
  frame.columns = {ColumnWidth::fraction(0.3F), ColumnWidth::fraction(0.5F)};
  laid = run();
  EXPECT_NEAR(rect(laid, a)[2], 576.0F, 1.0F);
  EXPECT_NEAR(rect(laid, b)[0], 960.0F, 1.0F) << "the leftover space goes between the columns";
  // Shares divide the whole width 2 to 1, so the first column gets 1280 and nothing is left over.
  frame.columns = {ColumnWidth::share(2), ColumnWidth::share(1)};
  laid = run();
  EXPECT_NEAR(rect(laid, a)[2], 1280.0F, 1.0F);
}

TEST_F(Arrangement, VerticalTextIsMeasuredAlongTheColumn) {
  const auto p = add(ElementKind::Paragraph, long_text(40));
  set(p, "writing-mode", t("vertical-rl"));
  // The padding leaves 1080 - 200 = 880 pixels of height, which limits the line length because
  // vertical lines run downwards.
  frame.pad_top = frame.pad_bottom = 100;
  const auto laid = run();
  const auto& built = record(laid, p);
  ASSERT_EQ(built.pieces.size(), 1U);
  ASSERT_TRUE(deck_model::is_vertical(built.style.flow.writing_mode));
  const auto leaf = laid.rects.at(std::get<Piece::Line>(built.pieces[0].value).node);
  EXPECT_LE(leaf[3], 880.0F) << "lines run at most down the safe area";
  EXPECT_GT(leaf[2], 100.0F) << "the text wraps into several columns";
}

TEST_F(Arrangement, EmptyTextStillTakesALine) {
  const auto p = add(ElementKind::Paragraph, "");
  const auto laid = run();
  EXPECT_GT(rect(laid, p)[3], 10.0F);
}

TEST_F(Arrangement, AutoscaleOverARealSlide) {
  for (int i = 0; i < 8; ++i) add(ElementKind::Paragraph, long_text(40));
  look = look::for_slide(props, slide);
  std::size_t passes = 0;
  const auto at = [&](float scale) {
    ++passes;
    return arrange(slide, blocks, props, look, frame, context, scale);
  };
  ASSERT_FALSE(fits(at(1.0F)));
  // The check at full scale also went through the counter, so it is reset and the limit below
  // covers the search alone.
  passes = 0;
  const auto laid = autoscale(1.0F, true, at);
  EXPECT_TRUE(fits(laid));
  EXPECT_LE(passes, 8U);
  EXPECT_LT(laid.built[0].style.text.size, 40.0F);
}

}  // namespace
}  // namespace tsr_deck::layout
