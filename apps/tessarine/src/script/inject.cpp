// Input injection: the synthetic picking pointer, raw mouse events on the
// primary window, keys and the event batch delivered at the start of a
// frame. Events go out as the window system's messages and their
// `WindowEvent` twins, so every reader sees an ordinary sequence.
#include <array>

#include "ecs/log.hpp"
#include "runner.hpp"
#include "tessarine/script/script.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace tessarine::script {

namespace {

// A pointer of its own, so scripted hovering never moves the real mouse:
// eight zero bytes and the tag "TSRSCRPT".
ui::PointerId script_pointer_id() {
  std::array<std::uint8_t, 16> bytes{};
  constexpr std::string_view kTag = "TSRSCRPT";
  // The tag fills bytes 8 to 15: its first letter goes to index 8 and its eighth to index 15. A
  // longer tag would write past the end of the array, so it must stay within eight characters.
  for (std::size_t i = 0; i < kTag.size(); ++i) bytes[8 + i] = static_cast<std::uint8_t>(kTag[i]);
  return ui::PointerId::custom(bytes);
}

// False for an empty optional, a dead entity and a live entity without a `Window`. Liveness is
// tested before the component is looked up.
bool is_window(ecs::World& world, std::optional<ecs::Entity> entity) {
  return entity && world.is_alive(*entity) && world.get<window::Window>(*entity) != nullptr;
}

void set_cursor(ecs::World& world, ecs::Entity entity, ui::Vec2 position) {
  if (auto w = world.get_mut<window::Window>(entity)) {
    // Scripts give positions in logical units, while the window keeps physical pixels. At a scale
    // of 2 the position (100, 50) is stored as (200, 100). Nothing happens when the entity has no
    // window.
    const float scale = w->read().resolution.scale();
    (*w)->cursor_position = std::pair{position.x * scale, position.y * scale};
  }
}

std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the top bits 10 and are skipped, so the two bytes of "é" count
  // once.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// The marker alone is not enough: an entity without a `Window` component is passed over. Callers
// must handle the empty result.
std::optional<ecs::Entity> primary_window(ecs::World& world) {
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
    if (world.get<window::Window>(e)) return e;
  }
  return std::nullopt;
}

window::KeyboardInput key_event(const KeyName& key, window::ButtonState state,
                                std::optional<std::string> text, ecs::Entity window) {
  window::KeyboardInput event;
  // A name the window library does not know still gives an event, with the key `Unidentified`.
  event.key_code = window::key_code_from_name(key.code).value_or(window::KeyCode::Unidentified);
  // One code point means a character key and anything else a named one: "a" becomes a character,
  // "Enter" with its five letters a name.
  event.logical_key = code_points(key.logical) == 1 ? window::Key::character(key.logical)
                                                    : window::Key::named(key.logical);
  event.state = state;
  event.text = std::move(text);
  event.repeat = false;
  event.window = window;
  return event;
}

// Goes through `chord` so that typed text and chord steps agree on which physical key a character
// has. The pair is the press and the release of that one key; a capital adds no separate Shift
// events.
std::optional<std::pair<window::KeyboardInput, window::KeyboardInput>> typed_key(
    char32_t c, ecs::Entity window) {
  // Starts out as a failure, so a character outside ASCII, which no branch below takes, ends as
  // nothing.
  std::expected<Chord, std::string> parsed = std::unexpected(std::string());
  if (c == U' ') {
    parsed = chord("space");
  } else if (c >= U'A' && c <= U'Z') {
    // `chord` lowers its input, so a capital has to be spelled with its modifier: 'A' becomes
    // "shift+a", which comes back with the text "A".
    parsed = chord(std::string("shift+") + static_cast<char>(c - U'A' + U'a'));
  } else if (c == U'+') {
    // "+" would split the chord text; its key is the one "=" shares.
    parsed = Chord{{}, std::string("+"), KeyName{"Equal", "+"}};
  } else if (c < 0x80) {
    // Other whitespace, such as a newline, is trimmed to an empty key inside `chord` and so fails
    // too.
    parsed = chord(std::string(1, static_cast<char>(c)));
  }
  if (!parsed) return std::nullopt;
  // Text goes with the press alone; on the release as well it could be entered twice.
  return std::pair{key_event(parsed->key, window::ButtonState::Pressed, parsed->text, window),
                   key_event(parsed->key, window::ButtonState::Released, std::nullopt, window)};
}

// Matches the left-hand key codes that `chord` writes. Where "cmd" was turned into `ControlLeft`,
// it therefore counts as control here.
window::KeyModifiers held_by(const Chord& chord) {
  window::KeyModifiers held;
  for (const KeyName& m : chord.modifiers) {
    if (m.code == "ControlLeft") held.control = true;
    if (m.code == "ShiftLeft") held.shift = true;
    if (m.code == "AltLeft") held.alt = true;
    if (m.code == "MetaLeft") held.super = true;
  }
  return held;
}

