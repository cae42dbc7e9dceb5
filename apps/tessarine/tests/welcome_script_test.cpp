// The welcome screen as a user meets it: the program under Xvfb with
// `--welcome`, a preferences file whose recent documents are a stored
// document, a Markdown file and a missing path, and a scratch cache folder;
// read through the state dump, the cover files and screenshots.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "deck_runtime/assets.hpp"
#include "program_display.hpp"
#include "tessarine/document/markdown.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"
#include "tessarine/welcome.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

namespace fs = std::filesystem;
namespace thumbnails = tessarine::welcome::thumbnails;

struct Stat {
  ino_t inode = 0;
  std::int64_t seconds = 0, nanoseconds = 0;
  mode_t mode = 0;
};
Stat stat_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_mode & 07777};
}

class WelcomeScript : public program_test::ScriptedProgram {
 protected:
  void SetUp() override {
    ScriptedProgram::SetUp();
    if (stopped()) return;
    deck = folder / "Talk.tessarine";
    notes = folder / "notes.md";
    missing = folder / "gone.tessarine";
    cache = folder / "cache";
    // The stored document: one slide on a (200, 30, 60) background.
    const std::string md = "*** :: background: \"#c81e3c\"\n\n# \n";
    auto read = tessarine::document::markdown::Markdown::read(tessarine::platform::Picked::file(folder / "x.md"), md);
    auto studio = tessarine::state::Studio::create(std::move(read.props));
    ASSERT_TRUE(studio);
    (*studio)->assets = std::move(read.pictures);
    auto data = tessarine::document::storage::prepare(read.editor, *studio);
    ASSERT_TRUE(data) << data.error();
    namespace native = tessarine::document::storage::native;
    ASSERT_TRUE(native::save(deck, std::nullopt, 0, *data, native::Replace::No));
    std::ofstream(notes) << "# Notes\n\nWords.\n";
    std::ofstream(folder / "settings.json")
        << "{\"recent\": [\"" << deck.string() << "\", \"" << notes.string() << "\", \"" << missing.string()
        << "\"], \"version\": 1}\n";
  }
  ProgramRun run(const std::string& script) {
    out = folder / "out";
    fs::remove_all(out);
    const std::string command = "cd '" + folder.string() + "' && XDG_CACHE_HOME='" + cache.string() +
                                "' TESSARINE_SETTINGS='" + (folder / "settings.json").string() + "' " +
                                std::string(TSR_TESSARINE_EXE) + " --welcome --window-size 1280x800 --out '" +
                                out.string() + "' --script '" + script + "' 2>/dev/null";
    return run_program(command);
  }
  std::vector<std::string> dump_lines(const std::string& name, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream text(program_test::read_file(out / (name + ".txt")));
    for (std::string line; std::getline(text, line);)
      if (line.starts_with(prefix)) lines.push_back(line);
    return lines;
  }
  fs::path covers() const { return cache / "tessarine" / "Recent Thumbnails"; }
  fs::path cover_of(const fs::path& document) const { return covers() / thumbnails::cache_name(document); }
  static std::string described(const ProgramRun& r) { return ::testing::PrintToString(r.lines); }

  fs::path deck, notes, missing, cache, out;
};

// The cards' picture areas in the 1280 x 800 window, inset by 8 px.
constexpr int kFirstX = 107, kTop = 314, kWidth = 140, kHeight = 72, kCardStep = 182;

constexpr const char* kFirstRun =
    R"([{"wait":300},"dump","shot",{"expect":"Tessarine"},{"expect":"New Document"},{"expect":"Open\u2026"},)"
    R"({"expect":"Recent Documents"}])";

