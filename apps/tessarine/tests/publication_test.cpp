// The publication manifest: the assets a published deck needs, the refusal
// of live sources, and the JSON form with its sorted keys.
#include "tessarine/publication.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_model/effect.hpp"

namespace {

using deck_model::AssetId;
using deck_model::Layer;
using deck_model::SourceRef;
using tessarine::publication::Manifest;
using tessarine::publication::playback_assets;

Layer source_layer(SourceRef source) {
  Layer layer;
  layer.kind.value = deck_model::LayerKind::Source{std::move(source)};
  return layer;
}

Layer group_of(std::vector<Layer> children) {
  Layer layer;
  layer.kind.value = deck_model::LayerKind::Group{std::move(children)};
  return layer;
}

Layer picture(AssetId asset) {
  Layer layer;
  layer.kind.value = deck_model::LayerKind::Image{asset};
  return layer;
}

// The asset sits in the effect's inputs under "table" and the parameter list stays empty, so
// playback_assets finds it only by looking at effect inputs.
deck_model::EffectInstance effect_with_input(AssetId asset) {
  deck_model::EffectInstance effect("lut",
                                    std::vector<std::pair<std::string, deck_model::ParamValue>>{});
  effect.inputs.emplace("table", asset);
  return effect;
}

// All the layers go on a single slide, which the tests then reach as slides[0]. The helper adds no
// cues and no asset entries; a test that wants an asset table fills it itself.
deck_model::Deck deck_of(std::vector<Layer> layers) {
  auto deck = deck_model::Deck::new_("Published");
  auto slide = deck_model::Slide::new_("One");
  slide.layers = std::move(layers);
  deck.slides.push_back(std::move(slide));
  return deck;
}

AssetId id(std::uint64_t n) { return AssetId::from_u128(n); }

// Ids 1 to 5 each sit in a different place: a video inside a group, its poster, a picture, an
// effect on that picture and an effect on the slide. An id absent from the result therefore names
// the place the walk skipped.
TEST(PlaybackAssets, AVideoWithItsPosterPicturesAndEffects) {
  auto video = SourceRef::video(id(1));
  std::get<SourceRef::Video>(video.value).poster = id(2);
  auto pictured = picture(id(3));
  pictured.effects.push_back(effect_with_input(id(4)));
  // The initializer lists copy the layers, so the poster and the picture's effect must be set
  // before this line. The slide's own effect can follow because it is added through the deck.
  auto deck = deck_of({group_of({source_layer(video)}), pictured});
  deck.slides[0].effects.push_back(effect_with_input(id(5)));
  deck.assets.push_back({id(99), deck_model::AssetKind::Image, "unused.png"});
  const auto assets = playback_assets(deck);
  // gtest evaluates the streamed message only when the check fails, so error() is not read from a
  // result that holds a value.
  ASSERT_TRUE(assets) << assets.error();
  EXPECT_EQ(*assets, (std::set<AssetId>{id(1), id(2), id(3), id(4), id(5)}))
      << "exactly what the slides use, not the whole asset table";

  const auto bare = playback_assets(deck_of({source_layer(SourceRef::video(id(7)))}));
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, std::set<AssetId>{id(7)}) << "no poster, no poster asset";
}

TEST(PlaybackAssets, LiveSourcesAnywhereRefuseATestPatternAddsNothing) {
  struct Case {
    const char* name;
    SourceRef source;
  };
  const std::vector<Case> refused = {
      {"camera", SourceRef{SourceRef::Camera{}}}, {"screen", SourceRef{SourceRef::Screen{}}},
      {"window", SourceRef{SourceRef::Window{}}}, {"website", SourceRef{SourceRef::Website{}}},
      {"model", SourceRef{SourceRef::Model{}}},
  };
  for (const auto& c : refused) {
    // The live source lies three groups deep and behind a picture that is fine by itself, so the
    // refusal has to come up through the recursion and replace the asset already found.
    const auto deep =
        deck_of({picture(id(1)), group_of({group_of({group_of({source_layer(c.source)})})})});
    const auto result = playback_assets(deep);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(
        result.error(),
        "Live capture and website layers cannot be published. Replace them with recorded media.")
        << c.name;
  }
  // A test pattern is a source too, but it needs no asset and is not live: the result is a success
  // holding an empty set, which is different from a refusal.
  const auto pattern =
      playback_assets(deck_of({source_layer(SourceRef{SourceRef::TestPattern{}})}));
  ASSERT_TRUE(pattern);
  EXPECT_TRUE(pattern->empty());
}

