/*
 * Tests how the Markdown importer turns details/summary HTML into toggle blocks and attaches
 * option lines that begin with two colons. Most cases parse a string into an empty block list and
 * property store, flatten the result to short strings and compare those with an expected list.
 * Block ids join the two results: a directive's property is looked up under the id of the block it
 * should have landed on. The closing test skips parsing and maps hand-built blocks to element
 * kinds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tsr_model/import/markdown.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::import::markdown {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;

// Indent 0 prints no number, so a closed toggle B gives "Closed B" at the top and "Closed/1 B" one
// level in. The space is added even before empty text, hence the expected "Closed " for an empty
// summary.
std::string describe(const Block& b) {
  std::string out;
  switch (b.kind.tag) {
    case BlockKind::Paragraph: out = "P"; break;
    case BlockKind::Heading: out = "H" + std::to_string(b.kind.level); break;
    case BlockKind::Code: out = "Code"; break;
    case BlockKind::ListItem: out = "Item"; break;
    case BlockKind::Toggle: out = b.kind.open ? "Open" : "Closed"; break;
    default: out = "Other"; break;
  }
  if (b.indent > 0) out += "/" + std::to_string(b.indent);
  return out + " " + b.text;
}

// The ids in blocks are the lookup keys for store, so the two only make sense when filled by the
// same calls.
struct Recorded {
  Blocks blocks;
  props::Props store;

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& b : blocks.blocks) out.push_back(describe(b));
    return out;
  }
  // The options directive lines left on each block: "block text: key=value".
  std::vector<std::string> applied() const {
    std::vector<std::string> out;
    for (const auto& b : blocks.blocks) {
      const auto* entries = store.entries(props::Target::element(b.id));
      if (entries == nullptr) continue;
      for (const auto& [key, value] : *entries) {
        // The test inputs use zz keys, so this filter keeps properties under other names out of
        // the expected lists.
        if (key.starts_with("zz")) out.push_back(b.text + ": " + key + "=" + value.display());
      }
    }
    return out;
  }
};

// A body sits one indent below its toggle, and the toggle itself starts from the list level around
// it: under "sub" at indent 1 the toggle gets 2 and its body 3. A closing tag inside a code fence
// is plain code. Input that doesn't qualify as a toggle stays one paragraph holding the raw HTML.
TEST(MarkdownChunks, ReadsTogglesWithIndentedBodies) {
  using V = std::vector<std::string>;
  struct Case { std::string markdown; V want; };
  const Case cases[] = {
      {"before\n\n<details>\n<summary>Sum</summary>\n\nbody *x*\n\n</details>\n\nafter",
       {"P before", "Closed Sum", "P/1 body x", "P after"}},
      {"<details open>\n<summary>S</summary>\nb\n</details>", {"Open S", "P/1 b"}},
      {"<details>\n\n<summary># Head</summary>\n\n- a\n  - b\n</details>", {"Closed Head", "Item/1 a", "Item/2 b"}},
      {"<details>\n<summary></summary>\n</details>", {"Closed "}},
      {"<details>\n<summary>A</summary>\n\n<details>\n<summary>B</summary>\n\ninner\n\n</details>\n\n</details>",
       {"Closed A", "Closed/1 B", "P/2 inner"}},
      {"- item\n  - sub\n\n    <details>\n    <summary>T</summary>\n\n    body\n\n    </details>",
       {"Item item", "Item/1 sub", "Closed/2 T", "P/3 body"}},
      {"<details>\n<summary>S</summary>\n\n```\n</details>\n```\n\n</details>", {"Closed S", "Code/1 </details>"}},
      // Not toggles: other attributes, no summary, text before the summary.
      {"<details class=\"x\">\n<summary>S</summary>\nb\n</details>",
       {"P <details class=\"x\">\n<summary>S</summary>\nb\n</details>\n"}},
      {"<details>\nb\n</details>", {"P <details>\nb\n</details>\n"}},
      {"<details>\n<summary>S</summary>\nb", {"P <details>\n<summary>S</summary>\nb\n"}},
  };
  for (const Case& c : cases) {
    Recorded r;
    r.blocks.parse(c.markdown, r.store);
    EXPECT_EQ(r.lines(), c.want) << c.markdown;
  }
}

// L4 is the first toggle at indent 4; L5 and the core paragraph would be at 5 and 6 but stay at 4.
// Depth is flattened while every block is kept.
TEST(MarkdownChunks, IndentsNeverExceedFour) {
  std::string markdown;
  for (int i = 0; i < 6; ++i) markdown += "<details>\n<summary>L" + std::to_string(i) + "</summary>\n\n";
  markdown += "core\n";
  for (int i = 0; i < 6; ++i) markdown += "\n</details>\n";
  Recorded r;
  r.blocks.parse(markdown, r.store);
  EXPECT_EQ(r.lines(), (std::vector<std::string>{"Closed L0", "Closed/1 L1", "Closed/2 L2", "Closed/3 L3",
                                                 "Closed/4 L4", "Closed/4 L5", "P/4 core"}));
}

// Directives pile up across lines and blank lines until a block follows, and one in the middle of
// a paragraph splits it. With no later block they are dropped without a warning, and one left at
// the end of a toggle's body must not leak out to the block after it. Before a toggle, they go to
// the toggle's own block.
TEST(MarkdownChunks, AppliesDirectiveLinesToTheNextBlock) {
  using V = std::vector<std::string>;
  struct Case { std::string markdown; V want; };
  const Case cases[] = {
      {"::zza: 1, zzb: x\n::zzc: 2\npara\n\nnext", {"para: zza=1", "para: zzb=x", "para: zzc=2"}},
      {"::zza: 1\n\n::zzb: 2\n\n# next", {"next: zza=1", "next: zzb=2"}},
      {"first\n::zza: 1\n[Shape](star)", {"\xEF\xBF\xBC: zza=1"}},
      {"text\n::zza: 1", {}},
      {"<details>\n<summary>S</summary>\n\n:: zza: 1\npara\n\n```\n::zzb: 2\n```\n\n</details>",
       {"para: zza=1"}},
      {"<details>\n<summary>S</summary>\n\nbody\n::zza: 1\n</details>\n\nafter", {}},
      {"::zza: 1\n<details>\n<summary>S</summary>\nb\n</details>", {"S: zza=1"}},
      {"```\n::zza: 1\n```", {}},
  };
  for (const Case& c : cases) {
    Recorded r;
    r.blocks.parse(c.markdown, r.store);
    EXPECT_EQ(r.applied(), c.want) << c.markdown;
    EXPECT_TRUE(r.blocks.warnings.empty()) << c.markdown;
  }
}

// The same key can end up under different names: bullet is read back as bullet_character on a list
// item but stays bullet on a paragraph. Values are typed too, so 2 compares as a number and true
// as a boolean.
TEST(MarkdownChunks, DirectiveKeysResolveInTheScopeOfTheBlocksKind) {
  struct Case { std::string markdown; std::string key; std::optional<props::PropValue> want; };
  const Case cases[] = {
      {"::bullet: x\n- item", "bullet_character", props::PropValue::text("x")},
      {"::bullet: x\npara", "bullet", props::PropValue::text("x")},
      {"::numbers: true\n```\ncode\n```", "numbers", props::PropValue::boolean(true)},
      {"::border_width: 2\n[Shape](star)", "border-width", props::PropValue::number(2)},
  };
  for (const Case& c : cases) {
    Recorded r;
    r.blocks.parse(c.markdown, r.store);
    // Must be an ASSERT, because the next line indexes the first block.
    ASSERT_FALSE(r.blocks.blocks.empty()) << c.markdown;
    EXPECT_EQ(r.store.get(props::Target::element(r.blocks.blocks[0].id), c.key), c.want) << c.markdown;
  }
}

TEST(MarkdownChunks, OptionsChunkKeepsDirectivesWithoutABlock) {
  Recorded r;
  std::vector<std::string> directives = {"zza: 1", "zzb: 2"};
  // Whitespace yields no block, so both pending directives must stay in the caller's vector. The
  // next chunk hands them to its first block, x, and empties the vector.
  r.blocks.parse_options_chunk("  \n", r.store, directives);
  EXPECT_EQ(directives.size(), 2u);
  r.blocks.parse_options_chunk("x\n\n<details>\n<summary>S</summary>\nb\n</details>\n::zzc: 3\ny", r.store,
                               directives);
  EXPECT_TRUE(directives.empty());
  // A directive line after a toggle still splits what follows it.
  EXPECT_EQ(r.applied(), (std::vector<std::string>{"x: zza=1", "x: zzb=2", "y: zzc=3"}));
}

// The six toggles of the indent test must all be recognised, while 40 levels must leave some tags
// as text, so both tests pass only with a kMaxToggleDepth from 6 to 39.
TEST(MarkdownChunks, HostileNestingAndLongRunsStayBounded) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "<details>\n<summary>S</summary>\n\n";
  deep += "core\n";
  for (int i = 0; i < 40; ++i) deep += "\n</details>\n";
  Recorded nested;
  nested.blocks.parse(deep, nested.store);
  const auto toggles = std::ranges::count_if(nested.blocks.blocks, [](const Block& b) {
    return b.kind.tag == BlockKind::Toggle;
  });
  EXPECT_EQ(toggles, static_cast<std::ptrdiff_t>(kMaxToggleDepth));
  EXPECT_TRUE(std::ranges::any_of(nested.blocks.blocks, [](const Block& b) {
    return b.text.find("<details>") != std::string::npos;
  }));

  std::string run;
  // Siblings must not add to the nesting depth: each of the 20,000 toggles yields itself and one
  // body paragraph, 40,000 blocks in all.
  for (int i = 0; i < 20000; ++i) run += "<details>\n<summary>S</summary>\nb\n</details>\n";
  Recorded flat;
  flat.blocks.parse(run, flat.store);
  EXPECT_EQ(flat.blocks.blocks.size(), 40000u);
}

// Blocks and embeds draw on one id sequence: a is 1, the toggle 2, the image block 3, its embed 4
// and b 5.
TEST(MarkdownChunks, IdsRiseThroughNestedBodies) {
  Recorded r;
  r.blocks.parse("a\n<details>\n<summary>S</summary>\n\n![Image](p.png)\n</details>\nb", r.store);
  std::vector<std::uint64_t> ids;
  for (const auto& b : r.blocks.blocks) {
    ids.push_back(b.id);
    for (const auto& e : b.embeds) ids.push_back(e.id);
  }
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

// An embed can override the block's kind, as when a table block holding a chart becomes Chart. An
// inline image does not, so its paragraph stays a Paragraph. Tasks, numbered items and toggles all
// map to List.
TEST(MarkdownChunks, ElementKindFollowsEmbedsThenBlockKind) {
  using deck::ElementKind;
  using tsr_blocks::EmbedKind;
  auto with = [](BlockKind kind, std::optional<EmbedKind> embed) {
    Block b(1, kind, "x");
    if (embed) b.embeds.push_back({2, 0, *embed});
    return b;
  };
  struct Case { Block block; ElementKind want; };
  const Case cases[] = {
      {with(BlockKind::heading(3), std::nullopt), ElementKind::headline(3)},
      {with(BlockKind::Paragraph, std::nullopt), ElementKind::Paragraph},
      {with(BlockKind::Quote, std::nullopt), ElementKind::Quote},
      {with(BlockKind::Code, std::nullopt), ElementKind::Code},
      {with(BlockKind::task(true), std::nullopt), ElementKind::List},
      {with(BlockKind::numbered_list(2), std::nullopt), ElementKind::List},
      {with(BlockKind::toggle(false), std::nullopt), ElementKind::List},
      {with(BlockKind::Image, EmbedKind::Image{"a"}), ElementKind::Image},
      {with(BlockKind::Table, EmbedKind::Table{}), ElementKind::Table},
      {with(BlockKind::Table, EmbedKind::Chart{}), ElementKind::Chart},
      {with(BlockKind::Paragraph, EmbedKind::Media{tsr_blocks::MediaKind::Screen, ""}),
       ElementKind::media_of(tsr_blocks::MediaKind::Screen)},
      {with(BlockKind::Paragraph, EmbedKind::Shape{"star"}), ElementKind::Shape},
      {with(BlockKind::Paragraph, EmbedKind::InlineImage{"a"}), ElementKind::Paragraph},
  };
  for (const Case& c : cases) EXPECT_EQ(element_kind(c.block), c.want) << describe(c.block);
}

}  // namespace
}  // namespace tsr_model::import::markdown
