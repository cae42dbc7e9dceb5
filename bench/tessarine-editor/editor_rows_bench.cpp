// One frame of the editor's row synchronisation over a deck of 10,000
// blocks against one of 100, the view scrolled by a line each frame so that
// rows move, mount and unmount. `EditorRows/Long` reports `ratio`, its
// frame's cost as a share of the short deck's frame measured in the same
// run (the goal is at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "tessarine/editor/view.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/style.hpp"
#include "window/window.hpp"

namespace {

namespace editor = tessarine::editor;

struct Setup {
  ecs::World world;
  ecs::Entity view;
  editor::render::StyleSeen seen;
  int frame = 0;

  explicit Setup(std::size_t blocks) {
    world.insert_resource(tsr_editor_ui::style::EditorStyle{});
    world.spawn(window::Window{}, window::PrimaryWindow{});
    std::vector<tsr_blocks::Block> list;
    for (std::size_t i = 0; i < blocks; ++i) {
      list.emplace_back(10 + i, tsr_blocks::BlockKind{},
                        i % 7 == 6 ? std::string("---") : "Paragraph " + std::to_string(i));
    }
    const ecs::Entity document = world.spawn(tsr_document_session::document::EditorDocument{
        tsr_blocks::Editor::create(std::move(list))});
    view = world.spawn(ui::Node{});
    world.insert(view, editor::View::create(view));
    world.insert(view, editor::ViewDocument{document});
    world.insert(view, tsr_editor_ui::EditorHost{176, 485, 728, 766, true});
    world.insert(view, tsr_editor_ui::EditorStatus{});
    world.insert(view, tsr_editor_ui::EditorDecor{});
    step();
  }
  void step() { editor::render::sync_rows(world, ecs::Local<editor::render::StyleSeen>(seen)); }
  // A frame scrolled one line on from the last, back to the top every 40.
  void scrolled_frame() {
    auto& v = world.get_mut<editor::View>(view)->get();
    v.reveal_pending = false;
    v.scroll = static_cast<float>((frame++ % 40) * 38);
    step();
  }
};

double seconds_per_frame(Setup& s, int frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) s.scrolled_frame();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void Short(benchmark::State& state) {
  Setup s(100);
  for (auto _ : state) s.scrolled_frame();
}
BENCHMARK(Short)->Name("EditorRows/Short")->Unit(benchmark::kMicrosecond);

void Long(benchmark::State& state) {
  Setup peer(100);
  const double short_frame = seconds_per_frame(peer, 400);
  Setup s(10000);
  std::int64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    s.scrolled_frame();
    ++frames;
  }
  const double long_frame =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(frames);
  state.counters["ratio"] = long_frame / short_frame;
}
BENCHMARK(Long)->Name("EditorRows/Long")->Unit(benchmark::kMicrosecond);

}  // namespace
