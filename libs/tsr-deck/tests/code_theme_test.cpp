/*
 * Checks how a code theme is found and how its values reach a run of text. Built-in themes are
 * looked up by a loosely matched name, and a name that fits nothing falls back to the default. A
 * name starting with "theme:" is instead looked up in the theme chosen for the deck, whose entries
 * are laid over a built-in base. Those tests read a theme from the test assets, so the environment
 * variable has to be set before one is chosen.
 */
#include "tsr_deck/syntax/code_theme.hpp"

#include <stdlib.h>

#include "tsr_model/props.hpp"
#include "tsr_model/themes/theme.hpp"

#include <gtest/gtest.h>
#include "test_support/paths.hpp"

namespace tsr_deck::syntax {
namespace {

using tsr_model::props::Props;

TEST(CodeThemes, TheBuiltInTable) {
  const auto all = code_themes();
  ASSERT_EQ(all.size(), 16u);
  EXPECT_EQ(all.front().id, "default");
  EXPECT_EQ(all.front().theme.background, Color::hex(0x1C1C24));
  EXPECT_EQ(all.front().theme.color(Token::Keyword), Color::hex(0xFF7AB2));
  EXPECT_EQ(all.back().id, "inspired-github");
  const CodeTheme& bw = code_theme_entry("black-and-white").theme;
  EXPECT_EQ(bw.background, Color::hex(0xFFFFFF));
  for (std::size_t k = 0; k < kTokenKinds; ++k) EXPECT_EQ(bw.colors[k], Color::hex(0)) << k;
  for (const auto& e : all) {
    // Whether an entry counts as light is read from its fourth metric, so this loop checks that
    // the metric and the first mark style agree: 0.22 goes with style 1, anything else with style
    // 2. The id is no guide, since "github-dark" has 0.22.
    const bool light = e.theme.mark_metrics[3] == 0.22F;
    EXPECT_EQ(e.theme.mark_metrics[0], 0.13F) << e.id;
    EXPECT_EQ(e.theme.mark_metrics[1], 0.48F) << e.id;
    EXPECT_EQ(e.theme.mark_metrics[2], 0.68F) << e.id;
    EXPECT_EQ(e.theme.mark_styles[0], light ? 1 : 2) << e.id;
    EXPECT_EQ(e.theme.mark_styles[1], 1) << e.id;
    EXPECT_EQ(e.theme.bold, 0) << e.id;
    EXPECT_TRUE(e.theme.is_italic(Token::Comment)) << e.id;
    EXPECT_FALSE(e.theme.is_italic(Token::Keyword)) << e.id;
    EXPECT_EQ(e.theme.background.a, 1.0F) << e.id;
  }
  EXPECT_EQ(code_theme_entry("github-dark").theme.mark_metrics[3], 0.22F);
  EXPECT_EQ(code_theme_entry("dracula").theme.mark_metrics[3], 0.36F);
}

TEST(CodeThemes, NamesMatchForgivingly) {
  struct Case {
    std::string_view name;
    std::string_view want;
  };
  // Case, spaces, hyphens and underscores are ignored, then a name may also be just the beginning
  // of an id. "github" begins both a light and a dark id and settles on the light one. A name of
  // separators alone counts as empty.
  const Case cases[] = {
      {"", "default"},
      {"  -- ", "default"},
      {"GitHub Dark", "github-dark"},
      {"github_dark", "github-dark"},
      {"GITHUBDARK", "github-dark"},
      {"github", "github-light"},
      {"x", "xcode-dark"},
      {"solar", "solarized-dark"},
      {"base16", "base16-ocean-dark"},
      {"Base16 Mocha Dark", "base16-mocha-dark"},
      {"zzz", "default"},
      {"dark", "default"},  // matches no id's beginning
      {"theme:monokai", "default"},
      {"ＭＯＮＯＫＡＩ", "default"},  // full-width letters are other letters, not folded
  };
  for (const auto& c : cases) EXPECT_EQ(code_theme_entry(c.name).id, c.want) << c.name;
  EXPECT_EQ(code_theme("").background, Color::hex(0x1C1C24));
}

TEST(CodeThemes, RunStyles) {
  CodeTheme theme = code_theme("monokai");
  // Bold is a set of bits indexed by token kind. The built-in themes have none set, so the test
  // sets the keyword's bit by hand. Plain text gets no colour of its own, which leaves the choice
  // to the surrounding style.
  theme.bold = 1U << static_cast<unsigned>(Token::Keyword);
  EXPECT_EQ(run_style(theme, Token::Plain), (CodeRunStyle{std::nullopt, false, false}));
  EXPECT_EQ(run_style(theme, Token::Keyword), (CodeRunStyle{Color::hex(0xF92672), true, false}));
  EXPECT_EQ(run_style(theme, Token::Comment), (CodeRunStyle{Color::hex(0x75715E), false, true}));
}

class DeckCodeThemes : public ::testing::Test {
 protected:
  // The variable belongs to the whole process, so it is set before each test of this fixture and
  // removed afterwards to keep later tests from reading these assets.
  void SetUp() override { ::setenv("TESSARINE_ASSETS", test_support::paths::in_source("libs/tsr-deck/tests/assets").c_str(), 1); }
  void TearDown() override { ::unsetenv("TESSARINE_ASSETS"); }
};

TEST_F(DeckCodeThemes, BuiltInNamesWithoutADeckTheme) {
  Props deck;
  EXPECT_EQ(resolve_code_theme(deck, "  GitHub Dark ").name, "github-dark");
  EXPECT_EQ(resolve_code_theme(deck, "theme:inked"), (ResolvedCodeTheme{"default", code_theme("")}))
      << "no chosen theme";
}

TEST_F(DeckCodeThemes, OverridesOnABuiltInBase) {
  Props deck;
  // Fatal on failure, because without a chosen theme every "theme:" name below would give the
  // default and the remaining checks would say nothing.
  ASSERT_TRUE(tsr_model::themes::choose(deck, "coder"));

  const auto inked = resolve_code_theme(deck, " theme:inked ");
  EXPECT_EQ(inked.name, "theme:inked");
  // Comparing the complete theme, not just ink and tint, also shows that nothing else of the base
  // was altered.
  CodeTheme monokai = code_theme("monokai");
  monokai.ink = monokai.tint = Color::hex(0x112233);
  EXPECT_EQ(inked.theme, monokai);

  const auto tinted = resolve_code_theme(deck, "theme:tinted");
  EXPECT_EQ(tinted.theme.ink, Color::hex(0x112233));
  EXPECT_EQ(tinted.theme.tint, Color::hex(0x445566));
  EXPECT_EQ(tinted.theme.background, code_theme("default").background) << "no base is the default theme";

  const auto bolded = resolve_code_theme(deck, "theme:bolded");
  EXPECT_EQ(bolded.theme.colors, code_theme("github-dark").colors);
  EXPECT_EQ(bolded.theme.bold, 1U << static_cast<unsigned>(Token::Keyword)) << "names are case-sensitive";
  EXPECT_EQ(bolded.theme.italic, 0) << "an empty list leaves no kind italic";

  const auto expanded = resolve_code_theme(deck, "theme:expanded");
  // Overrides are settled one by one: a value that cannot be expanded or read as a colour leaves
  // that token at the base's colour, while the good ones beside it still apply.
  const CodeTheme base = code_theme("default");
  EXPECT_EQ(expanded.theme.background, Color::hex(0x102030)) << "tokens expand";
  EXPECT_EQ(expanded.theme.color(Token::Plain), Color::hex(0xFF3B30));
  EXPECT_EQ(expanded.theme.color(Token::Keyword), base.color(Token::Keyword)) << "no colour after expansion";
  EXPECT_EQ(expanded.theme.color(Token::String), base.color(Token::String)) << "an unknown token";
  EXPECT_EQ(expanded.theme.color(Token::Comment), base.color(Token::Comment)) << "an unreadable colour";
  EXPECT_TRUE(expanded.theme.is_italic(Token::Comment)) << "the base's italics stay";

  // The requested name is trimmed only at its outer ends. A space after the colon therefore stays
  // part of the key and nothing matches, and a key stored with outer spaces cannot be reached.
  EXPECT_EQ(resolve_code_theme(deck, "theme:Spaced ").name, "default") << "the key is compared after trimming";
  EXPECT_EQ(resolve_code_theme(deck, "theme: inked").name, "default") << "the key is used unchanged";
  EXPECT_EQ(resolve_code_theme(deck, "theme:unknown"), (ResolvedCodeTheme{"default", code_theme("")}));
  EXPECT_EQ(resolve_code_theme(deck, "nord").name, "nord");
}

}  // namespace
}  // namespace tsr_deck::syntax
