/*
 * Checks how a media element's properties and its stored text become a target, and how that target
 * becomes a source, an asset id or a label. target is the starting point: it picks the text that
 * the other steps interpret. The remaining tests cover playback ranges, model views, start on
 * click, and the lists of videos and models gathered over several slides. Nothing here opens a
 * file or a device; targets are handled as text.
 */
#include "tsr_deck/media.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_model/hash.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::media {
namespace {

using tsr_blocks::MediaKind;
using tsr_model::deck::Element;
using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

// Without a text the element has no media entry at all, which differs from an entry with an empty
// text. Both cases are used below.
Element media_element(std::uint64_t id, MediaKind kind, std::optional<std::string> text) {
  Element e;
  e.id = id;
  e.kind = ElementKind::media_of(kind);
  if (text) e.media = std::pair{kind, *text};
  return e;
}

// The "source" property comes first if it holds more than spaces, then the element's stored text.
// The window, which has neither, takes its title, and gives an empty text before one is set.
TEST(Media, TargetsFallThroughBlankValues) {
  Props props;
  const auto video = media_element(1, MediaKind::Video, "clip.mp4");
  EXPECT_EQ(target(props, video), "clip.mp4");
  props.set(Target::element(1), "source", t("   "));
  EXPECT_EQ(target(props, video), "clip.mp4") << "a source of spaces falls through";
  props.set(Target::element(1), "source", t(" other.mp4"));
  EXPECT_EQ(target(props, video), " other.mp4") << "returned untrimmed";

  const auto window = media_element(2, MediaKind::Window, std::nullopt);
  EXPECT_EQ(target(props, window), "");
  props.set(Target::element(2), "title", t("Keynote"));
  EXPECT_EQ(target(props, window), "Keynote");
}

TEST(Media, ScreensCountFromOne) {
  // The text counts from one and the index from zero, so "2" gives 1 and " 4 " gives 3. Zero,
  // negative numbers and text that cannot be read all give the first screen. One plus sign is
  // accepted, two are not.
  const std::pair<const char*, std::uint32_t> cases[] = {{"2", 1}, {"0", 0}, {"abc", 0}, {"", 0},
                                                         {"+3", 2}, {" 4 ", 3}, {"-1", 0}, {"++2", 0}};
  for (const auto& [text, want] : cases) {
    const auto ref = source(MediaKind::Screen, text);
    EXPECT_EQ(std::get<deck_model::SourceRef::Screen>(ref.value).index, want) << '"' << text << '"';
  }
  EXPECT_EQ(std::get<deck_model::SourceRef::Camera>(source(MediaKind::Webcam, "x").value).index, 0U);
  EXPECT_EQ(std::get<deck_model::SourceRef::Website>(source(MediaKind::WebPage, "https://a.b").value).url,
            "https://a.b");
}

TEST(Media, AssetIdsAreStableAndKindsApart) {
  // The prefix is part of the hashed text, so one path used as a video and as a model gives two
  // different ids.
  EXPECT_EQ(video_asset("a.mp4"), deck_model::AssetId::from_u128(deck_model::hash::stable_id("tsr-video:a.mp4")));
  EXPECT_EQ(model_asset("a.mp4"), deck_model::AssetId::from_u128(deck_model::hash::stable_id("tsr-model:a.mp4")));
  EXPECT_NE(video_asset("a.mp4"), model_asset("a.mp4"));
  const auto ref = source(MediaKind::Video, "a.mp4");
  EXPECT_EQ(std::get<deck_model::SourceRef::Video>(ref.value).asset, video_asset("a.mp4"));
}

TEST(Media, RangesAndModelViews) {
  Props props;
  props.set(Target::element(1), "video.range.start", n(5));
  props.set(Target::element(1), "video.range.end", n(3));
  // The end at 3 lies before the start at 5, so it is dropped and the range stays open.
  EXPECT_EQ(video_range(props, 1), (deck_model::VideoRange{5.0, std::nullopt})) << "an end before the start";
  // A negative start is raised to 0, and the stored end of 3 counts again because it now lies
  // after the start.
  props.set(Target::element(1), "video.range.start", n(-2));
  EXPECT_EQ(video_range(props, 1), (deck_model::VideoRange{0.0, 3.0}));

  EXPECT_EQ(model_view(Props(), 2).zoom, 1.0F);
  // Zoom is a percentage held between 0.05 and 20: 250 gives 2.5, 1 would give 0.01 and is raised,
  // and 5000 would give 50 and is lowered. An unset zoom is 1.
  for (const auto& [zoom, want] : {std::pair{1.0, 0.05F}, {5000.0, 20.0F}, {250.0, 2.5F}}) {
    Props p;
    p.set(Target::element(2), "zoom", n(zoom));
    EXPECT_FLOAT_EQ(model_view(p, 2).zoom, want) << zoom;
  }
  Props clips;
  // The word "none" means no clip. Other names are trimmed, so " Walk " gives "Walk".
  clips.set(Target::element(2), "animation", t("none"));
  EXPECT_FALSE(model_view(clips, 2).clip);
  clips.set(Target::element(2), "animation", t(" Walk "));
  EXPECT_EQ(model_view(clips, 2).clip, "Walk");
}

TEST(Media, ClicksOnceVideosAndUsedMedia) {
  Props props;
  const auto video = media_element(1, MediaKind::Video, "a.mp4");
  props.set(Target::element(1), "start", t("manual"));
  EXPECT_TRUE(starts_on_click(props, video));
  // Hiding the element overrides its manual start, which is still set.
  props.set(Target::element(1), "visibility", t("hidden"));
  EXPECT_FALSE(starts_on_click(props, video));
  EXPECT_FALSE(starts_on_click(props, media_element(3, MediaKind::Model, "m.glb")));

  Props once;
  once.set(Target::element(1), "playback", t("once"));
  const std::vector<Element> elements{video, media_element(2, MediaKind::Video, "b.mp4")};
  EXPECT_EQ(once_videos(once, elements), (std::vector<std::pair<std::uint64_t, std::string>>{{1, "a.mp4"}}));

  tsr_model::deck::Slide first, second;
  // Elements 1 and 6 share a target, and elements 4 and 5 have an empty one, to test duplicates
  // and blanks across slides.
  first.elements = {video, media_element(4, MediaKind::Model, ""), media_element(5, MediaKind::Video, "")};
  second.elements = {media_element(6, MediaKind::Video, "a.mp4"), media_element(7, MediaKind::Model, "m.glb"),
                     media_element(8, MediaKind::Video, std::nullopt)};
  const std::vector<tsr_model::deck::Slide> slides{first, second};
  // Each video target is listed once, in the order first met, and the empty one is kept. The model
  // list leaves an empty target out.
  EXPECT_EQ(videos(slides, Props()), (std::vector<std::string>{"a.mp4", ""}));
  EXPECT_EQ(models(slides, Props()), std::vector<std::string>{"m.glb"});
}

TEST(Media, LabelsNameTheLastPathPart) {
  EXPECT_EQ(label(MediaKind::Video, "clips/intro.mp4"), "Video \u00B7 intro.mp4");
  EXPECT_EQ(label(MediaKind::Video, "C:\\clips\\intro.mp4"), "Video \u00B7 intro.mp4");
  EXPECT_EQ(label(MediaKind::Webcam, ""), "Webcam");
  // Nothing follows the last slash, so the label is the kind's name alone, without the dot.
  EXPECT_EQ(label(MediaKind::Model, "models/"), "3D Object");
}

}  // namespace
}  // namespace tsr_deck::media
