// Preflight: fonts, live sources, effects and output features of a render
// deck, reported as the application asks for them.
#include "deck_runtime/preflight.hpp"

#include <gtest/gtest.h>

namespace {

using namespace deck_runtime::preflight;
using deck_model::EffectInstance;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::SourceRef;
using deck_model::Transform2d;

deck_model::TextRun run(std::string text, std::string family) {
  deck_model::TextRun r;
  r.text = std::move(text);
  r.style.family = std::move(family);
  return r;
}
Layer text_layer(std::vector<deck_model::TextRun> runs) {
  deck_model::TextBlock block;
  block.runs = std::move(runs);
  return Layer::new_("text", LayerKind::text(std::move(block)), Transform2d::rect(0, 0, 400, 100));
}
Layer source_layer(SourceRef source) {
  return Layer::new_("source", LayerKind::source(std::move(source)),
                     Transform2d::rect(0, 0, 400, 300));
}
Layer group(std::vector<Layer> children) {
  return Layer::new_("group", LayerKind::group(std::move(children)),
                     Transform2d::rect(0, 0, 800, 600));
}
SourceRef pattern(std::uint32_t w, std::uint32_t h, float fps) {
  return SourceRef{SourceRef::TestPattern{w, h, fps}};
}

class Preflight : public ::testing::Test {
 protected:
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  deck_model::Deck deck = deck_model::Deck::new_("preflight");
  deck_model::Slide& add_slide(std::vector<Layer> layers) {
    deck_model::Slide s = deck_model::Slide::new_("slide");
    s.layers = std::move(layers);
    deck.slides.push_back(std::move(s));
    return deck.slides.back();
  }
};

TEST_F(Preflight, OneFontIssueForTheRunWhoseFamilyIsMissing) {
  const Layer inside = text_layer({run("Hello", "Nowhere Sans"), run("", "Nowhere Sans")});
  const Layer top = text_layer({run("Installed", "Fira Sans"), run("Missing", "Nowhere Grotesk")});
  const deck_model::Slide& slide = add_slide({top, group({inside})});
  deck_model::Object3d object{
      deck_model::ObjectId::new_(),
      "title",
      deck_model::ObjectKind{deck_model::ObjectKind::Text3d{{}, 0.1F, std::nullopt}},
      {}};
  std::get<deck_model::ObjectKind::Text3d>(object.kind.value).text.runs = {
      run("3D", "Nowhere Serif")};
  deck.objects.push_back(object);

  const PreflightReport report = inspect_with_fonts(deck, {}, nullptr, fonts);
  ASSERT_EQ(report.font_issues.size(), 3U);
  EXPECT_EQ(report.font_issues[0], (FontIssue{"Nowhere Grotesk", LayerPlace{slide.id, top.id}, 1}))
      << "the second run of the top layer";
  EXPECT_EQ(report.font_issues[1], (FontIssue{"Nowhere Sans", LayerPlace{slide.id, inside.id}, 0}))
      << "inside a group; the empty run has none";
  EXPECT_EQ(report.font_issues[2], (FontIssue{"Nowhere Serif", ObjectPlace{object.id}, 0}))
      << "a 3D text object";
  EXPECT_EQ(report.font_issues[0].message(),
            "font 'Nowhere Grotesk' is not available: a fallback font draws the text");
  EXPECT_TRUE(report.source_checks.empty()) << "no source layers";
  EXPECT_TRUE(report.features.empty()) << "none asked for";
  EXPECT_TRUE(report.effect_issues.empty());
}

TEST_F(Preflight, SourceLayersTwoGroupsDeepAreChecked) {
  const Layer video = source_layer(SourceRef::video(deck_model::AssetId::new_()));
  const Layer broken = source_layer(pattern(0, 10, 30));
  const Layer website = source_layer(SourceRef{SourceRef::Website{"https://example.com"}});
  const Layer fine = source_layer(pattern(64, 64, 30));
  const deck_model::Slide& slide = add_slide({video, group({group({broken}), website}), fine});

  const PreflightReport report = inspect_with_fonts(deck, {}, nullptr, fonts);
  ASSERT_EQ(report.source_checks.size(), 4U);
  const struct {
    const char* name;
    const Layer& layer;
    bool problem;
    deck_sources::Availability::Kind availability;
  } expected[] = {
      {"a video without a host", video, false, deck_sources::Availability::Kind::Ready},
      {"a pattern two groups deep", broken, true, deck_sources::Availability::Kind::Ready},
      {"a website", website, true, deck_sources::Availability::Kind::Unavailable},
      {"a fine pattern", fine, false, deck_sources::Availability::Kind::Ready},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const SourceCheck& c = report.source_checks[i];
    EXPECT_EQ(c.slide, slide.id) << expected[i].name;
    EXPECT_EQ(c.layer, expected[i].layer.id) << expected[i].name;
    EXPECT_EQ(c.problem.has_value(), expected[i].problem) << expected[i].name;
    EXPECT_EQ(c.availability.kind, expected[i].availability) << expected[i].name;
    EXPECT_EQ(c.source, std::get<LayerKind::Source>(expected[i].layer.kind.value).source)
        << expected[i].name;
  }

  // A host that cannot find the video's media.
  const Host host{[](const SourceRef&) { return false; }};
  const PreflightReport hosted = inspect_with_fonts(deck, {}, &host, fonts);
  ASSERT_TRUE(hosted.source_checks[0].problem);
  EXPECT_EQ(hosted.source_checks[0].problem->message, "no video locator supplied by the host");
  EXPECT_EQ(hosted.source_checks[1].problem, report.source_checks[1].problem)
      << "validation comes first";
  EXPECT_FALSE(hosted.source_checks[3].problem) << "only videos ask the host";
  const Host finds{[](const SourceRef&) { return true; }};
  EXPECT_FALSE(inspect_with_fonts(deck, {}, &finds, fonts).source_checks[0].problem);
}

TEST_F(Preflight, OutputFeaturesCarryTheirNotes) {
  EXPECT_EQ(Capabilities::current().value, 0);
  const struct {
    OutputFeature feature;
    std::uint8_t capabilities;
    std::optional<std::string_view> note;
  } cases[] = {
      {OutputFeature::MotionBlur, 0, std::nullopt},
      {OutputFeature::MotionBlur, 3, "motion blur is unavailable on WebGPU"},
      {OutputFeature::MotionBlur, 2, std::nullopt},
      {OutputFeature::SlideTransitions, 3, std::nullopt},
      {OutputFeature::LiveSources, 0, std::nullopt},
      {OutputFeature::HdrOutput, 0, "the compositor currently outputs sRGB"},
      {OutputFeature::PdfExport, 0, "document export is not implemented"},
      {OutputFeature::ImageExport, 3, "document export is not implemented"},
      {OutputFeature::MovieExport, 0, "document export is not implemented"},
      {OutputFeature::StandalonePlayer, 0, "standalone player packaging is not implemented"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Capabilities::output(Capabilities{c.capabilities}, c.feature), c.note)
        << "position " << static_cast<int>(c.feature) << " with capabilities "
        << int{c.capabilities};

  const std::vector<OutputFeature> asked{OutputFeature::HdrOutput, OutputFeature::MotionBlur};
  const PreflightReport report = inspect_with_fonts(deck, asked, nullptr, fonts);
  ASSERT_EQ(report.features.size(), 2U);
  EXPECT_EQ(report.features[0].first, OutputFeature::HdrOutput) << "in request order";
  EXPECT_FALSE(report.features[0].second.available());
  EXPECT_TRUE(report.features[1].second.available()) << "motion blur on this platform";
}

TEST_F(Preflight, EffectIssuesOfSlidesThenCuesAndModelFindings) {
  Layer blurred = text_layer({run("x", "Fira Sans")});
  blurred.effects.push_back(EffectInstance("no_such_effect"));
  const deck_model::Slide& slide = add_slide({blurred});
  deck_model::Cue cue;
  cue.id = deck_model::CueId::new_();
  cue.slide = slide.id;
  cue.camera = deck_model::CameraId::new_();  // not among the deck's cameras
  cue.transition.kind = deck_model::TransitionKind::Effect;
  cue.transition.effect = "no-such-row";
  deck.cues.push_back(cue);
  // The ntsc look renders on the desktop, so this platform reports nothing for it.
  deck.slides.front().effects.push_back(EffectInstance("ntsc"));

  const PreflightReport report = inspect_with_fonts(deck, {}, nullptr, fonts);
  ASSERT_EQ(report.effect_issues.size(), 2U);
  EXPECT_EQ(report.effect_issues[0].effect, "no_such_effect");
  EXPECT_EQ(report.effect_issues[0].layer, blurred.id);
  EXPECT_EQ(report.effect_issues[1].cue, cue.id) << "cues after the slides";
  EXPECT_FALSE(report.diagnostics.empty()) << "the cue's unknown camera is a model finding";
}

}  // namespace
