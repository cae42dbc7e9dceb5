// The light table: a sheet over the work area showing every slide as a
// thumbnail cell in a wrapping grid. The user looks the deck over, picks a
// slide, drags cells to reorder slides and goes back to the editor with
// Enter or a double click. `LightTablePlugin` registers all of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/navigator/list.hpp"
#include "tsr_app_commands/command.hpp"
#include "window/input.hpp"

namespace deck_model {
struct Slide;
}
namespace tessarine::layout {
struct Chrome;
}

namespace tessarine::lighttable {

// Window-scoped: each document window keeps its own.
struct LightTable {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::LightTable";
  // The last primary click that selected a cell's slide: index and seconds.
  std::optional<std::pair<std::size_t, double>> last_click;
  std::size_t columns = 0;
  std::size_t cells = 0;
  float cell_width = 0;
  // The current slide's cell is to be scrolled into view.
  bool reveal = false;

  // The state dump's line.
  std::string describe(const layout::Chrome& chrome) const;
};

// On the sheet root: 0 hidden above the work area, 1 in place.
struct LightTableSheet {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::LightTableSheet";
  float progress = 0;
  bool open = false;
};
struct SizeButton {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::SizeButton";
  float step = 0;  // -1 or +1
};
struct LightScroll {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::LightScroll";
};
struct LightGrid {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::LightGrid";
};
struct LightSub {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::LightSub";
};

// On each cell.
struct LightCell {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::LightCell";
  navigator::SlideTarget target;
  std::size_t index = 0;
};
struct LightFrame {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::LightFrame";
  ecs::Entity cell{};
};
struct LightNumber {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::LightNumber";
  ecs::Entity cell{};
};
struct LightThumb {
  static constexpr const char* ecs_type_name = "tessarine::lighttable::LightThumb";
};

// The entities of one cell.
struct Parts {
  ecs::Entity cell{}, thumb{}, number{}, title{}, skip{};
};

// What `sync` built, kept with the system.
struct Built {
  std::vector<Parts> parts;
  float pending_width = 0;
  std::optional<ecs::Instant> pending_since;
  std::optional<ecs::Entity> grid;
  std::uint64_t generation = 0;
  tsr_document_session::SessionId session;
  float thumb_width = 0;
};

// Size limits and step of the requested cell width.
inline constexpr float kMinSize = 120;
inline constexpr float kMaxSize = 480;
inline constexpr float kSizeStep = 40;
// The wait after the last change of cell width before thumbnails are drawn
// again at the new resolution.
inline constexpr std::chrono::milliseconds kRerenderDelay{250};

struct Geometry {
  std::size_t columns = 1;
  float cell = 60;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};
// Columns and cell width for a grid `width` logical px wide at the requested
// size; none while the grid is not laid out (under 20 px).
std::optional<Geometry> grid_geometry(float width, float size);
// The size after a size-button step, within the limits.
float stepped_size(float size, float step);
// Where a grid key moves the current slide `current` of `count` slides in
// `columns` columns.
enum class Move { Down, Up, Left, Right, Home, End };
std::size_t move_target(Move move, std::size_t current, std::size_t count, std::size_t columns);
// A copy of a converted slide with an id of the light table's own for cell
// position `index`.
deck_model::Slide salted(const deck_model::Slide& slide, std::size_t index);

// Makes the slide current; true when there is a current slide afterwards.
bool select(state::Studio& studio, tsr_document_session::document::EditorDocument& document, std::size_t index);

// Systems, in their phases.
void mount(ecs::World& world);
void animate(ecs::World& world);
void snap_sheet(ecs::World& world);
// The sheet is still on its way open or closed.
bool animating(ecs::World& world);
void sync(ecs::World& world, ecs::Local<Built> built);
void rings(ecs::World& world);
// The keys' own state: true while the keys of this frame are ignored
// because something else had the keyboard in the previous one.
struct KeyState {
  bool swallow = false;
  ecs::MessageCursor<window::KeyboardInput> cursor;
};
void keys(ecs::World& world, ecs::Local<KeyState> state);
void commands(ecs::World& world,
              ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> cursor);

class LightTablePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::lighttable::LightTablePlugin"; }
};

}  // namespace tessarine::lighttable
