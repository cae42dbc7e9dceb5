// The in-process collaboration room of scripted runs: the front document
// hosts it, simulated peers join with replicas of their own (mirror, block
// editor, property store, caret), and each frame the document's
// synchronisation exchanges updates through the room's own CRDT document as
// it would through the relay.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crdt/doc.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/sync/history/version.hpp"
#include "tessarine/sync/steps.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/presence.hpp"

namespace tessarine::sync {
class Sync;
}

namespace tessarine::sync::local {

struct Replica {
  tsr_sync::Mirror mirror;
  tsr_blocks::Editor editor;
  tsr_model::props::Props props;
  std::optional<crdt::Cursor> cursor;  // the caret presence shows
};

// The host holds lane 1; peers take 2, 3, … below the lane count.
inline constexpr std::uint32_t kHostLane = 1;

class Room {
 public:
  explicit Room(crdt::Doc doc) : doc(std::move(doc)) {}

  crdt::Doc doc;
  std::map<std::string, Replica> replicas;  // by name, ascending
  std::uint32_t next_lane = 2;
  bool offline = false;
  // The versions the "version" steps saved, oldest first, each with a
  // shallow snapshot of the host mirror taken with it.
  std::vector<std::pair<history::Version, crdt::Bytes>> versions;

  std::expected<void, std::string> add_peer(const std::string& name, const tsr_blocks::Editor& editor,
                                            const tsr_model::props::Props& store, Sync& host);
  std::expected<Replica*, std::string> peer(std::string_view name);
  std::expected<void, std::string> check_converged(tsr_sync::Mirror& host);
  std::vector<tsr_sync::presence::Peer> peers(tsr_sync::Mirror& host);
};

// Pushes the mirror's changes the room lacks into the room.
tsr_sync::Result<void> upload(crdt::Doc& room, tsr_sync::Mirror& mirror);
// Pulls the room's changes the mirror lacks into it and its stores: true
// when the document changed.
tsr_sync::Result<bool> download(crdt::Doc& room, tsr_sync::Mirror& mirror, tsr_blocks::Editor& editor,
                                tsr_model::props::Props& store);
// The first block (from the first editable one) whose text starts with the
// prefix, and the offset clamped into it.
std::expected<tsr_blocks::Position, std::string> position(const tsr_blocks::Editor& editor,
                                                          std::string_view prefix, std::uint64_t offset);

// Runs a sync step on the document (the active one when none is given).
std::expected<void, std::string> run(const Step& step, ecs::World& world,
                                     std::optional<ecs::Entity> document);
// "Serve", "Peer(\"ana\")", … : the step's debug form.
std::string debug_text(const Step& step);

}  // namespace tessarine::sync::local
