// Opening, placing, adopting and closing document windows; the end of a run
// without windows.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "ecs/log.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/windows.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::windows {

namespace session = tsr_document_session::document;

namespace {

// New windows open this far right and down from the window that was primary.
constexpr std::int32_t kCascade = 32;

// Stored by end_without_windows on each of its runs, so between runs it can lag behind windows
// opened or closed since. Relaxed order is enough because readers take only the number and no
// other data is published through it.
std::atomic<std::uint32_t> g_window_count{0};

void redraw(ecs::World& world) {
  if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
}

bool keep_running_env() {
  const char* value = std::getenv("TESSARINE_KEEP_RUNNING");
  return value && std::string_view(value) == "1";
}

// Where the window was asked to open; a window the window system placed is
// taken to sit at its monitor's corner (SDL does not report it back here).
std::pair<std::int32_t, std::int32_t> origin_of(const ecs::World& world, const window::Window& w) {
  if (w.position.kind == window::WindowPosition::Kind::At) return {w.position.x, w.position.y};
  const auto* monitors = world.get_resource<window::Monitors>();
  const std::vector<window::Monitor> none;
  const std::size_t index = w.position.kind == window::WindowPosition::Kind::Centered ? w.position.monitor : 0;
  // Without a Monitors resource the placement is worked out against an empty list. If that gives
  // nothing, the corner of the monitor at `index` is used, and (0, 0) when the index is past the
  // list.
  if (const auto at = window::place(w.position, monitors ? monitors->list : none, w.resolution.physical_width,
                                    w.resolution.physical_height))
    return *at;
  if (monitors && index < monitors->list.size()) return {monitors->list[index].x, monitors->list[index].y};
  return {0, 0};
}

}  // namespace

std::uint32_t window_count() { return g_window_count.load(std::memory_order_relaxed); }

// Spawns two entities, one holding the document and its studio and one holding the window, linked
// both ways: DocumentWindow names the document, ShownIn names the window. The window starts hidden
// and unfocused with a Placing mark, and place_new_windows shows it later. The activation is only
// requested here.
ecs::Entity open_document_window(ecs::World& world, session::EditorDocument document, tessarine::state::Studio studio) {
  // Read before the studio is moved into the world below; afterwards `studio` no longer holds it.
  const std::string title = document::window_title(studio->name());
  const ecs::Entity doc = world.spawn();
  world.insert(doc, std::move(document));
  world.insert(doc, std::move(studio));
  window::Window desc;
  if (const auto* t = world.get_resource<WindowTemplate>()) desc = t->window;
  desc.title = title;
  desc.focused = false;
  desc.visible = false;
  auto& a = world.init_resource<Activation>();
  // Incremented before use, so a last_number of 2 gives this window 3. Closing a window does not
  // hand its number back, so numbers are not reused within a run.
  const std::uint32_t number = ++a.last_number;
  const auto near = primary_window(world);
  const ecs::Entity w = world.spawn(std::move(desc), DocumentWindow{doc, number}, Placing{near});
  world.insert(doc, ShownIn{w});
  // Looked up again rather than reusing `a`, since the spawn and inserts in between have changed
  // the world.
  auto* act = world.get_resource<Activation>();
  act->had_windows_ = true;
  act->order.push_back(w);
  act->request(w);
  redraw(world);
  return w;
}

// Finishes what open_document_window began: sets the cascaded position, makes the window visible
// and removes Placing, so each window is placed once. The entities are gathered first because
// removing a component while the query runs would change what it iterates over.
void place_new_windows(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, std::optional<ecs::Entity>>> placing;
  for (const auto& [e, p] : world.query<ecs::Entity, const Placing>()) placing.emplace_back(e, p.near);
  for (const auto& [e, near] : placing) {
    // An entity without a Window keeps its Placing mark and is looked at again on the next run.
    if (!world.has<window::Window>(e)) continue;
    auto w = world.get_mut<window::Window>(e);
    // The native tabbing identifier is the macOS window manager's business.
    if (near && world.is_alive(*near)) {
      // With the neighbour at (100, 80) the new window opens at (132, 112). If the neighbour has
      // gone, the position from the template stands and the window is still shown.
      if (const auto* n = world.get<window::Window>(*near)) {
        const auto [x, y] = origin_of(world, *n);
        w->get().position = window::WindowPosition::at(x + kCascade, y + kCascade);
      }
    }
    w->get().visible = true;
    (void)world.remove<Placing>(e);
  }
}

// Turns the primary window that exists at startup into a document window for the active document,
// with the same links and numbering as an opened one. keep_running is set before the early
// returns, so it holds even when there is nothing to adopt.
void adopt_startup_window(ecs::World& world) {
  auto& a = world.init_resource<Activation>();
  // Linux has no Dock to reopen a window from: every run ends with its last
  // document window unless asked to keep running.
  a.keep_running = keep_running_env();
  const auto document = session::active_document_entity(world);
  if (!document || !world.is_alive(*document)) return;
  const auto primary = primary_window(world);
  // A primary window that already has a DocumentWindow is left alone; adopting it again would give
  // it a second number and a second entry in the order.
  if (!primary || !world.has<window::Window>(*primary) || world.has<DocumentWindow>(*primary)) return;
  const std::uint32_t number = ++a.last_number;
  // Goes to the front, where close_window looks first for a successor, while opened windows are
  // appended at the back.
  a.order.insert(a.order.begin(), *primary);
  a.had_windows_ = true;
  world.insert(*primary, DocumentWindow{*document, number});
  world.insert(*document, ShownIn{*primary});
}

