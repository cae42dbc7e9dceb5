// Windows and cameras as the rest of the program sees them: a `Window`
// component describes one window (title, size, scale factor, limits, present
// mode, input method), `PrimaryWindow` marks the main one, and a `Camera`
// names what a view draws into: a window or a GPU texture. The window layer
// resolves every camera's target each frame into `CameraTargetInfo` (its
// physical size, scale factor and, for textures, the texture itself), which
// is all the UI layer reads of windows.
//
// Sizes: a window keeps its physical size in pixels; the logical size is
// the physical size divided by the scale factor, which is the override when
// one is set and the display's otherwise (1 on Linux).
//
// This header knows nothing of SDL; the real windows come from
// `window::SdlWindowPlugin` (window/sdl.hpp).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"

namespace window {

struct WindowResolution {
  std::uint32_t physical_width = 1280;
  std::uint32_t physical_height = 720;
  float scale_factor = 1.0f;  // the display's
  std::optional<float> scale_factor_override{};

  // A logical size at the display's scale factor of 1.
  static WindowResolution logical(float width, float height) {
    WindowResolution r;
    r.set(width, height);
    return r;
  }
  float scale() const { return scale_factor_override.value_or(scale_factor); }
  float width() const { return static_cast<float>(physical_width) / scale(); }
  float height() const { return static_cast<float>(physical_height) / scale(); }
  // Sets the logical size; the physical size follows at the current scale.
  void set(float width, float height) {
    physical_width = static_cast<std::uint32_t>(std::lround(std::max(width * scale(), 1.0f)));
    physical_height = static_cast<std::uint32_t>(std::lround(std::max(height * scale(), 1.0f)));
  }
  void set_physical(std::uint32_t width, std::uint32_t height) {
    physical_width = std::max<std::uint32_t>(width, 1);
    physical_height = std::max<std::uint32_t>(height, 1);
  }
  // Keeps the logical size, so the physical size grows with the scale.
  void set_scale_factor_override(std::optional<float> value) {
    const float w = width(), h = height();
    scale_factor_override = value;
    set(w, h);
  }
  friend bool operator==(const WindowResolution&, const WindowResolution&) = default;
};

// Logical pixels; the window manager keeps the window within them.
struct WindowResizeConstraints {
  float min_width = 180.0f;
  float min_height = 120.0f;
  float max_width = std::numeric_limits<float>::infinity();
  float max_height = std::numeric_limits<float>::infinity();
  friend bool operator==(const WindowResizeConstraints&, const WindowResizeConstraints&) = default;
};

// The caret area an input method places its candidate box by, in logical
// px of the window.
struct ImeArea {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ImeArea&, const ImeArea&) = default;
};

// Borderless full screen covers the monitor the window is on.
enum class WindowMode : std::uint8_t { Windowed, BorderlessFullscreen };

