#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tsr_model/effects.hpp"
#include "tsr_model/export.hpp"
#include "tsr_model/groups.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
namespace ex = tsr_model::export_;

Block block(std::uint64_t id, BlockKind kind, std::string text, std::uint8_t indent = 0) {
  Block b(id, kind, std::move(text));
  b.indent = indent;
  return b;
}

Block separator(std::uint64_t id) { return block(id, BlockKind::Paragraph, "---"); }

struct Doc {
  std::vector<Block> blocks;
  Props store;
  tsr_model::deck::Deck deck() const { return tsr_model::deck::derive(blocks); }
  std::string deck_markdown(ex::Notes notes = ex::Notes::Yes) const {
    return ex::tessarine_markdown_with_notes(deck(), blocks, store, notes);
  }
};

// Two slides: a heading and a paragraph, then a code block.
Doc two_slides() {
  Doc doc;
  doc.blocks = {separator(1), block(2, BlockKind::heading(1), "Title"), block(3, BlockKind::Paragraph, "Body"),
                separator(4), block(5, BlockKind::Code, "let x = 1;")};
  return doc;
}

TEST(ExportQuote, QuotesOnlyWhatTheOptionReaderWouldSplit) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {"fade", "fade"},
      {"24px", "24px"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"#000000", "\"#000000\""},
      {"(0.60;push)", "\"(0.60;push)\""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there", "\"tab\\there\""},
      {std::string_view("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x7f", "\"\x7f\""},
      {"no\xc2\xa0" "break", "\"no\xc2\xa0" "break\""},  // U+00A0 is white space
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ex::quote(c.text), c.want) << c.text;
}

TEST(ExportNotes, TrimsTrailingSpaceOfEachLine) {
  EXPECT_EQ(ex::notes("Hello\n\n  two  \r\nend"),
            (std::vector<std::string>{";; Hello", ";;", ";;   two", ";; end"}));
}

TEST(ExportNumbers, DurationsKeepTwoDecimalsUnlessThatLosesTheValue) {
  struct Case {
    double value;
    std::string_view want;
  };
  const Case cases[] = {{0.6, "0.60"}, {1, "1.00"}, {0.25, "0.25"}, {0.125, "0.125"}, {1.0 / 3, "0.3333333333333333"},
                        {-2.5, "-2.50"}};
  for (const auto& c : cases) EXPECT_EQ(ex::duration_text(c.value), c.want) << c.value;
  EXPECT_EQ(ex::plain_number(1e21), "1000000000000000000000");
  EXPECT_EQ(ex::plain_number(1.5e-7), "0.00000015");
  EXPECT_EQ(ex::plain_number(3), "3");
}

TEST(ExportDeck, PlainDeckIsBlockMarkdownWithSeparators) {
  const Doc doc = two_slides();
  EXPECT_EQ(doc.deck_markdown(), "# Title\n\nBody\n\n---\n\n```\nlet x = 1;\n```\n");
}

TEST(ExportDeck, SlideAndDeckOptions) {
  Doc doc = two_slides();
  doc.store.set(Target::slide(1), "transition", PropValue::text("push"));
  doc.store.set(Target::slide(1), "transition.direction", PropValue::text("left"));
  doc.store.set(Target::slide(4), "transition", PropValue::text("fade"));
  doc.store.set(Target::slide(4), "transition.duration", PropValue::number(1));
  doc.store.set(Target::slide(4), "layout", PropValue::text("two-column"));
  doc.store.set(Target::deck(), "theme.name", PropValue::text("studio"));
  EXPECT_EQ(doc.deck_markdown(),
            ";; deck defaults and theme (spike keys): theme-name: studio\n\n"
            "*** :: transition: \"(0.60;push;left)\"\n\n# Title\n\nBody\n"
            "\n--- :: transition: \"(1.00;fade)\", layout: two-column\n\n```\nlet x = 1;\n```\n");
}

