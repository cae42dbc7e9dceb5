/*
 * Covers how pictures get into a document: by name and bytes, through references in Markdown, by
 * background reading order, and by pasting. The tests share a tiny real PNG, which padded()
 * stretches or cuts to reach size limits and broken files. Accepted pictures land in an Assets
 * table and are known by an id, so most checks ask whether that table grew. The Markdown tests
 * also cover file names, path rules and the status line that sums up the messages gathered on
 * import.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessarine/document/images.hpp"
#include "tessarine/document/markdown.hpp"
#include "tessarine/document/paste_assets.hpp"
#include "tessarine/state.hpp"
#include "tsr_model/file.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using tessarine::document::store_image_bytes;
namespace md = tessarine::document::markdown;

Bytes tiny_png() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 2;
  image.format = PNG_FORMAT_RGBA;
  // Four pixels of four bytes each fill the 16 bytes.
  const std::uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
  png_alloc_size_t size = 0;
  // With no buffer given, this call only works out the size needed; the second call writes the
  // data.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr));
  // The second call sets size to what it really wrote, so the buffer is trimmed to that.
  out.resize(size);
  return out;
}

// Zeros added after the PNG's end leave the picture readable. A size below that of the PNG cuts it
// short, which is how padded(60) makes a broken file.
Bytes padded(std::size_t size) {
  Bytes bytes = tiny_png();
  bytes.resize(size, 0);
  return bytes;
}

TEST(FilesPictures, AdmissionByNameAndContent) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;  // empty: admitted
  };
  // The name must have a known picture extension before the content counts: a good PNG named .gif
  // or without extension is refused, while one named .jpeg is admitted.
  const std::vector<Case> cases{
      {"photo.PNG", tiny_png(), ""},
      {"photo.jpeg", tiny_png(), ""},  // the content decides the format
      {"photo.gif", tiny_png(), "photo.gif is not a PNG, JPEG, SVG, or Radiance HDR picture"},
      {"photo", tiny_png(), "photo is not a PNG, JPEG, SVG, or Radiance HDR picture"},
      {"photo.png", Bytes{'n', 'o', 'p', 'e'},
       "photo.png could not be read as a picture: not a PNG, JPEG, WebP or Radiance HDR picture"},
      {"photo.png", Bytes{}, "photo.png could not be read as a picture: the picture file is empty"},
      {"cut.png", padded(60), "cut.png could not be read as a picture: ?"},
      {"shape.svg", Bytes{'<', 'n', 'o'}, "?"},
  };
  for (const auto& c : cases) {
    // A new table for each case, so a length of zero proves that the refused picture left nothing
    // behind.
    tsr_model::file::Assets assets;
    auto stored = store_image_bytes(assets, c.name, c.bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(stored.has_value()) << c.name << ": " << stored.error();
      EXPECT_TRUE(assets.contains(stored->id)) << c.name;
      EXPECT_FALSE(stored->notice) << c.name;
    } else {
      ASSERT_FALSE(stored.has_value()) << c.name;
      // "?" stands for the decoder's own words, whatever they are.
      if (c.error.ends_with("?")) {
        // Compares only the part before the "?". For shape.svg that part is empty, so the case
        // just asks for some message longer than one character.
        EXPECT_TRUE(stored.error().starts_with(c.error.substr(0, c.error.size() - 1))) << stored.error();
        EXPECT_GT(stored.error().size(), c.error.size()) << stored.error();
      } else {
        EXPECT_EQ(stored.error(), c.error) << c.name;
      }
      EXPECT_FALSE(stored.error().empty()) << c.name;
      EXPECT_EQ(assets.len(), 0u) << c.name;
    }
  }
}

TEST(FilesPictures, SizeLimitAndNotice) {
  struct Case {
    std::size_t size;
    bool admitted;
    std::optional<std::string> notice;
  };
  // The limits are counted in units of 1024 x 1024 bytes. 10,485,760 is exactly 10 of them and
  // gives no notice; one byte more does, still rounded to 10.0. 134,217,728 is exactly 128 and is
  // admitted; one byte more is refused.
  const std::vector<Case> cases{
      {10'485'760, true, std::nullopt},         {10'485'761, true, "big.png is 10.0 MB"},
      {12'582'912, true, "big.png is 12.0 MB"}, {134'217'728, true, "big.png is 128.0 MB"},
      {134'217'729, false, std::nullopt},
  };
  for (const auto& c : cases) {
    tsr_model::file::Assets assets;
    auto stored = store_image_bytes(assets, "big.png", padded(c.size));
    // The error text is added only when there is no stored value, since error() may not be read
    // otherwise.
    ASSERT_EQ(stored.has_value(), c.admitted) << c.size << (stored ? "" : ": " + stored.error());
    if (stored) {
      EXPECT_EQ(stored->notice, c.notice) << c.size;
    } else {
      EXPECT_EQ(stored.error(), "big.png exceeds the 128 MiB picture limit");
    }
  }
}

TEST(FilesMarkdown, RecognisesMarkdownNames) {
  // Case is ignored, but the whole extension must match. ".md" is a bare file name without an
  // extension, so it does not count.
  const std::vector<std::pair<std::string, bool>> cases{
      {"deck.md", true},         {"deck.MARKDOWN", true},
      {"/x/deck.Md", true},      {"deck.mdx", false},
      {"deck", false},           {".md", false},
      {"deck.tessarine", false}, {"deck.markdownmarkdow", false},  // 16 bytes
  };
  for (const auto& [path, yes] : cases) EXPECT_EQ(md::is_markdown(path), yes) << path;
}

TEST(FilesMarkdown, ExternalPaths) {
  const std::optional<fs::path> folder = fs::path("/talks/deck");
  // Only plain relative paths are joined to the folder and tidied, so "../lut.cube" climbs from
  // /talks/deck to /talks. Web, data and blob addresses, absolute and drive paths, "none" and
  // empty text come back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"pics/a.png", "/talks/deck/pics/a.png"},
      {"../lut.cube", "/talks/lut.cube"},
      {"https://x.org/a.png", "https://x.org/a.png"},
      {"data:image/png;base64,AA", "data:image/png;base64,AA"},
      {"blob:abc", "blob:abc"},
      {"/abs/a.png", "/abs/a.png"},
      {"C:pic.png", "C:pic.png"},
      {"\\\\server\\a.png", "\\\\server\\a.png"},
      {"none", "none"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(md::external_path(folder, in), out) << in;
  // With no folder to start from, a relative path stays as it is.
  EXPECT_EQ(md::external_path(std::nullopt, "pics/a.png"), "pics/a.png");
}

// Builds a small tree for each test: a deck folder with a picture, a folder outside it, and a
// separate asset root.
class FilesMarkdownPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name is part of the folder, so tests in this fixture do not disturb each
    // other's files.
    top_ = fs::path(::testing::TempDir()) /
           ("files_md_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(top_);
    fs::create_directories(top_ / "deck" / "pics");
    fs::create_directories(top_ / "outside");
    fs::create_directories(top_ / "assets");
    write(top_ / "deck" / "pics" / "a.png");
    write(top_ / "outside" / "secret.png");
    write(top_ / "assets" / "shared.png",
          padded(tiny_png().size() + 8));  // other bytes, another id
    // The link lies inside the deck's folder but its target does not, so judging by the path as
    // written would let it through.
    fs::create_symlink(top_ / "outside" / "secret.png", top_ / "deck" / "link.png");
  }
  void TearDown() override { fs::remove_all(top_); }
  static void write(const fs::path& path, const Bytes& png = tiny_png()) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  fs::path top_;
};

TEST_F(FilesMarkdownPictures, ReadsInsideTheFolderTreeOnceAndRefusesTheRest) {
  std::vector<std::string> messages;
  tsr_model::file::Assets assets;
  // Both the message list and the asset table are filled by resolve, so the test watches them for
  // its effects.
  md::Pictures pictures(messages, top_ / "deck", assets, top_ / "assets");

  const std::string id = pictures.resolve("pics/a.png");
  EXPECT_TRUE(assets.contains(id)) << id;
  EXPECT_EQ(pictures.resolve("pics/a.png"), id);
  EXPECT_EQ(pictures.resolve("pics/../pics/a.png"), id);  // same bytes, same id
  // Three calls with two spellings added a single asset.
  EXPECT_EQ(assets.len(), 1u);

  // By name under the asset root.
  EXPECT_TRUE(assets.contains(pictures.resolve("shared.png")));

  // Links and climbs out of the tree, and absolute paths outside it, read nothing.
  // Each says why.
  struct Refused {
    std::string reference;
    std::string why;
  };
  const std::vector<Refused> refused{
      {"link.png", "the file is outside the deck's folder"},
      {"../outside/secret.png", "the file is outside the deck's folder"},
      {(top_ / "outside" / "secret.png").string(), "the file is outside the deck's folder"},
      {"missing.png", "No such file or directory"},
  };
  for (const auto& [reference, why] : refused) {
    const std::size_t before = messages.size();
    // A refused reference still yields a usable path, the same one external_path gives, so the
    // document keeps pointing at the file.
    EXPECT_EQ(pictures.resolve(reference), md::external_path(top_ / "deck", reference))
        << reference;
    ASSERT_EQ(messages.size(), before + 1) << reference;
    EXPECT_EQ(messages.back(), "Picture \"" + reference + "\" could not be loaded: " + why) << reference;
  }
  EXPECT_EQ(pictures.resolve("https://x.org/a.png"), "https://x.org/a.png");
  EXPECT_EQ(pictures.resolve("data:image/png;base64,AA"), "data:image/png;base64,AA");
  EXPECT_EQ(assets.len(), 2u);
  // One message for each refused reference and no more: the web and data addresses were passed
  // over without complaint.
  EXPECT_EQ(messages.size(), refused.size());
}

TEST(FilesMarkdown, StatusLine) {
  EXPECT_EQ(md::status_line("x.md", {}).text, "Imported x.md");
  EXPECT_FALSE(md::status_line("x.md", {}).error);
  const auto one = md::status_line("x.md", {"first"});
  EXPECT_EQ(one.text, "Imported x.md • first");
  EXPECT_TRUE(one.error);
  // Only the first message is shown; the other two are counted, hence "+2 more". Any message at
  // all makes the line an error.
  const auto three = md::status_line("x.md", {"first", "second", "third"});
  EXPECT_EQ(three.text, "Imported x.md • first (+2 more)");
  EXPECT_TRUE(three.error);
}

}  // namespace

namespace {

using tessarine::document::next_picture_reads;
using tessarine::document::PictureReadState;

TEST(FilesPictureReads, CurrentSlideFirstTwoAtATime) {
  struct Case {
    const char* name;
    // As the cases show, the lists are, in order: all pictures, those of the current slide, those
    // held, those that failed, and those in flight.
    PictureReadState state;
    std::vector<std::string> want;
  };
  // At most two reads run at once, so one in flight leaves room for one more. Pictures of the
  // current slide go first but keep the order of the full list: {"d", "c"} on the slide still
  // gives "c", then "d".
  const std::vector<Case> cases{
      {"none in flight: two", {{"a", "b", "c"}, {}, {}, {}, {}}, {"a", "b"}},
      {"one in flight: one", {{"a", "b", "c"}, {}, {}, {}, {"a"}}, {"b"}},
      {"two in flight: none", {{"a", "b", "c"}, {}, {}, {}, {"a", "b"}}, {}},
      {"current slide first", {{"a", "b", "c", "d"}, {"d", "c"}, {}, {}, {}}, {"c", "d"}},
      {"held and failed skipped", {{"a", "b", "c", "d"}, {}, {"a"}, {"b"}, {}}, {"c", "d"}},
      {"nothing left", {{"a"}, {}, {"a"}, {}, {}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(next_picture_reads(c.state), c.want) << c.name;
}

}  // namespace

namespace {

tsr_blocks::Block inline_picture(std::uint64_t id, std::string name) {
  tsr_blocks::Block block(id, tsr_blocks::BlockKind::Paragraph, "see \xEF\xBF\xBC");
  tsr_blocks::Embed embed;
  embed.id = id * 10;
  // Four bytes of "see " come before the placeholder that the embed belongs to.
  embed.offset = 4;
  embed.kind = tsr_blocks::EmbedKind::InlineImage{std::move(name)};
  block.embeds.push_back(embed);
  return block;
}

// Copies two blocks from one asset table and pastes them into another document. Each picture
// passes through admission on the way in, so only the real one is stored.
TEST(FilesPictures, PastedPicturesAreAdmittedIntoTheDocumentWithTheirNames) {
  namespace clipboard = tessarine::editor::clipboard;
  tsr_model::file::Assets source;
  const std::string picture = source.add(tiny_png(), "png");
  // Bytes that claim to be a picture but are not one.
  const std::string fake = source.add(Bytes{1, 2, 3, 4}, "png");
  const std::vector<tsr_blocks::Block> blocks = {inline_picture(1, picture), inline_picture(2, fake)};
  // The source table is passed along so that the picture bytes can be found for the blocks'
  // references.
  const auto contents = clipboard::Contents::from_blocks(blocks, &source);

  auto studio = std::move(*tessarine::state::Studio::create(tsr_model::props::Props{}));
  const auto paste = tessarine::document::paste_assets(studio);
  const auto pasted = contents.blocks(&paste);
  ASSERT_TRUE(pasted);
  const auto stored = clipboard::asset_path((*pasted)[0].embeds[0]);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(studio->assets.contains(*stored));
  ASSERT_TRUE(studio.media.picture_names.contains(*stored)) << "the name it came with is remembered";
  // The picture's name in the new document is the reference it had in the source table.
  EXPECT_EQ(studio.media.picture_names.at(*stored), picture);
  // The refused block is still pasted and keeps its old reference, though no asset in this
  // document backs it.
  EXPECT_EQ(clipboard::asset_path((*pasted)[1].embeds[0]), fake) << "refused: not read as a picture";
  EXPECT_EQ(studio->assets.len(), 1u);
}

}  // namespace
