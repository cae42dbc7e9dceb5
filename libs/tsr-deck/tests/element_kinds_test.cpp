/*
 * Checks how the layout builder turns one deck element at a time (a list, code, a table, a
 * picture, a shape, a chart or embedded media) into pieces, tree nodes and warnings. A test fills
 * the fixture's properties, blocks and image table, makes an element over those blocks and builds
 * it. It then compares the pieces, the styles of the nodes they name and the warning texts.
 * Properties, blocks and images stay in place between builds within a test, so cases that must not
 * affect one another reset them first. Plain tests beside these call the parsing and sizing
 * helpers directly, without the fixture.
 */
#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/media.hpp"

#include <gtest/gtest.h>

#include <map>

#include "deck_text/fonts.hpp"
#include "tsr_blocks/structure.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/quote_looks.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_deck/syntax/code_theme.hpp"

namespace tsr_deck::layout {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Target;

constexpr std::uint64_t kSlide = 0;
// Shared by set() and element_of(). Were the two to use different ids, a property would be stored
// for one element while another was built, and the test would see only defaults.
constexpr std::uint64_t kId = 100;

PropValue text_value(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue number_value(double v) { return PropValue::number(v); }
PropValue yes() { return PropValue::boolean(true); }

// Picks the pieces of one alternative, in build order, so an index into the result counts only
// pieces of that type. The pieces are copied, which lets a test keep them after another build
// replaces the builder. The node ids inside them still refer to the tree of the build they came
// from.
template <class T>
std::vector<T> pieces_of(const Built& built) {
  std::vector<T> out;
  for (const auto& piece : built.pieces) {
    if (const auto* p = std::get_if<T>(&piece.value)) out.push_back(*p);
  }
  return out;
}

// Strips only spaces, not tabs or line feeds. A string of nothing but spaces becomes empty,
// because both loops test for empty before they look at an end.
std::string_view text_trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Keeps just the text of each warning, in order, and drops the first half of the pair, so tests
// compare wording alone.
std::vector<std::string> messages(const std::vector<LayoutWarning>& warnings) {
  std::vector<std::string> out;
  for (const auto& w : warnings) out.push_back(w.second);
  return out;
}

// Members are initialised in the order they are declared, and later ones use earlier ones: look
// reads props, and context takes fonts and a lookup over images. Moving a member up or down can
// therefore make an initialiser read something not yet constructed.
struct Kinds : ::testing::Test {
  Props props;
  std::vector<Block> blocks;
  // Resolved once, while props is still empty. Settings a test adds later reach the builder
  // through props, not through this look, so look.accent stays the same colour throughout a test.
  look::Look look = look::resolved_look(props, kSlide, "regular1");
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  std::map<std::string, ImageInfo, std::less<>> images;
  // Searches images at the moment of the call, so a picture added between two builds is found by
  // the second. The lambda captures this, which ties the context to this fixture object.
  ConvertContext context{fonts, [this](std::string_view name) -> std::optional<ImageInfo> {
                           const auto found = images.find(name);
                           if (found == images.end()) return std::nullopt;
                           return found->second;
                         }};
  FittedBoxes fitted;
  // Empty until the first build. The helpers below that read warnings or styles dereference it
  // unchecked, so a build has to come first.
  std::optional<Builder> builder;

  // Stores a property on the element under test, while theme() stores one for the whole deck. Both
  // take effect at the next build.
  void set(std::string_view key, PropValue value) {
    props.set(Target::element(kId), key, std::move(value));
  }
  void theme(std::string_view key, PropValue value) {
    props.set(Target::deck(), key, std::move(value));
  }

  // An element over all of `blocks`.
  Element element_of(ElementKind kind, std::vector<std::uint8_t> levels = {}) {
    // The block range and the lines are taken from blocks as it is now, so blocks must be filled
    // before this call. Blocks added afterwards would be in neither. The levels are passed on as
    // given; list tests supply one per item.
    Element e;
    e.id = kId;
    e.kind = kind;
    e.blocks = {0, blocks.size()};
    for (const auto& b : blocks) e.lines.push_back(b.text);
    e.levels = std::move(levels);
    return e;
  }
  // Replaces the previous builder, so the returned reference, and any reference or node id from an
  // earlier build, is good only until the next call. The scale is fixed at 1; tests that need
  // another scale construct the builder themselves. The at(0) throws if nothing was built, rather
  // than reading past the end.
  const Built& build(const Element& element) {
    builder.emplace(props, blocks, look, fitted, context, kSlide, 1.0F);
    EXPECT_TRUE(builder->element(element, 0, false, -1.0F));
    return builder->built.at(0);
  }
  std::vector<std::string> warnings() const { return messages(builder->warnings); }
  const flexgrid::Style& style_of(flexgrid::NodeId node) const { return builder->tree.style(node); }
  // Pieces name the leaf that holds the text, while padding, basis and grid placement sit on the
  // box around it. The parent is dereferenced unchecked, so the node must not be the root.
  const flexgrid::Style& parent_style(flexgrid::NodeId node) const {
    return builder->tree.style(*builder->tree.parent(node));
  }
};

// Lists.

TEST(ListLevels, SizeFactorsAndBulletEntries) {
  struct Case {
    std::size_t level;
    float factor;
    std::size_t entry;
  };
  // Factors stop shrinking at level 4. From there the entry goes by parity: even levels take entry
  // 4 and odd ones entry 5, so level 6 gives 4 and level 9 gives 5.
  const Case cases[] = {{0, 1.0F, 0},  {1, 0.86F, 1}, {2, 0.78F, 2}, {3, 0.72F, 3},
                        {4, 0.68F, 4}, {5, 0.68F, 5}, {6, 0.68F, 4}, {9, 0.68F, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(list_size_factor(c.level), c.factor) << c.level;
    EXPECT_EQ(bullet_entry(c.level), c.entry) << c.level;
  }
}

TEST_F(Kinds, ListRowsScaleMarkersAndIndentByLevel) {
  for (std::uint64_t i = 0; i < 3; ++i) blocks.emplace_back(i + 1, BlockKind::ListItem, "item");
  const auto& built = build(element_of(ElementKind::List, {0, 1, 2}));
  const float size = built.style.text.size;
  const auto markers = pieces_of<Piece::Marker>(built);
  const auto lines = pieces_of<Piece::Line>(built);
  ASSERT_EQ(markers.size(), 3U);
  ASSERT_EQ(lines.size(), 3U);
  const float factors[] = {1.0F, 0.86F, 0.78F};
  // The indent grows by 1.15 of the list's own text size per level, not of the level's reduced
  // size. Level 2 is 2 × 1.15 = 2.3, although its text is drawn at 0.78.
  const float indents[] = {0.0F, 1.15F, 2.3F};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(markers[k].block.runs.at(0).style.size, factors[k] * size) << k;
    EXPECT_FLOAT_EQ(lines[k].block.runs.at(0).style.size, factors[k] * size) << "the item text too";
    EXPECT_FLOAT_EQ(parent_style(markers[k].node).padding.left.value, indents[k] * size) << k;
    EXPECT_EQ(lines[k].id, "l" + std::to_string(k));
    // With no bullet size or offset set, a marker is not flagged as sized. Later tests show either
    // setting turning the flag on.
    EXPECT_FALSE(markers[k].sized);
  }
  EXPECT_EQ(markers[0].block.text(), "\u2022");
  EXPECT_EQ(markers[1].block.text(), "\u2013");
  EXPECT_TRUE(warnings().empty());
}

TEST_F(Kinds, DeepLevelsUseTheLastTwoBulletEntries) {
  theme("element.bullet-marker.3", text_value("*"));
  for (std::uint64_t i = 0; i < 2; ++i) blocks.emplace_back(i + 1, BlockKind::ListItem, "deep");
  // Entries 4 and 5 keep level 3's marker key; without it they alternate
  // the even and odd defaults.
  const auto markers = pieces_of<Piece::Marker>(build(element_of(ElementKind::List, {5, 6})));
  ASSERT_EQ(markers.size(), 2U);
  EXPECT_EQ(markers[0].block.text(), "*");
  // Drops the marker key so that the same element shows the defaults. The first markers are copies
  // and are unaffected by the rebuild.
  props = Props{};
  const auto plain_markers = pieces_of<Piece::Marker>(build(element_of(ElementKind::List, {5, 6})));
  EXPECT_EQ(plain_markers[0].block.text(), "\u2013") << "entry 5 is odd";
  EXPECT_EQ(plain_markers[1].block.text(), "\u2022") << "entry 4 is even";
}

TEST_F(Kinds, BulletSettingsClampAndCarryToDeeperLevels) {
  // Starts from empty properties on each call, so one setting can't leak into the next check.
  // Black is passed as the text colour, the value expected wherever no bullet colour applies.
  const auto levels_with = [&](std::string_view key, PropValue value) {
    props = Props{};
    theme("theme.list." + std::string(key), std::move(value));
    return list_levels(props, element_of(ElementKind::List), look,
                       deck_model::Color::rgba(0, 0, 0, 1));
  };
  using Sizes = std::array<std::optional<float>, 4>;
  // A key without a suffix fills all four levels, and 9 is cut to the upper limit of 4.
  EXPECT_EQ(levels_with("bullet-size", number_value(9)).sizes, (Sizes{4.0F, 4.0F, 4.0F, 4.0F}));
  // The suffix counts levels from zero. A value for level 2 also fills level 3, while levels 0 and
  // 1 stay unset rather than becoming 1.
  EXPECT_EQ(levels_with("bullet-size.2", number_value(2)).sizes,
            (Sizes{std::nullopt, std::nullopt, 2.0F, 2.0F}));
  // Offsets are limited too: -500 becomes -200, and the unsuffixed key reaches the deepest entry.
  EXPECT_EQ(levels_with("bullet-offset", number_value(-500)).offsets[3], -200.0F);
  // A text value where a number is expected is ignored and leaves the sizes unset.
  EXPECT_EQ(levels_with("bullet-size", text_value("big")).sizes, Sizes{});
  const auto colours = levels_with("bullet.2", text_value("#0000ff")).colors;
  EXPECT_EQ(colours[1], deck_model::Color::rgba(0, 0, 0, 1)) << "the text colour above level 2";
  EXPECT_EQ(colours[3], deck_model::Color::rgba(0, 0, 1, 1));

  // An enlarged marker keeps an unenlarged line's height.
  props = Props{};
  theme("theme.list.bullet-size.2", number_value(2));
  blocks.emplace_back(1, BlockKind::ListItem, "deep");
  const auto markers = pieces_of<Piece::Marker>(build(element_of(ElementKind::List, {2})));
  ASSERT_EQ(markers.size(), 1U);
  // The line height is relative to the marker's size, so a marker twice as large gets half the
  // usual factor: 2 × 0.6 = 1.2. Without this the larger marker would make its row taller.
  EXPECT_FLOAT_EQ(markers[0].block.line_height, 0.6F);
  EXPECT_TRUE(markers[0].sized);
}

TEST_F(Kinds, ListLayoutNames) {
  struct Case {
    const char* layout;
    std::vector<std::string> want;
  };
  // The match is case-sensitive: "Timeline" is unknown, though "timeline" below is a real layout.
  // Unknown names still draw the list and add one warning.
  const Case cases[] = {
      {"", {}},
      {"bullets", {}},
      {"numbered", {}},
      {"grid", {"list layout 'grid' is not known: drawn as bullets"}},
      {"Timeline", {"list layout 'Timeline' is not known: drawn as bullets"}},
  };
  blocks.emplace_back(1, BlockKind::ListItem, "one");
  blocks.emplace_back(2, BlockKind::ListItem, "two");
  for (const auto& c : cases) {
    props = Props{};
    // Tests the first character, so the empty name means the property is not set at all, rather
    // than set to an empty text.
    if (*c.layout) set("layout", text_value(c.layout));
    const auto& built = build(element_of(ElementKind::List, {0, 0}));
    EXPECT_EQ(warnings(), c.want) << c.layout;
    EXPECT_EQ(pieces_of<Piece::Marker>(built).size(), 2U) << "drawn as rows: " << c.layout;
  }
  // A named layout builds no rows: its own boxes and texts.
  props = Props{};
  set("layout", text_value("timeline"));
  // The two items must leave no markers behind: a named layout replaces the row drawing instead of
  // adding to it.
  const auto& timeline = build(element_of(ElementKind::List, {0, 0}));
  EXPECT_TRUE(warnings().empty());
  EXPECT_TRUE(pieces_of<Piece::Marker>(timeline).empty());
  EXPECT_EQ(pieces_of<Piece::ListBox>(timeline).size(), 4U) << "two dots and two segments";
  EXPECT_EQ(pieces_of<Piece::Line>(timeline).size(), 2U);

  props = Props{};
  set("layout", text_value("numbered"));
  // These items are plain list items with no number of their own, so the "2." comes from the
  // layout counting them.
  const auto numbered = pieces_of<Piece::Marker>(build(element_of(ElementKind::List, {0, 0})));
  ASSERT_EQ(numbered.size(), 2U);
  EXPECT_EQ(numbered[1].block.text(), "2.");
  set("counter-format", text_value(std::string(200, 'x')));
  // The layout property is still set from the step above, so only the format changes. Its 200
  // characters are dropped whole, not cut short, and the default "2." remains.
  EXPECT_EQ(pieces_of<Piece::Marker>(build(element_of(ElementKind::List, {0, 0})))[1].block.text(),
            "2.")
      << "an overlong format is ignored";
}

TEST_F(Kinds, MarkerOffsetsAndDocumentNumbers) {
  // The suffix is the zero-based level, so this moves the nested item and leaves the top-level one
  // alone.
  theme("theme.list.bullet-offset.1", number_value(10));
  blocks.emplace_back(1, BlockKind::numbered_list(4), "four");
  blocks.emplace_back(2, BlockKind::ListItem, "nested");
  const auto& built = build(element_of(ElementKind::List, {0, 1}));
  const auto markers = pieces_of<Piece::Marker>(built);
  ASSERT_EQ(markers.size(), 2U);
  // The expected text comes from the same document-wide numbering that the blocks use, so the list
  // on the slide can't drift from the number shown in the document.
  EXPECT_EQ(markers[0].block.text(), tsr_blocks::structure::block_markers(blocks)[0])
      << "a numbered item shows the document's number";
  EXPECT_FALSE(markers[0].sized);
  // How far the list's actual text size departs from the base size the look gives a list. Offsets
  // are stated for the base size and have to grow or shrink with the text.
  const float ratio = built.style.text.size / look_base_size(props, look.master, ElementKind::List);
  EXPECT_TRUE(markers[1].sized);
  // The offset is scaled twice, by the level's 0.86 and by the size ratio. At a ratio of 1 the
  // authored 10 becomes 8.6.
  EXPECT_FLOAT_EQ(markers[1].offset, 0.86F * ratio * 10.0F);
}

TEST_F(Kinds, TasksGetCheckBoxesAndCheckedOnesAreStruck) {
  blocks.emplace_back(1, BlockKind::task(true), "done");
  blocks.emplace_back(2, BlockKind::task(false), "open");
  const auto& built = build(element_of(ElementKind::List, {0, 0}));
  const auto checks = pieces_of<Piece::Check>(built);
  const auto lines = pieces_of<Piece::Line>(built);
  ASSERT_EQ(checks.size(), 2U);
  EXPECT_TRUE(checks[0].kind.checked);
  // A check box stands in place of the bullet. If both were made, the row would show two markers.
  EXPECT_TRUE(pieces_of<Piece::Marker>(built).empty());
  EXPECT_TRUE(lines.at(0).block.runs.at(0).style.strikethrough);
  EXPECT_FALSE(lines.at(1).block.runs.at(0).style.strikethrough);
}

TEST_F(Kinds, PictureBulletsWhenTheAssetTableKnowsThem) {
  theme("element.bullet-image", text_value("dot.png"));
  blocks.emplace_back(1, BlockKind::ListItem, "one");
  EXPECT_EQ(pieces_of<Piece::Marker>(build(element_of(ElementKind::List, {0}))).size(), 1U)
      << "an unknown picture falls back to the marker text";
  // The properties are unchanged; only the image table differs. The next build looks the name up
  // again and now finds a picture of 200 by 100.
  images["dot.png"] = ImageInfo{{}, 200, 100};
  const auto& built = build(element_of(ElementKind::List, {0}));
  const auto bullets = pieces_of<Piece::BulletImage>(built);
  ASSERT_EQ(bullets.size(), 1U);
  // The height follows the text, at 0.75 of its size, and the width follows the picture's aspect.
  // Here 200 / 100 gives a box twice as wide as it is high.
  const float h = 0.75F * built.style.text.size;
  EXPECT_FLOAT_EQ(style_of(bullets[0].node).size.width.value, 2.0F * h);
  EXPECT_FLOAT_EQ(style_of(bullets[0].node).size.height.value, h);
}

// Code.

TEST(CodeLines, CountedAtLineFeeds) {
  struct Case {
    std::string_view code;
    std::size_t want;
  };
  // A final line feed ends the last line instead of opening another, so "a\nb\nc\n" is 3 and
  // "\n\n" is 2. Empty code still counts as one line, which gives the number column something to
  // show.
  const Case cases[] = {
      {"", 1}, {"a", 1}, {"a\nb\nc", 3}, {"a\nb\nc\n", 3}, {"a\r\nb\r\nc\r\n", 3}, {"\n\n", 2}};
  for (const auto& c : cases) EXPECT_EQ(code_line_count(c.code), c.want) << c.code;
}

TEST_F(Kinds, CodeLanguageFromPropertyLabelOrGuess) {
  using syntax::Language;
  const std::string code = "def fn(x): pass";
  struct Case {
    std::optional<std::string> language;
    std::string label;
    Language want;
  };
  // The order of choice is the language property, then the label's file extension, then a guess
  // from the text. A property that names no known language is passed over, so "sql" with main.rs
  // gives Rust.
  const Case cases[] = {
      {std::nullopt, "  main.rs ", Language::Rust},  // whatever the text looks like
      {"python", "main.rs", Language::Python},
      {"sql", "main.rs", Language::Rust},  // a name of no language
      {std::nullopt, "notes", syntax::guess(code)},
  };
  blocks = {Block(1, BlockKind::Code, code)};
  for (const auto& c : cases) {
    props = Props{};
    set("label", text_value(c.label));
    if (c.language) set("language", text_value(*c.language));
    const auto& built = build(element_of(ElementKind::Code));
    const auto theme = built.style.code_theme.value_or(syntax::code_theme(""));
    // Colours the code independently with the expected language and compares whole runs, so both
    // the choice of language and the split into coloured parts are checked.
    const auto want = code_runs(code, c.want, built.style.text, theme);
    const auto lines = pieces_of<Piece::Line>(built);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].block.runs, want) << c.label << " " << c.language.value_or("");
    ASSERT_TRUE(built.code_label);
    // The label is shown without its outer spaces: "  main.rs " becomes "main.rs".
    EXPECT_EQ(built.code_label->text(), std::string(text_trimmed(c.label)));
    EXPECT_FLOAT_EQ(built.code_label->runs.at(0).style.size, 0.6F * built.style.text.size);
    EXPECT_TRUE(warnings().empty());
  }
  const auto& built = build(element_of(ElementKind::Code));
  const auto theme = built.style.code_theme.value_or(syntax::code_theme(""));
  // Guards the cases above. If both languages coloured this text alike, the comparisons would pass
  // whichever one the builder had chosen.
  ASSERT_NE(code_runs(code, Language::Rust, built.style.text, theme),
            code_runs(code, Language::Python, built.style.text, theme))
      << "the text tells the languages apart";
}

