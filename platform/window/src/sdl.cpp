#include "window/sdl.hpp"
#include "window/clipboard.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "sdl_state.hpp"
#include "window/render.hpp"
// Last: X11's macros (None, Status, ...) must not reach our headers.
#include <SDL2/SDL_syswm.h>

namespace window {

namespace {

using detail::Native;
using detail::SdlWindows;
using detail::SdlSource;

void apply_limits(SDL_Window* w, const Window& d) {
  const float s = d.resolution.scale();
  SDL_SetWindowMinimumSize(w, static_cast<int>(std::lround(d.resize_constraints.min_width * s)),
                           static_cast<int>(std::lround(d.resize_constraints.min_height * s)));
  auto max_side = [s](float v) { return std::isfinite(v) ? static_cast<int>(std::lround(v * s)) : 16384; };
  SDL_SetWindowMaximumSize(w, max_side(d.resize_constraints.max_width), max_side(d.resize_constraints.max_height));
}

// Where the window's position puts it on the known monitors.
std::optional<std::pair<int, int>> placement(ecs::World& world, const Window& d) {
  static const std::vector<Monitor> none;
  const auto* monitors = world.get_resource<Monitors>();
  const auto at = place(d.position, monitors ? monitors->list : none, d.resolution.physical_width,
                        d.resolution.physical_height);
  if (!at) return std::nullopt;
  return std::pair{static_cast<int>(at->first), static_cast<int>(at->second)};
}

// Creates missing SDL windows, applies changed descriptions, drops the
// windows of entities that went (Last).
void sync_windows(ecs::World& world) {
  auto* native = world.get_resource<SdlWindows>();
  if (!native) return;
  std::unordered_map<ecs::Entity, bool, ecs::EntityHash> alive;
  bool text_input = false;
  for (auto [e, held] : world.query<ecs::Entity, Window>()) {
    if (world.has<WindowClosing>(e)) continue;  // its native window goes now
    {
      const auto [w, h] = detail::within_limits(held.read(), held.read().resolution.physical_width,
                                        held.read().resolution.physical_height);
      if (w != held.read().resolution.physical_width || h != held.read().resolution.physical_height)
        held->resolution.set_physical(w, h);
    }
    const Window& desc = held.read();
    alive[e] = true;
    // Keys carry their text only while SDL's text input runs, so it runs
    // while any window is open; `ime_enabled` decides which windows hear of
    // compositions (Ime messages).
    text_input = true;
    auto& slot = native->windows[e];
    if (!slot) {
      Uint32 flags = SDL_WINDOW_VULKAN | (desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
      if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
      if (desc.mode == WindowMode::BorderlessFullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
      const auto at = placement(world, desc);
      SDL_Window* w = SDL_CreateWindow(desc.title.c_str(), at ? at->first : static_cast<int>(SDL_WINDOWPOS_UNDEFINED),
                                       at ? at->second : static_cast<int>(SDL_WINDOWPOS_UNDEFINED),
                                       static_cast<int>(desc.resolution.physical_width),
                                       static_cast<int>(desc.resolution.physical_height), flags);
      if (!w) {
        ecs::log::error(std::string("cannot open the window \"") + desc.title + "\": " + SDL_GetError());
        native->windows.erase(e);
        continue;
      }
      apply_limits(w, desc);
      slot = std::make_shared<Native>();
      slot->sdl = w;
      slot->source = std::make_shared<SdlSource>(w);
      slot->applied = desc;
      slot->windowed_width = static_cast<int>(desc.resolution.physical_width);
      slot->windowed_height = static_cast<int>(desc.resolution.physical_height);
      continue;
    }
    if (slot->applied == desc) continue;
    SDL_Window* w = slot->sdl;
    if (desc.title != slot->applied.title) SDL_SetWindowTitle(w, desc.title.c_str());
    if (!(desc.resize_constraints == slot->applied.resize_constraints) ||
        desc.resolution.scale() != slot->applied.resolution.scale())
      apply_limits(w, desc);
    if (desc.resolution.physical_width != slot->applied.resolution.physical_width ||
        desc.resolution.physical_height != slot->applied.resolution.physical_height)
      SDL_SetWindowSize(w, static_cast<int>(desc.resolution.physical_width),
                        static_cast<int>(desc.resolution.physical_height));
    if (!(desc.position == slot->applied.position))
      if (const auto at = placement(world, desc)) SDL_SetWindowPosition(w, at->first, at->second);
    if (desc.resizable != slot->applied.resizable) SDL_SetWindowResizable(w, desc.resizable ? SDL_TRUE : SDL_FALSE);
    if (desc.visible != slot->applied.visible) desc.visible ? SDL_ShowWindow(w) : SDL_HideWindow(w);
    if (desc.mode != slot->applied.mode) {
      const bool full = desc.mode == WindowMode::BorderlessFullscreen;
      if (full) SDL_GetWindowSize(w, &slot->windowed_width, &slot->windowed_height);
      if (SDL_SetWindowFullscreen(w, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        ecs::log::warn(std::string("cannot change the window's full-screen mode: ") + SDL_GetError());
      else if (!full && slot->windowed_width > 0)
        SDL_SetWindowSize(w, slot->windowed_width, slot->windowed_height);
    }
    // A focus request: raise the window and give it the keyboard.
    if (desc.focused && !slot->applied.focused) SDL_RaiseWindow(w);
    slot->applied = desc;
  }
  for (auto it = native->windows.begin(); it != native->windows.end();) {
    if (alive.contains(it->first)) {
      ++it;
      continue;
    }
    SDL_DestroyWindow(it->second->sdl);
    it = native->windows.erase(it);
  }
  // SDL has one text input for all windows; each window hears of its own
  // input method going on or off.
  for (auto [e, desc] : world.query<ecs::Entity, const Window>()) {
    auto it = native->windows.find(e);
    if (it == native->windows.end() || it->second->ime_reported == desc.ime_enabled) continue;
    const bool first = !it->second->ime_reported_once;
    it->second->ime_reported_once = true;
    it->second->ime_reported = desc.ime_enabled;
    if (first && !desc.ime_enabled) continue;
    write_window_event(world, Ime{e, desc.ime_enabled ? Ime::Event{Ime::Enabled{}} : Ime::Event{Ime::Disabled{}}});
  }
  if (text_input != native->text_input) {
    text_input ? SDL_StartTextInput() : SDL_StopTextInput();
    native->text_input = text_input;
  }
  detail::carry_out_requests(world, *native);
  detail::sync_cursor_and_ime(world, *native);
}

// Render world: what it needs of each window this frame.
struct ExtractedWindows {
  static constexpr const char* ecs_type_name = "window::ExtractedWindows";
  struct One {
    ecs::Entity entity;
    std::uint32_t width = 0, height = 0;
    gpu::PresentMode present_mode = gpu::PresentMode::Fifo;
    std::shared_ptr<gpu::SurfaceSource> source;
  };
  std::vector<One> windows;
  bool held = false;
};

void extract_windows(ecs::World& render) {
  auto* main = render.get_resource<ecs::MainWorld>();
  auto& out = render.init_resource<ExtractedWindows>();
  out.windows.clear();
  out.held = false;
  if (!main) return;
  if (const auto* hold = main->world->get_resource<HoldWindowFrames>()) out.held = hold->held;
  const auto* native = main->world->get_resource<SdlWindows>();
  if (!native) return;
  for (auto [e, desc] : main->world->query<ecs::Entity, const Window>()) {
    const auto it = native->windows.find(e);
    if (it == native->windows.end()) continue;
    out.windows.push_back({e, desc.resolution.physical_width, desc.resolution.physical_height, desc.present_mode,
                           it->second->source});
  }
}

struct Presented {
  gpu::Surface surface;
  std::uint32_t width = 0, height = 0;
  gpu::TextureFormat format = gpu::TextureFormat::Bgra8Unorm;
  gpu::Texture frame;
  bool configured = false;
  bool presented = false;  // a frame of this surface has reached the screen
};

struct Surfaces {
  static constexpr const char* ecs_type_name = "window::Surfaces";
  std::unordered_map<ecs::Entity, Presented, ecs::EntityHash> surfaces;
};

gpu::TextureFormat unorm_twin(gpu::TextureFormat f) {
  if (f == gpu::TextureFormat::Bgra8UnormSrgb) return gpu::TextureFormat::Bgra8Unorm;
  if (f == gpu::TextureFormat::Rgba8UnormSrgb) return gpu::TextureFormat::Rgba8Unorm;
  return f;
}

gpu::Result<void> prepare_one(const RenderDevice& rd, Presented& p, const ExtractedWindows::One& w) {
  if (!p.surface.impl) {
    auto surface = rd.instance.create_surface(w.source);
    if (!surface) return std::unexpected(surface.error());
    p.surface = *surface;
    const gpu::SurfaceCapabilities caps = p.surface.get_capabilities(rd.adapter);
    if (caps.formats.empty()) return std::unexpected(gpu::Error{gpu::ErrorType::Unsupported, "the window's surface offers no format"});
    p.format = caps.formats.front();
    for (const gpu::TextureFormat f : caps.formats)
      if (f == gpu::TextureFormat::Bgra8Unorm || f == gpu::TextureFormat::Rgba8Unorm) p.format = f;
    if (!(caps.usages & gpu::TextureUsage::CopyDst))
      return std::unexpected(gpu::Error{gpu::ErrorType::Unsupported, "the window's surface cannot be copied into"});
  }
  if (!p.configured || p.width != w.width || p.height != w.height) {
    gpu::SurfaceConfiguration config;
    config.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopyDst;
    config.format = p.format;
    config.width = w.width;
    config.height = w.height;
    config.present_mode = w.present_mode;
    if (auto ok = p.surface.configure(rd.device, config); !ok) return ok;
    gpu::TextureDescriptor d;
    d.label = "window frame";
    d.size = {w.width, w.height, 1};
    d.format = unorm_twin(p.format);
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc | gpu::TextureUsage::TextureBinding;
    auto frame = rd.device.create_texture(d);
    if (!frame) return std::unexpected(frame.error());
    // Until something draws into it, a new frame shows black, not old memory.
    auto view = frame->create_view();
    if (!view) return std::unexpected(view.error());
    gpu::CommandEncoder encoder = rd.device.create_command_encoder({"window frame clear"});
    encoder.begin_render_pass({"window frame clear", {{*view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 1}}}, {}}).end();
    auto commands = encoder.finish();
    if (!commands) return std::unexpected(commands.error());
    rd.queue.submit({*commands});
    p.frame = *frame;
    p.width = w.width;
    p.height = w.height;
    p.configured = true;
  } else if (auto c = p.surface.configuration(); c && c->present_mode != w.present_mode) {
    p.surface.set_present_mode(w.present_mode);
  }
  return {};
}

void prepare_windows(ecs::World& render) {
  const auto* rd = render.get_resource<RenderDevice>();
  const auto* extracted = render.get_resource<ExtractedWindows>();
  if (!rd || !extracted) return;
  auto& surfaces = render.init_resource<Surfaces>().surfaces;
  auto& window_frames = render.init_resource<WindowFrames>();
  window_frames.held = extracted->held;
  auto& frames = window_frames.frames;
  frames.clear();
  std::unordered_map<ecs::Entity, bool, ecs::EntityHash> live;
  for (const auto& w : extracted->windows) {
    live[w.entity] = true;
    Presented& p = surfaces[w.entity];
    if (auto ok = prepare_one(*rd, p, w); !ok) {
      ecs::log::error("window: " + ok.error().message);
      surfaces.erase(w.entity);
      continue;
    }
    frames[w.entity] = p.frame;
  }
  for (auto it = surfaces.begin(); it != surfaces.end();) it = live.contains(it->first) ? std::next(it) : surfaces.erase(it);
}

void present_windows(ecs::World& render) {
  const auto* rd = render.get_resource<RenderDevice>();
  auto* surfaces = render.get_resource<Surfaces>();
  if (!rd || !surfaces) return;
  if (const auto* frames = render.get_resource<WindowFrames>(); frames && frames->held) return;
  for (auto& [e, p] : surfaces->surfaces) {
    if (!p.frame.impl) continue;
    auto current = p.surface.get_current_texture();
    if (!current) {
      ecs::log::error("window: " + current.error().message);
      continue;
    }
    if (current->status != gpu::SurfaceStatus::Good && current->status != gpu::SurfaceStatus::Suboptimal) {
      p.configured = false;  // configured again next frame
      continue;
    }
    gpu::CommandEncoder encoder = rd->device.create_command_encoder({"window present"});
    const gpu::Extent3d size{std::min(p.frame.width(), current->texture.width()),
                             std::min(p.frame.height(), current->texture.height()), 1};
    encoder.copy_texture_to_texture({p.frame}, {current->texture}, size);
    auto commands = encoder.finish();
    if (!commands) {
      ecs::log::error("window: " + commands.error().message);
      continue;
    }
    rd->queue.submit({*commands});
    if (auto ok = p.surface.present(); !ok) {
      ecs::log::error("window: " + ok.error().message);
    } else if (!p.presented) {
      // Start-up benchmarks wait for this line.
      p.presented = true;
      ecs::log::debug("window: first frame presented");
    }
    if (current->status == gpu::SurfaceStatus::Suboptimal) p.configured = false;
  }
  (void)rd->device.poll();
}

struct SdlVideo {
  static constexpr const char* ecs_type_name = "window::SdlVideo";
  struct Guard {
    ~Guard() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  };
  std::shared_ptr<Guard> guard;
};

}  // namespace

namespace detail {

std::vector<Monitor> read_monitors() {
  std::vector<Monitor> out;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    Monitor m;
    if (const char* name = SDL_GetDisplayName(i)) m.name = name;
    m.x = r.x;
    m.y = r.y;
    m.width = static_cast<std::uint32_t>(std::max(r.w, 0));
    m.height = static_cast<std::uint32_t>(std::max(r.h, 0));
    out.push_back(std::move(m));
  }
  return out;
}

void refresh_monitors(ecs::World& world, const SdlWindows& native) {
  if (native.fixed_monitors) return;
  Monitors now{read_monitors()};
  if (auto held = world.resource_mut<Monitors>())
    held->set_if_neq(std::move(now));
  else
    world.insert_resource(std::move(now));
}

// A physical size held within the window's limits. Window managers keep
// to the size hints; without one (or against a client that ignores them)
// the window is sized back.
std::pair<std::uint32_t, std::uint32_t> within_limits(const Window& d, std::uint32_t w, std::uint32_t h) {
  const float s = d.resolution.scale();
  const auto& c = d.resize_constraints;
  auto side = [s](std::uint32_t v, float lo, float hi) {
    float out = static_cast<float>(v);
    if (std::isfinite(hi)) out = std::min(out, std::round(hi * s));
    out = std::max(out, std::round(lo * s));
    return static_cast<std::uint32_t>(std::max(out, 1.0f));
  };
  return {side(w, c.min_width, c.max_width), side(h, c.min_height, c.max_height)};
}

}  // namespace detail

void pump_sdl_events(ecs::World& world) {
  auto* native = world.get_resource<SdlWindows>();
  if (!native) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) (void)detail::translate(world, *native, event);
  detail::flush_pending_key(world, *native);
}

std::optional<std::uint64_t> native_id(ecs::World& world, ecs::Entity window) {
  auto* native = world.get_resource<SdlWindows>();
  if (!native) return std::nullopt;
  const auto it = native->windows.find(window);
  if (it == native->windows.end()) return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(it->second->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return static_cast<std::uint64_t>(info.info.x11.window);
}

std::optional<std::string> native_title(ecs::World& world, ecs::Entity window) {
  auto* native = world.get_resource<SdlWindows>();
  if (!native) return std::nullopt;
  const auto it = native->windows.find(window);
  if (it == native->windows.end() || !it->second->sdl) return std::nullopt;
  const char* title = SDL_GetWindowTitle(it->second->sdl);
  return std::string(title ? title : "");
}

std::optional<bool> native_fullscreen(ecs::World& world, ecs::Entity window) {
  auto* native = world.get_resource<SdlWindows>();
  if (!native) return std::nullopt;
  const auto it = native->windows.find(window);
  if (it == native->windows.end() || !it->second->sdl) return std::nullopt;
  return (SDL_GetWindowFlags(it->second->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlWindowPlugin::build(ecs::App& app) {
  // SIGINT and SIGTERM become a quit event only when asked; otherwise they
  // keep their ordinary meaning. Windows end by their close requests, so
  // closing the last one is no quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, quit_on_signals ? "0" : "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    ecs::log::error(std::string("no windows: ") + SDL_GetError());
    return;
  }
  app.insert_main_thread_resource(SdlVideo{std::make_shared<SdlVideo::Guard>()});
  app.insert_resource(Monitors{monitors ? *monitors : detail::read_monitors()});
  app.insert_main_thread_resource(Clipboard{});
  if (SDL_Vulkan_LoadLibrary(nullptr) != 0) {
    ecs::log::error(std::string("no Vulkan for windows: ") + SDL_GetError());
    return;
  }
  unsigned count = 0;
  SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr);
  std::vector<const char*> names(count);
  SDL_Vulkan_GetInstanceExtensions(nullptr, &count, names.data());
  gpu::InstanceDescriptor descriptor = gpu::InstanceDescriptor::from_env();
  descriptor.surface_extensions.assign(names.begin(), names.end());
  auto instance = gpu::Instance::create(descriptor);
  if (!instance) {
    ecs::log::error("no GPU for windows: " + instance.error().message);
    return;
  }
  auto adapter = instance->request_adapter({gpu::PowerPreference::HighPerformance, false, nullptr});
  if (!adapter) {
    ecs::log::error("no GPU for windows: " + adapter.error().message);
    return;
  }
  auto device = adapter->request_device({"windows"});
  if (!device) {
    ecs::log::error("no GPU for windows: " + device.error().message);
    return;
  }
  SdlWindows windows;
  windows.text_input = SDL_IsTextInputActive() == SDL_TRUE;  // SDL starts with text input on
  windows.fixed_monitors = monitors.has_value();
  app.insert_main_thread_resource(std::move(windows));
  install_render_device(app, RenderDevice{*instance, *adapter, *device, device->queue()});
  app.add_systems(ecs::First, ecs::chain(ecs::system("window::pump_sdl_events", pump_sdl_events),
                                         ecs::system("window::serve_clipboard", serve_clipboard)));
  detail::install_runner(app);
  app.add_systems(ecs::Last, "window::sync_windows", sync_windows);
  if (ecs::SubApp* render = ecs::render_app(app)) {
    render->add_systems(ecs::ExtractSchedule, ecs::system("window::extract_windows", extract_windows));
    render->add_systems(ecs::Render, ecs::system("window::prepare_windows", prepare_windows).in_set(ecs::RenderSet::prepare()));
    render->add_systems(ecs::Render,
                        ecs::system("window::present_windows", present_windows).in_set(RenderSystems::present()));
  }
}

}  // namespace window
