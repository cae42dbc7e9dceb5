// A world with the keyframe plugin and the dock mounted, without a window
// system: a slot like the chrome's, a primary window of a chosen height, and
// the timeline's nodes given the sizes layout would give them. Shared by the
// dock's and the curve editor's world tests.
#pragma once

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "laid_out_node.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/clips.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui_base.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace keyframes_test {

namespace dock = tessarine::keyframes::dock;
namespace doc = tsr_document_session::document;
using tessarine::keyframes::KeyframeView;
using C = tessarine::keyframes::commands::KeyframeCommand;

// Three text blocks that each build in on a click.
inline constexpr const char* kThreeBuilds =
    "# Builds\n\n:: animate-in: \"(1;fade)\"\nFirst\n\n:: animate-in: \"(1;fade)\"\nSecond\n\n"
    ":: animate-in: \"(1;fade)\"\nThird\n";

// Tests act through run(), key() and focus(), then read the nodes and the view back. Commands seen
// by the test system pile up in `sent` for the life of the world, so a test that counts them after
// an earlier phase clears the list first.
class DockWorld {
 public:
  explicit DockWorld(float window_height = 800, const char* markdown = kThreeBuilds) {
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    ui_base::add_ui(app);
    app.add_message<ecs::RequestRedraw>();
    window::Window w;
    w.resolution = window::WindowResolution::logical(1280, window_height);
    primary = app.world().spawn(w, window::PrimaryWindow{});
    app.add_plugins(tessarine::keyframes::KeyframePlugin{});
    // Ordered after the dock's key system so that a command written for a key press is recorded in
    // the frame that handled it. The lambda captures `this`, so a DockWorld must stay at the
    // address where it was built.
    app.add_systems(ecs::Update, ecs::system("test::commands_seen", [this](ecs::World& world) {
                                   if (auto* q = world.messages<C>())
                                     cursor.read(*q, [&](const C& c) { sent.push_back(c); });
                                 }).after("tessarine::keyframes::dock::keys"));
    auto imported = tsr_model::import::tessarine_markdown(markdown);
    // create() takes the props and rederive() still needs the editor, so the editor is moved into
    // the document entity only after both.
    auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    studio.rederive(imported.editor);
    document = app.world().spawn(doc::EditorDocument{std::move(imported.editor)});
    app.world().insert(document, std::move(studio));
    (void)doc::activate_document(app.world(), document);
    ui::Node slot_node;
    slot_node.display = ui::Display::None;
    slot = app.world().spawn(slot_node, tessarine::layout::KeyframeDockSlot{});
    step();
  }

  // One frame; the timeline body and its cell get their laid-out sizes
  // first (the body 1280 wide, the cell right of the 232 px column).
  void step() {
    for (const ecs::Entity e : marked<dock::TimelineBody>())
      ui_test::lay_out(world(), e, {1280, 200}, {640, 700});
    // 1048 is 1280 less the 232 px column and 524 is its half, so the cell is centred at x = 756
    // and ends at 1280, level with the body.
    for (const ecs::Entity e : marked<dock::TimelineCell>())
      ui_test::lay_out(world(), e, {1048, 22}, {232 + 524, 600});
    // The clock and the frame's time step advance by the same 16 ms, so elapsed time depends on
    // the number of steps and not on the machine.
    clock->advance(std::chrono::milliseconds(16));
    app.world().insert_resource(
        ecs::TimeUpdateStrategy::manual_duration(std::chrono::milliseconds(16)));
    app.update();
  }
  // Four frames, 64 ms of manual time, so that a change made in one frame can reach the systems
  // that pick it up in a later one.
  void settle() {
    for (int i = 0; i < 4; ++i) step();
  }
  void run(C command) {
    world().write_message(std::move(command));
    settle();
  }
  // The SetMode command is recorded in `sent` as well, since nothing is cleared here.
  void open() { run(C::SetMode{true}); }

  ecs::World& world() { return app.world(); }
  KeyframeView& view() { return world().resource_mut<KeyframeView>()->get(); }
  template <class M>
  std::vector<ecs::Entity> marked() {
    return ui_base::marked<M>(world());
  }
  template <class M>
  ecs::Entity single() {
    return ui_base::single<M>(world());
  }
  const ui::Node& node(ecs::Entity e) { return *world().get<ui::Node>(e); }
  // An entity without a tooltip and one with an empty label both give an empty string.
  std::string tip(ecs::Entity e) {
    const auto* t = world().get<tsr_design::tooltip::Tooltip>(e);
    return t ? t->label : std::string();
  }
  // Only queues the event; a step() or settle() must follow. Several calls before one step put all
  // their keys into the same frame, as the held Space test does.
  void key(window::KeyCode code, window::Key logical, bool repeat = false) {
    window::KeyboardInput k;
    k.key_code = code;
    k.logical_key = std::move(logical);
    k.repeat = repeat;
    k.window = primary;
    world().write_message(k);
  }
  void focus(ecs::Entity e) { world().init_resource<ui::InputFocus>().set(e); }

  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock;
  ecs::Entity primary, document, slot;
  // Keeps the read position between frames, so each command enters `sent` once.
  ecs::MessageCursor<C> cursor;
  std::vector<C> sent;
};

}  // namespace keyframes_test
