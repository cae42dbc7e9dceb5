/*
 * Keeps a CRDT document in step with a block editor and a property store. Local edits leave both
 * journals, are merged by sequence, cut into runs by author and group, and committed under an
 * origin string; in the other direction the document is projected to blocks and properties that
 * are loaded into the editor and the store. Two undo managers listen to the same document and tell
 * user steps from agent steps by origin prefix, sharing one selection record behind a lock. While
 * the mirror is poisoned, flushing is refused until a rebuild.
 */
#include "tsr_sync/mirror.hpp"

#include <algorithm>
#include <bit>
#include <memory>

#include "tsr_blocks/editor.hpp"
#include "tsr_sync/blocks.hpp"
#include "tsr_sync/props.hpp"

namespace tsr_sync {

using tsr_model::props::Props;

// Reads the sixteen bytes as two big-endian halves and folds them into one number. Without the
// rotation two equal halves would cancel to 0. With all bytes zero but the last, which is 1, the
// low half rotates to 131072 and that is the peer id. The reserved id is replaced by 0.
crdt::PeerId replica_peer_id(const common::Uuid& replica) {
  std::uint64_t high = 0, low = 0;
  for (int i = 0; i < 8; ++i) high = high << 8 | replica.bytes[i];
  for (int i = 8; i < 16; ++i) low = low << 8 | replica.bytes[i];
  const std::uint64_t peer = high ^ std::rotl(low, 17);
  return peer == crdt::kReservedPeer ? 0 : peer;
}

// The author flag is part of the group, so a user group and an agent group with equal numbers stay
// apart. Without an origin there is no group, and flush() commits such a change alone.
std::optional<JournalGroup> journal_group(const Stamp& stamp) {
  if (stamp.origin == tsr_blocks::journal::kNoOrigin) return std::nullopt;
  return JournalGroup{is_agent(stamp), stamp.origin, stamp.group};
}

BlockChange BlockChange::from(const tsr_blocks::journal::Splice& splice) {
  BlockChange change;
  // This is the selection from before the edit; flush() hands it on as the one to remember for
  // undo.
  change.selection = splice.before;
  change.start = splice.start;
  change.end = splice.end;
  change.removed = splice.removed;
  change.inserted = splice.inserted;
  change.identities = splice.role_ids;
  change.reveal = splice.reveal;
  return change;
}

// Empties both journals into one list ordered by stamp sequence: splices 1 and 4 with property
// writes 2 and 3 come out as 1, 2, 3, 4. The sort is not stable, so the order rests on sequence
// numbers being distinct.
std::vector<std::pair<Stamp, Change>> drain_journals(tsr_blocks::Editor& editor, Props& store) {
  std::vector<std::pair<Stamp, Change>> out;
  for (auto& splice : editor.drain_journal()) out.emplace_back(splice.stamp, Change{BlockChange::from(splice)});
  for (auto& entry : store.drain_journal())
    out.emplace_back(entry.stamp, Change{PropChange{entry.target, std::move(entry.key), std::move(entry.after)}});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.sequence < b.first.sequence; });
  return out;
}

Result<void> Projection::apply(tsr_blocks::Editor& editor, Props& store) const {
  // Blocks go first because the editor can refuse them; on refusal the property store is left
  // untouched.
  if (!editor.apply_remote(blocks)) return std::unexpected(Error::invalid("invalid block sequence"));
  store.apply_remote(props);
  return {};
}

// A Map reference must hold a map id. If the map cannot be read, the result is a default block, as
// for the stray and trailing kinds.
Block BlockRef::project(crdt::Doc& doc) const {
  Block block;
  switch (kind) {
    case Kind::Map:
      if (auto read = blocks::project(doc, *map_id)) block = std::move(*read);
      break;
    case Kind::Stray:
    case Kind::TrailingParagraph:
      break;
    case Kind::LeadingSeparator:
      block.text = "---";
      break;
  }
  // Set last, so the reference's id replaces whatever id was read from the map.
  block.id = id;
  return block;
}

// ---- Construction ------------------------------------------------------------

