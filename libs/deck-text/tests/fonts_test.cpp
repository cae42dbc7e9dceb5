#include <gtest/gtest.h>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "font_testing.hpp"

namespace deck_text {
namespace {

using namespace testing;
using richtext::Generic;

std::vector<std::string> generic_names(Fonts& fonts, Generic g) {
  std::vector<std::string> out;
  for (const auto id : fonts.collection().generic_families(g))
    out.push_back(fonts.collection().family_name(id).value_or("?"));
  return out;
}

TEST(Fonts, BuiltInFamiliesBackTheGenericFamilies) {
  Fonts fonts(SystemFonts::Disabled);
  using V = std::vector<std::string>;
  for (const auto g : {Generic::SansSerif, Generic::SystemUi, Generic::UiSansSerif})
    EXPECT_EQ(generic_names(fonts, g), V{"Fira Sans"}) << richtext::generic_name(g);
  // Fira Mono Medium names its typographic family "Fira Mono".
  for (const auto g : {Generic::Monospace, Generic::UiMonospace})
    EXPECT_EQ(generic_names(fonts, g), V{"Fira Mono"}) << richtext::generic_name(g);
  EXPECT_TRUE(generic_names(fonts, Generic::Serif).empty());
  EXPECT_TRUE(generic_names(fonts, Generic::Emoji).empty());
  const auto sans = fonts.collection().family_by_name("fira sans");
  ASSERT_TRUE(sans);
  EXPECT_EQ(fonts.collection().family_faces(*sans).size(), 4U);
}

TEST(Fonts, HasFamily) {
  Fonts fonts(SystemFonts::Disabled);
  struct Case {
    std::string_view css;
    bool want;
  };
  const Case cases[] = {
      {"\"Unknown\", sans-serif", true},
      {"Unknown", false},
      {"", false},
      {"Fira Sans", true},
      {"'Fira Mono'", true},
      {"monospace", true},
      {"\"Unknown\", serif", false},   // no serif family without system fonts
      {"Unknown, 'Fira Mono", false},  // parsing stops at the broken entry
      {"Fira Mono, 'broken", true},    // entries before it still count
      {"emoji", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fonts.has_family(c.css), c.want) << c.css;
}

TEST(Fonts, EmojiFallbackFillsTheEmojiGeneric) {
  Fonts fonts(SystemFonts::Disabled);
  auto data = webfont_data(fallback_file(FallbackFont::Emoji));
  const auto names = fonts.register_font_data(data, std::nullopt, FallbackFont::Emoji);
  ASSERT_TRUE(names) << names.error().display();
  EXPECT_EQ(*names, std::vector<std::string>{"Noto Color Emoji"});
  EXPECT_TRUE(fonts.has_family("emoji"));
  EXPECT_EQ(generic_names(fonts, Generic::Emoji), std::vector<std::string>{"Noto Color Emoji"});
}

TEST(Fonts, RegistrationReturnsDistinctFamilies) {
  Fonts fonts(SystemFonts::Disabled);
  using V = std::vector<std::string>;
  // A second copy of a built-in weight joins its family and leaves the generics alone.
  EXPECT_EQ(fonts.register_font(to_bytes(builtin::fira_sans_bold())).value(), V{"Fira Sans"});
  EXPECT_EQ(generic_names(fonts, Generic::SansSerif), V{"Fira Sans"});

  const Bytes ttc = collection_of({builtin::fira_sans_regular(), builtin::fira_mono_medium()});
  EXPECT_EQ(fonts.register_font(ttc).value(), (V{"Fira Sans", "Fira Mono"}));
  const auto shared = std::make_shared<const Bytes>(ttc);
  EXPECT_EQ(fonts.register_font_data(shared, "Deck Face").value(), V{"Deck Face"});
  const auto deck = fonts.collection().family_by_name("Deck Face");
  ASSERT_TRUE(deck);
  EXPECT_EQ(fonts.collection().family_faces(*deck).size(), 2U);
}

TEST(Fonts, UnusableDataIsRefused) {
  Fonts fonts(SystemFonts::Disabled);
  const Bytes fira = to_bytes(builtin::fira_sans_regular());
  const Bytes truncated(fira.begin(), fira.begin() + 100);
  for (const Bytes& bytes : {Bytes{}, Bytes{1, 2, 3}, truncated, Bytes(500, 0)}) {
    const auto r = fonts.register_font(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FontRegistrationError::no_fonts());
    EXPECT_EQ(r.error().display(), "font data is empty or contains no usable fonts");
  }
  EXPECT_EQ(FontRegistrationError::web_font("x").display(), "could not decode web font: x");
}

TEST(Fonts, ClonesAreIndependent) {
  Fonts fonts(SystemFonts::Disabled);
  Fonts copy = fonts;
  const auto shared = std::make_shared<const Bytes>(to_bytes(builtin::fira_mono_medium()));
  ASSERT_TRUE(copy.register_font_data(shared, "Only In Copy"));
  EXPECT_TRUE(copy.has_family("Only In Copy"));
  EXPECT_FALSE(fonts.has_family("Only In Copy"));
}

TEST(Fonts, HostFontsAreKeptOnceAndReplayed) {
  const auto data = std::make_shared<const Bytes>(to_bytes(builtin::fira_mono_medium()));
  const auto same_bytes = std::make_shared<const Bytes>(*data);
  const auto count = [] {
    const std::lock_guard lock(HOST_FONTS.mutex);
    return HOST_FONTS.fonts.size();
  };
  Fonts before(SystemFonts::Disabled);
  const std::size_t start = count();
  add_loaded_font_data(data, "Host Mono", std::nullopt);
  add_loaded_font_data(same_bytes, "Host Mono", std::nullopt);
  EXPECT_EQ(count(), start + 1);
  add_loaded_font_data(data, "Other Mono", std::nullopt);
  add_loaded_font_data(data, "Host Mono", FallbackFont::Emoji);
  EXPECT_EQ(count(), start + 3);
  add_loaded_font(Bytes{'w', 'O', 'F', 'F', 0, 0});  // dropped without a report
  EXPECT_EQ(count(), start + 3);

  Fonts after(SystemFonts::Disabled);
  EXPECT_TRUE(after.has_family("Host Mono"));
  EXPECT_TRUE(after.has_family("emoji"));
  EXPECT_FALSE(before.has_family("Host Mono"));

  // The host list is process-wide: drop what this test added, or the emoji
  // fallback it registered would shadow the real one in later tests.
  const std::lock_guard lock(HOST_FONTS.mutex);
  HOST_FONTS.fonts.resize(start);
}

TEST(FallbackFont, PathsAndScripts) {
  EXPECT_EQ(path(FallbackFont::Cjk), "fonts/fallback/NotoSansCJKjp-Regular.woff2");
  EXPECT_EQ(path(FallbackFont::Emoji), "fonts/fallback/NotoColorEmoji.woff2");
  const std::vector<std::string_view> cjk(scripts(FallbackFont::Cjk).begin(),
                                          scripts(FallbackFont::Cjk).end());
  EXPECT_EQ(cjk, (std::vector<std::string_view>{"Hani", "Hira", "Kana", "Hrkt", "Hang", "Bopo",
                                                "Zyyy", "Latn"}));
  EXPECT_TRUE(scripts(FallbackFont::Emoji).empty());
}

}  // namespace
}  // namespace deck_text

namespace deck_text {
namespace {

// The program's own font system lists the installed fonts too; whatever the
// machine has, the built-in families still back sans-serif and monospace.
TEST(Fonts, SystemFontsKeepTheBuiltInGenerics) {
  Fonts fonts;
  EXPECT_EQ(generic_names(fonts, richtext::Generic::SansSerif),
            std::vector<std::string>{"Fira Sans"});
  EXPECT_EQ(generic_names(fonts, richtext::Generic::Monospace),
            std::vector<std::string>{"Fira Mono"});
  EXPECT_TRUE(fonts.has_family("Fira Sans"));
  const auto shaped = fonts.shape(deck_model::TextBlock::plain("Hi", deck_model::TextStyle{}));
  ASSERT_FALSE(shaped.layout.runs.empty());
  EXPECT_EQ(shaped.layout.runs[0].font.family(), "Fira Sans");
}

}  // namespace
}  // namespace deck_text
