// Input as the rest of the program sees it: messages written before each
// frame from the window system's events, and the pressed state of keys and
// mouse buttons. Nothing here knows SDL.
//
//   KeyboardInput    physical `KeyCode` (W3C UI Events code), logical `Key`
//                    (a character or a W3C key value), state, the text the
//                    key typed, auto-repeat, window
//   MouseButtonInput, MouseWheel (lines or pixels), CursorMoved (logical px)
//   Ime              preedit (with the composition's cursor), commit,
//                    enabled, disabled
//   WindowFocused, WindowResized, WindowCloseRequested, FileDragAndDrop
//
// `ButtonInput<T>` is updated in PreUpdate (`InputSystems`): pressed, and
// pressed or released during this frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"

namespace window {

// W3C UI Events `code` values: where the key sits, whatever the layout.
enum class KeyCode : std::uint16_t {
  Unidentified,
  Backquote, Backslash, BracketLeft, BracketRight, Comma, Digit0, Digit1, Digit2, Digit3, Digit4, Digit5,
  Digit6, Digit7, Digit8, Digit9, Equal, IntlBackslash, KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI,
  KeyJ, KeyK, KeyL, KeyM, KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ, Minus,
  Period, Quote, Semicolon, Slash,
  AltLeft, AltRight, Backspace, CapsLock, ContextMenu, ControlLeft, ControlRight, Enter, MetaLeft, MetaRight,
  ShiftLeft, ShiftRight, Space, Tab,
  Delete, End, Help, Home, Insert, PageDown, PageUp, ArrowDown, ArrowLeft, ArrowRight, ArrowUp,
  NumLock, Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  NumpadAdd, NumpadDecimal, NumpadDivide, NumpadEnter, NumpadEqual, NumpadMultiply, NumpadSubtract,
  Escape, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, PrintScreen, ScrollLock, Pause,
  AudioVolumeDown, AudioVolumeMute, AudioVolumeUp, MediaPlayPause, MediaStop, MediaTrackNext,
  MediaTrackPrevious,
  Count_
};

// "KeyA", "ArrowLeft", ... ("Unidentified" for unknown values).
std::string_view key_code_name(KeyCode code);
std::optional<KeyCode> key_code_from_name(std::string_view name);

// The logical key: a character (its text, e.g. "a", "A", "é"), a W3C key
// value ("Enter", "ArrowLeft", "Control", "Shift", "Alt", "Super", ...), a
// dead key, or unidentified.
struct Key {
  enum class Kind : std::uint8_t { Character, Named, Dead, Unidentified };
  Kind kind = Kind::Unidentified;
  std::string value;
  static Key character(std::string text) { return {Kind::Character, std::move(text)}; }
  static Key named(std::string name) { return {Kind::Named, std::move(name)}; }
  static Key dead() { return {Kind::Dead, {}}; }
  static Key unidentified() { return {}; }
  bool is_named(std::string_view name) const { return kind == Kind::Named && value == name; }
  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const noexcept {
    return std::hash<std::string>{}(k.value) ^ (static_cast<std::size_t>(k.kind) << 1);
  }
};

enum class ButtonState : std::uint8_t { Pressed, Released };

struct KeyboardInput {
  static constexpr const char* ecs_type_name = "window::KeyboardInput";
  KeyCode key_code = KeyCode::Unidentified;
  Key logical_key{};
  ButtonState state = ButtonState::Pressed;
  std::optional<std::string> text{};  // what the key typed, presses only
  bool repeat = false;
  ecs::Entity window{};
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

struct MouseButtonInput {
  static constexpr const char* ecs_type_name = "window::MouseButtonInput";
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Pressed;
  ecs::Entity window{};
};

enum class MouseScrollUnit : std::uint8_t { Line, Pixel };

// Positive y scrolls up (content moves down), positive x scrolls right.
struct MouseWheel {
  static constexpr const char* ecs_type_name = "window::MouseWheel";
  MouseScrollUnit unit = MouseScrollUnit::Line;
  float x = 0, y = 0;
  ecs::Entity window{};
};

struct CursorMoved {
  static constexpr const char* ecs_type_name = "window::CursorMoved";
  ecs::Entity window{};
  float x = 0, y = 0;  // logical px
  std::optional<std::pair<float, float>> delta{};
};

struct CursorLeft {
  static constexpr const char* ecs_type_name = "window::CursorLeft";
  ecs::Entity window{};
};

struct Ime {
  static constexpr const char* ecs_type_name = "window::Ime";
  struct Preedit {
    std::string value;
    // Byte offsets of the composition's own selection, when it reports one.
    std::optional<std::pair<std::size_t, std::size_t>> cursor;
  };
  struct Commit {
    std::string value;
  };
  struct Enabled {};
  struct Disabled {};
  using Event = std::variant<Preedit, Commit, Enabled, Disabled>;
  ecs::Entity window{};
  Event event{Enabled{}};
};

struct WindowFocused {
  static constexpr const char* ecs_type_name = "window::WindowFocused";
  ecs::Entity window{};
  bool focused = false;
};

struct WindowResized {
  static constexpr const char* ecs_type_name = "window::WindowResized";
  ecs::Entity window{};
  float width = 0, height = 0;  // logical px
};

// The close button (WM_DELETE_WINDOW). Whether the window goes is up to the
// application: `WindowPlugin::close_when_requested`, or a `WindowClosing`.
struct WindowCloseRequested {
  static constexpr const char* ecs_type_name = "window::WindowCloseRequested";
  ecs::Entity window{};
};

// Put on a window to close it: its native window goes at the end of the
// frame and the entity is despawned in the next frame's First.
struct WindowClosing {
  static constexpr const char* ecs_type_name = "window::WindowClosing";
};

struct WindowClosed {
  static constexpr const char* ecs_type_name = "window::WindowClosed";
  ecs::Entity window{};
};

struct FileDragAndDrop {
  static constexpr const char* ecs_type_name = "window::FileDragAndDrop";
  enum class Kind : std::uint8_t { DroppedFile, HoveredFile, HoveredFileCanceled };
  Kind kind = Kind::DroppedFile;
  ecs::Entity window{};
  std::string path;  // empty for HoveredFileCanceled
  // Where the cursor was, logical px, when the window system tells.
  std::optional<std::pair<float, float>> position{};
};

// Every window-system message above, once more, in the order they came:
// readers that need the order across kinds (a move, then a press) read
// this queue. Whoever injects input writes both.
struct WindowEvent {
  static constexpr const char* ecs_type_name = "window::WindowEvent";
  std::variant<KeyboardInput, MouseButtonInput, MouseWheel, CursorMoved, CursorLeft, Ime, WindowFocused,
               WindowResized, WindowCloseRequested, FileDragAndDrop>
      event;
};

// Writes a message and its `WindowEvent`.
template <class M>
void write_window_event(ecs::World& world, M message) {
  world.write_message(WindowEvent{message});
  world.write_message(std::move(message));
}

// Pressed state of buttons of one kind, with this frame's changes.
template <class T, class Hash = std::hash<T>>
class ButtonInput {
 public:
  static constexpr const char* ecs_type_name = "window::ButtonInput";
  void press(const T& b) {
    if (pressed_.insert(b).second) just_pressed_.insert(b);
  }
  void release(const T& b) {
    if (pressed_.erase(b)) just_released_.insert(b);
  }
  void release_all() {
    for (const T& b : pressed_) just_released_.insert(b);
    pressed_.clear();
  }
  bool pressed(const T& b) const { return pressed_.contains(b); }
  bool any_pressed(std::initializer_list<T> bs) const {
    return std::any_of(bs.begin(), bs.end(), [&](const T& b) { return pressed(b); });
  }
  bool just_pressed(const T& b) const { return just_pressed_.contains(b); }
  bool any_just_pressed() const { return !just_pressed_.empty(); }
  bool just_released(const T& b) const { return just_released_.contains(b); }
  // Forgets the frame's changes (start of each frame's input systems).
  void clear() {
    just_pressed_.clear();
    just_released_.clear();
  }
  // Sets the pressed state without recording a change (dispatchers that
  // show observers the modifiers of one event use it).
  void set(const T& b, bool down) { down ? (void)pressed_.insert(b) : (void)pressed_.erase(b); }
  const std::unordered_set<T, Hash>& get_pressed() const { return pressed_; }

