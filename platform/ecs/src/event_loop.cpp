#include "ecs/event_loop.hpp"

#include <algorithm>

namespace ecs {

bool EventLoopProxy::send(LoopEvent event) const {
  if (!inbox_) return false;
  {
    std::lock_guard lock(inbox_->mutex);
    if (inbox_->closed) return false;
    inbox_->events.push_back(std::move(event));
    if (inbox_->notify) inbox_->notify();
  }
  inbox_->signal.notify();
  return true;
}

EventLoop::EventLoop() : inbox_(std::make_shared<detail::LoopInbox>()) {}

EventLoop::EventLoop(const EventLoopProxy& proxy)
    : inbox_(proxy.inbox_ ? proxy.inbox_ : std::make_shared<detail::LoopInbox>()) {}

EventLoop::~EventLoop() {
  std::lock_guard lock(inbox_->mutex);
  inbox_->closed = true;
  inbox_->events.clear();
  inbox_->notify = nullptr;
}

void EventLoop::set_backend(LoopBackend backend) {
  backend_ = std::move(backend);
  std::lock_guard lock(inbox_->mutex);
  inbox_->notify = backend_.notify;
}

bool EventLoop::deliver_pending(App& app, const UpdateMode& mode) {
  std::deque<LoopEvent> events;
  {
    std::lock_guard lock(inbox_->mutex);
    events.swap(inbox_->events);
  }
  bool wake = false;
  if (backend_.poll) {
    const LoopBackend::Arrived a = backend_.poll(app);
    if (a.focused) focused_ = *a.focused;
    wake = (a.device && mode.react_to_device_events) || (a.window && mode.react_to_window_events) ||
           (a.user && mode.react_to_user_events);
  }
  for (auto& event : events) {
    if (event.focused) focused_ = *event.focused;
    if (event.deliver) event.deliver(app.world());
    switch (event.kind) {
      case EventKind::Device: wake = wake || mode.react_to_device_events; break;
      case EventKind::User: wake = wake || mode.react_to_user_events; break;
      case EventKind::Window: wake = wake || mode.react_to_window_events; break;
    }
  }
  return wake;
}

EventLoop::Turn EventLoop::frame(App& app) {
  last_frame_ = app.clock().now();
  app.update();
  ++frames_;
  redraw_ = false;
  if (auto* q = app.world().messages<RequestRedraw>()) {
    redraw_ = redraw_cursor_.unread(*q) > 0;
    redraw_cursor_.clear(*q);
  }
  if (auto exit = app.exit_requested()) {
    exit_code_ = exit->code;
    return Turn::Exit;
  }
  return Turn::Frame;
}

EventLoop::Turn EventLoop::turn(App& app, std::optional<Instant> limit) {
  if (exit_code_) return Turn::Exit;
  if (!started_) {
    started_ = true;
    if (!app.world().contains_resource<EventLoopProxy>()) app.world().insert_resource(proxy());
    (void)inbox_->signal.take();
    (void)deliver_pending(app, UpdateMode::continuous());  // what arrived before the start
    return frame(app);
  }
  auto mode_now = [&] {
    const auto* settings = app.world().get_resource<EventLoopSettings>();
    const EventLoopSettings s = settings ? *settings : EventLoopSettings{};
    return focused_ ? s.focused_mode : s.unfocused_mode;
  };
  UpdateMode mode = mode_now();
  // Lower the signal before draining: an event posted after the drain raises
  // it again, so the wait below cannot miss it.
  (void)inbox_->signal.take();
  if (deliver_pending(app, mode) || mode.kind == UpdateMode::Kind::Continuous || redraw_) return frame(app);
  for (;;) {
    mode = mode_now();
    if (mode.kind == UpdateMode::Kind::Continuous) return frame(app);
    const Instant due = last_frame_ + mode.wait;
    const Instant now = app.clock().now();
    if (now >= due) return frame(app);
    if (limit && now >= *limit) return Turn::Idle;
    const Instant until = limit ? std::min(due, *limit) : due;
    if (backend_.wait) {
      if (!inbox_->signal.pending()) backend_.wait(until);
    } else {
      app.clock().wait_until(inbox_->signal, until);
    }
    (void)inbox_->signal.take();
    if (deliver_pending(app, mode)) return frame(app);
  }
}

std::uint8_t EventLoop::run(App& app) {
  while (turn(app) != Turn::Exit) {
  }
  return *exit_code_;
}

void EventLoopPlugin::build(App& app) {
  // The loop is made when the run starts, so a backend that replaces this
  // runner keeps the proxy that plugins already handed out.
  const EventLoopProxy proxy(std::make_shared<detail::LoopInbox>());
  app.insert_resource(proxy);
  app.init_resource<EventLoopSettings>();
  app.set_runner([proxy](App& a) {
    EventLoop loop(proxy);
    return loop.run(a);
  });
}

std::function<std::uint8_t(App&)> headless_runner() {
  return [](App& app) {
    EventLoop loop;
    return loop.run(app);
  };
}

}  // namespace ecs
