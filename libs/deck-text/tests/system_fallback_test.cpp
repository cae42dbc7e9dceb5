// Text in scripts that no loaded font covers takes the installed font that
// fontconfig offers for it, with the script's own direction and shaping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "deck_model/text.hpp"
#include "deck_text/draw.hpp"
#include "deck_text/fonts.hpp"

namespace deck_text {
namespace {

using deck_model::TextBlock;
using deck_model::TextStyle;

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

struct Case {
  const char* script;
  std::string text;
  bool rtl;
};

const Case kCases[] = {
    {"Arabic", "مرحبا", true},
    {"Hebrew", "שלום", true},
    {"Devanagari", "नमस्ते", false},
    {"Thai", "สวัสดี", false},
};

std::vector<char32_t> code_points(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

// The characters of `text` that fontconfig finds no installed font for.
std::string uncovered(const std::string& text) {
  richtext::FontCollection system(richtext::SystemFonts::Enabled);
  std::string out;
  for (const char32_t c : code_points(text))
    if (!system.system_fallback(c)) out += " U+" + std::to_string(static_cast<unsigned>(c));
  return out;
}

class SystemFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    for (const auto& c : kCases)
      if (const auto gap = uncovered(c.text); !gap.empty()) missing += std::string(" ") + c.script + ":" + gap;
    if (missing.empty()) return;
    if (std::getenv("CI") != nullptr) FAIL() << "no installed font covers" << missing << ": run scripts/install-deps";
    GTEST_SKIP() << "no installed font covers" << missing;
  }

  Fonts fonts;  // system fonts on, as the program has them
};

TEST_F(SystemFallback, ShapedRunsHaveRealGlyphsAndTheScriptsDirection) {
  for (const auto& c : kCases) {
    const Shaped shaped = fonts.shape(TextBlock::plain(c.text, TextStyle{}));
    ASSERT_FALSE(shaped.layout.runs.empty()) << c.script;
    for (const auto& run : shaped.layout.runs) {
      EXPECT_NE(run.font.family(), "Fira Sans") << c.script;
      EXPECT_EQ(run.rtl(), c.rtl) << c.script << " in " << run.font.family();
      EXPECT_FALSE(run.glyphs.empty()) << c.script;
      for (const auto& g : run.glyphs) EXPECT_NE(g.id, 0U) << c.script << " at byte " << g.cluster;
    }
  }
}

// What a slide draws: the laid-out text's glyph runs, left to right on the
// line, carry the text from its end for right-to-left scripts.
TEST_F(SystemFallback, LaidOutGlyphsRunInTheScriptsVisualOrder) {
  for (const auto& c : kCases) {
    const auto layout = fonts.layout(TextBlock::plain(c.text, TextStyle{}), kNoLimit);
    std::vector<std::size_t> starts;  // each glyph's source byte, left to right
    std::vector<float> xs;
    walk_layout(layout, [&](const Op& op) {
      const auto* g = std::get_if<op::Glyphs>(&op);
      if (g == nullptr) return;
      for (const auto& [start, end] : glyph_ranges(g->run, *g->source)) starts.push_back(start);
      for (const auto& placed : g->run.glyphs) {
        EXPECT_NE(placed.id, 0U) << c.script;
        xs.push_back(static_cast<float>(g->run.x) + placed.x);
      }
    });
    ASSERT_GE(starts.size(), 2U) << c.script;
    EXPECT_LT(xs.front(), xs.back()) << c.script;
    if (c.rtl)
      EXPECT_GT(starts.front(), starts.back()) << c.script << ": the first character sits on the right";
    else
      EXPECT_LT(starts.front(), starts.back()) << c.script << ": the first character sits on the left";
  }
}

// Arabic letters join: the word's first letter takes its initial form, not
// the glyph it has alone.
TEST_F(SystemFallback, ArabicLettersJoin) {
  const std::string meem = "م";
  const auto alone = fonts.shape(TextBlock::plain(meem, TextStyle{}));
  const auto word = fonts.shape(TextBlock::plain(kCases[0].text, TextStyle{}));
  ASSERT_EQ(alone.layout.runs.size(), 1U);
  ASSERT_EQ(alone.layout.runs[0].glyphs.size(), 1U);
  ASSERT_FALSE(word.layout.runs.empty());
  const auto& run = word.layout.runs[0];
  ASSERT_EQ(run.start, 0U);
  std::uint32_t first = 0;
  for (const auto& g : run.glyphs)
    if (g.cluster == 0) first = g.id;
  EXPECT_NE(first, 0U);
  EXPECT_NE(first, alone.layout.runs[0].glyphs[0].id) << "in " << run.font.family();
}

}  // namespace
}  // namespace deck_text
