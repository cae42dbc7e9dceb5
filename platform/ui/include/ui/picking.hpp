// Picking: which UI nodes each pointer is over, and pointer events on them.
//
// Pointers are entities with a `PointerId`: the mouse (spawned by the
// plugin, fed from the window's cursor and button messages) and custom
// pointers with 128-bit ids, fed by `PointerInput` messages that anyone may
// write (scripted input uses one, so it never moves the real mouse).
//
// Each `PointerInput` is handled in order (PreUpdate, `PickingSystems`):
// the pointer's nodes are hit-tested in stack order, topmost first, through
// transforms and clips; a hit node that is hoverable is hovered, and one
// that blocks lower ends the test (`Pickable`; nodes without one do both).
// Below every node lies the pointer's window, hit when nothing above
// blocks it. Events (`Pointer<E>`) are triggered on each hovered entity and
// bubble up the node tree until an observer stops them; each is also
// written as a message, once per entity:
//   Over, Out, Move, Press, Release, Click (button and click count),
//   DragStart, Drag, DragEnd (on the pressed nodes),
//   DragEnter, DragOver, DragLeave, DragDrop (on the nodes under a drag).
// A press records the hovered nodes per pointer and button in
// `PressedNodes`; clearing that record (a context menu does) means the
// release clicks nothing and no drag follows.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ecs/ecs.hpp"
#include "ui/math.hpp"

