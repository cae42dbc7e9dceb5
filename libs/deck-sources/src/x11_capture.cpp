// Capture on X11 through XCB: windows listed from `_NET_CLIENT_LIST` (or the
// root's mapped children), displays from the RandR monitors of each screen
// (the whole screen without RandR 1.5), frames read with GetImage from the
// monitor's part of the root window or from the chosen window, the cursor
// drawn in from its XFixes image, scaled on the CPU to the output size and
// handed to the mailbox.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "deck_sources/capture.hpp"
#include "util.hpp"

namespace deck_sources::capture {

namespace detail {

// Owns one XCB connection. It cannot be copied, because two owners would disconnect it twice;
// ownership moves by taking c and leaving nullptr, which the destructor skips.
struct Connection {
  xcb_connection_t* c = nullptr;
  int default_screen = 0;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (c) xcb_disconnect(c);
  }
};

// What one capture thread needs to read frames. The open functions fill it in, then run() hands it
// to the thread, which alone uses the connection from then on. The output size stays fixed even
// when the source is resized; the area fields matter only for a display.
struct Grabber {
  Connection conn;
  xcb_drawable_t drawable = 0;
  xcb_window_t root = 0;
  // A display's monitor: the part of the root window that is read.
  std::int32_t area_x = 0, area_y = 0;
  std::uint32_t area_width = 0, area_height = 0;
  bool window = false;
  bool cursor = false;     // XFixes answers: the cursor is drawn in
  bool composite = false;  // the window is redirected: read its own pixmap
  bool use_shm = false;    // frames come through a MIT-SHM segment
  // seg, addr and size go together: a non-null addr means that this process and the server were
  // both attached to a segment of at least size bytes.
  xcb_shm_seg_t seg = 0;
  void* addr = nullptr;
  std::size_t size = 0;
  std::uint32_t out_width = 0;
  std::uint32_t out_height = 0;

  Grabber() = default;
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;
  // The body runs before conn is destroyed, so the detach request still has a connection to go
  // through.
  ~Grabber() { release_shm(); }
  void release_shm() {
    if (!addr) return;
    if (conn.c) xcb_shm_detach(conn.c, seg);
    ::shmdt(addr);
    addr = nullptr;
    size = 0;
  }
  // A segment of at least `need` bytes shared with the server; false when
  // shared memory does not work here (frames then come in the reply).
  bool ensure_shm(std::size_t need) {
    // A larger segment is reused, so a shrinking window causes no new allocation, while a growing
    // one replaces the segment. A 1920x1080 frame needs 1920 * 1080 * 4 = 8,294,400 bytes.
    if (addr && size >= need) return true;
    release_shm();
    const int id = ::shmget(IPC_PRIVATE, need, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* p = ::shmat(id, nullptr, 0);
    if (p == reinterpret_cast<void*>(-1)) {
      ::shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    seg = xcb_generate_id(conn.c);
    // The checked form waits for the server's verdict. A server on another machine cannot attach
    // local memory, and this is where that shows. The wait also means the server has attached
    // before the id is marked for removal.
    auto* e = xcb_request_check(
        conn.c, xcb_shm_attach_checked(conn.c, seg, static_cast<std::uint32_t>(id), 0));
    ::shmctl(id, IPC_RMID, nullptr);  // freed once both sides detach
    if (e) {
      std::free(e);
      ::shmdt(p);
      return false;
    }
    addr = p;
    size = need;
    return true;
  }
};

}  // namespace detail

namespace {

using detail::Connection;
// A thirtieth of a second is 33,333.3 microseconds; rounding up gives about 29.9994 frames a
// second, so the pace stays just under 30.
constexpr auto kFrameInterval = std::chrono::microseconds(33'334);  // at most 30 a second

// Frees an XCB reply, which the library allocates with malloc and leaves to the caller. A null
// reply means the request failed, so callers test it before use.
template <class R>
struct Reply {
  R* r = nullptr;
  explicit Reply(R* p) : r(p) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { std::free(r); }
  R* operator->() const { return r; }
  explicit operator bool() const { return r != nullptr; }
};

// With only a Wayland session the error says so plainly. If DISPLAY is set as well, the X server
// it names is used. The null display name makes xcb_connect read DISPLAY itself.
SourceResult<std::unique_ptr<Connection>> connect() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && wayland && *wayland)
    return std::unexpected(SourceError::unsupported("screen capture needs an X11 session"));
  auto conn = std::make_unique<Connection>();
  conn->c = xcb_connect(nullptr, &conn->default_screen);
  // xcb_connect returns an object even on failure, and that object must be disconnected too; the
  // early return leaves this to Connection's destructor.
  if (xcb_connection_has_error(conn->c))
    return std::unexpected(SourceError::failed("cannot connect to the X display"));
  return conn;
}

std::vector<xcb_screen_t*> screens(const Connection& conn) {
  std::vector<xcb_screen_t*> out;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conn.c)); it.rem; xcb_screen_next(&it))
    out.push_back(it.data);
  return out;
}

