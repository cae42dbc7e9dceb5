/*
 * Checks what a theme answers once its manifest is installed, how elements map to style keys, and
 * which master a slide gets. The lookup tests install a manifest from a string and then query the
 * theme. Lookups that depend on tokens take an optional property store: its deck-level
 * `theme.token.*` entries override the manifest's tokens, and null leaves the manifest's own. The
 * master tests instead choose a theme from the test assets folder, found through an environment
 * variable, and derive a deck from blocks before asking for a slide's master.
 */
#include "tsr_model/themes/lookups.hpp"

#include <stdlib.h>

#include "tsr_model/themes/theme.hpp"

#include <gtest/gtest.h>
#include "test_support/paths.hpp"

namespace tsr_model::themes {
namespace {

using deck::ElementKind;
using props::Props;
using props::PropValue;
using props::Target;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

// A theme that holds its manifest without reading a file.
Theme installed(std::string_view manifest) {
  // The id `probe` reappears in the artwork ids expected further down, so the two must change
  // together.
  Theme theme("probe", "Probe", "", "themes/probe/manifest.json");
  // An ASSERT macro returns from the function without a value, so it can't be used in a helper
  // that returns a Theme.
  EXPECT_TRUE(theme.install(manifest));
  return theme;
}

// The second `theme.font` pair loses to the first, which resolves through `var(--sans)` to Inter.
// A reference to a missing token gives no value, just like an absent key. For images,
// `theme.other-map` stays out although it ends in `-map`: unlike the listed keys it has no segment
// between `theme.` and the map name.
TEST(ThemeLookups, ValuesFontsAndSurfaceImages) {
  const Theme theme = installed(R"j({"values": [
      ["theme.font", "var(--sans)"], ["theme.heading-font", "Inter"], ["theme.code-font", 12],
      ["theme.font", "Ignored"], ["theme.title-font", "var(--missing)"],
      ["theme.studio.environment-map", "var(--env)"], ["theme.iris.normal-map", "iris.png"],
      ["theme.iris.roughness-map", "var(--missing)"], ["theme.other-map", "x.png"]],
      "tokens": {"sans": "Inter", "env": "studio.hdr"}})j");
  EXPECT_EQ(theme.resolved(nullptr, "theme.font"), PropValue::text("Inter"));
  EXPECT_EQ(theme.resolved(nullptr, "theme.title-font"), std::nullopt);
  EXPECT_EQ(theme.resolved(nullptr, "theme.absent"), std::nullopt);
  EXPECT_EQ(theme.fonts_resolved(nullptr), (std::vector<std::string>{"Inter"}))
      << "one font once; numbers and unresolvable values skipped";
  Props store;
  store.set(Target::deck(), "theme.token.sans", PropValue::text("Fira Sans"));
  // With `sans` overridden, `theme.font` becomes Fira Sans, while `theme.heading-font` is a
  // literal Inter. The two no longer collapse into one entry, and they keep the manifest's order.
  EXPECT_EQ(theme.fonts_with(&store), (std::vector<std::string>{"Fira Sans", "Inter"}))
      << "deck tokens first";
  EXPECT_EQ(theme.surface_images_with(nullptr),
            (std::vector<std::string>{"studio.hdr", "iris.png"}));
}

// Each kind of part has its own set of names: `wipe` is found as a transition but not as an
// effect. The shader list is sorted by name, so `a` comes first although the manifest writes `b`
// first.
TEST(ThemeLookups, PartsByName) {
  const Theme theme = installed(R"j({"shaders": {"b": {"source": "b"}, "a": {"source": "a"}},
      "effects": {"glow": {"source": "g"}}, "transitions": {"wipe": {"source": "w"}},
      "scripts": {"spin": {"trigger": "click", "source": "s"}}, "code_themes": {"dark": {"base": "x"}}})j");
  ASSERT_NE(theme.shader("a"), nullptr);
  EXPECT_EQ(*theme.shader("a")->source, "a");
  EXPECT_EQ(theme.shader("A"), nullptr) << "names compare exactly";
  EXPECT_EQ(*theme.effect("glow")->source, "g");
  EXPECT_EQ(theme.effect("wipe"), nullptr);
  EXPECT_EQ(*theme.transition("wipe")->source, "w");
  EXPECT_EQ(theme.script("spin")->trigger, "click");
  EXPECT_EQ(theme.code_theme("dark")->base, "x");
  const auto shaders = theme.shaders();
  ASSERT_EQ(shaders.size(), 2u);
  EXPECT_EQ(shaders[0].first, "a");
  EXPECT_EQ(shaders[1].first, "b");

  ::testing::internal::CaptureStderr();
  // A theme whose manifest can't be loaded still answers lookups, with null, empty or no value.
  // Its stderr output is captured and dropped to keep the test log quiet.
  const Theme unloadable("gone", "Gone", "", "themes/nowhere/manifest.json");
  EXPECT_EQ(unloadable.shader("a"), nullptr);
  EXPECT_TRUE(unloadable.shaders().empty());
  EXPECT_TRUE(unloadable.fonts_resolved(nullptr).empty());
  EXPECT_FALSE(unloadable.artwork_id(nullptr, "wave"));
  ::testing::internal::GetCapturedStderr();
}