Mirror::Mirror(std::unique_ptr<crdt::Doc> doc, std::vector<BlockRef> shadow)
    : doc_(std::move(doc)),
      shadow_(std::move(shadow)),
      undo_selection_(std::make_shared<Shared>()),
      comment_lock_(std::make_unique<std::mutex>()) {
  struct Config {
    History* history;
    std::vector<std::string> excluded;
  };
  // Commits use the origins "user", "agent:self" and "view:reveal". The first list leaves user
  // commits to the project history, the second leaves agent commits to the agent history, and
  // "view:" keeps reveals out of both.
  const Config configs[] = {
      {&project_history_, {"repair:block-ids", "asset:manifest", "view:", "undo", "agent:"}},
      {&agent_history_, {"repair:block-ids", "asset:manifest", "view:", "undo", "user"}},
  };
  for (const auto& config : configs) {
    auto manager = std::make_unique<crdt::UndoManager>(*doc_);
    manager->set_max_undo_steps(History::kMaxSteps);
    for (const auto& prefix : config.excluded) manager->add_exclude_origin_prefix(prefix);
    // The callbacks hold the shared state weakly, so they do not keep it alive and do nothing once
    // it is gone. They capture no pointer to the mirror, which may be moved.
    std::weak_ptr<Shared> shared = undo_selection_;
    manager->set_on_push([shared](crdt::UndoSide, const crdt::IdSpan&) {
      auto s = shared.lock();
      if (!s) return crdt::StepMeta{};
      std::lock_guard guard(s->lock);
      return s->selection.push_meta(s->selection.applying);
    });
    manager->set_on_pop([shared](crdt::UndoSide, const crdt::IdSpan&, const crdt::StepMeta& meta) {
      auto s = shared.lock();
      if (!s) return;
      std::lock_guard guard(s->lock);
      s->selection.popped = meta;
    });
    config.history->manager = std::move(manager);
  }
}

// Trusts the caller's block references and just recounts them, where from_snapshot() derives them
// from the document.
Mirror Mirror::with_doc(crdt::Doc doc, std::vector<BlockRef> shadow) {
  Mirror mirror(std::make_unique<crdt::Doc>(std::move(doc)), std::move(shadow));
  mirror.recount_shadow();
  return mirror;
}

// The document and the managers sit behind pointers, so their addresses survive the move and the
// managers stay attached.
Mirror::Mirror(Mirror&&) noexcept = default;
// Member-wise assignment would replace the document before the undo
// managers that listen to it, and the old managers would then unsubscribe
// from a document already gone: the old mirror ends first, as a whole.
Mirror& Mirror::operator=(Mirror&& other) noexcept {
  if (this == &other) return *this;
  Mirror moved(std::move(other));
  // From here until the next line ends there is no live object at this address. The move
  // constructor is noexcept, so the gap cannot be left by an exception.
  std::destroy_at(this);
  std::construct_at(this, std::move(moved));
  return *this;
}
Mirror::~Mirror() {
  // The managers listen to the document: they go first.
  project_history_.manager.reset();
  agent_history_.manager.reset();
}

Result<Mirror> Mirror::from_stores(const tsr_blocks::Editor& editor, const Props& store, crdt::PeerId peer) {
  auto doc = std::make_unique<crdt::Doc>();
  // Set before the first write, so that the initial content is written under this peer.
  if (auto r = doc->set_peer_id(peer); !r) return crdt_error(r.error());
  blocks::configure_text(*doc);
  if (auto r = doc->map("meta").set("format", crdt::Value(std::int64_t{1})); !r) return crdt_error(r.error());
  std::vector<BlockRef> shadow;
  auto list = doc->movable_list("blocks");
  // The index serves as the list position, and the shadow grows in step, so both keep the editor's
  // block order.
  for (std::size_t i = 0; i < editor.blocks().size(); ++i) {
    const Block& block = editor.blocks()[i];
    auto map = list.insert_container(i, crdt::ContainerKind::Map);
    if (!map) return crdt_error(map.error());
    if (auto r = blocks::initialize(*doc, *map, block, block.id); !r) return std::unexpected(r.error());
    shadow.push_back(BlockRef{BlockRef::Kind::Map, *map, block.id, BlockRef::Visibility::Shown});
  }
  for (const auto& [target, keys] : props::from_store(store))
    for (const auto& [key, value] : keys)
      if (auto r = props::apply(*doc, target, key, value); !r) return std::unexpected(r.error());
  // The undo managers are created by the constructor on the next line, after this commit, so the
  // initial content is not an undo step.
  doc->commit("initialize");
  return Mirror(std::move(doc), std::move(shadow));
}