xcb_atom_t atom(const Connection& conn, const char* name) {
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      conn.c, xcb_intern_atom(conn.c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The bytes of a property (at most 64 KiB), empty when absent.
std::string property(const Connection& conn, xcb_window_t window, xcb_atom_t prop,
                     xcb_atom_t type) {
  if (prop == XCB_ATOM_NONE) return {};
  // The length is counted in 4-byte units: 16384 * 4 = 65,536 bytes. A longer value is cut there
  // without an error.
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      conn.c, xcb_get_property(conn.c, 0, window, prop, type, 0, 16384), nullptr));
  if (!r || r->type == XCB_ATOM_NONE) return {};
  const auto* data = static_cast<const char*>(xcb_get_property_value(r.r));
  const int bytes = xcb_get_property_value_length(r.r);
  return std::string(data, data + std::max(bytes, 0));
}

// Property data arrives as packed 32-bit values in a byte string; memcpy avoids reading it through
// a misaligned pointer. A remainder is dropped: 10 bytes give 2 values.
std::vector<std::uint32_t> cardinals(const std::string& bytes) {
  std::vector<std::uint32_t> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

std::string process_name(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

struct Atoms {
  xcb_atom_t client_list, wm_pid, wm_name, utf8, window_type, type_normal;
};

// One display: a RandR monitor, or a whole screen where RandR 1.5 is absent.
struct Monitor {
  xcb_window_t root = 0;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool primary = false;
};

// Never empty: without RandR 1.5, on a failed reply, or when no monitor has a size, the whole
// screen stands in as one monitor. monitors() relies on this when it takes own.front().
std::vector<Monitor> screen_monitors(const Connection& conn, const xcb_screen_t* screen) {
  std::vector<Monitor> out;
  const auto* ext = xcb_get_extension_data(conn.c, &xcb_randr_id);
  if (ext && ext->present) {
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(conn.c, xcb_randr_query_version(conn.c, 1, 5), nullptr));
    if (version && (version->major_version > 1 ||
                    (version->major_version == 1 && version->minor_version >= 5))) {
      Reply<xcb_randr_get_monitors_reply_t> list(xcb_randr_get_monitors_reply(
          conn.c, xcb_randr_get_monitors(conn.c, screen->root, 1), nullptr));
      if (list)
        for (auto it = xcb_randr_get_monitors_monitors_iterator(list.r); it.rem;
             xcb_randr_monitor_info_next(&it))
          if (it.data->width > 0 && it.data->height > 0)
            out.push_back({screen->root, it.data->x, it.data->y, it.data->width, it.data->height,
                           it.data->primary != 0});
    }
  }
  if (out.empty())
    out.push_back({screen->root, 0, 0, screen->width_in_pixels, screen->height_in_pixels, false});
  return out;
}

// Every display, the main one first: the default screen's primary monitor
// (else its first), then the rest of that screen, then the other screens.
std::vector<Monitor> monitors(const Connection& conn) {
  auto list = screens(conn);
  if (list.empty()) return {};
  const auto main =
      std::min<std::size_t>(static_cast<std::size_t>(conn.default_screen), list.size() - 1);
  // Moves the default screen to the front and keeps the others in order: with screens 0, 1, 2 and
  // default 2 the result is 2, 0, 1.
  std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(main),
              list.begin() + static_cast<std::ptrdiff_t>(main) + 1);
  std::vector<Monitor> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto own = screen_monitors(conn, list[i]);
    if (i == 0) {
      // A stable partition brings primary monitors forward without shuffling the rest. If none is
      // marked, the first becomes primary, so the main display is found at index 0 either way.
      std::stable_partition(own.begin(), own.end(), [](const Monitor& m) { return m.primary; });
      own.front().primary = true;
    } else {
      for (auto& m : own) m.primary = false;
    }
    out.insert(out.end(), own.begin(), own.end());
  }
  return out;
}

