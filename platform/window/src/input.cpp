#include "window/input.hpp"

#include <array>

#include "window/system_events.hpp"

namespace window {

namespace {

constexpr std::array<std::string_view, static_cast<std::size_t>(KeyCode::Count_)> kKeyCodeNames{
    "Unidentified",
    "Backquote",
    "Backslash",
    "BracketLeft",
    "BracketRight",
    "Comma",
    "Digit0",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "Equal",
    "IntlBackslash",
    "KeyA",
    "KeyB",
    "KeyC",
    "KeyD",
    "KeyE",
    "KeyF",
    "KeyG",
    "KeyH",
    "KeyI",
    "KeyJ",
    "KeyK",
    "KeyL",
    "KeyM",
    "KeyN",
    "KeyO",
    "KeyP",
    "KeyQ",
    "KeyR",
    "KeyS",
    "KeyT",
    "KeyU",
    "KeyV",
    "KeyW",
    "KeyX",
    "KeyY",
    "KeyZ",
    "Minus",
    "Period",
    "Quote",
    "Semicolon",
    "Slash",
    "AltLeft",
    "AltRight",
    "Backspace",
    "CapsLock",
    "ContextMenu",
    "ControlLeft",
    "ControlRight",
    "Enter",
    "MetaLeft",
    "MetaRight",
    "ShiftLeft",
    "ShiftRight",
    "Space",
    "Tab",
    "Delete",
    "End",
    "Help",
    "Home",
    "Insert",
    "PageDown",
    "PageUp",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "ArrowUp",
    "NumLock",
    "Numpad0",
    "Numpad1",
    "Numpad2",
    "Numpad3",
    "Numpad4",
    "Numpad5",
    "Numpad6",
    "Numpad7",
    "Numpad8",
    "Numpad9",
    "NumpadAdd",
    "NumpadDecimal",
    "NumpadDivide",
    "NumpadEnter",
    "NumpadEqual",
    "NumpadMultiply",
    "NumpadSubtract",
    "Escape",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "PrintScreen",
    "ScrollLock",
    "Pause",
    "AudioVolumeDown",
    "AudioVolumeMute",
    "AudioVolumeUp",
    "MediaPlayPause",
    "MediaStop",
    "MediaTrackNext",
    "MediaTrackPrevious"};

struct Cursors {
  static constexpr const char* ecs_type_name = "window::KeyboardInputCursors";
  ecs::MessageCursor<KeyboardInput> keys;
  ecs::MessageCursor<WindowFocused> focus;
};

struct Cursor {
  static constexpr const char* ecs_type_name = "window::MouseButtonInputCursor";
  ecs::MessageCursor<MouseButtonInput> cursor;
};

}  // namespace

std::string_view key_code_name(KeyCode code) {
  const auto i = static_cast<std::size_t>(code);
  return i < kKeyCodeNames.size() ? kKeyCodeNames[i] : kKeyCodeNames[0];
}

std::optional<KeyCode> key_code_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCodeNames.size(); ++i)
    if (kKeyCodeNames[i] == name) return static_cast<KeyCode>(i);
  return std::nullopt;
}

void update_keyboard_input(ecs::World& world) {
  auto& codes = world.init_resource<KeyCodeInput>();
  auto& keys = world.init_resource<KeyInput>();
  codes.clear();
  keys.clear();
  auto& cursors = world.init_resource<Cursors>();
  if (auto* q = world.messages<KeyboardInput>()) {
    cursors.keys.read(*q, [&](const KeyboardInput& k) {
      if (k.state == ButtonState::Pressed) {
        codes.press(k.key_code);
        keys.press(k.logical_key);
      } else {
        codes.release(k.key_code);
        keys.release(k.logical_key);
      }
    });
  }
  // Keys released while another window had the focus never arrive here.
  if (auto* q = world.messages<WindowFocused>()) {
    cursors.focus.read(*q, [&](const WindowFocused& f) {
      if (!f.focused) {
        codes.release_all();
        keys.release_all();
      }
    });
  }
}

void update_mouse_button_input(ecs::World& world) {
  auto& buttons = world.init_resource<MouseButtons>();
  buttons.clear();
  auto& cursor = world.init_resource<Cursor>();
  if (auto* q = world.messages<MouseButtonInput>()) {
    cursor.cursor.read(*q, [&](const MouseButtonInput& m) {
      m.state == ButtonState::Pressed ? buttons.press(m.button) : buttons.release(m.button);
    });
  }
}

void InputPlugin::build(ecs::App& app) {
  app.add_message<KeyboardInput>();
  app.add_message<MouseButtonInput>();
  app.add_message<MouseWheel>();
  app.add_message<CursorMoved>();
  app.add_message<CursorLeft>();
  app.add_message<Ime>();
  app.add_message<WindowFocused>();
  app.add_message<WindowResized>();
  app.add_message<WindowCloseRequested>();
  app.add_message<QuitRequested>();
  app.add_message<KeyPressModifiers>();
  app.add_message<WindowClosed>();
  app.add_message<FileDragAndDrop>();
  app.add_message<WindowEvent>();
  app.add_message<ecs::RequestRedraw>();
  app.init_resource<KeyCodeInput>();
  app.init_resource<KeyInput>();
  app.init_resource<MouseButtons>();
  app.init_resource<KeyProfile>();
  app.add_systems(ecs::PreUpdate, ecs::chain(ecs::system("window::update_keyboard_input", update_keyboard_input),
                                             ecs::system("window::update_mouse_button_input", update_mouse_button_input))
                                      .in_set(InputSystems::update()));
}

}  // namespace window
