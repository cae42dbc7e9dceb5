/*
 * Checks the sizes and labels that embeds get from their kind, the style and the column width,
 * with no window or font involved. Text width is estimated at 6.6 px a character at scale 1, so
 * the expected sizes can be worked out by hand. Chips, tables, charts and pictures go through
 * embed_size, while videos with a poster have their own card layout that falls back to the size of
 * a chip.
 */
#include "tsr_editor_ui/render/embeds.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tsr_editor_ui::render;
using tsr_blocks::EmbedKind;
using tsr_editor_ui::style::EditorStyle;

TEST(EmbedSizes, ChipsTablesChartsAndPictures) {
  const EditorStyle s;
  struct Case {
    const char* name;
    EmbedKind kind;
    float width;
    float want_w, want_h;
  };
  // A chip is its label at 6.6 px a character plus 34: "Like  3" has 7 characters, so 46.2 + 34 =
  // 80.2. Attachment widths stay between 60 and 260, which is why one character gives 60 and not
  // 40.6. A table is at least 120 wide, even in a column of 90, and one without rows is as high as
  // one row, 31 + 1.
  const Case cases[] = {
      {"like 3", EmbedKind::Like{3}, 400, 80.2f, 22},
      {"like 12", EmbedKind::Like{12}, 400, 86.8f, 22},
      {"like in a narrow column", EmbedKind::Like{3}, 50, 50, 22},
      {"one-character label", EmbedKind::Attachment{"a", std::nullopt}, 400, 60, 22},
      {"long label", EmbedKind::Attachment{std::string(100, 'x'), std::nullopt}, 400, 260, 22},
      {"picture", EmbedKind::Image{"p.png"}, 400, 130, 72.5f},
      {"inline picture", EmbedKind::InlineImage{"p.png"}, 400, 32, 20},
      {"table without rows", EmbedKind::Table{}, 400, 400, 32},
      {"table of 3 rows in a narrow column", EmbedKind::Table{{{"a"}, {"b"}, {"c"}}, {}}, 90, 120, 94},
      {"chart of 3 rows", EmbedKind::Chart{{{"a", "1"}, {"b", "2"}, {"c", "3"}}}, 400, 400, 118},
  };
  for (const auto& c : cases) {
    const auto [w, h] = embed_size(c.kind, s, c.width);
    EXPECT_NEAR(w, c.want_w, 1e-3) << c.name;
    EXPECT_NEAR(h, c.want_h, 1e-3) << c.name;
  }
  EXPECT_FLOAT_EQ(chip_height(s), 22);
  const EditorStyle big = s.with_text_scale(2);
  // Scaling doubles the text part only. The 34 px around a chip's label stay, as do the 11, 1 and
  // 48 in the chart's height, where the 20 px line becomes 40.
  EXPECT_NEAR(embed_size(EmbedKind::Like{3}, big, 400).first, 7 * 6.6f * 2 + 34, 1e-3);
  EXPECT_NEAR(embed_size(EmbedKind::Chart{}, big, 400).second, (40 + 11) + 1 + 48, 1e-3);
}

TEST(EmbedSizes, ChipKinds) {
  // The payloads are left at their defaults, so the answer has to come from the kind alone.
  EXPECT_TRUE(is_chip(EmbedKind::Like{}));
  EXPECT_TRUE(is_chip(EmbedKind::Attachment{}));
  EXPECT_TRUE(is_chip(EmbedKind::Media{}));
  EXPECT_TRUE(is_chip(EmbedKind::Shape{}));
  EXPECT_FALSE(is_chip(EmbedKind::Image{}));
  EXPECT_FALSE(is_chip(EmbedKind::InlineImage{}));
  EXPECT_FALSE(is_chip(EmbedKind::Table{}));
  EXPECT_FALSE(is_chip(EmbedKind::Chart{}));
}

