/*
 * Runs the document commands that replace an embed's media, import chart rows and export Markdown,
 * as they would run after a file dialog closed. Each test builds an editor and a studio in memory,
 * writes its input files through the fixture's path(), and passes the command a Picked file. The
 * outcome is then read from the same pair: blocks and revision from the editor, and props, assets
 * and status text from the studio. Refusals matter as much as successes here, so several tests
 * take a copy of the blocks or rows first and compare it afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_test_support.hpp"
#include "tessarine/document/export_markdown.hpp"
#include "tessarine/document/load_file.hpp"
#include "tessarine/document/replace_media.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::testing {
namespace {

using state::Studio;
using tsr_blocks::EmbedKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The embed's offset is 4 because "see " takes four bytes and the placeholder follows it. The
// embed id is the block id times 100, so block 2 carries embed 200, the id the tests pass to the
// commands.
inline tsr_blocks::Block inline_picture_block(std::uint64_t id, std::string name) {
  tsr_blocks::Block block;
  block.id = id;
  block.text = "see " + std::string(tsr_blocks::kPlaceholder);
  block.embeds = {tsr_blocks::Embed{id * 100, 4, tsr_blocks::embeds::InlineImage{std::move(name)}}};
  return block;
}

// The placeholder is the whole text, hence offset 0. The single starting row ("a", "1") shares
// nothing with the imported file, so a leftover row would show.
inline tsr_blocks::Block chart_block(std::uint64_t id) {
  tsr_blocks::Block block;
  block.id = id;
  block.text = std::string(tsr_blocks::kPlaceholder);
  block.embeds = {tsr_blocks::Embed{id * 100, 0, tsr_blocks::embeds::Chart{{{"a", "1"}}}}};
  return block;
}

// Keeps the two halves of one document together, because the commands take the editor and the
// studio as separate arguments and change both.
struct MediaDoc {
  tsr_blocks::Editor editor;
  Studio studio;
};

// An empty list is a valid start: the Markdown test uses one as the target that load_file fills.
MediaDoc doc_with(std::vector<tsr_blocks::Block> blocks) {
  auto studio = Studio::create(tsr_model::props::Props{});
  EXPECT_TRUE(studio);
  return MediaDoc{tsr_blocks::Editor::create(std::move(blocks)), std::move(*studio)};
}

// The pointer leads into the editor's own blocks, so look the embed up after a command has run and
// do not hold it across another edit. Null means that no block carries the id.
const tsr_blocks::Embed* embed_of(const tsr_blocks::Editor& editor, std::uint64_t embed_id) {
  for (const auto& block : editor.blocks())
    for (const auto& embed : block.embeds)
      if (embed.id == embed_id) return &embed;
  return nullptr;
}

class FilesMedia : public DocumentFilesTest {};

// The replacement's kind follows from the picked file and, for pictures, from the place it goes
// to: a picture put on an inline picture stays inline, while a video turns either sort of picture
// into a media embed.
TEST_F(FilesMedia, ReplacingMediaByFileType) {
  // The upper-case extensions check that the file type is matched without regard to case.
  write_file(path("photo.PNG"), tiny_png());
  // Eight bytes with no playable content are enough, since the test expects the clip to be
  // accepted and queued as pending.
  write_file(path("clip.MOV"), {0, 0, 0, 0x18, 'f', 't', 'y', 'p'});
  write_file(path("notes.txt"), {'h', 'i'});
  enum class Start { Picture, Inline, Video };
  enum class Want { Image, InlineImage, Video, Refused };
  struct Case {
    Start start;
    const char* file;
    Want want;
  };
  const Case cases[] = {
      {Start::Picture, "photo.PNG", Want::Image}, {Start::Inline, "photo.PNG", Want::InlineImage},
      {Start::Picture, "clip.MOV", Want::Video},  {Start::Inline, "clip.MOV", Want::Video},
      {Start::Video, "photo.PNG", Want::Image},   {Start::Picture, "notes.txt", Want::Refused},
  };
  for (const auto& c : cases) {
    // The start kind is printed as its enum number: 0 is Picture, 1 is Inline, 2 is Video.
    const std::string label =
        std::string(c.file) + " on case " + std::to_string(static_cast<int>(c.start));
    MediaDoc doc = doc_with({c.start == Start::Picture  ? picture_block(2, "old.png")
                        : c.start == Start::Inline ? inline_picture_block(2, "old.png")
                                                   : video_block(2, "old.mp4")});
    // Gives the video row a "source" property, so that the check at the end of the loop can tell
    // whether the replacement cleared it.
    if (c.start == Start::Video)
      (void)doc.studio->props.set(Target::element(2), "source", PropValue::text("old.mp4"));
    // Both copies are taken after the property is set and just before the command, so any
    // difference comes from the command itself.
    const auto blocks_before = doc.editor.blocks();
    const auto revision_before = doc.editor.revision();
    document::replace_media(doc.studio, doc.editor, doc.studio->id, 2, 200,
                            platform::Picked::file(path(c.file)));
    const auto* embed = embed_of(doc.editor, 200);
    ASSERT_TRUE(embed) << label;
    // Equal blocks alone would not rule out an edit that put the same content back; the unchanged
    // revision covers that.
    if (c.want == Want::Refused) {
      EXPECT_EQ(doc.studio->status, "The media was not replaced: unsupported file type") << label;
      EXPECT_TRUE(doc.studio->status_error) << label;
      EXPECT_EQ(doc.editor.blocks(), blocks_before) << label;
      EXPECT_EQ(doc.editor.revision(), revision_before) << label;
      continue;
    }
    EXPECT_EQ(doc.studio->status, std::string("Replaced media with ") + c.file) << label;
    if (c.want == Want::Video) {
      const auto* media = std::get_if<EmbedKind::Media>(&embed->kind.value);
      ASSERT_TRUE(media) << label;
      EXPECT_EQ(media->kind, tsr_blocks::MediaKind::Video) << label;
      // The embed only names a target; the picked clip itself is found in the pending table under
      // that same key.
      EXPECT_TRUE(doc.studio.media.pending.contains(media->target)) << label;
      // One undo step brings the old embed back.
      ASSERT_TRUE(doc.editor.undo()) << label;
      EXPECT_EQ(doc.editor.blocks(), blocks_before) << label;
    } else {
      // Both picture kinds store an asset id in path. If the embed holds neither kind, the pointer
      // stays null and the assertion below stops the test.
      const std::string* id = nullptr;
      if (const auto* image = std::get_if<EmbedKind::Image>(&embed->kind.value)) id = &image->path;
      if (const auto* image = std::get_if<EmbedKind::InlineImage>(&embed->kind.value))
        id = &image->path;
      ASSERT_TRUE(id) << label;
      EXPECT_EQ(embed->kind.is<EmbedKind::InlineImage>(), c.want == Want::InlineImage) << label;
      EXPECT_TRUE(doc.studio->assets.contains(*id)) << label;
    }
    // A "source" left behind would still name old.mp4 on a row that now shows a picture.
    if (c.start == Start::Video) {
      EXPECT_FALSE(doc.studio->props.get(Target::element(2), "source")) << label;
    }
  }
}

// Makes three calls, each with one wrong id: the session, then the block, then the embed. An
// answer that no longer fits the document must change nothing and say nothing.
TEST_F(FilesMedia, OtherSessionsAndOtherEmbedsAreLeftAlone) {
  write_file(path("photo.png"), tiny_png());
  MediaDoc doc = doc_with({picture_block(2, "old.png"), heading(3, "Title")});
  const auto before = doc.editor.blocks();
  // One more than the document's own id is certain to differ from it.
  auto other = doc.studio->id;
  other.value += 1;
  document::replace_media(doc.studio, doc.editor, other, 2, 200,
                          platform::Picked::file(path("photo.png")));
  // Block 3 exists but is a heading; embed 200 belongs to block 2, so the pair does not match.
  document::replace_media(doc.studio, doc.editor, doc.studio->id, 3, 200,
                          platform::Picked::file(path("photo.png")));
  document::replace_media(doc.studio, doc.editor, doc.studio->id, 2, 999,
                          platform::Picked::file(path("photo.png")));
  EXPECT_EQ(doc.editor.blocks(), before);
  // The status is still empty, so a mismatch is ignored silently and not reported as a failure.
  EXPECT_EQ(doc.studio->status, "");
}

// Imports a good file and then a broken one into the same chart. The second import must leave the
// rows of the first in place.
TEST_F(FilesMedia, ChartDataReplacesTheRowsAndDropsTheFileReference) {
  // Three lines become three rows: the header "x,y" is kept as an ordinary first row, and numbers
  // stay text.
  write_text(path("sales.csv"), "x,y\nQ1,4\nQ2,7\n");
  write_text(path("broken.json"), "{");
  MediaDoc doc = doc_with({chart_block(2)});
  (void)doc.studio->props.set(Target::element(2), "data", PropValue::text("sales.csv"));
  document::import_chart_data(doc.studio, doc.editor, doc.studio->id, 2, 200,
                              platform::Picked::file(path("sales.csv")));
  EXPECT_EQ(doc.studio->status, "Imported chart data from sales.csv");
  const auto* chart = std::get_if<EmbedKind::Chart>(&embed_of(doc.editor, 200)->kind.value);
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->rows, (tsr_blocks::table::Rows{{"x", "y"}, {"Q1", "4"}, {"Q2", "7"}}));
  // The rows now live in the embed, so the property naming sales.csv has to go, or the chart would
  // have two sources.
  EXPECT_FALSE(doc.studio->props.get(Target::element(2), "data"));

  // A copy is needed because chart points into the editor, which the next import could change.
  const auto rows = chart->rows;
  document::import_chart_data(doc.studio, doc.editor, doc.studio->id, 2, 200,
                              platform::Picked::file(path("broken.json")));
  EXPECT_TRUE(doc.studio->status.starts_with("Chart data import failed: ")) << doc.studio->status;
  EXPECT_TRUE(doc.studio->status_error);
  EXPECT_EQ(std::get<EmbedKind::Chart>(embed_of(doc.editor, 200)->kind.value).rows, rows);
}

// Exports, loads the result into an empty document, and then exports to a folder that does not
// exist.
TEST_F(FilesMedia, AMarkdownExportWithoutExtensionWritesMdAndReadsBack) {
  MediaDoc doc = doc_with({heading(2, "Exported words")});
  document::export_markdown(doc.studio, doc.editor, platform::Picked::file(path("Talk")));
  EXPECT_EQ(doc.studio->status, "Exported Tessarine Markdown to " + path("Talk.md").string());
  EXPECT_FALSE(doc.studio->status_error);
  // The extension is added before anything is written, so no file appears under the bare name.
  EXPECT_FALSE(fs::exists(path("Talk")));
  const std::string text = read_text(path("Talk.md"));
  EXPECT_NE(text.find("Exported words"), std::string::npos) << text;

  MediaDoc back = doc_with({});
  document::load_file(path("Talk.md").string(), back.editor, back.studio);
  EXPECT_EQ(back.studio->status, "Imported Talk.md");
  // Scans all blocks because the import may place the heading at another position or add blocks
  // around it.
  bool found = false;
  for (const auto& block : back.editor.blocks()) found |= block.text == "Exported words";
  EXPECT_TRUE(found);

  document::export_markdown(doc.studio, doc.editor,
                            platform::Picked::file(path("no-such-folder/Talk.md")));
  EXPECT_TRUE(doc.studio->status.starts_with("Export failed: ")) << doc.studio->status;
  EXPECT_TRUE(doc.studio->status_error);
}

// Markdown cannot carry motion, so the export adds a notice with the number of tracks and of
// distinct pictures that the document uses nowhere but in keys.
TEST_F(FilesMedia, AMarkdownExportCountsThePicturesOnlyKeysUse) {
  namespace kf = tsr_model::keyframes;
  // Builds a held track from texts, one key per frame: {"b.png", "", "b.png"} becomes keys at
  // frames 0, 1 and 2.
  const auto held = [](std::string key, std::vector<const char*> texts) {
    std::vector<kf::HeldKey> keys;
    std::uint32_t frame = 0;
    for (const char* t : texts) keys.push_back(kf::HeldKey{frame++, kf::Held::text(t)});
    return kf::Track{kf::Body{kf::HeldTrack{std::move(keys), false}}, kf::Address::property(std::move(key)),
                     kf::Repeat::Hold};
  };
  // Pictures are counted once across all tracks. In the second case b.png appears twice, the empty
  // text names nothing and c.png sits on another track, which gives 2 tracks and 2 pictures.
  struct Case {
    const char* label;
    std::vector<kf::Track> tracks;
    // For bullet markers "*" is a plain marker and "bullet-image:none" names no picture, so three
    // keys yield one picture. With a count of zero the picture part is left out altogether.
    std::string notice;
  };
  // "used.png" is also the picture of the document's picture row.
  const Case cases[] = {
      {"a picture only a key names", {held("image", {"used.png", "only-key.png"})},
       "omits motion: 1 keyframe track, 1 picture only keys use"},
      {"the same picture twice and an empty text",
       {held("image", {"b.png", "", "b.png"}), held("poster", {"c.png"})},
       "omits motion: 2 keyframe tracks, 2 pictures only keys use"},
      {"a bullet marker holds a picture only with its prefix",
       {held("bullet-marker", {"bullet-image:dot.png", "*", "bullet-image:none"})},
       "omits motion: 1 keyframe track, 1 picture only keys use"},
      {"every picture is used elsewhere", {held("image", {"used.png"})}, "omits motion: 1 keyframe track"},
  };
  for (const auto& c : cases) {
    // The row already shows used.png, so a key naming it adds nothing to the count: {"used.png",
    // "only-key.png"} counts as 1.
    MediaDoc doc = doc_with({picture_block(2, "used.png")});
    for (const auto& track : c.tracks)
      ASSERT_TRUE(kf::put(doc.studio->props, tsr_model::props::Owner::element(2), track)) << c.label;
    document::export_markdown(doc.studio, doc.editor, platform::Picked::file(path("Motion.md")));
    EXPECT_EQ(doc.studio->status, "Exported Tessarine Markdown to " + path("Motion.md").string() + " · " + c.notice)
        << c.label;
  }
}

}  // namespace
}  // namespace tessarine::testing
