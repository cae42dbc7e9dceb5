// A scripted run: the "--script" option gives a JSON step script (inline, or
// a file), every step is parsed before anything runs, and the output folder
// is settled and created. A script that does not load is one sentence for
// the start-up code, which ends the process with it.
//
// Once the application runs, the record is a resource and the runner's
// systems drive it: each frame `tick` runs the step under way (again, while
// it is pending), prints one "TSR_SCRIPT" line per finished step, and after
// the last step prints the summary and writes the application-exit message.
// Steps act only as input and the application's own messages would:
// pointer, keyboard and file events are injected the way the window system
// delivers them, spread over frames.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "json_text/value.hpp"
#include "tessarine/script/step.hpp"
#include "ui/math.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/system_events.hpp"

namespace tessarine::script {

// One window event queued for the start of the next frame.
namespace posted {
struct Focus {
  ecs::Entity window{};
  bool focused = false;
};
struct CursorMove {
  ecs::Entity window{};
  ui::Vec2 position{};  // logical px
};
struct LeftButton {
  ecs::Entity window{};
  bool pressed = false;
};
}  // namespace posted
struct Posted {
  std::variant<window::KeyboardInput, posted::Focus, posted::CursorMove, posted::LeftButton> event;
};

// What one attempt of a step came to.
struct Outcome {
  enum class Kind : std::uint8_t { Pending, Done, Failed };
  Kind kind = Kind::Done;
  std::string message;  // failures only
  static Outcome pending() { return {Kind::Pending, {}}; }
  static Outcome done() { return {Kind::Done, {}}; }
  static Outcome failed(std::string message) { return {Kind::Failed, std::move(message)}; }
};

// A target found: what the result lines call it, its centre and its window
// (none for a plain point).
struct Resolved {
  std::string description;
  ui::Vec2 point{};
  std::optional<ecs::Entity> window;
};

struct Script {
  static constexpr const char* ecs_type_name = "tessarine::script::Script";

  // Each step with its own JSON written back compactly, keys ascending; the
  // result lines quote it.
  std::vector<std::pair<std::string, Step>> steps;
  std::filesystem::path out;  // where shots and dumps are written
  bool reactive = false;      // pace steps by redraws instead of frame counts

  // The runner's state.
  std::vector<std::string> failures;  // in the order they happened
  std::vector<std::filesystem::path> pending_shots;
  std::vector<Posted> batch;  // delivered at the start of the next frame
  std::optional<ecs::Instant> deadline;
  std::uint64_t step_index = 0;
  std::uint64_t frame = 0;
  std::uint64_t last_busy_frame = 0;
  std::optional<ecs::Entity> pointer;
  ui::Vec2 pointer_position{}, wanted_position{};
  ui::Vec2 drag_start{}, drag_end{};
  std::uint64_t last_system_frame = 0;
  std::optional<ecs::Entity> target_window;
  std::optional<ecs::Entity> pointer_window;
  std::optional<ecs::Entity> new_window;
  std::uint32_t attempt = 0;
  std::uint32_t focus_input_at = 0;  // focus_window: the attempt its click and typing went out
  std::uint32_t settle = 10;  // quiet frames before a gated step
  std::uint32_t frames_after_end = 0;
  bool finished = false;
  bool redraw_seen = true;

  // None without "--script"; else the loaded script, its folder created, or
  // the error sentence. Reads the process arguments.
  static std::expected<std::optional<Script>, std::string> from_args();
  static std::expected<std::optional<Script>, std::string> from_args(
      std::span<const std::string> args);

  // One runner frame.
  void tick(ecs::World& world);
  // Runs the step once; `attempt` says which frame of the step this is.
  Outcome run(ecs::World& world, const Step& step);
  Outcome wait_export(ecs::World& world, const steps::WaitExport& step);
  // "TSR_SCRIPT {n} ok {note}" for the step under way.
  void mark(std::string_view note) const;
  // Books each window-kind problem not already at the end of a failure.
  void check_kinds(ecs::World& world);
  void check_kinds(std::span<const std::string> problems);

  // Input injection. Without a window each sends nothing.
  void pointer_input(ecs::World& world, ui::PointerAction action);
  enum class Mouse : std::uint8_t { Press, Release, Move };
  void mouse_input(ecs::World& world, Mouse kind);
  void hold_shift(ecs::World& world, bool down);

  // A target as a point in a window, or the failure sentence.
  std::expected<Resolved, std::string> resolve(ecs::World& world, const Find& target);

  // The step number of the step under way (1-based).
  std::uint64_t number() const { return step_index + 1; }
};

// The runner's systems (start-up adds them to a scripted run):
//   watch_redraws (First)  whether a redraw or a wake-up deadline is due
//   deliver_batch (First)  the queued window events, as one burst
//   drive (Update, before the deck is derived)  `tick` with the whole world
//   report_exit (Last)     a quit the runner did not ask for
void watch_redraws(ecs::World& world);
void deliver_batch(ecs::World& world);
void drive(ecs::World& world);
void report_exit(ecs::World& world);
// Inserts the script as a resource and adds the four systems (and the
// command queue, when no one registered it).
void install(ecs::App& app, Script script);

// Stage points. `slide_point` is where a stage point lies on the slide
// (slide pixels): the selected element's centre, a handle of the selection
// box 3.5 window pixels outside its edge, the rotation handle 25.5 above
// it; none when it cannot be found. `point_depth` is its depth in the 3D
// preview, `to_window` the window point (logical pixels) of a slide point at
// that depth; none while the stage is not shown.
std::optional<ui::Vec2> slide_point(ecs::World& world, const StagePoint& point);
float point_depth(ecs::World& world, const StagePoint& point);
std::optional<ui::Vec2> to_window(ecs::World& world, ui::Vec2 slide, float depth);
// The stage's scripted pointer: up or down at a window point, or handed
// back to the mouse.
enum class StagePhase : std::uint8_t { Up, Down, End };
void stage_pointer(ecs::World& world, ui::Vec2 position, StagePhase phase, Held held);

// The window carrying the primary-window marker.
std::optional<ecs::Entity> primary_window(ecs::World& world);
// The document a step names: "main" the active one, "#N" that of document
// window N, any other text that of the window with that title; else "no
// active document" or "no document window {}" (quoted).
std::expected<ecs::Entity, std::string> document_of(ecs::World& world, std::string_view name);

// A chord key as the window system sends it, to a window.
window::KeyboardInput key_event(const KeyName& key, window::ButtonState state,
                                std::optional<std::string> text, ecs::Entity window);
// The key presses that type one character into a field: the main key only,
// pressed with its text, then released. None for a character without a key.
std::optional<std::pair<window::KeyboardInput, window::KeyboardInput>> typed_key(
    char32_t c, ecs::Entity window);
// The modifiers a chord holds down, as a key event carries them.
window::KeyModifiers held_by(const Chord& chord);
// Sends a key the way the window system does: onto the window system's own
// queue, so it reaches every reader in the frame a real key would; straight
// into the messages when the window has no native window.
void inject_key(ecs::World& world, window::KeyboardInput key, window::KeyModifiers held);
// Text arriving without a key, as an input method commits it.
void inject_text(ecs::World& world, ecs::Entity window, std::string text);

// The value as scripts see it: every object's members in ascending key order,
// the last of repeated keys kept, nested values alike.
json_text::Value canonical(json_text::Value value);
// Compact JSON of a canonical value.
std::string compact(const json_text::Value& value);

// A line of the run's output on standard output, flushed.
void log(std::string_view text);

}  // namespace tessarine::script
