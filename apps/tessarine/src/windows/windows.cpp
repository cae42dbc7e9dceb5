/*
 * Moves the editor from one document window to another over more than one frame, with the
 * Activation resource as the shared record of what is requested, pending and held back.
 * begin_activation picks a target from focus messages or the request queue, brings the current
 * document to rest, raises a scrim and marks the target as pending. A following move_marker call
 * hands over to activate_window, which moves the PrimaryWindow marker and activates the target's
 * document. measure_switch then waits for the engine to catch up and logs how long the slide and
 * the thumbnails took.
 */
#include "tessarine/windows.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "deck_runtime/platform.hpp"
#include "ecs/log.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/export/movie.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/code.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::windows {

namespace session = tsr_document_session::document;

namespace {

template <class T>
void erase_value(std::vector<T>& list, const T& value) {
  std::erase(list, value);
}

template <class T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::ranges::find(list, value) != list.end();
}

// A world that has no RequestRedraw messages registered is left alone, so callers need not check
// for them.
void redraw(ecs::World& world) {
  if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
}

// The scrim ignores picking, so it dims what lies under it without becoming a pointer target
// itself. A world without a Theme resource gets the light colour.
void spawn_scrim(ecs::World& world) {
  const auto* theme = world.get_resource<tsr_design::tokens::Theme>();
  const bool dark = theme && theme->is_dark();
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(0);
  node.top = ui::Val::px(0);
  node.width = ui::Val::percent(100);
  node.height = ui::Val::percent(100);
  (void)world.spawn(WindowScrim{}, std::move(node),
                    ui::BackgroundColor{tsr_design::tokens::tok(tsr_design::tokens::Tok(2), dark).with_alpha(0.35f)},
                    ui::GlobalZIndex{10000}, ui::Pickable::ignore());
}

// Formats for the log line, so 12.34 becomes "12.3". snprintf stops at the buffer's 32 bytes, so a
// huge value is cut short rather than written past the end.
std::string one_decimal(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(value));
  return buffer;
}

float ms_since(Instant from, Instant now) {
  return std::chrono::duration<float, std::milli>(now - from).count();
}

// Inactive windows keep their last image; the live one is drawn by the UI
// cameras.
void keep_last_image(ecs::World& world, ecs::Entity window, bool keep) {
  // The entities are gathered first and despawned afterwards, because despawning inside the loop
  // would change the storage the query is walking.
  std::vector<ecs::Entity> keepers;
  for (const auto& [e, last] : world.query<ecs::Entity, const LastImage>())
    if (last.window == window) keepers.push_back(e);
  if (!keep) {
    for (ecs::Entity e : keepers) (void)world.despawn(e);
    return;
  }
  // A window gets one keeper at most, and one that is dead or closing gets none, so no camera is
  // left aimed at a window on its way out.
  if (!keepers.empty() || !world.is_alive(window) || world.has<window::WindowClosing>(window)) return;
  window::Camera camera;
  camera.target = window::RenderTarget::window(window::WindowRef::of(window));
  camera.clear_color = window::ClearColorConfig::none();
  camera.order = -1000;
  (void)world.spawn(LastImage{window}, std::move(camera));
}

}  // namespace

// Works for a window that is already gone too: the removal path matches keepers by entity and
// returns before the window's liveness is looked at.
void forget_last_image(ecs::World& world, ecs::Entity window) { keep_last_image(world, window, false); }

bool Activation::dimmed(ecs::Entity w) const { return contains(dimmed_windows, w); }

// A repeated request keeps its old place in the queue. focus() differs: it moves the window to the
// back.
void Activation::request(ecs::Entity w) {
  if (!contains(requests, w)) requests.push_back(w);
}

// Returns a copy of the entity list, so a caller may spawn or close windows while walking it. The
// list is empty before any DocumentWindow has been stored.
std::vector<ecs::Entity> document_windows(const ecs::World& world) {
  std::vector<ecs::Entity> out;
  if (const auto* s = world.storage_if<DocumentWindow>()) out = s->entities;
  return out;
}

// Liveness is tested first, so the component lookup is made for living entities only.
bool is_document_window(const ecs::World& world, ecs::Entity e) {
  return world.is_alive(e) && world.has<DocumentWindow>(e);
}

std::optional<ecs::Entity> primary_window(const ecs::World& world) {
  const auto* s = world.storage_if<window::PrimaryWindow>();
  if (!s || s->entities.empty()) return std::nullopt;
  return s->entities.front();
}

