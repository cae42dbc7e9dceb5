/*
 * Runs the agent's per-frame work for the open documents. Each frame, work reads the panel's
 * actions and sign-in callbacks, drains the network's events and hands each event to the session
 * of its document. State holds the sessions by document id; the document in front gets the live
 * view, while one behind borrows the state kept by its window. Later steps build on earlier ones:
 * closed documents are dropped first, then come events, the file pick and the actions, and last
 * the saving of conversations. Outside agents' calls join the same event path through the listener
 * that mcp_server starts and stops.
 */
#include <set>

#include "tessarine/agent.hpp"
#include "tessarine/agent/attachments/attach.hpp"
#include "internal.hpp"
#include "tessarine/agent/mcp/server.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/live.hpp"
#include "tessarine/agent/publishing.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/workspace/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/chat.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"

namespace tessarine::agent::session {

namespace {

namespace doc = tsr_document_session::document;
using Cloud = tsr_cloud_client::cloud::Cloud;

// Given to the wake resource while a file pick is waiting and on frames that have something to
// handle, so that polling and follow-up work get further frames without user input.
constexpr std::uint32_t kWorkFrames = 6;

// A snapshot taken once per frame. The id keys State::sessions and the entity reaches the
// components; later steps work on these copies while the components change.
struct Document {
  ecs::Entity entity;
  SessionId id;
  bool active = false;
};

// A Studio without an EditorDocument is left out, and whatever is left out counts as closed: work
// stops and drops its session, and events for it go to orphaned.
std::vector<Document> documents(ecs::World& world) {
  std::vector<Document> out;
  for (const auto& [e, studio] : world.query<ecs::Entity, const state::Studio>()) {
    if (!world.has<doc::EditorDocument>(e)) continue;
    out.push_back({e, studio.session().id, world.has<doc::ActiveDocumentSession>(e)});
  }
  return out;
}

// Takes the first active document if several carry the mark. An empty result makes work end its
// frame early.
std::optional<Document> front(const std::vector<Document>& docs) {
  for (const Document& d : docs)
    if (d.active) return d;
  return std::nullopt;
}

std::optional<Document> document_of(const std::vector<Document>& docs, SessionId id) {
  for (const Document& d : docs)
    if (d.id == id) return d;
  return std::nullopt;
}

// Any one of the three is enough. An open sheet blocks the tools of its document, and over the
// front document it also holds back a new file dialog.
bool sheet_open(const layout::Chrome& chrome) {
  return chrome.project_settings || chrome.export_sheet || chrome.light_table;
}

// The session an event belongs to; none when its run has gone.
struct Owner {
  // Visits the event's variant. The overloads for named event types win over the generic one at
  // the end, so an event type without its own overload is routed to the document in front.
  const State& state;
  SessionId active;
  std::optional<SessionId> operator()(const Event::Text& e) const { return e.session; }
  std::optional<SessionId> operator()(const Event::Reply& e) const { return e.session; }
  std::optional<SessionId> operator()(const Event::GenerationStarted& e) const { return e.session; }
  std::optional<SessionId> operator()(const Event::Generated& e) const { return e.session; }
  std::optional<SessionId> operator()(const Event::Rendered& e) const { return e.session; }
  std::optional<SessionId> operator()(const Event::Frames& e) const { return e.session; }
  // Matched by run id against the run each session holds now. Once that run has ended or been
  // replaced nothing matches, and the event is orphaned.
  std::optional<SessionId> operator()(const Event::Approval& e) const {
    for (const auto& [id, s] : state.sessions)
      if (s.run && s.run->id == e.run) return id;
    return std::nullopt;
  }
  // A call without a turn has no run to match and goes to the document in front; one with a turn
  // must match a session's current run.
  std::optional<SessionId> operator()(const Event::Mcp& e) const {
    if (!e.invocation.turn) return active;
    for (const auto& [id, s] : state.sessions)
      if (s.run && s.run->id == *e.invocation.turn) return id;
    return std::nullopt;
  }
  // Account events belong to the document in front.
  std::optional<SessionId> operator()(const auto&) const { return active; }
};

std::optional<SessionId> owner(const Event& event, const State& state, SessionId active) {
  return std::visit(Owner{state, active}, event.value);
}

// Must be asked before the event is handled, since the answer depends on the run still being there
// and the event is moved away afterwards. A generation counts whatever the backend, a reply only
// when the current run uses the cloud.
bool refreshes_account(const Event& event, const Session& s) {
  if (std::holds_alternative<Event::Generated>(event.value)) return true;
  return std::holds_alternative<Event::Reply>(event.value) && s.run && s.run->backend.is<Backend::Cloud>();
}

// One event for a document in a window behind the front one: its own
// chrome, playback, keyframe timeline and version history are lent for the
// event and go back
// to its window.
void in_background(ecs::World& world, Event event, State& state, SessionId id, Dispatch& dispatch,
                   const Document& document, bool modal, const tsr_agent::Preferences& preferences) {
  // Stays empty when the document is shown in no window or that window's state is empty. The event
  // then runs on default chrome and fresh playback, which are thrown away afterwards.
  std::optional<ecs::Entity> window;
  if (const auto* shown = world.get<windows::ShownIn>(document.entity)) {
    const auto* ws = world.get<windows::state::WindowState>(shown->window);
    if (ws != nullptr && !ws->is_empty()) window = shown->window;
  }
  std::optional<layout::Chrome> chrome;
  std::optional<preview::Playback> playback;
  std::optional<tessarine::keyframes::KeyframeView> timeline;
  std::optional<sync::history::History> history;
  if (window) {
    auto ws = world.get_mut<windows::state::WindowState>(*window);
    chrome = ws->get().take<layout::Chrome>();
    playback = ws->get().take<preview::Playback>();
    timeline = ws->get().take<tessarine::keyframes::KeyframeView>();
    history = ws->get().take<sync::history::History>();
  }
  // Noted before the defaults are filled in, so that only values which came from the window are
  // put back. The timeline and history get no default, so their own optionals tell.
  const bool kept_chrome = chrome.has_value(), kept_playback = playback.has_value();
  if (!chrome) chrome.emplace();
  if (!playback) playback = preview::Playback::fresh();

  workspace::view::View view = workspace::view::kept(*chrome, *playback, timeline ? &*timeline : nullptr);
  Tooling tooling;
  tooling.preferences = &preferences;
  const auto* studio_seen = world.get<state::Studio>(document.entity);
  // Sheets and version browsing are judged by this document's own lent chrome and history. Only
  // the settings window, passed in as modal, blocks documents in front and behind alike.
  tooling.blocked = modal || sheet_open(*chrome) ||
                    (history && studio_seen != nullptr && history->browsing((*studio_seen)->id));
  tooling.view = &view;
  if (auto studio = world.get_mut<state::Studio>(document.entity)) tooling.studio = &studio->get();
  if (auto editor = world.get_mut<doc::EditorDocument>(document.entity)) tooling.editor = &editor->get().editor;
  // Two levels: the outer optional says whether there is an engine, the inner one is what the
  // engine reported, which may be no session. It is read before the event and restored after it,
  // so the engine does not stay on this document's images.
  std::optional<std::optional<SessionId>> images;
  if (auto engine = world.resource_mut<engine::Engine>()) {
    tooling.engine = &engine->get();
    images = tooling.engine->image_session();
  }
  if (auto list = world.resource_mut<engine::SlideImages>()) tooling.images = &list->get();
  handle_event(std::move(event), state, id, dispatch, tooling);
  if (images) {
    if (auto engine = world.resource_mut<engine::Engine>()) engine->get().restore_images(*images);
  }
  if (window) {
    // Looked up again because the event has been handled in between. If the window state has gone,
    // the lent values are dropped with the locals.
    if (auto ws = world.get_mut<windows::state::WindowState>(*window)) {
      if (kept_chrome) ws->get().put(std::move(*chrome));
      if (kept_playback) ws->get().put(std::move(*playback));
      if (timeline) ws->get().put(std::move(*timeline));
      if (history) ws->get().put(std::move(*history));
    }
  }
}

}  // namespace

// Queues the answer to a file pick: a path picks that file, an empty one answers without a file.
// work takes one answer from the front of the queue, and only when State::automated is set.
void script_pick(ecs::World& world, std::optional<std::filesystem::path> path) {
  if (auto state = world.resource_mut<State>()) state->get().picks.push_back(std::move(path));
}

// One frame of agent work. Messages are copied out first, so an early return still consumes them,
// while network events stay queued until drain is reached. The order of the steps matters: the
// pick, the actions and the final capture see what this frame's events changed.
void work(ecs::World& world, ecs::Local<WorkMemory> memory) {
  // The frame's panel actions and sign-in callbacks; without a document in
  // front they are dropped with the rest.
  std::vector<tsr_agent::Action> actions;
  if (const auto* queue = world.messages<tsr_agent::Action>())
    memory->actions.read(*queue, [&](const tsr_agent::Action& a) { actions.push_back(a); });
  // Keys typed in the frame of a Return are queued but not applied yet
  // (that happens after this system): what the composer sends must hold
  // them, so they are applied first.
  const auto reads_composer = [](const tsr_agent::Action& a) {
    return std::holds_alternative<tsr_agent::Action::Submit>(a.kind) ||
           std::holds_alternative<tsr_agent::Action::Refine>(a.kind) ||
           std::holds_alternative<tsr_agent::Action::SaveChatEdit>(a.kind);
  };
  if (const auto* edits = world.get_resource<ui::TextEdits>();
      edits && !edits->queue.empty() && std::ranges::any_of(actions, reads_composer))
    ui::apply_text_edits(world);
  std::vector<tsr_agent::AuthCallback> callbacks;
  if (const auto* queue = world.messages<tsr_agent::AuthCallback>())
    memory->callbacks.read(*queue, [&](const tsr_agent::AuthCallback& c) { callbacks.push_back(c); });
  if (!world.get_resource<State>() || !world.get_resource<Network>()) return;
  // 1. The dispatch of this frame.
  Dispatch dispatch{world.get_resource<Network>()->events, std::nullopt, std::nullopt};
  if (const auto* proxy = world.get_resource<ecs::EventLoopProxy>(); proxy && *proxy) dispatch.proxy = *proxy;

  // 2. Nothing happens without a document in front; events wait for one.
  std::vector<Document> docs = documents(world);
  const std::optional<Document> in_front = front(docs);
  if (!in_front) return;
  const SessionId active = in_front->id;
  State& state = world.resource_mut<State>()->get();
  // A copy taken before the sign-in callbacks run. Stopping runs and disposing of orphaned events
  // use this client for the whole frame, while the account refresh after an event reads
  // state.cloud anew.
  const std::optional<Cloud> cloud = state.cloud;

  // 3. The document in front changed; a document's first session is its
  // selected stored conversation.
  if (state.current != active) {
    // An unsaved edit of a chat message goes with its document.
    if (state.current)
      if (const auto left = state.sessions.find(*state.current); left != state.sessions.end())
        left->second.chat_edit.reset();
    state.current = active;
    state.finished.erase(active);
    // True the first time a document comes forward. Its conversation is restored from the studio;
    // if no Studio is found, the session starts empty.
    if (!state.sessions.contains(active)) {
      const auto* studio = world.get<state::Studio>(in_front->entity);
      state.sessions.emplace(active, studio ? studio->media.conversations.restore() : Session{});
      // What was meant for the other document's composer is not this one's.
      memory->intent.reset();
      // Collected first and cleared once the query has ended, so that no field is changed during
      // the iteration. Text still being composed by an input method counts as typed too.
      std::vector<ecs::Entity> typed;
      for (const auto& [e, prompt, field] :
           world.query<ecs::Entity, const tsr_agent::ComposerPrompt, const ui::EditableText>())
        if (!field.text.empty() || !field.preedit.empty()) typed.push_back(e);
      for (const ecs::Entity e : typed) clear(world.get_mut<ui::EditableText>(e)->get());
    }
  }

  // 4. Sessions of documents that closed: stopped (cloud work cancelled) and dropped.
  if (!(state.sessions.size() == 1 && state.sessions.contains(active))) {
    // Skipped when the front session is the only one. erase returns the next iterator, so the loop
    // advances by hand only past sessions that stay.
    for (auto it = state.sessions.begin(); it != state.sessions.end();) {
      if (document_of(docs, it->first)) {
        ++it;
        continue;
      }
      stop(cloud, it->second);
      state.finished.erase(it->first);
      it = state.sessions.erase(it);
    }
  }

  // 5-6. Sign-in callbacks, and the completion of a waiting code.
  sign_in_callbacks(state, callbacks, dispatch);

  // 7. The events that are ready, and outside agents' calls whose caller
  // stopped waiting.
  std::vector<Event> events = world.resource_mut<Network>()->get().drain();
  std::vector<SessionId> abandoned;
  for (const auto& [id, s] : state.sessions) {
    if (!s.run || !s.run->pending_mcp) continue;
    const PendingMcp& pending = *s.run->pending_mcp;
    // Either sign is enough: the token is raised or the reply channel has closed. The ids are only
    // noted here and their runs stopped after the early return, which a noted id prevents.
    if ((pending.token && pending.token->load()) || pending.reply.is_closed()) abandoned.push_back(id);
  }

  // 8. Blocked: the settings window is open, or a saved version of the
  // front document is browsed.
  bool modal = false;
  tsr_agent::Preferences preferences;
  if (const auto* settings = world.get_resource<settings::Settings>()) {
    // Kept apart from blocked because the settings window also holds back background documents,
    // while a version browsed in the front one does not. Without settings nothing is modal and
    // default preferences apply.
    modal = settings->modal_open();
    preferences = settings->ai();
  }
  const bool blocked = modal || sync::history::browsing(world, active);
  bool front_sheet = false;
  if (const auto* chrome = world.get_resource<layout::Chrome>()) front_sheet = sheet_open(*chrome);

  // 9. A file pick of the active session.
  std::optional<std::optional<platform::Picked>> pick;
  // In pick the outer optional says that the dialog has answered; the inner one holds the file and
  // is empty when there is none. A dialog is opened in one frame and polled from the next on.
  if (Session* s = state.active(); s != nullptr) {
    if (auto* picking = std::get_if<Picking>(&s->phase.value)) {
      // The dialog is polled only here, so frames have to keep coming while it is open.
      if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) wake->get().frames(kWorkFrames);
      if (picking->dialog) {
        if (auto polled = picking->dialog->poll(); polled.ready) pick = std::move(polled.picked);
      } else if (state.automated) {
        if (!state.picks.empty()) {
          std::optional<std::filesystem::path> next = std::move(state.picks.front());
          state.picks.pop_front();
          if (next)
            pick = platform::Picked::file(*next);
          else
            pick = std::optional<platform::Picked>{};
        }
      } else if (!front_sheet && !blocked) {
        // Reached only with no sheet, settings window or version browsing in the way; until then
        // the request waits in its phase. A dialog that is already open is polled regardless.
        picking->dialog = platform::native::open_dialog(picking->request.ask, "", std::nullopt);
        picking->dialog_open = true;
      }
    }
  }

