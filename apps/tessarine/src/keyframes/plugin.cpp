/*
 * Wires the keyframe editor into the app: its per-window view state, its messages and the order of
 * its systems. KeyframeView is the state shared by these parts, kept per window and cleared of
 * drags when window switching settles. Within an update, commands are applied first and the
 * context refreshed after them, while tick, rehearsal and sampling run as a chain in the
 * BeforePanels phase. The dock and the inspector add their own systems last.
 */
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/keyframes/inspector.hpp"
#include "tessarine/keyframes/rehearsal.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::keyframes {

namespace {

KeyframeView fresh() { return KeyframeView{}; }

// Window switching came to rest: no drag survives it.
void rest(ecs::World& world) {
  // Only the drag's own state is dropped. The rest of the view, such as the playhead and the
  // search text, is left as it was.
  auto view = world.resource_mut<KeyframeView>();
  if (!view) return;
  KeyframeView& v = view->get();
  v.gesture.reset();
  v.preview.reset();
  v.drag_delta.reset();
}

}  // namespace

void KeyframePlugin::build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  windows::state::window_resource_carrying<KeyframeView>(app, &fresh, &carry);
  windows::state::on_rest(app, &rest);
  windows::state::describe_kept<KeyframeView>(app, &describe_kept);
  app.init_resource<KeyframeView>();
  app.add_message<tsr_app_commands::command::Command>();
  app.add_message<commands::KeyframeCommand>();
  // Placed between the shortcuts and the command handler, so that commands written by toggles can
  // be applied in the same update.
  app.add_systems(ecs::Update, ecs::system("tessarine::keyframes::toggles", &toggles)
                                   .after("tessarine::actions::shortcuts::shortcuts")
                                   .before("tessarine::keyframes::commands::apply")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  app.add_systems(ecs::Update, ecs::system("tessarine::keyframes::sync_context", &sync_context)
                                   .in_set(tsr_ui_schedule::set(UiPhase::EditorInput)));
  // sync_context also runs in EditorInput. It is repeated right after apply because commands may
  // change what the context describes, and later systems should not see the old one.
  app.add_systems(
      ecs::Update,
      ecs::chain(ecs::system("tessarine::keyframes::commands::apply", &commands::apply),
                 ecs::system("tessarine::keyframes::sync_context_after_commands", &sync_context))
          .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  // The chain fixes the order: rehearsal and sampling both read the view as tick left it, so the
  // preview's clock and the sampled values belong to the same playhead.
  app.add_systems(
      ecs::Update,
      ecs::chain(
          ecs::system("tessarine::keyframes::tick", &tick),
          ecs::system("tessarine::keyframes::rehearsal::apply", &rehearsal::apply),
          ecs::system("tessarine::keyframes::sampling::sync_sampled", &sampling::sync_sampled))
          .in_set(tsr_ui_schedule::set(UiPhase::BeforePanels)));
  dock::build(app);
  inspector::build(app);
}

}  // namespace tessarine::keyframes