xcb_window_t root_of(const Connection& conn) {
  const auto list = screens(conn);
  if (list.empty()) return 0;
  return list[std::min<std::size_t>(static_cast<std::size_t>(conn.default_screen), list.size() - 1)]
      ->root;
}

SourceResult<std::vector<WindowInfo>> all_windows(const Connection& conn) {
  const auto list = screens(conn);
  if (list.empty()) return std::unexpected(SourceError::failed("the X display has no screen"));
  xcb_screen_t* screen =
      list[std::min<std::size_t>(static_cast<std::size_t>(conn.default_screen), list.size() - 1)];
  const xcb_window_t root = screen->root;
  const Atoms a{atom(conn, "_NET_CLIENT_LIST"),    atom(conn, "_NET_WM_PID"),
                atom(conn, "_NET_WM_NAME"),        atom(conn, "UTF8_STRING"),
                atom(conn, "_NET_WM_WINDOW_TYPE"), atom(conn, "_NET_WM_WINDOW_TYPE_NORMAL")};
  std::vector<xcb_window_t> ids = cardinals(property(conn, root, a.client_list, XCB_ATOM_WINDOW));
  // With a window manager's list, unmapped windows stay in and are marked off screen. The root's
  // raw children can include windows that are not shown at all, so of those only mapped ones are
  // taken.
  const bool managed = !ids.empty();
  if (!managed) {
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn.c, xcb_query_tree(conn.c, root), nullptr));
    if (!tree) return std::unexpected(SourceError::failed("cannot read the X window tree"));
    const auto* children = xcb_query_tree_children(tree.r);
    ids.assign(children, children + xcb_query_tree_children_length(tree.r));
  }
  const auto displays = screen_monitors(conn, screen);
  std::vector<WindowInfo> out;
  for (const xcb_window_t id : ids) {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(conn.c, xcb_get_window_attributes(conn.c, id), nullptr));
    Reply<xcb_get_geometry_reply_t> geo(
        xcb_get_geometry_reply(conn.c, xcb_get_geometry(conn.c, id), nullptr));
    if (!attrs || !geo) continue;  // gone meanwhile
    const bool mapped = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    if (!managed && !mapped) continue;
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        conn.c, xcb_translate_coordinates(conn.c, id, root, 0, 0), nullptr));
    WindowInfo w;
    w.id = id;
    w.width = geo->width;
    w.height = geo->height;
    w.on_screen = mapped;
    // Geometry is relative to the parent, which may be a window manager's frame, so the position
    // on the root comes from a translation; the parent-relative one is the fallback.
    const std::int64_t x = at ? at->dst_x : geo->x;
    const std::int64_t y = at ? at->dst_y : geo->y;
    // Visible means overlapping some monitor by at least one pixel; covering by other windows is
    // not considered. A window at x = -800 with width 800 ends at 0 and does not touch a display
    // that starts there.
    w.visible = mapped && std::ranges::any_of(displays, [&](const Monitor& d) {
                  return x < d.x + std::int64_t{d.width} && x + w.width > d.x &&
                         y < d.y + std::int64_t{d.height} && y + w.height > d.y;
                });
    w.title = property(conn, id, a.wm_name, a.utf8);
    if (w.title.empty()) w.title = property(conn, id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    const std::string wm_class = property(conn, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // WM_CLASS holds two zero-terminated texts, the instance and then the class: for term followed
    // by Term, the second is kept. Without a zero, bundle is left as it was.
    if (const auto nul = wm_class.find('\0'); nul != std::string::npos) {
      std::string cls = wm_class.substr(nul + 1);
      if (const auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
      w.bundle = cls;
    }
    if (const auto pids = cardinals(property(conn, id, a.wm_pid, XCB_ATOM_CARDINAL));
        !pids.empty()) {
      w.pid = pids.front();
      w.app = process_name(w.pid);
    }
    // Popups and menus (override-redirect) and typed windows other than
    // normal ones are not on the normal layer.
    const auto types = cardinals(property(conn, id, a.window_type, XCB_ATOM_ATOM));
    if (attrs->override_redirect || (!types.empty() && types.front() != a.type_normal)) w.layer = 1;
    out.push_back(std::move(w));
  }
  return out;
}

using deck_sources::detail::debug_quoted;

std::string size_label(const std::string& prefix, std::uint32_t w, std::uint32_t h) {
  return prefix + " " + std::to_string(w) + "x" + std::to_string(h) + " @ 30 fps (X11, CPU upload)";
}

// Draws the cursor over a frame read from the source rectangle (ox, oy, sw,
// sh) of the grabbed drawable, sampling it as the frame was sampled. The
// cursor image is premultiplied ARGB.
void draw_cursor(detail::Grabber& g, std::int32_t ox, std::int32_t oy, std::uint32_t sw,
                 std::uint32_t sh, software::Picture& picture) {
  xcb_connection_t* c = g.conn.c;
  Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
      xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
  if (!cursor || cursor->width == 0 || cursor->height == 0) return;
  // The cursor's top-left corner in the source rectangle.
  std::int64_t cx = std::int64_t{cursor->x} - cursor->xhot - ox;
  // x and y give the pointer's hot spot on the root, so its offset inside the image is subtracted,
  // then the source's own origin.
  std::int64_t cy = std::int64_t{cursor->y} - cursor->yhot - oy;
  // For a window ox and oy are 0, so its place on the root is subtracted here. It is asked for at
  // each frame, as the window may move.
  if (g.window) {
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, g.drawable, g.root, 0, 0), nullptr));
    if (!at) return;
    cx -= at->dst_x;
    cy -= at->dst_y;
  }
  const std::int64_t cw = cursor->width, ch = cursor->height;
  if (cx >= std::int64_t{sw} || cy >= std::int64_t{sh} || cx + cw <= 0 || cy + ch <= 0) return;
  const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.r);
  if (xcb_xfixes_get_cursor_image_cursor_image_length(cursor.r) < cw * ch) return;
  const std::uint32_t ow = picture.width, oh = picture.height;
  // Output rows and columns whose samples fall on the cursor.
  const auto first = [](std::int64_t at, std::uint32_t src, std::uint32_t out) {
    return std::clamp<std::int64_t>((at * out + src - 1) / src, 0, out);
  };
  // first rounds up, giving the first output index whose sample is at or past a source position.
  // From 1920 to 1280, position 100 gives (100 * 1280 + 1919) / 1920 = 67; output 67 samples 67 *
  // 1920 / 1280 = 100, while 66 samples 99.
  const std::int64_t x0 = first(std::max<std::int64_t>(cx, 0), sw, ow);
  const std::int64_t x1 = first(std::min<std::int64_t>(cx + cw, sw), sw, ow);
  const std::int64_t y0 = first(std::max<std::int64_t>(cy, 0), sh, oh);
  const std::int64_t y1 = first(std::min<std::int64_t>(cy + ch, sh), sh, oh);
  for (std::int64_t y = y0; y < y1; ++y) {
    // The same formula as in grab(), so the cursor lands on the pixels it covers in the scaled
    // frame; the result is then made relative to the cursor's top row.
    const std::int64_t sy = std::min<std::int64_t>(y * sh / oh, sh - 1) - cy;
    if (sy < 0 || sy >= ch) continue;
    for (std::int64_t x = x0; x < x1; ++x) {
      const std::int64_t sx = std::min<std::int64_t>(x * sw / ow, sw - 1) - cx;
      if (sx < 0 || sx >= cw) continue;
      const std::uint32_t argb = image[sy * cw + sx];
      const std::uint32_t a = argb >> 24;
      if (a == 0) continue;
      std::uint8_t* d = picture.pixels.data() + (static_cast<std::size_t>(y) * ow + x) * 4;
      const std::uint32_t src[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
      // Premultiplied colour is added as it is and only the background is scaled by 255 - a; 127
      // rounds the division. With a = 128, source 128 and background 200 this is 128 + (200 * 127
      // + 127) / 255 = 228. The min stops a wrap past 255 if a colour exceeds its alpha.
      for (int k = 0; k < 3; ++k)
        d[k] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(src[k] + (d[k] * (255 - a) + 127) / 255, 255));
    }
  }
}

