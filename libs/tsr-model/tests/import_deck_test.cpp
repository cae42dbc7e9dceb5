/*
 * Checks the import of a whole deck from Markdown: slide separators, option lines, notes, folders,
 * 3D scenes, mattes and code steps, and the way back through the exporter. The first tests read
 * small texts and look up blocks by their text, because ids are handed out anew by each import.
 * The round trip tests import, write and import again, then compare both results with ids removed
 * or replaced by positions. The last test feeds in huge, deeply nested or damaged input and
 * expects an ordinary document with few warnings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tsr_model/deck.hpp"
#include "tsr_model/export.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/import.hpp"
#include "test_support/paths.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::import::Imported;
using tsr_model::import::tessarine_markdown;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

std::optional<PropValue> get(const Imported& doc, const Target& target, std::string_view key) {
  return doc.props.get(target, key);
}

std::vector<std::string> texts(const Imported& doc) {
  std::vector<std::string> out;
  for (const Block& block : doc.editor.blocks()) out.push_back(block.text);
  return out;
}

// Finds the first block with exactly this text, so texts looked up in a test should be unique
// within its deck. A miss fails the test and returns 0 rather than stopping, so the checks that
// follow still run.
std::uint64_t block_id(const Imported& doc, std::string_view text) {
  for (const Block& block : doc.editor.blocks()) {
    if (block.text == text) return block.id;
  }
  ADD_FAILURE() << "no block " << text;
  return 0;
}

// Writes the document the way a saved deck is written, notes included; the slide structure is
// derived from the blocks each time.
std::string deck_markdown(const Imported& doc) {
  const auto& blocks = doc.editor.blocks();
  return tsr_model::export_::tessarine_markdown_with_notes(tsr_model::deck::derive(blocks), blocks, doc.props,
                                                           tsr_model::export_::Notes::Yes);
}

// What the round trip must keep: blocks (kinds, texts, spans, embeds, indents)
// and properties, with block ids replaced by positions, group ids by the
// position of their first member and items by their place in their
// collection.
std::string canonical(const Imported& doc) {
  const auto& blocks = doc.editor.blocks();
  std::map<std::uint64_t, std::string> names;
  for (std::size_t i = 0; i < blocks.size(); ++i) names[blocks[i].id] = "b" + std::to_string(i);
  // A group is named after the first block inside it, which holds however
  // the import happened to allocate its id.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto enclosing = tsr_model::groups::ancestors(doc.props, blocks[i].id);
    for (std::size_t depth = 0; depth < enclosing.size(); ++depth) {
      // try_emplace keeps the first name given, so a group shared by several blocks is named after
      // the earliest one and its depth above it. Group 0 levels up from block 4 becomes "g4.0".
      names.try_emplace(enclosing[depth], "g" + std::to_string(i) + "." + std::to_string(depth));
    }
  }
  const auto name_of = [&](std::uint64_t id) {
    const auto it = names.find(id);
    // A reference to an id that is neither a block nor an enclosing group stays visible as "?" and
    // the id, instead of passing as a resolved one.
    return it == names.end() ? "?" + std::to_string(id) : it->second;
  };
  const auto value_text = [&](const std::string& key, const PropValue& value) -> std::string {
    // These two keys hold ids as text. Compared as they stand they would differ between two
    // imports of the same deck.
    if ((key == "group" || key == "mask.element") && value.is_text()) {
      return name_of(std::stoull(std::string(*value.as_str())));
    }
    // The prefix keeps the number 42 apart from the text "42". Numbers avoid display(), whose
    // shown form may be rounded and could hide a loss of precision.
    if (value.is_number()) return "n:" + tsr_model::export_::plain_number(*value.as_f64());
    return (value.is_text() ? "t:" : "b:") + value.display();
  };
  std::vector<std::string> entries;
  for (const Target& t : doc.props.targets()) {
    std::string owner;
    switch (t.kind) {
      case Target::Deck: owner = "deck"; break;
      case Target::Slide: owner = "slide " + name_of(t.id); break;
      case Target::Element: owner = "element " + name_of(t.id); break;
      case Target::Item: {
        // Item ids differ between imports as well, so an item is named by its owner, its
        // collection and its position in that collection.
        const auto items = doc.props.items(t.owner, t.collection);
        const auto at = std::find(items.begin(), items.end(), t.item);
        owner = "item " + std::to_string(t.owner.kind) + " " + name_of(t.owner.id) + " " +
                std::string(tsr_model::props::name(t.collection)) + " #" +
                (at == items.end() ? "?" : std::to_string(at - items.begin()));
        break;
      }
    }
    for (const std::string& key : doc.props.keys(t)) {
      const PropValue value = *doc.props.get(t, key);
      // Orders are compared through the item positions.
      if (key.starts_with('@')) {
        // Only the number of entries is kept, counted as commas plus one: a list of three ids has
        // two commas.
        const std::string list = value.display();
        entries.push_back(owner + " " + key + " has " + std::to_string(std::count(list.begin(), list.end(), ',') + 1));
        continue;
      }
      entries.push_back(owner + " " + key + " = " + value_text(key, value));
    }
  }
  // Sorting makes the result independent of the order in which the store lists its targets and
  // keys.
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const Block& block : blocks) {
    Block copy = block;
    copy.id = 0;
    for (auto& embed : copy.embeds) embed.id = 0;
    // Spans and embeds are only counted here; their contents are compared in full through
    // bare_blocks. This string is there mainly for the properties, which refer to blocks by id.
    out += tsr_model::deck::display_text(copy.text) + " | " + std::to_string(copy.indent) + " | " +
           std::to_string(copy.kind.tag) + " " + std::to_string(copy.spans.size()) + " " +
           std::to_string(copy.embeds.size()) + "\n";
  }
  for (const auto& e : entries) out += e + "\n";
  return out;
}

// The blocks without their ids, which differ between imports.
std::vector<Block> bare_blocks(const Imported& doc) {
  std::vector<Block> out = doc.editor.blocks();
  for (Block& block : out) {
    // Embeds carry ids of their own, which have to go too for the blocks to compare equal.
    block.id = 0;
    for (auto& embed : block.embeds) embed.id = 0;
  }
  return out;
}

TEST(ImportDeck, EmptyTextGivesASeparatorAndAnEmptyParagraph) {
  const Imported doc = tessarine_markdown("");
  // An import supplies the leading separator itself, so the first slide has a block to hang its
  // options on even if the text is empty.
  EXPECT_EQ(texts(doc), (std::vector<std::string>{"---", ""}));
  EXPECT_TRUE(doc.editor.has_leading_separator());
  EXPECT_TRUE(doc.props.targets().empty());
  EXPECT_TRUE(doc.warnings.empty());
}

TEST(ImportDeck, SeparatorLines) {
  struct Case {
    std::string_view text;
    std::vector<std::string> blocks;
  };
  // A line of exactly three hyphens starts a slide even directly below text, where plain Markdown
  // would make that text a heading. Options after "::" are taken off the line, any other trailing
  // text makes it a paragraph, and inside a fence it is code. A byte order mark at the start is
  // dropped.
  const Case cases[] = {
      {"One", {"---", "One"}},
      {"---\nOne", {"---", "---", "One"}},  // a leading separator gives an empty first slide
      {"One\n---\nTwo", {"---", "One", "---", "Two"}},
      {"One\n--- :: layout: two-column\nTwo", {"---", "One", "---", "Two"}},
      {"One\n---- \nTwo", {"---", "One", "Two"}},  // four hyphens: a thematic break, no slide
      {"One\n\n--- more\n\nTwo", {"---", "One", "--- more", "Two"}},
      {"```\n---\n```", {"---", "---"}},
      {"\xEF\xBB\xBFOne", {"---", "One"}},
  };
  for (const auto& c : cases) {
    const Imported doc = tessarine_markdown(c.text);
    EXPECT_EQ(texts(doc), c.blocks) << c.text;
  }
}

TEST(ImportDeck, SlideOptionsAndNotesLandOnTheirSlides) {
  const Imported doc = tessarine_markdown(
      "*** :: layout: two-column\nFirst\n;; note one\n;;  two\n;;\n"
      "--- :: transition: \"(0.60;push;left)\"\nSecond\n");
  const auto& blocks = doc.editor.blocks();
  // Two separators and two paragraphs: the opening "***" line gives its options to the first slide
  // without adding an empty one before it, unlike a leading "---".
  ASSERT_EQ(blocks.size(), 4u);
  const Target first = Target::slide(blocks[0].id);
  const Target second = Target::slide(blocks[2].id);
  EXPECT_EQ(get(doc, first, "layout"), PropValue::text("two-column"));
  // One space after ";;" is removed and further ones are kept, so the second line begins with a
  // blank. The bare ";;" adds an empty last line.
  EXPECT_EQ(get(doc, first, "notes"), PropValue::text("note one\n two\n"));
  // The bundled value in brackets is split into separate properties: duration 0.6, the kind "push"
  // and the direction "left".
  EXPECT_EQ(get(doc, second, "transition"), PropValue::text("push"));
  EXPECT_EQ(get(doc, second, "transition.duration"), PropValue::number(0.6));
  EXPECT_EQ(get(doc, second, "transition.direction"), PropValue::text("left"));
  EXPECT_FALSE(get(doc, Target::slide(0), "layout"));
  EXPECT_TRUE(doc.warnings.empty());
}

TEST(ImportDeck, ElementOptionLines) {
  const Imported doc = tessarine_markdown(
      ":: opacity: 0.5\n;; a note between\nPara\n\n"
      ":: opacity: 0.25\n:: rotation: 10\nOther\n\n"
      ":: language: c\n:: step-1: final\n```\nx\n```\n");
  // Option lines wait for the next element. A note in between does not use them up, and several
  // lines in a row add to the same element.
  EXPECT_EQ(get(doc, Target::element(block_id(doc, "Para")), "opacity"), PropValue::number(0.5));
  const Target other = Target::element(block_id(doc, "Other"));
  EXPECT_EQ(get(doc, other, "opacity"), PropValue::number(0.25));
  EXPECT_EQ(get(doc, other, "rotation"), PropValue::number(10));
  EXPECT_EQ(get(doc, Target::element(block_id(doc, "x")), "language"), PropValue::text("c"));
  // The message is built only when the check fails, so front() is reached only when there is a
  // warning to show.
  EXPECT_TRUE(doc.warnings.empty()) << doc.warnings.front();
}

TEST(ImportDeck, Warnings) {
  struct Case {
    std::string_view text;
    std::vector<std::string> want;
  };
  // Options that meet a separator or the end of the text have no element to go to. A matte number
  // is refused if no element has it or if two do. In the circular case A may use 2, and the
  // warning names 1 because B's reference is the one that would close the loop.
  const Case cases[] = {
      {"One\n:: opacity: 0.5\n---\nTwo", {"Element options without an element were skipped"}},
      {"One\n:: opacity: 0.5", {"Element options without an element were skipped"}},
      {":: mask: element, mask-element: 3\nOne", {"Element matte 3 is missing, ambiguous or circular"}},
      {":: element-id: 3\nA\n\n:: element-id: 3\nB\n\n:: mask: element, mask-element: 3\nC",
       {"Element matte 3 is missing, ambiguous or circular"}},
      {":: element-id: 1, mask: element, mask-element: 2\nA\n\n:: element-id: 2, mask: element, mask-element: 1\nB",
       {"Element matte 1 is missing, ambiguous or circular"}},
      {"<details>\n<summary>S</summary>\n\n:: nonsense\nIn\n\n</details>", {}},  // quiet inside toggles
      {";; layer-folder 12 :: layer-name: x\nOne", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tessarine_markdown(c.text).warnings, c.want) << c.text;
}

TEST(ImportDeck, MattesResolveWithinTheirSlide) {
  const Imported doc = tessarine_markdown(
      ":: mask: element, mask-element: 7\nUser\n\n:: element-id: 7\nMatte\n---\n"
      ":: mask: element, mask-element: 7\nOrphan\n");
  const Target user = Target::element(block_id(doc, "User"));
  // The user comes before its matte in the text, so references can be resolved only once the
  // elements of the slide are known. The number 7 is replaced by the block id, stored as text.
  EXPECT_EQ(get(doc, user, "mask.element"), PropValue::text(std::to_string(block_id(doc, "Matte"))));
  EXPECT_EQ(get(doc, user, "mask"), PropValue::text("element"));
  // Element id 7 exists on the first slide only. The whole mask is dropped here, as a mask of kind
  // "element" is of no use without its matte.
  EXPECT_FALSE(get(doc, Target::element(block_id(doc, "Orphan")), "mask"));
  EXPECT_EQ(doc.warnings, (std::vector<std::string>{"Element matte 7 is missing, ambiguous or circular"}));
}

TEST(ImportDeck, FoldersAndScenes) {
  const std::string folder = std::to_string(tsr_model::groups::kGroupBit + 1001);
  const std::string inner = std::to_string(tsr_model::groups::kGroupBit + 1002);
  const Imported doc = tessarine_markdown(
      ";; layer-folder " + folder + " :: layer-name: Outer\n" +
      ";; layer-folder " + inner + " :: layer-name: Inner, group: \"" + folder + "\"\n" +
      ":: group: \"" + inner + "\"\nIn folder\n\n" +
      ":: scene-3d: room, scene-3d-yaw: 30\nA\n\n:: scene-3d: room\nB\n---\n:: scene-3d: room\nC\n");
  const auto& store = doc.props;
  const auto in_folder = tsr_model::groups::group_of(store, block_id(doc, "In folder"));
  // The paragraph names the inner folder and that one names the outer, so the nesting must survive
  // although both ids are replaced during import.
  ASSERT_TRUE(in_folder && tsr_model::groups::is_group(*in_folder));
  EXPECT_NE(std::to_string(*in_folder), inner);  // every import gets fresh group ids
  EXPECT_EQ(store.get(Target::element(*in_folder), "layer-name"), PropValue::text("Inner"));
  const auto outer = tsr_model::groups::group_of(store, *in_folder);
  ASSERT_TRUE(outer);
  EXPECT_EQ(store.get(Target::element(*outer), "layer-name"), PropValue::text("Outer"));
  const auto a = tsr_model::groups::group_of(store, block_id(doc, "A"));
  const auto b = tsr_model::groups::group_of(store, block_id(doc, "B"));
  const auto c = tsr_model::groups::group_of(store, block_id(doc, "C"));
  ASSERT_TRUE(a && b && c);
  // Elements that name the same scene on one slide are put into one group, which carries the name
  // and the settings.
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);  // the same name on another slide is another scene
  EXPECT_EQ(store.get(Target::element(*a), "scene-3d.name"), PropValue::text("room"));
  EXPECT_EQ(store.get(Target::element(*a), "scene-3d.enabled"), PropValue::boolean(true));
  EXPECT_EQ(store.get(Target::element(*a), "scene-3d.yaw"), PropValue::number(30));
  // The yaw was written on A but belongs to the scene, so it must move to the group and not remain
  // on the element as well.
  EXPECT_FALSE(store.get(Target::element(block_id(doc, "A")), "scene-3d.yaw"));
  // A small number is not a group id: the line is a note.
  const Imported note = tessarine_markdown(";; layer-folder 12 :: x: 1\nOne");
  EXPECT_EQ(note.props.get(Target::slide(note.editor.blocks()[0].id), "notes"),
            PropValue::text("layer-folder 12 :: x: 1"));
}

TEST(ImportDeck, DialectLinesInsideCodeAndTogglesAreContent) {
  const Imported doc = tessarine_markdown("```\n---\n:: a: 1\n;; n\n```\n\n<details>\n<summary>S</summary>\n\n;; kept\n\n</details>\n");
  // The separator, note and option lines inside the fence stay part of the code, and the note line
  // inside the toggle becomes an ordinary paragraph.
  EXPECT_EQ(doc.editor.blocks().size(), 4u);  // separator, code, toggle, its body
  EXPECT_EQ(doc.editor.blocks()[1].text, "---\n:: a: 1\n;; n");
  EXPECT_EQ(doc.editor.blocks()[3].text, ";; kept");
  EXPECT_TRUE(doc.props.targets().empty());  // no notes, no options
}

// A deck with every block kind, options, notes, tables and code steps.
constexpr std::string_view kRichDeck =
    ";; deck defaults and theme (spike keys): theme-name: clear, element-font: \"Fira Sans\", foo.bar: 1, "
    "look-motion-blur: 0.5, look-fog-density: 20\n\n"
    "*** :: transition: \"(0.60;fade)\", unknown.dotted-key: x\n\n"
    "# Rich deck\n\n"
    ":: animate-in: \"(0.125;fade)\", emphasis-1: \"pulse(scale=1.2;origin=\\\"top left\\\")\", opacity: 0.333\n"
    "Text with **bold**, *italic*, `code`, ~~strike~~ and a [link](https://example.com).\n\n"
    ";; first notes\n;;\n;; end\n\n"
    "--- :: transition: \"(0.80;push;left)\", layout: two-column\n\n"
    "## Lists\n\n"
    "- one\n- two\n\n1. first\n2. second\n\n- [x] done\n- [ ] open\n\n"
    "> quoted\n\n"
    ":: opacity: 0.9, effect-1: \"glow(radius=12)\", effect-2: \"gaussian_blur(radius=3) off\"\n"
    "| a | b |\n| --- | --- |\n| 1 | 2 |\n\n"
    "---\n\n"
    "<details open>\n<summary>More</summary>\n\n:: opacity: 0.5\nInside\n\n</details>\n\n"
    ";; layer-folder 4611686018427387905 :: layer-name: Back\n\n"
    ":: group: \"4611686018427387905\", element-id: 1\nMatte\n\n"
    ":: mask: element, mask-element: 1\nMasked\n\n"
    ":: scene-3d: stage, scene-3d-yaw: 20\nScene one\n\n"
    ":: scene-3d: stage\nScene two\n\n"
    ";; layer-folder 4611686018427387906 :: mask: element, mask-element: 2\n\n"
    ":: group: \"4611686018427387906\"\nMasked folder member\n\n"
    ":: element-id: 2\nFolder matte\n\n"
    "---\n\n"
    ":: code-steps\n```rust step=start\nfn main() {}\n```\n\n```rust step=done\nfn main() {\n    go();\n}\n```\n"
    ":: mark: highlight /go/ @done\n\n"
    ":: language: \"objective c\"\n```\nplain\n```\n";

// The rich deck's import holds what it was written with, so that a round trip
// that loses something on both passes still fails.
TEST(ImportDeck, RichDeckKeepsItsOptions) {
  const Imported doc = tessarine_markdown(kRichDeck);
  ASSERT_TRUE(doc.warnings.empty()) << doc.warnings.front();
  const auto element = [&](std::string_view text) { return Target::element(block_id(doc, text)); };
  // Options inside a toggle's body still reach the element below them.
  EXPECT_EQ(get(doc, element("Inside"), "opacity"), PropValue::number(0.5));
  EXPECT_EQ(get(doc, element("Masked"), "mask.element"), PropValue::text(std::to_string(block_id(doc, "Matte"))));
  const auto folder = tsr_model::groups::group_of(doc.props, block_id(doc, "Masked folder member"));
  ASSERT_TRUE(folder);
  // Here the folder itself is masked, and its matte stands further down the slide, outside the
  // folder.
  EXPECT_EQ(get(doc, Target::element(*folder), "mask.element"),
            PropValue::text(std::to_string(block_id(doc, "Folder matte"))));
  EXPECT_EQ(get(doc, Target::deck(), "foo.bar"), PropValue::number(1));
  // Hyphens are not simply turned into dots: the blur key keeps its second hyphen while the fog
  // key gets a dot in its place. A key such as foo.bar is stored as it was written.
  EXPECT_EQ(get(doc, Target::deck(), "look.motion-blur"), PropValue::number(0.5));
  EXPECT_EQ(get(doc, Target::deck(), "look.fog.density"), PropValue::number(20));
  const auto first = doc.editor.blocks()[0].id;
  EXPECT_EQ(get(doc, Target::slide(first), "unknown.dotted-key"), PropValue::text("x"));
  EXPECT_EQ(get(doc, Target::slide(first), "notes"), PropValue::text("first notes\n\nend"));
  const auto scene = tsr_model::groups::group_of(doc.props, block_id(doc, "Scene one"));
  ASSERT_TRUE(scene);
  EXPECT_EQ(get(doc, Target::element(*scene), "scene-3d.yaw"), PropValue::number(20));
  // The block holds the code of the last fence, so that is the text to look it up by. The earlier
  // fence is the single stored version, and the change between them the single step.
  const auto code = tsr_model::props::Owner::element(block_id(doc, "fn main() {\n    go();\n}"));
  EXPECT_EQ(doc.props.items(code, tsr_model::props::Collection::CodeVersions).size(), 1u);
  EXPECT_EQ(doc.props.items(code, tsr_model::props::Collection::Walkthrough).size(), 1u);
  EXPECT_EQ(doc.props.items(code, tsr_model::props::Collection::CodeMarks).size(), 1u);
  // Block text carries no Markdown signs; bold and the other styles are kept as spans beside it.
  const auto text = tsr_model::props::Owner::element(
      block_id(doc, "Text with bold, italic, code, strike and a link."));
  EXPECT_EQ(doc.props.items(text, tsr_model::props::Collection::Emphasis).size(), 1u);
}

// Every block kind, inline style and embed kind as blocks, behind a
// leading separator, ids 1, 2, 3, ... as an import would give them.
std::vector<Block> every_kind() {
  std::vector<Block> out;
  std::uint64_t id = 0;
  // The reference points into the vector and is valid only until the next add, which may move the
  // blocks. Finish a block, spans and embeds included, before adding another.
  const auto add = [&](BlockKind kind, std::string text, std::uint8_t indent = 0) -> Block& {
    Block block(++id, kind, std::move(text));
    block.indent = indent;
    out.push_back(std::move(block));
    return out.back();
  };
  const auto embed = [&](Block& block, std::size_t offset, tsr_blocks::EmbedKind kind) {
    // Embeds draw from the same counter as blocks, so an embed's id follows that of the block it
    // sits in.
    block.embeds.push_back({++id, offset, std::move(kind)});
  };
  const std::string object(tsr_blocks::kPlaceholder);
  add(BlockKind::Paragraph, "---");
  add(BlockKind::heading(1), "Heading one");
  Block& styled = add(BlockKind::Paragraph, "bold italic under strike code link red wash big");
  using tsr_blocks::Style;
  // Ranges are offsets into the text with the end excluded: "bold" is 0 to 4 and "italic" starts
  // at 5, after the space. Changing the sentence means changing these numbers.
  styled.spans = {{{0, 4}, Style::Bold},
                  {{5, 11}, Style::Italic},
                  {{12, 17}, Style::Underline},
                  {{18, 24}, Style::Strikethrough},
                  {{25, 29}, Style::Code},
                  {{30, 34}, Style::link("https://example.com/a")},
                  {{35, 38}, Style::foreground(*tsr_blocks::InlineColor::from_hex("#ff0000"))},
                  {{39, 43}, Style::background(*tsr_blocks::InlineColor::from_hex("#00ff00"))},
                  {{44, 47}, Style::font_size(150)}};
  add(BlockKind::heading(3), "Heading three");
  add(BlockKind::Quote, "A quote\nover two lines");
  add(BlockKind::Code, "int main() {\n  return 0;\n}");
  add(BlockKind::Paragraph, "---");
  add(BlockKind::ListItem, "bullet");
  add(BlockKind::ListItem, "nested bullet", 1);
  add(BlockKind::numbered_list(3, tsr_blocks::structure::Numbering::Alphabetic), "lettered");
  add(BlockKind::numbered_list(3, tsr_blocks::structure::Numbering::Alphabetic), "next letter");
  add(BlockKind::Paragraph, "between");
  add(BlockKind::task(true), "done");
  add(BlockKind::task(false), "open");
  add(BlockKind::Paragraph, "---");
  add(BlockKind::toggle(false), "Closed toggle");
  add(BlockKind::Paragraph, "inside", 1);
  embed(add(BlockKind::Image, object), 0, tsr_blocks::EmbedKind::Image{"pictures/cat.png"});
  Block& table = add(BlockKind::Table, object);
  tsr_blocks::EmbedKind::Table rows{{{"a", "b", "c"}, {"1", "2", "3"}, {"4", "5", "6"}}, {}};
  // The merge is made inside the check, so this line is part of building the table and not just a
  // test of it.
  EXPECT_TRUE(rows.formatting.set_merges(rows.rows, {{2, 1, 1, 2}}));
  embed(table, 0, rows);
  add(BlockKind::Paragraph, "---");
  embed(add(BlockKind::Paragraph, object), 0, tsr_blocks::EmbedKind::Media{tsr_blocks::MediaKind::Video, "clip.mp4"});
  embed(add(BlockKind::Paragraph, object), 0, tsr_blocks::EmbedKind::Shape{"star"});
  embed(add(BlockKind::Table, object), 0, tsr_blocks::EmbedKind::Chart{{{"", "A"}, {"x", "1"}}});
  Block& inline_picture = add(BlockKind::Paragraph, "see " + object + " here");
  // The placeholder follows the four characters of "see ", hence offset 4.
  embed(inline_picture, 4, tsr_blocks::EmbedKind::InlineImage{"icon.png"});
  return out;
}

TEST(ImportDeck, EveryBlockKindComesBack) {
  const std::vector<Block> blocks = every_kind();
  // The store is empty, so whatever comes back must have been carried by the Markdown of the
  // blocks alone.
  const tsr_model::props::Props store;
  const std::string text = tsr_model::export_::tessarine_markdown_with_notes(
      tsr_model::deck::derive(blocks), blocks, store, tsr_model::export_::Notes::Yes);
  const Imported doc = tessarine_markdown(text);
  EXPECT_TRUE(doc.warnings.empty());
  std::vector<Block> want = blocks;
  for (Block& block : want) {
    block.id = 0;
    for (auto& e : block.embeds) e.id = 0;
  }
  const std::vector<Block> got = bare_blocks(doc);
  // Stops here if the counts differ, because the loop below reads both lists at the same index.
  ASSERT_EQ(got.size(), want.size()) << text;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], want[i]) << i << ": " << want[i].text << " kind " << int(got[i].kind.tag) << " start "
                               << got[i].kind.start << "\n" << text;
  }
}

TEST(ImportDeck, GoldenRoundTrip) {
  struct Case {
    std::string_view name;
    std::string text;
  };
  // Besides the full decks, each small case pins one value that a careless writer would change:
  // 0.125 cut to two decimals, a dotted key rewritten, or the text "42" turned into a number.
  std::vector<Case> cases = {
      {"rich deck", std::string(kRichDeck)},
      {"a duration two decimals cannot hold", "::animate-in: \"(0.125;fade)\"\nA\n"},
      {"a key outside the tables keeps its dots", ":: foo.bar: 2\nA\n"},
      {"a look key with a hyphen", ";; deck defaults and theme (spike keys): look-motion-blur: 0.5\n\nA\n"},
      {"a text that reads as a number", ":: my-label: \"42\", my-flag: \"true\"\nA\n"},
      {"a number the shown form rounds", ":: opacity: 0.125\nA\n"},
  };
  {
    const std::vector<Block> blocks = every_kind();
    const tsr_model::props::Props store;
    // Uses exported text as the input, so the importer also meets the writer's own way of putting
    // each kind.
    cases.push_back({"every block kind", tsr_model::export_::tessarine_markdown_with_notes(
                                             tsr_model::deck::derive(blocks), blocks, store,
                                             tsr_model::export_::Notes::Yes)});
  }
  {
    // Read in binary so that line ends reach the importer as they are in the file. A missing file
    // ends the test at once, since an empty text would pass without testing anything.
    std::ifstream in(std::string(TSR_SOURCE_DIR) + "/examples/tour.md", std::ios::binary);
    ASSERT_TRUE(in) << "examples/tour.md";
    cases.push_back({"the shipped example", std::string(std::istreambuf_iterator<char>(in), {})});
  }
  for (const auto& c : cases) {
    const Imported first = tessarine_markdown(c.text);
    EXPECT_TRUE(first.warnings.empty()) << c.name << ": " << (first.warnings.empty() ? "" : first.warnings[0]);
    // The two imports are compared, not the two texts, so the writer is free to lay out the deck
    // differently from its source.
    const std::string written = deck_markdown(first);
    const Imported second = tessarine_markdown(written);
    EXPECT_TRUE(second.warnings.empty()) << c.name;
    // Blocks are compared directly and properties through canonical, because properties hold ids
    // that differ between the two imports.
    EXPECT_EQ(bare_blocks(first), bare_blocks(second)) << c.name << "\n" << written;
    EXPECT_EQ(canonical(first), canonical(second)) << c.name << "\n" << written;
  }
}

// The time these take beside plain text is bench/markdown's hostile_bench.
TEST(ImportDeck, HostileInputIsBoundedAndQuiet) {
  struct Case {
    std::string_view name;
    std::string text;
    std::size_t warnings;
  };
  // This table has 400 columns but no body rows, so it shows that width alone is enough for a
  // warning.
  std::string wide_table = "|";
  for (int i = 0; i < 400; ++i) wide_table += " c |";
  wide_table += "\n|";
  for (int i = 0; i < 400; ++i) wide_table += " --- |";
  wide_table += "\n";
  std::string long_table = "| a | b |\n| --- | --- |\n";
  for (int i = 0; i < 60000; ++i) long_table += "| x | y |\n";  // above the cell limit
  // The toggles are all opened before the first is closed, which gives 2000 levels of nesting.
  // Code that recurses once per level has to cope with that depth.
  std::string toggles;
  for (int i = 0; i < 2000; ++i) toggles += "<details>\n<summary>s</summary>\n\n";
  for (int i = 0; i < 2000; ++i) toggles += "</details>\n\n";
  // The last column is the exact number of warnings. An oversized table gives one warning, not one
  // per row or cell, and damaged text gives none. The case with NUL bytes passes its length of 14,
  // as the string would otherwise end at the first of them.
  const Case cases[] = {
      {"deep quotes", std::string(50000, '>') + " x\n", 0},
      {"deep lists", [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
         return s;
       }(), 0},
      {"deep emphasis", std::string(20000, '*') + "x" + std::string(20000, '*'), 0},
      {"deep toggles", toggles, 0},
      {"a wide table", wide_table, 1},
      {"a long table", long_table, 1},
      {"many small tables", [] {
         std::string s;
         for (int i = 0; i < 3000; ++i) s += "| a | b |\n| --- | --- |\n| 1 | 2 |\n\n";
         return s;
       }(), 0},
      {"invalid UTF-8", "caf\xC3\n\xFF\xFE :: x\n---\n\x80", 0},
      {"NUL bytes", std::string("a\0b\n:: x\0: 1\n\0", 14), 0},
      {"a 5 MB line", std::string(5 << 20, 'a'), 0},
      {"a 5 MB option line", ":: " + std::string(5 << 20, ',') + "\nA", 0},
      {"many separators", [] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "---\n";
         return s;
       }(), 0},
  };
  for (const auto& c : cases) {
    const Imported doc = tessarine_markdown(c.text);
    EXPECT_EQ(doc.warnings.size(), c.warnings) << c.name << ": " << (doc.warnings.empty() ? "" : doc.warnings[0]);
    // Even when content is cut, the leading separator and at least one further block must be
    // there.
    EXPECT_GE(doc.editor.blocks().size(), 2u) << c.name;
    // What comes out can be written and read again.
    EXPECT_FALSE(deck_markdown(doc).empty()) << c.name;
  }
}

}  // namespace
