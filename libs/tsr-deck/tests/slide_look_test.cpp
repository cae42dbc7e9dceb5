/*
 * These tests pin how a slide's look is worked out from properties set on the deck and on the
 * slide. Each fills a property store, asks for the resolved result and compares it with expected
 * values. A resolved look is a snapshot, so the tests resolve again after changing a property.
 * Between them they cover the built-in values per master, overrides with unreadable input, the
 * competition between backgrounds, and the order in which theme keys are searched.
 */
#include "tsr_deck/slide_look.hpp"

#include <gtest/gtest.h>

#include "tsr_deck/theme_art.hpp"

namespace tsr_deck::look {
namespace {

using tsr_model::props::Target;
namespace deck = tsr_model::deck;

// Serves both as the property target and as the key of the slide built in MasterAndTitle; the two
// must agree or the slide's own settings are not found.
constexpr std::uint64_t kSlide = 7;

PropValue text(std::string_view t) { return PropValue::text(std::string(t)); }

// The store stays empty, so every expected value is a built-in one. The "custom" row shows that a
// master name without colours of its own gets the same look as "regular1".
TEST(SlideLook, MastersAdjustTheThemeColours) {
  struct Case {
    std::string_view master;
    Color background, text;
    bool centred, code_master;
  };
  const Color white = Color::rgba(1, 1, 1, 1);
  const Color accent = Color::hex(0x007AFF);
  const Color legible = Color::rgba(0.96F, 0.96F, 0.97F, 1.0F);
  const Case cases[] = {
      {"regular1", white, Color::hex(0x1C1C1E), false, false},
      {"regular2", mix(white, accent, 0.08F), Color::hex(0x1C1C1E), false, false},
      {"title2", Color::hex(0x10213A), legible, true, false},
      {"code", Color::hex(0x1E1F24), legible, false, true},
      {"custom", white, Color::hex(0x1C1C1E), false, false},
  };
  Props props;
  for (const auto& c : cases) {
    const Look l = resolved_look(props, kSlide, c.master);
    EXPECT_EQ(l.background, c.background) << c.master;
    EXPECT_EQ(l.text, c.text) << c.master;
    EXPECT_EQ(l.accent, accent) << c.master;
    EXPECT_EQ(l.centred, c.centred) << c.master;
    EXPECT_EQ(l.code_master, c.code_master) << c.master;
    EXPECT_TRUE(l.emphasis_italic) << c.master;
    EXPECT_EQ(l.font, "Fira Sans") << c.master;
  }
  // The accent has no red, so mixing 8 % of it into white leaves 1 - 0.08 = 0.92.
  EXPECT_NEAR(resolved_look(props, kSlide, "regular2").background.r, 0.92F, 1e-6F);
}

TEST(SlideLook, DeckSettingsOverride) {
  Props props;
  // An unreadable title background does not bring back title2's built-in dark blue: the expected
  // result is the dark 0x1C1C1E.
  props.set(Target::deck(), "theme.title-background", text("not a colour"));
  props.set(Target::deck(), "align", text("left"));  // not a theme key: ignored
  props.set(Target::deck(), "theme.align", text("left"));
  // A key with the master's name in it applies to that master alone.
  props.set(Target::deck(), "theme.title2.accent", text("#FF0000"));
  props.set(Target::deck(), "theme.emphasis.italic", text("no"));
  // Two numbers fill the four sides in turn: 10 goes to the first and third, 20 to the second and
  // fourth.
  props.set(Target::deck(), "theme.padding", text("10 20"));
  props.set(Target::deck(), "theme.strong", text("#00FF00"));
  props.set(Target::deck(), "theme.inline-code", text("nonsense"));
  props.set(Target::deck(), "theme.background-image", text("art.png"));
  // Opacity is given in percent and limited, so 150 becomes 1.0 rather than 1.5.
  props.set(Target::deck(), "theme.background-image.opacity", PropValue::number(150));
  const Look l = resolved_look(props, kSlide, "title2");
  EXPECT_EQ(l.background, Color::hex(0x1C1C1E)) << "unreadable title background";
  EXPECT_FALSE(l.centred);
  EXPECT_EQ(l.accent, Color::hex(0xFF0000));
  EXPECT_TRUE(l.emphasis_italic) << "a text that is no boolean keeps italics";
  EXPECT_EQ(l.padding, (Padding{10, 20, 10, 20}));
  EXPECT_EQ(l.strong, Color::hex(0x00FF00));
  EXPECT_FALSE(l.inline_code);
  EXPECT_EQ(l.background_image, (BackgroundImage{"art.png", 1.0F}));

  // The master's own "none" beats the deck-wide art.png, which is still set. The number 0 below
  // does switch italics off, unlike the text "no" above.
  props.set(Target::deck(), "theme.title2.background-image", text("none"));
  props.set(Target::deck(), "theme.emphasis.italic", PropValue::number(0));
  const Look off = resolved_look(props, kSlide, "title2");
  EXPECT_FALSE(off.background_image);
  EXPECT_FALSE(off.emphasis_italic);
}

TEST(SlideLook, SlideBackgrounds) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> background, gradient;
    bool has_image, has_gradient;
    std::optional<Color> colour;
  };
  // The deck always has an image, so has_image tells whether the slide's own background replaced
  // it. In "switched off" the gradient key's "none" cancels the gradient written in "background",
  // and the image returns.
  const Case cases[] = {
      {"nothing", {}, {}, true, false, {}},
      {"a colour", "#FF0000", {}, false, false, Color::hex(0xFF0000)},
      {"a gradient in background", "linear-gradient(#000, #fff)", {}, false, true, {}},
      {"a gradient of its own", {}, "linear-gradient(#000, #fff)", false, true, {}},
      {"switched off", "linear-gradient(#000, #fff)", "none", true, false, {}},
      {"an unreadable text", "nonsense", {}, true, false, {}},
  };
  for (const auto& c : cases) {
    // A fresh store per case keeps one row's slide settings out of the next.
    Props props;
    props.set(Target::deck(), "theme.background-image", text("art.png"));
    if (c.background) props.set(Target::slide(kSlide), "background", text(*c.background));
    if (c.gradient) props.set(Target::slide(kSlide), "background-gradient", text(*c.gradient));
    const Look l = resolved_look(props, kSlide, "regular1");
    EXPECT_EQ(l.background_image.has_value(), c.has_image) << c.name;
    EXPECT_EQ(l.background_gradient.has_value(), c.has_gradient) << c.name;
    EXPECT_EQ(l.background, c.colour.value_or(Color::rgba(1, 1, 1, 1))) << c.name;
  }
}

