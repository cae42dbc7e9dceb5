// Input for windows that are not live: made inert where it lies in the
// engine's queues, or held back and replayed once its window is live.
#include <algorithm>

#include "tessarine/windows.hpp"

namespace tessarine::windows {

namespace {

using window::MouseButton;
using Kind = Sift::Kind;
using Verdict = Sift::Verdict;

bool is_document(const Sift& s, ecs::Entity w) { return std::ranges::find(s.documents, w) != s.documents.end(); }

window::Ime::Event enabled() { return window::Ime::Enabled{}; }

Kind button_kind(const window::MouseButtonInput& b) {
  return b.state == window::ButtonState::Pressed ? Kind::Press : Kind::Release;
}

}  // namespace

// A release is judged by its button's history, not by its window: if the press was swallowed, the
// release goes too, even when the window has become live in between. A Left press on a document
// window that is not primary makes swallowed {Left}; the release finds it, is dropped and leaves
// {}, and the next Left release passes. Callers must hand in the same list for each event of one
// queue.
Verdict Sift::verdict(ecs::Entity w, Kind kind, MouseButton button, std::vector<MouseButton>& swallowed) const {
  if (kind == Kind::Release) {
    const auto it = std::ranges::find(swallowed, button);
    if (it == swallowed.end()) return Verdict::Pass;
    swallowed.erase(it);
    return Verdict::Drop;
  }
  // Windows outside the document list are not filtered, apart from the release check above.
  if (!is_document(*this, w)) return Verdict::Pass;
  // Tested before primary, so a pending window is not yet treated as live even if it is already
  // the primary one. Keys, IME input and dropped files reach the default and are held, while
  // presses and wheel turns are lost.
  if (pending == w) {
    switch (kind) {
      case Kind::Press: swallowed.push_back(button); return Verdict::Drop;
      case Kind::Wheel: return Verdict::Drop;
      default: return Verdict::Hold;
    }
  }
  const bool is_primary = primary == w;
  switch (kind) {
    case Kind::Press:
      // Presses in the window last activated stay swallowed up to and including frame
      // activated_until: with 12, a press in frame 12 is dropped and one in frame 13 passes. Keys
      // and the wheel have no such delay.
      if ((activated == w && frame <= activated_until) || !is_primary) {
        swallowed.push_back(button);
        return Verdict::Drop;
      }
      return Verdict::Pass;
    // A file dropped on a document window that is not primary is kept and also requests that
    // window, whereas keys, IME input and wheel turns there are discarded.
    case Kind::Dropped: return is_primary ? Verdict::Pass : Verdict::HoldAndRequest;
    default: return is_primary ? Verdict::Pass : Verdict::Drop;
  }
}

// The event stays in its queue, so the fields a reader could act on are blanked. Released without
// text keeps it from typing or counting as a key going down.
void neutralize_key(window::KeyboardInput& key) {
  key.key_code = window::KeyCode::Unidentified;
  key.logical_key = window::Key::unidentified();
  key.text.reset();
  key.state = window::ButtonState::Released;
  key.repeat = false;
}

// The engine has one generic other-button kind; a neutralized press becomes it.
void neutralize_button(window::MouseButtonInput& button) { button.button = MouseButton::Other; }

void neutralize_wheel(window::MouseWheel& wheel) {
  wheel.x = 0;
  wheel.y = 0;
}

void neutralize_ime(window::Ime& ime) { ime.event = enabled(); }

void neutralize_drop(window::FileDragAndDrop& drop) {
  drop.kind = window::FileDragAndDrop::Kind::HoveredFileCanceled;
  drop.path.clear();
}

// Each branch edits the alternative in place, so the variant keeps its type; alternatives without
// a branch stay unchanged.
void neutralize_event(window::WindowEvent& event) {
  std::visit(
      [](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, window::KeyboardInput>) neutralize_key(e);
        else if constexpr (std::is_same_v<E, window::MouseButtonInput>) neutralize_button(e);
        else if constexpr (std::is_same_v<E, window::MouseWheel>) neutralize_wheel(e);
        else if constexpr (std::is_same_v<E, window::Ime>) neutralize_ime(e);
        else if constexpr (std::is_same_v<E, window::FileDragAndDrop>) neutralize_drop(e);
      },
      event.event);
}

