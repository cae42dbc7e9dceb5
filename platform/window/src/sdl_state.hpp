// The SDL side of windows, shared by the window, event and loop code.
// Main thread only: SDL's windows belong to the thread that made them.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "gpu/surface.hpp"
#include "window/input.hpp"
#include "window/requests.hpp"
#include "window/system_events.hpp"
#include "window/window.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

namespace window::detail {

class SdlSource final : public gpu::SurfaceSource {
 public:
  explicit SdlSource(SDL_Window* w) : window_(w) {}
  std::vector<std::string> required_instance_extensions() const override {
    unsigned count = 0;
    SDL_Vulkan_GetInstanceExtensions(window_, &count, nullptr);
    std::vector<const char*> names(count);
    SDL_Vulkan_GetInstanceExtensions(window_, &count, names.data());
    return {names.begin(), names.end()};
  }
  std::expected<std::uint64_t, std::string> create_vulkan_surface(void* instance) override {
    VkSurfaceKHR surface{};
    if (!SDL_Vulkan_CreateSurface(window_, static_cast<VkInstance>(instance), &surface))
      return std::unexpected(std::string(SDL_GetError()));
    std::uint64_t bits = 0;
    static_assert(sizeof surface == sizeof bits);
    std::memcpy(&bits, &surface, sizeof bits);
    return bits;
  }
  std::uint32_t width() const override {
    int w = 0, h = 0;
    SDL_Vulkan_GetDrawableSize(window_, &w, &h);
    return static_cast<std::uint32_t>(w);
  }
  std::uint32_t height() const override {
    int w = 0, h = 0;
    SDL_Vulkan_GetDrawableSize(window_, &w, &h);
    return static_cast<std::uint32_t>(h);
  }
  SDL_Window* window() const { return window_; }

 private:
  SDL_Window* window_;
};

struct Native {
  SDL_Window* sdl = nullptr;
  std::shared_ptr<SdlSource> source;
  Window applied;
  // The size to go back to on leaving full screen: without a window manager
  // nothing else restores it.
  int windowed_width = 0, windowed_height = 0;
  bool ime_reported = false, ime_reported_once = false;
  ~Native() = default;
};

struct SdlWindows {
  static constexpr const char* ecs_type_name = "window::SdlWindows";
  std::unordered_map<ecs::Entity, std::shared_ptr<Native>, ecs::EntityHash> windows;
  bool text_input = false;
  // A key press waits for the text it typed (the SDL_TEXTINPUT after it).
  std::optional<KeyboardInput> pending_key;
  KeyModifiers pending_modifiers;
  bool composing = false;
  Uint32 wake_event = 0;  // SDL user event type of the loop's wake-up
  std::unordered_map<int, SDL_Cursor*> cursors;  // by SystemCursor
  int shown_cursor = -1;
  std::optional<ImeArea> ime_area;
  // The monitor list was given by the application and is not read again.
  bool fixed_monitors = false;
  ecs::MessageCursor<WindowRequest> requests;
  ~SdlWindows();
  std::optional<ecs::Entity> entity_of(Uint32 window_id) const;
};

// SDL's displays in its order, each by its bounds.
std::vector<Monitor> read_monitors();
// Reads the displays again into `Monitors` unless the list is fixed.
void refresh_monitors(ecs::World& world, const SdlWindows& native);

// A physical size held within the window's limits.
std::pair<std::uint32_t, std::uint32_t> within_limits(const Window& d, std::uint32_t w, std::uint32_t h);

// Translates one SDL event into messages and window state; tells what kind
// of event it was for the loop's waking (none for events nobody waits for).
struct Translated {
  bool window = false, user = false;
  std::optional<bool> focused;
};
Translated translate(ecs::World& world, SdlWindows& native, const SDL_Event& event);
// Writes a key press still waiting for its text.
void flush_pending_key(ecs::World& world, SdlWindows& native);
// Keeps the shown cursor and the input method's caret area in line (Last).
void sync_cursor_and_ime(ecs::World& world, SdlWindows& native);
// Carries out the frame's `WindowRequest`s in order on the windows that
// have an SDL window (Last, once the windows exist).
void carry_out_requests(ecs::World& world, SdlWindows& native);
// Starts the window manager's interactive move of the window by the
// pointer; false when the window system is not X11 or the message could
// not be sent.
bool start_drag_move(SDL_Window* window);
// Sets the app's runner to the SDL event loop.
void install_runner(ecs::App& app);


}  // namespace window::detail