// Only the exact value "1" asks for a process per document. Unset, empty or "true" all keep the
// documents in this process.
bool in_process() {
  const char* value = std::getenv("TESSARINE_PROCESS_PER_DOCUMENT");
  return !(value && std::string_view(value) == "1");
}

// While a lock holds, begin_activation turns away other targets and gives the focus back to this
// window. A lock in a world without a primary window yields nothing, which callers can't tell from
// no lock.
std::optional<ecs::Entity> lock_owner(const ecs::World& world) {
  // A presentation or a movie recording holds the window it runs in.
  // Window-holding file jobs do not exist yet (docs/gaps.md).
  if (world.contains_resource<engine::Presenting>() || world.contains_resource<export_::movie::MovieCapture>())
    return primary_window(world);
  return std::nullopt;
}

void focus(ecs::World& world, ecs::Entity w) {
  if (!is_document_window(world, w)) return;
  auto* a = world.get_resource<Activation>();
  if (!a) return;
  // Nothing to do when the window is in front already and no switch is pending or queued. With
  // either of those under way the request still counts, since it has to win over them.
  if (primary_window(world) == w && !a->pending_window && a->requests.empty()) return;
  // Windows asked for earlier give up their focused flag, so the newest request is the one left
  // asking for the focus.
  for (ecs::Entity other : a->requests) {
    if (other == w) continue;
    if (auto win = world.get_mut<window::Window>(other); win && win->read().focused) win->get().focused = false;
  }
  if (auto win = world.get_mut<window::Window>(w)) win->get().focused = true;
  // Erasing before the push keeps a single entry per window and puts this one last: [A, B] with A
  // focused becomes [B, A].
  erase_value(a->requests, w);
  a->requests.push_back(w);
  redraw(world);
}

void hide_scrim(ecs::World& world) {
  std::vector<ecs::Entity> scrims;
  if (const auto* s = world.storage_if<WindowScrim>()) scrims = s->entities;
  for (ecs::Entity e : scrims)
    if (!world.despawn(e)) ecs::log::warn("window scrim: the scrim entity could not be despawned");
}

// The saved pair is taken out as it is read, so a second call does nothing. If the document has
// died meanwhile, its flag is dropped with it.
void restore_caret(ecs::World& world) {
  auto* a = world.get_resource<Activation>();
  if (!a || !a->caret) return;
  const auto [document, flag] = *std::exchange(a->caret, std::nullopt);
  if (!world.is_alive(document)) return;
  if (auto studio = world.get_mut<tessarine::state::Studio>(document)) studio->get()->editor_focus = flag;
}

// Takes back what begin_activation showed: the scrim, the caret switched off, the start time and
// the primary window's dimming. It leaves pending_window alone, which move_marker has emptied
// before it calls here.
void abandon_activation(ecs::World& world) {
  hide_scrim(world);
  restore_caret(world);
  auto* a = world.get_resource<Activation>();
  if (!a) return;
  a->began.reset();
  if (const auto primary = primary_window(world)) erase_value(a->dimmed_windows, *primary);
}

