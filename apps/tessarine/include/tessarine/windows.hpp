// Document windows in one world. Only the window with the primary-window
// marker is live: its document is the active document, the window-scoped
// values in the world are its own (windows/state.hpp) and the UI cameras
// draw into it; every other document window keeps the last image drawn into
// it. A switch takes two frames: frame N brings the live window to rest and
// draws it once more under a dimming scrim; frame N+1, at the start of
// First, swaps the window-scoped values, moves the markers and drops the
// scrim. Input for windows that are not live is filtered in First (made
// inert, or held back and replayed once the window is live).
//
// Structural window changes (switching, opening, closing) run only in the
// exclusive systems of First or in commands with exclusive world access;
// other systems write requests (`Activation::request`, `CloseDocumentWindow`).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::state {
class Studio;
}
namespace tsr_document_session::document {
struct EditorDocument;
}

namespace tessarine::windows {

using Instant = std::chrono::steady_clock::time_point;

// On a window entity: the document it shows and its number (1 for the first
// document window of the process, one more for each window opened, never
// reused). Brings an empty `state::WindowState`.
struct DocumentWindow {
  static constexpr std::string_view ecs_type_name = "tessarine::windows::DocumentWindow";
  ecs::Entity document{};
  std::uint32_t number = 0;
  friend bool operator==(const DocumentWindow&, const DocumentWindow&) = default;
};

// On a document entity: the window that shows it.
struct ShownIn {
  static constexpr std::string_view ecs_type_name = "tessarine::windows::ShownIn";
  ecs::Entity window{};
};

// Asks for a document window to close; none means the primary document
// window (used only when there is exactly one).
struct CloseDocumentWindow {
  static constexpr std::string_view ecs_type_name = "tessarine::windows::CloseDocumentWindow";
  std::optional<ecs::Entity> window;
};

// The dimming overlay of a switch under way.
struct WindowScrim {
  static constexpr std::string_view ecs_type_name = "tessarine::windows::WindowScrim";
};

// A camera that draws nothing into a window that is not live: its frame is
// then kept as it was last drawn (the window layer clears only the frames no
// camera targets).
struct LastImage {
  static constexpr std::string_view ecs_type_name = "tessarine::windows::LastImage";
  ecs::Entity window{};
};

// On a new document window until it is placed and shown: the window that was
// primary when it was opened.
struct Placing {
  static constexpr std::string_view ecs_type_name = "tessarine::windows::Placing";
  std::optional<ecs::Entity> near;
};

// The description every new document window starts from.
struct WindowTemplate {
  static constexpr std::string_view ecs_type_name = "tessarine::windows::WindowTemplate";
  window::Window window{};
};

// One held input event, replayed into its queue after the switch.
using Held = std::variant<window::WindowEvent, window::KeyboardInput, window::Ime, window::FileDragAndDrop>;

struct SwitchMeasure {
  enum class State : std::uint8_t { None, WaitingForSlide, WaitingForThumbnails };
  State state = State::None;
  float slide_ms = 0;
  bool marker_ms_set = false;
  float marker_ms = 0;
  Instant began{};
  Instant switched{};
  std::uint64_t session_id = 0;
  std::uint64_t thumbnails = 0;
  std::uint32_t frame = 0;
  std::uint32_t window_number = 0;
};

struct Activation {
  static constexpr std::string_view ecs_type_name = "tessarine::windows::Activation";

  std::vector<ecs::Entity> requests;
  std::vector<ecs::Entity> closes;
  std::optional<ecs::Entity> closing;
  std::vector<window::MouseButton> swallowed_buttons;
  std::vector<window::MouseButton> swallowed_event_buttons;
  std::vector<std::pair<ecs::Entity, Held>> held;
  std::vector<ecs::Entity> order;
  SwitchMeasure measure;
  std::optional<Instant> began;
  std::optional<std::pair<ecs::Entity, bool>> caret;
  std::vector<ecs::Entity> dimmed_windows;
  std::optional<ecs::Entity> pending_window;
  std::uint32_t pending_frame = 0;
  std::optional<ecs::Entity> close_when_active;
  std::optional<ecs::Entity> activated;
  std::uint32_t activated_until = 0;
  std::uint32_t frame = 0;
  std::uint32_t last_number = 0;
  bool had_windows_ = false;
  bool keep_running = false;