Result<Mirror> Mirror::from_snapshot(std::span<const std::uint8_t> bytes, std::optional<crdt::PeerId> peer) {
  auto loaded = crdt::Doc::from_snapshot(bytes);
  if (!loaded) return crdt_error(loaded.error());
  auto doc = std::make_unique<crdt::Doc>(std::move(*loaded));
  // Without a peer the document keeps the id it got on loading.
  if (peer) {
    if (auto r = doc->set_peer_id(*peer); !r) return crdt_error(r.error());
  }
  blocks::configure_text(*doc);
  Mirror mirror(std::move(doc), {});
  mirror.refresh_shadow();
  return mirror;
}

Result<crdt::Bytes> Mirror::snapshot() {
  auto bytes = doc_->export_snapshot();
  if (!bytes) return std::unexpected(Error::encode(bytes.error()));
  return std::move(*bytes);
}

Result<crdt::Bytes> Mirror::shallow_snapshot() {
  auto bytes = doc_->export_shallow_snapshot();
  if (!bytes) return std::unexpected(Error::encode(bytes.error()));
  return std::move(*bytes);
}

// ---- Commits ------------------------------------------------------------------

void Mirror::end_groups() {
  // Closes the group on both managers, whichever had one open. Forgetting the last group makes the
  // next grouped change open a new one, even under the same number.
  project_history_.manager->group_end();
  agent_history_.manager->group_end();
  last_group_.reset();
}

namespace {

// True for a property of the deck or of an item the deck owns; block and asset changes are not
// deck level.
bool deck_level(const Change& change) {
  const PropChange* p = change.prop();
  if (!p) return false;
  if (p->target.kind == tsr_model::props::Target::Deck) return true;
  return p->target.is_item() && p->target.owner.kind == tsr_model::props::Owner::Deck;
}

bool is_reveal(const Change& change) {
  const BlockChange* b = change.block();
  return b && b->reveal;
}

}  // namespace

Result<std::size_t> Mirror::flush(tsr_blocks::Editor& editor, Props& store) {
  // Checked before draining, so a refused flush leaves both journals as they were.
  if (poisoned_) return std::unexpected(Error::mismatch("blocks (rebuild the editor from the mirror before editing)"));
  auto changes = drain_journals(editor, store);
  // Block ids are repaired before the first splice is pushed; a flush of property writes alone
  // skips this.
  if (std::any_of(changes.begin(), changes.end(), [](const auto& c) { return c.second.block() != nullptr; })) {
    if (auto r = repair_block_ids(); !r) return std::unexpected(r.error());
  }
  std::size_t commits = 0;
  std::size_t i = 0;
  while (i < changes.size()) {
    // The loops below move out the change but not its stamp, so this reference stays readable.
    const Stamp& first = changes[i].first;
    const bool agent = is_agent(first);
    std::vector<Change> run;
    // Neighbouring reveals share one commit, with the author taken from the first. They skip the
    // group handling, so an open undo group carries on across them.
    if (is_reveal(changes[i].second)) {
      while (i < changes.size() && is_reveal(changes[i].second)) run.push_back(std::move(changes[i++].second));
      if (auto r = push("view:reveal", agent, std::move(run)); !r) return std::unexpected(r.error());
      ++commits;
      continue;
    }
    const auto group = journal_group(first);
    // Nothing happens when the change continues the open group, or when neither side has a group.
    // Going from group A to B closes A and opens B; going from A to no group just closes A.
    if (!(group && last_group_ && *group == *last_group_) && (group || last_group_)) {
      end_groups();
      if (group) {
        (agent ? agent_history_ : project_history_).manager->group_start();
        last_group_ = group;
      }
    }
    const std::uint64_t sequence = first.sequence;
    run.push_back(std::move(changes[i++].second));
    // Changes of one group are gathered into a single commit, while ungrouped ones stay alone:
    // groups 5, 5, none, none give three commits.
    while (group && i < changes.size() && is_agent(changes[i].first) == agent &&
           journal_group(changes[i].first) == group && !is_reveal(changes[i].second))
      run.push_back(std::move(changes[i++].second));

    // A fallback for runs of property writes. When a splice is present, its recorded selection is
    // used, because the editor's own cursor may already reflect the edit.
    Position caret = editor.cursor();
    std::optional<Position> anchor = editor.anchor();
    auto with_block = std::find_if(run.begin(), run.end(), [](const Change& c) { return c.block() != nullptr; });
    if (with_block != run.end()) {
      caret = with_block->block()->selection.cursor;
      anchor = with_block->block()->selection.anchor;
    }
    const bool deck = std::all_of(run.begin(), run.end(), deck_level);
    remember_selection_with_scope(caret, anchor, deck, sequence, sequence);

    // Counted before the run is moved into push().
    PushStats stats;
    stats.agent = agent;
    for (const auto& c : run) (c.block() ? stats.splices : stats.props) += 1;
    if (auto r = push(agent ? "agent:self" : "user", agent, std::move(run)); !r) return std::unexpected(r.error());
    // Recorded after a push that succeeded. The redo cleared next is that of the other author,
    // whose manager excludes this commit's origin.
    last_push_ = stats;
    (agent ? project_history_ : agent_history_).clear_redo();
    ++commits;
  }
  stage_history_.finish_flush();
  return commits;
}

