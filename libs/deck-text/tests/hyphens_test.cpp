#include "deck_text/hyphens.hpp"

#include <gtest/gtest.h>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "richtext/lines.hpp"

namespace deck_text::hyphens {
namespace {

using deck_model::TextBlock;
using deck_model::TextStyle;

TextBlock auto_block(std::string text, std::string language) {
  TextStyle s;
  s.family = "sans-serif";
  s.size = 20.0F;
  s.typography.language = std::move(language);
  TextBlock b = TextBlock::plain(std::move(text), s);
  b.flow.hyphens = deck_model::Hyphens::Auto;
  return b;
}

std::vector<char32_t> inserted(const TextSource& source) {
  std::vector<char32_t> out;
  for (const auto& i : source.insertions) out.push_back(i.ch);
  return out;
}

TEST(Hyphenation, InsertedCharacterByLanguage) {
  struct Case {
    std::string_view language;
    std::optional<char32_t> ch;
  };
  const Case cases[] = {
      {"en-GB", U'\u00AD'}, {"", U'\u00AD'},       {"DE", U'\u00AD'}, {"hi", U'\u200B'},
      {"ta-IN", U'\u200B'}, {"xx", std::nullopt}, {"eng", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(inserted_character(c.language), c.ch) << c.language;
}

TEST(Hyphenation, PrepareInsertsByLanguage) {
  struct Case {
    std::string text, language;
    char32_t ch;  // 0: nothing inserted
  };
  const Case cases[] = {
      {"hyphenation", "en-GB", U'\u00AD'},
      // ISO-8859-1 and KOI8-R patterns, upper case in the text: "Sammensætningerne",
      // "Электростанция"
      {"Sammens\xC3\xA6tningerne", "da-DK", U'\u00AD'},
      {"\xD0\xAD\xD0\xBB\xD0\xB5\xD0\xBA\xD1\x82\xD1\x80\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0"
       "\xD0\xBD\xD1\x86\xD0\xB8\xD1\x8F",
       "ru", U'\u00AD'},
      {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80\xE0\xA4\xAD\xE0\xA4\xBE"
       "\xE0\xA4\xB7\xE0\xA4\xBE",
       "hi", U'\u200B'},  // हिंदीभाषा
      {"hyphenation", "xx", 0},
      {"hyphenation", "eng", 0},
      {"1234567890 ...", "en", 0},
      {"hyphen\xC2\xAD" "ation", "en", 0},  // the author's own break wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + c.language);
    const TextBlock b = auto_block(c.text, c.language);
    const auto [copy, source] = prepare(b, b.text(), 0);
    if (c.ch == 0) {
      EXPECT_FALSE(copy);
      EXPECT_TRUE(source.is_plain());
      continue;
    }
    ASSERT_TRUE(copy);
    ASSERT_FALSE(source.is_plain());
    for (char32_t ch : inserted(source)) EXPECT_EQ(ch, c.ch);
    EXPECT_EQ(copy->text().size(),
              c.text.size() + source.insertions.size() * (c.ch == U'\u00AD' ? 2 : 3));
  }
}

TEST(Hyphenation, EnglishKeepsThreeCharactersAtTheEnd) {
  const TextBlock b = auto_block("hyphenation", "en-US");
  const auto [copy, source] = prepare(b, b.text(), 0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->text(), "hy\xC2\xAD" "phen\xC2\xAD" "ation");
  for (const auto& i : source.insertions) {
    EXPECT_GE(i.source, 2U);
    EXPECT_LE(i.source, b.text().size() - 3);
  }
}

TEST(Hyphenation, SyllablesOfMultiByteWords) {
  struct Case {
    std::string text, language, want;
  };
  const std::string shy = "\xC2\xAD", zw = "\xE2\x80\x8B";
  const Case cases[] = {
      {"\xC3\xA9nerg\xC3\xA9tiquement", "fr",
       "\xC3\xA9ner" + shy + "g\xC3\xA9" + shy + "ti" + shy + "que" + shy + "ment"},
      // हिं|दी|भा|षा
      {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80\xE0\xA4\xAD\xE0\xA4\xBE"
       "\xE0\xA4\xB7\xE0\xA4\xBE",
       "hi",
       "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82" + zw + "\xE0\xA4\xA6\xE0\xA5\x80" + zw +
           "\xE0\xA4\xAD\xE0\xA4\xBE" + zw + "\xE0\xA4\xB7\xE0\xA4\xBE"},
  };
  for (const auto& c : cases) {
    const TextBlock b = auto_block(c.text, c.language);
    const auto [copy, source] = prepare(b, b.text(), 0);
    ASSERT_TRUE(copy) << c.language;
    EXPECT_EQ(copy->text(), c.want) << c.language;
  }
}

TEST(Hyphenation, InsertionsSplitAcrossRunsAndOtherModesCopyNothing) {
  TextBlock b = auto_block("hyphen", "en");
  b.runs.push_back({"ation", b.runs[0].style});
  const auto [copy, source] = prepare(b, b.text(), 0);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->runs.size(), 2U);
  // The break before "ation" lies at the first run's end and stays there.
  EXPECT_EQ(copy->runs[0].text, "hy\xC2\xAD" "phen\xC2\xAD");
  EXPECT_EQ(copy->runs[1].text, "ation");

  b.flow.hyphens = deck_model::Hyphens::Manual;
  const auto [none, plain] = prepare(b, b.text(), 7);
  EXPECT_FALSE(none);
  EXPECT_EQ(plain.base, 7U);
}

TEST(Hyphenation, TextSourceMapsBothWays) {
  TextSource s;
  s.base = 10;
  s.insertions = {{2, 2, U'\u00AD'}, {6, 8, U'\u00AD'}};  // "hy|phen|ation"
  struct Case {
    std::size_t shaped, source;
  };
  for (const auto& c : {Case{0, 10}, Case{2, 12}, Case{3, 12}, Case{4, 12}, Case{5, 13},
                        Case{8, 16}, Case{10, 16}, Case{11, 17}}) {
    EXPECT_EQ(s.index(c.shaped), c.source) << c.shaped;
  }
  for (const auto& c : {Case{0, 10}, Case{4, 12}, Case{5, 13}, Case{10, 16}, Case{11, 17}})
    EXPECT_EQ(s.shaped(c.source), c.shaped) << c.source;
  EXPECT_EQ(s.shaped(3), 0U);  // before the base
  EXPECT_EQ(s.range(3, 11), (std::pair<std::size_t, std::size_t>{12, 17}));
}

TEST(Hyphenation, SuppressRemovesBreaksNextToSoftHyphens) {
  EXPECT_TRUE(suppress(U'\u00AD', U'a'));
  EXPECT_TRUE(suppress(U'a', U'\u00AD'));
  EXPECT_FALSE(suppress(U' ', U'a'));
}

TEST(Hyphenation, SoftHyphenBeforeASpaceGetsNoMark) {
  Fonts fonts{SystemFonts::Disabled};
  struct Case {
    std::string text;
    bool mark;
  };
  const Case cases[] = {{"Donau\xC2\xAD" "dampf", true}, {"Donau\xC2\xAD dampf", false}};
  for (const auto& c : cases) {
    TextStyle s;
    s.size = 20.0F;
    Shaped shaped = fonts.shape(TextBlock::plain(c.text, s));
    richtext::break_lines(shaped.layout, 70.0F);
    ASSERT_GE(shaped.layout.lines.size(), 2U);
    const auto h = at_break(shaped, 0);
    EXPECT_EQ(h.has_value(), c.mark) << c.text;
    if (!h) continue;
    const auto m = h->mark(shaped, TextSource::from_start(0), 0.0, 0.0);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->path.commands.empty());
    EXPECT_EQ(m->source_index, 4U);  // the "u" before the hyphen
    EXPECT_DOUBLE_EQ(m->y0, shaped.layout.lines[0].top);
    EXPECT_DOUBLE_EQ(m->y1, shaped.layout.lines[0].bottom);
    EXPECT_NEAR(m->x1 - m->x0, h->advance, 1e-6);
  }
}

}  // namespace
}  // namespace deck_text::hyphens
