// Movie export against offscreen rendering: the program records a
// three-slide deck at 720p and 30 fps through its export sheet, driven by a
// script on an Xvfb display, and its frames per second are read from the
// "DECK_MOVIE end" line; then as many frames of the same slides are
// rendered offscreen (the export renderer, a fresh composite for every
// frame) and encoded with the movie writer on one thread. `x_offscreen` is
// the export's rate over the offscreen rate; the goal is at least 0.5.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "deck_movie/movie.hpp"
#include "tessarine/open_deck.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_export_render/render.hpp"
#include "tsr_model/deck.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDeck = "# Opening words\n\nA first point\n\n---\n\n# Second thoughts\n\n---\n\n# Last light\n";

struct Recorded {
  std::uint64_t frames = 0;
  double fps = 0.0;
};

// The export's own account: "DECK_MOVIE end: N frames counted, N sent in S s (F frames/s)".
std::optional<Recorded> record(const std::string& display, const fs::path& dir) {
  const fs::path deck = dir / "deck.md";
  const fs::path movie = dir / "talk.mp4";
  std::ofstream(deck) << kDeck;
  const std::string script = "[{\"dialog_answer\":{\"import-markdown\":\"" + deck.string() +
                             "\"}},{\"action\":\"import-markdown\"},{\"expect_dump\":\"status \\\"Imported deck.md\\\"\"},"
                             "{\"action\":\"export-sheet\"},{\"click\":"
                             "\"Movie\"},{\"click\":\"720p\"},{\"dialog_answer\":{\"export-movie\":\"" +
                             movie.string() + "\"}},{\"action\":\"export-run\"},{\"wait_export\":600}]";
  const std::string command = "cd '" + dir.string() + "' && DISPLAY=" + display + " HOME='" + dir.string() +
                              "' XDG_CACHE_HOME='" + (dir / "cache").string() + "' TESSARINE_SETTINGS='" +
                              (dir / "settings.json").string() + "' " + TSR_BENCH_TESSARINE +
                              " --window-size 1280x800 --out '" + (dir / "out").string() + "' --script '" + script +
                              "' --new 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::optional<Recorded> out;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    if (!text.starts_with("DECK_MOVIE end: ")) continue;
    Recorded r;
    const auto sent = text.find(" sent in ");
    const auto counted = text.find(" frames counted, ");
    const auto rate = text.find(" s (");
    if (sent == std::string::npos || counted == std::string::npos || rate == std::string::npos) continue;
    r.frames = std::stoull(text.substr(counted + 17));
    r.fps = std::stod(text.substr(rate + 4));
    out = r;
  }
  ::pclose(pipe);
  return out;
}

// Seconds to render `frames` frames of the deck's slides offscreen (in
// order, each slide for an equal share) and encode them.
std::optional<double> offscreen_seconds(std::uint64_t frames, const fs::path& dir) {
  auto imported = tsr_model::import::tessarine_markdown(kDeck);
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  auto fonts = tessarine::open::conversion_fonts();
  tsr_deck::layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>{}; },
                                           false, false};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  const auto& slides = converted.deck.slides;
  if (slides.empty()) return std::nullopt;
  auto renderer = tsr_export_render::render::Renderer::create({});
  if (!renderer) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  auto writer = deck_movie::MovieWriter::create_with_sound(dir / "offscreen.mp4", 1280, 720, 30, false);
  if (!writer) return std::nullopt;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const auto& slide = slides[static_cast<std::size_t>(i * slides.size() / frames)];
    auto picture = renderer->render(slide, i, 1280, 720);
    if (!picture) return std::nullopt;
    if (!writer->append(picture->bytes, std::size_t{1280} * 4)) return std::nullopt;
  }
  if (!std::move(*writer).finish()) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MovieExportAgainstOffscreen720p(benchmark::State& state) {
  test_support::use_lavapipe();
  test_support::Xvfb xvfb;
  if (!xvfb.start(1920, 1080)) return state.SkipWithError("Xvfb could not be started");
  const fs::path dir = fs::temp_directory_path() / ("tessarine-movie-bench-" + std::to_string(::getpid()));
  double export_fps = 0.0, offscreen_fps = 0.0;
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto recorded = record(xvfb.display(), dir);
    if (!recorded || recorded->frames == 0) return state.SkipWithError("the program recorded no movie");
    const auto seconds = offscreen_seconds(recorded->frames, dir);
    if (!seconds) return state.SkipWithError("the offscreen render failed");
    export_fps += recorded->fps;
    offscreen_fps += static_cast<double>(recorded->frames) / *seconds;
    state.counters["frames"] = static_cast<double>(recorded->frames);
  }
  fs::remove_all(dir);
  const double n = static_cast<double>(state.iterations());
  state.counters["export_fps"] = export_fps / n;
  state.counters["offscreen_fps"] = offscreen_fps / n;
  state.counters["x_offscreen"] = offscreen_fps > 0 ? export_fps / offscreen_fps : 0.0;
}
BENCHMARK(BM_MovieExportAgainstOffscreen720p)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
