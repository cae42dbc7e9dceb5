// Real windows through SDL2 (X11 on Linux): one SDL window per `Window`
// entity, created at the end of the frame it appears in and kept in line
// with its description (title, size, limits, input method); a Vulkan
// surface per window through `gpu::SurfaceSource`; the GPU device opened
// for presenting; each frame the UI's offscreen frame of a window is copied
// into its swapchain and presented.
//
// Events become the messages of window/input.hpp. The plugin makes the
// app's runner the event loop on SDL's queue (continuous, reactive or
// low-power reactive with waits; `EventLoopProxy::wake()` from any thread
// arrives as an SDL user event; `App::run` returns the `AppExit` code).
// `pump_sdl_events` (First) translates whatever is still queued, for apps
// that call `App::update` themselves. `Monitors` lists SDL's displays (their
// bounds), read again when a display comes or goes; a window opens at its
// `position` and moves when that changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "ecs/ecs.hpp"
#include "window/system_events.hpp"
#include "window/window.hpp"

namespace window {

class SdlWindowPlugin final : public ecs::Plugin {
 public:
  // The monitors to report instead of the system's displays (tests); when
  // set, `Monitors` keeps this list.
  std::optional<std::vector<Monitor>> monitors;
  // SIGINT and SIGTERM arrive as `QuitRequested` instead of ending the
  // process.
  bool quit_on_signals = false;
  void build(ecs::App& app) override;
  std::string name() const override { return "window::SdlWindowPlugin"; }
};

// The window system's id of a window's SDL window (the X11 window), once created.
std::optional<std::uint64_t> native_id(ecs::World& world, ecs::Entity window);

void pump_sdl_events(ecs::World& world);

// Puts a key event, and the text it types, on SDL's own queue, where the
// next poll translates it as it does the window system's keys: injected
// keys then reach every reader in the frame and order a real key would.
// `held` is the modifier state the event carries. False (nothing posted)
// when the window has no SDL window.
bool post_key(ecs::World& world, const KeyboardInput& key, KeyModifiers held);
// Text that arrives without a key, as an input method's commit does.
bool post_text(ecs::World& world, ecs::Entity window, std::string_view text);

// The title the window system shows for a window's SDL window; none before
// it is created.
std::optional<std::string> native_title(ecs::World& world, ecs::Entity window);
// Whether the window system reports the window in full screen.
std::optional<bool> native_fullscreen(ecs::World& world, ecs::Entity window);

}  // namespace window