// Artwork without token references has a fixed id. Artwork that uses `var(...)` gets a `~` and a
// hash in its id, so that a changed token leads to a different id.
TEST(ThemeLookups, ArtworkIdsAndTexts) {
  const Theme theme = installed(R"j({"tokens": {"ink": "#000"},
      "artwork": {"plain": "<svg/>", "inked": "<svg fill='var(--ink)'/>", "lost": "<svg fill='var(--nowhere)'/>"}})j");
  EXPECT_EQ(theme.artwork_id(nullptr, "plain"), "theme-artwork:probe/plain.svg");
  EXPECT_EQ(theme.artwork_id(nullptr, "absent"), std::nullopt);
  const auto inked = theme.artwork_id(nullptr, "inked");
  ASSERT_TRUE(inked);
  EXPECT_TRUE(inked->starts_with("theme-artwork:probe/inked~")) << *inked;
  // 16 characters of hash follow the `~`, then the 4 of the `.svg` ending.
  EXPECT_EQ(inked->size(), std::string("theme-artwork:probe/inked~").size() + 16 + 4) << *inked;
  Props store;
  store.set(Target::deck(), "theme.token.ink", PropValue::text("#fff"));
  EXPECT_NE(theme.artwork_path_with(&store, "inked"), inked) << "a token change changes the id";
  const auto lost = theme.artwork_id(nullptr, "lost");
  ASSERT_TRUE(lost);
  EXPECT_NE(lost->find('~'), std::string::npos) << "an unresolvable reference still hashes";

  const auto text = theme.artwork_bytes_for(nullptr, *inked);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("#000"), std::string::npos) << *text;
  // The id was made while `ink` was #000, yet it still finds the artwork. The name in the id
  // selects the artwork and the store passed now selects the colours.
  EXPECT_NE(theme.artwork_bytes_with(&store, *inked)->find("#fff"), std::string::npos)
      << "the current tokens";
  EXPECT_EQ(theme.artwork_bytes_for(nullptr, "theme-artwork:probe/plain.svg"), "<svg/>");
  // A reference that can't be resolved stays in the text as written.
  EXPECT_NE(theme.artwork_bytes_for(nullptr, *lost)->find("var(--nowhere)"), std::string::npos);
  // Each id fails in a different part: another theme, no artwork name, the wrong extension, the
  // wrong prefix, and a name the manifest lacks.
  for (std::string_view id :
       {"theme-artwork:other/plain.svg", "theme-artwork:x", "theme-artwork:probe/plain.png",
        "art:probe/plain.svg", "theme-artwork:probe/absent.svg"}) {
    EXPECT_EQ(theme.artwork_bytes_for(nullptr, id), std::nullopt) << id;
  }
}

TEST(ThemeLookups, ElementKindsAndKeys) {
  struct Case {
    ElementKind kind;
    std::string_view scope, family;
  };
  // Headline levels outside 1 to 6 fall back to h6, and that includes 0.
  const Case cases[] = {
      {ElementKind::headline(1), "h1", "heading"},
      {ElementKind::headline(6), "h6", "heading"},
      {ElementKind::headline(0), "h6", "heading"},
      {ElementKind::headline(7), "h6", "heading"},
      {ElementKind::Paragraph, "paragraph", "body"},
      {ElementKind::List, "list", "body"},
      {ElementKind::Table, "table", "body"},
      {ElementKind::media_of(tsr_blocks::MediaKind::Screen), "media", "object"},
      {ElementKind::Chart, "chart", "object"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(element_kind(c.kind), (std::pair{c.scope, c.family})) << c.kind.title();
  }
  // The order runs from specific to general: master with scope, master with family, then scope and
  // family without a master. A caller that takes the first key with a value depends on it.
  EXPECT_EQ(element_keys("title1", "h1", "heading", "font"),
            (std::array<std::string, 4>{"theme.title1.h1.font", "theme.title1.heading.font",
                                        "theme.h1.font", "theme.heading.font"}));
}

// Gives each test a fresh store with the `harbor` theme chosen from the test assets. The variable
// is unset afterwards so that it doesn't leak into later tests of the same process.
class Masters : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TESSARINE_ASSETS", test_support::paths::in_source("libs/tsr-model/tests/assets").c_str(), 1);
    choose(store, "harbor");  // content masters on
  }
  void TearDown() override { ::unsetenv("TESSARINE_ASSETS"); }

  // The master of the slide at `index` of a deck whose other slides are
  // plain paragraphs.
  std::string master(const std::vector<Block>& content, std::size_t index = 1) {
    std::vector<Block> blocks;
    std::uint64_t id = 1;
    for (std::size_t s = 0; s <= index; ++s) {
      // A `---` paragraph opens each slide. With index 1 the blocks are `---`, filler, `---`,
      // content, so the content lands on the second slide.
      blocks.emplace_back(id++, BlockKind::Paragraph, "---");
      if (s == index) {
        for (Block b : content) {
          // The helpers below build blocks with id 0, so the copies are renumbered to keep ids
          // distinct within the deck.
          b.id = id++;
          blocks.push_back(std::move(b));
        }
      } else {
        blocks.emplace_back(id++, BlockKind::Paragraph, "filler");
      }
    }
    // The deck stays in a local variable because the slide passed on is a reference into it.
    const deck::Deck deck = deck::derive(blocks);
    return slide_master(store, deck.slides.at(index));
  }

  Props store;
};

