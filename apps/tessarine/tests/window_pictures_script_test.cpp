// Large pictures in the program's window under Xvfb: a deck of six slides,
// each with a 4000 x 4000 picture of its own colour (64 MB decoded, so the
// window's 256 MiB budget holds four), is stepped through; a slide whose
// picture was let go to make room shows it again, decoded anew, the
// thumbnails show every picture from reduced copies, and a shown picture
// whose pixels were let go once uploaded stays on screen.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

namespace fs = std::filesystem;

using Rgb = std::array<std::uint8_t, 3>;

constexpr std::uint32_t kSide = 4000;
const std::array<Rgb, 6> kColours = {Rgb{220, 40, 40}, Rgb{40, 160, 40}, Rgb{40, 40, 220},
                                     Rgb{200, 160, 0}, Rgb{160, 0, 160}, Rgb{0, 160, 160}};

// A PNG of one colour, made here so that no large file is checked in.
void write_png(const fs::path& path, Rgb colour) {
  std::vector<std::uint8_t> rgb(std::size_t{kSide} * kSide * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) std::memcpy(&rgb[i], colour.data(), 3);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGB;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr), 0) << path;
}

std::string js(const fs::path& path) { return "\"" + path.string() + "\""; }

class WindowPicturesScript : public program_test::ScriptedProgram {
 protected:
  void SetUp() override {
    ScriptedProgram::SetUp();
    if (stopped()) return;
    std::ofstream deck(folder / "deck.md");
    for (std::size_t i = 0; i < kColours.size(); ++i) {
      const std::string name = "pic" + std::to_string(i) + ".png";
      write_png(folder / name, kColours[i]);
      deck << (i ? "\n---\n\n" : "") << "# Slide " << i << "\n\n![](" << name << ")\n";
    }
  }

  // The picture on the stage, and the one in the navigator's thumbnail of
  // slide `index`.
  test_support::RegionStats stage(const std::string& shot) { return shot_region(folder / shot, 240, 180, 325, 265); }
  test_support::RegionStats thumbnail(const std::string& shot, int index) {
    const int middle = 135 + 89 * index;
    return shot_region(folder / shot, 50, middle - 8, 66, middle + 8);
  }
};

constexpr std::array<int, 4> kPlaceholder{255, 0, 255, 255};

std::array<int, 4> opaque(Rgb c) { return {c[0], c[1], c[2], 255}; }

TEST_F(WindowPicturesScript, ASlideShowsItsPictureAgainAfterItWasLetGo) {
  if (stopped()) return;
  const auto go = [](int slide) {
    return ",{\"cursor\":{\"block\":\"Slide " + std::to_string(slide) + "\",\"offset\":0}},{\"wait\":3},\"shot\"";
  };
  // Slide 0 (shot 4), slide 5 (shot 7), then slides 0 to 4 (shots 10 to 22).
  // The navigator rebuilds its rows 250 ms after the import, and again
  // 250 ms after each change of slide: the first shot waits for the first
  // on the wall clock; a later shot may meet a rebuild, whose new rows show
  // their thumbnails in the frame they appear.
  std::string script = "[{\"dialog_answer\":{\"import-markdown\":" + js(folder / "deck.md") +
                       "}},{\"action\":\"import-markdown\"},{\"wait_ms\":600},\"shot\"" + go(5);
  for (int slide = 0; slide < 5; ++slide) script += go(slide);
  script += "]";
  const auto run = run_script(TSR_TESSARINE_EXE, script);
  ASSERT_EQ(run.code, 0) << ::testing::PrintToString(run.lines);
  const auto shot_of = [](int slide) { return "step-" + std::to_string(10 + 3 * slide) + ".png"; };

  // The budget holds four of the six full pictures, but thumbnails draw
  // reduced copies: on slide 5, and again after slide 0 was shown, every
  // thumbnail shows its own picture, none the placeholder.
  for (const char* shot : {"step-07.png", "step-10.png"}) {
    for (int i = 0; i < 6; ++i) {
      const auto stats = thumbnail(shot, i);
      EXPECT_FALSE(stats.all_near(kPlaceholder, 6)) << shot << ", thumbnail " << i;
      EXPECT_TRUE(stats.all_near(opaque(kColours[static_cast<std::size_t>(i)]), 10))
          << shot << ", thumbnail " << i << ": " << stats.mean[0] << "," << stats.mean[1] << "," << stats.mean[2];
    }
  }

  // Every slide shows its own picture on the stage, the two let go decoded
  // again.
  const auto expect_shows = [&](const std::string& shot, int slide) {
    const auto stats = stage(shot);
    EXPECT_TRUE(stats.all_near(opaque(kColours[static_cast<std::size_t>(slide)]), 6))
        << shot << " shows slide " << slide << "'s picture: " << stats.mean[0] << "," << stats.mean[1] << ","
        << stats.mean[2];
  };
  expect_shows("step-04.png", 0);
  expect_shows("step-07.png", 5);
  for (int slide = 0; slide < 5; ++slide) expect_shows(shot_of(slide), slide);
}

TEST_F(WindowPicturesScript, AShownPictureStaysOnScreenOnceItsPixelsAreLetGo) {
  if (stopped()) return;
  // Slide 0 just shown (shot 4), many frames later, when only its texture
  // is left (shot 6), then drawn again after an edit of its heading
  // (shot 10).
  const std::string script = "[{\"dialog_answer\":{\"import-markdown\":" + js(folder / "deck.md") +
                             "}},{\"action\":\"import-markdown\"},{\"wait\":3},\"shot\",{\"wait\":30},\"shot\","
                             "{\"cursor\":{\"block\":\"Slide 0\",\"offset\":0}},{\"type\":\"Moved \"},"
                             "{\"wait\":3},\"shot\"]";
  const auto run = run_script(TSR_TESSARINE_EXE, script);
  expect_passed(run);
  for (const char* shot : {"step-04.png", "step-06.png", "step-10.png"}) {
    const auto stats = stage(shot);
    EXPECT_TRUE(stats.all_near(opaque(kColours[0]), 6))
        << shot << " shows slide 0's picture: " << stats.mean[0] << "," << stats.mean[1] << "," << stats.mean[2];
  }
}

}  // namespace
