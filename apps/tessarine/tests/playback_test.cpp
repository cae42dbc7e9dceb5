// Converted Markdown decks played headless, end to end: a driver steps the
// build clock while the slide has steps left and otherwise asks the player
// for the next cue, as the presentation's input does; each frame is posed,
// turned into the slide its running transition draws, rendered offscreen
// and read back by region statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "deck_comp/gpu.hpp"
#include "deck_model/placement.hpp"
#include "deck_runtime/player.hpp"
#include "deck_runtime/slides.hpp"
#include "gpu/readback.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "test_support/render_app.hpp"
#include "test_support/xvfb.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tessarine/open_deck.hpp"
#include "tessarine/preview/playback.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using deck_comp::offscreen::RgbaImage;
using deck_runtime::player::Player;
using tsr_deck::pose::BuildClock;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr double kFrame = 1.0 / 60;

// Slide 1: a list that builds entry by entry, one click each. Slide 2
// dissolves in over 1 s and holds a red box on the left; slide 3 magic-moves
// the same box (its key) 1000 units to the right.
constexpr const char* kDeck = R"md(# Plan

:: animate-in: "(0.50;fade)", type: one
- First entry
- Second entry
- Third entry

--- :: transition: "(1.00;fade)", background: "#203040"

## Moves

:: key: box, placement: free, x: -500, fill-kind: color, fill-color: "#e02020", width: 320, height: 200
Box

--- :: transition: "(1.00;smart-move)", background: "#203040"

## Moved

:: key: box, placement: free, x: 500, fill-kind: color, fill-color: "#e02020", width: 320, height: 200
Box
)md";

// Two slides joined by a cube turning over 1 s.
constexpr const char* kCubeDeck = R"md(# Outgoing

Plain text on the first slide.

--- :: transition: "(1.00;cube)", background: "#203040"

## Incoming

:: placement: free, x: -400, fill-kind: color, fill-color: "#e02020", width: 480, height: 300
Box
)md";

// A code walkthrough whose one click step types in a new line over 1 s.
constexpr const char* kWalkDeck = R"md(## Walk

:: code-steps
```text step=start
let total = 0
```

```text step=done duration=1 easing=linear morph=type
let total = 0
total = total + 42
```
)md";

// A paragraph building word by word: the editor's preview counts its three
// parts, so the playing run lasts the staggered build, not a one-part one.
TEST(PreviewPlayback, RefreshedBuildsCountEachElementsParts) {
  auto imported = tsr_model::import::tessarine_markdown("# Title\n\nOne two three.\n");
  const auto authored = tsr_model::deck::derive(imported.editor.blocks());
  ASSERT_EQ(authored.slides.size(), 1U);
  const auto& slide = authored.slides[0];
  const auto paragraph = std::find_if(slide.elements.begin(), slide.elements.end(), [](const auto& e) {
    return e.kind.tag == tsr_model::deck::ElementKind::Paragraph;
  });
  ASSERT_NE(paragraph, slide.elements.end());
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  imported.props.set(Target::element(paragraph->id), "animate-in", PropValue::text("fade"));
  imported.props.set(Target::element(paragraph->id), "animate-in.stagger", PropValue::text("word"));
  imported.props.set(Target::element(paragraph->id), "animate-in.duration", PropValue::number(1.0));

  auto playback = tessarine::preview::Playback::fresh();
  playback.builds_enabled = true;
  playback.refresh_builds(tsr_document_session::SessionId{1}, slide, imported.props);
  EXPECT_EQ(playback.parts, tsr_deck::parts(imported.props, slide));
  EXPECT_EQ(playback.parts_of(paragraph->id), 3U);
  ASSERT_EQ(playback.steps.size(), 1U);
  const auto one = tsr_model::anim::Step::duration(playback.steps[0], [](std::uint64_t) { return std::size_t{1}; });
  const auto three =
      tsr_model::anim::Step::duration(playback.steps[0], [](std::uint64_t) { return std::size_t{3}; });
  ASSERT_GT(three, one + 0.1F);
  ASSERT_GT(one, 0.5F);

  playback.play();
  ASSERT_TRUE(playback.playing);
  for (float t = 0; t < (one + three) / 2; t += 0.01F) playback.tick(0.01F);
  EXPECT_TRUE(playback.playing) << "past a one-part build, inside the staggered one";
  for (float t = 0; t < three; t += 0.01F) playback.tick(0.01F);
  EXPECT_FALSE(playback.playing) << "the run ends after the staggered build";
}

