// Frames of the whole program in its window under Xvfb (lavapipe) over the
// demo document at 1,000 and at 10,000 blocks: idle frames, and frames in
// which one character is typed into the editor. `Frames/Idle` and
// `Frames/Typed` report `ratio`, the long document's median frame over the
// short one's, measured in the same run in interleaved rounds (the goals are
// at most 1.3 and 1.5); `Frames/Idle100k` and `Frames/Typed100k` set a
// 100,000-block program against the 1,000-block one (goal at most 2) and
// report its start to the end of its first frame (`first_frame_s`). Without Xvfb or a presenting device the benchmark
// reports an error. Frames follow one another without waiting for the
// display, as in scripted runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tessarine/editor/smoke.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/run.hpp"
#include "tessarine/state.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/focus.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace {

namespace editor = tessarine::editor;

bool display() {
  static test_support::Xvfb xvfb;
  static const bool started = [] {
    if (!xvfb.start(1920, 1080)) return false;
    test_support::use_lavapipe();
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
  }();
  return started;
}

// The demo document's blocks with a separator as every seventh block, so
// that 10,000 blocks make 1,429 slides.
tsr_blocks::Editor document(std::size_t n) {
  std::vector<tsr_blocks::Block> blocks = tsr_blocks::Editor::demo(n).blocks();
  for (std::size_t i = 6; i < blocks.size(); i += 7)
    blocks[i] = tsr_blocks::Block(blocks[i].id, tsr_blocks::BlockKind::Paragraph, "---");
  return tsr_blocks::Editor::create(std::move(blocks));
}

struct Program {
  std::vector<std::string> args{"tessarine", "--fast", "--window-size", "1280x800"};
  std::optional<ecs::App> app;
  ecs::Entity window{};

  // After `frames` frames (150: long enough for the navigator's list, the
  // thumbnails and the rows) the editor has the keyboard.
  explicit Program(std::size_t blocks, int frames = 150) {
    const tessarine::StartUp start = tessarine::start_up(args);
    auto studio = tessarine::state::Studio::create(tsr_model::props::Props{}).value();
    app.emplace();
    tessarine::assemble(*app, start, args, document(blocks), std::move(studio));
    if (!ready()) return;
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) window = e;
    settle(frames);
    if (frames < 150) return;
    focus_editor();
    settle(30);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (const auto* device = app->world().get_resource<window::RenderDevice>())
      (void)device->device.poll(gpu::Maintain::Wait);
  }

  bool ready() { return app->world().get_resource<window::RenderDevice>() != nullptr; }

  void settle(int frames) {
    for (int i = 0; i < frames; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      app->update();
    }
  }

  // The keyboard to the editor, as a click into its text gives it.
  void focus_editor() {
    ecs::World& world = app->world();
    if (auto focus = world.resource_mut<ui::InputFocus>()) focus->get().clear();
    for (auto [e, studio] : world.query<ecs::Entity, tessarine::state::Studio>()) {
      (void)e;
      studio->session().editor_focus = true;
    }
    auto& active = world.init_resource<editor::host::ActiveEditor>();
    if (!active.view)
      for (ecs::Entity v : world.query<ecs::Entity, ecs::With<editor::View>>()) active.view = v;
  }

  double frame() {
    const auto start = std::chrono::steady_clock::now();
    app->update();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  double typed_frame() {
    editor::smoke::press(app->world(), window, window::KeyCode::KeyA, window::Key::character("a"), "a");
    const double t = frame();
    window::KeyboardInput up;
    up.key_code = window::KeyCode::KeyA;
    up.logical_key = window::Key::character("a");
    up.state = window::ButtonState::Released;
    up.window = window;
    window::write_window_event(app->world(), std::move(up));
    return t;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Rounds of `frames` frames of each program in turn; the medians of the
// short and the long program's frames.
template <class F>
std::pair<double, double> measure(Program& small, Program& large, int rounds, int frames, F&& one) {
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < frames; ++i) a.push_back(one(small));
    for (int i = 0; i < frames; ++i) b.push_back(one(large));
  }
  return {median(a), median(b)};
}

// Both programs for the whole run, made by the first benchmark; destroyed
// before the display, which was made before them. The 100,000-block one is
// made only when its benchmarks run.
struct Programs {
  Program small{1000};
  Program large{10000};
  std::optional<Program> huge;
  // Start to the end of the first frame of the 100,000-block program.
  double huge_first_frame = 0;
  Program& hundred_thousand() {
    if (!huge) {
      const auto start = std::chrono::steady_clock::now();
      huge.emplace(100000, 1);
      huge_first_frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      huge->settle(150);
      huge->focus_editor();
      huge->settle(30);
    }
    return *huge;
  }
};

Programs& programs() {
  static Programs p;
  return p;
}

void run(benchmark::State& state, bool typed, bool hundred_thousand = false) {
  if (!display()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  Program& small = programs().small;
  Program& large = hundred_thousand ? programs().hundred_thousand() : programs().large;
  if (!small.ready() || !large.ready()) {
    state.SkipWithError("no Vulkan device that presents");
    return;
  }
  std::pair<double, double> m{};
  for (auto _ : state) {
    m = measure(small, large, 9, 8, [&](Program& p) {
      if (!typed) return p.frame();
      const double t = p.typed_frame();
      p.frame();  // the key's release
      return t;
    });
  }
  state.counters["short_ms"] = m.first * 1e3;
  state.counters["long_ms"] = m.second * 1e3;
  state.counters["ratio"] = m.second / m.first;
  if (hundred_thousand) state.counters["first_frame_s"] = programs().huge_first_frame;
}

void Idle(benchmark::State& state) { run(state, false); }
BENCHMARK(Idle)->Name("Frames/Idle")->Iterations(1)->Unit(benchmark::kMillisecond);

void Typed(benchmark::State& state) { run(state, true); }
BENCHMARK(Typed)->Name("Frames/Typed")->Iterations(1)->Unit(benchmark::kMillisecond);

// The same at 100,000 blocks (14,286 slides) against 1,000 (goals at most 2),
// with the long program's start to its first frame.
void Idle100k(benchmark::State& state) { run(state, false, true); }
BENCHMARK(Idle100k)->Name("Frames/Idle100k")->Iterations(1)->Unit(benchmark::kMillisecond);

void Typed100k(benchmark::State& state) { run(state, true, true); }
BENCHMARK(Typed100k)->Name("Frames/Typed100k")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
