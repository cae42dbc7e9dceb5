// The arrange commands on the active document: align, distribute, stacking
// order, lock, hide, copy and paste of style, select all and select one
// element, the snapping switch's message and clearing the guides. The
// geometry and property rules are the document operations'
// (tsr_model::arrange); this decides what moves, how edits group for undo
// and what the status line says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_deck {
struct SlideMap;
}
namespace tsr_document_session {
struct SessionState;
}
namespace tsr_model::deck {
struct ElementKind;
}

namespace tessarine::arrange {

// The style Copy Style took, shared by all documents; its source (session
// id, slide key) pins a copied matte to one slide of one session.
struct StyleClipboard {
  static constexpr const char* ecs_type_name = "tessarine::arrange::StyleClipboard";
  std::optional<std::pair<std::uint64_t, std::uint64_t>> source;
  std::optional<tsr_model::arrange::Style> style;
};

// The elements that move with the selection, unlocked and on the map, with
// their stage bounds.
using MoveSet = std::vector<std::pair<std::uint64_t, tsr_model::arrange::Rect>>;
MoveSet movable(const tsr_document_session::SessionState& session, const tsr_deck::SlideMap& map);
// Moves each element by its offset (those under half a unit are left) in
// one undo group; how many moved.
std::size_t shift(tsr_document_session::SessionState& session, const MoveSet& set,
                  const std::vector<tsr_model::arrange::Offset>& offsets);

struct Moved {
  bool done = false;
  std::size_t moved = 0;
};
// One element aligns to the slide, several to their union.
Moved align(tsr_document_session::SessionState& session, const tsr_deck::SlideMap& map,
            tsr_model::arrange::Align alignment);
// Three or more elements, even gaps along the axis.
Moved distribute(tsr_document_session::SessionState& session, const tsr_deck::SlideMap& map,
                 tsr_model::arrange::Axis axis);
// The selection one step or all the way forward or back among its
// siblings; whether the order changed.
bool restack(tsr_document_session::SessionState& session, tsr_model::arrange::ZMove move);
// The node, else the selection, all locked (hidden) unless every one
// already is, then all unlocked (shown). None when nothing was done, else
// the new state.
std::optional<bool> toggle_lock(tsr_document_session::SessionState& session,
                                std::optional<std::uint64_t> node);
std::optional<bool> toggle_hidden(tsr_document_session::SessionState& session,
                                  std::optional<std::uint64_t> node);

// A layer's display name: its "layer-name" as stored when it holds more
// than white space (groups and elements alike), else the name of the
// current slide's element with that id, else "Group".
std::string layer_name(const tsr_document_session::SessionState& session, std::uint64_t id);

// The layer rows under the group (none: the top level), front-most first,
// each group followed at once by its own rows.
std::vector<std::uint64_t> front_rows(const tsr_model::groups::Tree& tree, std::optional<std::uint64_t> group);

// Moves the layer row at `from` (of `front_rows` of the current slide's
// whole tree) to just in front of the row at `to`, or to the very back when
// `to` is the row count; whether the tree changed.
bool move_layer(tsr_document_session::SessionState& session, std::size_t from, std::size_t to);

// The icon a layer row shows for an element of this kind.
std::string_view kind_icon(const tsr_model::deck::ElementKind& kind);

// Commands waiting for a fresh element map, with their tries and session.
struct Deferred {
  tsr_app_commands::command::Command command;
  std::uint8_t attempts = 0;
  std::uint64_t session = 0;
};
struct HandleState {
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
  std::vector<Deferred> pending;
};

// Commands phase, after the central dispatcher.
void handle(ecs::World& world, ecs::Local<HandleState> state);

class ArrangePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::arrange::ArrangePlugin"; }
};

}  // namespace tessarine::arrange
