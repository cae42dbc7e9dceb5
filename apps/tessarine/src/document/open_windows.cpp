// Documents opening into windows of their own: the controller queues them in
// `Files::window_opens`; here they load (in the background, or at once in a
// scripted run) and their windows open strictly in the order they were asked
// for, so a slow first file holds back the windows behind it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ecs/event_loop.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/markdown.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/document/windows.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/open.hpp"
#include "tessarine/windows.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::document {

namespace {

namespace session = tsr_document_session::document;

// The message queue is checked first, so a world that has no redraw messages registered is left
// alone.
void redraw(ecs::World& world) {
  if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
}

// The function holds its own copy of the proxy, not a reference into the world, so a background
// task can call it later. Without a proxy it is empty.
std::function<void()> waker(const ecs::World& world) {
  if (const auto* proxy = world.get_resource<ecs::EventLoopProxy>(); proxy && *proxy)
    return [proxy = *proxy] { (void)proxy.wake(); };
  return {};
}

// A failure is shown in the active window, because the new document has no window yet. Callers
// just stop on an empty result.
std::optional<state::Studio> fresh_studio(ecs::World& world, tsr_model::props::Props props) {
  auto studio = state::Studio::create(std::move(props));
  if (!studio) {
    tell_active(world, "Could not open a new window: " + studio.error());
    return std::nullopt;
  }
  return std::move(*studio);
}

// The deck is taken apart with one move per member: props into the studio, then assets, then
// blocks into the window. `new_deck` aborts if its text does not read, so there is no error path
// for it here.
void open_new_deck(ecs::World& world) {
  auto deck = new_deck();
  auto studio = fresh_studio(world, std::move(deck.props));
  if (!studio) return;
  (*studio)->assets = std::move(deck.assets);
  (*studio)->set_status("New deck", false);
  (*studio)->editor_focus = true;
  (void)windows::open_document_window(world, session::EditorDocument{std::move(deck.document)}, std::move(*studio));
}

// The import runs before a studio or window exists, so a failed one leaves nothing behind but a
// message in the active window.
void open_markdown(ecs::World& world, const platform::Picked& picked) {
  auto read = import_markdown(picked);
  if (!read) {
    tell_active(world, std::move(read.error()));
    return;
  }
  auto studio = fresh_studio(world, tsr_model::props::Props{});
  if (!studio) return;
  tsr_blocks::Editor editor = tsr_blocks::Editor::create({});
  // Installing fills both the empty editor and the studio. It has to come before the status call,
  // which takes the editor's revision, and before the editor is moved into the window.
  const auto warnings = std::move(read->loaded).install(editor, *studio);
  read->messages.insert(read->messages.end(), warnings.begin(), warnings.end());
  markdown::status(*studio, editor.revision(), picked.name, read->messages);
  (*studio)->editor_focus = true;
  (void)windows::open_document_window(world, session::EditorDocument{std::move(editor)}, std::move(*studio));
}

void focus(ecs::World& world, const WindowOpen::Focus& focus) {
  // The document may have closed since it was asked for.
  if (!world.is_alive(focus.document) || !windows::is_document_window(world, focus.window)) return;
  // The window may be alive but show a different document by now. It is brought forward only if it
  // still shows the one that was asked for.
  const auto* shown = world.get<windows::DocumentWindow>(focus.window);
  if (!shown || shown->document != focus.document) return;
  // An invitation to a document that is already open resumes on that document, before its window
  // comes forward.
  if (focus.invitation) {
    if (auto studio = world.get_mut<state::Studio>(focus.document))
      (void)sync::open::resume_active_invite(studio->get(), focus.invitation->document,
                                             focus.invitation->account);
  }
  windows::focus(world, focus.window);
}

// A prepared working copy of a shared document opens as itself.
WindowLoad open_picked(const platform::Picked& picked) {
  // `picked.path` must be set. `open_windows` and `complete` both test it before they call this.
  if (picked.invitation) return storage::native::open_invite(*picked.path, picked.invitation);
  return storage::native::open(*picked.path);
}

// A waiting entry that reached the front.
void complete(ecs::World& world, WindowOpen open) {
  // The entry has already left the queue when this runs, so opening a window cannot disturb it.
  if (std::holds_alternative<WindowOpen::NewDeck>(open.what)) {
    open_new_deck(world);
  } else if (const auto* f = std::get_if<WindowOpen::Focus>(&open.what)) {
    focus(world, *f);
  } else {
    auto& file = std::get<WindowOpen::OpenFile>(open.what);
    // The flag covers Markdown picked under another file name; otherwise the name decides. A pick
    // that is neither Markdown nor has a path is dropped.
    if (file.markdown || markdown::is_markdown(file.picked.name)) {
      open_markdown(world, file.picked);
    } else if (file.picked.path) {
      // Only a scripted run gets here: its files load on the main thread.
      finish_window_open(world, file.picked, open_picked(file.picked));
    }
  }
}

}  // namespace

