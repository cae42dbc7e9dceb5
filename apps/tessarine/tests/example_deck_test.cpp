#include "tessarine/example_deck.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ExampleDeck, ListsSlidesMarkersAndLabels) {
  const auto deck = tessarine::example::example_deck();
  ASSERT_FALSE(deck.empty());
  EXPECT_TRUE(deck.front().is_separator());
  const std::string listing = tessarine::example::structure_listing(deck);
  for (const char* line :
       {"--- slide 1\n", "--- slide 2\n", "level 0  1. Block model\n",
        "level 1    a. Spans and styles\n", "level 1    b. Embeds and tables\n",
        "level 2      i. Grapheme clusters\n", "level 0  2. Edit engine\n",
        "level 1    • Ids stay stable\n", "[table: 3 rows, 2 columns, merged 1,1:1,2]\n"}) {
    EXPECT_NE(listing.find(line), std::string::npos) << line << "in\n" << listing;
  }
}

}  // namespace