void inject_key(ecs::World& world, window::KeyboardInput key, window::KeyModifiers held) {
  // The message is the fallback for when `post_key` returns false, and `held` is not part of it.
  // The event is moved only at that point, since the first call still needs it.
  if (window::post_key(world, key, held)) return;
  window::write_window_event(world, std::move(key));
}

void inject_text(ecs::World& world, ecs::Entity target, std::string text) {
  // Same order as for keys: post first, and otherwise write the text as an input method commit.
  if (window::post_text(world, target, text)) return;
  window::write_window_event(world, window::Ime{target, window::Ime::Commit{std::move(text)}});
}

void Script::pointer_input(ecs::World& world, ui::PointerAction action) {
  // Noted before the window lookup, so the frame counts even if the event is then dropped.
  // `mouse_input` notes it only once a window is found.
  last_system_frame = frame;
  // A pointer window that has been closed or was never set falls back to the primary window.
  std::optional<ecs::Entity> target =
      is_window(world, pointer_window) ? pointer_window : primary_window(world);
  if (!target) return;
  // The mouse's id stands in until the script's own pointer entity is alive and carries an id.
  ui::PointerId id = ui::PointerId::mouse();
  if (pointer && world.is_alive(*pointer)) {
    if (const auto* own = world.get<ui::PointerId>(*pointer)) id = *own;
  }
  if (!world.messages<ui::PointerInput>()) {
    ecs::log::warn("scripted pointer input dropped: pointer input is not registered");
    return;
  }
  world.write_message(ui::PointerInput{id, ui::Location{*target, pointer_position}, action});
}

void Script::mouse_input(ecs::World& world, Mouse kind) {
  const auto window = primary_window(world);
  if (!window) return;
  last_system_frame = frame;
  if (kind == Mouse::Move) {
    // The window's stored cursor is set before the message goes out, so a reader of either finds
    // the same place. The message carries the unscaled position.
    set_cursor(world, *window, wanted_position);
    window::write_window_event(
        world, window::CursorMoved{*window, wanted_position.x, wanted_position.y, std::nullopt});
    return;
  }
  window::write_window_event(
      world, window::MouseButtonInput{window::MouseButton::Left,
                                      kind == Mouse::Press ? window::ButtonState::Pressed
                                                           : window::ButtonState::Released,
                                      *window});
}

void Script::hold_shift(ecs::World& world, bool down) {
  const auto window = primary_window(world);
  if (!window) return;
  window::KeyModifiers held;
  // The modifiers describe the state after the event: shift is held with the press and no longer
  // with the release.
  held.shift = down;
  inject_key(world,
             key_event(KeyName{"ShiftLeft", "Shift"},
                       down ? window::ButtonState::Pressed : window::ButtonState::Released,
                       std::nullopt, *window),
             held);
}

// Spawned on the runner's first frame.
ecs::Entity spawn_pointer(ecs::World& world) {
  // `pointer_input` reads this id back from the entity, which keeps scripted events on the pointer
  // spawned here.
  return world.spawn(script_pointer_id(), ui::PointerLocation{});
}

void deliver_batch(ecs::World& world) {
  auto* script = world.get_resource<Script>();
  if (!script || script->batch.empty()) return;
  // The batch is taken out before anything is delivered, so the loop does not depend on the script
  // resource while the world changes. The clear leaves the member empty for certain, which a move
  // alone does not promise.
  std::vector<Posted> batch = std::move(script->batch);
  script->batch.clear();
  for (Posted& posted : batch) {
    std::visit(
        [&](auto& event) {
          using T = std::decay_t<decltype(event)>;
          if constexpr (std::is_same_v<T, window::KeyboardInput>) {
            window::write_window_event(world, std::move(event));
          } else if constexpr (std::is_same_v<T, posted::Focus>) {
            // The flag changes even when the message below cannot be sent.
            if (auto w = world.get_mut<window::Window>(event.window)) (*w)->focused = event.focused;
            if (!world.messages<window::WindowFocused>()) {
              ecs::log::warn(
                  "scripted focus change dropped: window focus messages are not registered");
              // Leaves only the visitor, so the rest of the batch is still delivered in order.
              return;
            }
            window::write_window_event(world, window::WindowFocused{event.window, event.focused});
          } else if constexpr (std::is_same_v<T, posted::CursorMove>) {
            set_cursor(world, event.window, event.position);
            window::write_window_event(world, window::CursorMoved{event.window, event.position.x,
                                                                  event.position.y, std::nullopt});
          } else {
            // Takes every remaining kind of posted event as a left button change, so a new kind
            // needs a branch above unless it has `pressed` and `window` too.
            window::write_window_event(
                world, window::MouseButtonInput{window::MouseButton::Left,
                                                event.pressed ? window::ButtonState::Pressed
                                                              : window::ButtonState::Released,
                                                event.window});
          }
        },
        posted.event);
  }
}

}  // namespace tessarine::script
