// Link picking on a slide: the first presentation link in hit order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "tessarine/engine/links.hpp"

namespace {

using deck_model::Layer;
using deck_model::LayerKind;

// A text layer covering (100, 100)-(700, 200) whose whole text links there.
Layer linked(const std::string& link) {
  deck_model::TextStyle style;
  style.size = 40.0F;
  if (!link.empty()) style.link = link;
  return Layer::new_("text",
                     LayerKind::text(deck_model::TextBlock::plain("Linked words here", style)),
                     deck_model::Transform2d::rect(100, 100, 600, 100));
}

TEST(Links, TheFirstPresentationLinkInHitOrderWins) {
  struct Case {
    std::string name;
    std::vector<std::string> links;  // bottom to top
    bool extrude_top;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases{
      {"one link", {"https://example.org/a"}, false, "https://example.org/a"},
      {"the topmost of two",
       {"https://example.org/a", "https://example.org/b"},
       false,
       "https://example.org/b"},
      {"not a presentation link on top",
       {"https://example.org/a", "ftp://example.org/b"},
       false,
       "https://example.org/a"},
      {"no link on top", {"mailto:someone@example.org", ""}, false, "mailto:someone@example.org"},
      {"an extruded layer on top",
       {"https://example.org/a", "https://example.org/b"},
       true,
       "https://example.org/a"},
      {"nothing valid", {"javascript:alert(1)"}, false, std::nullopt},
  };
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  for (const auto& c : cases) {
    auto slide = deck_model::Slide::new_("Links");
    for (const auto& link : c.links) slide.layers.push_back(linked(link));
    if (c.extrude_top) slide.layers.back().extrusion.emplace();
    const auto got = tessarine::engine::links::at(slide, {120, 120}, fonts);
    EXPECT_EQ(got ? std::optional(got->url) : std::nullopt, c.want) << c.name;
  }
}

TEST(Links, APointOffTheTextFindsNone) {
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  auto slide = deck_model::Slide::new_("Links");
  slide.layers.push_back(linked("https://example.org/a"));
  EXPECT_FALSE(tessarine::engine::links::at(slide, {900, 900}, fonts));
  EXPECT_TRUE(tessarine::engine::links::at(slide, {120, 120}, fonts));
}

}  // namespace