// The primary window's close goes through the CloseWindow command. Any other document window is
// first asked to become active, with the wish to close kept in close_when_active. While something
// holds the lock, a close of a non-primary window is dropped, not queued.
void close_requested(ecs::World& world, ecs::Entity w) {
  if (!is_document_window(world, w)) return;
  if (primary_window(world) == w) {
    using tsr_app_commands::command::Command;
    if (world.messages<Command>()) world.write_message(Command(Command::Kind::CloseWindow));
    return;
  }
  if (lock_owner(world)) return;
  auto* a = world.get_resource<Activation>();
  if (!a) return;
  a->close_when_active = w;
  a->request(w);
  redraw(world);
}

// Turns close messages into one window being closed and a queue behind it. With nothing closing,
// messages for A, B and A again leave closing = A and closes = [B], because a window already
// closing or queued is skipped.
void take_closes(ecs::World& world) {
  auto* q = world.messages<CloseDocumentWindow>();
  auto* a = world.get_resource<Activation>();
  if (!q || !a) return;
  std::vector<std::optional<ecs::Entity>> asked;
  a->close_cursor.read(*q, [&](const CloseDocumentWindow& m) { asked.push_back(m.window); });
  for (const auto& named : asked) {
    std::optional<ecs::Entity> w = named;
    if (w) {
      if (!is_document_window(world, *w)) continue;
    } else {
      // A message that names no window counts only when there is exactly one document window and
      // it is the primary one; otherwise it would be unclear which window is meant.
      const auto all = document_windows(world);
      const auto primary = primary_window(world);
      if (all.size() != 1 || !primary || all.front() != *primary) continue;
      w = primary;
    }
    if (a->closing == w) continue;
    if (std::ranges::find(a->closes, *w) != a->closes.end()) continue;
    if (!a->closing) a->closing = w;
    else a->closes.push_back(*w);
    redraw(world);
  }
}

// Order matters: the successor is chosen and activated while the window and its document still
// exist, then the window is taken out of the activation lists, and only then is the document
// despawned. The window entity itself is only marked closing.
void close_window(ecs::World& world, ecs::Entity c) {
  if (!is_document_window(world, c)) return;
  const ecs::Entity document = world.get<DocumentWindow>(c)->document;
  auto* a = world.get_resource<Activation>();
  if (!a) return;
  // Only the first entry in the order other than `c` is considered. If it is not a document
  // window, the choice falls to the first other window that document_windows returns.
  std::optional<ecs::Entity> next;
  for (ecs::Entity e : a->order)
    if (e != c) {
      if (is_document_window(world, e)) next = e;
      break;
    }
  if (!next)
    for (ecs::Entity e : document_windows(world))
      if (e != c) {
        next = e;
        break;
      }
  if (primary_window(world) == c) {
    rest(world, false);
    if (next) activate_window(world, *next);
    else (void)world.remove<window::PrimaryWindow>(c);
  }
  // Fetched afresh because the calls above were given the whole world and may have changed its
  // resources.
  a = world.get_resource<Activation>();
  std::erase(a->order, c);
  std::erase(a->dimmed_windows, c);
  std::erase(a->requests, c);
  std::erase_if(a->held, [&](const auto& h) { return h.first == c; });
  (void)world.remove<DocumentWindow>(c);
  forget_last_image(world, c);
  world.insert(c, window::WindowClosing{});
  // A switch still on its way to this window has to be dropped, or it would go on towards a window
  // that is closing.
  if (a->pending_window == c) {
    a->pending_window.reset();
    abandon_activation(world);
    a = world.get_resource<Activation>();
  }
  // A document that is already gone is fine, and a failed despawn is only logged, so the close
  // still completes.
  if (world.is_alive(document) && !world.despawn(document))
    ecs::log::warn("closing a window: its document could not be despawned");
  if (document_windows(world).empty() && !a->keep_running) world.write_message(ecs::AppExit::success());
}

// Publishes the count and ends the run once no document window is left, however the last one went.
// had_windows_ keeps a run that never had a document window from ending here.
void end_without_windows(ecs::World& world) {
  const auto count = static_cast<std::uint32_t>(document_windows(world).size());
  g_window_count.store(count, std::memory_order_relaxed);
  const auto* a = world.get_resource<Activation>();
  if (a && a->had_windows_ && count == 0 && !a->keep_running) world.write_message(ecs::AppExit::success());
}

}  // namespace tessarine::windows

namespace tessarine::windows {

// Brings forward the window whose document is first in the quit review. Each step can return
// without effect and simply be tried again on a later run, until that window is primary.
void follow_quit_review(ecs::World& world) {
  const auto* files = world.get_resource<document::Files>();
  if (!files) return;
  const auto front = files->quit_review.front();
  if (!front) return;
  const auto* shown = world.get<ShownIn>(*front);
  if (!shown || !is_document_window(world, shown->window)) return;
  const ecs::Entity w = shown->window;
  if (primary_window(world) == w) return;
  if (const auto* a = world.get_resource<Activation>()) {
    // The window is already pending or requested, so asking again would only repeat the request.
    if (a->pending_window == w || std::ranges::find(a->requests, w) != a->requests.end()) return;
  }
  // A presentation that takes the user's input is asked to end first; the
  // review goes on once it has.
  if (auto* presenting = world.get_resource<engine::Presenting>(); presenting && !presenting->recording) {
    presenting->ended = true;
    redraw(world);
    return;
  }
  if (lock_owner(world)) return;
  focus(world, w);
}

}  // namespace tessarine::windows
