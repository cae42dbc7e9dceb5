// A headless app with the shell and the stage: the design plugin, the UI
// schedule, a primary window entity of a chosen width (no window system)
// and one document whose deck has a chosen number of slides. Time moves by
// hand; nothing is laid out, so tests give nodes their computed sizes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui_base.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/shell.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace shell_test {

class ShellApp {
 public:
  explicit ShellApp(float width = 1600, std::size_t slides = 7) {
    ui_base::add_ui(app);
    primary = ui_base::spawn_primary(app, width);
    auto deck = tessarine::document::new_deck();
    auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
    studio->deck.slides.clear();
    for (std::size_t i = 0; i < slides; ++i) {
      tsr_model::deck::Slide s;
      s.key = 100 + i;
      s.index = i;
      studio->deck.slides.push_back(s);
    }
    document =
        app.world().spawn(tsr_document_session::document::EditorDocument{std::move(deck.document)});
    app.world().insert(document, std::move(studio));
    (void)tsr_document_session::document::activate_document(app.world(), document);
    app.add_plugins(tessarine::layout::ShellPlugin{});
    app.add_plugins(tessarine::stage::StagePlugin{});
    app.add_plugins(tessarine::actions::CommandPlugin{});
    step();
  }

  void step(std::chrono::nanoseconds d = std::chrono::milliseconds(16)) {
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(d));
    app.update();
  }
  ecs::World& world() { return app.world(); }
  // Marked changed, as a system writing it would.
  tessarine::layout::Chrome& chrome() {
    return world().resource_mut<tessarine::layout::Chrome>()->get();
  }
  tessarine::stage::Stage& stage() {
    return world().resource_mut<tessarine::stage::Stage>()->get();
  }
  tessarine::state::Studio& studio() {
    return world().get_mut<tessarine::state::Studio>(document)->get();
  }

  tsr_blocks::Editor& editor() {
    return world().get_mut<tsr_document_session::document::EditorDocument>(document)->get().editor;
  }

  template <class M>
  std::vector<ecs::Entity> marked() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().template query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
    return out;
  }
  template <class M>
  ecs::Entity single() {
    const auto all = marked<M>();
    return all.size() == 1 ? all.front() : ecs::Entity::null();
  }
  const ui::Node& node(ecs::Entity e) { return *world().get<ui::Node>(e); }
  // Gives a node a laid-out logical size (and centre) as if the layout ran.
  void lay_out(ecs::Entity e, float w, float h, float cx = 0, float cy = 0) {
    ui::ComputedNode c;
    c.size = {w, h};
    c.inverse_scale_factor = 1;
    world().insert(e, c);
    ui::UiGlobalTransform t;
    t.affine = ui::Affine2::from_translation({cx, cy});
    world().insert(e, t);
  }
  void set_width(float width) {
    (*world().get_mut<window::Window>(primary))->resolution.set(width, 800);
  }
  // Commands written since the last call.
  std::vector<tsr_app_commands::command::Command> commands() {
    std::vector<tsr_app_commands::command::Command> out;
    cursor.read(*world().messages<tsr_app_commands::command::Command>(),
                [&](const tsr_app_commands::command::Command& c) { out.push_back(c); });
    return out;
  }

  ecs::App app;
  ecs::Entity primary;
  ecs::Entity document;
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
};

}  // namespace shell_test