void filter_input(ecs::World& world) {
  if (!world.contains_resource<Activation>()) return;
  Sift sift;
  sift.documents = document_windows(world);
  sift.primary = primary_window(world);
  (void)world.resource_scope<Activation>([&](ecs::World& w, ecs::Mut<Activation> mut) {
    Activation& a = mut.bypass_change_detection();
    // Copied once before the queues are read, so one pass judges its events by the same state;
    // only the swallowed lists change along the way.
    sift.pending = a.pending_window;
    sift.activated = a.activated;
    sift.activated_until = a.activated_until;
    sift.frame = a.frame;
    std::vector<ecs::Entity> to_request;
    // Applies a verdict: true when the event is to be neutralized.
    const auto apply = [&](Verdict v, ecs::Entity window, auto&& copy) {
      switch (v) {
        case Verdict::Pass: return false;
        case Verdict::Drop: return true;
        case Verdict::HoldAndRequest:
          if (std::ranges::find(to_request, window) == to_request.end()) to_request.push_back(window);
          [[fallthrough]];
        case Verdict::Hold: a.held.emplace_back(window, copy()); return true;
      }
      return false;
    };
    if (auto* q = w.messages<window::WindowEvent>()) {
      a.event_cursor.read_mut(*q, [&](window::WindowEvent& ev) {
        bool drop = false;
        std::visit(
            [&](auto& e) {
              using E = std::decay_t<decltype(e)>;
              const auto copy = [&] { return Held{ev}; };
              if constexpr (std::is_same_v<E, window::MouseButtonInput>) {
                // Buttons and the wheel skip apply because their verdict is only ever Pass or
                // Drop. This queue has its own swallowed list, so its releases are matched with
                // its own presses and not with those of the typed queue.
                const Verdict v = sift.verdict(e.window, button_kind(e), e.button, a.swallowed_event_buttons);
                drop = v != Verdict::Pass;
              } else if constexpr (std::is_same_v<E, window::MouseWheel>) {
                // For kinds other than presses and releases the button argument is a filler that
                // verdict does not read.
                drop = sift.verdict(e.window, Kind::Wheel, MouseButton::Left, a.swallowed_event_buttons) != Verdict::Pass;
              } else if constexpr (std::is_same_v<E, window::KeyboardInput>) {
                drop = apply(sift.verdict(e.window, Kind::Key, MouseButton::Left, a.swallowed_event_buttons), e.window, copy);
              } else if constexpr (std::is_same_v<E, window::Ime>) {
                drop = apply(sift.verdict(e.window, Kind::Ime, MouseButton::Left, a.swallowed_event_buttons), e.window, copy);
              } else if constexpr (std::is_same_v<E, window::FileDragAndDrop>) {
                if (e.kind == window::FileDragAndDrop::Kind::DroppedFile)
                  drop = apply(sift.verdict(e.window, Kind::Dropped, MouseButton::Left, a.swallowed_event_buttons), e.window,
                               copy);
              }
            },
            ev.event);
        if (drop) neutralize_event(ev);
      });
    }
    if (auto* q = w.messages<window::MouseButtonInput>()) {
      a.button_cursor.read_mut(*q, [&](window::MouseButtonInput& e) {
        if (sift.verdict(e.window, button_kind(e), e.button, a.swallowed_buttons) != Verdict::Pass) neutralize_button(e);
      });
    }
    if (auto* q = w.messages<window::MouseWheel>()) {
      a.wheel_cursor.read_mut(*q, [&](window::MouseWheel& e) {
        if (sift.verdict(e.window, Kind::Wheel, MouseButton::Left, a.swallowed_buttons) != Verdict::Pass) neutralize_wheel(e);
      });
    }
    // Keys held here follow the copies taken from the WindowEvent queue, so held keeps the order
    // within a queue but not between queues.
    if (auto* q = w.messages<window::KeyboardInput>()) {
      a.key_cursor.read_mut(*q, [&](window::KeyboardInput& e) {
        if (apply(sift.verdict(e.window, Kind::Key, MouseButton::Left, a.swallowed_buttons), e.window,
                  [&] { return Held{e}; }))
          neutralize_key(e);
      });
    }
    if (auto* q = w.messages<window::Ime>()) {
      a.ime_cursor.read_mut(*q, [&](window::Ime& e) {
        if (apply(sift.verdict(e.window, Kind::Ime, MouseButton::Left, a.swallowed_buttons), e.window,
                  [&] { return Held{e}; }))
          neutralize_ime(e);
      });
    }
    if (auto* q = w.messages<window::FileDragAndDrop>()) {
      a.drop_cursor.read_mut(*q, [&](window::FileDragAndDrop& e) {
        if (e.kind != window::FileDragAndDrop::Kind::DroppedFile) return;
        if (apply(sift.verdict(e.window, Kind::Dropped, MouseButton::Left, a.swallowed_buttons), e.window,
                  [&] { return Held{e}; }))
          neutralize_drop(e);
      });
    }
    // Sent once the queues are read, and once per window however many files were dropped on it.
    for (ecs::Entity r : to_request) a.request(r);
  });
}

}  // namespace tessarine::windows
