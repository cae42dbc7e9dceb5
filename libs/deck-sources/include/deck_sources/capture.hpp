// Screen and window capture: the windows and displays that can be captured,
// the stored text form of a chosen window, matching a stored choice against
// the windows of now, the process-wide consent, and the two capture sources
// (X11: the root window or one window read through XCB on a "deck-capture"
// thread, frames in the one-slot mailbox of `system_frames`).
//
// Consent: Linux has no system prompt and a document must never open the
// screen or a camera by itself, so each kind starts denied for the process
// and only the host, from the user's own choice, grants it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"
#include "deck_sources/system.hpp"

namespace deck_sources::capture {

struct WindowInfo {
  std::string app;     // the owning process's name, empty when unknown
  std::string bundle;  // WM_CLASS's class, empty when unknown
  std::string title;
  std::int64_t layer = 0;  // 0 for normal windows
  std::uint32_t id = 0;
  std::uint32_t pid = 4'294'967'295U;  // unknown owner
  std::uint32_t width = 0;             // pixels
  std::uint32_t height = 0;
  bool on_screen = false;
  bool visible = false;  // overlaps a display

  std::string label() const;
  bool pickable(std::uint32_t own_pid) const;
  friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

struct DisplayInfo {
  std::uint32_t id = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool main = false;
  friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

struct WindowTarget {
  std::string app;  // bundle, else app name
  std::string title;
  std::uint32_t id = 0;

  static WindowTarget of(const WindowInfo& window);
  std::string label() const;
  // "@{escaped app}#{id}" plus " {title}" when the title is not empty.
  std::string encode() const;
  static std::optional<WindowTarget> parse(std::string_view text);
  friend bool operator==(const WindowTarget&, const WindowTarget&) = default;
};

// The pickable windows sorted by (lower-cased app, lower-cased title, id).
std::vector<WindowInfo> pickable_windows(std::vector<WindowInfo> windows, std::uint32_t own_pid);
std::optional<std::size_t> resolve_window(std::string_view description,
                                          const std::vector<WindowInfo>& windows);

// The captured size of a window or display of `width` x `height` pixels:
// fitted into 1920 x 1080 (never up), even, at least 2; nothing for an
// empty size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> output_size(double width, double height);

// --- consent ---------------------------------------------------------------

enum class Permission : std::uint8_t { Granted, Denied };
enum class ConsentKind : std::uint8_t { Screen, Camera };
// The host's prompt: asks the user and answers their choice.
using PermissionPrompt = std::function<Permission(ConsentKind)>;

// The host installs its prompt (empty removes it).
void set_permission_prompt(PermissionPrompt prompt);
// Granted only after the user allowed it in this process.
Permission permission(ConsentKind kind = ConsentKind::Screen);
// Asks the installed prompt once consent is missing; without a prompt the
// answer is Denied. A grant lasts for the rest of the process.
Permission request_permission(ConsentKind kind = ConsentKind::Screen);
// There is no system settings pane for this on Linux.
bool open_permission_settings();
// The error opening fails with while `kind` is not granted.
SourceError consent_error(ConsentKind kind);

// --- listing and sources (X11) ----------------------------------------------

// Pickable windows of the X session (`_NET_CLIENT_LIST`, else the root's
// mapped children), sorted as `pickable_windows` does.
SourceResult<std::vector<WindowInfo>> list_windows();
// The X screens, the default one first.
SourceResult<std::vector<DisplayInfo>> list_displays();

namespace detail {
struct Grabber;
}

// One running capture: the "deck-capture" thread reading at most 30 frames
// a second into the mailbox, and the importer that uploads them.
class Capture : public FrameSource {
 public:
  ~Capture() override;
  std::string label() const override { return label_; }
  std::optional<SourceTexture> poll(const gpu::Device& device, const gpu::Queue& queue) override;
  SourceStats stats() const override { return importer_.stats(); }
  std::optional<SourceError> error() const override { return shared_->error_copy(); }
  // The mailbox, for readers of the pixels on the CPU.
  const std::shared_ptr<system_frames::Shared>& frames() const { return shared_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  Capture(std::string label, std::uint32_t width, std::uint32_t height);
  // Starts the thread over an opened grabber; a failure is its text.
  std::string run(std::unique_ptr<detail::Grabber> grabber);

 private:
  std::shared_ptr<system_frames::Shared> shared_;
  system_frames::Importer importer_;
  std::string label_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::thread thread_;
};

class DisplayCapture final : public Capture {
 public:
  static SourceResult<std::unique_ptr<DisplayCapture>> open(std::uint32_t index);
  using Capture::Capture;
};

class WindowCapture final : public Capture {
 public:
  static SourceResult<std::unique_ptr<WindowCapture>> open(std::string_view description);
  using Capture::Capture;
};

}  // namespace deck_sources::capture
