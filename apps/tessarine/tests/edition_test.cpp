// The managed-documents mode and its folder.
#include <gtest/gtest.h>

#include "document_test_support.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/edition.hpp"

namespace tessarine::testing {
namespace {

// Checks how the managed-documents mode is switched on, how titles become file names, where the
// managed folder lies and when an import notice appears. The folder tests steer the lookup through
// an environment variable held by a ScopedEnv, and build their expected paths with the fixture's
// path(). The mode itself is fixed for the process, so tests that depend on it must accept either
// setting.
TEST(Edition, OnlyTheTextOneSwitchesTheModeOn) {
  struct Case {
    std::optional<std::string_view> value;
    bool on;
  };
  const Case cases[] = {{"1", true},   {"true", false}, {"yes", false},
                        {"11", false}, {"", false},     {std::nullopt, false}};
  for (const auto& c : cases)
    EXPECT_EQ(edition::managed_documents_value(c.value), c.on) << c.value.value_or("(unset)");
}

TEST(Edition, TheModeIsReadOnce) {
  const bool first = edition::managed_documents();
  // The first call above has already fixed the answer, so the variable is set to its opposite: a
  // second read of the environment would show up as a changed result.
  ScopedEnv flip("TESSARINE_MANAGED_DOCUMENTS", first ? "0" : "1");
  EXPECT_EQ(edition::managed_documents(), first);
}

TEST(Edition, TitlesBecomeFileStems) {
  struct Case {
    std::string title, stem;
  };
  // In the first case the outer spaces and dots go, while the slash and the colon each turn into a
  // dash and the inner space stays. The control-character literal is split because a hex escape
  // would otherwise swallow the "d" or "e" after it; its two bytes C2 85 are one character and
  // give one dash.
  const Case cases[] = {
      {"  ..My/Talk: final  ", "My-Talk- final"},
      {". . . ", "Untitled"},
      {"", "Untitled"},
      {"a\\b\tc\x7f"
       "d\xc2\x85"
       "e",
       "a-b-c-d-e"},
      {"Grüße", "Grüße"},
      {std::string(130, 'x'), std::string(120, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(edition::file_stem(c.title), c.stem) << c.title;
  // Characters, not bytes, are counted.
  std::string umlauts;
  for (int i = 0; i < 125; ++i) umlauts += "ü";
  // Each "ü" takes two bytes in UTF-8, so the limit of 120 characters leaves 240 bytes.
  EXPECT_EQ(edition::file_stem(umlauts).size(), 240u);
}

class EditionFolder : public DocumentFilesTest {};

TEST_F(EditionFolder, NewPathsTakeTheFirstFreeName) {
  ScopedEnv dir("TESSARINE_MANAGED_DOCUMENTS_DIR", path("managed").string());
  auto first = edition::new_managed_path("Talk");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, path("managed/Talk.tessarine"));
  // A name counts as taken once its file exists, so both files are written before asking again;
  // numbering starts at 2, which makes the next free name "Talk 3".
  write_text(*first, "");
  write_text(path("managed/Talk 2.tessarine"), "");
  auto third = edition::new_managed_path("Talk");
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, path("managed/Talk 3.tessarine"));
  auto untitled = edition::new_managed_path(" . .. ");
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->filename(), "Untitled.tessarine");
  EXPECT_EQ(edition::export_staging_directory().value_or(""), path("managed/.Exports"));
}

TEST_F(EditionFolder, TheFolderLiesBesideSharedDocuments) {
  ScopedEnv dir("TESSARINE_MANAGED_DOCUMENTS_DIR", std::nullopt);
  EXPECT_EQ(edition::managed_directory().value_or(""), path("config/Documents"));
  fs::create_directories(path("config/Documents/sub"));
  EXPECT_TRUE(edition::is_managed(path("config/Documents/sub/../a.tessarine")));
  // "Documents2" begins with the same text as the managed folder, so a plain string prefix test
  // would wrongly accept it.
  EXPECT_FALSE(edition::is_managed(path("config/Documents2/a.tessarine")));
  EXPECT_FALSE(edition::is_managed(path("config/a.tessarine")));
}

TEST_F(EditionFolder, TheImportedCopyNoticeNeedsTheMode) {
  // The mode is read once per process; this run's answer decides.
  const auto notice = document::storage::native::imported_copy(
      path("elsewhere/Talk.tessarine"), path("config/Documents/Talk.tessarine"));
  if (edition::managed_documents()) {
    EXPECT_EQ(
        notice,
        "Imported a copy of Talk.tessarine into Tessarine. The original is unchanged; use File ▸ "
        "Export Tessarine Copy to share it.");
  } else {
    EXPECT_EQ(notice, std::nullopt);
  }
  // With the same source and target, or no source at all, there is no notice in either mode.
  EXPECT_EQ(document::storage::native::imported_copy(path("a.tessarine"), path("a.tessarine")),
            std::nullopt);
  EXPECT_EQ(document::storage::native::imported_copy(std::nullopt, path("a.tessarine")),
            std::nullopt);
}

}  // namespace
}  // namespace tessarine::testing