// Pixel rectangle [x0, x1) x [y0, y1).
struct Region {
  int x0, y0, x1, y1;
};

Region around(const deck_model::Transform2d& frame, int margin) {
  const auto x = static_cast<int>(frame.position.x - frame.anchor.x * frame.size.x);
  const auto y = static_cast<int>(frame.position.y - frame.anchor.y * frame.size.y);
  return {std::max(x - margin, 0), std::max(y - margin, 0),
          std::min(x + static_cast<int>(frame.size.x) + margin, static_cast<int>(kWidth)),
          std::min(y + static_cast<int>(frame.size.y) + margin, static_cast<int>(kHeight))};
}

deck_comp_test::Rgba at(const RgbaImage& image, int x, int y) {
  return deck_comp_test::pixel(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

// Pixels of the region further than 8 levels from the ground read at
// `ground` (by default the slide's background at the top-right corner,
// which no layer covers).
int ink(const RgbaImage& image, Region r, std::array<int, 2> ground = {kWidth - 4, 4}) {
  const auto background = at(image, ground[0], ground[1]);
  int count = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) count += deck_comp_test::near(at(image, x, y), background, 8) ? 0 : 1;
  return count;
}

// The largest difference of one channel between two renders over a region.
int largest_difference(const RgbaImage& a, const RgbaImage& b, Region r) {
  int worst = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const auto p = at(a, x, y), q = at(b, x, y);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - q[c]));
    }
  return worst;
}

// The mean colour of a region in linear light: a dissolve blends light, so
// its midpoint is the mean of the end values there, not of their sRGB codes.
std::array<double, 3> linear_mean(const RgbaImage& image, Region r) {
  std::array<double, 3> sum{};
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const auto p = at(image, x, y);
      for (int c = 0; c < 3; ++c) {
        const double v = p[c] / 255.0;
        sum[c] += v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      }
    }
  const double n = static_cast<double>(r.x1 - r.x0) * (r.y1 - r.y0);
  for (double& s : sum) s /= n;
  return sum;
}

// The centre of the box's red ink, when there is any.
std::optional<std::array<double, 2>> red_centroid(const RgbaImage& image) {
  double sx = 0, sy = 0, n = 0;
  for (int y = 0; y < static_cast<int>(kHeight); ++y)
    for (int x = 0; x < static_cast<int>(kWidth); ++x) {
      const auto p = at(image, x, y);
      if (p[0] > 150 && p[1] < 90 && p[2] < 90) sx += x, sy += y, n += 1;
    }
  if (n == 0) return std::nullopt;
  return std::array<double, 2>{sx / n, sy / n};
}

// The presentation's stepping, headless: one build clock for the slide on
// show, the player for everything between slides, a clock of 60 frames a
// second that the test moves.
class Driver {
 public:
  Driver(const tsr_deck::Converted& converted, std::vector<std::vector<tsr_model::anim::Step>> steps)
      : converted_(converted), steps_(std::move(steps)), player_(Player::new_(converted.deck, 0)) {}

  // Frames of 1/60 s until `seconds` have passed.
  void wait(double seconds) {
    for (auto n = std::lround(seconds / kFrame); n > 0; --n) {
      now_ += kFrame;
      clock_.time += static_cast<float>(kFrame);
      update();
    }
  }

  // One click: the next build while the slide has one, else the next cue.
  void forward() {
    if (clock_.step < steps_[position_].size()) {
      clock_.advance();
      return;
    }
    const auto shown_now = posed();
    const deck_model::SlideId leaving = converted_.deck.slides[position_].id;
    player_.next(
        [&](deck_model::SlideId id) -> std::optional<deck_model::Slide> {
          if (id == leaving) return shown_now;
          return std::nullopt;
        },
        now_);
    update();
  }