TEST(EmbedLabels, ByKind) {
  using tsr_blocks::MediaKind;
  EXPECT_EQ(embed_label(EmbedKind::Like{3}), "Like  3");
  EXPECT_EQ(embed_label(EmbedKind::Attachment{"brief.md", std::nullopt}), "brief.md");
  // A video shows only the file name of its target, a web page shows its whole address after the
  // kind, and an empty target leaves just the kind's name.
  EXPECT_EQ(embed_label(EmbedKind::Media{MediaKind::Video, "/clips/clip.mp4"}), "clip.mp4");
  EXPECT_EQ(embed_label(EmbedKind::Media{MediaKind::Webcam, ""}), "Webcam");
  EXPECT_EQ(embed_label(EmbedKind::Media{MediaKind::WebPage, "https://x.org"}), "Web page · https://x.org");
  EXPECT_EQ(embed_label(EmbedKind::Image{"p.png"}), "");
  EXPECT_EQ(embed_label(EmbedKind::Table{}), "");
  // rfind with position 0 is a prefix test. The name after the prefix is left open for an unknown
  // shape.
  EXPECT_EQ(embed_label(EmbedKind::Shape{"no-such-shape"}).rfind("Shape · ", 0), 0u);
}

TEST(EmbedLabels, VideoNames) {
  struct Case {
    const char* target;
    const char* want;
  };
  // The name is what follows the last slash or backslash. For addresses the query or fragment is
  // cut off first, so "watch?x=1" becomes "watch". If nothing is left, as after a trailing slash,
  // the name is "Video".
  const Case cases[] = {
      {"clips/clip.mp4", "clip.mp4"},
      {"https://example.com/watch?x=1", "watch"},
      {"https://example.com/a/b#t=3", "b"},
      {"https://example.com/", "Video"},
      {"C:\\media\\talk.mov", "talk.mov"},
      {"plain?name.mp4", "plain?name.mp4"},  // not an address: the query is kept
      {"", "Video"},
  };
  for (const auto& c : cases) EXPECT_EQ(video_name(c.target), c.want) << c.target;
}

TEST(VideoCards, PosterThumbnailAndChipWithout) {
  const EditorStyle s;
  VideoLook look{"clip.mp4", VideoPoster{"poster-1", {}}, {1920, 1080}, 9};
  const VideoCardSize card = video_card_size(look, s, 400);
  // The thumbnail is 72.5 high and keeps the poster's proportions: 72.5 * 1920 / 1080 = 128.9. The
  // card adds the chip for the 8 characters of "clip.mp4", 86.8, and a gap of 8.
  EXPECT_NEAR(card.thumb_width, 128.9f, 0.05f);
  EXPECT_NEAR(card.thumb_height, 72.5f, 1e-3);
  EXPECT_NEAR(card.width, card.thumb_width + (8 * 6.6f + 34) + 8, 1e-3);
  EXPECT_FLOAT_EQ(card.height, 72.5f);
  const VideoCardSize narrow = video_card_size(look, s, 150);
  EXPECT_NEAR(narrow.thumb_width, 67.5f, 1e-3) << "0.45 x 150 caps the thumbnail";
  // Even with the smaller thumbnail the parts add up to 67.5 + 86.8 + 8 = 162.3, so the column
  // width of 150 has to cap the card separately.
  EXPECT_FLOAT_EQ(narrow.width, 150) << "the card never outgrows the column";
  // A poster of unknown size must not divide by zero; counted as 1 x 1 it still gets the full
  // height.
  look.poster_size = {0, 0};
  EXPECT_NEAR(video_card_size(look, s, 400).thumb_height, 72.5f, 1e-3) << "poster sides count as at least 1";
  // Without a poster the card takes the size of a plain chip, and the thumbnail width is 0.
  look.poster.reset();
  const VideoCardSize chip = video_card_size(look, s, 400);
  EXPECT_FLOAT_EQ(chip.height, 22);
  EXPECT_NEAR(chip.width, 8 * 6.6f + 34, 1e-3);
  EXPECT_EQ(chip.thumb_width, 0);
}

}  // namespace
