// Window requests on SDL windows: maximise and restore through SDL, the
// interactive move through the EWMH move request on X11 (SDL has no call
// for a move that starts from a press the application already took).
#include <string>
#include <vector>

#include "sdl_state.hpp"
// Last: X11's macros (None, Status, Window, ...) must not reach our headers.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace window::detail {

namespace {

// The EWMH direction of a move by the pointer (as opposed to the sides and
// corners of a resize), and the source of a request made by an ordinary
// application.
constexpr long kMoveDirection = 8;
constexpr long kApplicationSource = 1;

}  // namespace

bool start_drag_move(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const ::Window own = info.info.x11.window;
  ::Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int buttons = 0;
  // False when the pointer is on another screen than the window.
  if (!XQueryPointer(display, own, &root, &child, &root_x, &root_y, &x, &y, &buttons)) return false;
  // SDL holds the pointer while a button is down; the window manager cannot
  // take it for the move until it is let go.
  XUngrabPointer(display, CurrentTime);
  XEvent move{};
  move.xclient.type = ClientMessage;
  move.xclient.window = own;
  move.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
  move.xclient.format = 32;
  move.xclient.data.l[0] = root_x;
  move.xclient.data.l[1] = root_y;
  move.xclient.data.l[2] = kMoveDirection;
  move.xclient.data.l[3] = Button1;
  move.xclient.data.l[4] = kApplicationSource;
  const bool sent = XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &move) != 0;
  // The window manager takes the button's release, so SDL would think the
  // button still down and drop the next press (the second press of a
  // double press among them): the window hears of a release now.
  if (sent && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK)) {
    XEvent up{};
    up.xbutton.type = ButtonRelease;
    up.xbutton.display = display;
    up.xbutton.window = own;
    up.xbutton.root = root;
    up.xbutton.subwindow = 0;
    up.xbutton.time = CurrentTime;
    up.xbutton.x = x;
    up.xbutton.y = y;
    up.xbutton.x_root = root_x;
    up.xbutton.y_root = root_y;
    up.xbutton.state = buttons;
    up.xbutton.button = Button1;
    up.xbutton.same_screen = True;
    (void)XSendEvent(display, own, False, ButtonReleaseMask, &up);
  }
  XFlush(display);
  return sent;
}

void carry_out_requests(ecs::World& world, SdlWindows& native) {
  auto* queue = world.messages<WindowRequest>();
  if (!queue) return;
  std::vector<WindowRequest> requests;
  native.requests.read(*queue, [&](const WindowRequest& r) { requests.push_back(r); });
  for (const WindowRequest& r : requests) {
    const auto it = native.windows.find(r.window);
    if (it == native.windows.end()) continue;  // closed, or never opened
    SDL_Window* w = it->second->sdl;
    switch (r.kind) {
      case WindowRequest::Kind::Maximize: SDL_MaximizeWindow(w); break;
      case WindowRequest::Kind::Restore: SDL_RestoreWindow(w); break;
      case WindowRequest::Kind::DragMove:
        if (!start_drag_move(w)) ecs::log::debug("window: no interactive move outside X11");
        break;
      case WindowRequest::Kind::Flash:
        if ((SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) == 0) (void)SDL_FlashWindow(w, SDL_FLASH_BRIEFLY);
        break;
    }
  }
}

}  // namespace window::detail
