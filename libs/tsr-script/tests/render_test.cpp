// An overlay drawn onto a converted Markdown slide and rendered offscreen on
// lavapipe: the title moved 200 px right in a new colour, and an added text.
// Without a Vulkan device the test is skipped, except under CI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "deck_text/fonts.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_export_render/render.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_script/api/ctx.hpp"
#include "tsr_script/api/globals.hpp"
#include "tsr_script/overlay.hpp"
#include "tsr_script/overlay_apply.hpp"
#include "tsr_script/runner.hpp"

namespace {

using namespace tsr_script::overlay;
namespace render = tsr_export_render::render;

// The slide is 1920 by 1080, so a slide distance of 200 shows as 100 picture pixels. The tests
// convert with a literal 2, which has to change together with these sizes.
constexpr std::uint32_t kWidth = 960, kHeight = 540;  // half the slide's size

// Looks up each id on the slide and searches the text layers for the needle as a substring. Ids
// without a layer and layers of another kind are passed over.
bool holds_text(const deck_model::Slide& slide, const std::vector<deck_model::LayerId>& ids,
                std::string_view needle) {
  for (const auto& id : ids)
    if (const auto* layer = slide.find_layer(id))
      if (const auto* t = std::get_if<deck_model::LayerKind::Text>(&layer->kind.value);
          t && t->text.text().find(needle) != std::string::npos)
        return true;
  return false;
}

// Bounding box and count of matching pixels, with both ends included. The box starts inside out
// (x0 at 2^30, x1 at -1), so the first pixel sets both ends through min and max. centre_x means
// something only when pixels is above zero.
struct Ink {
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
  std::size_t pixels = 0;
  double centre_x() const { return (x0 + x1) / 2.0; }
};

// Pixels in the rows [y0, y1) that differ clearly from the background.
Ink ink(const render::Picture& p, int y0, int y1, std::array<int, 3> background) {
  Ink out;
  // The rows are clamped to the picture, so a caller may pass a band that reaches past its edges.
  for (int y = std::max(0, y0); y < std::min<int>(y1, p.height); ++y)
    for (int x = 0; x < static_cast<int>(p.width); ++x) {
      // Four bytes per pixel, rows following each other without padding. The fourth byte is left
      // out of the comparison.
      const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(p.bytes[i + c] - background[c]);
      // The differences of the three channels are added up: on white, a grey of 215 differs by 3 *
      // 40 = 120 and just counts as ink, while fainter antialiased edges do not.
      if (d < 120) continue;
      ++out.pixels;
      out.x0 = std::min(out.x0, x);
      out.x1 = std::max(out.x1, x);
      out.y0 = std::min(out.y0, y);
      out.y1 = std::max(out.y1, y);
    }
  return out;
}

// Pixels of the rectangle near a colour.
std::size_t near(const render::Picture& p, int x0, int y0, int x1, int y1, std::array<int, 3> rgb,
                 int tolerance) {
  std::size_t n = 0;
  for (int y = std::max(0, y0); y < std::min<int>(y1, p.height); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(x1, p.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
      bool close = true;
      // Each channel must be within the tolerance by itself, unlike the sum used in ink. Around
      // 230, 26, 26 with tolerance 40, red may be 190 to 255 and the other two 0 to 66.
      for (int c = 0; c < 3; ++c) close = close && std::abs(p.bytes[i + c] - rgb[c]) <= tolerance;
      n += close ? 1 : 0;
    }
  return n;
}

// Keeps a picture for looking at when TSR_RENDER_DIR names a directory, which is created if
// needed. Without the variable, or when PNG encoding fails, it returns quietly and the test goes
// on.
void save(const render::Picture& p, const std::string& name) {
  const char* keep = std::getenv("TSR_RENDER_DIR");
  if (keep == nullptr || *keep == '\0') return;
  std::filesystem::create_directories(keep);
  const auto bytes = render::png(p);
  if (!bytes) return;
  std::ofstream(std::filesystem::path(keep) / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
}

// Renders one slide twice, as converted and with the overlay applied, and compares the ink in the
// title's rows and in the added box. Measuring against the first picture keeps the test
// independent of exact glyph shapes.
TEST(OverlayRender, MovesRecoloursAndAddsOnAConvertedSlide) {
  test_support::use_lavapipe();
  auto renderer = render::Renderer::create({});
  if (!renderer) {
    // FAIL returns from the test, so the skip below is reached only outside CI.
    if (test_support::under_ci()) FAIL() << renderer.error();
    GTEST_SKIP() << renderer.error();
  }

  auto imported =
      tsr_model::import::tessarine_markdown("# Moving title\n\nA quiet line of body text\n");
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  deck_text::Fonts fonts;
  // The lookup callback finds nothing whatever it is asked; the Markdown holds only text, so the
  // conversion can do without it.
  tsr_deck::layout::ConvertContext context{fonts, [](std::string_view) { return std::nullopt; },
                                           false, true};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  ASSERT_EQ(converted.deck.slides.size(), 1U);
  const auto& slide = converted.deck.slides[0];
  // Maps and slides run in parallel: maps[0] ties the elements of slides[0] to their layers.
  const auto& map = converted.maps[0];
  const tsr_deck::ElementMap* title = nullptr;
  // The title is found by its text because its element id comes from the import. The pointer
  // refers into converted, which must stay unchanged while title is used.
  for (const auto& e : map.elements)
    if (holds_text(slide, e.layers(), "Moving title")) title = &e;
  ASSERT_NE(title, nullptr);

  // The X pose field holds an element's centre, not its left edge. The middle of the box in its
  // own coordinates goes through the frame's transform to get that centre on the slide.
  const auto centre =
      title->frame.affine().transform_point({title->frame.size.x / 2, title->frame.size.y / 2});
  const deck_model::Color red = deck_model::Color::rgba(0.9F, 0.1F, 0.1F, 1);
  const deck_model::Color green = deck_model::Color::rgba(0.1F, 0.8F, 0.2F, 1);
  deck_model::TextStyle style;
  style.family = "Fira Sans";
  style.size = 120;
  style.weight = 700;
  style.color = green;
  // At half scale this box covers 80 to 680 across and 380 to 480 down, the rectangle searched for
  // green at the end.
  const auto added_box = deck_model::Transform2d::rect(160, 760, 1200, 200);

  SlideOverlay overlay;
  push(overlay.ops, Op{Op::Set{Target::element(title->id), Field::pose(PoseField::X),
                               OpValue::number(centre.x + 200)}});
  push(overlay.ops, Op{Op::SetPaint{Target::element(title->id), Paint::Color, red}});
  // The same box is given to the element and to its single layer, so the two agree on where the
  // text lies.
  push(overlay.ops,
       Op{Op::AddElement{
           1,
           added_box,
           {deck_model::Layer::new_(
               "added",
               deck_model::LayerKind::text(deck_model::TextBlock::plain("ADDED WORDS", style)),
               added_box)},
           std::nullopt}});
  // apply changes the slide it is given, so it works on a copy and the untouched slide remains for
  // the first picture.
  deck_model::Slide drawn = slide;
  overlay.apply(drawn, map, 0);

  const auto before = renderer->render(slide, 0, kWidth, kHeight);
  ASSERT_TRUE(before) << before.error();
  const auto after = renderer->render(drawn, 1, kWidth, kHeight);
  ASSERT_TRUE(after) << after.error();
  save(*before, "overlay-before.png");
  save(*after, "overlay-after.png");

  // The top left pixel stands for the background of both pictures, which relies on nothing being
  // drawn in that corner.
  const std::array<int, 3> background = {before->bytes[0], before->bytes[1], before->bytes[2]};
  const auto rows = title->frame.corners();
  // Corners 0 and 2 lie opposite each other and give the top and bottom in slide units. Halving
  // brings them to picture rows, and 4 more rows on each side catch ink that reaches over the
  // frame.
  const int top = static_cast<int>(rows[0].y / 2) - 4, bottom = static_cast<int>(rows[2].y / 2) + 4;
  const auto was = ink(*before, top, bottom, background);
  const auto now = ink(*after, top, bottom, background);
  // Must come before the comparisons: with no ink in either picture both boxes would keep their
  // starting values and their centres would agree or differ without meaning.
  ASSERT_GT(was.pixels, 200U) << "the title draws ink";
  EXPECT_NEAR(now.centre_x() - was.centre_x(), 100.0, 3.0)
      << "200 slide pixels are 100 picture pixels";
  EXPECT_NEAR(static_cast<double>(now.pixels), static_cast<double>(was.pixels), was.pixels * 0.1)
      << "the same glyphs, moved";

  // The two overlay colours as bytes: 0.9 * 255 = 229.5 gives 230, 0.1 gives 26, 0.8 gives 204 and
  // 0.2 gives 51.
  const std::array<int, 3> red_bytes = {230, 26, 26}, green_bytes = {26, 204, 51};
  const int w = static_cast<int>(kWidth);
  EXPECT_LT(near(*before, 0, top, w, bottom, red_bytes, 40), 20U);
  // A third of the title's ink is asked for, not all of it, because antialiased edge pixels mix
  // with the background and fall outside the tolerance.
  EXPECT_GT(near(*after, 0, top, w, bottom, red_bytes, 40), was.pixels / 3)
      << "the title's ink is red";
  const int ax0 = 80, ay0 = 380, ax1 = 680, ay1 = 480;  // the added box at half scale
  EXPECT_LT(near(*before, ax0, ay0, ax1, ay1, green_bytes, 40), 20U);
  EXPECT_GT(near(*after, ax0, ay0, ax1, ay1, green_bytes, 40), 500U) << "the added text is drawn";
}

// The same through the runner: a static host over the converted slide, an
// enter script that finds, moves and recolours the title through the slide
// and element members, and `Runner::apply`.
TEST(OverlayRender, AStaticHostRunsAnEnterScript) {
  test_support::use_lavapipe();
  auto renderer = render::Renderer::create({});
  if (!renderer) {
    if (test_support::under_ci()) FAIL() << renderer.error();
    GTEST_SKIP() << renderer.error();
  }
  auto imported =
      tsr_model::import::tessarine_markdown("# Moving title\n\nA quiet line of body text\n");
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  deck_text::Fonts fonts;
  tsr_deck::layout::ConvertContext context{fonts, [](std::string_view) { return std::nullopt; },
                                           false, true};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  ASSERT_EQ(converted.deck.slides.size(), 1U);
  const auto& slide = converted.deck.slides[0];
  const auto& map = converted.maps[0];
  const tsr_deck::ElementMap* title = nullptr;
  for (const auto& e : map.elements)
    if (holds_text(slide, e.layers(), "Moving title")) title = &e;
  ASSERT_NE(title, nullptr);

  tsr_script::runner::StaticHost host;
  // The empty span gives the slide no build steps, so the enter script can be fired at step 0
  // without builds in between.
  host.slides.emplace_back(0, "Moving title", slide, map, std::span<const tsr_model::anim::Step>{});
  tsr_script::runner::Runner runner;
  tsr_script::runner::ScriptSource script;
  script.key = ScriptKey(ScriptKey::Owner::Slide, map.slide, 1);
  script.trigger = tsr_model::scripts::TriggerSpec(tsr_model::scripts::Trigger::Enter);
  script.name = "Move";
  // The script reads x before adding to it, so it needs no centre worked out here as in the test
  // above. The hex colour is 230, 26, 26, the same red.
  script.source =
      "fn run(ctx) { let t = ctx.slide.find(\"Moving title\"); t.x += 200; t.color = \"#e61a1a\"; "
      "}";
  script.slide = map.slide;
  // load returns the errors it met, so an empty result means that the script was accepted.
  ASSERT_TRUE(runner.load({script}).empty());
  const auto out = runner.jump(tsr_script::events::Moment(0, 0, 0), host);
  ASSERT_TRUE(out.errors.empty()) << out.errors[0].display();
  ASSERT_EQ(out.ran.size(), 1U);

  deck_model::Slide drawn = slide;
  // Applies what the script wrote to a copy at the host's current time; the slide the host was
  // given stays as it was.
  runner.apply(map.slide, drawn, map, host.now());
  const auto before = renderer->render(slide, 0, kWidth, kHeight);
  const auto after = renderer->render(drawn, 1, kWidth, kHeight);
  ASSERT_TRUE(before && after);
  save(*after, "runner-after.png");
  const std::array<int, 3> background = {before->bytes[0], before->bytes[1], before->bytes[2]};
  const auto rows = title->frame.corners();
  const int top = static_cast<int>(rows[0].y / 2) - 4, bottom = static_cast<int>(rows[2].y / 2) + 4;
  const auto was = ink(*before, top, bottom, background);
  const auto now = ink(*after, top, bottom, background);
  EXPECT_NEAR(now.centre_x() - was.centre_x(), 100.0, 3.0);
  EXPECT_GT(near(*after, 0, top, static_cast<int>(kWidth), bottom, {230, 26, 26}, 40),
            was.pixels / 3);
}

// The bounding box of the pixels near a colour.
Ink colour_box(const render::Picture& p, std::array<int, 3> rgb, int tolerance) {
  // Scans the whole picture, not a band of rows, so anything else drawn in this colour would widen
  // the box.
  Ink out;
  for (int y = 0; y < static_cast<int>(p.height); ++y)
    for (int x = 0; x < static_cast<int>(p.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
      bool close = true;
      for (int c = 0; c < 3; ++c) close = close && std::abs(p.bytes[i + c] - rgb[c]) <= tolerance;
      if (!close) continue;
      ++out.pixels;
      out.x0 = std::min(out.x0, x);
      out.x1 = std::max(out.x1, x);
      out.y0 = std::min(out.y0, y);
      out.y1 = std::max(out.y1, y);
    }
  return out;
}

// An enter script adds a red square; a click script animates its x to 1200
// over 0.8 s. Drawn from the runner's overlay when the click comes, halfway
// and 0.8 s later, the square's ink is centred at 400, at the eased
// value, then at 1200.
TEST(OverlayRender, AClickScriptAnimatesAnAddedShape) {
  test_support::use_lavapipe();
  auto renderer = render::Renderer::create({});
  if (!renderer) {
    if (test_support::under_ci()) FAIL() << renderer.error();
    GTEST_SKIP() << renderer.error();
  }
  auto imported = tsr_model::import::tessarine_markdown("# Sliding square\n");
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  deck_text::Fonts fonts;
  tsr_deck::layout::ConvertContext context{fonts, [](std::string_view) { return std::nullopt; },
                                           false, true};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  ASSERT_EQ(converted.deck.slides.size(), 1U);
  const auto& slide = converted.deck.slides[0];
  const auto& map = converted.maps[0];

  tsr_script::runner::StaticHost host;
  host.slides.emplace_back(0, "Sliding square", slide, map,
                           std::span<const tsr_model::anim::Step>{});
  tsr_script::runner::Runner runner;
  // The id goes into both the key and the name, so the two scripts of this slide stay apart in the
  // runner.
  const auto script = [&](std::uint64_t id, tsr_model::scripts::Trigger trigger, std::string text) {
    tsr_script::runner::ScriptSource s;
    s.key = ScriptKey(ScriptKey::Owner::Slide, map.slide, id);
    s.trigger = tsr_model::scripts::TriggerSpec(trigger);
    s.name = "Script " + std::to_string(id);
    s.source = std::move(text);
    s.slide = map.slide;
    return s;
  };
  // The click script takes the last entry of ctx.slide.elements, so it depends on added elements
  // being listed after the slide's own.
  ASSERT_TRUE(runner
                  .load({script(1, tsr_model::scripts::Trigger::Enter,
                                "fn run(ctx) { ctx.slide.add_shape(#{ x: 400, y: 800, width: 160, "
                                "height: 160, fill: \"#e61a1a\" }); }"),
                         script(2, tsr_model::scripts::Trigger::Click,
                                "fn run(ctx) { let all = ctx.slide.elements; "
                                "all[all.len() - 1].animate(#{ x: 1200 }, 0.8); }")})
                  .empty());
  auto out = runner.jump(tsr_script::events::Moment(0, 0, 0), host);
  ASSERT_TRUE(out.errors.empty()) << out.errors[0].display();
  // The clock is set before the click, so the animation starts at 5.0 and its 0.8 s end at 5.8.
  host.now_ = 5.0;
  // No element is named as hit, so the click goes to the slide's script.
  out = runner.click(std::nullopt, host, 400, 800);
  ASSERT_TRUE(out.errors.empty()) << out.errors[0].display();
  ASSERT_EQ(out.ran.size(), 1U);

  const std::array<int, 3> red = {230, 26, 26};
  const struct {
    double at;
    double centre_x;  // slide pixels
  } frames[] = {{5.0, 400},
                {5.4, 400 + 800 * tsr_model::anim::Easing::eval(
                                      *tsr_script::api::globals::easing("ease-out"), 0.5F)},
                {5.8, 1200}};
  for (const auto& f : frames) {
    // A fresh copy for each frame, as apply writes into the slide. The runner is not stepped
    // between frames: the time passed to apply alone decides how far the animation has come.
    deck_model::Slide drawn = slide;
    runner.apply(map.slide, drawn, map, f.at);
    const auto picture = renderer->render(drawn, 1, kWidth, kHeight);
    ASSERT_TRUE(picture) << picture.error();
    save(*picture, "runner-click-" + std::to_string(static_cast<int>(f.at * 10)) + ".png");
    const auto square = colour_box(*picture, red, 40);
    // 160 slide pixels are 80 picture pixels, so the whole square has about 6400; 4000 leaves room
    // for edges.
    ASSERT_GT(square.pixels, 4000U) << "the square is drawn at " << f.at;
    // x1 is the last pixel inside, so 1 is added to get the right edge, and the factor 2 returns
    // to slide units. At the start the square covers 160 to 239: (239 + 1 + 160) / 2 * 2 = 400.
    EXPECT_NEAR((square.x1 + 1 + square.x0) / 2.0 * 2.0, f.centre_x, 2.0) << f.at;
    EXPECT_NEAR((square.y1 + 1 + square.y0) / 2.0 * 2.0, 800.0, 2.0) << f.at;
  }
}

}  // namespace