 private:
  std::unordered_set<T, Hash> pressed_, just_pressed_, just_released_;
};

struct KeyCodeHash {
  std::size_t operator()(KeyCode k) const noexcept { return static_cast<std::size_t>(k); }
};
struct MouseButtonHash {
  std::size_t operator()(MouseButton b) const noexcept { return static_cast<std::size_t>(b); }
};

// Resources (distinct types, each with its own name).
struct KeyCodeInput : ButtonInput<KeyCode, KeyCodeHash> {
  static constexpr const char* ecs_type_name = "window::ButtonInput<KeyCode>";
};
struct KeyInput : ButtonInput<Key, KeyHash> {
  static constexpr const char* ecs_type_name = "window::ButtonInput<Key>";
};
struct MouseButtons : ButtonInput<MouseButton, MouseButtonHash> {
  static constexpr const char* ecs_type_name = "window::ButtonInput<MouseButton>";
};

// Which platform's keyboard conventions apply (Linux here: Control, not
// Command, is the command key).
struct KeyProfile {
  static constexpr const char* ecs_type_name = "window::KeyProfile";
  bool is_mac = false;
};

struct InputSystems {
  // PreUpdate: ButtonInput states follow this frame's messages.
  static ecs::SystemSet update() { return "window::InputSystems"; }
};

// Applies one frame's keyboard and mouse-button messages to the states
// (the systems of `InputPlugin`; public for tests and for exclusive users).
void update_keyboard_input(ecs::World& world);
void update_mouse_button_input(ecs::World& world);

// Registers the messages (and `WindowEvent`) and the pressed-state resources; a lost window
// focus releases every key.
class InputPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "window::InputPlugin"; }
};

}  // namespace window