// Ends whatever the user has under way before the switch. `commit` decides whether the focused
// field's edit is sent on or dropped, and is passed on to the code label. The caret comes last,
// because its flag is saved here for restore_caret to put back.
void rest(ecs::World& world, bool commit) {
  // 1. Presses and drags under way end.
  if (world.messages<ui::PointerInput>()) {
    // Cancels are collected while the query runs and written after it, so the world is not changed
    // in mid-walk. Pointers without a location have nowhere to cancel at and are skipped.
    std::vector<ui::PointerInput> cancels;
    for (const auto& [id, location] : world.query<const ui::PointerId, const ui::PointerLocation>())
      if (location.location) cancels.push_back(ui::PointerInput{id, *location.location, ui::PointerAction::cancel()});
    for (auto& c : cancels) world.write_message(std::move(c));
  }
  // 2. The open popover.
  if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>()) (*popover)->dismiss();
  // 3. The focused field's uncommitted edit.
  if (auto edit = tsr_design::form::take_focused_edit(world); edit && commit &&
                                                              world.messages<tsr_design::form::spec::FormEdit>())
    world.write_message(std::move(*edit));
  // Cleared after the edit has been taken, so the field still had the focus while its text was
  // collected.
  if (auto f = world.resource_mut<ui::InputFocus>()) (*f)->clear();
  // 4. The code label being typed, on-stage text edits, tooltips and
  // cursor holds.
  stage::code::finish_label(world, commit);
  editor::stage_text::finish_all(world);
  tsr_design::tooltip::bring_to_rest(world);
  // 5. The owners' rest hooks.
  state::run_rest_hooks(world);
  // 6. A drag reordering under way.
  if (auto reorder = world.resource_mut<tsr_design::reorder::Reorder>(); reorder && reorder->read().drag)
    (*reorder)->drag.reset();
  // 7. The stage's gesture: a drag that moved keeps what it did as one undo
  // step. Picking a code-step arrow has no rest step yet (docs/gaps.md).
  if (auto stage = world.resource_mut<stage::Stage>()) {
    // The stage is read first and written only if some gesture is open. The undo group ends only
    // for a drag that moved; a marquee or a press that stayed in place is just cleared.
    const auto& now = stage->read();
    if (now.drag || now.marquee || !now.guides.empty() || now.guide_drag) {
      if (now.drag && now.drag->moved)
        if (const auto document = session::active_document_entity(world))
          if (auto studio = world.get_mut<tessarine::state::Studio>(*document))
            studio->get().session().props.end_group();
      (*stage)->drag.reset();
      (*stage)->marquee.reset();
      (*stage)->guides.clear();
      (*stage)->guide_drag.reset();
    }
  }
  // A code arrow waiting for its destination keeps the one it had.
  if (auto stage = world.resource_mut<stage::Stage>(); stage && stage->read().code_aim) (*stage)->code_aim.reset();
  if (const auto document = session::active_document_entity(world))
    if (auto studio = world.get_mut<tessarine::state::Studio>(*document); studio && studio->read()->code_connect)
      (void)code_steps::cancel_connect(studio->get().session());
  // 8. The stage's cursor holds.
  if (auto holds = world.resource_mut<tsr_design::tooltip::CursorOverride>()) {
    (*holds)->release("stage");
    (*holds)->release("guide");
  }
  // 9. The caret of the active document.
  if (const auto document = session::active_document_entity(world); document && world.is_alive(*document)) {
    if (auto studio = world.get_mut<tessarine::state::Studio>(*document)) {
      // The flag is switched off and its former value saved in one step. A second rest before
      // restore_caret would save false over it, which is why begin_activation skips rest while a
      // window is already pending.
      const bool flag = std::exchange(studio->get()->editor_focus, false);
      if (auto* a = world.get_resource<Activation>()) a->caret = std::pair{*document, flag};
    }
  }
}

// Makes `target` the primary window and its document the active one. The two halves are tested
// apart: a window that is primary already may still need its document activated, and a new window
// may show the document that is active.
void activate_window(ecs::World& world, ecs::Entity target) {
  if (!is_document_window(world, target)) return;
  const ecs::Entity new_document = world.get<DocumentWindow>(target)->document;
  const auto old_window = primary_window(world);
  auto old_document = session::active_document_entity(world);
  // A dead document counts as none, so nothing below retargets views from it or tries to despawn
  // it.
  if (old_document && !world.is_alive(*old_document)) old_document.reset();
  if (old_window != target) {
    // The swap runs while the marker is still on the old window and gets both sides of the switch.
    // Only then does the marker move, the old one being removed before the new one is inserted.
    state::swap_values(world, state::Switch{target, new_document, old_window, old_document});
    if (old_window) (void)world.remove<window::PrimaryWindow>(*old_window);
    world.insert(target, window::PrimaryWindow{});
    keep_last_image(world, target, false);
    if (old_window) keep_last_image(world, *old_window, true);
    // Cameras aimed at "the primary window" now mean another window although their component is
    // the same as before. They are marked as changed by hand, along with those aimed at the old
    // window by entity, so that change detection notices.
    std::vector<ecs::Entity> cameras;
    for (const auto& [e, camera] : world.query<ecs::Entity, const window::Camera>()) {
      const auto* ref = std::get_if<window::WindowRef>(&camera.target.value);
      if (ref && (ref->primary || (old_window && ref->entity == *old_window))) cameras.push_back(e);
    }
    for (ecs::Entity e : cameras)
      if (auto camera = world.get_mut<window::Camera>(e)) camera->set_changed();
  }
  bool changed = false;
  if (!old_document || *old_document != new_document) {
    if (old_document) editor::document::retarget_views(world, *old_document, new_document);
    changed = editor::document::DocumentWorld(world).activate_document(new_document).has_value();
    // The old document is despawned once no window shows it, provided windows were in use. This
    // comes after the new document is activated, so the active document is not pulled away
    // beforehand.
    auto* a = world.get_resource<Activation>();
    if (old_document && world.is_alive(*old_document) && !world.has<ShownIn>(*old_document) && a &&
        a->had_windows_ && !world.despawn(*old_document))
      ecs::log::warn("window switch: the old document could not be despawned");
  }
  hide_scrim(world);
  restore_caret(world);
  auto* a = world.get_resource<Activation>();
  if (!a) return;
  const auto began = std::exchange(a->began, std::nullopt);
  const Instant now = std::chrono::steady_clock::now();
  if (changed) {
    if (const auto* studio = world.get<tessarine::state::Studio>(new_document)) {
      SwitchMeasure& m = a->measure;
      m.state = SwitchMeasure::State::WaitingForSlide;
      m.marker_ms_set = false;
      // A switch that came through begin_activation is timed from there. One made by a direct call
      // has no start time and is timed from now.
      m.began = began.value_or(now);
      m.switched = now;
      m.session_id = (*studio)->id.value;
      const auto* engine = world.get_resource<engine::Engine>();
      m.thumbnails = engine ? engine->deck_revision : 0;
      m.frame = a->frame;
      m.window_number = world.get<DocumentWindow>(target)->number;
    }
  }
  erase_value(a->dimmed_windows, target);
  // The order runs from the most recently active window: with [A, B, C], activating C gives [C, A,
  // B].
  erase_value(a->order, target);
  a->order.insert(a->order.begin(), target);
  a->activated = target;
  a->activated_until = a->frame + 1;
  erase_value(a->requests, target);
}