TEST(SlideLook, MasterAndTitle) {
  Props props;
  EXPECT_EQ(master(props, kSlide), "regular1");
  props.set(Target::slide(kSlide), "master", text("code"));
  EXPECT_EQ(master(props, kSlide), "code");
  EXPECT_TRUE(look(props, kSlide).code_master);

  deck::Slide slide;
  slide.key = kSlide;
  deck::Element h2, h1, p;
  h2.id = 1, h2.kind = deck::ElementKind::headline(2);
  h1.id = 2, h1.kind = deck::ElementKind::headline(1);
  p.id = 3;
  // The level-1 headline comes last on purpose: it must be found by its level, not by its place
  // among the elements.
  slide.elements = {p, h2, h1};
  EXPECT_EQ(theme_art::primary_title(slide, "title1"), 2u);
  EXPECT_EQ(theme_art::primary_title(slide, "regular1"), std::nullopt);

  props.set(Target::slide(kSlide), "master", text("title1"));
  // The field is an optional element id, so false means no title is extruded. The "oblique"
  // ornament turns extrusion on, and the display setting can still turn it off.
  EXPECT_FALSE(for_slide(props, slide).extruded_title);
  props.set(Target::deck(), "theme.ornament", text("oblique"));
  EXPECT_EQ(for_slide(props, slide).extruded_title, 2u);
  props.set(Target::deck(), "theme.display.extrude", PropValue::boolean(false));
  EXPECT_FALSE(for_slide(props, slide).extruded_title);
}

TEST(SlideLook, ThemeLookups) {
  Props props;
  props.set(Target::deck(), "theme.heading.weight", PropValue::number(600));
  props.set(Target::deck(), "theme.h2.weight", PropValue::number(500));
  props.set(Target::deck(), "theme.title1.heading.weight", PropValue::number(800));
  props.set(Target::deck(), "theme.walkthrough-speed", PropValue::number(2));
  struct Case {
    std::string_view master;
    deck::ElementKind kind;
    std::optional<double> want;
  };
  // The key for one headline level beats the general heading key, 500 over 600. A heading key of
  // the slide's master beats both, so a level-2 headline on title1 gets 800.
  const Case cases[] = {
      {"regular1", deck::ElementKind::headline(1), 600},
      {"regular1", deck::ElementKind::headline(2), 500},
      {"title1", deck::ElementKind::headline(2), 800},
      {"regular1", deck::ElementKind::Paragraph, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto v = element_value(props, c.master, c.kind, "weight");
    EXPECT_EQ(v ? v->as_f64() : std::nullopt, c.want) << c.master << " " << c.kind.title();
  }
  // The lookup for "speed" reaches the deck's "theme.walkthrough-speed" key.
  EXPECT_EQ(code_theme_value(props, "code", "speed"), PropValue::number(2));
  // A name that leads to no artwork comes back unchanged, just like a plain path.
  EXPECT_EQ(artwork_path(props, "artwork:nothing"), "artwork:nothing");
  EXPECT_EQ(artwork_path(props, "plain.png"), "plain.png");
}

}  // namespace
}  // namespace tsr_deck::look