// Reads one frame of the drawable scaled to the output size (RGBA); an
// error text when it cannot be read.
std::optional<std::string> grab(detail::Grabber& g, software::Picture& picture) {
  // There are three outcomes: a text ends the capture in run(); nullopt with pixels is a frame;
  // nullopt with an empty picture means no frame this time, and the thread tries again later.
  xcb_connection_t* c = g.conn.c;
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_geometry_reply_t> geo(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, g.drawable), &error));
  if (!geo) {
    std::free(error);
    if (xcb_connection_has_error(c)) return "the X display closed";
    return g.window ? "the captured window was closed" : "the captured display is gone";
  }
  if (geo->width == 0 || geo->height == 0) return std::nullopt;
  // A display reads its monitor's part of the root, cut to what the root
  // still covers (monitors change with the screen's configuration).
  std::int32_t ox = 0, oy = 0;
  std::uint32_t sw = geo->width;
  std::uint32_t sh = geo->height;
  // An area at x = 1920 with width 1920 on a root cut to 2560 becomes ox = 1920 and sw = 2560 -
  // 1920 = 640. The request must stay within the root, as the server refuses an image that reaches
  // outside it.
  if (!g.window) {
    ox = std::clamp<std::int32_t>(g.area_x, 0, geo->width);
    oy = std::clamp<std::int32_t>(g.area_y, 0, geo->height);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{g.area_x} + g.area_width, geo->width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{g.area_y} + g.area_height, geo->height);
    if (right <= ox || bottom <= oy) return std::nullopt;
    sw = static_cast<std::uint32_t>(right - ox);
    sh = static_cast<std::uint32_t>(bottom - oy);
  }
  // A redirected window keeps its contents in a pixmap of its own, so
  // windows covering it or hanging off the screen do not show; the pixmap
  // is named anew each frame because a resize or remap replaces it.
  xcb_drawable_t source = g.drawable;
  xcb_pixmap_t pixmap = 0;
  if (g.composite) {
    pixmap = xcb_generate_id(c);
    if (auto* e =
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, g.drawable, pixmap))) {
      // When the pixmap cannot be named, this frame is read from the window itself.
      std::free(e);
      pixmap = 0;
    } else {
      source = pixmap;
    }
  }
  const std::uint8_t* src = nullptr;
  std::size_t length = 0;
  Reply<xcb_get_image_reply_t> image(nullptr);
  // Once a segment cannot be made, shared memory stays off for the life of this grabber, so later
  // frames do not repeat the failing attempt.
  if (g.use_shm && !g.ensure_shm(std::size_t{sw} * sh * 4)) g.use_shm = false;
  if (g.use_shm) {
    Reply<xcb_shm_get_image_reply_t> shm(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, source, static_cast<std::int16_t>(ox), static_cast<std::int16_t>(oy),
                          static_cast<std::uint16_t>(sw), static_cast<std::uint16_t>(sh), ~0U,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, g.seg, 0),
        &error));
    // The pixels are already in the shared segment; the reply carries only their size, capped here
    // at the size the segment was made for.
    if (shm) {
      src = static_cast<const std::uint8_t*>(g.addr);
      length = std::min<std::size_t>(shm->size, g.size);
    }
  } else {
    image.r = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, source, static_cast<std::int16_t>(ox),
                      static_cast<std::int16_t>(oy), static_cast<std::uint16_t>(sw),
                      static_cast<std::uint16_t>(sh), ~0U),
        &error);
    if (image) {
      src = xcb_get_image_data(image.r);
      length = static_cast<std::size_t>(xcb_get_image_data_length(image.r));
    }
  }
  // The name is released once the read is over, whether or not it worked; otherwise each frame
  // would leave a pixmap behind on the server.
  if (pixmap) xcb_free_pixmap(c, pixmap);
  if (!src) {
    std::free(error);  // unmapped or partly off screen: no frame this time
    return std::nullopt;
  }
  if (length < std::size_t{sw} * sh * 4) return "the screen's pixel format is not 32 bits a pixel";
  // Rows may be padded, so their distance is derived from the data received: 8,294,400 bytes over
  // 1080 rows gives 7,680.
  const std::size_t stride = length / sh;
  picture.width = g.out_width;
  picture.height = g.out_height;
  picture.pixels.resize(std::size_t{g.out_width} * g.out_height * 4);
  // Nearest sample of the window's current size in the fixed output size.
  for (std::uint32_t y = 0; y < g.out_height; ++y) {
    const std::size_t sy = std::min<std::size_t>(std::size_t{y} * sh / g.out_height, sh - 1);
    const std::uint8_t* row = src + sy * stride;
    std::uint8_t* dst = picture.pixels.data() + std::size_t{y} * g.out_width * 4;
    for (std::uint32_t x = 0; x < g.out_width; ++x) {
      // Integer division picks the sample: from 1920 to 1280 columns, outputs 0, 1, 2 and 3 read
      // source columns 0, 1, 3 and 4.
      const std::size_t sx = std::min<std::size_t>(std::size_t{x} * sw / g.out_width, sw - 1);
      const std::uint8_t* p = row + sx * 4;  // B, G, R, X
      dst[x * 4 + 0] = p[2];
      dst[x * 4 + 1] = p[1];
      dst[x * 4 + 2] = p[0];
      dst[x * 4 + 3] = 255;
    }
  }
  if (g.cursor) draw_cursor(g, ox, oy, sw, sh, picture);
  return std::nullopt;
}