Result<void> Mirror::push(std::string_view origin, bool agent, std::vector<Change> changes) {
  // A target's child map (or an order's list) is shared by every later write
  // to it, so its creation is committed apart and belongs to no undo step:
  // undoing the first write to a target must not take the later ones along.
  bool created = false;
  for (const auto& change : changes) {
    if (const PropChange* p = change.prop()) {
      auto made = props::ensure_container(*doc_, p->target, p->key, p->value);
      if (!made) return std::unexpected(made.error());
      created = created || *made;
    }
  }
  // Both managers are paused because this commit has the same origin as the content, so the
  // prefixes would not keep it out. They resume before any content is written.
  if (created) {
    project_history_.manager->pause();
    agent_history_.manager->pause();
    doc_->commit(origin, author_message(agent));
    project_history_.manager->resume();
    agent_history_.manager->resume();
  }
  bool spliced = false;
  for (const auto& change : changes) {
    if (const BlockChange* b = change.block()) {
      if (auto r = apply_splice(*b); !r) return r;
      spliced = true;
    } else if (const PropChange* p = change.prop()) {
      if (auto r = props::apply(*doc_, p->target, p->key, p->value); !r) return r;
    } else if (const auto* a = std::get_if<AssetChange>(&change.value)) {
      if (auto r = write_asset(a->key, a->entry); !r) return r;
    }
  }
  // Done once after the last splice and before the commit, so the filler changes land in the same
  // commit.
  if (spliced) {
    if (auto r = settle_fillers(); !r) return r;
  }
  doc_->commit(origin, author_message(agent));
  project_history_.record();
  agent_history_.record();
  return {};
}

// ---- Checks and rebuilds ------------------------------------------------------

Result<void> Mirror::check(const tsr_blocks::Editor& editor, const Props& store) {
  Projection projection = project_with_repairs();
  // Both sides leave out targets without entries, so an empty target in the store is no mismatch.
  if (projection.blocks != editor.blocks()) return std::unexpected(Error::mismatch("blocks"));
  if (props::from_store(store) != projection.props) return std::unexpected(Error::mismatch("properties"));
  return {};
}

Projection Mirror::rebuild() {
  refresh_shadow();
  Projection projection = project_with_repairs();
  // The flag is raised here but not lowered, so an earlier request for repair is kept.
  if (projection.repaired) needs_repair_ = true;
  poisoned_ = false;
  return projection;
}

Result<void> Mirror::rebuild_into(tsr_blocks::Editor& editor, Props& store) {
  Projection projection = rebuild();
  if (!editor.apply_remote(projection.blocks)) {
    // rebuild() has just cleared the flag; raising it again makes flush() refuse while editor and
    // document differ. The store has not been touched yet.
    poisoned_ = true;
    return std::unexpected(Error::invalid("invalid block sequence"));
  }
  store.apply_remote(projection.props);
  poisoned_ = false;
  return {};
}

}  // namespace tsr_sync
