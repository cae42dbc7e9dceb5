// The in-process collaboration room: its peers, the exchange through its
// own CRDT document, the convergence check and the sync steps.
#include "tessarine/sync/local.hpp"

#include <algorithm>
#include <utility>

#include "common/quote.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_blocks/ids.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"

namespace tessarine::sync::local {

namespace doc = tsr_document_session::document;
using tsr_sync::Error;

namespace {

// Returns the bare unexpected value, which converts to an expected of any value type with a string
// error, so functions with different results can share it.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The slide key of a block of an editor's document; none before the first.
std::optional<std::uint64_t> slide_of_block(const tsr_blocks::Editor& editor, std::size_t block) {
  // The deck is derived from the current blocks on each call, so the answer follows the latest
  // edits. Callers get the slide's key, not its index.
  const auto deck = tsr_model::deck::derive(editor.blocks());
  if (deck.slides.empty()) return std::nullopt;
  const auto located = deck.locate(block);
  if (located.slide >= deck.slides.size()) return std::nullopt;
  return deck.slides[located.slide].key;
}

}  // namespace

// Sends the mirror's changes to the room, exporting only what the room's version lacks. Edits
// still sitting in an editor are not seen here; they must be flushed into the mirror first.
tsr_sync::Result<void> upload(crdt::Doc& room, tsr_sync::Mirror& mirror) {
  auto& own = mirror.document();
  const auto theirs = room.version();
  if (own.version() == theirs) return {};
  auto bytes = own.export_updates(theirs);
  if (!bytes) return tsr_sync::crdt_error(bytes.error());
  if (auto imported = room.import(*bytes); !imported) return tsr_sync::crdt_error(imported.error());
  return {};
}

// The opposite direction to upload: exports what the mirror lacks and hands it over as a batch of
// one, together with the editor and property store to bring up to date. Equal versions return
// false without exporting anything.
tsr_sync::Result<bool> download(crdt::Doc& room, tsr_sync::Mirror& mirror, tsr_blocks::Editor& editor,
                                tsr_model::props::Props& store) {
  const auto own = mirror.document().version();
  if (room.version() == own) return false;
  auto bytes = room.export_updates(own);
  if (!bytes) return tsr_sync::crdt_error(bytes.error());
  const crdt::Bytes blobs[] = {std::move(*bytes)};
  return mirror.pull_into(blobs, editor, store);
}

// The first editable block that starts with the prefix wins, so a prefix shared by several blocks
// picks the earliest, and an empty prefix picks the first editable block.
std::expected<tsr_blocks::Position, std::string> position(const tsr_blocks::Editor& editor,
                                                          std::string_view prefix, std::uint64_t offset) {
  const auto& blocks = editor.blocks();
  for (std::size_t i = editor.first_editable_block(); i < blocks.size(); ++i) {
    if (!blocks[i].text.starts_with(prefix)) continue;
    // The offset is capped at the text's size in bytes before it is narrowed, so an offset of 99
    // in a five-byte block becomes 5; the editor then clamps the position itself.
    return editor.clamp_position(i, static_cast<std::size_t>(std::min<std::uint64_t>(offset, blocks[i].text.size())));
  }
  return fail("no peer block starts with " + common::debug_quoted(prefix));
}

// The peer starts from the room's document, not from the host's editor, so host edits not yet
// uploaded are absent from it. The host's editor and store only provide the scratch copies that
// the room's content is projected into.
std::expected<void, std::string> Room::add_peer(const std::string& name, const tsr_blocks::Editor& editor,
                                                const tsr_model::props::Props& store, Sync& host) {
  if (replicas.contains(name)) return fail("a sync peer named " + common::debug_quoted(name) + " already exists");
  if (next_lane >= tsr_blocks::journal::IdLane::kLaneCount) return fail("no replica lanes remain");
  // The lane is used up here even if a later step fails, so a number may be skipped but is not
  // handed out twice.
  const std::uint32_t lane = next_lane++;
  auto snapshot = doc.export_snapshot();
  if (!snapshot) return fail(Error::from_crdt(snapshot.error()).display());
  crdt::PeerId peer = lane;
  // Replicas editing one CRDT document need distinct peer ids. The lane number serves as the id
  // unless the host already has it; adding the lane count then moves it beyond every lane, so it
  // cannot match a later peer either.
  if (peer == host.mirror.document().peer_id()) peer += tsr_blocks::journal::IdLane::kLaneCount;
  auto mirror = tsr_sync::Mirror::from_snapshot(*snapshot, peer);
  if (!mirror) return fail(mirror.error().display());
  tsr_blocks::Editor own = editor.scratch();
  tsr_model::props::Props props = store.scratch();
  const auto projection = mirror->rebuild();
  if (auto applied = projection.apply(own, props); !applied) return fail(applied.error().display());
  // Separate lanes keep ids created independently by different peers from coinciding when their
  // edits meet.
  own.set_id_lane(lane);
  props.set_id_lane(lane);
  own.set_history_enabled(false);
  props.set_history_enabled(false);
  own.set_read_only(false);
  props.set_write_access(tsr_model::props::WriteAccess::All);
  // Journals are switched on last, once the room's content and the lanes are in place, so what is
  // recorded from here on is the peer's own editing.
  own.set_journal_enabled(true);
  props.set_journal_enabled(true);
  replicas.emplace(name, Replica{std::move(*mirror), std::move(own), std::move(props), std::nullopt});
  return {};
}

// The pointer leads into the room's own replicas, so use it at once and do not keep it across a
// change to them.
std::expected<Replica*, std::string> Room::peer(std::string_view name) {
  const auto found = replicas.find(std::string(name));
  if (found == replicas.end()) return fail("there is no sync peer named " + common::debug_quoted(name));
  return &found->second;
}

// Versions are compared first, since contents can only be expected to agree once everyone has the
// same changes. Only then does each replica's mirror check its own editor and properties. The host
// is compared by version alone.
std::expected<void, std::string> Room::check_converged(tsr_sync::Mirror& host) {
  const auto room = doc.version();
  if (host.document().version() != room) return fail("Local document has pending changes.");
  for (auto& [name, replica] : replicas) {
    if (replica.mirror.document().version() != room) return fail(name + " has pending changes.");
  }
  for (auto& [name, replica] : replicas) {
    if (auto checked = replica.mirror.check(replica.editor, replica.props); !checked)
      return fail(checked.error().display());
  }
  return {};
}

// The name serves as key, user and display name at once, which works because add_peer refuses
// duplicates. A peer without a captured cursor is still listed, with no caret or slide set.
std::vector<tsr_sync::presence::Peer> Room::peers(tsr_sync::Mirror& host) {
  std::vector<tsr_sync::presence::Peer> out;
  std::size_t index = 0;
  for (auto& [name, replica] : replicas) {
    tsr_sync::presence::Peer peer;
    peer.key = name;
    peer.user = name;
    peer.name = name;
    // Colours follow the iteration order and repeat after eight, so the ninth peer gets 0 again.
    peer.colour = static_cast<std::uint8_t>(index++ % 8);
    if (replica.cursor) {
      // One cursor is resolved twice because the two documents may differ. The host's mirror gives
      // the caret's place in the host's text, while the slide lookup needs a block index that fits
      // the peer's own editor.
      peer.caret = host.resolve_cursor(*replica.cursor);
      if (const auto own = replica.mirror.resolve_cursor(*replica.cursor))
        peer.slide = slide_of_block(replica.editor, own->block);
    }
    out.push_back(std::move(peer));
  }
  return out;
}

namespace {

// Collects every match instead of stopping at the first, so that no active document and several
// active documents give different errors.
std::expected<ecs::Entity, std::string> active_document(ecs::World& world) {
  std::vector<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<doc::ActiveDocumentSession>>()) found.push_back(e);
  if (found.empty()) return fail("No entities fit the query tessarine::sync::local::run's active document");
  if (found.size() > 1) return fail("Multiple entities fit the query tessarine::sync::local::run's active document");
  return found.front();
}

constexpr std::string_view kNoRoom = "start a sync room with {\"sync\":{\"serve\":true}}";

}  // namespace

