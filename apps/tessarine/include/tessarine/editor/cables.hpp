#pragma once
// The cables: thin curves from the end of each block's text in the editor
// to where its element sits on the slide preview, drawn into one image
// over the whole window and redrawn only when their geometry changes.

#include <cstdint>
#include <optional>
#include <vector>

#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"
#include "ui/math.hpp"

namespace tessarine::editor::cables {

// On the overlay node.
struct CableOverlay {
  static constexpr const char* ecs_type_name = "tessarine::editor::cables::CableOverlay";
};

// One cable, in logical pixels from the overlay's top-left corner.
struct Cable {
  ui::Vec2 start{}, end{};
  friend bool operator==(const Cable&, const Cable&) = default;
};

// What the image was drawn for: the cables, the overlay's physical size
// and the scale factor.
struct Geometry {
  std::vector<Cable> cables;
  std::uint32_t width = 0, height = 0;
  float scale = 1;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// Where a cable leaves a row's text: 4 px right of the laid-out text's end
// (kept 1 px inside the view), at its vertical middle; none when that lies
// outside the view. `text` is the text node's rectangle and `size` the
// laid-out text's logical size.
std::optional<ui::Vec2> start_of(const ui::Rect& text, ui::Vec2 size, const ui::Rect& view);
// The cable from `start` to the slide point `end`, both in window
// coordinates, relative to `origin`; none when the end lies outside the
// clip rectangle or not above the start.
std::optional<Cable> cable(ui::Vec2 start, ui::Vec2 end, const ui::Rect& clip, ui::Vec2 origin);

// The image of the cables: straight white RGBA whose alpha is the 2 px
// anti-aliased stroke of each cable's curve; empty for a zero size.
std::vector<std::uint8_t> rasterise(const Geometry& geometry);

// Spawns the overlay node under `parent`: absolutely placed over all of
// it, above everything, never taking the pointer, showing no image yet.
ecs::Entity overlay(ecs::World& world, ecs::Entity parent);

// What the system keeps between frames.
struct State {
  std::optional<Geometry> kept;
  std::optional<gpu::Texture> texture;
  std::uint64_t rasterised = 0;  // images drawn so far
};

// Every frame after the layout: hides the overlay unless the preview and
// its cables are shown over an editing slide, else collects the cables of
// the current slide's elements whose rows are mounted and redraws the
// image when they changed; the overlay is spawned under the window's
// shell when missing.
void draw(ecs::World& world, ecs::Local<State> state);

}  // namespace tessarine::editor::cables