// The message is marked as an error. With no active document there is nowhere to show it, and it
// is dropped.
void tell_active(ecs::World& world, std::string message) {
  const auto active = session::active_document_entity(world);
  if (!active) return;
  if (auto studio = world.get_mut<state::Studio>(*active)) studio->get()->set_status(std::move(message), true);
}

// Builds a complete document off screen and opens its window only after `finish_open` succeeded,
// so a failed load never flashes an empty window.
void finish_window_open(ecs::World& world, const platform::Picked& picked, WindowLoad result) {
  Files* files = world.get_resource<Files>();
  if (!files) return;
  const std::string label = picked.path ? picked.path->string() : picked.name;
  auto studio = fresh_studio(world, tsr_model::props::Props{});
  if (!studio) return;
  tsr_blocks::Editor editor = tsr_blocks::Editor::create({});
  // The controller's own finishing of an open, over the new document.
  DocumentFiles jobs;
  WindowFiles window_files;
  // This temporary context exists just to reuse `finish_open`. The null chrome and playback keep
  // `install` from closing sheets or resetting the preview of the document the user is looking at.
  Ctx ctx{{}, {}, std::nullopt, ecs::Entity{}, *files, jobs, window_files, editor, *studio, nullptr, nullptr, {},
          false, false, false};
  // The failure text was written to the new studio, which is about to be discarded, so it is
  // copied to the active document.
  if (!ctx.finish_open(picked.path, label, std::move(result))) {
    tell_active(world, (*studio)->status);
    return;
  }
  (void)windows::open_document_window(world, session::EditorDocument{std::move(editor)}, std::move(*studio));
}

// Works in two steps: new requests are moved to the end of `queued`, then entries are finished
// from the front until one is still loading. That single queue is what keeps the windows in order.
void open_windows(ecs::World& world) {
  Files* files = world.get_resource<Files>();
  if (!files) return;
  // Taking the whole list empties it, so each request enters the queue once.
  auto asked = std::exchange(files->window_opens, {});
  const bool scripted = files->scripted;
  for (auto& open : asked) {
    auto* file = std::get_if<WindowOpen::OpenFile>(&open.what);
    // Just document files in an interactive run start loading now. New decks, focus requests,
    // Markdown and scripted files wait unprocessed and are handled when they reach the front.
    if (file && !file->markdown && !markdown::is_markdown(file->picked.name) && !scripted) {
      if (!file->picked.path) continue;
      // The job gets a copy of the pick because the original is moved into the queue entry right
      // after.
      auto job = ecs::io_task_pool().spawn([picked = file->picked]() -> WindowLoad { return open_picked(picked); },
                                           waker(world));
      files->queued.push_back(QueuedOpen{LoadingWindow{std::move(file->picked), std::move(job)}});
      continue;
    }
    files->queued.push_back(QueuedOpen{std::move(open)});
  }
  while (true) {
    // Looked up again on each round, since finishing an entry changes the world and an earlier
    // pointer might no longer hold.
    files = world.get_resource<Files>();
    if (!files || files->queued.empty()) return;
    QueuedOpen& front = files->queued.front();
    if (auto* loading = std::get_if<LoadingWindow>(&front.entry)) {
      auto result = loading->job.poll();
      if (result.pending()) {
        // Asks for another frame so that the job is polled again. If A is slow and a new deck B
        // was asked for after it, B stays queued until A is done.
        redraw(world);
        return;
      }
      // The pick is moved out before `pop_front` destroys the entry that `loading` points into.
      platform::Picked picked = std::move(loading->picked);
      files->queued.pop_front();
      // A task that is neither pending nor ready ended without a value. It becomes an ordinary
      // open error, so the queue moves on.
      WindowLoad value =
          result.ready() ? std::move(*result.value) : WindowLoad(std::unexpected(std::string("Open task stopped")));
      finish_window_open(world, picked, std::move(value));
      continue;
    }
    WindowOpen waiting = std::move(std::get<WindowOpen>(front.entry));
    files->queued.pop_front();
    complete(world, std::move(waiting));
  }
}

}  // namespace tessarine::document