namespace {

bool ready(const ecs::World& world, ecs::Entity w);

}  // namespace

// Chooses at most one target per call and starts the switch, or redirects one already pending. A
// focus message comes first; without one, the front of the request queue is taken once its window
// is ready.
void begin_activation(ecs::World& world) {
  auto* a = world.get_resource<Activation>();
  if (!a) return;
  std::optional<ecs::Entity> focused;
  if (const auto* q = world.messages<window::WindowFocused>()) {
    a->focus_cursor.read(*q, [&](const window::WindowFocused& m) {
      // Later messages overwrite earlier ones, so the last focus gained counts. Lost focus and
      // windows without a document are passed over.
      if (m.focused && is_document_window(world, m.window)) focused = m.window;
    });
  }
  const auto primary = primary_window(world);
  std::erase_if(a->requests, [&](ecs::Entity e) { return !is_document_window(world, e); });

  std::optional<ecs::Entity> target;
  bool by_rule = !focused;
  if (focused) {
    const auto it = std::ranges::find(a->requests, *focused);
    if (it != a->requests.end()) {
      // Requests queued ahead of the focused one survive unless they are primary or dimmed. With
      // [A, B, C] and focus on B, a surviving A gives [B, A, C], and B must then pass the
      // readiness test. If A is dimmed it is dropped, C stays queued and B becomes the target at
      // once.
      std::vector<ecs::Entity> kept;
      for (auto r = a->requests.begin(); r != it; ++r)
        if (*r != primary && !a->dimmed(*r)) kept.push_back(*r);
      std::vector<ecs::Entity> after(it + 1, a->requests.end());
      if (kept.empty()) {
        a->requests = std::move(after);
        target = focused;
      } else {
        a->requests.clear();
        a->requests.push_back(*focused);
        a->requests.insert(a->requests.end(), kept.begin(), kept.end());
        a->requests.insert(a->requests.end(), after.begin(), after.end());
        by_rule = true;
      }
    } else {
      target = focused;
    }
  }
  // A window that is not ready stays at the front, so the requests behind it wait too.
  if (by_rule && !target && !a->requests.empty() && ready(world, a->requests.front())) {
    target = a->requests.front();
    a->requests.erase(a->requests.begin());
  }
  if (!target) {
    if (!a->pending_window && a->requests.empty()) a->held.clear();
    return;
  }
  const ecs::Entity t = *target;
  const auto lock = lock_owner(world);
  if (!a->pending_window && primary == t) return;
  if (a->pending_window == t) return;
  // A lock refuses the switch completely: the focus goes back, and the target's held events, its
  // request and a close waiting for it are dropped, so none of them acts later.
  if (lock && *lock != t) {
    if (auto win = world.get_mut<window::Window>(*lock)) win->get().focused = true;
    std::erase_if(a->held, [&](const auto& h) { return h.first == t; });
    erase_value(a->requests, t);
    if (a->close_when_active == t) a->close_when_active.reset();
    return;
  }
  // A switch is under way, so only its target changes. The rest, the scrim and the start time of
  // the first request still stand.
  if (a->pending_window) {
    a->pending_window = t;
    a->pending_frame = a->frame;
    redraw(world);
    return;
  }
  a->began = std::chrono::steady_clock::now();
  rest(world, true);
  // The resource is fetched again after rest and after the scrim is spawned, since both alter the
  // world that the pointer points into.
  a = world.get_resource<Activation>();
  if (!world.storage_if<WindowScrim>() || world.storage_if<WindowScrim>()->entities.empty()) spawn_scrim(world);
  a = world.get_resource<Activation>();
  if (primary && !a->dimmed(*primary)) a->dimmed_windows.push_back(*primary);
  a->pending_window = t;
  a->pending_frame = a->frame;
  redraw(world);
}

