/*
 * Checks the path rules behind the recent list, document names and canonical paths, and then how
 * Files keeps dialog answers until they are taken. The path tests call free functions, and only
 * the canonical test touches the disk, in a temporary folder it clears before and after. The
 * request tests put answers into a Files object in one order and take them by kind in another, so
 * they depend on the sequence of calls.
 */
#include "tessarine/document/names.hpp"

#include "tessarine/document/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tessarine::document::document_extension;
using tessarine::document::recent_labels;
using tessarine::document::remember;

TEST(FilesRecent, KnownPathMovesToFrontWithoutDuplicate) {
  std::vector<fs::path> recent{"/a/One.tessarine", "/a/Two.tessarine", "/a/Three.tessarine"};
  // The doubled and trailing slashes still mean the third entry. It moves to the front in the
  // spelling given last, and the other two keep their order.
  remember(recent, "/a//Three.tessarine/");
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0], fs::path("/a//Three.tessarine/"));
  EXPECT_EQ(recent[1], fs::path("/a/One.tessarine"));
  EXPECT_EQ(recent[2], fs::path("/a/Two.tessarine"));
}

TEST(FilesRecent, EleventhPathDropsTheOldest) {
  std::vector<fs::path> recent;
  // Paths 0 to 10 make eleven entries for a list that holds ten. The newest, 10, ends up in front,
  // and 0 falls off the end.
  for (int i = 0; i < 11; ++i) remember(recent, "/d/" + std::to_string(i) + ".tessarine");
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front(), fs::path("/d/10.tessarine"));
  EXPECT_EQ(recent.back(), fs::path("/d/1.tessarine"));
}

TEST(FilesRecent, LabelsTellSameNamesApartByFolder) {
  struct Case {
    std::vector<fs::path> paths;
    std::optional<std::string_view> extension;
    std::vector<std::string> labels;
  };
  // An extension is cut only when it equals the given one, ignoring case. The folder is added only
  // when two labels would then be equal: "Talk" and "Talk.md" already differ. A relative path has
  // an empty folder, so its label ends after the dash. "/" and "/a/.." have no usable file name
  // and are shown whole.
  const std::vector<Case> cases{
      {{"/a/Talk.tessarine", "/b/Talk.tessarine"}, "tessarine", {"Talk — /a", "Talk — /b"}},
      {{"/a/Talk.tessarine"}, "tessarine", {"Talk"}},
      {{"/a/Talk.TESSARINE"}, "tessarine", {"Talk"}},
      {{"/a/Talk.tessarine"}, std::nullopt, {"Talk.tessarine"}},
      {{"/a/Talk.tessarine", "/b/Talk.md"}, "tessarine", {"Talk", "Talk.md"}},
      {{"/a/Talk.tessarine", "/b/Talk.md"}, std::nullopt, {"Talk.tessarine", "Talk.md"}},
      {{"Talk.tessarine", "/b/Talk.tessarine"}, "tessarine", {"Talk — ", "Talk — /b"}},
      {{"/"}, "tessarine", {"/"}},
      {{"/a/.."}, std::nullopt, {"/a/.."}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recent_labels(c.paths, c.extension), c.labels) << "first path " << c.paths.front();
  }
}

TEST(FilesNames, DocumentExtension) {
  // Another extension is replaced and a missing one is added, while a matching one keeps its case.
  // The dot in the folder "y.z" must not be taken for the file's extension.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Deck.TESSARINE", "Deck.TESSARINE"},
      {"Deck.md", "Deck.tessarine"},
      {"Deck", "Deck.tessarine"},
      {"/x/y/Deck.tessarine", "/x/y/Deck.tessarine"},
      {"/x/y.z/Deck", "/x/y.z/Deck.tessarine"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(document_extension(in), fs::path(out)) << in;
}

TEST(FilesNames, CanonicalFormsOfOneFileAgree) {
  const fs::path top = fs::path(::testing::TempDir()) / "files_names_canonical";
  fs::remove_all(top);
  fs::create_directories(top / "sub");
  std::ofstream(top / "sub" / "deck.tessarine") << "x";
  // The link gives the same file a second route, which tidying the path text alone could not
  // recognise.
  fs::create_symlink(top / "sub", top / "link");
  const auto plain = tessarine::document::canonical(top / "sub" / "deck.tessarine");
  EXPECT_EQ(tessarine::document::canonical(top / "sub" / "." / ".." / "sub" / "deck.tessarine"),
            plain);
  EXPECT_EQ(tessarine::document::canonical(top / "link" / "deck.tessarine"), plain);
  // A path that does not exist gives no error: it is joined to the current folder.
  const auto missing = tessarine::document::canonical("no-such-folder/deck.tessarine");
  EXPECT_TRUE(missing.is_absolute());
  EXPECT_EQ(missing, fs::current_path() / "no-such-folder" / "deck.tessarine");
  fs::remove_all(top);
}

}  // namespace

namespace {

using tessarine::document::Files;
using tessarine::platform::Ask;

// Answers wait in a queue, and take_answer removes the oldest one of the kind asked for, leaving
// other kinds where they are.
TEST(FilesRequests, AnswersAreTakenFirstOfTheirKindAndMadeAbsolute) {
  Files files = Files::make(true, std::nullopt);
  files.answer(Ask::Save, std::filesystem::path("Talk.tessarine"));
  files.answer(Ask::Open, std::nullopt);
  files.answer(Ask::Save, std::filesystem::path("/b/Second.tessarine"));
  // The result has two levels. An empty outer value means no answer has come; an outer value
  // holding nothing means the user cancelled, as with Open below.
  EXPECT_EQ(files.take_answer(Ask::Export), std::nullopt);
  const auto first = files.take_answer(Ask::Save);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, std::filesystem::current_path() / "Talk.tessarine");
  const auto cancel = files.take_answer(Ask::Open);
  ASSERT_TRUE(cancel);
  EXPECT_FALSE(*cancel);
  // Only the second Save is left by now. Describing the answers does not use them up, as the next
  // line still takes it.
  EXPECT_EQ(files.describe_answers(), std::vector<std::string>{"save → /b/Second.tessarine"});
  EXPECT_EQ(files.take_answer(Ask::Save), std::optional<std::optional<std::filesystem::path>>(
                                              std::filesystem::path("/b/Second.tessarine")));
  EXPECT_EQ(files.take_answer(Ask::Save), std::nullopt);
}

// Only the exact text "1" switches autosave on, and only in a scripted run; "yes" and an empty
// value do not. An ordinary run leaves the flag false even with "1", as it concerns scripted runs
// alone.
TEST(FilesRequests, ScriptedRunsAutosaveOnlyWhenAskedExactly) {
  struct Case {
    bool scripted;
    std::optional<std::string_view> env;
    bool autosave;
  };
  const Case cases[] = {{true, std::nullopt, false},
                        {true, "1", true},
                        {true, "yes", false},
                        {true, "", false},
                        {false, "1", false}};
  for (const auto& c : cases) {
    const Files files = Files::make(c.scripted, c.env);
    EXPECT_EQ(files.scripted, c.scripted);
    EXPECT_EQ(files.autosave_in_scripted_runs, c.autosave)
        << c.scripted << " " << c.env.value_or("-");
  }
}

}  // namespace
