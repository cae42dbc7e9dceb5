/*
 * Checks how the capture module names windows, matches a stored name or free text to a live
 * window, lists the windows worth offering, sizes its output and guards everything behind consent.
 * The naming and matching tests work on plain values built here. The consent tests go through
 * state the whole process shares: the installed prompt and the grants already given. The first of
 * them expects Screen to be denied at its start and leaves it granted, so nothing may grant it
 * earlier in the same process.
 */
#include "deck_sources/capture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace deck_sources::capture {
namespace {

// The app part is percent-escaped where a byte would break the format: space, '#', '%' and control
// characters such as tab (%09). Non-ASCII text like é stays as it is. The title follows unescaped
// after one space; a blank one is dropped together with that space, so "  " comes back as "".
TEST(WindowTargetText, EncodesAndParsesBack) {
  const WindowTarget target{"My App", "  ", 7};
  EXPECT_EQ(target.encode(), "@My%20App#7");
  const auto back = WindowTarget::parse(target.encode());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (WindowTarget{"My App", "", 7}));
  EXPECT_EQ((WindowTarget{"Notes", "Shopping list", 4711}).encode(), "@Notes#4711 Shopping list");
  EXPECT_EQ((WindowTarget{"a#b%c\tdé", "", 1}).encode(), "@a%23b%25c%09dé#1");
  EXPECT_EQ(WindowTarget::parse("@a%23b%25c%09dé#1 x")->app, "a#b%c\tdé");
}

// Each text breaks one rule: an id running into letters, an empty app, no '@', a raw space in the
// app, an id beyond 32 bits, a cut-off escape, non-hex digits, an escape that decodes to invalid
// UTF-8, a missing id, a missing '#'.
TEST(WindowTargetText, RejectsMalformedTexts) {
  for (const char* text : {"@app#12x title", "@#12", "app#12", "@a b#1", "@app#99999999999",
                           "@a%2#1", "@a%zz#1", "@a%FF#1", "@app#", "@app"})
    EXPECT_FALSE(WindowTarget::parse(text)) << text;
  const auto plain = WindowTarget::parse("@app#12");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (WindowTarget{"app", "", 12}));
  // 4294967295 is the largest 32-bit id and must still parse. Spaces around the whole text and
  // around the title are dropped, the one inside the title is kept.
  EXPECT_EQ(WindowTarget::parse("  @app#4294967295  spaced title  ")->title, "spaced title");
}

// Builds a window that passes the visibility checks. Its pid of 100 differs from the own pids used
// below (42 and 0), so a test has to change a field on purpose to get a window filtered out.
WindowInfo window(std::string app, std::string title, std::uint32_t id, std::uint32_t w,
                  std::uint32_t h, std::string bundle = {}) {
  WindowInfo info;
  info.app = std::move(app);
  info.bundle = std::move(bundle);
  info.title = std::move(title);
  info.id = id;
  info.pid = 100;
  info.width = w;
  info.height = h;
  info.on_screen = info.visible = true;
  return info;
}

TEST(ResolveWindow, StoredTargetsAndFreeText) {
  const std::vector<WindowInfo> windows = {
      window("editor", "Meeting Notes", 10, 800, 600),
      window("editor", "Meeting Notes", 11, 1200, 900),
      window("editor", "Other", 12, 1600, 1200),
      window("notes", "Scratch", 13, 1300, 1000),
      window("x", "Meeting Notes", 14, 400, 300, "org.Ed"),
  };
  struct Case {
    const char* description;
    // An index into windows, not a window id; empty when nothing may match.
    std::optional<std::size_t> want;
  };
  // A text starting with '@' tries id plus app key, then title within the app, then the app alone;
  // the larger area wins. Other text is trimmed and matched without regard to case against titles
  // and app names. "notes" finds 0, 1 and 4 by title and 3 by app, and 1300x1000 beats 1200x900.
  // "@editor#14" shows that an id counts only together with its app key, since window 14 belongs
  // to org.Ed.
  const Case cases[] = {
      {"@editor#10 Meeting Notes", 0},  // same id and app
      {"@editor#99 Meeting Notes", 1},  // id changed: largest with the title
      {"@editor#99 Gone", 2},           // no such title: largest of the app
      {"@editor#14 Meeting Notes", 1},  // id of another app's window
      {"@org.Ed#1", 4},                 // the bundle is the key
      {"@x#14", std::nullopt},          // the name is not the key when a bundle exists
      {"@nobody#1", std::nullopt},
      {"notes", 3},  // "Meeting Notes" 1200x900 against the app notes 1300x1000
      {"  MEETING  ", 1},
      {"   ", std::nullopt},
      {"zzz", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_window(c.description, windows), c.want) << c.description;
  // Ties keep the first.
  const std::vector<WindowInfo> tie = {window("a", "t", 1, 100, 100),
                                       window("a", "t", 2, 100, 100)};
  EXPECT_EQ(resolve_window("t", tie), 0U);
}

// Four windows drop out: one too small, one of the caller's own process (pid 42), one off layer 0
// and one not visible. The rest sort by app without regard to case, then title, then id: "a" comes
// first, the two "alpha" windows follow as 5 and 7, and "B" with "zeta" is last.
TEST(PickableWindows, FilterAndOrder) {
  auto small = window("b", "small", 1, 40, 40);
  auto own = window("b", "own", 2, 500, 500);
  own.pid = 42;
  auto dialog = window("b", "dialog", 3, 500, 500);
  dialog.layer = 1;
  auto hidden = window("b", "hidden", 4, 500, 500);
  hidden.visible = false;
  const auto picked = pickable_windows(
      {window("B", "zeta", 9, 100, 80), small, own, dialog, hidden, window("a", "Title", 8, 96, 72),
       window("b", "alpha", 7, 300, 300), window("b", "alpha", 5, 300, 300)},
      42);
  std::vector<std::uint32_t> ids;
  for (const auto& w : picked) ids.push_back(w.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{8, 5, 7, 9}));
  // 96x72 is the smallest size accepted, as window 8 above shows; one pixel less on either side is
  // refused.
  EXPECT_FALSE(window("a", "t", 1, 95, 72).pickable(0));
  EXPECT_FALSE(window("a", "t", 1, 96, 71).pickable(0));
}

