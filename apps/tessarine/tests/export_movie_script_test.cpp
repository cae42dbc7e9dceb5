// A movie recorded by the program itself under Xvfb: a scripted export of a
// three-slide deck from the export sheet's Movie tab at 720p, checked with
// ffprobe (codec, profile, colour, rate, key frames, frame count against the
// estimate the recording logged, no sound track for a silent deck), and the
// recording screen the program shows meanwhile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

// A shell word of a path the test made itself.
std::string shell_word(const fs::path& path) {
  std::string out = "'";
  for (const char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The WCAG relative luminance of an sRGB pixel.
double relative_luminance(const std::uint8_t* px) {
  const auto linear = [](std::uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(px[0]) + 0.7152 * linear(px[1]) + 0.0722 * linear(px[2]);
}

// The contrast of the darkest pixel of [x0, x1) x [y0, y1) against the
// brightest one, the ground the text is drawn on.
double ink_contrast(const test_support::Picture& picture, int x0, int y0, int x1, int y1) {
  double darkest = 1, brightest = 0;
  for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(picture.height)); ++y)
    for (int x = std::max(x0, 0); x < std::min<int>(x1, static_cast<int>(picture.width)); ++x) {
      const double l = relative_luminance(&picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4]);
      darkest = std::min(darkest, l);
      brightest = std::max(brightest, l);
    }
  return (brightest + 0.05) / (darkest + 0.05);
}

// The right end of the dark ink in a band, or -1 without any.
int ink_right(const test_support::Picture& picture, int x0, int y0, int x1, int y1) {
  int right = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (test_support::at(picture, x, y).max[0] < 80) right = std::max(right, x);
  return right;
}