  std::size_t position() const { return position_; }
  const BuildClock& clock() const { return clock_; }
  const deck_runtime::player::SlideEffect* effect() const {
    return deck_runtime::player::effect_on(frame_.effects.slice(), converted_.deck.slides[position_].id);
  }
  double now() const { return now_; }
  const deck_runtime::player::Frame& frame() const { return frame_; }

  // The slide on show, at its build state.
  deck_model::Slide posed() const {
    const std::size_t i = position_;
    return tsr_deck::pose::pose_builds(converted_.deck.slides[i], converted_.maps[i],
                                       clock_.state(steps_[i], std::nullopt), false);
  }

  // What the surface draws now: the posed slide, or the frame of the
  // transition running into it.
  deck_model::Slide shown() const {
    const deck_model::Slide to = posed();
    const auto* running = effect();
    if (running == nullptr) return to;
    if (running->from) return running->content(*running->from, to, now_);
    for (const auto& slide : converted_.deck.slides) {
      if (slide.id == running->from_id) return running->content(slide, to, now_);
    }
    return to;
  }

 private:
  void update() {
    frame_ = player_.update(now_);
    const std::size_t cue = std::min(frame_.current, converted_.deck.slides.size() - 1);
    if (cue == position_) return;
    // Arriving at a slide going forward: an empty clock, and the first step
    // at once when it starts by itself.
    position_ = cue;
    clock_ = BuildClock{};
    if (tsr_model::anim::slide_starts_by_itself(steps_[position_])) clock_.advance();
  }

  const tsr_deck::Converted& converted_;
  std::vector<std::vector<tsr_model::anim::Step>> steps_;
  Player player_;
  BuildClock clock_;
  std::size_t position_ = 0;
  double now_ = 0;
  deck_runtime::player::Frame frame_;
};

class Playback : public deck_comp_test::OffscreenTest {
 protected:
  RgbaImage render(const deck_model::Slide& slide, const std::string& name) {
    rasterizer.begin_frame();
    EXPECT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, 1.0F));
    auto image = gpu->render(*comp, slide, kWidth, kHeight);
    EXPECT_TRUE(image) << image.error();
    if (!image) return RgbaImage{};
    deck_comp_test::keep(*image, "playback-" + name);
    return std::move(*image);
  }

  deck_text::Fonts fonts = tessarine::open::conversion_fonts();
  // One rasterizer for every render, as a presentation keeps: the
  // compositor holds each text layer's raster by its id, and a fresh
  // rasterizer would number a retyped layer's new raster as the old one.
  deck_text::VectorRasterizer rasterizer{fonts};
};

