// Keyboard focus: `InputFocus` names the entity keys go to. A press on a
// node triggers `AcquireFocus` there; it bubbles up the node tree and, unless
// an observer stops it, the pressed node takes the focus (a press on the
// bare window clears it).
//
// `FocusedInput<E>`: each message E of the frame (keys, wheel) is triggered
// on the focused entity, or on the window when nothing (or a despawned
// entity) has the focus, and bubbles to the root. `InputDispatchPlugin`
// does this for keyboard input and the mouse wheel; an application that
// dispatches keys itself leaves it out and uses `dispatch_focused_input`.
#pragma once

#include <optional>

#include "ecs/ecs.hpp"
#include "window/input.hpp"

namespace ui {

struct InputFocus {
  static constexpr const char* ecs_type_name = "ui::InputFocus";
  std::optional<ecs::Entity> entity{};
  void set(ecs::Entity e) { entity = e; }
  void clear() { entity.reset(); }
  std::optional<ecs::Entity> get() const { return entity; }
};

// Triggered on a pressed node (bubbling): stopping it keeps the focus where it is.
struct AcquireFocus {
  static constexpr bool ecs_propagate = true;
  ecs::Entity window{};
};

template <class E>
struct FocusedInput {
  static constexpr bool ecs_propagate = true;
  E input{};
  ecs::Entity window{};
};

// Where a focused event goes: the focus when it still exists (a despawned
// focus is cleared), else the primary window, else the event's own window.
ecs::Entity focus_target(ecs::World& world, ecs::Entity event_window);

// Triggers `AcquireFocus` on a pressed node and focuses it unless stopped.
void acquire_focus_on_press(ecs::World& world, ecs::Entity node, ecs::Entity window);

template <class E>
void dispatch_focused_input(ecs::World& world, ecs::MessageCursor<E>& cursor) {
  auto* q = world.messages<E>();
  if (!q) return;
  std::vector<E> events;
  cursor.read(*q, [&](const E& e) { events.push_back(e); });
  for (E& e : events) {
    const ecs::Entity window = e.window;
    const ecs::Entity target = focus_target(world, window);
    if (target.is_null() || !world.is_alive(target)) continue;
    world.trigger_targets(FocusedInput<E>{std::move(e), window}, target);
  }
}

// The dispatch systems of `InputDispatchPlugin`, for applications that
// schedule their own order (e.g. their keyboard dispatcher, then the wheel).
void dispatch_keyboard_input(ecs::World& world);
void dispatch_mouse_wheel(ecs::World& world);

struct InputFocusSystems {
  // PreUpdate, after picking: focused input is dispatched here.
  static ecs::SystemSet dispatch() { return "ui::InputFocusSystems::Dispatch"; }
};

// `InputFocus`, focus on press (with `PickingPlugin`).
class InputFocusPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "ui::InputFocusPlugin"; }
};

// `FocusedInput<KeyboardInput>` and `FocusedInput<MouseWheel>` each frame.
class InputDispatchPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "ui::InputDispatchPlugin"; }
};

}  // namespace ui
