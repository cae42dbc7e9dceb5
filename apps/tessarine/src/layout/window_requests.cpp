// The toolbar's move, maximise and restore asks, carried out by the window
// layer on the window each names.
#include <vector>

#include "tessarine/layout/toolbar.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"

namespace tessarine::layout::toolbar {

namespace {

window::WindowRequest::Kind kind_of(WindowRequest::Kind kind) {
  switch (kind) {
    case WindowRequest::Kind::Maximize: return window::WindowRequest::Kind::Maximize;
    case WindowRequest::Kind::Restore: return window::WindowRequest::Kind::Restore;
    case WindowRequest::Kind::Move: break;
  }
  return window::WindowRequest::Kind::DragMove;
}

}  // namespace

void forward_window_requests(ecs::World& world, ecs::Local<ecs::MessageCursor<WindowRequest>> cursor) {
  auto* queue = world.messages<WindowRequest>();
  if (!queue) return;
  std::vector<WindowRequest> asked;
  cursor->read(*queue, [&](const WindowRequest& r) { asked.push_back(r); });
  for (const WindowRequest& r : asked) {
    // The window may have closed since the press.
    if (!world.is_alive(r.window) || !world.has<window::Window>(r.window)) continue;
    world.write_message(window::WindowRequest{kind_of(r.kind), r.window});
  }
}

}  // namespace tessarine::layout::toolbar