TEST_F(WelcomeScript, CoversAppearAreCachedWithTheDocumentsTimesAndAreReusedUntilTouched) {
  if (stopped()) return;
  const auto r = run(kFirstRun);
  ASSERT_EQ(r.code, 0) << described(r);
  EXPECT_EQ(dump_lines("step-02", "welcome "),
            std::vector<std::string>{
                "welcome shown \u00b7 recents 3 \u00b7 covers 2 shown 0 waiting \u00b7 cloud hidden \u00b7 notice none"});
  const auto shot = load_shot(out / "step-03.png");
  const auto first = test_support::region(shot, kFirstX, kTop, kFirstX + kWidth, kTop + kHeight);
  EXPECT_TRUE(first.all_near({200, 30, 60, 255}, 3)) << first.describe();
  const int third_x = kFirstX + 2 * kCardStep;
  const auto gone = test_support::region(shot, third_x, kTop, third_x + kWidth, kTop + kHeight);
  EXPECT_TRUE(gone.all_near({0xE9, 0xE9, 0xEC, 255}, 2)) << gone.describe();
  // The layer's background (token 2) beyond the glow, and the glow's blue
  // tint under the title.
  const auto page = test_support::region(shot, 1150, 700, 1270, 790);
  EXPECT_TRUE(page.all_near({247, 247, 248, 255}, 2)) << page.describe();
  const auto glow = test_support::region(shot, 760, 260, 800, 280);
  EXPECT_LT(glow.mean[0], glow.mean[2] - 10) << "bluer than the page: " << glow.describe();
  // The logo's 128 x 113 box at (576, 56): no ink at its corners (they read
  // like the page just beside the box), ink on the slab's left side.
  const auto corner = test_support::region(shot, 578, 58, 586, 66);
  const auto beside = test_support::region(shot, 566, 58, 574, 66);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(corner.mean[c], beside.mean[c], 3) << corner.describe();
  const auto slab = test_support::region(shot, 606, 100, 614, 125);
  EXPECT_GT(std::abs(slab.mean[0] - corner.mean[0]) + std::abs(slab.mean[1] - corner.mean[1]), 40)
      << "ink: " << slab.describe();

  // Two covers, 320 x 180, stamped with their documents' times.
  EXPECT_EQ(stat_of(covers()).mode, 0700u);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(covers())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u);
  for (const fs::path& document : {deck, notes}) {
    const fs::path file = cover_of(document);
    const Stat cover = stat_of(file), source = stat_of(document);
    EXPECT_EQ(cover.mode, 0600u) << file;
    EXPECT_EQ(cover.seconds, source.seconds) << file;
    EXPECT_EQ(cover.nanoseconds, source.nanoseconds) << file;
    const std::string bytes = program_test::read_file(file);
    const auto image = deck_runtime::assets::decode_image(
        deck_model::AssetId{}, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(image) << file;
    EXPECT_EQ(image->width, 320u);
    EXPECT_EQ(image->height, 180u);
  }
  EXPECT_FALSE(fs::exists(cover_of(missing)));

  // A second run reads the covers back and writes none; in the dark theme
  // the covers are dimmed to 184 of 255.
  const Stat before = stat_of(cover_of(deck));
  std::ofstream(cover_of(notes), std::ios::trunc) << "not a picture";
  {
    struct timespec times[2] = {{0, UTIME_OMIT},
                                {static_cast<time_t>(stat_of(notes).seconds), static_cast<long>(stat_of(notes).nanoseconds)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, cover_of(notes).c_str(), times, 0), 0);
  }
  const auto again = run(R"([{"wait":300},{"appearance":"dark"},{"wait":10},"shot"])");
  ASSERT_EQ(again.code, 0) << described(again);
  EXPECT_EQ(stat_of(cover_of(deck)).inode, before.inode) << "the cached cover was not written again";
  EXPECT_NE(program_test::read_file(cover_of(notes)), "not a picture") << "an undecodable cover is rendered anew";
  const auto dark = load_shot(out / "step-04.png");
  const auto tinted = test_support::region(dark, kFirstX, kTop, kFirstX + kWidth, kTop + kHeight);
  EXPECT_TRUE(tinted.all_near({144, 22, 43, 255}, 4)) << tinted.describe();

  // Touching the document renders its cover again; a click on its card
  // opens it and the deck replaces the screen.
  {
    struct timespec times[2] = {{0, UTIME_OMIT}, {before.seconds + 5, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, deck.c_str(), times, 0), 0);
  }
  const auto touched = run(R"([{"wait":300},{"click":"tip:Talk"},{"wait":30},"dump"])");
  ASSERT_EQ(touched.code, 0) << described(touched);
  const Stat after = stat_of(cover_of(deck));
  EXPECT_NE(after.inode, before.inode);
  EXPECT_EQ(after.seconds, before.seconds + 5);
  EXPECT_EQ(after.nanoseconds, 123456789);
  EXPECT_TRUE(dump_lines("step-04", "welcome ").empty()) << "the welcome screen is gone";
  EXPECT_EQ(dump_lines("step-04", "window title \"Talk.tessarine - Tessarine\"").size(), 1u);
}

}  // namespace