// Tells only that the server knows the extension. Whether memory can really be shared is settled
// by ensure_shm when a frame is read, which may still turn it off.
bool has_shm(xcb_connection_t* c) {
  const auto* ext = xcb_get_extension_data(c, &xcb_shm_id);
  return ext && ext->present;
}

// XFixes 2 or later hands out the cursor image; the version must be asked
// for before any other request of the extension.
bool has_cursor_image(xcb_connection_t* c) {
  const auto* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (!ext || !ext->present) return false;
  Reply<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
  return version && version->major_version >= 2;
}

// Redirects the window off screen (automatically: it still shows) when the
// server has Composite 0.2 or later; undone when the connection closes.
bool redirect(xcb_connection_t* c, xcb_window_t window) {
  const auto* ext = xcb_get_extension_data(c, &xcb_composite_id);
  if (!ext || !ext->present) return false;
  Reply<xcb_composite_query_version_reply_t> version(
      xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 2), nullptr));
  if (!version || (version->major_version == 0 && version->minor_version < 2)) return false;
  auto* e = xcb_request_check(
      c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
  const bool ok = e == nullptr;
  std::free(e);
  return ok;
}

}  // namespace

SourceResult<std::vector<WindowInfo>> list_windows() {
  if (permission(ConsentKind::Screen) != Permission::Granted)
    return std::unexpected(consent_error(ConsentKind::Screen));
  auto conn = connect();
  if (!conn) return std::unexpected(conn.error());
  auto windows = all_windows(**conn);
  if (!windows) return windows;
  return pickable_windows(std::move(*windows), static_cast<std::uint32_t>(::getpid()));
}