TEST(WindowLabels, FallBackToAppThenUntitled) {
  EXPECT_EQ(window("app", "  Doc  ", 1, 1, 1).label(), "Doc");
  EXPECT_EQ(window("app", " ", 1, 1, 1).label(), "app");
  EXPECT_EQ(window("", "", 1, 1, 1).label(), "Untitled Window");
  // The stored key is the bundle when there is one, otherwise the app name, and the title is
  // stored trimmed.
  EXPECT_EQ(WindowTarget::of(window("app", " T ", 3, 1, 1, "org.app")),
            (WindowTarget{"org.app", "T", 3}));
  EXPECT_EQ((WindowTarget{"app", "", 3}).label(), "app");
  EXPECT_EQ((WindowTarget{"app", "T", 3}).label(), "T");
}

TEST(CaptureSize, FitsFullHdEvenAndAtLeastTwo) {
  struct Case {
    double w, h;
    std::uint32_t ow, oh;
  };
  // Sizes only shrink, keeping the aspect ratio, until they fit 1920x1080: 1000x4000 is scaled by
  // 0.27 to 270x1080. Odd results go down to even, 101 to 100, but never below 2.
  const Case cases[] = {{100, 101, 100, 100}, {2560, 1440, 1920, 1080}, {3840, 1000, 1920, 500},
                        {1, 1, 2, 2},         {1920, 1080, 1920, 1080}, {1000, 4000, 270, 1080}};
  for (const auto& c : cases) {
    const auto size = output_size(c.w, c.h);
    ASSERT_TRUE(size) << c.w << "x" << c.h;
    EXPECT_EQ(*size, std::pair(c.ow, c.oh)) << c.w << "x" << c.h;
  }
  EXPECT_FALSE(output_size(0, 10));
  EXPECT_FALSE(output_size(std::nan(""), 10));
}

TEST(CaptureConsent, DeniedUntilTheHostsPromptGrantsIt) {
  EXPECT_EQ(permission(ConsentKind::Screen), Permission::Denied);
  EXPECT_EQ(request_permission(ConsentKind::Screen), Permission::Denied);  // no prompt installed
  int asked = 0;
  set_permission_prompt([&](ConsentKind) {
    ++asked;
    return Permission::Denied;
  });
  EXPECT_EQ(request_permission(ConsentKind::Screen), Permission::Denied);
  EXPECT_EQ(asked, 1);
  // Without consent the error is about permission, not about a window that could not be found.
  auto window = WindowCapture::open("notes");
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().display(),
            "denied: Screen Recording permission: not allowed for this session");
  auto display = DisplayCapture::open(0);
  ASSERT_FALSE(display);
  EXPECT_EQ(display.error().display(),
            "denied: Screen Recording permission: not allowed for this session");
  EXPECT_FALSE(list_windows());
  set_permission_prompt([&](ConsentKind kind) {
    ++asked;
    return kind == ConsentKind::Screen ? Permission::Granted : Permission::Denied;
  });
  EXPECT_EQ(request_permission(ConsentKind::Camera), Permission::Denied);
  EXPECT_EQ(request_permission(ConsentKind::Screen), Permission::Granted);
  EXPECT_EQ(request_permission(ConsentKind::Screen), Permission::Granted);  // not asked again
  // One denial from the first prompt, then Camera and Screen once each from the second. A denial
  // is not remembered, so Screen is asked again after it; a grant is, so the last Screen request
  // adds nothing.
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(permission(ConsentKind::Screen), Permission::Granted);
  EXPECT_EQ(permission(ConsentKind::Camera), Permission::Denied);
  EXPECT_EQ(consent_error(ConsentKind::Camera).display(),
            "denied: Camera access has not been allowed for this session");
  EXPECT_FALSE(open_permission_settings());
  // The prompt holds a reference to the local counter, so it must be gone before this scope ends.
  set_permission_prompt({});
}

TEST(CaptureConsent, WaylandWithoutX11IsUnsupported) {
  set_permission_prompt([](ConsentKind) { return Permission::Granted; });
  // The grant comes first because otherwise the calls below would report the missing permission
  // instead of the unsupported session.
  ASSERT_EQ(request_permission(ConsentKind::Screen), Permission::Granted);
  ::unsetenv("DISPLAY");
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  const char* const want = "unsupported: screen capture needs an X11 session";
  auto window = WindowCapture::open("notes");
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().display(), want);
  auto display = DisplayCapture::open(0);
  ASSERT_FALSE(display);
  EXPECT_EQ(display.error().display(), want);
  auto windows = list_windows();
  ASSERT_FALSE(windows);
  EXPECT_EQ(windows.error().display(), want);
  set_permission_prompt({});
}

}  // namespace
}  // namespace deck_sources::capture
