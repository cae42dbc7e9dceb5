// Test videos made at test time by the ffmpeg command, once per process,
// in a folder of the test's own. Nothing here is committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

#include <cstdio>

namespace deck_sources_test {

// Removed when the test process ends.
struct FixtureFolder {
  std::filesystem::path path;
  FixtureFolder() : path(std::filesystem::temp_directory_path() / ("deck-sources-videos-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~FixtureFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline const std::filesystem::path& fixture_folder() {
  static const FixtureFolder folder;
  return folder.path;
}

// The path of `name`, made with the ffmpeg arguments when it is not there
// yet; empty when ffmpeg is missing or failed.
inline std::string make_video(const std::string& name, const std::string& arguments) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const auto path = fixture_folder() / name;
  if (!std::filesystem::exists(path)) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" +
                                path.string() + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) return {};
  }
  return path.string();
}

// The same for ffmpeg writing to a pipe, so that the container cannot go
// back and record its duration.
inline std::string make_piped_video(const std::string& name, const std::string& arguments) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const auto path = fixture_folder() / name;
  if (!std::filesystem::exists(path)) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " - > '" +
                                path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0 || std::filesystem::file_size(path) == 0) return {};
  }
  return path.string();
}

#define DECK_SOURCES_REQUIRE_VIDEO(path)                                           \
  do {                                                                             \
    if ((path).empty()) {                                                          \
      if (std::getenv("CI")) FAIL() << "ffmpeg could not make a test video";       \
      GTEST_SKIP() << "ffmpeg is not available to make test videos";               \
    }                                                                              \
  } while (false)

// Small synthetic videos.
inline std::string h264_aac(double seconds = 1.0, int fps = 30, const std::string& size = "64x48") {
  const std::string s = std::to_string(seconds);
  return make_video("h264-" + s + "-" + std::to_string(fps) + "-" + size + ".mp4",
                    "-f lavfi -i testsrc=size=" + size + ":rate=" + std::to_string(fps) + ":duration=" + s +
                        " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + s +
                        " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -c:a aac -shortest");
}

}  // namespace deck_sources_test

namespace deck_sources_test {

// Threads of this process whose name is `name` (as Linux keeps it).
inline int threads_named(const std::string& name) {
  int n = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::FILE* f = std::fopen((task.path() / "comm").c_str(), "r");
    if (!f) continue;
    char buffer[64] = {};
    if (std::fgets(buffer, sizeof buffer, f)) {
      std::string comm(buffer);
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      if (comm == name) ++n;
    }
    std::fclose(f);
  }
  return n;
}

}  // namespace deck_sources_test