// Runs one step on the given document, or on the single active one when none is given. Sync state
// is created on first use, and every step except Serve needs a room that is already open.
std::expected<void, std::string> run(const Step& step, ecs::World& world, std::optional<ecs::Entity> document) {
  ecs::Entity target;
  if (document) {
    target = *document;
  } else {
    auto active = active_document(world);
    if (!active) return fail(active.error());
    target = *active;
  }
  // The entity may have been despawned since the caller obtained it, so this comes before any
  // component is fetched.
  if (!world.is_alive(target)) return fail("the step's document is gone");
  auto editor_document = world.get_mut<doc::EditorDocument>(target);
  auto studio_ref = world.get_mut<state::Studio>(target);
  if (!editor_document || !studio_ref) return fail("the step's document has no editor");
  tsr_blocks::Editor& editor = (*editor_document)->editor;
  state::Studio& studio = studio_ref->get();
  // Initialization has to fill studio.sync, which is dereferenced right after this.
  if (!studio.sync) {
    if (auto made = initialize_studio(editor, studio); !made) return fail(made.error().display());
  }
  Sync& sync = *studio.sync;
  auto& store = studio->props;

  if (std::holds_alternative<steps::Serve>(step)) {
    if (sync.room || sync.is_shared()) return fail("this document is already in a collaboration room");
    // The flush must come before the snapshot: it moves pending edits from the editor and the
    // store into the mirror, and without it the room would open without them.
    if (auto flushed = sync.flush(editor, store); !flushed) return fail(flushed.error().display());
    auto snapshot = sync.mirror.snapshot();
    if (!snapshot) return fail(snapshot.error().display());
    auto room_doc = crdt::Doc::from_snapshot(*snapshot);
    if (!room_doc) return fail(Error::from_crdt(room_doc.error()).display());
    sync.room.emplace(std::move(*room_doc));
    // The host changes lanes only once the room exists, so a failed Serve leaves its id allocation
    // as it was. From here on its new ids stay apart from those of the peers.
    editor.set_id_lane(kHostLane);
    store.set_id_lane(kHostLane);
    return {};
  }
  if (!sync.room) return fail(std::string(kNoRoom));
  Room& room = *sync.room;
  return std::visit(
      [&](const auto& s) -> std::expected<void, std::string> {
        using T = std::decay_t<decltype(s)>;
        // Serve has already returned above, but the visitor must still accept it; otherwise it
        // would reach the last branch and fail the assertion there.
        if constexpr (std::is_same_v<T, steps::Serve>) {
          return {};
        } else if constexpr (std::is_same_v<T, steps::Peer>) {
          return room.add_peer(s.name, editor, store, sync);
        } else if constexpr (std::is_same_v<T, steps::Offline>) {
          // Only sets the flag; no changes are exchanged at this point.
          room.offline = s.on;
          return {};
        } else if constexpr (std::is_same_v<T, steps::PeerInsert>) {
          auto peer = room.peer(s.peer);
          if (!peer) return fail(peer.error());
          // The prefix is matched against the peer's own text, which may differ from the host's.
          // The insertion then stays in the peer's editor: this step neither flushes it nor sends
          // it to the room.
          auto at = position((*peer)->editor, s.block, s.offset);
          if (!at) return fail(at.error());
          (void)(*peer)->editor.move_cursor(at->block, at->offset, false);
          (*peer)->editor.insert_text(s.text);
          return {};
        } else if constexpr (std::is_same_v<T, steps::PeerMove>) {
          auto peer = room.peer(s.peer);
          if (!peer) return fail(peer.error());
          auto from = position((*peer)->editor, s.block, 0);
          if (!from) return fail(from.error());
          // Both indices are looked up before the move, so they refer to the same block order.
          auto to = position((*peer)->editor, s.to, 0);
          if (!to) return fail(to.error());
          (*peer)->editor.move_block(from->block, to->block);
          return {};
        } else if constexpr (std::is_same_v<T, steps::PeerProp>) {
          auto peer = room.peer(s.peer);
          if (!peer) return fail(peer.error());
          Replica& replica = **peer;
          std::size_t block = replica.editor.cursor().block;
          // A named block replaces the caret's block. It is looked up whatever the target is, so a
          // prefix that matches nothing fails even for "deck", which otherwise ignores the block.
          if (s.block) {
            auto at = position(replica.editor, *s.block, 0);
            if (!at) return fail(at.error());
            block = at->block;
          }
          tsr_model::props::Target where;
          if (s.target == "element") {
            // The caret's index is used directly as a subscript below, so it is checked against
            // the block count first.
            if (block >= replica.editor.blocks().size()) return fail("the peer's caret is past the last block");
            where = tsr_model::props::Target::element(replica.editor.blocks()[block].id);
          } else if (s.target == "slide") {
            const auto slide = slide_of_block(replica.editor, block);
            if (!slide) return fail("the peer's block is on no slide");
            where = tsr_model::props::Target::slide(*slide);
          } else if (s.target == "deck") {
            where = tsr_model::props::Target::deck();
          } else {
            return fail("unknown property target " + common::debug_quoted(s.target));
          }
          (void)replica.props.set(where, s.key, s.value);
          return {};
        } else {
          // A step type added without its own branch stops the build here instead of being run as
          // a cursor move.
          static_assert(std::is_same_v<T, steps::PeerCursor>);
          auto peer = room.peer(s.peer);
          if (!peer) return fail(peer.error());
          Replica& replica = **peer;
          auto at = position(replica.editor, s.block, s.offset);
          if (!at) return fail(at.error());
          (void)replica.editor.move_cursor(at->block, at->offset, false);
          // The caret is captured in the peer's mirror, so its own edits go
          // there first.
          if (auto flushed = replica.mirror.flush(replica.editor, replica.props); !flushed)
            return fail(flushed.error().display());
          // Keeping a CRDT cursor instead of a block and offset lets the caret follow its text
          // through later edits; peers resolves it again on each call.
          replica.cursor = replica.mirror.capture_cursor(at->block, at->offset, crdt::Side::Middle);
          return {};
        }
      },
      step);
}