namespace ui {

struct PointerId {
  static constexpr const char* ecs_type_name = "ui::PointerId";
  enum class Kind : std::uint8_t { Mouse, Touch, Custom };
  Kind kind = Kind::Mouse;
  std::uint64_t hi = 0, lo = 0;  // custom: bytes 0-7 and 8-15, big-endian; touch: lo
  static PointerId mouse() { return {}; }
  static PointerId touch(std::uint64_t id) { return {Kind::Touch, 0, id}; }
  static PointerId custom(const std::array<std::uint8_t, 16>& bytes);
  std::array<std::uint8_t, 16> bytes() const;
  bool is_mouse() const { return kind == Kind::Mouse; }
  friend bool operator==(const PointerId&, const PointerId&) = default;
};

struct PointerIdHash {
  std::size_t operator()(const PointerId& p) const noexcept {
    return std::hash<std::uint64_t>{}(p.hi * 31 + p.lo) ^ static_cast<std::size_t>(p.kind);
  }
};

// Where a pointer is: a window entity and a position in its logical px.
struct Location {
  ecs::Entity target{};
  Vec2 position{};
  friend bool operator==(const Location&, const Location&) = default;
};

struct PointerLocation {
  static constexpr const char* ecs_type_name = "ui::PointerLocation";
  std::optional<Location> location{};
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };

struct PointerAction {
  enum class Kind : std::uint8_t { Press, Release, Move, Cancel };
  Kind kind = Kind::Move;
  PointerButton button = PointerButton::Primary;
  Vec2 delta{};  // moves, logical px
  static PointerAction press(PointerButton b) { return {Kind::Press, b, {}}; }
  static PointerAction release(PointerButton b) { return {Kind::Release, b, {}}; }
  static PointerAction move(Vec2 delta) { return {Kind::Move, PointerButton::Primary, delta}; }
  static PointerAction cancel() { return {Kind::Cancel, PointerButton::Primary, {}}; }
};

struct PointerInput {
  static constexpr const char* ecs_type_name = "ui::PointerInput";
  PointerId pointer_id{};
  Location location{};
  PointerAction action{};
};

// How a node takes part in picking. Nodes without one block lower nodes
// and take hover.
struct Pickable {
  static constexpr const char* ecs_type_name = "ui::Pickable";
  bool should_block_lower = true;
  bool is_hoverable = true;
  static Pickable ignore() { return {false, false}; }
};

// Kept on nodes that carry it: pressed by some pointer, else hovered.
struct Interaction {
  static constexpr const char* ecs_type_name = "ui::Interaction";
  enum class State : std::uint8_t { None, Hovered, Pressed };
  State state = State::None;
  friend bool operator==(const Interaction&, const Interaction&) = default;
};

// Kept on nodes that carry it: some pointer is over the node or a descendant.
struct Hovered {
  static constexpr const char* ecs_type_name = "ui::Hovered";
  bool value = false;
  friend bool operator==(const Hovered&, const Hovered&) = default;
};

struct PickingSettings {
  static constexpr const char* ecs_type_name = "ui::PickingSettings";
  // Presses on the same node closer than this count up (2, 3, ...). Linux
  // has no system value; the application may set one.
  std::chrono::nanoseconds multi_click_interval = std::chrono::milliseconds(500);
  bool is_enabled = true;
};

// Events, each delivered as `Pointer<E>`.
struct Over {};
struct Out {};
struct Move {
  Vec2 delta{};
};
struct Press {
  PointerButton button{};
};
struct Release {
  PointerButton button{};
};
struct Click {
  PointerButton button{};
  std::uint32_t count = 1;
  std::chrono::nanoseconds duration{};  // since the press
};
struct DragStart {
  PointerButton button{};
};
struct Drag {
  PointerButton button{};
  Vec2 distance{};  // from the press
  Vec2 delta{};
};
struct DragEnd {
  PointerButton button{};
  Vec2 distance{};
};
struct DragEnter {
  PointerButton button{};
  ecs::Entity dragged{};
};
struct DragOver {
  PointerButton button{};
  ecs::Entity dragged{};
};
struct DragLeave {
  PointerButton button{};
  ecs::Entity dragged{};
};
struct DragDrop {
  PointerButton button{};
  ecs::Entity dropped{};
};

template <class E>
struct Pointer {
  static constexpr bool ecs_propagate = true;
  PointerId pointer_id{};
  Location pointer_location{};
  ecs::Entity hit{};  // the node the event was triggered on
  E event{};
};

// The nodes each pointer is over, topmost first (after this frame's input).
struct HoverMap {
  static constexpr const char* ecs_type_name = "ui::HoverMap";
  std::unordered_map<PointerId, std::vector<ecs::Entity>, PointerIdHash> hovered;
  bool is_hovered(ecs::Entity e) const;
};

// Per pointer and button: the nodes a press went to, where and when.
struct PressedNodes {
  static constexpr const char* ecs_type_name = "ui::PressedNodes";
  struct Record {
    std::vector<ecs::Entity> nodes;
    Location at{};
    std::chrono::steady_clock::time_point when{};
    bool dragging = false;
    std::vector<ecs::Entity> drag_over;  // nodes under the drag
  };
  struct KeyHash {
    std::size_t operator()(const std::pair<PointerId, PointerButton>& k) const noexcept {
      return PointerIdHash{}(k.first) * 3 + static_cast<std::size_t>(k.second);
    }
  };
  std::unordered_map<std::pair<PointerId, PointerButton>, Record, KeyHash> records;
  Record* get(const PointerId& p, PointerButton b);
  // The release then clicks nothing and starts no drag.
  void clear(const PointerId& p, PointerButton b) { records.erase({p, b}); }
  bool is_pressed(ecs::Entity e) const;
};

struct PickingSystems {
  // PreUpdate, after the input states: pointer input becomes events.
  static ecs::SystemSet input() { return "ui::PickingSystems::Input"; }
  // Hover and interaction components follow.
  static ecs::SystemSet last() { return "ui::PickingSystems::Last"; }
};

// The topmost-first nodes under a window point (logical px), then the
// window when no node blocks it.
std::vector<ecs::Entity> hit_test(ecs::World& world, const Location& at);

// The systems (public for callers that run them directly).
void mouse_pointer_input(ecs::World& world);
void pointer_events(ecs::World& world);
void update_interactions(ecs::World& world);

class PickingPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "ui::PickingPlugin"; }
};

}  // namespace ui