// Advances the frame counter, closes one queued window and completes a pending switch. Closing
// lags a call behind: with closes [A, B], the first call sets A aside, the second closes A and
// sets B aside, and the third closes B.
void move_marker(ecs::World& world) {
  auto* a = world.get_resource<Activation>();
  if (!a) return;
  ++a->frame;
  const auto taken = std::exchange(a->closing, std::nullopt);
  if (!a->closes.empty()) {
    a->closing = a->closes.front();
    a->closes.erase(a->closes.begin());
  }
  if (taken) close_window(world, *taken);
  a = world.get_resource<Activation>();
  // The counter was raised above, so a switch marked pending at frame 7 goes through when this
  // call makes it 8.
  if (!a || !a->pending_window || a->pending_frame >= a->frame) return;
  const ecs::Entity t = *std::exchange(a->pending_window, std::nullopt);
  // The window may have been closed between the request and now. The switch is then undone and the
  // old window stays primary.
  if (!is_document_window(world, t)) {
    abandon_activation(world);
    return;
  }
  activate_window(world, t);
  a = world.get_resource<Activation>();
  // Events held for the target are sent on now that it is primary. Those held for other windows
  // are dropped with the list.
  auto held = std::exchange(a->held, {});
  for (auto& [w, event] : held) {
    if (w != t) continue;
    std::visit([&](auto& e) { world.write_message(std::move(e)); }, event);
  }
  // The command names no window, so it is written after the target has become the primary one.
  if (a->close_when_active == t) {
    a->close_when_active.reset();
    using tsr_app_commands::command::Command;
    if (world.messages<Command>()) world.write_message(Command(Command::Kind::CloseWindow));
  }
}

// A switch needs further frames to finish. Without these requests, a program that sleeps between
// redraws could leave it half done until the next input.
void keep_awake(ecs::World& world) {
  const auto* a = world.get_resource<Activation>();
  if (a && !a->idle()) redraw(world);
}

// Works through two stages, first the slide and then the thumbnails, and writes a single log line
// at the end. Both can finish in the same call, as the first falls through to the second.
void measure_switch(ecs::World& world) {
  auto* a = world.get_resource<Activation>();
  const auto* engine = world.get_resource<engine::Engine>();
  if (!a || !engine || a->measure.state == SwitchMeasure::State::None) return;
  SwitchMeasure& m = a->measure;
  const Instant now = std::chrono::steady_clock::now();
  const float total = ms_since(m.began, now);
  if (m.state == SwitchMeasure::State::WaitingForSlide) {
    // The engine may still hold the previous document's conversion, so the session id has to match
    // before the slide counts as arrived.
    const auto converted = engine->converted_session();
    if (!converted || converted->value != m.session_id) return;
    m.slide_ms = total;
    m.marker_ms = ms_since(m.switched, now);
    m.marker_ms_set = true;
    m.state = SwitchMeasure::State::WaitingForThumbnails;
  }
  const std::uint32_t frames = a->frame > m.frame ? a->frame - m.frame : 0;
  std::string thumbnails;
  // An unchanged deck revision may mean that the thumbnails needed no new conversion. The wait
  // ends after 120 frames: at 121 the line is logged with that remark instead of a time.
  if (engine->deck_revision == m.thumbnails) {
    if (frames <= 120) return;
    thumbnails = "not converted again";
  } else {
    thumbnails = "in " + one_decimal(total) + " ms";
  }
  deck_runtime::platform::log_line("TSR_WINDOW_SWITCH to #" + std::to_string(m.window_number) + " \u00b7 slide in " +
                                   one_decimal(m.slide_ms) + " ms (" +
                                   one_decimal(m.marker_ms_set ? m.marker_ms : 0.0f) +
                                   " ms after the marker moved) \u00b7 thumbnails " + thumbnails + " \u00b7 " +
                                   std::to_string(frames) + " frames");
  m.state = SwitchMeasure::State::None;
}

namespace {

// A window that is still being placed, or has no Window component yet, is not switched to from the
// queue. A focus message can reach it without this test.
bool ready(const ecs::World& world, ecs::Entity w) {
  if (!world.has<window::Window>(w) || world.has<Placing>(w)) return false;
  return true;
}

}  // namespace

}  // namespace tessarine::windows
