#include "deck_model/hash.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "deck_model/color.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/text.hpp"
#include "deck_model/transform.hpp"

namespace {

using namespace deck_model;

std::uint64_t siphash_of(std::string_view bytes) {
  hash::SipHasher13 h;
  h.write(bytes);
  return h.finish();
}

TEST(StableId, MatchesTheTwoLaneReferences) {
  struct Case {
    std::string_view key;
    std::string_view want;
  };
  const Case cases[] = {
      {"", "cbf29ce4-8422-2325-6c62-272e07bb0142"},
      {"abc", "e71fa219-0541-574b-eed5-e9fb661ecdec"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SlideId::from_u128(hash::stable_id(c.key)).display(), c.want) << c.key;
  }
  // Lane B alone is standard FNV-1a-64 (its published value for "a").
  EXPECT_EQ(static_cast<std::uint64_t>(hash::stable_id("a") >> 64), 0xaf63dc4c8601ec8cULL);
  EXPECT_NE(hash::stable_id("slide-3"), hash::stable_id("slide-4"));
}

TEST(SipHash13, MatchesReferenceValues) {
  // SipHash-1-3 with both keys zero from an independent implementation
  // (CPython's string hash with its secret zeroed); the lengths cover a
  // partial last word, exactly one word, a word and a tail, several words.
  struct Case {
    std::string_view input;
    std::uint64_t want;
  };
  const Case cases[] = {
      {"a", 0x407448d2b89b1813ULL},
      {"abc", 0xc03bc3a0042630f2ULL},
      {"abcdefg", 0x6db12aae9070f506ULL},
      {"abcdefgh", 0x3f7b849c0b8e35eaULL},
      {"abcdefghi", 0xf89b34a3d11eb6e5ULL},
      {"The quick brown fox jumps over the lazy dog", 0x8df676d3d00c451eULL},
  };
  for (const auto& c : cases) EXPECT_EQ(siphash_of(c.input), c.want) << c.input;
}

TEST(SipHash13, StreamsAcrossChunkBoundaries) {
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>('a' + i % 26));
  const std::uint64_t whole = siphash_of(text);
  for (std::size_t step : {1U, 3U, 7U, 8U, 9U, 64U}) {
    hash::SipHasher13 parts;
    for (std::size_t i = 0; i < text.size(); i += step)
      parts.write(std::string_view(text).substr(i, step));
    EXPECT_EQ(parts.finish(), whole) << "chunks of " << step;
  }
}

TEST(ContentHash, IsTheSipHashOfTheCanonicalText) {
  // Longer than the writer's buffer, so the text reaches the hasher in chunks.
  TextBlock block;
  for (int i = 0; i < 200; ++i)
    block.runs.push_back({"run " + std::to_string(i), TextStyle::default_()});
  const std::string text = to_json_text(block);
  ASSERT_GT(text.size(), 3 * 4096U);
  EXPECT_EQ(hash::content_hash(block), siphash_of(text));
  // Reference hashes of the canonical text, from the same independent oracle.
  EXPECT_EQ(hash::content_hash(Color::hex(0x336699)), 0x082511f3d6431c1aULL);
  EXPECT_EQ(hash::content_hash(ShapeGeometry::ellipse()), 0x683b1e48e67b5914ULL);
}

TEST(ContentHash, FollowsEveryWrittenField) {
  Gradient g;
  g.stops = {{0.0F, Color::hex(0xFFFFFF)}, {1.0F, Color::hex(0x000000)}};
  Gradient same = g;
  EXPECT_EQ(hash::content_hash(g), hash::content_hash(same));

  Gradient other_color = g;
  other_color.stops[1].second.b = 0.01F;
  EXPECT_NE(hash::content_hash(g), hash::content_hash(other_color));

  Gradient swapped = g;
  std::swap(swapped.stops[0], swapped.stops[1]);
  EXPECT_NE(hash::content_hash(g), hash::content_hash(swapped));

  // Left out when zero: negative zero is left out too.
  Gradient negative_zero = g;
  negative_zero.corner_radius = -0.0F;
  EXPECT_EQ(hash::content_hash(g), hash::content_hash(negative_zero));
}

TEST(ContentHash, WritesNaNAndInfinityAlikeAsNull) {
  Drift nan_drift, inf_drift, finite_drift;
  nan_drift.time = std::numeric_limits<float>::quiet_NaN();
  inf_drift.time = std::numeric_limits<float>::infinity();
  EXPECT_EQ(hash::content_hash(nan_drift), hash::content_hash(inf_drift));
  EXPECT_NE(hash::content_hash(nan_drift), hash::content_hash(finite_drift));
  EXPECT_NE(nan_drift, nan_drift);  // equality still sees the NaN
}

TEST(ContentHash, HashesTuplesAsArrays) {
  const std::tuple<std::vector<float>, std::optional<Framing>, Vec2> value{
      {1.0F}, std::nullopt, {2.0F, 3.0F}};
  EXPECT_EQ(to_json_text(value), "[[1],null,[2,3]]");
  EXPECT_EQ(hash::content_hash(value), siphash_of("[[1],null,[2,3]]"));
}

TEST(LivePictureKey, AppendsThePictureSizeAndTheByte72) {
  const auto slide = TextBlock::plain("Hi", TextStyle::default_());
  std::string bytes = to_json_text(slide);
  bytes.append("\x80\x02\x00\x00\x68\x01\x00\x00\x48", 9);
  EXPECT_EQ(hash::live_picture_key(slide), siphash_of(bytes));
  EXPECT_NE(hash::live_picture_key(slide), hash::content_hash(slide));
}

}  // namespace