SourceResult<std::vector<DisplayInfo>> list_displays() {
  if (permission(ConsentKind::Screen) != Permission::Granted)
    return std::unexpected(consent_error(ConsentKind::Screen));
  auto conn = connect();
  if (!conn) return std::unexpected(conn.error());
  std::vector<DisplayInfo> out;
  const auto list = monitors(**conn);
  // The id is the position in monitors(), the same order DisplayCapture::open indexes, so it holds
  // only while the monitors stay as they are.
  for (std::size_t i = 0; i < list.size(); ++i)
    out.push_back({static_cast<std::uint32_t>(i), list[i].width, list[i].height, list[i].primary});
  return out;
}

Capture::Capture(std::string label, std::uint32_t width, std::uint32_t height)
    : shared_(std::make_shared<system_frames::Shared>()),
      importer_(shared_),
      label_(std::move(label)),
      width_(width),
      height_(height) {}

// Starts the thread and returns an empty text on success. The closure holds shared_ and the
// grabber rather than this, so the connection and the segment are released with it, when the loop
// ends or when the thread cannot start.
std::string Capture::run(std::unique_ptr<detail::Grabber> grabber) {
  return deck_sources::detail::start_thread(
      thread_, "deck-capture",
      [shared = shared_, g = std::shared_ptr<detail::Grabber>(std::move(grabber))] {
        auto next = deck_sources::detail::Clock::now();
        while (!shared->stop.load(std::memory_order_acquire)) {
          const auto captured = deck_sources::detail::Clock::now();
          software::Picture picture;
          if (auto failure = grab(*g, picture)) {
            shared->fail(*failure);
            return;
          }
          if (!picture.pixels.empty()) shared->publish(std::move(picture), captured, true);
          // The target advances by a fixed step, so small delays do not add up. If a grab takes 50
          // ms, next lies about 17 ms in the past and is pulled up to now, and the following grab
          // starts at once.
          next += kFrameInterval;
          const auto now = deck_sources::detail::Clock::now();
          if (next < now) next = now;  // late: never catch up with a burst
          deck_sources::detail::sleep_until(next, std::chrono::milliseconds(20), [&] {
            return shared->stop.load(std::memory_order_acquire);
          });
        }
      });
}