  // Names a usable field only when the count is exactly one. With several prompts it holds the
  // last one visited, so the uses below depend on composers being 1.
  std::optional<ecs::Entity> composer;
  std::size_t composers = 0;
  for (const auto& [e, prompt, text] : world.query<ecs::Entity, const tsr_agent::ComposerPrompt, const ui::EditableText>()) {
    composer = e;
    ++composers;
  }

  // 10. Typing in the shared chat's composer is shown to the others.
  std::optional<std::string> typed;
  if (composers == 1) typed = world.get<ui::EditableText>(*composer)->text;
  // A composer that has just appeared differs from the remembered empty optional, so its text
  // counts as changed. Blank text is filtered out further down.
  const bool typed_changed = typed && memory->composer_text != typed;
  memory->composer_text = typed;
  // 11. The shared-chat checks of the front session.
  bool chat_stopped = false, lost_edit = false;
  if (Session* s = state.active(); s != nullptr) {
    auto studio = world.get_mut<state::Studio>(in_front->entity);
    // Looking at the studio must not mark it changed on each frame, so detection is bypassed and
    // set_changed is called only when the chat records typing.
    state::Studio& seen = studio->bypass_change_detection();
    if (typed_changed && !s->private_id && !s->chat_edit && !trimmed(*typed).empty())
      if (auto* chat = sync::chat::get_mut(seen)) {
        studio->set_changed();
        chat->mark_typing();
      }
    // Both answers are taken before the events run and acted on after them, in steps 18 and 19.
    chat_stopped = shared_chat::stopped(seen, *s);
    lost_edit = s->chat_edit && !s->chat_edit->available(seen);
  }