Block h(std::uint8_t level, std::string text = "Welcome") {
  return Block(0, BlockKind::heading(level), std::move(text));
}
Block p(std::string text) { return Block(0, BlockKind::Paragraph, std::move(text)); }
Block q() { return Block(0, BlockKind::Quote, "words"); }

// A level-1 headline with one short line makes `title1` on the first slide. On later slides it
// makes `title2`, and then only once `theme.section-subtitles` is on. Two quotes count as
// title-like even without a headline, but a quote with a paragraph doesn't.
TEST_F(Masters, ContentRules) {
  // The limit lies between these two: 90 characters still pass as a subtitle, 91 don't.
  const std::string line90(90, 'a'), line91(91, 'a');
  EXPECT_EQ(master({h(1), p(line90)}, 0), "title1");
  EXPECT_EQ(master({h(1), p(line90)}), "regular1") << "section subtitles are off";
  store.set(Target::deck(), "theme.section-subtitles", PropValue::boolean(true));
  EXPECT_EQ(master({h(1), p(line90)}), "title2");
  // The surrounding spaces would push the text past 90 characters and the line breaks would make
  // it several lines, so it must be trimmed before either test.
  EXPECT_EQ(master({h(1), p("\n  " + line90 + "  \r\n\n")}), "title2") << "blank lines around it";
  EXPECT_EQ(master({h(1), p(line91)}), "regular1");
  EXPECT_EQ(master({h(1), p("one\ntwo")}), "regular1");
  EXPECT_EQ(master({h(1), h(2)}), "title2");
  EXPECT_EQ(master({h(2)}), "regular1") << "no level-1 headline";
  EXPECT_EQ(master({h(1), h(1), h(1), h(1)}), "regular1") << "four elements are not title-like";
  EXPECT_EQ(master({q(), q()}), "title2");
  EXPECT_EQ(master({q(), p("x")}), "regular1");
  EXPECT_EQ(master({}), "regular1");
  EXPECT_EQ(master({Block(0, BlockKind::Code, "x"), h(1)}), "code");
}

TEST_F(Masters, CodeWinsOverTwoColumns) {
  const std::vector<Block> blocks = {Block(1, BlockKind::Paragraph, "---"),
                                     Block(2, BlockKind::Code, "x"),
                                     Block(3, BlockKind::Paragraph, "---"), p("x")};
  const deck::Deck deck = deck::derive(blocks);
  // Set on the deck, so it reaches both slides. The one without code turns to `regular2`, the one
  // with code keeps `code`.
  store.set(Target::deck(), "slide.alignment", PropValue::text("two_column"));
  EXPECT_EQ(slide_master(store, deck.slides[0]), "code");
  EXPECT_EQ(slide_master(store, deck.slides[1]), "regular2");
}

TEST_F(Masters, AuthoredAndDeckMasters) {
  // The `---` block has id 1, the number by which the slide is addressed below.
  const std::vector<Block> blocks = {Block(1, BlockKind::Paragraph, "---"), h(1), p("x")};
  const deck::Deck deck = deck::derive(blocks);
  const deck::Slide& slide = deck.slides[0];
  EXPECT_EQ(slide_master(store, slide), "title1");
  store.set(Target::slide(1), "master", PropValue::text("var(--missing)"));
  EXPECT_EQ(slide_master(store, slide), "title1") << "an unresolvable master is passed over";
  // The slide's own master is still unresolvable here, so the deck's comes next, ahead of the
  // rules that look at content.
  store.set(Target::deck(), "slide.master", PropValue::text("code"));
  EXPECT_EQ(slide_master(store, slide), "code");
  // A slide's own master beats the deck's. The expanded text is returned as it is, even though
  // Georgia is not one of the master names used elsewhere.
  store.set(Target::slide(1), "master", PropValue::text("var(--serif)"));
  EXPECT_EQ(slide_master(store, slide), "Georgia") << "expanded with the chosen theme's tokens";
  // Setting no value removes the property. With both authored masters gone the content would give
  // `title1` again, so `regular1` below shows that the switch turns the content rules off.
  store.set(Target::slide(1), "master", std::nullopt);
  store.set(Target::deck(), "slide.master", std::nullopt);
  store.set(Target::deck(), "theme.content-masters", PropValue::boolean(false));
  EXPECT_EQ(slide_master(store, slide), "regular1");
}

}  // namespace
}  // namespace tsr_model::themes
