// Converting spatial decks: every slide on its plane with a camera of its
// own, flat slides on screen, flights as the cues' transitions, the finish
// of planes, the spatial warnings and the deck's space without layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "deck_text/fonts.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/space.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck {
namespace {

using tsr_model::props::PropValue;
using tsr_model::props::Target;

// A spatial test deck from Markdown text to conversion. The members are initialised in the order
// they are declared: deck is derived from imported, and context is built from fonts, so neither
// pair may be swapped. System fonts are disabled, and the image lookup finds no picture for any
// name.
struct Document {
  tsr_model::import::Imported imported;
  tsr_model::deck::Deck deck;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<ImageInfo>(); }, false, false};

  explicit Document(std::string_view text)
      : imported(tsr_model::import::tessarine_markdown(text)), deck(tsr_model::deck::derive(imported.editor.blocks())) {}
  void set(std::string_view key, PropValue value) { imported.props.set(Target::deck(), key, std::move(value)); }
  // Takes the slide's position, counted from 0, and stores the value under that slide's key; at()
  // throws for a position past the end. The deck is not derived again, but convert() reads the
  // properties afresh, so settings made before it take effect.
  void set_slide(std::size_t i, std::string_view key, PropValue value) {
    imported.props.set(Target::slide(deck.slides.at(i).key), key, std::move(value));
  }
  Converted convert() { return tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context); }
};

// The first line sets a deck property and makes no slide of its own: the text gives three slides,
// parted by the two rules.
constexpr std::string_view kRibbon =
    ";; deck defaults and theme (spike keys): theme-arrangement: ribbon\n\n"
    "# One\n\nFirst.\n\n---\n\n# Two\n\nSecond.\n\n---\n\n# Three\n\nThird.\n";

// Compares warnings by their display text, so a failed check prints readable sentences.
std::vector<std::string> shown(const std::vector<Warning>& warnings) {
  std::vector<std::string> out;
  for (const auto& w : warnings) out.push_back(w.display());
  return out;
}

TEST(ConvertSpace, EverySlideHasAPlaceAndACamera) {
  Document doc(kRibbon);
  ASSERT_EQ(doc.deck.slides.size(), 3U);
  ASSERT_TRUE(spatial::arrangement(doc.imported.props).is_spatial()) << "the Markdown deck line names the layout";
  const auto out = doc.convert();
  EXPECT_EQ(shown(out.warnings), std::vector<std::string>{});
  ASSERT_EQ(out.deck.cameras.size(), 3U);
  ASSERT_EQ(out.deck.cues.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto key = doc.deck.slides[i].key;
    EXPECT_EQ(out.deck.cameras[i].id, spatial::camera_id(key)) << i;
    EXPECT_EQ(out.deck.cues[i].camera, out.deck.cameras[i].id) << i;
    EXPECT_EQ(out.deck.cues[i].transition.kind, deck_model::TransitionKind::CameraMove) << i;
    // The camera looks at its slide from in front.
    const auto& slide = out.deck.slides[i];
    const auto to_slide = slide.placement.translation - out.deck.cameras[i].transform.translation;
    // An unturned camera looks along negative z, so turning that vector by the camera's rotation
    // gives its viewing direction.
    const auto forward = out.deck.cameras[i].transform.rotation.rotate({0, 0, -1});
    // For a unit direction the dot product is the distance times the cosine of the angle between
    // them; more than 0.9 of the distance means the slide lies within about 26 degrees of the
    // camera's axis.
    EXPECT_GT(forward.dot(to_slide), 0.9F * to_slide.length()) << i;
    EXPECT_FALSE(slide.screen) << i;
  }
  EXPECT_GT(out.deck.slides[1].placement.translation.x, out.deck.slides[0].placement.translation.x + 1.9F)
      << "the ribbon runs to the right, a plane and a gap apart";
  EXPECT_TRUE(out.dressing.is_empty());
  const auto again = doc.convert();
  EXPECT_EQ(again.deck.cameras, out.deck.cameras) << "stable cameras";
}

