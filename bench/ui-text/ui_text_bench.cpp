// 200 labels of 40 characters whose texts change every frame, laid out by
// the UI (shaping, measuring in flexgrid, breaking at the content width,
// TextLayoutInfo) and extracted into glyph instances from the atlas, beside
// richtext shaping and breaking the same 200 texts alone. The counter
// "ui_over_richtext" is the ratio of the two, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "glyph_atlas.hpp"
#include "render.hpp"
#include "richtext/lines.hpp"
#include "ui/ui.hpp"
#include "window/window.hpp"

namespace {

using namespace ui;
using Clock = std::chrono::steady_clock;
constexpr int kLabels = 200;

richtext::FontData fira() {
  std::ifstream in(std::string(TSR_FONT_CACHE) + "/fira/FiraSans-Regular.ttf", std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                           std::istreambuf_iterator<char>());
}

// 40 characters; the frame number makes each frame's texts new.
std::string label(int i, int frame) {
  std::string s = "Label " + std::to_string(i) + " frame " + std::to_string(frame) + " of the quick fox";
  s.resize(40, '.');
  return s;
}

struct UiFrame {
  ecs::App app;
  std::vector<ecs::Entity> labels;
  detail::ExtractedUi extracted;
  detail::GlyphAtlas atlas;

  UiFrame() {
    window::WindowPlugin wp;
    wp.primary_window->resolution = window::WindowResolution::logical(1600, 960);
    app.add_plugins(wp);
    app.add_plugins(UiPlugin{});
    UiFonts fonts(richtext::SystemFonts::Disabled);
    fonts.add_font(fira());
    app.world().insert_resource(std::move(fonts));
    auto& w = app.world();
    w.spawn(window::Camera{});
    Node root;
    root.width = Val::percent(100);
    root.flex_wrap = FlexWrap::Wrap;
    const ecs::Entity r = w.spawn(root);
    for (int i = 0; i < kLabels; ++i) {
      Node n;
      n.width = Val::px(300);
      TextFont f;
      f.size = Val::px(14);
      const ecs::Entity e = w.spawn(n, Text{label(i, 0)}, f);
      w.set_parent(e, r);
      labels.push_back(e);
    }
  }
  void frame(int number) {
    for (int i = 0; i < kLabels; ++i) (*app.world().get_mut<Text>(labels[i]))->text = label(i, number);
    app.update();
    atlas.begin_frame();
    detail::extract(app.world(), extracted, &atlas);
    benchmark::DoNotOptimize(extracted.views.front().instances.size());
  }
};

struct RichtextAlone {
  richtext::FontCollection fonts{richtext::SystemFonts::Disabled};
  richtext::LayoutContext context;
  RichtextAlone() {
    const auto added = fonts.register_fonts(fira());
    fonts.set_generic_families(richtext::Generic::SansSerif, {added.front().family});
  }
  void frame(int number) {
    float sum = 0;
    for (int i = 0; i < kLabels; ++i) {
      richtext::RangedBuilder b(context, fonts, label(i, number));
      b.push_default(richtext::prop::Size{14});
      richtext::Layout l = b.build();
      richtext::break_lines(l, 300);
      sum += l.height();
    }
    benchmark::DoNotOptimize(sum);
  }
};

void BM_LabelsBesideRichtext(benchmark::State& state) {
  UiFrame ui;
  RichtextAlone bare;
  ui.frame(0);
  bare.frame(0);
  Clock::duration ui_time{}, bare_time{};
  int number = 0;
  for (auto _ : state) {
    ++number;
    const auto t0 = Clock::now();
    ui.frame(number);
    const auto t1 = Clock::now();
    bare.frame(number);
    const auto t2 = Clock::now();
    ui_time += t1 - t0;
    bare_time += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ui_ms"] = std::chrono::duration<double, std::milli>(ui_time).count() / n;
  state.counters["richtext_ms"] = std::chrono::duration<double, std::milli>(bare_time).count() / n;
  state.counters["ui_over_richtext"] =
      std::chrono::duration<double>(ui_time).count() / std::chrono::duration<double>(bare_time).count();
  state.counters["instances"] = static_cast<double>(ui.extracted.views.front().instances.size());
}
BENCHMARK(BM_LabelsBesideRichtext)->Unit(benchmark::kMillisecond);

}  // namespace
