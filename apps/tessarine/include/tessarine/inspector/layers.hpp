// The layers pane: a resizable column beside the inspector dock that lists
// the current slide's elements and groups as an outline, front-most first,
// each group followed by its members. Rows select nodes on the stage and in
// the text, toggle visibility and lock, open a context menu, restack and
// regroup by drag and drop, and open a small popover that renames a layer
// or edits its mask. Every gesture becomes one `Edit` message that `handle`
// applies; the pane changes the document only through the studio's
// selection, the arrange operations, the group model and commands.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/layout.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/groups.hpp"
#include "ui/math.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::inspector::layers {

using tsr_app_commands::command::Command;
using tsr_document_session::SessionId;

// The address of one layer row, and a component on every row node.
struct Row {
  static constexpr const char* ecs_type_name = "tessarine::inspector::layers::Row";
  SessionId session;
  std::uint64_t slide = 0;
  std::uint64_t id = 0;  // an element, or a group (bit 62)

  // The row's session is the studio's, its slide is current, and its node
  // is an element of that slide or a group with a direct member on it.
  bool live(const state::Studio& studio) const;
  friend bool operator==(const Row&, const Row&) = default;
};

enum class Detail : std::uint8_t { Mask, Name };

namespace op {
struct Click {
  bool range = false, toggle = false;
  friend bool operator==(const Click&, const Click&) = default;
};
struct Disclosure {
  friend bool operator==(const Disclosure&, const Disclosure&) = default;
};
struct Lock {
  friend bool operator==(const Lock&, const Lock&) = default;
};
struct Eye {
  friend bool operator==(const Eye&, const Eye&) = default;
};
struct Context {
  ui::Vec2 position{};  // window position, logical px
  friend bool operator==(const Context&, const Context&) = default;
};
struct Details {
  Detail detail = Detail::Name;
  friend bool operator==(const Details&, const Details&) = default;
};
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
struct Run {
  Command command;
  std::vector<std::uint64_t> ids;
  friend bool operator==(const Run&, const Run&) = default;
};
struct Out {
  std::vector<std::uint64_t> ids;
  friend bool operator==(const Out&, const Out&) = default;
};
struct Reveal {
  std::uint64_t id = 0;
  friend bool operator==(const Reveal&, const Reveal&) = default;
};
struct Drop {
  Row drag;
  std::optional<std::uint64_t> parent;  // none: the slide root
  std::optional<std::uint64_t> before;  // none: the front-most place
  friend bool operator==(const Drop&, const Drop&) = default;
};
}  // namespace op

using Op = std::variant<op::Click, op::Disclosure, op::Lock, op::Eye, op::Context, op::Details, op::Close,
                        op::Run, op::Out, op::Reveal, op::Drop>;

// The pane's one message: what to do, and to which row.
struct Edit {
  static constexpr const char* ecs_type_name = "tessarine::inspector::layers::Edit";
  Op op;
  Row row;
  friend bool operator==(const Edit&, const Edit&) = default;
};
std::ostream& operator<<(std::ostream& os, const Edit& edit);

inline Edit event(const Row& row, Op op) { return Edit{std::move(op), row}; }

// One derived row of the list.
struct Item {
  std::string name;
  std::string icon;
  Row row;
  std::uint32_t depth = 0;
  bool collapsed = false;
  bool visible = true;
  bool locked = false;
  bool hidden_by_folder = false;
  bool locked_by_folder = false;
  bool masked = false;
  bool matte = false;
  friend bool operator==(const Item&, const Item&) = default;
};

// The pane's view state; each document window keeps its own.
struct Outline {
  static constexpr const char* ecs_type_name = "tessarine::inspector::layers::Outline";
  std::optional<SessionId> session;
  std::optional<Row> anchor;
  std::optional<Row> cursor;
  std::optional<std::uint64_t> reveal;
  std::vector<std::uint64_t> last_selection;
  std::vector<std::uint64_t> rows;
  std::optional<std::pair<Row, Detail>> details;
  std::set<std::pair<std::uint64_t, std::uint64_t>> collapsed;  // (slide, group)
  bool focused = false;
  friend bool operator==(const Outline&, const Outline&) = default;
};

// Markers.
#define TSR_LAYERS_MARKER(Name)                                                          \
  struct Name {                                                                          \
    static constexpr const char* ecs_type_name = "tessarine::inspector::layers::" #Name; \
  }
TSR_LAYERS_MARKER(Sidebar);
TSR_LAYERS_MARKER(List);
TSR_LAYERS_MARKER(Toggle);
TSR_LAYERS_MARKER(Details);
TSR_LAYERS_MARKER(DetailForm);
TSR_LAYERS_MARKER(DropLine);
TSR_LAYERS_MARKER(Grip);
TSR_LAYERS_MARKER(RootZone);
#undef TSR_LAYERS_MARKER

// The pane's width: 0 unless the inspector and the pane are shown; else the
// stored width within window − 780 (at least 170), then 170..420.
float width(const layout::Chrome& chrome, float window_width);

// The selection as the pane's rows: a folder picked alone (not entered) is
// its own row, where the session's nodes would answer its elements; else
// `selected_nodes`.
std::vector<std::uint64_t> selected_rows(const tsr_document_session::SessionState& session);

// The rows of the current slide, front-most first, without the members of
// folded groups.
std::vector<Item> items(const state::Studio& studio, const Outline& outline);

// Where a drop on a target row (or the slide-root zone) puts the nodes.
struct Destination {
  std::optional<std::uint64_t> parent;
  std::optional<std::uint64_t> before;
  float line = 0;  // the indicator's vertical position, logical px
  friend bool operator==(const Destination&, const Destination&) = default;
};
Destination destination(const state::Studio& studio, const tsr_model::groups::Tree& tree, const Row& target, bool root,
                        const ui::Rect& rect, float pointer_y);

// The context menu of a right-clicked row over the selection as it is.
std::vector<tsr_design::popover::MenuItem> menu(const state::Studio& studio, const Row& row, bool has_style);

// Builders: the pane's tree under the shell node that holds the window's
// columns; the Layers button in the dock header; one row; the four drop
// observers of a row or of the slide-root zone.
void mount(ecs::World& world, ecs::Entity parent);
ecs::Entity toggle_button(ecs::World& world, ecs::Entity parent);
ecs::Entity spawn_row(ecs::World& world, ecs::Entity list, const Item& item, bool selected);
void drop_target(ecs::World& world, ecs::Entity target, const Row& row, bool root);

// Systems. `keyboard` and `handle` run in Commands before the dispatcher,
// `sync` and `details` in Shell, `position` after the UI layout.
struct SyncMemory {
  std::optional<ecs::Entity> list;
  std::optional<std::vector<Item>> items;
};
void sync(ecs::World& world, ecs::Local<SyncMemory> memory);
struct HandleMemory {
  ecs::MessageCursor<Edit> edits;
};
void handle(ecs::World& world, ecs::Local<HandleMemory> memory);
void keyboard(ecs::World& world);
void details(ecs::World& world);
void position(ecs::World& world);

void install(ecs::App& app);

}  // namespace tessarine::inspector::layers
