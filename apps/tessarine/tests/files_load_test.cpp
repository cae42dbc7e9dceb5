/*
 * Opens files from disk into an editor and studio pair and checks what is left in both: the status
 * line, the error flag, the path, the unsaved mark and the stored assets. Markdown is imported as
 * a new unsaved deck, while a native document is opened together with its path. The chart test
 * carries an import on through prepare() and a native save, so it can search the written bytes for
 * text that must not get out of its folder. The last test goes through load_start_document(),
 * which also returns the error it shows. Cases start from a new empty window, so state from one
 * load cannot hide a failure in the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_test_support.hpp"
#include "tessarine/document/load_file.hpp"
#include "tessarine/document/markdown.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"
#include "tsr_model/file.hpp"

namespace tessarine::testing {
namespace {

using state::Studio;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
namespace md = document::markdown;
namespace storage = document::storage;

// The two halves a load changes together. The unsaved check needs both, as the studio compares
// itself with the editor's revision.
struct Window {
  tsr_blocks::Editor editor;
  Studio studio;
};

Window empty_window() {
  auto studio = Studio::create(tsr_model::props::Props{});
  EXPECT_TRUE(studio);
  return Window{tsr_blocks::Editor(), std::move(*studio)};
}

// Collects the paths of block and inline pictures in document order. Repeated paths are kept,
// which lets a test see that two embeds share one stored picture.
std::vector<std::string> image_paths(const tsr_blocks::Editor& editor) {
  std::vector<std::string> out;
  for (const auto& block : editor.blocks())
    for (const auto& embed : block.embeds) {
      // An embed holds one alternative at a time, so at most one of these two lookups adds a path.
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value))
        out.push_back(image->path);
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value))
        out.push_back(image->path);
    }
  return out;
}

class FilesLoad : public DocumentFilesTest {};

TEST_F(FilesLoad, AMarkdownDeckIsImportedUnsavedWithoutAPath) {
  // The picture lies under the deck's own folder, and the Markdown names it relative to that
  // folder, not to the working directory.
  write_file(path("talk/pics/a.png"), tiny_png());
  write_text(path("talk/deck.md"),
             "# Welcome\n\n![](pics/a.png)\n\n---\n\n# Second\n\n![](pics/a.png)\n");
  Window window = empty_window();
  // An earlier path is set first so that its absence afterwards shows the import cleared it. If it
  // stayed, a later save could be aimed at the old document.
  window.studio->path = path("old.tessarine");
  document::load_file(path("talk/deck.md").string(), window.editor, window.studio);
  EXPECT_EQ(window.studio->status, "Imported deck.md");
  EXPECT_FALSE(window.studio->status_error);
  EXPECT_FALSE(window.studio->path);
  // An import has no native file behind it yet, so it counts as unsaved from the start.
  // AStoredDocumentOpensWithItsPath checks the opposite.
  EXPECT_TRUE(window.studio.dirty(window.editor.revision()));
  const auto paths = image_paths(window.editor);
  // Stops the test before the indexing below if a picture is missing.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], paths[1]);  // read once
  // The path in an embed is also the key of its asset, so both embeds lead to the one stored
  // picture.
  EXPECT_TRUE(window.studio->assets.contains(paths[0])) << paths[0];
  EXPECT_EQ(window.studio->assets.len(), 1u);
}

TEST_F(FilesLoad, MarkdownFailuresAndMessagesAreOneStatusSentence) {
  // The bytes 0xFF and 0xFE never occur in UTF-8, so the file is refused whatever surrounds them.
  write_file(path("bad.md"), {'#', ' ', 0xFF, 0xFE, '\n'});
  write_text(
      path("many/x.md"),
      "# "
      "A\n\n![](gone.png)\n\n![](../outside.png)\n\n![](https://x.org/a.png)\n\n![](none2.png)\n");
  // This picture really exists, so leaving it out must come from its place outside many/ and not
  // from a failed read. The asset count of 0 below depends on that.
  write_file(path("outside.png"), tiny_png());
  struct Case {
    std::string file;
    std::string status;
    bool error;
  };
  // Three pictures cannot be used, and installing the deck adds a missing
  // picture notice for each.
  const std::vector<Case> cases{
      {path("bad.md").string(),
       "Import failed: " + path("bad.md").string() + ": bad.md does not contain UTF-8 text", true},
      {path("missing.md").string(),
       "Import failed: " + path("missing.md").string() + ": No such file or directory", true},
      {path("many/x.md").string(),
       "Imported x.md • Picture \"gone.png\" could not be loaded: No such file or directory (+5 more)", true},
      {path("missing.tessarine").string(), "", true},
  };
  for (const auto& c : cases) {
    Window window = empty_window();
    document::load_file(c.file, window.editor, window.studio);
    // An empty status marks the case where only the start of the sentence is fixed; the reason
    // after the file name is left open.
    if (c.status.empty()) {
      EXPECT_TRUE(window.studio->status.starts_with("Open failed: " + c.file + ": "))
          << window.studio->status;
    } else {
      EXPECT_EQ(window.studio->status, c.status) << c.file;
    }
    EXPECT_EQ(window.studio->status_error, c.error) << c.file;
    // Nothing outside the Markdown file's folder was read.
    EXPECT_EQ(window.studio->assets.len(), 0u) << c.file;
  }
}

// A chart's data file is copied into the deck only from inside the deck's
// folder; a path or link leading out is a warning and nothing of it is saved.
TEST_F(FilesLoad, ChartDataIsReadOnlyFromInsideTheDecksFolder) {
  // Each data file has a row text of its own, so finding it in the saved document tells exactly
  // which file was copied.
  write_text(path("secret.csv"), "x,y\nsecret-row-4711,42\n");
  write_text(path("other/linked.csv"), "x,y\nlinked-row-8822,7\n");
  write_text(path("talk/inside.csv"), "x,y\ninside-row-5933,3\n");
  // The link's name is inside the deck's folder but its target is not, so the check has to follow
  // the link; comparing the written path alone would let it in.
  fs::create_symlink(path("other/linked.csv"), path("talk/link.csv"));
  // An absolute path to a file that exists outside the test's folder. Its first line serves as the
  // text to search for.
  const std::string hostname = read_text("/etc/hostname");
  struct Case {
    std::string data;
    std::string secret;  // bytes of the named file that must (not) reach the saved document
    std::string warning;  // empty: the rows are copied
  };
  const std::vector<Case> cases{
      {"../secret.csv", "secret-row-4711", "Chart data \"../secret.csv\" could not be loaded: the file is outside the deck's folder"},
      {"/etc/hostname", hostname.substr(0, hostname.find('\n')),
       "Chart data \"/etc/hostname\" could not be loaded: the file is outside the deck's folder"},
      {"link.csv", "linked-row-8822", "Chart data \"link.csv\" could not be loaded: the file is outside the deck's folder"},
      {"inside.csv", "inside-row-5933", ""},
  };
  for (const auto& c : cases) {
    // The deck is written again for each case with only the data path changed, so differences in
    // the result come from that path.
    write_text(path("talk/deck.md"), "# Sales\n\n:: data: \"" + c.data + "\"\n[Chart]\n| | A |\n| --- | --- |\n| q | 1 |\n");
    Window window = empty_window();
    document::load_file(path("talk/deck.md").string(), window.editor, window.studio);
    if (c.warning.empty()) {
      EXPECT_EQ(window.studio->status, "Imported deck.md") << c.data;
    } else {
      EXPECT_EQ(window.studio->status, "Imported deck.md \u2022 " + c.warning) << c.data;
      EXPECT_TRUE(window.studio->status_error) << c.data;
    }
    // Goes as far as a saved file, because the warning alone would not show whether the rows had
    // been stored as well.
    auto data = storage::prepare(window.editor, window.studio);
    ASSERT_TRUE(data) << data.error();
    const auto target = path("saved.tessarine");
    std::error_code ignored;
    // All cases save to the same name with Replace::No, so the file from the case before has to go
    // first. In the first case there is nothing to remove, hence the ignored error.
    fs::remove(target, ignored);
    ASSERT_TRUE(storage::native::save(target, std::nullopt, 0, *data, storage::native::Replace::No)) << c.data;
    // Searching for an empty string always succeeds, which would look like a copied file. An empty
    // host name therefore stops the test here.
    ASSERT_FALSE(c.secret.empty()) << c.data;
    // The search works on the raw bytes of the saved file. The inside.csv case is the control: its
    // row must be found, which shows that a copied row would be visible in this form.
    const bool copied = read_text(target).find(c.secret) != std::string::npos;
    EXPECT_EQ(copied, c.warning.empty()) << c.data;
  }
}

TEST_F(FilesLoad, AStoredDocumentOpensWithItsPath) {
  Window source = empty_window();
  source.editor = tsr_blocks::Editor::create({heading(1, "Stored talk")});
  auto data = storage::prepare(source.editor, source.studio);
  ASSERT_TRUE(data) << data.error();
  const auto target = path("Talk.tessarine");
  ASSERT_TRUE(storage::native::save(target, std::nullopt, 0, *data, storage::native::Replace::No));

  // A second window, so the heading found below can only have come from the file.
  Window window = empty_window();
  document::load_file(target.string(), window.editor, window.studio);
  EXPECT_EQ(window.studio->status, "Opened " + target.string());
  EXPECT_FALSE(window.studio->status_error);
  // The path must be present before it is dereferenced on the next line.
  ASSERT_TRUE(window.studio->path);
  EXPECT_EQ(*window.studio->path, target);
  EXPECT_FALSE(window.studio.dirty(window.editor.revision()));
  bool found = false;
  // Looks through all blocks and keeps a match once found, so the heading's position does not
  // matter.
  for (const auto& block : window.editor.blocks()) found |= block.text == "Stored talk";
  EXPECT_TRUE(found);
}

TEST_F(FilesLoad, AStartDocumentThatCannotBeOpenedSaysWhy) {
  write_file(path("binary.md"), {0x89, 'P', 'N', 'G', 0xFF, 0x00, 0xFE});
  write_text(path("deck.md"), "# Opening words\n");
  // A folder exists but cannot be read as a document, which is a different failure from a missing
  // file.
  std::filesystem::create_directories(path("folder"));
  struct Case {
    std::string name;
    bool load;
    std::string error;  // empty: opens, or leaves the new deck in place without a word
    std::string path;   // the session's path afterwards, empty for none
  };
  // The load flag decides between the two outcomes for the same name: missing.md is an error when
  // loaded and passes silently when not. A missing native document is accepted either way and its
  // path is kept.
  const std::vector<Case> cases{
      {"missing.md", true, "Import failed: " + path("missing.md").string() + ": No such file or directory", ""},
      {"binary.md", true, "Import failed: " + path("binary.md").string() + ": binary.md does not contain UTF-8 text",
       ""},
      {"folder", true, "Open failed: " + path("folder").string() + ": ", ""},
      {"deck.md", true, "", ""},
      // A document that is not there yet is where a save will write.
      {"missing.tessarine", true, "", path("missing.tessarine").string()},
      {"missing.tessarine", false, "", path("missing.tessarine").string()},
      // Automated runs read nothing named on the command line.
      {"missing.md", false, "", ""},
      {"folder", false, "", ""},
  };
  for (const auto& c : cases) {
    const std::string label = c.name + (c.load ? " (loaded)" : " (automated)");
    Window window = empty_window();
    // Taken before the call so that a failed load can be shown to have left the starting deck
    // alone.
    const auto before = window.editor.blocks().size();
    const auto opened = document::load_start_document(path(c.name), c.load, window.editor, window.studio);
    EXPECT_EQ(opened.has_value(), c.error.empty()) << label;
    if (!c.error.empty()) {
      // error() may only be read when there is no value, so a load that wrongly succeeds stops the
      // test here.
      ASSERT_FALSE(opened) << label;
      // One line, and the sentence the status line shows.
      EXPECT_TRUE(opened.error().starts_with(c.error)) << label << ": " << opened.error();
      EXPECT_GT(opened.error().size(), c.error.size() - 1) << label;
      EXPECT_EQ(opened.error().find('\n'), std::string::npos) << label;
      EXPECT_EQ(window.studio->status, opened.error()) << label;
      EXPECT_TRUE(window.studio->status_error) << label;
      // Nothing was replaced.
      EXPECT_EQ(window.editor.blocks().size(), before) << label;
    } else if (c.name != "deck.md" || !c.load) {
      // Of the cases without an error, only a deck that was really imported reports anything; a
      // missing native document and the automated runs leave the line empty.
      EXPECT_EQ(window.studio->status, "") << label;
    } else {
      EXPECT_EQ(window.studio->status, "Imported deck.md") << label;
    }
    // A missing path is turned into an empty string so that one comparison covers both kinds of
    // case. Failed and Markdown loads must end without a path.
    EXPECT_EQ(window.studio->path ? window.studio->path->string() : std::string(), c.path) << label;
  }
}

}  // namespace
}  // namespace tessarine::testing
