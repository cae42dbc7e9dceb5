// The keyframe dock over 500 keys (ten elements with two tracks of 25 keys
// each) in a world with the keyframe plugin: an idle frame, in which
// nothing the body depends on changed, against a frame whose scroll moved
// and so rebuilds the body. `DockFrame/Idle` reports its cost as `ratio`,
// a share of the rebuilding frame measured in the same run (the goal is
// below 0.02).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "ecs/plugins.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace kf = tsr_model::keyframes;
namespace dock = tessarine::keyframes::dock;
using C = tessarine::keyframes::commands::KeyframeCommand;

struct DockSetup {
  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock = std::make_shared<ecs::ManualClock>();

  DockSetup() {
    app.set_clock(clock);
    app.world().insert_resource(tsr_design::tokens::SystemUiLookup{
        [] { return std::optional<tsr_design::tokens::SystemUiFamily>(); }});
    app.add_plugins(ecs::TimePlugin{});
    app.add_plugins(window::InputPlugin{});
    tsr_app_commands::command::add_messages(app);
    app.add_plugins(tsr_design::TsrDesignPlugin{});
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_message<ecs::RequestRedraw>();
    window::Window w;
    w.resolution = window::WindowResolution::logical(1280, 800);
    app.world().spawn(w, window::PrimaryWindow{});
    app.add_plugins(tessarine::keyframes::KeyframePlugin{});

    std::string markdown = "# Five hundred keys\n\n";
    // The heading and nine paragraphs: ten elements.
    for (int i = 0; i < 9; ++i) markdown += "Element " + std::to_string(i) + "\n\n";
    auto imported = tsr_model::import::tessarine_markdown(markdown);
    auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    studio.rederive(imported.editor);
    for (const auto& element : studio->deck.slides.at(0).elements)
      for (const char* key : {"x", "opacity"}) {
        kf::NumberTrack body;
        for (std::uint32_t f = 0; f < 25; ++f) {
          kf::NumKey k;
          k.frame = f * 12;
          k.value = f;
          body.keys.push_back(k);
        }
        (void)kf::put(studio->props, tsr_model::props::Owner::element(element.id),
                      kf::Track{kf::Body{std::move(body)}, kf::Address::property(key), kf::Repeat::Hold});
      }
    const ecs::Entity document =
        app.world().spawn(tsr_document_session::document::EditorDocument{std::move(imported.editor)});
    app.world().insert(document, std::move(studio));
    (void)tsr_document_session::document::activate_document(app.world(), document);
    ui::Node slot;
    slot.display = ui::Display::None;
    app.world().spawn(slot, tessarine::layout::KeyframeDockSlot{});
    app.world().write_message(C(C::SetMode{true}));
    for (int i = 0; i < 4; ++i) frame();
  }

  // One frame, the timeline body given the size layout would give it.
  void frame() {
    std::vector<ecs::Entity> bodies;
    for (ecs::Entity e : app.world().query<ecs::Entity, ecs::With<dock::TimelineBody>>()) bodies.push_back(e);
    for (const ecs::Entity e : bodies)
      if (app.world().get<ui::ComputedNode>(e) == nullptr) {
        ui::ComputedNode c;
        c.size = {1280, 200};
        c.inverse_scale_factor = 1;
        app.world().insert(e, c);
      }
    clock->advance(std::chrono::milliseconds(16));
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(std::chrono::milliseconds(16)));
    app.update();
  }
  // A frame after the scroll moved by half a frame: the body is rebuilt.
  void rebuilding_frame() {
    auto& view = app.world().resource_mut<tessarine::keyframes::KeyframeView>()->get();
    view.scroll = view.scroll == 0 ? 0.5F : 0.0F;
    frame();
  }
  std::size_t chips() {
    std::size_t n = 0;
    for (ecs::Entity e : app.world().query<ecs::Entity, ecs::With<dock::KeyChip>>()) {
      (void)e;
      ++n;
    }
    return n;
  }
};

void Rebuild(benchmark::State& state) {
  DockSetup s;
  for (auto _ : state) s.rebuilding_frame();
  state.counters["chips"] = static_cast<double>(s.chips());
}
BENCHMARK(Rebuild)->Name("DockFrame/Rebuild")->Unit(benchmark::kMicrosecond);

void Idle(benchmark::State& state) {
  DockSetup s;
  if (s.chips() != 500) {
    state.SkipWithError("the dock does not show the 500 keys");
    return;
  }
  constexpr int kRebuilding = 30;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRebuilding; ++i) s.rebuilding_frame();
  const double rebuilding =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRebuilding;
  // Back at rest: the next frames find the fingerprint unchanged.
  s.frame();
  s.frame();
  std::int64_t frames = 0;
  const auto idle_start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    s.frame();
    ++frames;
  }
  const double idle =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - idle_start).count() / static_cast<double>(frames);
  state.counters["ratio"] = idle / rebuilding;
}
BENCHMARK(Idle)->Name("DockFrame/Idle")->Unit(benchmark::kMicrosecond);

}  // namespace