TEST(ExportOptions, FieldsOfOneTarget) {
  struct Case {
    std::string_view name;
    std::vector<std::pair<std::string, PropValue>> values;
    std::string_view want;
  };
  const Case cases[] = {
      {"a colour is quoted, dots become hyphens",
       {{"shadow.color", PropValue::text("#112233")}},
       "shadow-color: \"#112233\""},
      {"a number is bare", {{"opacity", PropValue::number(0.5)}}, "opacity: 0.5"},
      {"a key the option reader does not know keeps its dots", {{"foo.bar-baz", PropValue::number(1)}},
       "foo.bar-baz: 1"},
      {"a family key", {{"crop.left", PropValue::number(10)}}, "crop-left: 10"},
      {"a number two decimals cannot hold", {{"opacity", PropValue::number(0.125)}}, "opacity: 0.125"},
      {"an empty text", {{"layer-name", PropValue::text("")}}, "layer-name: \"\""},
      {"a text that reads as a number stays a text", {{"layer-name", PropValue::text("42")}}, "layer-name: \"42\""},
      {"a boolean", {{"make-3d.enabled", PropValue::boolean(true)}}, "make-3d-enabled: true"},
      {"order lists are left out", {{"@emphasis", PropValue::text("16")}}, ""},
      {"an origin effect keeps its direction out of the shorthand",
       {{"animate-in", PropValue::text("zoom")},
        {"animate-in.duration", PropValue::number(0.5)},
        {"animate-in.origin", PropValue::text("top")}},
       "animate-in: \"(0.50;zoom)\", animate-in-origin: top"},
      {"a direction for an effect that takes one",
       {{"animate-out", PropValue::text("wipe")}, {"animate-out.direction", PropValue::text("up")}},
       "animate-out: \"(0.40;wipe;up)\""},
      {"emphasis default duration", {{"emphasis", PropValue::text("pulse")}}, "emphasis: \"(0.80;pulse)\""},
  };
  for (const auto& c : cases) {
    Props store;
    for (const auto& [key, value] : c.values) store.set(Target::element(7), key, value);
    EXPECT_EQ(ex::options(store, Target::element(7), ex::element_animation_keys(), {}), c.want) << c.name;
  }
}

TEST(ExportOptions, EffectsShadowDefaultAndEmphasis) {
  Props store;
  const auto owner = tsr_model::props::Owner::element(9);
  const Target target = Target::element(9);
  // The built-in shadow listed without any shadow property of its own.
  store.set_items(owner, tsr_model::props::Collection::Effects, {tsr_model::effects::kShadow});
  const auto glow = tsr_model::effects::add(store, owner, "glow");
  const auto blur = tsr_model::effects::add(store, owner, "gaussian_blur");
  ASSERT_TRUE(glow && blur);
  const auto glow_item = Target::item_of(owner, tsr_model::props::Collection::Effects, *glow);
  store.set(glow_item, "radius", PropValue::number(12));
  store.set(glow_item, "color", PropValue::text("#ff0000"));
  tsr_model::effects::set_enabled(store, owner, *blur, false);
  const auto pulse = store.insert_item(owner, tsr_model::props::Collection::Emphasis, 99,
                                       {{"type", PropValue::text("pulse")}, {"scale", PropValue::number(1.25)},
                                        {"origin", PropValue::text("top left")}});
  ASSERT_TRUE(pulse);
  store.insert_item(owner, tsr_model::props::Collection::Emphasis, 99, {{"type", PropValue::text("off")}});
  const std::string got = ex::options(store, target, ex::element_animation_keys(), {});
  EXPECT_NE(got.find("shadow-color: \"#000000\""), std::string::npos) << got;
  EXPECT_NE(got.find("effect-1: \"glow(color=#ff0000;radius=12)\""), std::string::npos) << got;
  EXPECT_NE(got.find("effect-2: \"gaussian_blur() off\""), std::string::npos) << got;
  EXPECT_NE(got.find("emphasis-1: \"pulse(origin=\\\"top left\\\";scale=1.25)\""), std::string::npos) << got;
  EXPECT_EQ(got.find("emphasis-2"), std::string::npos) << got;
  // A shadow colour anywhere, the deck's element default included, replaces the bare field.
  store.set(Target::deck(), "element.shadow.blur", PropValue::number(4));
  EXPECT_EQ(ex::options(store, target, {}, {}).find("#000000"), std::string::npos);
}

