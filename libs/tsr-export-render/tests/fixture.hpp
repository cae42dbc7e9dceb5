// Slides built by hand and a renderer on lavapipe; without a Vulkan device
// the GPU tests are skipped, except under CI where that is a failure.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_export_render/render.hpp"

namespace tsr_export_render::render {
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Outcome. With it, a failed check prints the kind and message.
inline void PrintTo(const Outcome& o, std::ostream* out) {
  *out << (o.kind == Outcome::Kind::Success ? "success" : o.kind == Outcome::Kind::Failure ? "failure" : "cancelled")
       << " \"" << o.message << "\"";
}
}  // namespace tsr_export_render::render

namespace export_test {

inline deck_model::Layer solid(float x, float y, float w, float h, deck_model::Color c) {
  return deck_model::Layer::new_("solid", deck_model::LayerKind::solid(c), deck_model::Transform2d::rect(x, y, w, h));
}

inline deck_model::Layer words(std::string text, float x, float y, float w, float h, float size = 96.0F,
                               std::string family = "Fira Sans") {
  deck_model::TextStyle style;
  style.family = std::move(family);
  style.size = size;
  style.color = deck_model::Color::hex(0x000000);
  return deck_model::Layer::new_("text", deck_model::LayerKind::text(deck_model::TextBlock::plain(std::move(text), style)),
                                 deck_model::Transform2d::rect(x, y, w, h));
}

inline deck_model::Slide white_slide() {
  auto slide = deck_model::Slide::new_("slide");
  slide.background = deck_model::Color::hex(0xFFFFFF);
  return slide;
}

inline std::filesystem::path scratch_root() {
  // The process id keeps test programs that run at the same time out of each other's folders.
  return std::filesystem::temp_directory_path() / ("tsr-export-test-" + std::to_string(::getpid()));
}

// The scratch folders go when the test program ends, unless TSR_RENDER_DIR
// asks to keep what the tests saw.
class ScratchCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    const char* keep = std::getenv("TSR_RENDER_DIR");
    // An empty value counts as unset, so the folders are still removed.
    if (keep != nullptr && *keep != '\0') return;
    // With an error code the removal does not throw, so a failed cleanup cannot fail the tests.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_root(), ignored);
  }
};
// Initializing this variable registers the cleanup before main runs. Being inline, it exists once
// even if several test sources include the header, and GoogleTest takes ownership of the object.
inline const bool scratch_cleanup = (::testing::AddGlobalTestEnvironment(new ScratchCleanup), true);

// Starts from an empty folder by deleting an earlier one of that name, so two tests in one program
// need different names if both want to keep their files.
inline std::filesystem::path scratch(const std::string& name) {
  const auto dir = scratch_root() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Standard output and exit status of a command.
inline std::pair<std::string, int> shell(const std::string& command) {
  std::string out;
  // Error output is merged into the result, so messages from a failing tool can be shown by the
  // test. In a chain of commands the redirection applies to the last one only.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // The status is -1 if the command was ended by a signal, as it is when the pipe could not be
  // opened.
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class RendererTest : public ::testing::Test {
 protected:
  // After a skip or a fatal failure here GoogleTest does not run the test body, so a body can use
  // renderer without checking it.
  void SetUp() override {
    test_support::use_lavapipe();
    auto made = tsr_export_render::render::Renderer::create({});
    if (!made) {
      if (test_support::under_ci()) FAIL() << made.error();
      GTEST_SKIP() << made.error();
    }
    renderer.emplace(std::move(*made));
  }
  std::optional<tsr_export_render::render::Renderer> renderer;
};

inline std::array<int, 4> pixel(const tsr_export_render::render::Picture& p, std::uint32_t x, std::uint32_t y) {
  // Rows lie one after another with four bytes per pixel: at width 960, pixel (3, 2) starts at
  // byte (2 * 960 + 3) * 4 = 7692. x and y must lie inside the picture.
  const std::size_t i = (std::size_t{y} * p.width + x) * 4;
  return {p.bytes[i], p.bytes[i + 1], p.bytes[i + 2], p.bytes[i + 3]};
}

}  // namespace export_test
