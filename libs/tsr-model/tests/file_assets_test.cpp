#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tsr_model/file.hpp"

namespace tsr_model::file {
namespace {

using props::PropValue;
using props::Props;
using props::Target;

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(FileAssetNames, HashIsFnv1a128InLowercaseHex) {
  // Published FNV-1a-128 values: the offset basis for no bytes, and "a".
  EXPECT_EQ(asset_name({}, "png"), "6c62272e07bb014262b821756295c58d.png");
  EXPECT_EQ(asset_name(bytes_of("a"), "png"), "d228cb696f1a8caf78912b704e4a8964.png");
  EXPECT_NE(asset_name(bytes_of("b"), "png"), asset_name(bytes_of("a"), "png"));
}

TEST(FileAssetNames, ExtensionIsCleaned) {
  const struct {
    std::string_view given;
    std::string_view expected;
  } cases[] = {
      {".JPEG", "jpeg"}, {"tar.gz", "targz"},   {"", "bin"},          {"...", "bin"},
      {"!?-", "bin"},    {"png", "png"},         {"abcdefghijk", "abcdefgh"}, {"..A.b-9", "ab9"},
      {"\xC3\xA9t\xC3\xA9", "t"},
  };
  const std::string hash = asset_name({}, "").substr(0, 33);
  for (const auto& c : cases) {
    EXPECT_EQ(asset_name({}, c.given), hash + std::string(c.expected)) << c.given;
  }
}

TEST(FileAssets, AddIsIdempotentAndCountsPastCollisions) {
  Assets assets;
  const Bytes picture = bytes_of("picture");
  const std::string name = assets.add(picture, "png");
  EXPECT_EQ(name, asset_name(picture, "png"));
  EXPECT_EQ(assets.add(picture, ".PNG"), name);
  EXPECT_EQ(assets.len(), 1u);

  // Other bytes already hold the hash name of `clash` and its counter 2 name.
  const Bytes clash = bytes_of("clash");
  const std::string hashed = asset_name(clash, "bin");
  assets.insert_named(hashed, bytes_of("squatter"));
  EXPECT_EQ(assets.add(clash, ""), "2-" + hashed);
  EXPECT_EQ(assets.add(clash, ""), "2-" + hashed);
  const Bytes other = bytes_of("other");
  const std::string other_name = asset_name(other, "bin");
  assets.insert_named(other_name, bytes_of("x"));
  assets.insert_named("2-" + other_name, bytes_of("y"));
  EXPECT_EQ(assets.add(other, "bin"), "3-" + other_name);
  EXPECT_EQ(*assets.get("3-" + other_name), other);
  EXPECT_EQ(*assets.get(hashed), bytes_of("squatter"));
}

TEST(FileAssets, FirstStoredBytesWinAndTotalsCount) {
  Assets assets;
  EXPECT_EQ(*assets.insert_named("b.png", bytes_of("first")), bytes_of("first"));
  EXPECT_EQ(*assets.insert_named("b.png", bytes_of("second")), bytes_of("first"));
  const auto shared = std::make_shared<const Bytes>(bytes_of("abc"));
  EXPECT_EQ(assets.insert_shared("a.png", shared), shared);
  EXPECT_TRUE(assets.contains("a.png"));
  EXPECT_FALSE(assets.contains("c.png"));
  EXPECT_EQ(assets.get("c.png"), nullptr);
  EXPECT_EQ(assets.len(), 2u);
  EXPECT_EQ(assets.bytes(), 8u);
  EXPECT_EQ(assets.names(), (std::vector<std::string>{"a.png", "b.png"}));
  const Assets copy = assets;
  EXPECT_EQ(copy.get("a.png"), shared);  // cloning shares the bytes
}

TEST(FileAssets, VideoPostersChangeOnlyWhenImageOrRevisionDoes) {
  Assets assets;
  const Bytes png = bytes_of("frame");
  EXPECT_TRUE(assets.set_video_poster("talk.mp4", "r1", png));
  EXPECT_FALSE(assets.set_video_poster("talk.mp4", "r1", png));
  EXPECT_TRUE(assets.set_video_poster("talk.mp4", "r2", png));
  EXPECT_TRUE(assets.set_video_poster("talk.mp4", "r2", bytes_of("frame 2")));
  ASSERT_TRUE(assets.video_poster("talk.mp4"));
  EXPECT_EQ(assets.video_poster("talk.mp4")->image, asset_name(bytes_of("frame 2"), "png"));
  EXPECT_EQ(assets.video_poster("talk.mp4")->revision, "r2");
  EXPECT_TRUE(assets.contains(asset_name(png, "png")));
  assets.set_video_poster("a.mp4", "r", png);
  ASSERT_EQ(assets.video_posters().size(), 2u);
  EXPECT_EQ(assets.video_posters()[0].first, "a.mp4");
  assets.remove_video_poster("a.mp4");
  assets.remove_video_poster("never.mp4");
  EXPECT_EQ(assets.video_posters().size(), 1u);
  EXPECT_FALSE(assets.video_poster("a.mp4"));
}

TEST(FileAssets, UsedKeepsReferencedPicturesAndPostersOfUsedVideos) {
  Assets assets;
  const std::string photo = assets.add(bytes_of("photo"), "jpg");
  const std::string bullet = assets.add(bytes_of("bullet"), "png");
  const std::string stale = assets.add(bytes_of("stale"), "png");
  const std::string marker_text = assets.add(bytes_of("marker text"), "png");
  assets.set_video_poster("clip.mp4", "r", bytes_of("poster"));
  assets.set_video_poster("gone.mp4", "r", bytes_of("old poster"));

  Props store;
  store.set(Target::element(4), "image", PropValue::text(photo));
  store.set(Target::element(4), "bullet-marker", PropValue::text("bullet-image:" + bullet));
  // A marker key counts only through its "bullet-image:" form.
  store.set(Target::element(5), "bullet-marker.1", PropValue::text(marker_text));
  store.set(Target::element(6), "source", PropValue::text("clip.mp4"));
  const tsr_blocks::Editor document;

  const auto names = referenced(document, store);
  EXPECT_TRUE(names.contains(photo));
  EXPECT_TRUE(names.contains(bullet));
  EXPECT_FALSE(names.contains(marker_text));

  const Assets kept = assets.used(document, store);
  const std::string poster = asset_name(bytes_of("poster"), "png");
  std::vector<std::string> expected{photo, bullet, poster};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept.names(), expected);
  EXPECT_EQ(kept.get(photo), assets.get(photo));  // shared, not copied
  ASSERT_EQ(kept.video_posters().size(), 1u);
  EXPECT_EQ(kept.video_posters()[0].first, "clip.mp4");
  EXPECT_FALSE(kept.contains(stale));
}

TEST(FileAssets, EmbedsNamePicturesAndVideos) {
  namespace embeds = tsr_blocks::embeds;
  const std::string placeholders = std::string(tsr_blocks::kPlaceholder) + std::string(tsr_blocks::kPlaceholder) +
                                   std::string(tsr_blocks::kPlaceholder) + std::string(tsr_blocks::kPlaceholder);
  tsr_blocks::Block block;
  block.id = 5;
  block.text = placeholders;
  const auto place = [](std::uint64_t id, std::size_t offset, tsr_blocks::EmbedKind kind) {
    return tsr_blocks::Embed{id, offset, std::move(kind)};
  };
  block.embeds = {place(1, 0, embeds::Image{"big.png"}), place(2, 3, embeds::InlineImage{"small.png"}),
                  place(3, 6, embeds::Media{tsr_blocks::MediaKind::Video, "film.mp4"}),
                  place(4, 9, embeds::Media{tsr_blocks::MediaKind::WebPage, "page.html"})};
  const auto document = tsr_blocks::Editor::create({block});

  Assets assets;
  assets.insert_named("big.png", bytes_of("1"));
  assets.insert_named("small.png", bytes_of("2"));
  assets.insert_named("film.mp4", bytes_of("3"));
  assets.set_video_poster("film.mp4", "r", bytes_of("film poster"));
  assets.set_video_poster("page.html", "r", bytes_of("page poster"));
  const Props store;

  EXPECT_EQ(referenced_base(document, store), (std::set<std::string>{"big.png", "small.png"}));
  const Assets kept = assets.used(document, store);
  std::vector<std::string> expected{"big.png", "small.png", asset_name(bytes_of("film poster"), "png")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept.names(), expected);
  ASSERT_EQ(kept.video_posters().size(), 1u);
  EXPECT_EQ(kept.video_posters()[0].first, "film.mp4");
}

}  // namespace
}  // namespace tsr_model::file