TEST(PlaybackAssets, AStudioPanoramaIsNeeded) {
  auto deck = deck_of({});
  // The studio is present but its panorama is unset, so its mere presence must not add an asset.
  deck.slides[0].surface_studio.emplace();
  auto plain = playback_assets(deck);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->empty());
  deck.slides[0].surface_studio->reflections.panorama = id(8);
  EXPECT_EQ(playback_assets(deck).value(), std::set<AssetId>{id(8)});
}

// Every object's keys in the text, in order, depth first.
std::vector<std::string> top_keys(const std::string& text) {
  std::vector<std::string> keys;
  // Braces and brackets both count towards the depth, and a key is kept only at depth 1, directly
  // inside the outermost object: {"a":{"b":1},"c":2} gives a and c.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const auto end = text.find('"', i + 1);
      // A colon right after the closing quote marks a key, which relies on the compact form that
      // dump() writes without an indent. A string value is followed by a comma or a closing mark
      // instead.
      if (depth == 1 && end + 1 < text.size() && text[end + 1] == ':')
        keys.push_back(text.substr(i + 1, end - i - 1));
      // Jumping to the closing quote keeps braces and brackets inside a string from changing the
      // depth.
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return keys;
}

TEST(ManifestJson, KeysAreSortedAndDefaultsLeftOut) {
  Manifest manifest;
  manifest.version = 3;
  manifest.deck = deck_of({picture(id(3))});
  manifest.assets.push_back({id(3), "abc", "image"});
  const auto text = manifest.to_json().dump();
  EXPECT_EQ(top_keys(text), (std::vector<std::string>{"assets", "deck", "version"}));
  EXPECT_TRUE(text.ends_with("\"version\":3}")) << text;
  EXPECT_NE(text.find(R"("assets":[{"digest":"abc","id":")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(","kind":"image"}])"), std::string::npos) << text;

  // The offset 10 is the length of "slides":[ so the cut begins at the slide's own brace, and
  // depth 1 in top_keys means the slide's keys. A second slide would add its keys to the same
  // list.
  const auto slide_keys = [&](const Manifest& m) {
    const auto all = m.to_json().dump();
    const auto at = all.find("\"slides\":[") + 10;
    return top_keys(all.substr(at, all.rfind(']') - at));
  };
  const std::vector<std::string> plain = {"background", "effects", "id",        "layers",
                                          "name",       "notes",   "placement", "size"};
  EXPECT_EQ(slide_keys(manifest), plain) << "no edge, fade, studio, and defaults left out";

  auto& slide = manifest.deck.slides[0];
  // These six fields account for the six keys that the longer list has beyond the plain one, 14
  // against 8.
  slide.hide_webcam_overlay = true;
  slide.shadows = 0.5F;
  slide.screen = true;
  slide.fade.emplace();
  slide.edge.emplace();
  slide.surface_studio.emplace();
  EXPECT_EQ(slide_keys(manifest),
            (std::vector<std::string>{"background", "edge", "effects", "fade",
                                      "hide_webcam_overlay", "id", "layers", "name", "notes",
                                      "placement", "screen", "shadows", "size", "surface_studio"}));

  // Every object of the value lists its keys in order.
  const auto whole = manifest.to_json().dump();
  // One list of keys per open container. Arrays push a list as well, though they have no keys, so
  // that either closing mark can pop one entry.
  std::vector<std::vector<std::string>> stack;
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const char c = whole[i];
    if (c == '"') {
      const auto end = whole.find('"', i + 1);
      if (!stack.empty() && end + 1 < whole.size() && whole[end + 1] == ':') {
        auto key = whole.substr(i + 1, end - i - 1);
        // Comparing with >= reports a repeated key as well as one out of order.
        if (!stack.back().empty() && stack.back().back() >= key)
          problems.push_back(stack.back().back() + " " + key);
        stack.back().push_back(std::move(key));
      }
      i = end;
    } else if (c == '{') {
      stack.emplace_back();
    } else if (c == '[') {
      stack.emplace_back();
    } else if (c == '}' || c == ']') {
      stack.pop_back();
    }
  }
  EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