  // 12. Nothing happened: the frame ends here.
  const bool intent_ready = memory->intent && composers == 1;
  if (events.empty() && !pick && abandoned.empty() && actions.empty() && !intent_ready && !chat_stopped && !lost_edit)
    return;

  // 13.
  if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) wake->get().frames(kWorkFrames);
  // Views made during the frame share this one list, which is sent once at the end.
  workspace::view::Commands commands;
  auto live = workspace::view::LiveView::fetch(world);

  // 14.
  for (const SessionId id : abandoned) stop(cloud, state.sessions.at(id));

  // 15. Events in arrival order, each with its document's tool context.
  std::vector<Document> touched;
  for (Event& event : events) {
    // 1. A saved name of the signed-in user: the name fields fill again.
    if (const auto* named = std::get_if<Event::AccountName>(&event.value)) {
      const auto* identity = std::get_if<tsr_cloud_client::cloud::AccountIdentity>(&named->result);
      if (identity != nullptr && state.account && state.account->account &&
          state.account->account->user_id == identity->user_id)
        if (const auto* fields = world.storage_if<tsr_agent::settings::AccountName>())
          for (const ecs::Entity e : std::vector<ecs::Entity>(fields->entities))
            world.get_mut<tsr_agent::settings::AccountName>(e)->get().filled.reset();
    }
    // Worked out before the event is moved into a handler. An event with no owner, or whose
    // session or document has gone, goes to orphaned along with the cloud client.
    const std::optional<SessionId> id = owner(event, state, active);
    if (!id || !state.sessions.contains(*id)) {
      orphaned(std::move(event), cloud);
      continue;
    }
    const std::optional<Document> document = document_of(docs, *id);
    if (!document) {
      orphaned(std::move(event), cloud);
      continue;
    }
    Session& before = state.sessions.at(*id);
    if (const auto* engine = world.get_resource<engine::Engine>()) visual::invalidate_assets(before, engine->asset_revision);
    // Captured before handling, for the comparison further down: a session that was busy and ends
    // up with neither a run nor a phase in progress has finished.
    const bool busy = before.run.has_value() || !before.phase.idle();
    const bool account_refresh = refreshes_account(event, before);
    if (document->active) {
      // Built again for each event, because its pointers reach into components and resources that
      // handling an event may change. The view is declared outside the if so that it outlives the
      // call that uses it.
      Tooling tooling;
      tooling.preferences = &preferences;
      tooling.blocked = blocked || front_sheet;
      std::optional<workspace::view::View> view;
      if (live) view.emplace(live->view(commands));
      tooling.view = view ? &*view : nullptr;
      if (auto studio = world.get_mut<state::Studio>(document->entity)) tooling.studio = &studio->get();
      if (auto editor = world.get_mut<doc::EditorDocument>(document->entity))
        tooling.editor = &editor->get().editor;
      if (auto engine = world.resource_mut<engine::Engine>()) tooling.engine = &engine->get();
      if (auto images = world.resource_mut<engine::SlideImages>()) tooling.images = &images->get();
      handle_event(std::move(event), state, *id, dispatch, tooling);
    } else {
      in_background(world, std::move(event), state, *id, dispatch, *document, modal, preferences);
      touched.push_back(*document);
    }
    // 9. A run that ended behind the front window is marked done.
    const auto after = state.sessions.find(*id);
    if (after != state.sessions.end() && busy && *id != active && !after->second.run &&
        after->second.phase.idle())
      state.finished.insert(*id);
    // 11. A finished cloud turn or generation may have used up credit.
    if (account_refresh && !state.account_busy && state.account && state.cloud)
      refresh_account(state, dispatch, *state.cloud);
  }

  // 18. The edited message went away: the edit ends, its text with it.
  if (lost_edit) {
    state.sessions[active].chat_edit.reset();
    if (composers == 1) clear(world.get_mut<ui::EditableText>(*composer)->get());
  }
  // 19. The chat stopped the run (another participant, or access ended).
  if (chat_stopped) {
    Session& s = state.sessions[active];
    // Asked while the session still has its shared run, which the next lines clear. A lost scope
    // resets the whole session; otherwise the rest of it is kept.
    const bool lost = shared_chat::scope_lost(*world.get<state::Studio>(in_front->entity), s);
    s.shared_run.reset();
    stop(cloud, s);
    if (lost) s = Session{};
  }

  // 22. The file pick answers the waiting call.
  if (pick) {
    Session& s = state.sessions[active];
    // Checked again because the events or the stop above may have ended the pick since it was
    // polled; the answer is then dropped.
    if (auto* picking = std::get_if<Picking>(&s.phase.value)) {
      Picking waiting = std::move(*picking);
      // Set to idle before complete_pick runs on the same session, so that a phase it sets is not
      // overwritten.
      s.phase = Phase{};
      waiting.dialog.reset();
      auto editor = world.get_mut<doc::EditorDocument>(in_front->entity);
      auto studio = world.get_mut<state::Studio>(in_front->entity);
      Tooling tooling;
      tooling.preferences = &preferences;
      tooling.blocked = blocked || front_sheet;
      std::optional<workspace::view::View> view;
      if (live) view.emplace(live->view(commands));
      tooling.view = view ? &*view : nullptr;
      tooling.studio = studio ? &studio->get() : nullptr;
      tooling.editor = editor ? &editor->get().editor : nullptr;
      if (auto engine = world.resource_mut<engine::Engine>()) tooling.engine = &engine->get();
      if (auto images = world.resource_mut<engine::SlideImages>()) tooling.images = &images->get();
      complete_pick(std::move(waiting), std::move(*pick), state, s, dispatch, tooling);
    }
  }

  // 23. The panel's actions, in the order they were sent.
  account_actions(world, actions, dispatch);
  for (const tsr_agent::Action& action : actions) {
    const auto* generate = std::get_if<tsr_agent::Action::Generate>(&action.kind);
    // A generation request does not open the agent pane while the settings window is up. All
    // actions, these included, still go to apply_action further down.
    if (generate == nullptr || modal) continue;
    // The agent pane comes forward over any sheet; the composer takes the
    // intent once it exists.
    if (auto chrome = world.resource_mut<layout::Chrome>()) {
      chrome->get().set_project_settings(false, 0);
      chrome->get().set_export_sheet(false);
      chrome->get().set_light_table(false);
      chrome->get().show_inspector();
    }
    if (auto dock = world.resource_mut<inspector::panel::DockMode>(); dock && dock->get().value != inspector::panel::DockMode::Agent)
      dock->get().value = inspector::panel::DockMode::Agent;
    // The last request of the frame wins, and the intent outlives the frame if the composer is not
    // there yet.
    memory->intent = generate->intent;
  }
  const bool apply_intent_now = memory->intent && composers == 1;
  if (!actions.empty() || apply_intent_now) {
    auto studio = world.get_mut<state::Studio>(in_front->entity);
    auto editor = world.get_mut<doc::EditorDocument>(in_front->entity);
    std::optional<ui::EditableText> field;
    // The actions edit a copy of the field. It is compared with a second copy and written back
    // only if they differ, so an untouched composer is not marked changed.
    if (composers == 1) field = *world.get<ui::EditableText>(*composer);
    const std::optional<ui::EditableText> before = field;
    Session& s = state.sessions[active];
    Front f{state, s, dispatch, cloud, preferences};
    f.studio = studio ? &studio->get() : nullptr;
    f.editor = editor ? &editor->get().editor : nullptr;
    f.composer = field ? &*field : nullptr;
    f.blocked = blocked || front_sheet;
    f.lost_edit = lost_edit;
    Tooling tooling;
    tooling.preferences = &preferences;
    tooling.blocked = f.blocked;
    std::optional<workspace::view::View> view;
    if (live) view.emplace(live->view(commands));
    tooling.view = view ? &*view : nullptr;
    tooling.studio = f.studio;
    tooling.editor = f.editor;
    if (auto engine = world.resource_mut<engine::Engine>()) tooling.engine = &engine->get();
    if (auto images = world.resource_mut<engine::SlideImages>()) tooling.images = &images->get();
    f.tooling = &tooling;
    for (const tsr_agent::Action& action : actions) apply_action(action, f);
    // 24. A waiting generation intent fills the composer.
    if (memory->intent && f.composer != nullptr) {
      // Filled in after the actions, so a submit in the same frame still works with what the
      // composer held before.
      apply_intent(*memory->intent, f);
      memory->intent.reset();
    }
    if (field && field != before) world.get_mut<ui::EditableText>(*composer)->get() = std::move(*field);
    if (f.focus_composer && composers == 1)
      if (auto focus = world.resource_mut<ui::InputFocus>()) focus->get().set(*composer);
    if (f.show_agent) {
      if (auto chrome = world.resource_mut<layout::Chrome>()) chrome->get().show_inspector();
      if (auto dock = world.resource_mut<inspector::panel::DockMode>();
          dock && dock->get().value != inspector::panel::DockMode::Agent)
        dock->get().value = inspector::panel::DockMode::Agent;
    }
  }

  // 25-26. The stored conversations and the shared chats follow the front
  // session and the background ones this frame's events changed.
  touched.push_back(*in_front);
  for (const Document& d : touched) {
    auto studio = world.get_mut<state::Studio>(d.entity);
    if (!studio || !state.sessions.contains(d.id)) continue;
    Session& s = state.sessions.at(d.id);
    // A session that is not shared is captured into its studio. A shared one is flushed for the
    // front document, and behind it only while it has a shared run.
    if (!s.is_shared(studio->get()))
      studio->get().media.conversations.capture(s);
    else if (d.entity == in_front->entity || s.shared_run)
      shared_chat::flush(studio->get(), s);
  }

  // 27.
  if (live) live->send(commands);
}

