// The window's version history: its queries, the open commands and panel
// actions, the request in flight and its reply, the preview and its
// restore, and the guard that keeps a browsed document read-only.
// g++ 12 pairs Asio's coroutine-frame allocator with the wrong operator
// new in some frames (a false positive, as in the cloud client's pipeline).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "tessarine/sync/history.hpp"

#include <algorithm>
#include <ostream>
#include <utility>

#include "tessarine/sync.hpp"
#include "tessarine/sync/history_ui.hpp"
#include "tessarine/sync/share.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/kick.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"

namespace tessarine::sync::history {

namespace doc = tsr_document_session::document;
using tsr_app_commands::command::Command;

// --- Action

std::string Action::debug() const {
  // One overload for each kind of action. std::visit needs them all, so a new kind without its
  // line here fails to compile.
  struct Text {
    std::string operator()(const action::Close&) const { return "Close"; }
    std::string operator()(const action::Refresh&) const { return "Refresh"; }
    std::string operator()(const action::Name&) const { return "Name"; }
    std::string operator()(const action::Save&) const { return "Save"; }
    std::string operator()(const action::Select& a) const { return "Select(" + a.id.to_string() + ")"; }
    std::string operator()(const action::Delete& a) const { return "Delete(" + a.id.to_string() + ")"; }
    std::string operator()(const action::ConfirmDelete& a) const {
      return "ConfirmDelete(" + a.id.to_string() + ")";
    }
    std::string operator()(const action::CancelDelete&) const { return "CancelDelete"; }
    std::string operator()(const action::Restore&) const { return "Restore"; }
    std::string operator()(const action::Compare&) const { return "Compare"; }
    std::string operator()(const action::Slide& a) const { return "Slide(" + std::to_string(a.index) + ")"; }
    std::string operator()(const action::Back&) const { return "Back"; }
  };
  return std::visit(Text{}, value);
}

std::ostream& operator<<(std::ostream& os, const Action& a) { return os << a.debug(); }

// --- Queries

bool History::browsing(SessionId session) const { return target && *target == session && preview; }

// Points into the preview, so it holds only until the preview is closed or replaced.
const tsr_blocks::Editor* History::preview_editor(SessionId session) const {
  return browsing(session) ? &preview->editor : nullptr;
}

// The slide index is stored as it was asked for and is limited here: index 7 in a deck of 5 gives
// 4, and an empty deck gives 0. The pointers borrow from this History.
std::optional<History::Displayed> History::displayed(SessionId session) const {
  if (!browsing(session)) return std::nullopt;
  const std::size_t slides = preview->studio->deck.slides.size();
  return Displayed{&preview->studio, &*preview, slides == 0 ? 0 : std::min(slide, slides - 1)};
}

const deck_model::Slide* History::displayed_stage(SessionId session) const {
  return browsing(session) && stage ? &*stage : nullptr;
}

bool browsing(const ecs::World& world, SessionId session) {
  const auto* history = world.get_resource<History>();
  return history != nullptr && history->browsing(session);
}

// Needs both a preview and a live active document whose session is the browsed one. A preview that
// belongs to another document doesn't count.
bool browsing_active(const ecs::World& world) {
  const auto* history = world.get_resource<History>();
  if (history == nullptr || !history->preview || !history->target) return false;
  const auto active = doc::active_document_entity(world);
  if (!active || !world.is_alive(*active)) return false;
  const auto* studio = world.get<state::Studio>(*active);
  return studio != nullptr && history->browsing((*studio)->id);
}

// Ends browsing and drops the reply still on its way. The target, document, account and versions
// stay; the next opening replaces the whole History.
void History::close() {
  open = false;
  pending.reset();
  preview.reset();
  stage.reset();
  compare = false;
  status.clear();
}

// A one-line state, such as "versions 0 · latest none · browsing none". Empty when the history
// belongs to another session. The first version in the list is taken as the latest.
std::optional<std::string> History::dump(SessionId session) const {
  if (!target || *target != session) return std::nullopt;
  std::string latest = "none";
  if (!versions.empty()) {
    const Version& v = versions.front();
    latest = "\u201c" + v.title() + "\u201d by " + v.created_by_name + " " + v.time();
  }
  return "versions " + std::to_string(versions.size()) + " \u00b7 latest " + latest + " \u00b7 browsing " +
         (preview ? preview->version.id.to_string() : std::string("none"));
}

// --- Preview

std::expected<Preview, std::string> Preview::create(Version version, std::span<const std::uint8_t> snapshot,
                                                    tsr_sync::Mirror mirror, assets::Hydrated hydrated,
                                                    const state::Studio& live) {
  // Accepts the snapshot only if its mirror stands exactly at the version's frontier, so a preview
  // can't show other content than its title says.
  auto wanted = decode_token(version.frontiers);
  if (!wanted) return std::unexpected(std::move(wanted.error()));
  crdt::Frontiers have = mirror.document().frontiers();
  // Brings the ids into a fixed order, so the same frontier listed in another order still compares
  // equal.
  std::ranges::sort(have.ids);
  if (!(have == *wanted)) return std::unexpected(std::string(kOtherFrontier));
  Preview out;
  // Writes the version's content into the preview's own editor and props. The live document isn't
  // touched.
  const auto projection = mirror.rebuild();
  if (auto applied = projection.apply(out.editor, out.studio->props); !applied)
    return std::unexpected(applied.error().display());
  // The version's media references resolve against what the live document
  // holds already.
  out.studio->path = live->path;
  out.studio->assets = live->assets;
  out.studio.media = live.media;
  // The version's fetched media is applied after the live media and before rederive, so what is
  // derived can use both.
  hydrated.apply(out.studio);
  out.studio.rederive(out.editor);
  // Locked after the content has been written in.
  out.editor.set_read_only(true);
  out.studio->props.set_write_access(tsr_model::props::WriteAccess::None);
  // Moved here because apply above still needed it. It is kept for restore, which applies it to
  // the live document.
  out.hydrated = std::move(hydrated);
  out.version = std::move(version);
  // The span is only borrowed, so the bytes are copied. restore falls back on them.
  out.snapshot.assign(snapshot.begin(), snapshot.end());
  return out;
}

// Brings the live document to this version. True means it changed, false that it already matched.
// An error comes back as text for the status line, and the preview itself is left as it was.
std::expected<bool, std::string> Preview::restore(state::Studio& studio, tsr_blocks::Editor& editor) const {
  if (!studio.sync) return std::unexpected(std::string(kNoHistory));
  Sync& sync = *studio.sync;
  if (sync.binding.role != "editor" && sync.binding.role != "owner")
    return std::unexpected(std::string(kRestoreNeedsEditing));
  // Decoded before anything is written, so an unreadable token fails with the document untouched.
  auto frontiers = decode_token(version.frontiers);
  if (!frontiers) return std::unexpected(std::move(frontiers.error()));
  // Edits not yet in the mirror are flushed first, so they are part of the history before the
  // restore is put on top of it.
  if (auto flushed = sync.flush(editor, studio->props); !flushed) return std::unexpected(flushed.error().display());
  auto changed = sync.mirror.restore_version(*frontiers, editor, studio->props);
  if (!changed) {
    // This replica may lack the version's history: the snapshot holds it.
    changed = sync.mirror.restore_snapshot_version(snapshot, editor, studio->props);
    if (!changed) return std::unexpected(changed.error().display());
  }
  // Media and derived state are refreshed only if the content changed.
  if (*changed) {
    hydrated.apply(studio);
    studio.rederive_synced(editor);
  }
  return *changed;
}

// --- Frontiers to save and publish

std::expected<std::string, std::string> acknowledged_frontier(Sync& sync, tsr_blocks::Editor& editor,
                                                              state::Studio& studio) {
  // Gives a token for the current state only when the server is known to hold all of it. Otherwise
  // a saved version could name edits that nobody else has yet.
  if (!sync.can_edit_content()) return std::unexpected(std::string(kNeedsEditing));
  if (auto flushed = sync.flush(editor, studio->props); !flushed) return std::unexpected(flushed.error().display());
  // Stays empty if the server has reported no version or one that can't be decoded. Both count as
  // not acknowledged.
  std::optional<crdt::VersionVector> relay;
  if (sync.binding.server_version)
    if (auto decoded = crdt::VersionVector::decode(*sync.binding.server_version)) relay = std::move(*decoded);
  // Taken after the flush, so edits made a moment ago are included. They put this version ahead of
  // the server's and the call fails until they are acknowledged.
  const crdt::VersionVector own = sync.mirror.document().version();
  if (!relay || !(*relay == own)) return std::unexpected(std::string(kNotAcknowledged));
  return frontier_token(sync.mirror.document().frontiers());
}

// Has three outcomes: an error, a value holding nothing for a document that isn't synced or
// shared, and a pair of document and token. Callers must tell the inner empty value from a
// failure.
std::expected<std::optional<std::pair<std::string, std::string>>, std::string> publication_frontier(
    state::Studio& studio, tsr_blocks::Editor& editor) {
  if (!studio.sync) return std::nullopt;
  Sync& sync = *studio.sync;
  // Unfinished media stops publishing, but this test is passed over when access is denied.
  if (!sync.binding.document.empty() && (!sync.online || !sync.online->denied()) &&
      !assets::ready_to_pin(editor, studio))
    return std::unexpected(std::string(kMediaPublishing));
  if (sync.binding.document.empty()) return std::nullopt;
  auto token = acknowledged_frontier(sync, editor, studio);
  if (!token) return std::unexpected(std::move(token.error()));
  return std::pair{sync.binding.document, std::move(*token)};
}

// An owner may delete any version. An editor may delete only a named one that the same account
// created, so a version without a creator, or an editor without an account, gives false. Other
// roles can't delete.
bool can_delete(const state::Studio& studio, const std::optional<common::Uuid>& account, const Version& version) {
  if (!studio.sync) return false;
  const Sync& sync = *studio.sync;
  if (sync.binding.document.empty() || (sync.online && sync.online->denied())) return false;
  if (sync.binding.role == "owner") return true;
  if (sync.binding.role == "editor")
    return version.kind == "named" && version.created_by && account && *version.created_by == *account;
  return false;
}

// --- Receiving

namespace {

// Whether the history still belongs to what is on screen: the same session, document and account,
// with access not denied. The target must be set, as it is read without a test.
bool still_fits(const History& history, const state::Studio& studio, const std::optional<common::Uuid>& account) {
  if (studio->id != *history.target || !studio.sync) return false;
  const Sync& sync = *studio.sync;
  if (sync.binding.document != history.document) return false;
  if (history.document.empty()) return true;
  // Must match in both directions. A history opened with an account needs that same account, and
  // one opened without needs there to be none still, so signing in or out ends it.
  if (history.account ? !account || *account != *history.account : account.has_value()) return false;
  return !(sync.online && sync.online->access_denied_for(account));
}

}  // namespace

// Throws the history away if it no longer fits, which also drops a reply in flight. Otherwise it
// takes the reply if one has arrived, without waiting. Both the window's own history and those
// kept by other windows come through here.
void receive_into(History& history, const state::Studio& studio, const std::optional<common::Uuid>& account) {
  if (history.target && !still_fits(history, studio, account)) {
    history = History{};
    return;
  }
  if (!history.pending) return;
  auto got = history.pending->try_recv();
  using Status = net::Received<Outcome>::Status;
  if (got.status == Status::Empty) return;
  // A channel that closed without a value becomes an ordinary error, so the panel shows a message
  // instead of waiting for ever.
  Outcome outcome = got.status == Status::Value && got.value ? std::move(*got.value)
                                                             : Outcome(std::unexpected(std::string(kInterrupted)));
  // Cleared before the result is looked at, so new requests are accepted after a failure too.
  history.pending.reset();
  ++history.revision;
  history.status.clear();
  // A failed request leaves the versions and the current preview in place and only sets the
  // status.
  if (!outcome) {
    history.status = std::move(outcome.error());
    return;
  }
  if (auto* list = std::get_if<replies::Versions>(&*outcome)) {
    history.versions = std::move(list->versions);
    // The new list may lack the version that was waiting for confirmation.
    history.confirm_delete.reset();
    // The list also answers a save. Only then is the name field closed.
    if (list->saved) {
      history.naming = false;
      history.status = std::string(kSaved);
    }
    return;
  }
  // The other kind of reply left here is a snapshot. std::get throws if a further kind is added
  // without its own branch.
  auto& shot = std::get<replies::Snapshot>(*outcome);
  auto preview = Preview::create(std::move(shot.version), shot.snapshot, std::move(*shot.mirror),
                                 std::move(shot.hydrated), studio);
  if (!preview) {
    history.status = std::move(preview.error());
    return;
  }
  history.preview = std::move(*preview);
  // The previous preview's slide may not exist in this version.
  history.slide = 0;
}

namespace {

std::optional<common::Uuid> current_account(const ecs::World& world) { return share::account_id(world); }

// The entity may have been despawned since it was noted, so it is tested first.
const state::Studio* studio_of_entity(const ecs::World& world, ecs::Entity e) {
  return world.is_alive(e) ? world.get<state::Studio>(e) : nullptr;
}

}  // namespace

// Looks for replies in two places: the History resource, matched with the active document, and the
// histories kept in each window's state, matched with that window's document.
void receive(ecs::World& world) {
  const auto account = current_account(world);
  if (world.contains_resource<History>()) {
    const auto active = doc::active_document_entity(world);
    const state::Studio* studio = active ? studio_of_entity(world, *active) : nullptr;
    auto* history = world.get_resource<History>();
    // Nothing to check and nothing to take: the resource stays unmarked.
    if (studio != nullptr && (history->target || history->pending)) {
      auto live = world.resource_mut<History>();
      receive_into(live->get(), *studio, account);
    }
  }
  // Gathered first, because the loop below takes mutable access to the components the query walks
  // over.
  std::vector<std::pair<ecs::Entity, ecs::Entity>> windows;
  for (const auto& [e, shown] : world.query<ecs::Entity, const windows::DocumentWindow>())
    windows.emplace_back(e, shown.document);
  for (const auto& [window, document] : windows) {
    const auto* ws = world.get<windows::state::WindowState>(window);
    const History* kept = ws ? ws->get<History>() : nullptr;
    // Kept histories are visited only while they wait for a reply, so the others aren't marked as
    // changed.
    if (kept == nullptr || !kept->pending) continue;
    const state::Studio* studio = studio_of_entity(world, document);
    if (studio == nullptr) continue;
    auto state = world.get_mut<windows::state::WindowState>(window);
    // Takes the history out, updates it and puts it back. It must be put back on every path after
    // this, or the window would lose it.
    auto history = state->get().take<History>();
    if (!history) continue;
    receive_into(*history, *studio, account);
    state->get().put(std::move(*history));
  }
}

// --- Actions

namespace {

// Where this system has read to in both queues, so no message is handled twice.
struct ActionsState {
  static constexpr const char* ecs_type_name = "tessarine::sync::history::ActionsState";
  ecs::MessageCursor<Command> commands;
  ecs::MessageCursor<Action> actions;
};

// The arguments are taken by value because the coroutine outlives its caller; they live in its
// frame until it ends.
net::Task forward(Request request, std::string document, tsr_cloud_client::cloud::Cloud client,
                  net::Sender<Outcome> sender, Wake wake) {
  Outcome outcome = co_await execute(std::move(request), std::move(document), std::move(client));
  (void)sender.try_send(outcome);
  // Wakes the window after sending, so the frame it causes finds the reply waiting.
  if (wake && *wake) (*wake)();
}

// Sends a request and stores its receiver in pending. Without a cloud client or an account it sets
// the sign-in status and sends nothing. Callers make sure no other request is pending, as its
// receiver would be replaced.
void start(ecs::World& world, History& history, Request request) {
  const auto* credentials = world.get_resource<Credentials>();
  if (credentials == nullptr || !credentials->cloud || !credentials->account) {
    history.status = std::string(kSignIn);
    return;
  }
  Wake wake = wake_for(world);
  std::string document = history.document;
  history.status = std::string(kContacting);
  auto client = *credentials->cloud;
  // Snapshots run as a kicked job that calls execute, while the other requests run as a coroutine
  // on the client's runtime. Both end in the same kind of receiver, so receive_into needn't know
  // which was used.
  if (std::holds_alternative<requests::Snapshot>(request)) {
    tsr_sync_ui::open::Job<Reply> job = [request = std::move(request), document = std::move(document),
                                         client = std::move(client)]() {
      return execute(request, document, client);
    };
    history.pending = tsr_sync_ui::open::kick<Reply>(std::move(job), wake);
    return;
  }
  // Room for one is enough, since forward sends once.
  auto [tx, rx] = net::channel<Outcome>(1);
  tsr_cloud_client::runtime::spawn([request = std::move(request), document = std::move(document),
                                    client = std::move(client), tx = std::move(tx), wake]() mutable {
    return forward(std::move(request), std::move(document), std::move(client), std::move(tx), wake);
  });
  history.pending = std::move(rx);
}

// Counts UTF-8 code points by skipping continuation bytes. "é" is the bytes C3 A9: C3 counts, A9
// doesn't, so the result is 1.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Removes ASCII white space at both ends. A no-break space stays.
std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The text counts only if exactly one name field exists. With none or several it is empty, and a
// save then reports the missing name.
std::string typed_name(ecs::World& world) {
  std::vector<std::string> found;
  for (const auto& text : world.query<const ::ui::EditableText, ecs::With<ui::Name>>()) found.push_back(text.text);
  return found.size() == 1 ? found.front() : std::string();
}

// Points into the list of versions, so it must not be kept once that list is replaced.
const Version* find_version(const History& history, const common::Uuid& id) {
  const auto at = std::ranges::find(history.versions, id, &Version::id);
  return at == history.versions.end() ? nullptr : &*at;
}

}  // namespace

// Handles opening commands first and then the panel's actions, so an opening can add its own
// refresh to the same run. Requests are only started here; their replies come in through receive.
void actions(ecs::World& world) {
  auto& state = world.init_resource<ActionsState>();
  // Both queues are read before the early returns, so messages sent while no document was active
  // are used up and don't act later.
  std::vector<Action> asked;
  if (auto* queue = world.messages<Action>())
    state.actions.read(*queue, [&](const Action& a) { asked.push_back(a); });
  std::vector<Command::Kind> opened;
  if (auto* queue = world.messages<Command>())
    world.get_resource<ActionsState>()->commands.read(*queue, [&](const Command& c) {
      if (c.kind() == Command::Kind::VersionHistory || c.kind() == Command::Kind::SaveVersion)
        opened.push_back(c.kind());
    });
  if (!world.contains_resource<History>()) return;
  const auto active = doc::active_document_entity(world);
  if (!active || !world.is_alive(*active)) return;
  if (!world.get<state::Studio>(*active) || !world.get<doc::EditorDocument>(*active)) return;
  if (asked.empty() && opened.empty()) return;
  auto studio_ref = world.get_mut<state::Studio>(*active);
  // Handling an action shouldn't by itself mark the document as changed. The places below that do
  // alter it call set_changed.
  state::Studio& studio = studio_ref->bypass_change_detection();
  const SessionId session = studio->id;

  // Opening: a fresh history, and its list fetched in this frame.
  for (const Command::Kind kind : opened) {
    if (!studio.sync) continue;
    Sync& sync = *studio.sync;
    // A document that isn't shared has no version list on the server, so the user gets a status
    // message and no panel opens.
    if (sync.binding.document.empty()) {
      studio_ref->set_changed();
      studio->set_status(std::string(kUnshared), false);
      continue;
    }
    const auto account = current_account(world);
    if (sync.online && sync.online->access_denied_for(account)) {
      studio_ref->set_changed();
      studio->set_status(std::string(kDenied), true);
      continue;
    }
    // Starts from an empty History, so a preview, a list or a request from an earlier opening
    // doesn't carry over. Document and account are noted for still_fits to compare later.
    History fresh;
    fresh.target = session;
    fresh.document = sync.binding.document;
    fresh.account = account;
    fresh.open = true;
    // Saving a version opens the same panel, with the name field showing.
    fresh.naming = kind == Command::Kind::SaveVersion;
    world.resource_mut<History>()->get() = std::move(fresh);
    // Added to the end of the actions, so the loop below fetches the list in this run.
    asked.push_back(Action{action::Refresh{}});
  }
  if (asked.empty()) return;

  const std::string name = typed_name(world);
  for (const Action& a : asked) {
    const History& seen = *world.get_resource<History>();
    // Read again for each action, because an earlier one may have closed the panel. Actions for a
    // closed panel or another session are dropped.
    if (!seen.open || !seen.target || *seen.target != session) continue;
    auto ref = world.resource_mut<History>();
    History& history = ref->get();
    ++history.revision;
    // Close, and Back below, come before the test for a pending request, so the user can leave
    // while one is running. Its reply is then discarded with the receiver.
    if (std::holds_alternative<action::Close>(a.value)) {
      history.close();
      continue;
    }
    if (std::holds_alternative<action::Back>(a.value)) {
      history.pending.reset();
      history.preview.reset();
      history.stage.reset();
      history.compare = false;
      continue;
    }
    // One request at a time. Until its reply arrives, the remaining actions are ignored, not
    // queued.
    if (history.pending) continue;
    std::visit(
        [&](const auto& act) {
          using T = std::decay_t<decltype(act)>;
          if constexpr (std::is_same_v<T, action::Refresh>) {
            start(world, history, requests::ListVersions{});
          } else if constexpr (std::is_same_v<T, action::Name>) {
            history.naming = true;
          } else if constexpr (std::is_same_v<T, action::Save>) {
            const std::string label = trimmed(name);
            auto document = world.get_mut<doc::EditorDocument>(*active);
            tsr_blocks::Editor& editor = document->get().editor;
            // The tests run from the name to the media to the server's acknowledgement. The first
            // that fails sets the status and nothing is sent.
            if (label.empty()) {
              history.status = std::string(kNoName);
            } else if (characters(label) > kMaxNameCharacters) {
              history.status = std::string(kNameTooLong);
            } else if (!assets::ready_to_pin(editor, studio)) {
              history.status = std::string(kMediaSaving);
            } else if (studio.sync) {
              auto token = acknowledged_frontier(*studio.sync, editor, studio);
              if (!token)
                history.status = std::move(token.error());
              else
                start(world, history, requests::Save{label, std::move(*token)});
            }
          } else if constexpr (std::is_same_v<T, action::Select>) {
            // An id that is no longer in the list is ignored. The request carries a copy of the
            // version, so a later change of the list doesn't affect it.
            if (const Version* v = find_version(history, act.id)) start(world, history, requests::Snapshot{*v});
          } else if constexpr (std::is_same_v<T, action::Delete>) {
            // Only marks the version. The request goes out with ConfirmDelete.
            if (const Version* v = find_version(history, act.id); v && can_delete(studio, history.account, *v))
              history.confirm_delete = act.id;
          } else if constexpr (std::is_same_v<T, action::ConfirmDelete>) {
            const Version* v = find_version(history, act.id);
            // The id must be the one that was marked, and the right to delete is tested again,
            // since the role can change between the two clicks.
            if (history.confirm_delete == act.id && v && can_delete(studio, history.account, *v))
              start(world, history, requests::Delete{act.id});
          } else if constexpr (std::is_same_v<T, action::CancelDelete>) {
            history.confirm_delete.reset();
          } else if constexpr (std::is_same_v<T, action::Restore>) {
            if (!history.preview) return;
            // Marked before the restore, because the restore writes through the reference taken
            // without change detection.
            studio_ref->set_changed();
            auto document = world.get_mut<doc::EditorDocument>(*active);
            auto restored = history.preview->restore(studio, document->get().editor);
            // On failure the preview stays open, so the user can try again.
            if (!restored) {
              history.status = std::move(restored.error());
              return;
            }
            // Browsing ends here. The guard, which runs next in the chain, then gives the document
            // its role's rights back.
            history.preview.reset();
            history.stage.reset();
            history.status = std::string(*restored ? kRestored : kMatches);
          } else if constexpr (std::is_same_v<T, action::Compare>) {
            history.compare = !history.compare;
          } else if constexpr (std::is_same_v<T, action::Slide>) {
            // Stored without a check; displayed limits it to the deck.
            history.slide = act.index;
          }
        },
        a.value);
  }
}

// --- The write guard

void keep_preview_read_only(ecs::World& world) {
  // The sessions with an open preview, in this window and in the histories kept for others. Their
  // documents must stay locked even when their window isn't the active one.
  std::set<SessionId> browsed;
  if (const auto* history = world.get_resource<History>(); history && history->target && history->preview)
    browsed.insert(*history->target);
  for (const auto& ws : world.query<const windows::state::WindowState>())
    if (const History* kept = ws.get<History>(); kept && kept->target && kept->preview) browsed.insert(*kept->target);
  auto& guard = world.init_resource<PreviewWriteGuard>();
  if (browsed.empty() && guard.sessions.empty()) return;
  // The sessions locked on the last run. Those no longer browsed are the ones to unlock below.
  const std::set<SessionId> before = guard.sessions;
  const auto account = current_account(world);
  std::vector<ecs::Entity> documents;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<state::Studio>, ecs::With<doc::EditorDocument>>())
    documents.push_back(e);
  for (const ecs::Entity e : documents) {
    auto studio_ref = world.get_mut<state::Studio>(e);
    auto document_ref = world.get_mut<doc::EditorDocument>(e);
    if (!studio_ref || !document_ref) continue;
    const SessionId id = studio_ref->read()->id;
    if (browsed.contains(id)) {
      tsr_blocks::Editor& editor = document_ref->bypass_change_detection().editor;
      auto& props = studio_ref->bypass_change_detection()->props;
      // Writes and marks a change only if something had unlocked the document, so a browsed
      // document isn't marked in every frame.
      if (!editor.is_read_only() || props.write_access() != tsr_model::props::WriteAccess::None) {
        editor.set_read_only(true);
        props.set_write_access(tsr_model::props::WriteAccess::None);
        studio_ref->set_changed();
        document_ref->set_changed();
      }
      continue;
    }
    // Documents this guard didn't lock keep the access they have.
    if (!before.contains(id) || !studio_ref->read().sync) continue;
    state::Studio& studio = studio_ref->get();
    const Sync& sync = *studio.sync;
    // A replica of another account stays locked when its preview closes. If either account is
    // unknown this test doesn't stop the unlock.
    if (const auto replica = sync.replica_account(); account && replica && *replica != *account) continue;
    // Access comes from the role, so a reader who closes a preview doesn't end up with a writable
    // document.
    sync.binding.apply_role(document_ref->get().editor, studio->props);
  }
  // Written only on a difference, so the resource isn't marked as changed in each frame.
  if (browsed != before) world.resource_mut<PreviewWriteGuard>()->get().sessions = std::move(browsed);
}

// --- The plugin

namespace {
History fresh_history() { return History{}; }
}  // namespace

void HistoryPlugin::build(ecs::App& app) {
  // Gives each window its own history, starting empty.
  windows::state::window_resource<History>(app, &fresh_history);
  app.world().insert_resource(History{});
  app.world().insert_resource(PreviewWriteGuard{});
  app.add_message<Action>();
  // The guard runs twice in a frame: here before the update, and again after actions, so a preview
  // opened or closed in this frame takes effect before the panel is drawn.
  app.add_systems(ecs::PreUpdate, ecs::system("tessarine::sync::history::keep_preview_read_only",
                                              &keep_preview_read_only)
                                      .before("tessarine::sync::protect_replica_account"));
  // receive comes before actions, so a reply clears pending in time for an action of the same
  // frame. Drawing comes last and shows the result of both.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::sync::history::receive", &receive),
                             ecs::system("tessarine::sync::history::actions", &actions),
                             ecs::system("tessarine::sync::history::keep_preview_read_only#commands",
                                         &keep_preview_read_only),
                             ecs::system("tessarine::sync::history::ui::draw", &ui::draw))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands))
                      .after("tessarine::actions::handle_actions"));
}

}  // namespace tessarine::sync::history
