/*
 * Checks the ornament layers that a named theme design adds to a slide, and the helpers that build
 * them. Some tests make a deck from Markdown with the ornament fixture, set theme properties on
 * it, ask for the layers of one design on slide 0 and inspect the layer found by name. Others call
 * the theme_art functions directly with hand-made layers, blocks or a render slide, so a failure
 * points at one helper. Properties have to be set before the layers are asked for, because the
 * design reads them while it draws.
 */
#include "tsr_deck/theme_art.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "ornament_fixture.hpp"
#include "tsr_deck/maps.hpp"

namespace tsr_deck {
namespace {

using namespace ornament_test;
using deck_model::Layer;
using deck_model::LayerId;

TEST(ThemeArt, OnlyTheExactNamesOfDesignsDraw) {
  struct Case {
    std::string_view name;
    bool draws;
  };
  const Case cases[] = {{"", false},      {"confetti", false}, {"Folio", false},  {"folio", true},
                        {"datum", true},  {"trace", true},     {"offset", true},  {"nocturne", true},
                        {"selvedge", true}, {"oblique", true}, {"splice", true}, {"iris", true}, {"halfspace", true},
                        // Counterform skips a slide without laid-out frames (none here).
                        {"counterform", false}};
  Deck deck(deck_text({"# Results\n\nText."}));
  deck.theme("theme.page-numbers", PropValue::boolean(true));
  // An unknown name is not an error: it gives an empty list of layers, the same answer counterform
  // gives here for want of frames. Matching is by case, so "Folio" draws nothing while "folio"
  // draws.
  for (const auto& c : cases) EXPECT_EQ(!deck.art(0, c.name).empty(), c.draws) << "'" << c.name << "'";
}

// The rule has two parts. A value that is missing, not a number, not finite or not above zero
// gives the default of 600. A usable number is then held to 1 to 1000, so 5000 becomes 1000 and
// 0.5 becomes 1, while 300 passes unchanged.
TEST(ThemeArt, OrnamentWeightFallsBackAndClamps) {
  struct Case {
    std::string_view what;
    std::optional<PropValue> value;
    float want;
  };
  const Case cases[] = {
      {"unset", std::nullopt, 600.0F},
      {"0", PropValue::number(0), 600.0F},
      {"-1", PropValue::number(-1), 600.0F},
      {"infinity", PropValue::number(std::numeric_limits<double>::infinity()), 600.0F},
      {"a text", PropValue::text("bold"), 600.0F},
      {"5000", PropValue::number(5000), 1000.0F},
      {"0.5", PropValue::number(0.5), 1.0F},
      {"300", PropValue::number(300), 300.0F},
  };
  for (const auto& c : cases) {
    Deck deck(deck_text({"Text."}));
    // The unset case leaves the property out altogether, which tests a missing value and not an
    // empty one.
    if (c.value) deck.theme("theme.ornament-weight", *c.value);
    const auto layers = deck.art(0, "folio");
    const auto* folio = named(layers, "Folio");
    // This has to stop the test, because the next statement dereferences the pointer.
    ASSERT_NE(folio, nullptr) << c.what;
    const auto& block = std::get<deck_model::LayerKind::Text>(folio->kind.value).text;
    EXPECT_EQ(block.runs.at(0).style.weight, c.want) << c.what;
  }
}

// The setting is divided by 1000 and held to 0 to 1: 250 gives 0.25, 2500 would give 2.5 and is
// cut to 1, and -5 is raised to 0. An unset property also leaves 0.
TEST(ThemeArt, StaggerSetsTheSceneOfThreeDimensionalLayersOnly) {
  struct Case {
    std::string_view what;
    std::optional<PropValue> value;
    float want;
  };
  const Case cases[] = {{"2500", PropValue::number(2500), 1.0F},
                        {"250", PropValue::number(250), 0.25F},
                        {"0", PropValue::number(0), 0.0F},
                        {"-5", PropValue::number(-5), 0.0F},
                        {"unset", std::nullopt, 0.0F}};
  for (const auto& c : cases) {
    tsr_model::props::Props props;
    if (c.value) props.set(Target::deck(), "theme.ornament.stagger", *c.value);
    std::vector<Layer> layers;
    layers.push_back(Layer::new_("flat", deck_model::LayerKind::solid({}), deck_model::Transform2d::rect(0, 0, 1, 1)));
    layers.push_back(Layer::new_("scene", deck_model::LayerKind::group({}), deck_model::Transform2d::rect(0, 0, 1, 1)));
    // Holding a scene is what makes this layer three-dimensional for stagger; the flat layer
    // before it has none and must not be given one.
    layers.back().scene_3d = deck_model::GroupScene{};
    theme_art::stagger(props, layers);
    EXPECT_FALSE(layers[0].scene_3d) << c.what;
    EXPECT_FLOAT_EQ(layers[1].scene_3d->stagger, c.want) << c.what;
  }
}

// Fitting measures the whole text first, then drops one character at a time and measures again
// with an ellipsis added, until the result is no wider than the limit. If even the lone ellipsis
// is too wide, the result is empty.
TEST(ThemeArt, FitCutsCharacterByCharacterAndTrimsTheSpace) {
  Deck deck(deck_text({"Text."}));
  deck.theme("theme.page-numbers", PropValue::boolean(false));
  const auto& s = deck.slide(0);
  const auto look = look::for_slide(deck.props(), s);
  std::vector<std::string> measured;
  theme_art::Art art{.frames = {},
                     .text_lines = {},
                     .image_info = {},
                     .blocks = deck.imported.editor.blocks(),
                     .measure =
                         [&](const deck_model::TextBlock& block) {
                           // Each call is recorded, so the test can check the order of attempts as
                           // well as the result. A code point counts as 10 wide, and the ellipsis
                           // is one code point although it takes several bytes.
                           measured.push_back(joined(block));
                           return std::array<float, 3>{10.0F * static_cast<float>(code_points(joined(block))), 20, 16};
                         },
                     .slide = s,
                     .props = deck.props(),
                     .look = look};
  const auto style = deck_model::TextStyle::default_();
  // Eleven code points measure 110, exactly the limit, so a text that just fits is kept whole.
  EXPECT_EQ(art.fit("Hello world", style, 110.0F), "Hello world");
  // Cutting to "Hello " and trimming the space leaves "Hello…", six code points and 60 wide.
  // Without the trim it would be 70 wide and a letter more would be lost.
  EXPECT_EQ(art.fit("Hello world", style, 60.0F), "Hello…");
  // Drops the attempts of the two calls above, so that the list holds only those of the next one.
  measured.clear();
  EXPECT_EQ(art.fit("Hello world", style, 5.0F), "");
  // "Hello…" appears once because the trimmed space is gone from the kept text itself: the next
  // cut takes the "o" and gives "Hell…".
  const std::vector<std::string> want{"Hello world", "Hello worl…", "Hello wor…", "Hello wo…", "Hello w…",
                                      "Hello…",      "Hell…",       "Hel…",       "He…",       "H…",
                                      "…"};
  EXPECT_EQ(measured, want);
}

// The Markdown reader opens every document with a separator block.
TEST(ThemeArt, SlideCountSkipsAnOpeningSeparator) {
  const auto imported = tsr_model::import::tessarine_markdown("# A\n\n---\n\n# B\n\n---\n\n# C\n");
  // The span only views the blocks owned by the imported editor, so that object must outlive it.
  const std::span<const tsr_blocks::Block> blocks = imported.editor.blocks();
  ASSERT_TRUE(blocks[0].is_separator());
  EXPECT_EQ(theme_art::slide_count(blocks), 3U) << "an opening separator and two more";
  // Separators are counted, and one is added when the first block is not a separator. Here that is
  // 2 + 1 = 3, the same as the three separators counted above.
  EXPECT_EQ(theme_art::slide_count(blocks.subspan(1)), 3U) << "two separators after a first block";
  EXPECT_EQ(theme_art::slide_count(blocks.subspan(blocks.size() - 1)), 1U) << "one paragraph";
  const auto doubled = tsr_model::import::tessarine_markdown("---\n\n# A\n");
  EXPECT_EQ(theme_art::slide_count(doubled.editor.blocks()), 2U) << "a second separator opens a second slide";
  // No blocks at all still count as one slide, so the result is not zero even for an empty
  // document.
  EXPECT_EQ(theme_art::slide_count({}), 1U);
}

TEST(ThemeArt, SmallHelpers) {
  EXPECT_EQ(theme_art::padded(7, 2), "07");
  // The width is a minimum: a longer number keeps all its digits and is not cut.
  EXPECT_EQ(theme_art::padded(123, 2), "123");
  EXPECT_EQ(theme_art::padded(7, 3), "007");
  tsr_model::deck::Element element;
  element.lines = {"  Hello \t big", "", "world  "};
  // Runs of spaces and tabs shrink to one space, the empty line adds nothing, and the ends are
  // trimmed.
  EXPECT_EQ(theme_art::one_line(element), "Hello big world");
  const auto r = theme_art::run("7", "Inter", "\"tnum\"", deck_model::Color::rgba(1, 0, 0, 1), 20, 600);
  EXPECT_EQ(r.style.family, "Inter");
  EXPECT_EQ(r.style.typography.features, "\"tnum\"");
  EXPECT_EQ(r.style.size, 20.0F);
  EXPECT_TRUE(theme_art::numbers_pages("datum"));
  EXPECT_FALSE(theme_art::numbers_pages("gouache"));
}

TEST(ThemeArt, IdsHashNamespaceSlideAndName) {
  Deck deck(deck_text({"Text."}));
  deck.theme("theme.page-numbers", PropValue::boolean(true));
  const auto layers = deck.art(0, "folio");
  const auto* folio = named(layers, "Folio");
  ASSERT_NE(folio, nullptr);
  // The hashed text holds the slide's key, not its index, so the id follows the slide when its
  // position changes. Altering any of the three parts or the colons between them gives the layer
  // another id.
  const auto want = LayerId::from_u128(
      deck_model::hash::stable_id("folio:" + std::to_string(deck.slide(0).key) + ":Folio"));
  EXPECT_EQ(folio->id, want);
  // Right-aligned at 1800 with its baseline at 1020: "01" measures 20.
  EXPECT_EQ(box(*folio), (std::array<float, 4>{1780, 1004, 22, 20}));
}

// A studio stage with the title's extruded text: mounted only when every
// title layer may go.
TEST(ThemeArt, MountTitleMovesOnlyAWholeTitle) {
  for (const bool with_effect : {false, true}) {
    Deck deck(deck_text({"# Title\n\nText."}));
    deck.on_slide(0, "master", PropValue::text("title1"));
    const auto& s = deck.slide(0);
    deck_model::Slide render = deck_model::Slide::new_("s");
    auto stage = Layer::new_("stage", deck_model::LayerKind::group({}), deck_model::Transform2d::rect(0, 0, 1920, 1080))
                     .with_id(LayerId::from_u128(deck_model::hash::stable_id("oblique:studio")));
    // The stage goes in first, at index 0, and the title layers follow it. A mounted title
    // therefore leaves a single top-level layer, and a refused one leaves three.
    render.layers.push_back(std::move(stage));
    SlideMap map;
    ElementMap entry;
    // The map entry ties the slide's first element, the title, to its layers. Each of the two
    // parts lists one layer id.
    entry.id = s.elements.at(0).id;
    for (int i = 0; i < 2; ++i) {
      auto text = Layer::new_("l" + std::to_string(i), deck_model::LayerKind::text(deck_model::TextBlock{}),
                              deck_model::Transform2d::rect(0, 0, 10, 10));
      text.extrusion = deck_model::Extrusion{};
      // Only the second layer gets an effect, so the check must look at all title layers before it
      // moves the first; otherwise the title would be split between stage and slide.
      if (with_effect && i == 1) text.effects.push_back(deck_model::EffectInstance("gaussian_blur"));
      PartMap part;
      // The id is taken while the layer is still whole, before it is moved into the slide below.
      part.layers.push_back(text.id);
      entry.parts.push_back(part);
      render.layers.push_back(std::move(text));
    }
    map.elements.push_back(entry);
    theme_art::mount_title(render, map, s, deck.props());
    const auto& children = *render.layers[0].kind.children();
    if (with_effect) {
      EXPECT_EQ(render.layers.size(), 3U) << "a title layer with an effect keeps the title off the stage";
      EXPECT_TRUE(children.empty());
    } else {
      EXPECT_EQ(render.layers.size(), 1U);
      ASSERT_EQ(children.size(), 2U);
      // The children keep the order the layers had on the slide.
      EXPECT_EQ(children[0].name, "l0");
      EXPECT_EQ(children[1].name, "l1");
    }
  }
}

}  // namespace
}  // namespace tsr_deck