Capture::~Capture() {
  // stop must be set before the join, or the thread would loop on and the join would not return.
  // The wait covers the grab in progress or the current sleep slice.
  shared_->stop.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
}

std::optional<SourceTexture> Capture::poll(const gpu::Device& device, const gpu::Queue& queue) {
  return importer_.poll(device, queue);
}

SourceResult<std::unique_ptr<DisplayCapture>> DisplayCapture::open(std::uint32_t index) {
  if (permission(ConsentKind::Screen) != Permission::Granted)
    return std::unexpected(consent_error(ConsentKind::Screen));
  auto conn = connect();
  if (!conn) return std::unexpected(conn.error());
  const auto list = monitors(**conn);
  if (list.empty()) return std::unexpected(SourceError::not_found("no display"));
  // An index past the end falls back to the main display rather than failing, as when a monitor
  // has been unplugged since the list was made.
  const Monitor& display = index < list.size() ? list[index] : list.front();
  const auto size = output_size(display.width, display.height);
  if (!size) return std::unexpected(SourceError::failed("invalid capture dimensions"));
  auto grabber = std::make_unique<detail::Grabber>();
  grabber->drawable = display.root;
  grabber->root = display.root;
  grabber->area_x = display.x;
  grabber->area_y = display.y;
  grabber->area_width = display.width;
  grabber->area_height = display.height;
  grabber->use_shm = has_shm((*conn)->c);
  grabber->cursor = has_cursor_image((*conn)->c);
  grabber->out_width = size->first;
  grabber->out_height = size->second;
  // Comes after the last use of conn: the pointer moves to the grabber, and the nullptr left
  // behind keeps conn's destructor from disconnecting it.
  grabber->conn.c = std::exchange((*conn)->c, nullptr);
  auto capture = std::make_unique<DisplayCapture>(
      size_label("display " + std::to_string(std::uint64_t{index} + 1), size->first, size->second),
      size->first, size->second);
  if (auto failed = capture->run(std::move(grabber)); !failed.empty())
    return std::unexpected(SourceError::failed(failed));
  return capture;
}