// A JSON string literal of a path.
std::string js(const fs::path& path) {
  std::string out = "\"";
  for (const char c : path.string()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class MovieScript : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    if (!test_support::require_tool("ffprobe")) return;
    dir_ = fs::path(::testing::TempDir()) / ("tsr-movie-script-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream deck(dir_ / "deck.md");
    deck << "# Opening words\n\n---\n\n# Second thoughts\n\n---\n\n# Last light\n";
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string probe(const fs::path& file, const std::string& args) const {
    return test_support::run_with_display(xvfb->display(),
                                          "ffprobe -v error " + args + " " + shell_word(file) + " 2>/dev/null");
  }
  // Records `deck` from the Movie tab at 720p into `movie`; the steps of
  // `then` follow Export… (by default, waiting for the file).
  ProgramRun record(const fs::path& deck, const fs::path& movie,
                    const std::string& then = "{\"wait_export\":300}") const {
    const std::string script =
        "[{\"dialog_answer\":{\"import-markdown\":" + js(deck) + "}},{\"action\":\"import-markdown\"},"
        "{\"expect_dump\":\"status \\\"Imported " + deck.filename().string() + "\\\"\"},"
        "{\"action\":\"export-sheet\"},{\"click\":\"Movie\"},{\"click\":\"720p\"},"
        "{\"dialog_answer\":{\"export-movie\":" + js(movie) + "}},{\"action\":\"export-run\"}," + then + "]";
    const std::string command = std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out " +
                                shell_word(dir_ / "out") + " --script " + shell_word(script) + " --new 2>/dev/null";
    return run_program(command, {"TSR_SCRIPT", "DECK_MOVIE"});
  }
  fs::path dir_;
};

TEST_F(MovieScript, TheMovieTabRecordsThePresentation) {
  if (stopped() || dir_.empty()) return;
  const fs::path movie = dir_ / "talk.mp4";
  const auto run = record(dir_ / "deck.md", movie);
  EXPECT_EQ(run.code, 0) << ::testing::PrintToString(run.lines);
  ASSERT_TRUE(fs::exists(movie)) << ::testing::PrintToString(run.lines);
  EXPECT_FALSE(fs::exists(dir_ / "talk.mp4.part"));

  // The estimate the recording started from.
  long estimate = -1;
  for (const auto& line : run.lines)
    if (const auto at = line.find(" fps, about "); line.starts_with("DECK_MOVIE start 1280x720 30") &&
                                                   at != std::string::npos)
      estimate = std::stol(line.substr(at + 12));
  ASSERT_GT(estimate, 0) << ::testing::PrintToString(run.lines);

  const std::string video = probe(movie,
                                  "-select_streams v:0 -count_frames -show_entries "
                                  "stream=codec_name,profile,pix_fmt,color_range,color_space,color_transfer,"
                                  "color_primaries,r_frame_rate,width,height,nb_read_frames "
                                  "-of default=noprint_wrappers=1");
  for (const char* want : {"codec_name=h264", "profile=High", "pix_fmt=yuv420p", "color_range=tv",
                           "color_space=bt709", "color_transfer=bt709", "color_primaries=bt709",
                           "r_frame_rate=30/1", "width=1280", "height=720"})
    EXPECT_NE(video.find(want), std::string::npos) << want << " in\n" << video;
  const auto counted = video.find("nb_read_frames=");
  ASSERT_NE(counted, std::string::npos) << video;
  EXPECT_NEAR(std::stol(video.substr(counted + 15)), estimate, 2) << video;
  EXPECT_EQ(probe(movie, "-select_streams a -show_entries stream=codec_name -of csv=p=0"), "")
      << "a silent deck makes a silent movie";

  // What the movie shows: the second slide's title at 8 s, dark on its
  // light background, and the plain background elsewhere.
  const std::string rgb = test_support::run_with_display(
      xvfb->display(), "ffmpeg -v error -nostdin -ss 8 -i " + shell_word(movie) +
                           " -frames:v 1 -f rawvideo -pix_fmt rgba - 2>/dev/null");
  ASSERT_EQ(rgb.size(), 1280u * 720u * 4u);
  const std::vector<std::uint8_t> bytes(rgb.begin(), rgb.end());
  const test_support::Picture picture{1280, 720, bytes};
  const auto title = test_support::region(picture, 60, 60, 620, 140);
  const auto plain = test_support::region(picture, 700, 400, 1260, 700);
  EXPECT_LT(title.min[0], 80) << "the title is drawn: " << title.describe();
  EXPECT_GT(plain.min[0], 200) << "the background is plain: " << plain.describe();
  EXPECT_LT(plain.max[0] - plain.min[0], 12) << plain.describe();

  // Key frames at most two seconds apart.
  std::istringstream frames(probe(movie, "-select_streams v:0 -show_entries frame=key_frame -of csv=p=0"));
  long index = 0, last_key = 0, widest = 0;
  for (std::string line; std::getline(frames, line);) {
    if (line.empty()) continue;
    if (line[0] == '1') {
      widest = std::max(widest, index - last_key);
      last_key = index;
    }
    ++index;
  }
  widest = std::max(widest, index - last_key);
  EXPECT_LE(widest, 60);
}

TEST_F(MovieScript, TheRecordingScreenShowsTheFrameBeingRecorded) {
  if (stopped() || dir_.empty()) return;
  // Two shots while the deck records, the second one a slide or two later,
  // then Cancel: the recording screen is what is looked at.
  const auto run = record(dir_ / "deck.md", dir_ / "talk.mp4",
                          "{\"wait\":120},{\"shot\":\"early\"},{\"expect\":\"Exporting movie\\u2026 frame\"},"
                          "{\"wait\":600},{\"shot\":\"later\"},{\"expect\":\"Exporting movie\\u2026 frame\"},"
                          "{\"action\":\"export-cancel\"},{\"wait\":10}");
  EXPECT_EQ(run.code, 0) << ::testing::PrintToString(run.lines);
  for (const auto& line : run.lines) EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
  const auto early = load_shot(dir_ / "out" / "early.png");
  const auto later = load_shot(dir_ / "out" / "later.png");
  ASSERT_EQ(early.width, 1280u);
  ASSERT_EQ(later.width, 1280u);

  // The 640 x 360 picture is centred across; down the middle its top is
  // the first pixel off the backdrop.
  const auto corner = test_support::at(early, 20, 20);
  const std::array<int, 4> backdrop{static_cast<int>(corner.mean[0]), static_cast<int>(corner.mean[1]),
                                    static_cast<int>(corner.mean[2]), 255};
  int top = -1;
  for (int y = 0; y < static_cast<int>(early.height) && top < 0; ++y)
    if (!test_support::at(early, 640, y).all_near(backdrop, 6)) top = y;
  ASSERT_GT(top, 40) << corner.describe();
  ASSERT_LT(top, 400);
  const int left = 320;
  for (const auto* shot : {&early, &later}) {
    const auto whole = test_support::region(*shot, left, top, left + 640, top + 360);
    EXPECT_GT(whole.max[0] - whole.min[0], 150) << "not one flat colour: " << whole.describe();
    // The slide as it records: its title dark on its light background.
    const auto title = test_support::region(*shot, left + 20, top + 20, left + 320, top + 80);
    const auto plain = test_support::region(*shot, left + 360, top + 200, left + 620, top + 340);
    EXPECT_LT(title.min[0], 80) << "the title is drawn: " << title.describe();
    EXPECT_GT(plain.min[0], 200) << "the background is plain: " << plain.describe();
    EXPECT_LT(plain.max[0] - plain.min[0], 12) << plain.describe();
    // The progress line below the picture reads against the backdrop.
    EXPECT_GE(ink_contrast(*shot, left, top + 364, left + 640, top + 398), 4.5);
  }
  // Another slide's title by the second shot: the picture follows the recording.
  const int first = ink_right(early, left + 10, top + 20, left + 640, top + 80);
  const int second = ink_right(later, left + 10, top + 20, left + 640, top + 80);
  EXPECT_GT(first, left + 100);
  EXPECT_GT(std::abs(second - first), 8) << first << " then " << second;
}

TEST_F(MovieScript, AVideoWithSoundGivesTheMovieItsSound) {
  if (stopped() || dir_.empty()) return;
  const fs::path clip = dir_ / "tone.mp4";
  (void)test_support::run_with_display(
      xvfb->display(), "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x180:rate=30:duration=2 -f lavfi -i "
                       "anoisesrc=color=white:sample_rate=48000:duration=2:amplitude=0.5 -c:v libx264 -preset ultrafast -pix_fmt "
                       "yuv420p -c:a aac -shortest " + shell_word(clip) + " 2>/dev/null");
  ASSERT_TRUE(fs::exists(clip));
  {
    std::ofstream deck(dir_ / "video.md");
    deck << "# A clip\n\n:: muted: false, playback: once\n[Video](" << clip.string() << ")\n";
  }
  const fs::path movie = dir_ / "sound.mp4";
  const auto run = record(dir_ / "video.md", movie);
  EXPECT_EQ(run.code, 0) << ::testing::PrintToString(run.lines);
  ASSERT_TRUE(fs::exists(movie)) << ::testing::PrintToString(run.lines);
  const std::string audio =
      probe(movie, "-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels,bit_rate "
                   "-of default=noprint_wrappers=1");
  for (const char* want : {"codec_name=aac", "sample_rate=48000", "channels=2"})
    EXPECT_NE(audio.find(want), std::string::npos) << want << " in\n" << audio << ::testing::PrintToString(run.lines);
  // The estimate counts the measured clip on top of the 5 s hold.
  const auto start = std::find_if(run.lines.begin(), run.lines.end(),
                                  [](const std::string& l) { return l.starts_with("DECK_MOVIE start"); });
  ASSERT_NE(start, run.lines.end()) << ::testing::PrintToString(run.lines);
  EXPECT_TRUE(start->ends_with(", 1 slides, with sound")) << *start;
  const auto about = start->find("about ");
  ASSERT_NE(about, std::string::npos) << *start;
  EXPECT_GT(std::stol(start->substr(about + 6)), 150) << *start;
  // While the clip's noise plays the sound takes its whole rate; the
  // silence of the hold after it costs little.
  std::istringstream packets(
      probe(movie, "-select_streams a:0 -show_entries packet=pts_time,size -of csv=p=0"));
  double bytes = 0;
  for (std::string line; std::getline(packets, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    const double at = std::stod(line.substr(0, comma));
    if (at >= 0.25 && at < 1.75) bytes += std::stod(line.substr(comma + 1));
  }
  EXPECT_NEAR(bytes * 8 / 1.5, 160000, 20000);
}

}  // namespace
