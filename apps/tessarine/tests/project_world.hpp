// The world of the Project Settings tests: the demo deck in one document
// without a collaboration history, the shell, the navigator, the
// dispatcher and the sheet, on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/shell.hpp"
#include "tessarine/navigator/panel.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/project.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/props.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

#include "ui_base.hpp"


namespace project_test {

namespace doc = tsr_document_session::document;
namespace project = tessarine::project;
using std::chrono::milliseconds;
using tsr_app_commands::command::Command;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Kind = Command::Kind;
using Tab = tsr_inspector_ui::project_tab::Tab;

// One app with one document, driven by hand: time moves only through step(). Helpers that send a
// command or a key run one frame themselves, while click() and set_theme() don't, so a test calls
// step() after them where a system has to react.
class ProjectWorld {
 public:
  // The order counts: clock, resources and the active document are in place before the plugins are
  // added, and the closing step runs the first frame, so tests start with the sheet's tree already
  // built.
  ProjectWorld() {
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    ui_base::add_ui(app);
    primary = ui_base::spawn_primary(app, 1600);
    app.world().insert_resource(tessarine::engine::Engine{});
    app.world().init_resource<render3d::Assets<render3d::Image>>();
    app.world().init_resource<tessarine::preview::Playback>();
    app.world().init_resource<ui::InputFocus>();
    // The properties are made from the editor's blocks, so this has to come before the editor is
    // moved into the document entity.
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
    document = app.world().spawn(doc::EditorDocument{std::move(editor)});
    app.world().insert(document, std::move(studio));
    // Takes the editor from the entity, as the local one has been moved from.
    studio_mut().rederive(app.world().get<doc::EditorDocument>(document)->editor);
    (void)doc::activate_document(app.world(), document);
    app.add_plugins(tessarine::layout::ShellPlugin{});
    app.add_plugins(tessarine::navigator::NavigatorPlugin{});
    app.add_plugins(tessarine::stage::StagePlugin{});
    app.add_plugins(tessarine::actions::CommandPlugin{});
    app.add_plugins(project::ProjectPlugin{});
    step();
  }

  // Sets both the clock and the frame's time step to the same amount, so code that reads either
  // sees the same time pass.
  void step(milliseconds d = milliseconds(16)) {
    clock->advance(d);
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(d));
    app.update();
  }
  // 30 frames of 16 ms are 480 ms, well past the sheet's 200 ms slide.
  void settle() {
    for (int i = 0; i < 30; ++i) step();
  }
  void send(Command c) {
    world().write_message(c);
    step();
  }
  // Sends the toggle, so the sheet must be closed beforehand; on an open one this would close it.
  void open() {
    send(Command(Kind::ProjectSettings));
    settle();
  }
  void escape() {
    ui_base::tap_key(world(), primary, window::KeyCode::Escape, window::Key::named("Escape"));
    step();
  }
  void reduce_motion() {
    world().insert_resource(tsr_design::motion::Motion{false, tsr_design::motion::ReduceMotion::On});
  }

  ecs::World& world() { return app.world(); }
  tessarine::state::Studio& studio_mut() { return world().get_mut<tessarine::state::Studio>(document)->get(); }
  tessarine::layout::Chrome& chrome() { return world().resource_mut<tessarine::layout::Chrome>()->get(); }
  const tessarine::layout::Chrome& chrome_seen() { return *world().get_resource<tessarine::layout::Chrome>(); }
  tsr_model::props::Props& props() { return studio_mut()->props; }
  // Empty both when the property is unset and when its value is not text.
  std::optional<std::string> theme() {
    const auto value = studio_mut()->props.get(Target::deck(), "theme.name");
    const auto text = value ? value->as_str() : std::nullopt;
    return text ? std::optional<std::string>(*text) : std::nullopt;
  }
  // A failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
  void set_theme(std::string name) {
    ASSERT_TRUE(studio_mut()->set_prop(Target::deck(), "theme.name", PropValue::text(std::move(name))));
    studio_mut()->props_edited();
  }

  template <class M>
  std::vector<ecs::Entity> marked() {
    return ui_base::marked<M>(world());
  }
  template <class M>
  ecs::Entity single() {
    return ui_base::single<M>(world());
  }
  const project::Sheet& sheet() { return *world().get<project::Sheet>(single<project::Sheet>()); }
  const ui::Node& node(ecs::Entity e) { return *world().get<ui::Node>(e); }
  // Looks at the node's own display only. A child of a hidden sheet can still count as shown.
  bool shown(ecs::Entity e) { return node(e).display != ui::Display::None; }
  // Triggers the event straight on the target, without picking, so nodes that are hidden or
  // covered can be clicked too.
  void click(ecs::Entity target) {
    ui::Pointer<ui::Click> event;
    event.hit = target;
    event.event.button = ui::PointerButton::Primary;
    world().trigger_targets(event, target);
  }
  // Null when no button carries the tab.
  ecs::Entity tab_button(Tab tab) {
    for (const ecs::Entity e : marked<project::TabButton>())
      if (world().get<project::TabButton>(e)->tab == tab) return e;
    return ecs::Entity::null();
  }
  // The sheet's form button whose label reads `text`.
  ecs::Entity button_labelled(const std::string& text) {
    const ecs::Entity root = single<project::Sheet>();
    for (const auto& [e, t] : world().query<ecs::Entity, const ui::Text>()) {
      if (t.text != text) continue;
      ecs::Entity button = ecs::Entity::null();
      for (ecs::Entity up = e;;) {
        // Only the first button met is kept, so an outer one can't replace it.
        if (button.is_null() && world().has<tsr_design::form::controls::buttons::FormButton>(up)) button = up;
        if (up == root) return button;
        const auto* parent = world().get<ecs::ChildOf>(up);
        if (!parent) break;
        up = parent->parent;
      }
    }
    return ecs::Entity::null();
  }
  // A text node that reads `text`.
  bool has_text(const std::string& text) {
    for (const auto& [e, t] : world().query<ecs::Entity, const ui::Text>())
      if (t.text == text) return true;
    return false;
  }

  ecs::App app;
  // Shared with the app, so that step() can advance the clock the app reads.
  std::shared_ptr<ecs::ManualClock> clock;
  ecs::Entity primary;
  ecs::Entity document;
};

}  // namespace project_test
