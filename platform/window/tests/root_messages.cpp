/*
 * Hears client messages on the root window over an X connection of its own. The constructor
 * selects the events, and `wait_for` drains them into `heard_` and hands out those of one type,
 * leaving the others for later calls. If the display did not open, the calls return empty results.
 */
#include "root_messages.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace root_messages {

namespace {
Display* as_display(void* d) { return static_cast<Display*>(d); }
}  // namespace

Listener::Listener(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return;
  // Notify, not redirect: the test must not become the window manager.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  // Makes sure the server has handled the selection before the constructor returns; a message sent
  // just afterwards from another connection could otherwise be missed.
  XSync(d, False);
  display_ = d;
}

Listener::~Listener() {
  if (display_) XCloseDisplay(as_display(display_));
}

std::vector<Message> Listener::wait_for(const std::string& type, std::size_t count, int timeout_ms) {
  std::vector<Message> out;
  if (!display_) return out;
  Display* d = as_display(display_);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto take_matching = [&] {
    for (auto it = heard_.begin(); it != heard_.end();) {
      if (it->type == type) {
        out.push_back(*it);
        it = heard_.erase(it);
      } else {
        ++it;
      }
    }
  };
  for (;;) {
    XSync(d, False);
    while (XPending(d) > 0) {
      XEvent ev{};
      XNextEvent(d, &ev);
      // Only format 32 fills `data.l`, which is read below.
      if (ev.type != ClientMessage || ev.xclient.format != 32) continue;
      Message m;
      if (char* name = XGetAtomName(d, ev.xclient.message_type)) {
        m.type = name;
        XFree(name);
      }
      m.window = ev.xclient.window;
      for (std::size_t i = 0; i < m.data.size(); ++i) m.data[i] = ev.xclient.data.l[i];
      heard_.push_back(std::move(m));
    }
    take_matching();
    // Tested after a full pass, so even a zero timeout collects what has arrived. The result can
    // hold more than `count` messages, or fewer on timeout.
    if (out.size() >= count || std::chrono::steady_clock::now() >= until) return out;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Listener::atom_name(long atom) const {
  if (!display_ || atom == 0) return {};
  char* name = XGetAtomName(as_display(display_), static_cast<Atom>(atom));
  if (!name) return {};
  std::string out = name;
  XFree(name);
  return out;
}

}  // namespace root_messages