// Brings the listener in line with the setting and does nothing while the two agree. Missing
// settings count as off.
void mcp_server(ecs::World& world) {
  const auto* server = world.get_resource<mcp::Server>();
  const auto* network = world.get_resource<Network>();
  if (server == nullptr || network == nullptr) return;
  const auto* settings = world.get_resource<settings::Settings>();
  const bool wanted = settings != nullptr && settings->ai().mcp_enabled;
  if (wanted == server->enabled) return;
  mcp::Server& s = world.resource_mut<mcp::Server>()->get();
  // Set before the start is tried, so a failed start is not repeated every frame but only after
  // the setting has been turned off and on again.
  s.enabled = wanted;
  // Stopping first: the old endpoint's calls end before a new one exists.
  s.listener.reset();
  s.endpoint.clear();
  if (!wanted) return;
  Dispatch dispatch{network->events, std::nullopt, std::nullopt};
  if (const auto* proxy = world.get_resource<ecs::EventLoopProxy>(); proxy && *proxy) dispatch.proxy = *proxy;
  // The listener gets its own dispatch onto the same network queue, so its calls come back as
  // events that work drains.
  auto started = mcp::Listener::start(std::move(dispatch), std::nullopt);
  if (!started) {
    // endpoint holds the url of a running server or the error text of a failed start, and is empty
    // when the server is off.
    s.endpoint = started.error();
    return;
  }
  s.endpoint = started->url();
  s.listener.emplace(std::move(*started));
}

