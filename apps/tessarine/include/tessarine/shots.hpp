// The screenshot tour: `--shots <dir>` walks the running application
// through a fixed list of named stops over the demo deck and writes one
// PNG of the main window per stop into the folder. Each stop counts its own
// frames: the first runs the stop's set-up, the capture frame takes the
// picture, six frames later the next stop begins. `TSR_SHOTS_FROM` starts
// at the first stop whose name begins with its value. Twenty frames after
// the last stop the application exits with success.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/transform.hpp"
#include "ecs/app.hpp"
#include "tsr_blocks/block.hpp"
#include "ui/math.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::shots {

struct Stop {
  std::string_view name;
  std::uint32_t capture = 0;  // the frame within the stop the picture is taken at
};
// The 129 stops in tour order.
std::span<const Stop> stops();

// The property store's state before a hover preview.
struct StoreState {
  std::uint64_t revision = 0;
  std::pair<std::size_t, std::size_t> history{0, 0};  // undo and redo depths
  bool edited = false;
  friend bool operator==(const StoreState&, const StoreState&) = default;
};

struct Shots {
  static constexpr const char* ecs_type_name = "tessarine::shots::Shots";

  std::filesystem::path dir;
  std::vector<double> frame_times;  // milliseconds, sampled at the current stop
  std::optional<StoreState> store_before;
  std::size_t index = 0;
  std::optional<std::array<float, 2>> anchor;
  std::uint32_t frame = 0;

  // The tour folder from "--shots" (created with its parents) and the
  // starting stop from `TSR_SHOTS_FROM`; none when the tour is off.
  static std::optional<Shots> from_args(std::span<const std::string> args);
  static std::optional<Shots> from_args(std::span<const std::string> args, std::optional<std::string_view> from);
};

// The first stop whose name starts with `from`; 0 without a match.
std::size_t start_index(std::optional<std::string_view> from);
// The first block whose text starts with the prefix; 0 when none does.
std::size_t find_block(std::span<const tsr_blocks::Block> blocks, std::string_view prefix);
// The session's slide titles joined by " | ".
std::string titles(const state::Studio& studio);
// The slide transition a transition stop shows.
std::optional<std::string_view> tour_transition(std::string_view stop);

// What the stops read and drive on the stage.
struct StageTour {
  ecs::World& world;

  // The frame of the session's current element on the converted slide.
  std::optional<deck_model::Transform2d> frame() const;
  // The frame of an element or group by id on the converted slide.
  std::optional<deck_model::Transform2d> frame_of(std::uint64_t id) const;
  // Moves the stage's injected pointer to a slide point, the button held
  // when `pressed`; at (0, 0) while no preview slide is laid out.
  void point(ui::Vec2 slide, bool pressed);
  // Gives the stage back to the real pointer.
  void release();
};

// The tour's one system, once a frame before the deck is derived.
void drive(ecs::World& world);
// Inserts the resource, keeps frames coming and adds `drive`.
void install(ecs::App& app, Shots shots);

}  // namespace tessarine::shots