// Prints a step as its type name with fields in braces, such as Peer { name: "ann" }, with texts
// quoted and escaped.
std::string debug_text(const Step& step) {
  const auto q = [](std::string_view text) { return common::debug_quoted(text); };
  return std::visit(
      [&](const auto& s) -> std::string {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, steps::Serve>) {
          return "Serve";
        } else if constexpr (std::is_same_v<T, steps::Peer>) {
          return "Peer { name: " + q(s.name) + " }";
        } else if constexpr (std::is_same_v<T, steps::Offline>) {
          return std::string("Offline { on: ") + (s.on ? "true" : "false") + " }";
        } else if constexpr (std::is_same_v<T, steps::PeerInsert>) {
          return "PeerInsert { peer: " + q(s.peer) + ", block: " + q(s.block) + ", text: " + q(s.text) +
                 ", offset: " + std::to_string(s.offset) + " }";
        } else if constexpr (std::is_same_v<T, steps::PeerMove>) {
          return "PeerMove { peer: " + q(s.peer) + ", block: " + q(s.block) + ", to: " + q(s.to) + " }";
        } else if constexpr (std::is_same_v<T, steps::PeerProp>) {
          // An absent block prints as None. For the value only its presence is shown, as Some(..),
          // never its content.
          return "PeerProp { peer: " + q(s.peer) + ", target: " + q(s.target) + ", block: " +
                 (s.block ? "Some(" + q(*s.block) + ")" : std::string("None")) + ", key: " + q(s.key) +
                 ", value: " + (s.value ? std::string("Some(..)") : std::string("None")) + " }";
        } else {
          // This last branch stands for PeerCursor, so a new step type needs a branch of its own
          // above it.
          return "PeerCursor { peer: " + q(s.peer) + ", block: " + q(s.block) +
                 ", offset: " + std::to_string(s.offset) + " }";
        }
      },
      step);
}

}  // namespace tessarine::sync::local