  ecs::MessageCursor<window::WindowFocused> focus_cursor;
  ecs::MessageCursor<window::WindowEvent> event_cursor;
  ecs::MessageCursor<window::MouseButtonInput> button_cursor;
  ecs::MessageCursor<window::MouseWheel> wheel_cursor;
  ecs::MessageCursor<window::KeyboardInput> key_cursor;
  ecs::MessageCursor<window::Ime> ime_cursor;
  ecs::MessageCursor<window::FileDragAndDrop> drop_cursor;
  ecs::MessageCursor<CloseDocumentWindow> close_cursor;

  bool had_windows() const { return had_windows_; }
  bool idle() const {
    return !pending_window && !closing && !close_when_active && requests.empty() && closes.empty() && held.empty();
  }
  const std::vector<ecs::Entity>& order_list() const { return order; }
  bool dimmed(ecs::Entity w) const;
  std::optional<ecs::Entity> pending() const { return pending_window; }
  void request(ecs::Entity w);
};

// First-schedule steps, chained: `Move`, `Inject`, `Begin`, `Filter`.
struct WindowSystems {
  static ecs::SystemSet move() { return "tessarine::windows::WindowSystems::Move"; }
  static ecs::SystemSet inject() { return "tessarine::windows::WindowSystems::Inject"; }
  static ecs::SystemSet begin() { return "tessarine::windows::WindowSystems::Begin"; }
  static ecs::SystemSet filter() { return "tessarine::windows::WindowSystems::Filter"; }
};

// Every entity with `DocumentWindow`.
std::vector<ecs::Entity> document_windows(const ecs::World& world);
bool is_document_window(const ecs::World& world, ecs::Entity e);
std::optional<ecs::Entity> primary_window(const ecs::World& world);
// False only when TESSARINE_PROCESS_PER_DOCUMENT is exactly "1".
bool in_process();
// The window that may not be left, or none.
std::optional<ecs::Entity> lock_owner(const ecs::World& world);
// Brings a document window forward and queues its activation.
void focus(ecs::World& world, ecs::Entity window);

// Switching (exclusive, First).
void begin_activation(ecs::World& world);
void move_marker(ecs::World& world);
void activate_window(ecs::World& world, ecs::Entity target);
// Brings the live window's UI to rest before it is left or closed.
void rest(ecs::World& world, bool commit);
void restore_caret(ecs::World& world);
void abandon_activation(ecs::World& world);
void hide_scrim(ecs::World& world);
// Drops the camera that keeps a window's last image.
void forget_last_image(ecs::World& world, ecs::Entity window);
void keep_awake(ecs::World& world);
void measure_switch(ecs::World& world);

// Input filtering (exclusive, First, `Filter`).
void filter_input(ecs::World& world);

struct Sift {
  std::vector<ecs::Entity> documents;
  std::optional<ecs::Entity> primary;
  std::optional<ecs::Entity> pending;
  std::optional<ecs::Entity> activated;
  std::uint32_t activated_until = 0;
  std::uint32_t frame = 0;

  enum class Kind : std::uint16_t { Press = 0, Release = 1, Wheel = 2, Key = 3, Ime = 4, Dropped = 5 };
  enum class Verdict : std::uint8_t { Pass = 0, Drop = 1, Hold = 2, HoldAndRequest = 3 };
  Verdict verdict(ecs::Entity window, Kind kind, window::MouseButton button,
                  std::vector<window::MouseButton>& swallowed) const;
};

void neutralize_key(window::KeyboardInput& key);
void neutralize_button(window::MouseButtonInput& button);
void neutralize_wheel(window::MouseWheel& wheel);
void neutralize_ime(window::Ime& ime);
void neutralize_drop(window::FileDragAndDrop& drop);
void neutralize_event(window::WindowEvent& event);

// Lifecycle.
// Spawns the document entity and its window, hidden until it is placed, and
// queues the window's activation; returns the window.
ecs::Entity open_document_window(ecs::World& world,
                                 tsr_document_session::document::EditorDocument document,
                                 tessarine::state::Studio studio);
void close_requested(ecs::World& world, ecs::Entity window);
void place_new_windows(ecs::World& world);
void adopt_startup_window(ecs::World& world);
void take_closes(ecs::World& world);
void close_window(ecs::World& world, ecs::Entity window);
void end_without_windows(ecs::World& world);
// Brings the window of the quit review's front document forward.
void follow_quit_review(ecs::World& world);
// The document windows that exist, published each frame.
std::uint32_t window_count();

// Schedules every document-window system.
class WindowsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::windows::WindowsPlugin"; }
};

}  // namespace tessarine::windows
