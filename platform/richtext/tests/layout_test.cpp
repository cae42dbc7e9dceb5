/*
 * Builds layouts from short UTF-8 strings with RangedBuilder and checks the resulting runs,
 * clusters, glyphs and inline boxes, then how font families are listed and matched. The fixture
 * registers Fira fonts from the TSR_FONT_CACHE directory in a collection with system fonts
 * disabled, so expected families do not depend on the machine. Two tests go further: one opens a
 * second collection with system fonts enabled, the other loads a system font file and skips if it
 * is absent. Offsets throughout are bytes, not characters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "richtext/layout.hpp"

namespace richtext {
namespace {

// Reads the file to its end in binary mode. A file that cannot be opened gives an empty buffer
// rather than an error, so the caller has to check what was registered.
FontData read(const std::string& name) {
  std::ifstream in(std::string(TSR_FONT_CACHE) + "/fira/" + name, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                           std::istreambuf_iterator<char>());
}

class Builder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto added = fonts.register_fonts(read("FiraSans-Regular.ttf"));
    // The size checks stop the setup before added[0] or mono[0] is read from an empty result.
    ASSERT_EQ(added.size(), 1U);
    fonts.register_fonts(read("FiraSans-Bold.ttf"));
    const auto mono = fonts.register_fonts(read("FiraMono-Medium.ttf"));
    ASSERT_EQ(mono.size(), 1U);
    // The generic families are bound by hand to the Fira families just registered, since the
    // collection does not use the system's fonts.
    fonts.set_generic_families(Generic::SansSerif, {added[0].family});
    fonts.set_generic_families(Generic::Monospace, {mono[0].family});
  }
  FontCollection fonts{SystemFonts::Disabled};
  LayoutContext context;
};

TEST_F(Builder, LaterPushesWinAndEqualNeighboursMerge) {
  RangedBuilder b(context, fonts, "aaaabbbbcccc");
  b.push_default(prop::Size{20.0F});
  b.push(prop::Weight{700.0F}, 0, 8);
  b.push(prop::Weight{400.0F}, 4, 12);  // wins over the bold on 4..8
  b.push(prop::Size{20.0F}, 8, 12);     // the default again: no new run
  const Layout layout = b.build();
  // The pushes leave weight 700 on 0..4 and 400 on 4..12. The size pushed on 8..12 equals the
  // default, so it must not split the second run at 8.
  ASSERT_EQ(layout.runs.size(), 2U);
  EXPECT_EQ(layout.runs[0].end, 4U);
  EXPECT_EQ(layout.runs[0].font.weight(), 700.0F);
  EXPECT_EQ(layout.runs[1].start, 4U);
  EXPECT_EQ(layout.runs[1].end, 12U);
  EXPECT_EQ(layout.runs[1].font.weight(), 400.0F);
  EXPECT_FLOAT_EQ(layout.runs[1].size, 20.0F);
}

TEST_F(Builder, ClustersCoverTheirBytes) {
  // "e" + combining acute, a space, "x": three clusters in logical order.
  RangedBuilder b(context, fonts, "e\xCC\x81 x");
  b.push_default(prop::LetterSpacing{2.0F});
  const Layout layout = b.build();
  ASSERT_EQ(layout.runs.size(), 1U);
  const auto& run = layout.runs[0];
  ASSERT_EQ(run.clusters.size(), 3U);
  EXPECT_EQ(run.clusters[0].start, 0U);
  // "e" takes one byte and the combining accent two, so the first cluster spans bytes 0..3; the
  // space is at 3 and "x" at 4.
  EXPECT_EQ(run.clusters[0].end, 3U);
  EXPECT_TRUE(run.clusters[1].whitespace);
  EXPECT_FALSE(run.clusters[2].whitespace);
  // With 2.0 of letter spacing in play, the cluster advances and the glyph advances must each add
  // up to the run's advance. Spacing added to only one of the two would show here.
  float sum = 0.0F;
  for (const auto& c : run.clusters) sum += c.advance;
  EXPECT_FLOAT_EQ(sum, run.advance);
  float glyphs = 0.0F;
  for (const auto& g : run.glyphs) glyphs += g.advance;
  EXPECT_FLOAT_EQ(glyphs, run.advance);
}

TEST_F(Builder, BoxesReplaceObjectCharactersOrSitBetweenCharacters) {
  // The literal is split because a hex escape takes as many hex digits as follow, and "c" is one.
  // The bytes are "a" at 0, "b" at 1, the object character at 2..5 and "c" at 5.
  RangedBuilder b(context, fonts,
                  "ab\xEF\xBF\xBC"
                  "c");
  b.push_inline_box({7, 2, 10.0F, 5.0F});  // on the object character
  b.push_inline_box({8, 1, 3.0F, 3.0F});   // between "a" and "b"
  b.push_inline_box({9, 99, 1.0F, 1.0F});  // past the end: after everything
  const Layout layout = b.build();
  std::vector<std::uint64_t> order;
  for (const auto& item : layout.items) {
    // Text items are recorded as 0 and boxes by their id, so the ids used here must not be 0. The
    // expected order reads: a, box 8, b, box 7, c, box 9.
    order.push_back(item.kind == Item::Kind::Box ? layout.boxes[item.index].id : 0);
  }
  EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 8, 0, 7, 0, 9}));
  std::size_t glyphs = 0;
  for (const auto& run : layout.runs) glyphs += run.glyphs.size();
  EXPECT_EQ(glyphs, 3U);  // a, b, c
  // The 14 is the sum of the box widths, 10 + 3 + 1. The object character adds no width of its own
  // beyond its box.
  EXPECT_FLOAT_EQ(layout.advance(),
                  layout.runs[0].advance + layout.runs[1].advance + layout.runs[2].advance + 14.0F);
}

TEST_F(Builder, HardBreaksDrawNothingAndTakeNoWidth) {
  // The three texts hold a line feed, a carriage return with line feed, and U+2028. The last
  // literal is split so that "b" is not read as part of the hex escape.
  for (const char* text : {"a\nb", "a\r\nb", "a\xE2\x80\xA8" "b"}) {
    RangedBuilder b(context, fonts, text);
    const Layout layout = b.build();
    const std::string_view source(text);
    for (const auto& run : layout.runs) {
      for (const auto& g : run.glyphs) {
        EXPECT_NE(g.id, 0U) << "a missing-glyph box in " << source;
        // g.cluster is used as a byte index into the source. A break may have no glyph at all or
        // one with zero advance; both pass.
        const char c = source[g.cluster];
        if (c != 'a' && c != 'b') {
          EXPECT_EQ(g.advance, 0.0F) << source;
        }
      }
    }
  }
}

TEST_F(Builder, FamilyStackAndMissingGlyphs) {
  RangedBuilder b(context, fonts, "a\xE6\x97\xA5");  // a 日
  // No family called "Nope" is registered, so the stack falls through to the generic, which SetUp
  // bound to Fira Mono.
  b.push_default(prop::Families{{std::string("Nope"), Generic::Monospace}});
  const Layout layout = b.build();
  // Nothing covers 日: it is shaped, as a missing glyph, with the stack's first face.
  ASSERT_EQ(layout.runs.size(), 2U);  // the script changes
  for (const auto& run : layout.runs) EXPECT_EQ(run.font.family(), "Fira Mono");
  EXPECT_EQ(layout.runs[1].script, script_tag("Hani"));
  ASSERT_EQ(layout.runs[1].glyphs.size(), 1U);
  EXPECT_EQ(layout.runs[1].glyphs[0].id, 0U);
}

TEST_F(Builder, FamilyNamesListEachRegisteredFamilyOnce) {
  EXPECT_EQ(fonts.family_names(), (std::vector<std::string>{"Fira Sans", "Fira Mono"}));
  // A family registered again under another spelling stays one family.
  fonts.register_fonts(read("FiraSans-Bold.ttf"), "FIRA SANS");
  // The second argument sets the family name, so a file already registered as Fira Mono adds a new
  // family, "Code", at the end of the list.
  fonts.register_fonts(read("FiraMono-Medium.ttf"), "Code");
  EXPECT_EQ(fonts.family_names(), (std::vector<std::string>{"Fira Sans", "Fira Mono", "Code"}));
  // The system's families come after, when the collection lists them.
  FontCollection system(SystemFonts::Enabled);
  // The name starts with "Zz" so that it would hardly come first in an alphabetical list; being
  // first shows that registered families precede the system's.
  system.register_fonts(read("FiraMono-Medium.ttf"), "Zz Own Family");
  const auto names = system.family_names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Zz Own Family");
}

TEST_F(Builder, EveryEquallyMatchingFaceOfAFamilyCovers) {
  // A family split over files: Latin from one face, Han from another.
  const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  std::ifstream in(cjk, std::ios::binary);
  // Skips before anything is registered, because the Han half of the test has no meaning without
  // this font.
  if (!in) GTEST_SKIP() << cjk << " is missing";
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                                 std::istreambuf_iterator<char>());
  fonts.register_fonts(read("FiraSans-Regular.ttf"), "Split");
  fonts.register_fonts(read("FiraSans-Bold.ttf"), "Split");
  fonts.register_fonts(bytes, "Split");
  const auto id = fonts.family_by_name("Split");
  ASSERT_TRUE(id);
  // At weight 400 both the regular Fira face and a face from the Noto collection should match. The
  // count is a lower bound because a .ttc file can hold several faces.
  EXPECT_GE(fonts.matches(*id, 400, false).size(), 2U);
  EXPECT_EQ(fonts.matches(*id, 700, false).size(), 1U) << "only the bold face is as near to 700";
  RangedBuilder b(context, fonts, "a\xE6\x97\xA5");  // a 日
  b.push_default(prop::Families{{std::string("Split")}});
  const Layout layout = b.build();
  // The Latin letter and the Han character differ in script, so each gets its own run.
  ASSERT_EQ(layout.runs.size(), 2U);
  EXPECT_EQ(layout.runs[0].font.family(), "Split");
  ASSERT_EQ(layout.runs[1].glyphs.size(), 1U);
  EXPECT_NE(layout.runs[1].glyphs[0].id, 0U) << "the Han face of the family draws it";
}

}  // namespace
}  // namespace richtext