TEST_F(Kinds, CodeLineNumbers) {
  struct Case {
    std::string code;
    std::optional<PropValue> numbers;
    std::optional<std::string> want;
  };
  // The numbers property has three states here: on, off and unset, with unset behaving like off.
  // The expected numbers follow the line-count rule, so a final line feed adds no "4" and empty
  // code still shows "1".
  const Case cases[] = {
      {"a\nb\nc", yes(), "1\n2\n3"},
      {"a\nb\nc\n", yes(), "1\n2\n3"},
      {"", yes(), "1"},
      {"a\nb\nc", PropValue::boolean(false), std::nullopt},
      {"a\nb\nc", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    props = Props{};
    blocks = {Block(1, BlockKind::Code, c.code)};
    if (c.numbers) set("numbers", *c.numbers);
    const auto& built = build(element_of(ElementKind::Code));
    const auto lines = pieces_of<Piece::Line>(built);
    // Without numbers there is a single code piece, and it has the id "l0". Continue skips the
    // checks on the number column, which does not exist in this case.
    if (!c.want) {
      ASSERT_EQ(lines.size(), 1U) << c.code;
      EXPECT_EQ(lines[0].id, "l0");
      continue;
    }
    ASSERT_EQ(lines.size(), 2U) << c.code;
    // All the numbers form one piece of text joined by line feeds, placed before the code piece.
    // The code is therefore lines[1] here, not lines[0].
    const auto& numbers = lines[0];
    EXPECT_EQ(numbers.id, "n0");
    EXPECT_EQ(numbers.block.text(), *c.want) << c.code;
    EXPECT_EQ(numbers.block.align, deck_model::TextAlign::End);
    const auto theme = built.style.code_theme.value_or(syntax::code_theme(""));
    EXPECT_EQ(numbers.block.runs.at(0).style.color, theme.color(syntax::Token::Comment));
    // A shared parent keeps the number column and the code side by side, so line k of one can sit
    // beside line k of the other.
    EXPECT_EQ(builder->tree.parent(numbers.node), builder->tree.parent(lines[1].node)) << "one row";
  }
}

TEST_F(Kinds, EmptyCodeKeepsOneEmptyRun) {
  blocks.emplace_back(1, BlockKind::Code, "");
  const auto lines = pieces_of<Piece::Line>(build(element_of(ElementKind::Code)));
  ASSERT_EQ(lines.size(), 1U);
  // An empty run is kept rather than no run, so code that reads runs.at(0) for a style still finds
  // one when the block has no text.
  ASSERT_EQ(lines[0].block.runs.size(), 1U);
  EXPECT_EQ(lines[0].block.runs[0].text, "");
}

// Tables.

TEST(TableSettings, Padding) {
  struct Case {
    std::optional<std::string_view> text;
    CellPadding want;
  };
  // The result is horizontal first, but the text gives vertical first, so "4 10" becomes {10, 4}.
  // One number serves both sides. Words that are not plain finite numbers are skipped, as "0x10"
  // and "inf" are, and numbers after the second are ignored.
  const Case cases[] = {
      {std::nullopt, {14, 8}}, {"4 10", {10, 4}}, {"6", {6, 6}},     {"wide 6 px", {6, 6}},
      {"0x10 inf 3", {3, 3}},  {"", {14, 8}},     {"1 2 3", {2, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(cell_padding(c.text), c.want) << c.text.value_or("(none)");
}

TEST(TableSettings, CellAlignments) {
  using deck_model::TextAlign;
  using Map = std::map<std::pair<std::size_t, std::size_t>, TextAlign>;
  // The text counts rows and columns from 1 and the map from 0, so "2,3" becomes {1, 2}.
  EXPECT_EQ(cell_alignments("2,3=center|1,1=end"),
            (Map{{{1, 2}, TextAlign::Center}, {{0, 0}, TextAlign::End}}));
  // Entries fail one by one without spoiling the rest. Row 0, a row that is no number, an unknown
  // alignment and an entry without "=" are all dropped. Spaces and a plus sign are accepted, and
  // "left" means Start.
  EXPECT_EQ(cell_alignments("0,1=end| +2, 1 = left |x,1=end|1,1=middle|3,3"),
            (Map{{{1, 0}, TextAlign::Start}}));
  // The feature is appended after what is already there and is not added twice, so applying it
  // again changes nothing.
  EXPECT_EQ(with_tabular_figures(""), "\"tnum\"");
  EXPECT_EQ(with_tabular_figures("\"liga\" 0"), "\"liga\" 0, \"tnum\"");
  EXPECT_EQ(with_tabular_figures("\"tnum\""), "\"tnum\"");
}

struct Tables : Kinds {
  // Replaces blocks with a single table block, whose text is empty because the cells travel in the
  // element's rows. Anything a test put in blocks earlier is lost.
  Element table(tsr_blocks::table::Rows rows) {
    blocks = {Block(1, BlockKind::Table, "")};
    auto e = element_of(ElementKind::Table);
    e.rows = std::move(rows);
    return e;
  }
};

TEST_F(Tables, HeaderRowIsBoldFilledAndRuled) {
  theme("theme.table.rules", text_value("header"));
  set("header", yes());
  const auto& built = build(table({{"A", "B", "C"}, {"1", "2", "3"}, {"4", "5", "6"}}));
  const auto cells = pieces_of<Piece::Cell>(built);
  // Cells come row by row, so with three columns cells[3] is the first cell of the second row.
  ASSERT_EQ(cells.size(), 9U);
  for (const auto& cell : cells) {
    EXPECT_EQ(cell.block.runs.at(0).style.weight, cell.row == 0 ? 700.0F : built.style.text.weight)
        << cell.row;
  }
  const auto fills = pieces_of<Piece::CellFill>(built);
  ASSERT_EQ(fills.size(), 1U);
  EXPECT_EQ(fills[0].row, 0U);
  EXPECT_EQ(fills[0].color, look::with_alpha(look.accent, 0.18F));
  const auto rules = pieces_of<Piece::RowRule>(built);
  ASSERT_EQ(rules.size(), 1U);
  EXPECT_EQ(rules[0].row, 0U);
  EXPECT_EQ(builder->tree.children(built.node).size(), 3U) << "one row node per row";
  // Columns are as wide as their widest cell plus the padding.
  const float width = style_of(*builder->tree.parent(cells[0].node)).flex_basis.value;
  // The default side padding is 14, so 28 is padding alone. Being more than 1 above it shows that
  // the text's width was added.
  EXPECT_GT(width, 2.0F * 14.0F + 1.0F);
  // Rows are separate nodes, so columns line up only because cells of the same column receive the
  // same basis.
  EXPECT_EQ(style_of(*builder->tree.parent(cells[3].node)).flex_basis.value, width);
}

TEST_F(Tables, PaddingAndCellAlignmentsApplied) {
  set("padding", text_value("4 10"));
  set("cell-alignments", text_value("2,3=center|1,1=end"));
  const auto& built = build(table({{"a", "b", "c"}, {"d", "e", "f"}}));
  const auto cells = pieces_of<Piece::Cell>(built);
  ASSERT_EQ(cells.size(), 6U);
  using deck_model::TextAlign;
  // Row by row: "1,1" is index 0 and "2,3" is index 5. Cells that are not named keep Start.
  const TextAlign want[] = {TextAlign::End,   TextAlign::Start, TextAlign::Start,
                            TextAlign::Start, TextAlign::Start, TextAlign::Center};
  for (std::size_t k = 0; k < cells.size(); ++k) EXPECT_EQ(cells[k].block.align, want[k]) << k;
  const auto& cell = style_of(*builder->tree.parent(cells[0].node));
  EXPECT_EQ(cell.padding.left.value, 10.0F);
  EXPECT_EQ(cell.padding.top.value, 4.0F);
  // Without growth the leaf would be only as wide as its text, and centring inside it would move
  // nothing.
  EXPECT_EQ(style_of(cells[5].node).flex_grow, 1.0F)
      << "a centred leaf takes the room to centre in";
}

TEST_F(Tables, NumberColumnsUseTabularFigures) {
  theme("theme.table.align-numbers", yes());
  set("header", yes());
  // Changes only the last price, so one call shows a column of numbers and the other the same
  // column with a word in it. The cells are returned by value because the next build discards the
  // builder that made them.
  const auto priced = [&](std::string third) {
    const auto& built = build(
        table({{"Item", "Price"}, {"Tea", "$1.50"}, {"Cake", ""}, {"Pie", std::move(third)}}));
    return pieces_of<Piece::Cell>(built);
  };
  const auto cells = priced("12%");
  for (const auto& cell : cells) {
    if (cell.column != 1) continue;
    EXPECT_EQ(cell.block.align, deck_model::TextAlign::End) << cell.row;
    // The whole column is aligned to the end, header and blank cell included, but the figure
    // feature goes only to cells that hold a number. The blank in row 2 does not stop the column
    // from counting as numeric.
    const bool number = cell.row == 1 || cell.row == 3;
    EXPECT_EQ(cell.block.runs.at(0).style.typography.features.find("tnum") != std::string::npos,
              number)
        << cell.row;
  }
  for (const auto& cell : priced("ask")) {
    EXPECT_EQ(cell.block.align, deck_model::TextAlign::Start) << "a word turns the column back";
  }
}

TEST_F(Tables, MergedCellsMakeAGrid) {
  tsr_blocks::table::Rows rows{{"a", "b", "c"}, {"d", "e", "f"}};
  auto e = table(rows);
  // The merge starts at row 0, column 0 and spans one row and two columns. It is checked against
  // the rows and can be refused, so the test stops here if it was not taken.
  ASSERT_TRUE(e.formatting.set_merges(rows, {tsr_blocks::table::CellMerge{0, 0, 1, 2}}));
  const auto& built = build(e);
  const auto grid = builder->tree.children(built.node);
  // A merged table has one grid child in place of the row nodes, since a cell that spans columns
  // needs tracks shared by the rows.
  ASSERT_EQ(grid.size(), 1U);
  EXPECT_EQ(style_of(grid[0]).display, flexgrid::Display::Grid);
  EXPECT_EQ(style_of(grid[0]).grid_template_columns.size(), 3U);
  const auto cells = pieces_of<Piece::Cell>(built);
  ASSERT_EQ(cells.size(), 5U) << "the covered cell makes nothing";
  // The second piece is "c", not the covered "b". Pieces keep their original column numbers, so an
  // index into the pieces no longer equals a column.
  EXPECT_EQ(cells[1].column, 2U);
  EXPECT_EQ(parent_style(cells[0].node).grid_column.end, flexgrid::GridLine::span(2));
}

TEST_F(Tables, ExpandGivesEqualColumns) {
  set("expand", yes());
  const auto& built = build(table({{"a long cell", "b"}}));
  for (const auto& cell : pieces_of<Piece::Cell>(built)) {
    const auto& box = parent_style(cell.node);
    // A zero basis makes the text's width irrelevant, and equal growth then shares the room
    // evenly. With a basis taken from the content, "a long cell" would stay wider than "b".
    EXPECT_EQ(box.flex_basis, flexgrid::Length::zero());
    EXPECT_EQ(box.flex_grow, 1.0F);
  }
}

TEST_F(Tables, FooterFirstColumnAndVerticalRules) {
  set("footer", yes());
  set("first_column", yes());
  set("vertical-rules", yes());
  const auto& built = build(table({{"a", "b"}, {"c", "d"}, {"e", "f"}}));
  const float plain_weight = built.style.text.weight;
  for (const auto& cell : pieces_of<Piece::Cell>(built)) {
    // Row 0 is bold although no header is set here, because the header is on unless turned off.
    // Only "d", at row 1 and column 1, keeps the plain weight.
    const bool bold = cell.row == 0 || cell.row == 2 || cell.column == 0;
    EXPECT_EQ(cell.block.runs.at(0).style.weight, bold ? 700.0F : plain_weight)
        << cell.row << "," << cell.column;
  }
  const auto fills = pieces_of<Piece::CellFill>(built);
  // Just the header and the footer are filled; the first column is made bold but gets no fill of
  // its own.
  ASSERT_EQ(fills.size(), 2U);
  EXPECT_EQ(fills[1].row, 2U);
  EXPECT_EQ(fills[1].color, look::with_alpha(look.accent, 0.1F)) << "the footer's fill is fainter";
  const auto rules = pieces_of<Piece::ColumnRule>(built);
  ASSERT_EQ(rules.size(), 3U) << "between the two cells of each row";
  // A rule carries the number of the column to its left, so two columns give one rule per row, at
  // column 0.
  EXPECT_EQ(rules[0].column, 0U);
}

TEST_F(Tables, StripesAndBorders) {
  set("stripe-color", text_value("#00ff00"));
  set("theme", text_value("borders"));
  const auto& built = build(table({{"a"}, {"b"}, {"c"}, {"d"}}));
  const auto fills = pieces_of<Piece::CellFill>(built);
  // The header keeps its own fill, and the stripes start on the first row below it and skip one:
  // rows 1 and 3 are green, row 2 has no fill.
  ASSERT_EQ(fills.size(), 3U);
  EXPECT_EQ(fills[0].row, 0U) << "the header is on by default";
  EXPECT_EQ(fills[0].color, look::with_alpha(look.accent, 0.18F));
  const auto green = deck_model::Color::rgba(0, 1, 0, 1);
  EXPECT_EQ(fills[1].row, 1U);
  EXPECT_EQ(fills[1].color, green);
  EXPECT_EQ(fills[2].row, 3U);
  EXPECT_EQ(fills[2].color, green);
  EXPECT_EQ(pieces_of<Piece::RowRule>(built).size(), 3U) << "a rule under every row but the last";
  EXPECT_TRUE(built.table_borders);
}

// Pictures.

TEST_F(Kinds, PictureSizes) {
  struct Case {
    std::optional<std::string> path;
    std::optional<ImageInfo> image;
    std::optional<double> crop;  // left and right
    float width, height;
    std::string label;
    std::vector<std::string> warnings;
  };
  // The natural height is 420 and the width follows the visible aspect. Uncropped, 420 × 1600 /
  // 900 = 746.667; cropping 25 percent from the left and right leaves 800 × 900, so 373.333. With
  // no image the frame is 16:9. A missing file gives a warning, while having no path at all gives
  // none.
  const Case cases[] = {
      {"wide.png", ImageInfo{{}, 1600, 900}, 25, 373.333F, 420, "wide.png", {}},
      {"wide.png", ImageInfo{{}, 1600, 900}, std::nullopt, 746.667F, 420, "wide.png", {}},
      {"lost.png",
       std::nullopt,
       std::nullopt,
       746.667F,
       420,
       "lost.png",
       {"image 'lost.png' is not in the asset table: placeholder"}},
      {std::nullopt, std::nullopt, std::nullopt, 746.667F, 420, "Image", {}},
  };
  blocks = {Block(1, BlockKind::Image, "")};
  for (const auto& c : cases) {
    props = Props{};
    // The lookup table lives as long as the fixture, so without this the "lost.png" case would
    // depend on what earlier cases put there.
    images.clear();
    if (c.image) images[*c.path] = *c.image;
    if (c.crop) {
      set("crop.left", number_value(*c.crop));
      set("crop.right", number_value(*c.crop));
    }
    auto e = element_of(ElementKind::Image);
    e.path = c.path;
    const auto& built = build(e);
    const auto pictures = pieces_of<Piece::Picture>(built);
    ASSERT_EQ(pictures.size(), 1U);
    const auto& leaf = style_of(pictures[0].node);
    EXPECT_NEAR(leaf.size.width.value, c.width, 0.01F) << c.label;
    EXPECT_NEAR(leaf.size.height.value, c.height, 0.01F) << c.label;
    // Lets the frame shrink to its container when the natural width doesn't fit.
    EXPECT_EQ(leaf.max_size.width, flexgrid::Length::percent(1.0F));
    EXPECT_EQ(pictures[0].label.text(), c.label);
    EXPECT_EQ(pictures[0].image, c.image);
    EXPECT_EQ(warnings(), c.warnings) << c.label;
  }
}

TEST(PictureSize, AuthoredSidesKeepTheAspect) {
  // The arguments are aspect, width, height and scale. One authored side gives the other, 300 / 2
  // = 150. With both authored the aspect is ignored. With neither, the height is 420 × 0.5 = 210
  // and the width twice that.
  EXPECT_EQ(framed_size(2.0F, 300.0F, std::nullopt, 1.0F), (std::array<float, 2>{300, 150}));
  EXPECT_EQ(framed_size(2.0F, std::nullopt, 100.0F, 1.0F), (std::array<float, 2>{200, 100}));
  EXPECT_EQ(framed_size(2.0F, 300.0F, 50.0F, 1.0F), (std::array<float, 2>{300, 50}));
  EXPECT_EQ(framed_size(2.0F, std::nullopt, std::nullopt, 0.5F), (std::array<float, 2>{420, 210}));
}

// Shapes.

TEST_F(Kinds, ShapeSizesAndTheirSpecification) {
  struct Case {
    const char* shape;
    std::optional<double> width, height;
    float scale;
    float want_width, want_height;
  };
  // Natural sizes are multiplied by the scale, so the heart at 0.5 is 150 × 140. Unlike pictures
  // and charts, a shape does not derive one side from the other. An unknown name gets a 400 × 250
  // box without a warning.
  const Case cases[] = {
      {"star", std::nullopt, std::nullopt, 1.0F, 350, 350},
      {"star", 300.0, std::nullopt, 1.0F, 300, 350},  // the other side keeps its natural size
      {"line", std::nullopt, 20.0, 1.0F, 400, 20},
      {"no-such-shape", std::nullopt, std::nullopt, 1.0F, 400, 250},
      {"heart", std::nullopt, std::nullopt, 0.5F, 150, 140},
  };
  blocks = {Block(1, BlockKind::Paragraph, "\uFFFC")};
  for (const auto& c : cases) {
    props = Props{};
    set("shape", text_value(c.shape));
    if (c.width) set("width", number_value(*c.width));
    if (c.height) set("height", number_value(*c.height));
    set("text", text_value("Hi"));
    // Constructs the builder directly because build() fixes the scale at 1. The result is then
    // read from builder->built.
    builder.emplace(props, blocks, look, fitted, context, kSlide, c.scale);
    ASSERT_TRUE(builder->element(element_of(ElementKind::Shape), 0, false, -1.0F)) << c.shape;
    const auto& built = builder->built.at(0);
    EXPECT_TRUE(warnings().empty()) << c.shape;
    const auto shapes = pieces_of<Piece::Shape>(built);
    ASSERT_EQ(shapes.size(), 1U) << c.shape;
    // The name is passed on as authored, even when it is not a known shape.
    EXPECT_EQ(shapes[0].spec->kind, c.shape);
    EXPECT_FLOAT_EQ(shapes[0].spec->label->runs.at(0).style.size, 40.0F * c.scale) << c.shape;
    const auto& leaf = style_of(shapes[0].node);
    EXPECT_NEAR(leaf.size.width.value, c.want_width, 0.01F) << c.shape;
    EXPECT_NEAR(leaf.size.height.value, c.want_height, 0.01F) << c.shape;
    // Neither growing nor shrinking keeps the shape at the size computed for it, whatever room its
    // container has.
    EXPECT_EQ(leaf.flex_grow, 0.0F);
    EXPECT_EQ(leaf.flex_shrink, 0.0F);
  }
}

// Charts: 900 × 520 × the layout scale; an authored width keeps the aspect.
TEST_F(Kinds, ChartSizesAndWarnings) {
  struct Case {
    std::optional<double> width, height;
    float scale;
    float want_w, want_h;
  };
  // A single authored side sets the other by 900:520, so a height of 260 gives 260 × 900 / 520 =
  // 450. With both authored, as in 300 × 100, the aspect is dropped.
  const Case cases[] = {{std::nullopt, std::nullopt, 1.0F, 900, 520}, {std::nullopt, std::nullopt, 0.5F, 450, 260},
                        {450, std::nullopt, 1.0F, 450, 260},          {std::nullopt, 260, 1.0F, 450, 260},
                        {300, 100, 1.0F, 300, 100}};
  blocks = {Block(1, BlockKind::Paragraph, "\uFFFC")};
  for (const auto& c : cases) {
    props = Props{};
    if (c.width) set("width", number_value(*c.width));
    if (c.height) set("height", number_value(*c.height));
    set("data", text_value("sales.csv"));
    auto e = element_of(ElementKind::Chart);
    // The chart draws from these rows. The data property only names a file, and naming it raises
    // the warning below even though the element already has a table.
    e.chart = tsr_blocks::table::Rows{{"", "Sales"}, {"a", "1"}};
    builder.emplace(props, blocks, look, fitted, context, kSlide, c.scale);
    ASSERT_TRUE(builder->element(e, 0, false, -1.0F));
    const auto charts = pieces_of<Piece::Chart>(builder->built.at(0));
    ASSERT_EQ(charts.size(), 1U);
    const auto& leaf = style_of(charts[0].node);
    // Prints unset sides too, so a failure message shows which case it came from.
    const std::string name = testing::PrintToString(c.width) + " " + testing::PrintToString(c.height);
    EXPECT_NEAR(leaf.size.width.value, c.want_w, 0.01F) << name;
    EXPECT_NEAR(leaf.size.height.value, c.want_h, 0.01F) << name;
    EXPECT_FLOAT_EQ(charts[0].spec->x_axis_size, 24.0F * c.scale) << name;
    EXPECT_EQ(warnings(), std::vector<std::string>{
                              "Use Import Data in Chart Data to copy 'sales.csv' into the chart's editable table"});
  }
}

// Media embeds.

TEST_F(Kinds, MediaLeavesTakeTheirSizeSourceAndLabel) {
  using tsr_blocks::MediaKind;
  struct Case {
    const char* name;
    MediaKind kind;
    std::string target;
    std::vector<std::pair<std::string, PropValue>> settings;
    float w, h;
    std::vector<std::string> warnings;
    std::string label;
  };
  // A video takes its aspect from the poster, or 16:9 without one: 420 × 1920 / 1080 = 746.67, and
  // a height of 210 halves both sides. The other kinds here start at 960 × 600. A width of 10 is
  // raised to 16 and leaves the height alone. The label joins the kind with the last part of the
  // target, or is the kind alone when the target is empty.
  const Case cases[] = {
      {"poster aspect", MediaKind::Video, "clips/intro.mp4", {}, 746.67F, 420, {}, "Video · intro.mp4"},
      {"poster aspect by height", MediaKind::Video, "clips/intro.mp4", {{"height", number_value(210)}}, 373.33F, 210, {},
       "Video · intro.mp4"},
      {"unknown playback", MediaKind::Video, "clips/intro.mp4", {{"playback", text_value("bounce")}}, 746.67F, 420,
       {"unsupported video playback option 'bounce': the video loops"}, "Video · intro.mp4"},
      {"no poster", MediaKind::Video, "x.mov", {}, 746.67F, 420, {}, "Video · x.mov"},
      {"untitled window", MediaKind::Window, "", {}, 960, 600,
       {"window block has no window title: a placeholder shows"}, "Window"},
      {"narrow page", MediaKind::WebPage, "https://example.org/a", {{"width", number_value(10)}}, 16, 600, {},
       "Web page · a"},
      {"webcam", MediaKind::Webcam, "", {}, 960, 600, {}, "Webcam"},
  };
  // The poster is listed under the video's own path, so the same lookup that serves pictures finds
  // it. "x.mov" is left out on purpose for the case without a poster.
  images = {{"clips/intro.mp4", {deck_model::AssetId::from_u128(3), 1920, 1080}}};
  blocks = {Block(1, BlockKind::Paragraph, "\uFFFC")};
  for (const auto& c : cases) {
    props = Props{};
    for (const auto& [key, value] : c.settings) set(key, value);
    auto element = element_of(ElementKind::media_of(c.kind));
    // The kind and this pair both name the media type, so they have to be set together; the pair
    // also carries the target.
    element.media = std::pair{c.kind, c.target};
    const auto& built = build(element);
    EXPECT_EQ(warnings(), c.warnings) << c.name;
    ASSERT_EQ(built.pieces.size(), 1U) << c.name;
    const auto* media = std::get_if<Piece::Media>(&built.pieces[0].value);
    ASSERT_NE(media, nullptr) << c.name;
    const auto& leaf = style_of(media->node);
    EXPECT_NEAR(leaf.size.width.value, c.w, 0.01) << c.name;
    EXPECT_NEAR(leaf.size.height.value, c.h, 0.01) << c.name;
    ASSERT_FALSE(media->label.runs.empty()) << c.name;
    EXPECT_EQ(media->label.text(), c.label) << c.name;
    EXPECT_EQ(media->label.runs[0].style.size, 24.0F) << c.name;
    // Null for windows, web pages and webcams, so the checks inside apply to videos only. They
    // cover the defaults, muted and looping, which also hold after an unknown playback name.
    if (const auto* video = std::get_if<deck_model::SourceRef::Video>(&media->source.value)) {
      EXPECT_TRUE(video->muted) << c.name;
      EXPECT_EQ(video->playback, deck_model::VideoPlayback::Loop) << c.name;
    }
  }
}

TEST_F(Kinds, MediaSettingsReachTheSource) {
  blocks = {Block(1, BlockKind::Paragraph, "\uFFFC")};
  set("playback", text_value("once"));
  set("muted", PropValue::boolean(false));
  set("video.range.start", number_value(2));
  auto element = element_of(ElementKind::media_of(tsr_blocks::MediaKind::Video));
  element.media = std::pair{tsr_blocks::MediaKind::Video, std::string("a.mp4")};
  const auto& built = build(element);
  // References into the builder's result, valid only until the second build below.
  const auto& source = std::get<Piece::Media>(built.pieces[0].value).source;
  const auto& video = std::get<deck_model::SourceRef::Video>(source.value);
  EXPECT_EQ(video.asset, media::video_asset("a.mp4"));
  EXPECT_FALSE(video.muted);
  EXPECT_EQ(video.playback, deck_model::VideoPlayback::Once);
  EXPECT_EQ(video.range.start, 2.0);

  // Clears the video settings so that the model is built with nothing but its own zoom.
  props = Props{};
  set("zoom", number_value(5000));
  // Reuses the element with its id and block range, so set() still reaches it. The kind and the
  // media pair must both change.
  element.kind = ElementKind::media_of(tsr_blocks::MediaKind::Model);
  element.media = std::pair{tsr_blocks::MediaKind::Model, std::string("cube.glb")};
  const auto& model = std::get<deck_model::SourceRef::Model>(std::get<Piece::Media>(build(element).pieces[0].value).source.value);
  // Zoom has an upper limit of 20, so 5000 is cut to it rather than rejected.
  EXPECT_EQ(model.view.zoom, 20.0F);
  EXPECT_EQ(model.asset, media::model_asset("cube.glb"));
}

}  // namespace
}  // namespace tsr_deck::layout