TEST_F(Playback, BuildsDissolveAndMagicMoveOfAConvertedDeck) {
  const auto imported = tsr_model::import::tessarine_markdown(kDeck);
  for (const auto& warning : imported.warnings) ADD_FAILURE() << "import warning: " << warning;
  const auto authored = tsr_model::deck::derive(imported.editor.blocks());
  tsr_deck::layout::ConvertContext context{fonts, {}, false, false};
  const auto converted = tsr_deck::convert(authored, imported.editor.blocks(), imported.props, context);
  for (const auto& warning : converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.message;
  ASSERT_EQ(converted.deck.slides.size(), 3U);
  ASSERT_EQ(converted.deck.cues.size(), 3U);
  EXPECT_EQ(converted.deck.cues[1].transition.kind, deck_model::TransitionKind::Dissolve);
  EXPECT_EQ(converted.deck.cues[2].transition.kind, deck_model::TransitionKind::MagicMove);
  std::vector<std::vector<tsr_model::anim::Step>> steps;
  for (const auto& slide : authored.slides) steps.push_back(tsr_deck::steps(imported.props, slide));
  ASSERT_EQ(steps[0].size(), 3U) << "one step per list entry";

  // The list's entries are the parts of its element, in order.
  const auto list = std::find_if(converted.maps[0].elements.begin(), converted.maps[0].elements.end(),
                                 [](const tsr_deck::ElementMap& e) { return e.parts.size() == 3; });
  ASSERT_NE(list, converted.maps[0].elements.end());
  const Region entry2 = around(list->parts[1].frame, 6);
  const Region entry3 = around(list->parts[2].frame, 6);
  if (gpu == nullptr) return;

  Driver drive(converted, steps);
  BuildClock built;
  built.hold(3);
  const RgbaImage full = render(
      tsr_deck::pose::pose_builds(converted.deck.slides[0], converted.maps[0], built.state(steps[0], {}), false),
      "built");
  ASSERT_GT(ink(full, entry2), 200) << "the fully built slide draws entry 2";

  // Entry 1 is in; entry 2 waits for its click.
  drive.forward();
  drive.wait(2);
  const RgbaImage before = render(drive.shown(), "before-click");
  EXPECT_EQ(ink(before, entry2), 0) << "entry 2 before its click";
  EXPECT_LE(largest_difference(before, full, around(list->parts[0].frame, 6)), 3) << "entry 1 is fully in";

  drive.forward();
  drive.wait(0.5);
  EXPECT_EQ(drive.clock().step, 2U);
  const RgbaImage after = render(drive.shown(), "after-click");
  EXPECT_LE(largest_difference(after, full, entry2), 3) << "entry 2 has its full ink 0.5 s after its click";
  EXPECT_EQ(ink(after, entry3), 0) << "entry 3 still waits";

  // The last entry, then the slide change: a 1 s dissolve.
  drive.forward();
  drive.wait(1);
  const RgbaImage leaving = render(drive.shown(), "leaving");
  drive.forward();
  ASSERT_EQ(drive.position(), 1U);
  ASSERT_NE(drive.effect(), nullptr) << "the dissolve runs on slide 2";
  const double dissolve_start = drive.now();
  drive.wait(0.5);
  EXPECT_NEAR(drive.effect()->linear(drive.now()), 0.5, 1e-3);
  const RgbaImage middle = render(drive.shown(), "mid-dissolve");
  drive.wait(1);
  EXPECT_EQ(drive.effect(), nullptr) << "the dissolve has ended";
  const RgbaImage arrived = render(drive.shown(), "slide-2");
  // Where slide 1 showed white ground and slide 2 shows its box, and where
  // it showed entry 1's text over what is plain ground on slide 2.
  const auto& box2 = converted.maps[1].elements.back().parts.front().frame;
  const Region regions[] = {around(box2, -20), {1600, 850, 1800, 1000}};
  for (const Region& r : regions) {
    const auto a = linear_mean(leaving, r), b = linear_mean(arrived, r), m = linear_mean(middle, r);
    for (int c = 0; c < 3; ++c) {
      const double difference = std::abs(b[c] - a[c]);
      EXPECT_NEAR(m[c], (a[c] + b[c]) / 2, 0.1 * difference + 1e-3)
          << "channel " << c << " of region (" << r.x0 << ", " << r.y0 << ") mid-dissolve, ends " << a[c] << " and "
          << b[c];
    }
    EXPECT_GT(std::abs(b[0] - a[0]) + std::abs(b[1] - a[1]) + std::abs(b[2] - a[2]), 0.3)
        << "the region differs between the slides";
  }
  EXPECT_GT(drive.now() - dissolve_start, 1.0);

  // The magic move: the box glides from its place on slide 2 to slide 3's.
  drive.forward();
  ASSERT_EQ(drive.position(), 2U);
  const auto* move = drive.effect();
  ASSERT_NE(move, nullptr);
  ASSERT_EQ(move->kind, deck_model::TransitionKind::MagicMove);
  // The instant the eased progress passes 0.5, to the frame.
  double half = drive.now();
  while (move->progress(half) < 0.5F && half < drive.now() + 2) half += kFrame;
  drive.wait(half - drive.now());
  ASSERT_NE(drive.effect(), nullptr);
  const float progress = drive.effect()->progress(drive.now());
  EXPECT_NEAR(progress, 0.5F, 0.05F);
  const RgbaImage gliding = render(drive.shown(), "mid-move");
  drive.wait(1.5);
  const RgbaImage landed = render(drive.shown(), "slide-3");
  const auto from = red_centroid(arrived), to = red_centroid(landed), mid = red_centroid(gliding);
  ASSERT_TRUE(from && to && mid) << "the box is drawn in every frame";
  EXPECT_GT(std::abs((*to)[0] - (*from)[0]), 900) << "the box moves across the slide";
  for (int c = 0; c < 2; ++c) {
    const double want = (*from)[c] + progress * ((*to)[c] - (*from)[c]);
    EXPECT_NEAR((*mid)[c], want, 4) << (c == 0 ? "x" : "y") << " of the box's ink at progress " << progress;
  }
}

TEST_F(Playback, AWalkthroughTypesItsNewLineWithItsBuildStep) {
  const auto imported = tsr_model::import::tessarine_markdown(kWalkDeck);
  for (const auto& warning : imported.warnings) ADD_FAILURE() << "import warning: " << warning;
  const auto authored = tsr_model::deck::derive(imported.editor.blocks());
  tsr_deck::layout::ConvertContext context{fonts, {}, false, false};
  const auto converted = tsr_deck::convert(authored, imported.editor.blocks(), imported.props, context);
  for (const auto& warning : converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.message;
  ASSERT_EQ(converted.deck.slides.size(), 1U);
  std::vector<std::vector<tsr_model::anim::Step>> steps;
  for (const auto& slide : authored.slides) steps.push_back(tsr_deck::steps(imported.props, slide));
  ASSERT_EQ(steps[0].size(), 1U) << "the walkthrough's step is the slide's one click";

  // Around the new line's runs and the kept line's, from the walkthrough
  // record.
  const auto& elements = converted.maps[0].elements;
  const auto code = std::find_if(elements.begin(), elements.end(),
                                 [](const tsr_deck::ElementMap& e) { return e.walkthrough.has_value(); });
  ASSERT_NE(code, elements.end());
  std::optional<Region> added, kept;
  for (const auto& layer : (*code->walkthrough)->layers) {
    const auto* run = std::get_if<tsr_deck::code_motion::Run>(&layer.role);
    if (run == nullptr || run->boxes.size() != 2 || !run->boxes[1]) continue;
    const auto& box = *run->boxes[1];
    const Region r{static_cast<int>(box[0]) - 2, static_cast<int>(box[1]) - 2,
                   static_cast<int>(box[0] + box[2]) + 2, static_cast<int>(box[1] + box[3]) + 2};
    auto& into = run->boxes[0] ? kept : added;
    if (!into) into = r;
    into = Region{std::min(into->x0, r.x0), std::min(into->y0, r.y0), std::max(into->x1, r.x1),
                  std::max(into->y1, r.y1)};
  }
  ASSERT_TRUE(added && kept);
  // The code panel's own ground, inside its right end where no code runs.
  const auto& panel = (*code->walkthrough)->panel_rect;
  const std::array<int, 2> ground{static_cast<int>(panel[0] + panel[2]) - 24,
                                  static_cast<int>(panel[1] + panel[3] / 2)};
  ASSERT_GT(ground[0], added->x1 + 100) << "the panel runs on past the code";
  const auto code_ink = [&](const RgbaImage& image, Region r) { return ink(image, r, ground); };
  if (gpu == nullptr) return;

  deck_model::Slide completed = converted.deck.slides[0];
  tsr_deck::pose::apply_walkthroughs(completed, converted.maps[0], steps[0]);
  const RgbaImage full = render(completed, "walk-completed");
  const int full_ink = code_ink(full, *added);
  ASSERT_GT(full_ink, 200) << "the completed walkthrough draws the new line";

  Driver drive(converted, steps);
  drive.wait(0.5);
  const RgbaImage before = render(drive.shown(), "walk-before-click");
  EXPECT_EQ(code_ink(before, *added), 0) << "the new line before its click";
  EXPECT_GT(code_ink(before, *kept), 100) << "the first state's line shows";

  drive.forward();
  EXPECT_EQ(drive.clock().step, 1U) << "the click steps the build clock, not the player";
  EXPECT_EQ(drive.position(), 0U);
  drive.wait(0.5);
  const RgbaImage typing = render(drive.shown(), "walk-mid-step");
  const int typed = code_ink(typing, *added);
  EXPECT_GE(typed, full_ink * 2 / 10) << "half way: " << typed << " of " << full_ink;
  EXPECT_LE(typed, full_ink * 8 / 10) << "half way: " << typed << " of " << full_ink;
  const int middle = (added->x0 + added->x1) / 2;
  EXPECT_GT(code_ink(typing, {added->x0, added->y0, middle, added->y1}),
            code_ink(typing, {middle, added->y0, added->x1, added->y1}))
      << "typed from the left";

  drive.wait(1);
  const RgbaImage after = render(drive.shown(), "walk-after-step");
  EXPECT_LE(largest_difference(after, full, *added), 3) << "the new line has its full ink after its step";
  EXPECT_LE(largest_difference(after, full, *kept), 3) << "the kept line ends where the completed slide has it";
}

TEST_F(Playback, TwoSlidesJoinedByACubeTurnIt) {
  const auto imported = tsr_model::import::tessarine_markdown(kCubeDeck);
  for (const auto& warning : imported.warnings) ADD_FAILURE() << "import warning: " << warning;
  const auto authored = tsr_model::deck::derive(imported.editor.blocks());
  tsr_deck::layout::ConvertContext context{fonts, {}, false, false};
  const auto converted = tsr_deck::convert(authored, imported.editor.blocks(), imported.props, context);
  for (const auto& warning : converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.message;
  ASSERT_EQ(converted.deck.slides.size(), 2U);
  ASSERT_EQ(converted.deck.cues[1].transition.kind, deck_model::TransitionKind::Effect);
  EXPECT_EQ(converted.deck.cues[1].transition.effect, "cube");
  std::vector<std::vector<tsr_model::anim::Step>> steps;
  for (const auto& slide : authored.slides) steps.push_back(tsr_deck::steps(imported.props, slide));
  if (gpu == nullptr) return;

  Driver drive(converted, steps);
  const RgbaImage first = render(drive.shown(), "cube-first");
  drive.forward();
  ASSERT_EQ(drive.position(), 1U);
  ASSERT_NE(drive.effect(), nullptr) << "the cube runs on slide 2";
  std::vector<RgbaImage> turning;
  for (const double at : {0.25, 0.5, 0.75}) {
    while (drive.effect() != nullptr && drive.effect()->linear(drive.now()) < at) drive.wait(kFrame);
    ASSERT_NE(drive.effect(), nullptr);
    EXPECT_NEAR(drive.effect()->linear(drive.now()), at, 0.02);
    turning.push_back(render(drive.shown(), "cube-" + std::to_string(static_cast<int>(at * 100))));
  }
  drive.wait(1);
  EXPECT_EQ(drive.effect(), nullptr) << "the cube has ended";
  const RgbaImage last = render(drive.shown(), "cube-last");
  const RgbaImage incoming = render(drive.posed(), "cube-incoming");

  const Region whole{0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)};
  EXPECT_LE(largest_difference(last, incoming, whole), 3) << "the play ends on the incoming slide";
  for (std::size_t i = 0; i < turning.size(); ++i) {
    EXPECT_GT(largest_difference(turning[i], first, whole), 60) << "frame " << i << " against the outgoing slide";
    EXPECT_GT(largest_difference(turning[i], incoming, whole), 60) << "frame " << i << " against the incoming slide";
    for (std::size_t j = i + 1; j < turning.size(); ++j)
      EXPECT_GT(largest_difference(turning[i], turning[j], whole), 60) << "frames " << i << " and " << j;
  }
  // Half way the cube's edge faces the viewer and the corners show the
  // black behind it.
  EXPECT_TRUE(deck_comp_test::near(at(turning[1], 4, 4), {0, 0, 0, 255}, 2))
      << deck_comp_test::text(at(turning[1], 4, 4));
}

// A deck in space: the shipped "ribbon" layout named on the Markdown deck
// line, played through the player's camera flight and drawn in 3D through a
// camera that renders into a texture.
constexpr const char* kRibbonDeck = R"md(;; deck defaults and theme (spike keys): theme-arrangement: ribbon, theme-flight-arc: 30

## First

--- :: background: "#2050c0"

## Second
)md";

deck_runtime::player::CameraPose pose_of(const deck_model::CameraSpec& camera) {
  return deck_runtime::player::CameraPose::from_spec(camera);
}

class SpatialPlayback : public test_support::RenderAppTest {
 protected:
  void SetUp() override {
    // With the validation layer for this fixture only.
    had_validation = std::getenv("GPU_VALIDATION") != nullptr;
    add_headless_gpu();
    app.add_plugins(ecs::FrameCountPlugin{});
    app.add_plugins(render3d::Render3dPlugin{});
    app.add_plugins(deck_runtime::slides::SlidePlugin{});
    device = app.world().get_resource<window::RenderDevice>();
  }
  void TearDown() override {
    if (!had_validation) unsetenv("GPU_VALIDATION");
    RenderAppTest::TearDown();
  }

  // A camera at the player's pose drawing into the texture.
  void camera(const gpu::Texture& t, const deck_runtime::player::CameraPose& pose) {
    window::Camera c{window::RenderTarget::texture(t)};
    c.clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
    render3d::Transform at;
    at.translation = {pose.position.x, pose.position.y, pose.position.z};
    at.rotation = {pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w};
    const float aspect = static_cast<float>(t.width()) / static_cast<float>(t.height());
    app.world().spawn(c, render3d::Camera3d{},
                      render3d::Projection{render3d::PerspectiveProjection{pose.fov, aspect, 0.05F, 100.0F}}, at);
  }

  // A slide's plane where the converter placed it.
  void surface(const deck_model::Slide& slide) {
    using namespace render3d;
    auto& images = *app.world().get_resource<Assets<Image>>();
    auto& meshes = *app.world().get_resource<Assets<Mesh>>();
    auto& materials = *app.world().get_resource<Assets<StandardMaterial>>();
    const auto image = images.add(deck_runtime::slides::slide_image(slide, 0.2F));
    const auto grey = images.add(Image::from_rgba8(1, 1, {124, 124, 124, 255}));
    const auto material = materials.add(deck_runtime::slides::slide_material(grey, slide));
    Transform at;
    const auto& p = slide.placement;
    at.translation = {p.translation.x, p.translation.y, p.translation.z};
    at.rotation = {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w};
    at.scale = {p.scale.x, p.scale.y, p.scale.z};
    app.world().spawn(deck_runtime::slides::SlideSurface{slide, image, 0.2F},
                      deck_runtime::slides::SlideMaterial{material},
                      Mesh3d{meshes.add(Mesh::rectangle(slide.size.x / 1000, slide.size.y / 1000))},
                      MeshMaterial3d{material}, at);
  }

  deck_text::Fonts fonts = tessarine::open::conversion_fonts();
  bool had_validation = false;
};

TEST_F(SpatialPlayback, ARibbonDeckFliesBowedFromSlideToSlide) {
  const auto imported = tsr_model::import::tessarine_markdown(kRibbonDeck);
  for (const auto& warning : imported.warnings) ADD_FAILURE() << "import warning: " << warning;
  const auto authored = tsr_model::deck::derive(imported.editor.blocks());
  tsr_deck::layout::ConvertContext context{fonts, {}, false, false};
  const auto converted = tsr_deck::convert(authored, imported.editor.blocks(), imported.props, context);
  for (const auto& warning : converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.message;
  ASSERT_EQ(converted.deck.slides.size(), 2U);
  ASSERT_EQ(converted.deck.cameras.size(), 2U) << "one camera per slide";
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(converted.deck.cameras[i].id,
              deck_model::CameraId::from_u128(
                  deck_model::hash::stable_id("tsr-camera:" + std::to_string(authored.slides[i].key))))
        << i;
    EXPECT_EQ(converted.deck.cues[i].camera, converted.deck.cameras[i].id) << i;
  }
  const auto& flight = converted.deck.cues[1].transition;
  ASSERT_EQ(flight.kind, deck_model::TransitionKind::CameraMove);
  EXPECT_FLOAT_EQ(flight.arc, 0.3F);
  EXPECT_FLOAT_EQ(flight.duration, 1.0F);
  std::vector<std::vector<tsr_model::anim::Step>> steps;
  for (const auto& slide : authored.slides) steps.push_back(tsr_deck::steps(imported.props, slide));

  const auto a = pose_of(converted.deck.cameras[0]), b = pose_of(converted.deck.cameras[1]);
  Driver drive(converted, steps);
  drive.wait(0.25);
  EXPECT_LT((drive.frame().pose.position - a.position).length(), 1e-4F) << "at rest before the first slide";
  drive.forward();
  ASSERT_EQ(drive.position(), 1U);
  drive.wait(0.5);
  ASSERT_TRUE(drive.frame().transitioning) << "mid-flight";
  // Between the two cameras along their chord, and bowed off it along the
  // cameras' shared up by the arc: 4 x 0.3 x the chord length at the middle,
  // in proportion elsewhere.
  const auto chord = b.position - a.position;
  const auto p = drive.frame().pose.position;
  const float t = (p - a.position).dot(chord) / chord.dot(chord);
  EXPECT_GT(t, 0.2F);
  EXPECT_LT(t, 0.8F);
  const auto off = p - (a.position + chord * t);
  const auto bend = deck_model::flight_bend(a.rotation, b.rotation, 0.3F, 0.0F);
  EXPECT_GT(off.length(), 0.2F * chord.length()) << "bowed, not straight";
  EXPECT_NEAR(off.length(), 4 * 0.3F * chord.length() * t * (1 - t), 1e-3F);
  EXPECT_GT(off.dot(bend.direction), 0.999F * off.length()) << "along the bend";
  drive.wait(1.0);
  EXPECT_FALSE(drive.frame().transitioning);
  EXPECT_LT((drive.frame().pose.position - b.position).length(), 1e-4F) << "landed at the second camera";

  if (device == nullptr) {
    if (test_support::under_ci()) FAIL() << "no Vulkan device";
    GTEST_SKIP() << "no Vulkan device";
  }
  // One camera where the flight started, one where it landed.
  const gpu::Texture before = target(320, 180), landed = target(320, 180);
  camera(before, a);
  camera(landed, drive.frame().pose);
  for (const auto& slide : converted.deck.slides) surface(slide);
  for (int frame = 0; frame < 4; ++frame) app.update();
  const auto encode = [](float linear) {
    const double l = std::clamp(static_cast<double>(linear), 0.0, 1.0);
    return static_cast<int>(std::lround(255.0 * (l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055)));
  };
  struct View {
    const gpu::Texture* texture;
    std::size_t slide;
    const char* name;
  };
  for (const View& view : {View{&before, 0, "before"}, View{&landed, 1, "landed"}}) {
    auto bytes = gpu::read_texture(device->device, device->queue, *view.texture);
    ASSERT_TRUE(bytes) << bytes.error().message;
    window::Image shot{view.texture->width(), view.texture->height(), *bytes};
    (void)window::save_png(shot, ::testing::TempDir() + "spatial-playback-" + view.name + ".png");
    const test_support::Picture picture{shot.width, shot.height, shot.rgba};
    const auto bg = converted.deck.slides[view.slide].background.to_linear_premul();
    const std::array<int, 4> ground{encode(bg[0]), encode(bg[1]), encode(bg[2]), 255};
    // The slide's ground reaches every edge of the view: it fills it.
    const test_support::RegionStats regions[] = {
        test_support::region(picture, 2, 168, 40, 178),     // bottom left
        test_support::region(picture, 280, 168, 318, 178),  // bottom right
        test_support::region(picture, 280, 2, 318, 12),     // top right
        test_support::region(picture, 140, 150, 180, 178),  // bottom middle
    };
    for (const auto& r : regions) EXPECT_TRUE(r.all_near(ground, 6)) << view.name << ": " << r.describe();
  }
}

}  // namespace
