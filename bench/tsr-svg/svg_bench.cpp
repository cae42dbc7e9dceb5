// Rasterising an SVG of 200 elements (rectangles, circles, paths and a few
// text runs) at scale 2 with `tsr_svg::rasterize_scaled` (checks, tree,
// render, straight alpha and colour bleed), beside a bare librsvg render of
// the same source at the same scale into a cairo surface.
//
// BM_SideBySide times both in turn inside every iteration, so that a busy
// machine slows them alike, and reports `x_bare`: ours / bare.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <chrono>
#include <string>

#include "tsr_svg/svg.hpp"

namespace {

std::string picture() {
  std::string body;
  for (int k = 0; k < 200; ++k) {
    const int x = (k * 37) % 380, y = (k * 53) % 280;
    const std::string fill = k % 3 == 0 ? "#3366cc" : (k % 3 == 1 ? "#cc6633" : "#33aa66");
    switch (k % 4) {
      case 0:
        body += "<rect x='" + std::to_string(x) + "' y='" + std::to_string(y) + "' width='18' height='12' fill='" +
                fill + "' opacity='0.8'/>";
        break;
      case 1:
        body += "<circle cx='" + std::to_string(x) + "' cy='" + std::to_string(y) + "' r='9' fill='" + fill + "'/>";
        break;
      case 2:
        body += "<path d='M" + std::to_string(x) + " " + std::to_string(y) + " l20 5 l-8 14 z' fill='none' stroke='" +
                fill + "' stroke-width='2'/>";
        break;
      default:
        if (k % 20 == 3)
          body += "<text x='" + std::to_string(x) + "' y='" + std::to_string(y) + "' font-size='12'>Label</text>";
        else
          body += "<ellipse cx='" + std::to_string(x) + "' cy='" + std::to_string(y) + "' rx='10' ry='5' fill='" +
                  fill + "'/>";
    }
  }
  return "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>" + body + "</svg>";
}

void bare_render(const std::string& source, double scale) {
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(source.data()), source.size(), nullptr);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(400 * scale),
                                                        static_cast<int>(300 * scale));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  const RsvgRectangle viewport{0, 0, 400, 300};
  rsvg_handle_render_document(handle, cr, &viewport, nullptr);
  cairo_destroy(cr);
  benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  cairo_surface_destroy(surface);
  g_object_unref(handle);
}

void BM_SideBySide(benchmark::State& state) {
  const std::string source = picture();
  using Clock = std::chrono::steady_clock;
  double ours = 0, bare = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto picture = tsr_svg::rasterize_scaled(source, 2.0F);
    benchmark::DoNotOptimize(picture);
    const auto t1 = Clock::now();
    bare_render(source, 2.0);
    const auto t2 = Clock::now();
    if (!picture) state.SkipWithError(picture.error().c_str());
    ours += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["bare_ms"] = bare / n * 1e3;
  state.counters["x_bare"] = ours / bare;
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