SourceResult<std::unique_ptr<WindowCapture>> WindowCapture::open(std::string_view description) {
  if (permission(ConsentKind::Screen) != Permission::Granted)
    return std::unexpected(consent_error(ConsentKind::Screen));
  // trimmed only decides whether anything was given; parsing and matching below get the
  // description as passed. The casts matter because isspace is undefined for negative values,
  // which bytes of non-ASCII text can be as plain char.
  std::string_view trimmed = description;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front())))
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
    trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::unexpected(SourceError::not_found("no window chosen"));
  const auto target = WindowTarget::parse(description);
  auto conn = connect();
  if (!conn) return std::unexpected(conn.error());
  auto windows = all_windows(**conn);
  if (!windows) return std::unexpected(windows.error());
  // A parsed target is matched against the pickable windows, other text against the windows that
  // are on screen. resolve_window returns an index into that filtered list, so the list must not
  // change while window is in use.
  if (target) {
    *windows = pickable_windows(std::move(*windows), static_cast<std::uint32_t>(::getpid()));
  } else {
    std::erase_if(*windows, [](const WindowInfo& w) { return !w.on_screen; });
  }
  const auto found = resolve_window(description, *windows);
  if (!found) {
    return std::unexpected(SourceError::not_found(
        target
            ? "window " + debug_quoted(target->title) + " of " + target->app + " (is the app open?)"
            : "window matching " + debug_quoted(description)));
  }
  const WindowInfo& window = (*windows)[*found];
  const auto size = output_size(window.width, window.height);
  if (!size) return std::unexpected(SourceError::failed("invalid capture dimensions"));
  auto grabber = std::make_unique<detail::Grabber>();
  grabber->drawable = window.id;
  // draw_cursor needs the root to find the window's place on it. The area fields stay 0, since
  // grab() reads a window whole.
  grabber->root = root_of(**conn);
  grabber->window = true;
  grabber->cursor = has_cursor_image((*conn)->c);
  // The redirection belongs to this connection, so it must be made on the one the grabber keeps;
  // it would end with any other.
  grabber->composite = redirect((*conn)->c, window.id);
  grabber->use_shm = has_shm((*conn)->c);
  grabber->out_width = size->first;
  grabber->out_height = size->second;
  grabber->conn.c = std::exchange((*conn)->c, nullptr);
  auto capture = std::make_unique<WindowCapture>(
      size_label("window " + debug_quoted(window.title), size->first, size->second), size->first,
      size->second);
  if (auto failed = capture->run(std::move(grabber)); !failed.empty())
    return std::unexpected(SourceError::failed(failed));
  return capture;
}

}  // namespace deck_sources::capture