TEST(ConvertSpace, FinishFlatSlidesAndTheirTransitions) {
  Document doc(kRibbon);
  // Far above what is allowed: the depth comes out as 160. The shadows below are a percentage, so
  // 50 becomes 0.5.
  doc.set("theme.plane-depth", PropValue::number(500));
  doc.set("theme.plane-shadows", PropValue::number(50));
  doc.set("theme.fade", PropValue::boolean(true));
  doc.set("theme.flight.duration", PropValue::text("2.5"));
  doc.set_slide(2, "flat", PropValue::boolean(true));
  doc.set_slide(2, "transition", PropValue::text("fade"));
  doc.set_slide(2, "transition.duration", PropValue::number(0.4));
  // The alpha 0x80 is 128/255, about 0.502. Laid over black, full red becomes 0.502 and the result
  // is opaque, as the checks on flat.background expect.
  doc.set_slide(2, "background", PropValue::text("#ff000080"));
  const auto out = doc.convert();
  const auto& placed = out.deck.slides[0];
  ASSERT_TRUE(placed.edge);
  EXPECT_EQ(placed.edge->depth, 160.0F);
  EXPECT_EQ(placed.shadows, 0.5F);
  ASSERT_TRUE(placed.fade);
  EXPECT_EQ(placed.fade->eye, out.deck.cameras[0].transform.translation);
  const auto& flat = out.deck.slides[2];
  EXPECT_TRUE(flat.screen);
  EXPECT_EQ(flat.edge, std::nullopt);
  EXPECT_EQ(flat.fade, std::nullopt);
  EXPECT_EQ(flat.shadows, 0.0F);
  EXPECT_EQ(flat.background.a, 1.0F) << "put over black";
  EXPECT_NEAR(flat.background.r, 128.0F / 255.0F, 1e-3F);
  // A flat slide takes over the view of the placed slide before it, so nothing flies, yet its
  // camera keeps an id made from its own key.
  EXPECT_EQ(out.deck.cameras[2].transform, out.deck.cameras[1].transform) << "the anchor's camera";
  EXPECT_EQ(out.deck.cameras[2].id, spatial::camera_id(doc.deck.slides[2].key));
  EXPECT_EQ(out.deck.cues[1].transition.duration, 2.5F) << "a flight of the theme's length";
  EXPECT_EQ(out.deck.cues[2].transition.kind, deck_model::TransitionKind::Dissolve)
      << "across the screen the slide's own transition plays";
  EXPECT_FLOAT_EQ(out.deck.cues[2].transition.duration, 0.4F);
  const auto timings = cue_timings(doc.deck, doc.imported.props, false);
  ASSERT_EQ(timings.size(), 3U);
  EXPECT_EQ(timings[0].transition_duration, 2.5F) << "the first cue is the arrangement's";
  EXPECT_EQ(timings[1].transition_duration, 2.5F);
  EXPECT_FLOAT_EQ(timings[2].transition_duration, 0.4F);
  EXPECT_EQ(shown(out.warnings), std::vector<std::string>{});
}

TEST(ConvertSpace, ANamedEffectReachedByAFlightWarns) {
  struct Case {
    std::string transition;
    bool flat;
    std::vector<std::string> want;
  };
  // The slide set up is at position 1, which the warnings count as slide 2. Made flat, it shares
  // the view of slide 1, so the cube can play; left on its own plane, the camera has to fly there
  // and the named effect is replaced.
  const Case cases[] = {
      {"cube", false,
       {"slide 2: transition 'cube' cannot play between slides in different places (Ribbon arrangement): the "
        "camera moves instead"}},
      {"cube", true, {}},                    // across the screen it plays
      {"sparkle", true, {"slide 2: unknown transition 'sparkle' dissolves"}},
      {"none", false, {}},
      {"default", false, {}},
  };
  for (const auto& c : cases) {
    Document doc(kRibbon);
    doc.set_slide(1, "transition", PropValue::text(c.transition));
    if (c.flat) doc.set_slide(1, "flat", PropValue::boolean(true));
    EXPECT_EQ(shown(doc.convert().warnings), c.want) << c.transition << (c.flat ? " flat" : "");
  }
}

