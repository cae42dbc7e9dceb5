/*
 * Checks loading a Markdown deck from disk and the plain-text reports made from it. The fixture
 * gives each of its tests a folder to write small decks into. A deck's path goes to markdown_deck,
 * and the result is read directly or handed to describe or convert, whose text is compared. One
 * test reads an example from the source tree instead and needs no folder.
 */
#include "tessarine/open_deck.hpp"
#include "tsr_model/deck.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "offscreen_fixture.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

class OpenDeck : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so tests of this fixture running side by side
    // don't remove each other's files.
    folder_ = fs::temp_directory_path() / ("tessarine-open-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    // Binary mode keeps bytes and line ends as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path folder_;
};

TEST_F(OpenDeck, RefusesWhatIsNotAReadableMarkdownDeck) {
  struct Case {
    fs::path path;
    std::string_view want;  // a part of the sentence
  };
  // The .txt file holds a valid Markdown heading, so it is refused for its name and not for its
  // content.
  const Case cases[] = {
      {folder_ / "missing.md", "does not exist"},
      {folder_, "is a folder"},
      {write("deck.tessarine", "SQLite format 3"), "is not a Markdown deck"},
      {write("notes.txt", "# Title"), "is not a Markdown deck"},
  };
  for (const auto& c : cases) {
    const auto opened = tessarine::open::markdown_deck(c.path);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_NE(opened.error().find(c.want), std::string::npos) << opened.error();
    EXPECT_EQ(opened.error().find('\n'), std::string::npos) << "one sentence";
  }
}

TEST_F(OpenDeck, ImportsAndDescribesTheDeck) {
  // The upper-case extension must be accepted too. The last separator opens a third slide with
  // nothing on it.
  const auto opened = tessarine::open::markdown_deck(
      write("Deck.MD", "# Hello\n\nText \xFF here\n\n---\n\n- a\n- b\n\n:: opacity: 1\n---\n"));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->editor.blocks()[2].text, "Text \xEF\xBF\xBD here");  // invalid UTF-8 replaced
  EXPECT_EQ(tessarine::open::describe(*opened),
            "1. Hello: Headline 1, Paragraph\n"
            "2. a: List\n"
            "3. Empty slide\n"
            "Warnings:\n- Element options without an element were skipped\n");
}

TEST(ShippedExample, ImportsWithoutWarnings) {
  const auto opened = tessarine::open::markdown_deck(fs::path(TSR_SOURCE_DIR) / "examples" / "tour.md");
  ASSERT_TRUE(opened) << opened.error();
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(opened->warnings.empty()) << opened->warnings.front();
  EXPECT_GE(tsr_model::deck::derive(opened->editor.blocks()).slides.size(), 5u);
}

}  // namespace

namespace {

TEST_F(OpenDeck, ConvertsTheDeckAndListsEachSlidesWarnings) {
  struct Case {
    std::string text, want;
  };
  // Options on a separator belong to the slide after it: sparkle is reported for slide 2. The
  // second separator therefore skips slide 3, which leaves 2 cues for 3 slides and no warning
  // about wobble.
  const Case cases[] = {
      {"# One\n\n--- :: transition: sparkle\n\n# Two\n\n--- :: skip: true, transition: wobble\n\n# Three\n",
       "Converted: 3 slides, 2 cues\nConversion warnings:\n- slide 2: unknown transition 'sparkle' dissolves\n"},
      {"# Only\n", "Converted: 1 slide, 1 cue\n"},
  };
  for (const auto& c : cases) {
    const auto opened = tessarine::open::markdown_deck(write("deck.md", c.text));
    ASSERT_TRUE(opened) << c.text;
    EXPECT_EQ(tessarine::open::convert(*opened), c.want) << c.text;
  }
}

// A picture beside the deck file is found; without the deck's file, or for
// a picture that is not there, the placeholder warning stays.
TEST_F(OpenDeck, ConvertsWithThePicturesBesideTheDeck) {
  const auto png = deck_comp_test::flat_png(16, 9, {200, 30, 60, 255});
  write("photo.png", std::string(png.begin(), png.end()));
  const fs::path deck = write("deck.md", "![Photo](photo.png)\n\n![Lost](lost.png)\n");
  const auto opened = tessarine::open::markdown_deck(deck);
  ASSERT_TRUE(opened) << opened.error();
  // The deck's own path is what lets convert look for pictures by their relative names.
  const std::string found = tessarine::open::convert(*opened, deck);
  EXPECT_EQ(found.find("'photo.png'"), std::string::npos) << found;
  EXPECT_NE(found.find("image 'lost.png' is not in the asset table: placeholder"), std::string::npos) << found;
  const std::string blind = tessarine::open::convert(*opened);
  EXPECT_NE(blind.find("image 'photo.png' is not in the asset table: placeholder"), std::string::npos) << blind;
}

}  // namespace