TEST(ExportDeck, CodeLanguageGoesIntoTheFenceWhenItCan) {
  struct Case {
    std::string_view language, want;
  };
  const Case cases[] = {
      {"c++", "```c++\nlet x = 1;\n```"},
      {"objective c", ":: language: \"objective c\"\n```\nlet x = 1;\n```"},
  };
  for (const auto& c : cases) {
    Doc doc = two_slides();
    doc.store.set(Target::element(5), "language", PropValue::text(std::string(c.language)));
    const auto deck = doc.deck();
    EXPECT_EQ(ex::slide_text(deck.slides[1], doc.blocks, doc.store), c.want) << c.language;
  }
}

TEST(ExportDeck, LayerFoldersScenesAndMattes) {
  Doc doc;
  doc.blocks = {separator(1), block(2, BlockKind::Paragraph, "One"), block(3, BlockKind::Paragraph, "Two"),
                block(4, BlockKind::Paragraph, "Three")};
  const std::uint64_t folder = tsr_model::groups::kGroupBit + 5;
  const std::uint64_t scene = tsr_model::groups::kGroupBit + 6;
  tsr_model::groups::set_parent(doc.store, 2, folder);
  doc.store.set(Target::element(folder), "layer-name", PropValue::text("Back"));
  tsr_model::groups::set_parent(doc.store, 3, scene);
  tsr_model::groups::set_parent(doc.store, 4, scene);
  doc.store.set(Target::element(scene), "scene-3d.name", PropValue::text("room"));
  doc.store.set(Target::element(scene), "scene-3d.enabled", PropValue::boolean(true));
  doc.store.set(Target::element(scene), "scene-3d.yaw", PropValue::number(30));
  doc.store.set(Target::element(4), "mask", PropValue::text("element"));
  doc.store.set(Target::element(4), "mask.element", PropValue::text("2"));
  const auto deck = doc.deck();
  const std::string f = std::to_string(folder);
  EXPECT_EQ(ex::slide_text(deck.slides[0], doc.blocks, doc.store),
            ";; layer-folder " + f + " :: layer-name: Back\n\n"
            ":: group: \"" + f + "\", element-id: 2\nOne\n\n"
            ":: scene-3d: room, scene-3d-yaw: 30\nTwo\n\n"
            ":: scene-3d: room, mask: element, mask-element: \"2\"\nThree");
}

TEST(ExportDeck, ToggleWithItsChildren) {
  Doc doc;
  doc.blocks = {separator(1), block(2, BlockKind::toggle(true), "More"), block(3, BlockKind::Paragraph, "Inside", 1),
                block(4, BlockKind::Paragraph, "After")};
  doc.store.set(Target::element(3), "opacity", PropValue::number(0.5));
  const auto deck = doc.deck();
  EXPECT_EQ(ex::slide_text(deck.slides[0], doc.blocks, doc.store),
            "<details open>\n<summary>More</summary>\n\n:: opacity: 0.5\nInside\n\n</details>\n\nAfter");
}

TEST(ExportCommon, SlidesNotesAndSeparators) {
  Doc doc = two_slides();
  doc.store.set(Target::slide(1), "notes", PropValue::text("Hello\n\n  two  "));
  doc.store.set(Target::slide(4), "notes", PropValue::text("  "));
  doc.store.set(Target::slide(4), "transition", PropValue::text("fade"));
  const auto deck = doc.deck();
  EXPECT_EQ(ex::github_markdown(deck, doc.blocks, doc.store, ex::Notes::Yes, ex::Separators::Yes),
            "# Title\n\nBody\n\n> **Speaker notes**\n>\n> Hello\n> \n>   two  \n\n---\n\n```\nlet x = 1;\n```\n");
  EXPECT_EQ(ex::github_markdown(deck, doc.blocks, doc.store, ex::Notes::No, ex::Separators::No),
            "# Title\n\nBody\n\n```\nlet x = 1;\n```\n");
  EXPECT_EQ(doc.deck_markdown(ex::Notes::Yes),
            "# Title\n\nBody\n\n;; Hello\n;;\n;;   two\n\n--- :: transition: \"(0.60;fade)\"\n\n```\nlet x = 1;\n```\n");
}

}  // namespace