void install(ecs::App& app, bool restore) {
  app.init_resource<State>();
  app.init_resource<Network>();
  app.insert_resource(Restore{restore});
  // A run that does not restore is the automated one, where file picks come from script_pick
  // instead of a native dialog.
  app.world().resource_mut<State>()->get().automated = !restore;
  app.init_resource<tsr_design::wake::Wake>();
  // Collaboration reads the account before the frame's sync work.
  app.add_systems(ecs::PreUpdate, ecs::system("tessarine::agent::session::fill_credentials", &fill_credentials));
  tsr_design::wake::wake_on<tsr_agent::AuthCallback>(app);
  app.add_systems(ecs::Startup, ecs::system("tessarine::agent::session::start", &start));
  // Chained, so openrouter_keys has run before work in the same phase. mcp_server below is also
  // ordered ahead of work, so a switched setting takes effect before that frame's events are
  // drained.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::agent::session::openrouter_keys", &openrouter_keys),
                             ecs::system("tessarine::agent::session::work", &work))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels)));
  app.add_systems(ecs::Update, ecs::system("tessarine::agent::session::show_result", &show_result)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels)));
  mcp::install(app);
  app.add_systems(ecs::Update, ecs::system("tessarine::agent::session::mcp_server", &mcp_server)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels))
                                   .before("tessarine::agent::session::work"));
}

}  // namespace tessarine::agent::session

namespace tessarine::agent {

void AgentPlugin::build(ecs::App& app) {
  // Panel actions are read only when a frame runs, so an action has to bring one. interactive
  // becomes the restore flag, so a plugin that is not interactive runs automated.
  tsr_design::wake::wake_on<tsr_agent::Action>(app);
  session::install(app, interactive);
  attachments::install(app);
  panel::install(app);
  live::install(app);
  publishing::install(app);
}

}  // namespace tessarine::agent
