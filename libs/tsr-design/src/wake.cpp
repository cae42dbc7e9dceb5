/*
 * Keeps frames coming for a while after input by counting down frames_left in the Wake resource
 * and requesting a redraw for each frame counted. Text changes bypass the counter and request
 * their redraw directly.
 */
#include "tsr_design/wake.hpp"

#include "ui/editable.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"

namespace tsr_design::wake {

void keep_awake(ecs::ResMut<Wake> wake, ecs::MessageWriter<ecs::RequestRedraw> redraw) {
  // Checked through read(), so an idle counter is not touched mutably and cannot drop below zero.
  if (wake.read().frames_left == 0) return;
  wake->frames_left -= 1;
  redraw.write(ecs::RequestRedraw{});
}

namespace {

// The UI layer reports a field's changed text as a message: every change
// asks for exactly one redraw, whatever the counter says.
void redraw_on_text_change(ecs::MessageReader<ui::TextEditChange> changes,
                           ecs::MessageWriter<ecs::RequestRedraw> redraw) {
  changes.for_each([&](const ui::TextEditChange&) { redraw.write(ecs::RequestRedraw{}); });
}

}  // namespace

void WakePlugin::build(ecs::App& app) {
  app.init_resource<Wake>();
  app.add_message<ecs::RequestRedraw>();
  app.add_message<window::KeyboardInput>();
  app.add_message<window::Ime>();
  app.add_message<ui::TextEditChange>();
  app.add_systems(ecs::Last, ecs::system("tsr_design::wake::redraw_on_text_change", &redraw_on_text_change));
  wake_on<window::MouseButtonInput>(app);
  wake_on<window::MouseWheel>(app);
  wake_on<window::CursorMoved>(app);
  wake_on<ui::PointerInput>(app);
  wake_on<window::FileDragAndDrop>(app);
  wake_on<window::WindowResized>(app);
  // Ordered after the WakeSystems set, so a count raised there takes effect in the same frame.
  app.add_systems(ecs::Last, ecs::system("tsr_design::wake::keep_awake", &keep_awake).after(WakeSystems::set()));
}

}  // namespace tsr_design::wake
