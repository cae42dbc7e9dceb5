// What a window manager sends for the close button, kept apart from the
// tests because Xlib's macros clash with our names.
#include <X11/Xlib.h>

#include <string>

bool send_wm_delete(const std::string& display, unsigned long window) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(dpy, window, False, NoEventMask, &ev) != 0;
  XFlush(dpy);
  XCloseDisplay(dpy);
  return sent;
}

// Gives an unused key code the keysym, as a keyboard layout with that
// character would, so that xdotool types it without remapping a key for
// each character (a remapping the client may only see after it is undone).
bool map_spare_key(const std::string& display, const std::string& keysym_name) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  int lo = 0, hi = 0, per = 0;
  XDisplayKeycodes(dpy, &lo, &hi);
  KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
  bool done = false;
  for (int code = hi; code >= lo && !done && sym != NoSymbol; --code) {
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && map[(code - lo) * per + i] == NoSymbol;
    if (!empty) continue;
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(dpy, code, 2, syms, 1);
    done = true;
  }
  XFree(map);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return done;
}
