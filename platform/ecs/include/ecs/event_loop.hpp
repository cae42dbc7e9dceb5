// The event loop: when frames run.
//
// Update modes, chosen by `EventLoopSettings` for the focused and the
// unfocused state:
//   continuous            a frame after every frame;
//   reactive(wait)        a frame on any device, user or window event, on a
//                         redraw request, and at least every `wait`;
//   reactive_low_power    the same, except raw device events do not wake it.
// A redraw request (`RequestRedraw`) sent during a frame makes the next frame
// run at once. User events include the wake event that `EventLoopProxy` sends
// from any thread (background results use it). An `AppExit` message ends the
// loop after its frame with its code.
//
// Without a backend `EventLoop` is headless: events come only from its
// proxy, and waiting goes through the app's `Clock`, so with a `ManualClock`
// a test of reactive waits takes no real time. A windowing backend
// (`LoopBackend`, e.g. the SDL runner of platform/window) delivers its own
// events before each turn, waits in the window system's queue, and is told
// of every post so that a proxy wakes that wait from any thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "ecs/app.hpp"
#include "ecs/time.hpp"

namespace ecs {

struct UpdateMode {
  enum class Kind { Continuous, Reactive };
  Kind kind = Kind::Continuous;
  Duration wait{0};
  bool react_to_device_events = false;
  bool react_to_user_events = false;
  bool react_to_window_events = false;

  static UpdateMode continuous() { return {}; }
  static UpdateMode reactive(Duration wait) { return {Kind::Reactive, wait, true, true, true}; }
  static UpdateMode reactive_low_power(Duration wait) { return {Kind::Reactive, wait, false, true, true}; }
  friend bool operator==(const UpdateMode&, const UpdateMode&) = default;
};

struct EventLoopSettings {
  static constexpr const char* ecs_type_name = "ecs::EventLoopSettings";
  UpdateMode focused_mode = UpdateMode::continuous();
  UpdateMode unfocused_mode = UpdateMode::reactive_low_power(kSteadyFrame);

  // The default: continuous while focused; on user and window events, at
  // least every 16,666,667 ns, while unfocused.
  static EventLoopSettings game() { return {}; }
  // Reactive: any event or every 5 s focused; user and window events or every 60 s unfocused.
  static EventLoopSettings desktop_app() {
    return {UpdateMode::reactive(std::chrono::seconds(5)),
            UpdateMode::reactive_low_power(std::chrono::seconds(60))};
  }
  friend bool operator==(const EventLoopSettings&, const EventLoopSettings&) = default;
};

enum class EventKind { Device, Window, User };

struct LoopEvent {
  EventKind kind = EventKind::User;
  // Writes the event's messages into the main world before the next frame.
  std::move_only_function<void(World&)> deliver;
  // A focus change of the application (a window event).
  std::optional<bool> focused;
};

namespace detail {
struct LoopInbox {
  std::mutex mutex;
  std::deque<LoopEvent> events;
  Signal signal;
  bool closed = false;
  std::function<void()> notify;  // called under `mutex` after each post
};
}  // namespace detail

// A thread-safe handle for posting to the event loop; copies share the loop.
// Posting to a loop that has ended fails quietly (returns false).
class EventLoopProxy {
 public:
  static constexpr const char* ecs_type_name = "ecs::EventLoopProxy";
  EventLoopProxy() = default;
  explicit EventLoopProxy(std::shared_ptr<detail::LoopInbox> inbox) : inbox_(std::move(inbox)) {}
  bool send(LoopEvent event) const;
  // The wake-up user event: one more frame in any reactive mode.
  bool wake() const { return send(LoopEvent{EventKind::User, nullptr, std::nullopt}); }
  explicit operator bool() const { return inbox_ != nullptr; }

 private:
  friend class EventLoop;
  std::shared_ptr<detail::LoopInbox> inbox_;
};

// What a windowing backend gives the loop.
struct LoopBackend {
  struct Arrived {
    bool device = false, window = false, user = false;
    std::optional<bool> focused;  // the application's focus, when it changed
  };
  // Writes the window system's pending events into the world (main thread).
  std::function<Arrived(App&)> poll;
  // Blocks until an event is pending in the window system or `deadline`.
  std::function<void(Instant deadline)> wait;
  // Makes `wait` return; called from any thread when the proxy posts.
  std::function<void()> notify;
};

class EventLoop {
 public:
  enum class Turn { Frame, Idle, Exit };

  EventLoop();
  // A loop for the inbox behind an existing proxy (see EventLoopPlugin).
  explicit EventLoop(const EventLoopProxy& proxy);
  ~EventLoop();  // closes the inbox; later posts fail
  void set_backend(LoopBackend backend);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  EventLoopProxy proxy() const { return EventLoopProxy(inbox_); }
  bool focused() const { return focused_; }
  void set_focused(bool focused) { focused_ = focused; }

  // One turn: delivers pending events and waits as the update mode asks, but
  // not past `limit`; runs at most one frame. The first turn inserts the
  // proxy resource (unless one is there) and runs the first frame at once.
  Turn turn(App& app, std::optional<Instant> limit = std::nullopt);
  // Turns until an exit is asked for; returns its code.
  std::uint8_t run(App& app);

  std::uint64_t frames() const { return frames_; }
  std::optional<std::uint8_t> exit_code() const { return exit_code_; }

 private:
  bool deliver_pending(App& app, const UpdateMode& mode);
  Turn frame(App& app);

  std::shared_ptr<detail::LoopInbox> inbox_;
  MessageCursor<RequestRedraw> redraw_cursor_;
  bool started_ = false;
  bool focused_ = true;
  bool redraw_ = false;
  Instant last_frame_{};
  LoopBackend backend_;
  std::uint64_t frames_ = 0;
  std::optional<std::uint8_t> exit_code_;
};

// A completion callback for background jobs: wakes the loop through the
// proxy, or does nothing without one (headless runs). Safe on any thread.
inline std::function<void()> wake_callback(const EventLoopProxy* proxy) {
  if (!proxy || !*proxy) return [] {};
  return [p = *proxy] { (void)p.wake(); };
}

// The headless backend as a plugin: the proxy exists from the plugin's build
// on (so other plugins can hand it to background jobs), `EventLoopSettings`
// is created when absent, and `App::run` drives the loop.
class EventLoopPlugin final : public Plugin {
 public:
  void build(App& app) override;
  std::string name() const override { return "ecs::EventLoopPlugin"; }
};

// The headless runner: `app.set_runner(headless_runner())` is the default.
std::function<std::uint8_t(App&)> headless_runner();

}  // namespace ecs
