// The extrusion shader's reveals and letter posing, seen through the
// compositor: wipe clips of an extruded group's children and letters that
// rest outside their motion.
#include <gtest/gtest.h>

#include <string>

#include "deck_comp/compositor.hpp"
#include "deck_comp/mesh.hpp"
#include "deck_text/fonts.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_model::Color;
using deck_model::EffectInstance;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::ParamValue;
using deck_model::Slide;
using deck_model::Transform2d;

// Renders small slides that hold one extruded layer and judges them by the red channel of the
// pixels read back. A case builds its slide, passes it through feed_meshes and only then draws it,
// all with the same compositor. The helper draw() returns raw bytes, which ink() and ink_row()
// turn into a share of lit pixels or a mean row. The wipe test compares two halves of one child;
// the letter test compares two draws of one slide that differ only in the motion's time.
class ExtrusionShaderTest : public deck_comp_test::CompositorGpuTest {
 protected:
  static constexpr std::uint32_t width = 160, height = 90;

  std::vector<std::uint8_t> draw(const Slide& slide) {
    // The fixture's own warning check is turned off here because the one below replaces it and
    // prints the warnings when it fails.
    auto px = draw_and_read(slide, width, height, "extrusion shader test", false);
    EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
    return px;
  }

  // The share of pixels of a box with red ink.
  static double ink(const std::vector<std::uint8_t>& px, int x0, int y0, int x1, int y1) {
    double lit = 0, n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // Pixels are four bytes with red first, so pixel (45, 25) starts at byte (25 * 160 + 45) *
        // 4 = 16180. The low limit of 40 also counts dimly lit red.
        lit += px[(static_cast<std::size_t>(y) * width + x) * 4] > 40 ? 1 : 0;
        ++n;
      }
    // The box must not be empty, or this divides zero by zero. The boxes used here hold 30 x 40 =
    // 1200 pixels.
    return lit / n;
  }

  // The mean row of the red ink, and how much there is.
  static std::pair<double, double> ink_row(const std::vector<std::uint8_t>& px) {
    double rows = 0, n = 0;
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        if (px[(std::size_t{y} * width + x) * 4] > 100) {
          rows += y;
          ++n;
        }
    // A picture without red gives row 0 and count 0, so callers must look at the count before they
    // use the row.
    return {n > 0 ? rows / n : 0.0, n};
  }

  static deck_model::Extrusion slab() {
    deck_model::Extrusion e;
    e.depth = 8;
    e.bevel = 1;
    e.tint = Color::rgba(1, 1, 1, 1);
    return e;
  }

  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
};

TEST_F(ExtrusionShaderTest, WipesRevealTheChildsSolid) {
  // Without a device the fixture creates no compositor, and comp would be empty.
  if (!gpu) return;
  struct Case {
    const char* name;
    const char* effect;
    float completion;
    double left, right;  // ink shares of the child's left and right halves
  };
  // A radial wipe hides the clockwise sweep's end first (from twelve
  // o'clock, the left half last); a linear wipe at angle 0 hides from the
  // left edge.
  const Case cases[] = {
      {"radial 0", "radial_wipe", 0.0F, 1.0, 1.0},   {"radial 1", "radial_wipe", 1.0F, 0.0, 0.0},
      {"radial 0.5", "radial_wipe", 0.5F, 0.0, 1.0}, {"linear 0", "linear_wipe", 0.0F, 1.0, 1.0},
      {"linear 1", "linear_wipe", 1.0F, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    Slide slide = Slide::new_("wipe");
    // The slide is as large as the target, so layer coordinates can be read as pixel coordinates.
    slide.size = {static_cast<float>(width), static_cast<float>(height)};
    slide.background = Color::rgba(0, 0, 0, 1);
    Layer child = Layer::new_("child", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                              Transform2d::rect(40, 20, 80, 50));
    // The wipe sits on the child while the extrusion sits on the group, so the effect has to carry
    // over to the child's part of the solid.
    child.effects.push_back(
        EffectInstance(c.effect, {{"completion", ParamValue::number(c.completion)}}));
    Layer group = Layer::new_("g", LayerKind::group({child}), Transform2d::rect(0, 0, 160, 90));
    group.extrusion = slab();
    slide.layers.push_back(group);
    deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
    const auto px = draw(slide);
    // The child covers x 40 to 120 and y 20 to 70. Both boxes stay 5 pixels away from its edges
    // and from its middle at x 80, which keeps bevels and the wipe's border out of the count.
    EXPECT_NEAR(ink(px, 45, 25, 75, 65), c.left, 0.05) << c.name << ": left half";
    EXPECT_NEAR(ink(px, 85, 25, 115, 65), c.right, 0.05) << c.name << ": right half";
  }
}

TEST_F(ExtrusionShaderTest, LettersRestOutsideTheirMotion) {
  if (!gpu) return;
  deck_model::LetterMotion motion;
  motion.kind = deck_model::LetterMotionKind::JumpSine;
  motion.amount = 12;
  motion.period = 2;
  motion.repeat = 1;
  struct Case {
    const char* name;
    bool text;  // else a solid card, whose vertices belong to no letter
    float time;
    double lift;
  };
  const Case cases[] = {
      {"text at the top of its jump", true, 1.0F, 12.0},
      {"text past its one jump", true, 2.5F, 0.0},
      {"text before its delay", true, -0.5F, 0.0},
      {"a card has no letters", false, 1.0F, 0.0},
  };
  for (const auto& c : cases) {
    Slide slide = Slide::new_("letters");
    slide.size = {static_cast<float>(width), static_cast<float>(height)};
    slide.background = Color::rgba(0, 0, 0, 1);
    deck_model::TextStyle style;
    style.size = 40;
    style.color = Color::rgba(1, 0, 0, 1);
    Layer layer = c.text
                      ? Layer::new_("t", LayerKind::text(deck_model::TextBlock::plain("II", style)),
                                    Transform2d::rect(40, 30, 80, 50))
                      : Layer::new_("card", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                                    Transform2d::rect(50, 30, 60, 30));
    layer.extrusion = slab();
    layer.letter_motion = motion;
    layer.letter_motion->time = 0.0F;
    slide.layers.push_back(layer);
    // The meshes are fed once, at time 0. The second draw uses them again, so any lift must come
    // from the drawing and not from a rebuilt mesh.
    deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
    const auto [rest, rest_ink] = ink_row(draw(slide));
    // With no ink both mean rows would be 0, and the cases that expect no lift would pass on an
    // empty picture.
    ASSERT_GT(rest_ink, 50.0) << c.name;
    // The slide holds its own copy of the layer, so the time has to change there.
    slide.layers[0].letter_motion->time = c.time;
    const auto [moved, moved_ink] = ink_row(draw(slide));
    // Rows count downwards, so a rise makes the row smaller: from row 50 to row 38 is a lift of
    // 12.
    EXPECT_NEAR(rest - moved, c.lift, 1.5) << c.name;
    // The letters must move whole; a clipped or missing part would change the amount of ink.
    EXPECT_NEAR(moved_ink, rest_ink, rest_ink * 0.1) << c.name;
  }
}

}  // namespace
