// The collaboration state of one document: its queries, flush, detach, the
// stored snapshot and undo through the mirror's scopes.
#include <algorithm>
#include <utility>

#include "common/quote.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/ids.hpp"
#include "tsr_sync_ui/chat.hpp"

namespace tessarine::sync {

using tsr_model::props::WriteAccess;
using tsr_sync::Error;

namespace {

constexpr std::string_view kPoisoned =
    "blocks: the editor could not show the shared document, so it is read-only until it can";

std::expected<common::Uuid, std::string> parse_uuid(std::string_view text) {
  if (auto id = common::Uuid::parse(text)) return *id;
  return std::unexpected("invalid UUID `" + std::string(text) + "`");
}

bool differs(const Error& error) { return error.kind == Error::Kind::Mismatch; }

}  // namespace

Sync::Sync(tsr_sync::Mirror m, tsr_sync_ui::online::Binding b)
    : mirror(std::move(m)), binding(std::move(b)) {}
Sync::Sync(Sync&&) noexcept = default;
Sync& Sync::operator=(Sync&&) noexcept = default;
Sync::~Sync() = default;

std::optional<std::string> Sync::cloud_document() const {
  if (binding.document.empty()) return std::nullopt;
  return binding.document;
}

std::optional<std::string> Sync::link_label() const {
  if (is_shared()) {
    if (online) return std::string(online->link_label());
    return std::string("Offline");
  }
  if (room) return std::string(room->offline ? "Offline" : "Live");
  return std::nullopt;
}

BindingStamp Sync::binding_stamp() const {
  return BindingStamp{binding.document, binding.role, binding.replica, binding.lane,
                      replica_account()};
}

bool Sync::may_edit() const {
  return (binding.role == "owner" || binding.role == "editor") && !(online && online->denied());
}

HistoryState Sync::history_state(HistoryScope scope) {
  if (scope == HistoryScope::Project) {
    if (!may_edit()) return {};
    const auto [undo, redo] = mirror.undo_counts();
    return {undo > 0, redo > 0, mirror.can_undo_agent()};
  }
  if (!is_commenter()) return {};
  return {mirror.can_apply_comment_history(false), mirror.can_apply_comment_history(true), false};
}

std::pair<bool, bool> Sync::project_history_state(std::uint64_t mark) const {
  if (!may_edit()) return {false, false};
  return {mirror.can_apply_project_history(false, mark), mirror.can_apply_project_history(true, mark)};
}

std::optional<common::Uuid> Sync::replica_account() const {
  if (!online) return std::nullopt;
  return online->verified_user();
}

void Sync::load_replica_account(const common::Uuid& account) {
  if (!is_shared()) return;
  online = tsr_sync_ui::online::Online::for_verified_user(account);
}

void Sync::restore_expired_replica(std::optional<ExpiredReplica> expired) {
  if (is_shared()) return;
  expired_replica_record = expired;
}

std::optional<tsr_sync_ui::online::Checkpoint> Sync::clean_checkpoint() {
  return binding.clean_checkpoint(mirror);
}

void Sync::confirm_checkpoint(tsr_sync_ui::online::Checkpoint checkpoint) {
  binding.confirm_checkpoint(std::move(checkpoint));
}

bool Sync::needs_checkpoint_save() {
  return online && online->needs_checkpoint_save(binding, mirror);
}

std::optional<std::string> Sync::participant_name(const common::Uuid& account) const {
  if (!online) return std::nullopt;
  return online->member_name(account);
}

std::string Sync::author_label(const tsr_sync::ChangeAuthor& author) {
  if (author.peer == mirror.document().peer_id()) return author.agent ? "Your agent" : "You";
  if (author.account && online) {
    if (auto name = online->member_name(*author.account))
      return author.agent ? *name + "\u2019s agent" : *name;
  }
  return author.agent ? "A collaborator\u2019s agent" : "A collaborator";
}

std::vector<tsr_sync::presence::Peer> Sync::peers() {
  if (room) {
    if (room->offline) return {};
    return room->peers(mirror);
  }
  if (online) return online->peers(mirror);
  return {};
}

std::string Sync::dump() {
  std::string out = "sync mirror ";
  out += last_error ? "error " + *last_error : std::string("ok");
  out += " · commits " + std::to_string(commits);
  if (const auto push = mirror.last_push()) {
    out += " · last push " + std::string(push->agent ? "agent" : "user") + " " +
           std::to_string(push->splices) + " splices " + std::to_string(push->props) + " props";
  }
  if (const auto pull = mirror.last_pull()) {
    out += " · last pull " + std::to_string(pull->updates) + " updates " + std::to_string(pull->blocks) +
           " blocks";
  }
  const auto [undo, redo] = mirror.undo_counts();
  out += "\nundo crdt · can undo " + std::to_string(undo) + " · can redo " + std::to_string(redo);
  if (room) {
    out += "\nsync local · " + std::string(room->offline ? "offline" : "live");
    out += "\nsync peers " + std::to_string(room->replicas.size() + 1) + " · you";
    if (!room->offline) {
      for (auto& [name, replica] : room->replicas) {
        out += " · " + common::debug_quoted(name);
        if (!replica.cursor) continue;
        if (const auto at = mirror.resolve_cursor(*replica.cursor)) {
          out += " caret block " + std::to_string(at->block) + " offset " + std::to_string(at->offset);
        }
      }
    }
  }
  if (online) out += online->dump(binding, mirror);
  return out;
}

void Sync::make_read_only(tsr_blocks::Editor& editor, tsr_model::props::Props& store) {
  editor.set_read_only(true);
  store.set_write_access(WriteAccess::None);
}

void Sync::mark_poisoned(tsr_blocks::Editor& editor, tsr_model::props::Props& store) {
  if (!recovery) recovery = Recovery{};
  make_read_only(editor, store);
}

tsr_sync::Result<void> Sync::flush(tsr_blocks::Editor& editor, tsr_model::props::Props& store) {
  std::optional<common::Uuid> author;
  if (online && is_shared()) author = online->verified_user();
  mirror.set_author_account(author);
  const auto reapply_role = [&] {
    recovery.reset();
    if (!(online && online->denied())) binding.apply_role(editor, store);
  };
  if (mirror.poisoned()) {
    const auto now = mirror.document().version();
    if (recovery && recovery->failed_at == now) {
      make_read_only(editor, store);
      return std::unexpected(Error::mismatch(kPoisoned));
    }
    if (!mirror.recover(editor, store)) {
      recovery = Recovery{now};
      if (mirror.poisoned()) make_read_only(editor, store);
      return std::unexpected(Error::mismatch(kPoisoned));
    }
    reapply_role();
  } else if (recovery) {
    reapply_role();
  }
  auto made = mirror.flush(editor, store);
  if (!made) return std::unexpected(made.error());
  commits += *made;
  return {};
}

std::expected<void, std::string> Sync::detach(std::string_view replica_text, tsr_blocks::Editor& editor,
                                              tsr_model::props::Props& store) {
  auto replica = parse_uuid(replica_text);
  if (!replica) return std::unexpected(replica.error());
  if (auto flushed = flush(editor, store); !flushed && !(differs(flushed.error()) && mirror.poisoned()))
    return std::unexpected(flushed.error().display());
  const bool was_poisoned = mirror.poisoned();
  auto bytes = mirror.snapshot();
  if (!bytes) return std::unexpected(bytes.error().display());
  auto fresh = tsr_sync::Mirror::from_snapshot(*bytes, tsr_sync::replica_peer_id(*replica));
  if (!fresh) return std::unexpected(fresh.error().display());
  // The copy holds the whole history, so Undo goes on taking back this
  // member's earlier edits after the detach.
  fresh->take_history(mirror);
  mirror = std::move(*fresh);
  if (was_poisoned) {
    recovery.reset();
    (void)mirror.recover(editor, store);
  }
  binding = tsr_sync_ui::online::Binding::local(*replica);
  online.reset();
  chat.reset();
  expired_replica_record.reset();
  room.reset();
  binding.enable_journals(editor, store);
  if (mirror.poisoned()) mark_poisoned(editor, store);
  return {};
}

Wake wake_for(ecs::World& world) {
  const auto* proxy = world.get_resource<ecs::EventLoopProxy>();
  if (proxy == nullptr || !*proxy) return nullptr;
  return std::make_shared<const std::function<void()>>([proxy = *proxy] { (void)proxy.wake(); });
}

tsr_sync::Result<void> initialize_studio(tsr_blocks::Editor& editor, state::Studio& studio) {
  auto binding = tsr_sync_ui::online::Binding::local(common::Uuid::new_v4());
  auto& store = studio->props;
  auto mirror = tsr_sync::Mirror::from_stores(editor, store, tsr_sync::replica_peer_id(binding.replica));
  if (!mirror) return std::unexpected(mirror.error());
  binding.enable_journals(editor, store);
  studio.sync = std::make_unique<Sync>(std::move(*mirror), std::move(binding));
  studio.remember_stage_selection();
  return {};
}

LocalEdits local_edits(state::Studio& studio, tsr_blocks::Editor& editor) {
  if (studio.sync && studio.sync->flush(editor, studio->props)) {
    auto& doc = studio.sync->mirror.document();
    const auto peer = doc.peer_id();
    return LocalEdits{LocalEdits::Peer{peer, static_cast<std::uint64_t>(doc.version().get(peer))}};
  }
  return LocalEdits{LocalEdits::Revisions{editor.revision(), studio->props.revision()}};
}

// --- Storage

std::expected<tsr_storage::SyncState, std::string> storage_snapshot(tsr_blocks::Editor& editor,
                                                                    state::Studio& studio) {
  if (!studio.sync) {
    if (auto made = initialize_studio(editor, studio); !made) return std::unexpected(made.error().display());
  }
  Sync& sync = *studio.sync;
  if (auto flushed = sync.flush(editor, studio->props); flushed) {
    if (auto checked = sync.mirror.check(editor, studio->props); !checked)
      return std::unexpected(checked.error().display());
  } else if (!(differs(flushed.error()) && sync.mirror.poisoned())) {
    return std::unexpected(flushed.error().display());
  }
  tsr_storage::SyncState row;
  row.cloud_document_id = sync.binding.document;
  row.replica_id = sync.binding.replica.to_string();
  row.lane = sync.binding.lane;
  auto bytes = sync.mirror.snapshot();
  if (!bytes) return std::unexpected(bytes.error().display());
  row.snapshot = std::move(*bytes);
  row.server_vv = sync.binding.server_version;
  row.role = sync.binding.role;
  return row;
}

std::expected<Restored, std::string> restore_storage(const tsr_storage::SyncState& row,
                                                     tsr_blocks::Editor& editor,
                                                     tsr_model::props::Props& store) {
  auto replica = parse_uuid(row.replica_id);
  if (!replica) return std::unexpected(replica.error());
  if (!tsr_blocks::journal::IdLane::create(row.lane)) return std::unexpected(std::string(kInvalidLane));
  auto binding = tsr_sync_ui::online::Binding::from_saved(*replica, row.cloud_document_id, row.lane,
                                                          row.server_vv, row.role);
  auto mirror = tsr_sync::Mirror::from_snapshot(row.snapshot, tsr_sync::replica_peer_id(*replica));
  if (!mirror) return std::unexpected(mirror.error().display());
  bool repaired = false;
  if (auto checked = mirror->check(editor, store); !checked) {
    if (!differs(checked.error())) return std::unexpected(checked.error().display());
    // The mirror's content wins over the file's own copy; a failed rebuild
    // shows up as a poisoned mirror.
    (void)mirror->recover(editor, store);
    repaired = true;
  }
  binding.enable_journals(editor, store);
  Restored out{Sync(std::move(*mirror), std::move(binding)), repaired};
  if (out.sync.mirror.poisoned()) out.sync.mark_poisoned(editor, store);
  return out;
}

// --- Undo scopes

UndoResult apply_history(state::Studio& studio, tsr_blocks::Editor& editor, bool redo,
                         HistoryRequest request) {
  studio.remember_stage_selection();
  if (!studio.sync) return std::nullopt;
  Sync& sync = *studio.sync;
  auto& store = studio->props;
  const bool comment = std::holds_alternative<requests::Plain>(request) &&
                       store.write_access() == WriteAccess::CommentsOnly && sync.is_commenter();
  if (store.write_access() != WriteAccess::All) {
    if (!comment) return tsr_sync::Result<bool>(false);
  } else if (!sync.may_edit()) {
    return tsr_sync::Result<bool>(false);
  }
  if (auto flushed = sync.flush(editor, store); !flushed) return tsr_sync::Result<bool>(std::unexpected(flushed.error()));
  store.break_coalescing();
  tsr_sync::Result<bool> changed = false;
  if (comment) {
    changed = sync.mirror.undo_or_redo_comment(redo, editor, store);
  } else if (std::holds_alternative<requests::Plain>(request)) {
    changed = sync.mirror.undo_or_redo(redo, editor, store);
  } else if (const auto* agent = std::get_if<requests::Agent>(&request)) {
    changed = sync.mirror.undo_or_redo_agent(redo, agent->selector != 0, editor, store);
  } else {
    changed = sync.mirror.apply_project_history(redo, std::get<requests::Project>(request).mark, editor, store);
  }
  if (changed && *changed) {
    const auto stage = sync.mirror.take_restored_stage();
    studio.rederive_synced(editor);
    if (stage) {
      auto& s = studio.session();
      const auto& slides = s.deck.slides;
      const auto found = std::ranges::find(slides, stage->slide, &tsr_model::deck::Slide::key);
      if (found != slides.end()) {
        s.current = static_cast<std::size_t>(found - slides.begin());
      } else {
        const auto caret = editor.cursor();
        s.current = s.locate_caret(caret.block, false).slide;
      }
      const auto members = s.layer_members();
      std::vector<std::uint64_t> kept;
      for (const auto id : stage->elements) {
        if (std::ranges::find(members, id) != members.end()) kept.push_back(id);
      }
      s.entered_group = stage->group;
      studio.select_nodes(stage->nodes, false, std::nullopt);
      if (studio->selected() != kept) studio.select(kept);
    }
  }
  return changed;
}

std::optional<HistoryState> history_available(const state::Studio& studio) {
  if (!studio.sync) return std::nullopt;
  Sync& sync = *studio.sync;
  return sync.history_state(sync.is_commenter() ? HistoryScope::Comment : HistoryScope::Project);
}

UndoResult undo(state::Studio& studio, tsr_blocks::Editor& editor, bool redo) {
  return apply_history(studio, editor, redo, requests::Plain{});
}

UndoResult undo_agent(state::Studio& studio, tsr_blocks::Editor& editor, bool redo, std::uint8_t selector) {
  return apply_history(studio, editor, redo, requests::Agent{selector});
}

UndoResult undo_project(state::Studio& studio, tsr_blocks::Editor& editor, bool redo, std::uint64_t mark) {
  return apply_history(studio, editor, redo, requests::Project{mark});
}

std::optional<tsr_sync::Result<void>> cancel_project_history(state::Studio& studio, tsr_blocks::Editor& editor,
                                                             std::uint64_t mark) {
  if (studio->props.write_access() != WriteAccess::All) {
    if (!studio.sync) return std::nullopt;
    if (studio.sync->project_history_state(mark).first)
      return tsr_sync::Result<void>(std::unexpected(Error::invalid("This document is read-only")));
    return tsr_sync::Result<void>();
  }
  auto first = undo_project(studio, editor, false, mark);
  if (!first) return std::nullopt;
  if (!*first) return tsr_sync::Result<void>(std::unexpected(first->error()));
  while (studio.sync && studio.sync->project_history_state(mark).first) {
    auto next = undo_project(studio, editor, false, mark);
    if (!next) return std::nullopt;
    if (!*next) return tsr_sync::Result<void>(std::unexpected(next->error()));
    // A step that changes nothing would repeat for ever.
    if (!**next && studio.sync->project_history_state(mark).first) break;
  }
  if (!studio.sync) return std::nullopt;
  studio.sync->mirror.discard_project_redo(mark);
  return tsr_sync::Result<void>();
}

std::optional<crdt::VersionVector> version(state::Studio& studio) {
  if (!studio.sync) return std::nullopt;
  return studio.sync->mirror.document().version();
}

std::optional<tsr_sync::Result<std::optional<tsr_sync::ChangeSummary>>> changes_since(
    state::Studio& studio, tsr_blocks::Editor& editor, const std::optional<crdt::VersionVector>& since) {
  using Out = tsr_sync::Result<std::optional<tsr_sync::ChangeSummary>>;
  if (!studio.sync) return std::nullopt;
  if (auto flushed = studio.sync->flush(editor, studio->props); !flushed) return Out(std::unexpected(flushed.error()));
  if (!since) return Out(std::nullopt);
  return Out(studio.sync->mirror.changes_since(*since));
}

}  // namespace tessarine::sync