// A deck with scene parts gets its dressing and no warning about it; the
// backdrop field's pieces ("sky" here) build the field's sky.
TEST(ConvertSpace, SceneDressingConvertsWithoutWarnings) {
  Document doc(kRibbon);
  // Scene parts are joined with a plus sign, and each part named is built.
  doc.set("theme.scene", PropValue::text("stars + sky"));
  const auto out = doc.convert();
  EXPECT_EQ(shown(out.warnings), std::vector<std::string>{});
  EXPECT_EQ(out.dressing.stars.size(), 1U);
  EXPECT_EQ(out.deck.cameras.size(), 3U) << "the rest is complete";
  Document field(kRibbon);
  field.set("theme.scene", PropValue::text("sky"));
  const auto sky = field.convert();
  EXPECT_TRUE(sky.dressing.sky) << "the sky part builds the field's sky";
  EXPECT_EQ(shown(sky.warnings), std::vector<std::string>{});
  // No deck line here, so the deck has no arrangement and its scene setting has nothing to act on.
  Document flat("# One\n");
  flat.set("theme.scene", PropValue::text("stars"));
  const auto flat_out = flat.convert();
  EXPECT_EQ(shown(flat_out.warnings), std::vector<std::string>{});
  EXPECT_TRUE(flat_out.dressing.is_empty()) << "a flat deck has no scene";
}

TEST(ConvertSpace, TheSpaceOfADeckMatchesItsConversion) {
  Document doc(kRibbon);
  doc.set("theme.fade", PropValue::boolean(true));
  doc.set("theme.plane-tilt", PropValue::number(10));
  doc.set_slide(1, "flat", PropValue::boolean(true));
  const auto converted = doc.convert();
  const auto space = tsr_deck::space(doc.deck, doc.imported.props);
  ASSERT_TRUE(space);
  // The flat slide at position 1 uses no plane of its own: it points at plane 0, that of the slide
  // before it, and the third slide gets plane 1 rather than 2.
  EXPECT_EQ(space->planes, (std::vector<std::size_t>{0, 0, 1}));
  EXPECT_EQ(space->flats, (std::vector<bool>{false, true, false}));
  ASSERT_EQ(space->transforms.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(space->transforms[i], converted.deck.slides[i].placement) << i;
    EXPECT_EQ(space->cameras[i], converted.deck.cameras[i]) << i;
    EXPECT_EQ(space->fades[i].has_value(), i != 1) << i;
  }
  EXPECT_NE(space->transforms[2].rotation, deck_model::Quat::identity()) << "tilted";
  Document flat_deck("# One\n");
  EXPECT_EQ(tsr_deck::space(flat_deck.deck, flat_deck.imported.props), std::nullopt);
}

TEST(ConvertSpace, TiltComesAfterTheCameraAndElevationAlongTheNormal) {
  Document plain(kRibbon);
  const auto flat_out = plain.convert();
  Document doc(kRibbon);
  doc.set("theme.plane-tilt", PropValue::number(12));
  doc.set("theme.plane-elevation", PropValue::number(200));
  const auto out = doc.convert();
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& before = flat_out.deck.slides[i].placement;
    const auto& after = out.deck.slides[i].placement;
    // The normal is taken from the deck without tilt. With elevation along the tilted normal, 12
    // degrees would leave only 0.2 * cos 12 = 0.196 in this direction and about 0.042 sideways,
    // and both checks below would fail.
    const auto normal = before.rotation.rotate({0, 0, 1});
    const auto moved = after.translation - before.translation;
    // The setting counts in thousandths, so 200 lifts the plane by 0.2.
    EXPECT_NEAR(moved.dot(normal), 0.2F, 1e-4F) << i;
    EXPECT_NEAR((moved - normal * 0.2F).length(), 0.0F, 1e-4F) << i;
    // The camera frames the untilted, lifted plane: it moved with the plane
    // and kept its turn.
    EXPECT_EQ(out.deck.cameras[i].transform.rotation, flat_out.deck.cameras[i].transform.rotation) << i;
    EXPECT_NE(after.rotation, before.rotation) << i;
  }
}

}  // namespace
}  // namespace tsr_deck
