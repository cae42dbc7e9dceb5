// A 50-page PDF against rendering and JPEG-encoding the same pages alone.
// Every iteration times both in turn on one renderer, so a busy machine
// slows them alike; `x_pictures` is the PDF's time over the pictures' (the
// goal is at most 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tsr_export_render/render.hpp"

namespace {

namespace render = tsr_export_render::render;

std::vector<render::Page> pages() {
  std::vector<render::Page> out;
  for (int i = 0; i < 50; ++i) {
    auto slide = deck_model::Slide::new_("slide");
    slide.background = deck_model::Color::hex(0xFFFFFF);
    deck_model::TextStyle title;
    title.family = "Fira Sans";
    title.size = 96.0F;
    title.color = deck_model::Color::hex(0x202020);
    slide.layers.push_back(deck_model::Layer::new_(
        "title", deck_model::LayerKind::text(deck_model::TextBlock::plain("Slide number " + std::to_string(i + 1), title)),
        deck_model::Transform2d::rect(120, 100, 1600, 160)));
    auto body = title;
    body.size = 44.0F;
    slide.layers.push_back(deck_model::Layer::new_(
        "body",
        deck_model::LayerKind::text(deck_model::TextBlock::plain(
            "A paragraph of body text that wraps over a few lines, the way a real slide carries its points and "
            "explanations for the audience.",
            body)),
        deck_model::Transform2d::rect(120, 320, 1400, 400)));
    slide.layers.push_back(deck_model::Layer::new_("block", deck_model::LayerKind::solid(deck_model::Color::hex(0x3050C0)),
                                                   deck_model::Transform2d::rect(1500, 700, 300, 250)));
    out.push_back({std::move(slide), std::nullopt, ""});
  }
  return out;
}

void BM_PdfAgainstPictures(benchmark::State& state) {
  const char* lavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
  if (std::filesystem::exists(lavapipe)) ::setenv("VK_DRIVER_FILES", lavapipe, 0);
  auto renderer = render::Renderer::create({});
  if (!renderer) {
    state.SkipWithError(renderer.error().c_str());
    return;
  }
  const auto job = pages();
  using Clock = std::chrono::steady_clock;
  double pdf_seconds = 0.0, picture_seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    tsr_export_render::Progress progress;
    tsr_export_render::text::TextCount count;
    auto bytes = render::pdf_bytes(job, 1920, 1080, *renderer, progress, "Bench", 960.0F, 540.0F,
                                   tsr_export_render::PdfText::Auto, 88, count);
    benchmark::DoNotOptimize(bytes);
    const auto t1 = Clock::now();
    for (std::size_t i = 0; i < job.size(); ++i) {
      auto picture = renderer->render(job[i].slide, i, 1920, 1080);
      if (picture) benchmark::DoNotOptimize(render::jpeg(*picture, 88));
    }
    const auto t2 = Clock::now();
    pdf_seconds += std::chrono::duration<double>(t1 - t0).count();
    picture_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["x_pictures"] = picture_seconds > 0.0 ? pdf_seconds / picture_seconds : 0.0;
}
BENCHMARK(BM_PdfAgainstPictures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
