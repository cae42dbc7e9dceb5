/*
 * Checks the example deck's structure listing, then sends several ready-made decks through the
 * slide converter to see that their content fits. Each deck is reduced to a name, an editor and
 * its props, whether it was built in code or imported from Markdown, so one loop can treat them
 * alike. That loop derives the slides from the blocks, converts them as authored, then converts
 * them again with autoscale set on each slide and compares the two results.
 */
#include "tessarine/example_deck.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "deck_text/fonts.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "test_support/paths.hpp"

namespace {

TEST(ExampleDeck, ListsSlidesMarkersAndLabels) {
  const auto deck = tessarine::example::example_deck();
  ASSERT_FALSE(deck.empty());
  EXPECT_TRUE(deck.front().is_separator());
  const std::string listing = tessarine::example::structure_listing(deck);
  // Each entry is searched for on its own, so neither their order nor the lines between them are
  // pinned; the newline at the end fixes where a line stops.
  for (const char* line :
       {"--- slide 1\n", "--- slide 2\n", "level 0  1. Block model\n",
        "level 1    a. Spans and styles\n", "level 1    b. Embeds and tables\n",
        "level 2      i. Grapheme clusters\n", "level 0  2. Edit engine\n",
        "level 1    • Ids stay stable\n", "[table: 3 rows, 2 columns, merged 1,1:1,2]\n"}) {
    EXPECT_NE(listing.find(line), std::string::npos) << line << "in\n" << listing;
  }
}

// The decks the program brings fit their slides: none says that its content
// does not fit, and letting every slide shrink its content changes nothing,
// so nothing overflows to begin with.
TEST(ExampleDeck, TheBuiltInDecksAndTheTourFitTheirSlides) {
  struct Deck {
    const char* name;
    tsr_blocks::Editor editor;
    tsr_model::props::Props props;
  };
  std::vector<Deck> decks;
  decks.push_back(
      {"example deck", tsr_blocks::Editor::create(tessarine::example::example_deck()), tsr_model::props::Props()});
  {
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    // The props are made from the blocks while the editor still owns them, before it is moved away
    // below.
    auto props = tessarine::demo::props(editor.blocks());
    decks.push_back({"feature demo deck", std::move(editor), std::move(props)});
  }
  // The loop variable is a copy of the pair, since a braced list hands out const elements that
  // could not be moved from.
  for (auto [name, document] : {std::pair{"new deck", tessarine::document::new_deck()},
                                std::pair{"Make 3D deck", tessarine::demo::make_3d()}})
    decks.push_back({name, std::move(document.document), std::move(document.props)});
  {
    std::ifstream file(test_support::paths::in_source("examples/tour.md"), std::ios::binary);
    ASSERT_TRUE(file) << "examples/tour.md is missing";
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto imported = tsr_model::import::tessarine_markdown(text);
    decks.push_back({"tour", std::move(imported.editor), std::move(imported.props)});
  }

  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  // The image lookup answers with nothing for every name, so no picture data is needed.
  tsr_deck::layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>(); },
                                           false, false};
  for (auto& deck : decks) {
    const auto derived = tsr_model::deck::derive(deck.editor.blocks());
    ASSERT_FALSE(derived.slides.empty()) << deck.name;
    std::vector<deck_model::Slide> as_authored;
    // The authored pass has to come first: it supplies the baseline, and autoscale stays set in
    // the props afterwards.
    for (const bool shrink : {false, true}) {
      if (shrink) {
        for (const auto& slide : derived.slides)
          deck.props.set(tsr_model::props::Target::slide(slide.key), "autoscale",
                         tsr_model::props::PropValue::boolean(true));
      }
      const auto out = tsr_deck::convert(derived, deck.editor.blocks(), deck.props, context);
      for (const auto& warning : out.warnings) {
        EXPECT_EQ(warning.message.find("does not fit"), std::string::npos)
            << deck.name << (shrink ? " (shrinking)" : "") << ": " << warning.display();
      }
      if (!shrink) {
        as_authored = out.deck.slides;
        continue;
      }
      // Stops here on a different count, so the indexing below stays in range.
      ASSERT_EQ(out.deck.slides.size(), as_authored.size()) << deck.name;
      for (std::size_t i = 0; i < as_authored.size(); ++i)
        EXPECT_EQ(out.deck.slides[i], as_authored[i]) << deck.name << ": slide " << i + 1 << " was shrunk";
    }
  }
}

}  // namespace
