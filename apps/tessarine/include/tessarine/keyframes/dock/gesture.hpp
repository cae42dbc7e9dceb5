// The dock's pointer gestures after the press: key moves with their live
// preview, box selection with its marquee, click-to-go on empty track, and
// Escape. A press only stores the gesture in the view; `track` follows the
// pointer every frame and turns the release into one command or a change of
// the key selection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/commands.hpp"

namespace tessarine::keyframes::dock::gesture {

// The box of a box selection: a root node in window coordinates.
struct Marquee {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::gesture::Marquee";
};

// The frame offset of the pressed key after `dx` px of travel: snapped to
// the shown keys when snap is on, bounded so no selected key leaves 0..18000.
std::int64_t drag_delta(const KeyframeView& view, const KeySel& key, float dx);

// A key chip as box selection sees it.
struct ChipHit {
  KeySel key;
  Point centre{};
  float width = 0;
  bool visible = true;
};

// One frame's input to the gesture.
struct Input {
  std::optional<Point> pointer;  // inside the window, logical px
  bool held = false;             // the primary button is down
  bool released = false;         // it went up during this frame
  bool escape = false;
  bool alt = false;
  std::vector<ChipHit> chips;
};
// What a frame of the gesture asks for.
struct Output {
  std::vector<commands::KeyframeCommand> commands;
  bool redraw = false;
  bool escaped = false;
};
// The pointer memory kept between frames: the start of the gesture it
// belongs to and the last position inside the window.
using Memory = std::optional<std::pair<Point, Point>>;

// One frame of the gesture over the view; pure apart from the view.
Output step(KeyframeView& view, const state::Studio& studio, const Input& input, Memory& memory);

// The system.
void track(ecs::World& world, ecs::Local<Memory> memory);

}  // namespace tessarine::keyframes::dock::gesture