// One display's area of the desktop, in physical px. As a component it
// names a display (presentation options name displays by entity); its
// monitor is the equal entry of `Monitors`.
struct Monitor {
  static constexpr const char* ecs_type_name = "window::Monitor";
  std::string name;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitors in the window system's order (index 0 is the primary
// display), kept by the window system; empty without one.
struct Monitors {
  static constexpr const char* ecs_type_name = "window::Monitors";
  std::vector<Monitor> list;
  friend bool operator==(const Monitors&, const Monitors&) = default;
};

// Where a window opens: where the window system puts it, centred on a
// monitor (by index), or at a point of the desktop (its top left corner,
// physical px).
struct WindowPosition {
  enum class Kind : std::uint8_t { Automatic, Centered, At };
  Kind kind = Kind::Automatic;
  std::size_t monitor = 0;
  std::int32_t x = 0, y = 0;
  static WindowPosition automatic() { return {}; }
  static WindowPosition centered(std::size_t monitor) { return {Kind::Centered, monitor, 0, 0}; }
  static WindowPosition at(std::int32_t x, std::int32_t y) { return {Kind::At, 0, x, y}; }
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// The top left corner of a window of that physical size; none when the
// window system places it (automatic, or a monitor that does not exist). A
// window larger than its monitor starts at the monitor's corner.
std::optional<std::pair<std::int32_t, std::int32_t>> place(const WindowPosition& position,
                                                           const std::vector<Monitor>& monitors,
                                                           std::uint32_t width, std::uint32_t height);

struct Window {
  static constexpr const char* ecs_type_name = "window::Window";
  std::string title = "App";
  WindowResolution resolution{};
  WindowResizeConstraints resize_constraints{};
  // Fifo (first in, first out, waiting for the display's refresh) unless asked otherwise.
  gpu::PresentMode present_mode = gpu::PresentMode::Fifo;
  // Text typed through the system's input method.
  bool ime_enabled = false;
  ImeArea ime_position{};
  bool resizable = true;
  bool visible = true;
  WindowMode mode = WindowMode::Windowed;
  // Applied when the window opens and whenever it changes.
  WindowPosition position{};
  // Kept by the window system: whether the window has the keyboard focus.
  // Setting it to true asks for the window to be raised and focused.
  bool focused = false;
  // Kept by the window system: the cursor in physical px, while it is
  // inside the window.
  std::optional<std::pair<float, float>> cursor_position{};
  std::optional<std::pair<float, float>> logical_cursor_position() const {
    if (!cursor_position) return std::nullopt;
    return std::pair{cursor_position->first / resolution.scale(), cursor_position->second / resolution.scale()};
  }
  friend bool operator==(const Window&, const Window&) = default;
};

// Marks the one window that "primary" targets mean.
struct PrimaryWindow {
  static constexpr const char* ecs_type_name = "window::PrimaryWindow";
};

// The shapes a window's cursor can take; "grab" and "grabbing" are drawn
// by us (the X cursor font has no open and closed hand).
enum class SystemCursor : std::uint8_t {
  Default, Pointer, Text, Crosshair, Wait, Progress, Move, NotAllowed, EwResize, NsResize, NwseResize,
  NeswResize, Grab, Grabbing, Hidden
};

// The cursor over a window, by CSS cursor name ("default", "pointer",
// "text", "grab", "col-resize", ...). An unknown name shows the default.
struct CursorIcon {
  static constexpr const char* ecs_type_name = "window::CursorIcon";
  std::string name = "default";
  friend bool operator==(const CursorIcon&, const CursorIcon&) = default;
};

// The shape for a CSS cursor name; none for names CSS does not have.
std::optional<SystemCursor> cursor_for_css_name(std::string_view name);

struct WindowRef {
  bool primary = true;
  ecs::Entity entity{};
  static WindowRef primary_window() { return {}; }
  static WindowRef of(ecs::Entity e) { return {false, e}; }
  friend bool operator==(const WindowRef&, const WindowRef&) = default;
};

// A texture a camera draws into; it needs render-attachment usage (and
// copy-source usage to be read back).
struct TextureTarget {
  gpu::Texture texture{};
  float scale_factor = 1.0f;
};

struct RenderTarget {
  std::variant<WindowRef, TextureTarget> value = WindowRef{};
  static RenderTarget window(WindowRef ref = {}) { return {ref}; }
  static RenderTarget texture(gpu::Texture texture, float scale_factor = 1.0f) {
    return {TextureTarget{std::move(texture), scale_factor}};
  }
};

// What a camera does with its target before drawing. Colours are sRGB
// components with alpha, as drawn.
struct ClearColorConfig {
  enum class Kind : std::uint8_t { Default, Custom, None };
  Kind kind = Kind::Default;
  gpu::Color color{};
  static ClearColorConfig custom(gpu::Color c) { return {Kind::Custom, c}; }
  static ClearColorConfig none() { return {Kind::None, {}}; }
};

// The clear colour of cameras that keep the default.
struct ClearColor {
  static constexpr const char* ecs_type_name = "window::ClearColor";
  gpu::Color color{43.0 / 255.0, 44.0 / 255.0, 47.0 / 255.0, 1.0};
};

// A camera's rectangle inside its target, in physical pixels from the top
// left, with its depth range. Clears still cover the whole target.
struct Viewport {
  std::uint32_t x = 0, y = 0;
  std::uint32_t width = 1, height = 1;
  float min_depth = 0.0f, max_depth = 1.0f;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct Camera {
  static constexpr const char* ecs_type_name = "window::Camera";
  RenderTarget target{};
  // Cameras sharing a target draw in ascending order; the first clears.
  std::int32_t order = 0;
  bool is_active = true;
  ClearColorConfig clear_color{};
  // Without one the camera fills its target.
  std::optional<Viewport> viewport{};
};

// The resolved target of a camera, written by the window layer every frame.
struct CameraTargetInfo {
  static constexpr const char* ecs_type_name = "window::CameraTargetInfo";
  std::uint32_t physical_width = 0;
  std::uint32_t physical_height = 0;
  float scale_factor = 1.0f;
  ecs::Entity window{};      // null for texture targets
  gpu::Texture texture{};    // texture targets only
  bool valid() const { return physical_width > 0 && physical_height > 0; }
  friend bool operator==(const CameraTargetInfo& a, const CameraTargetInfo& b) {
    return a.physical_width == b.physical_width && a.physical_height == b.physical_height &&
           a.scale_factor == b.scale_factor && a.window == b.window && a.texture.impl == b.texture.impl;
  }
};

struct CameraSystems {
  // Camera targets are resolved here, in PostUpdate.
  static ecs::SystemSet targets() { return "window::CameraSystems::Targets"; }
};

// The window entity a reference means, if it exists.
std::optional<ecs::Entity> resolve(ecs::World& world, const WindowRef& ref);

// Resolves every camera's target (exclusive system, PostUpdate).
void update_camera_targets(ecs::World& world);

// Window descriptions, the primary window and camera targets. It opens no
// window itself: add `SdlWindowPlugin` for real ones. Without a primary
// window description no window is spawned.
class WindowPlugin final : public ecs::Plugin {
 public:
  WindowPlugin() = default;
  explicit WindowPlugin(std::optional<Window> primary) : primary_window(std::move(primary)) {}
  // No primary window (cameras drawing into textures only).
  static WindowPlugin without_primary_window() { return WindowPlugin(std::nullopt); }
  std::optional<Window> primary_window = Window{};
  // A close request marks the window `WindowClosing` at once; without it
  // the application decides.
  bool close_when_requested = true;
  enum class ExitCondition : std::uint8_t { OnAllClosed, OnPrimaryClosed, DontExit };
  // When closing windows ends the application (with `AppExit` 0).
  ExitCondition exit_condition = ExitCondition::OnAllClosed;
  void build(ecs::App& app) override;
  std::string name() const override { return "window::WindowPlugin"; }
};

}  // namespace window
