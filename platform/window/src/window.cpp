/*
 * Window logic that works on the ECS world alone: it finds the window a reference means, computes
 * positions on monitors and tells cameras how large their targets are. Closing spans two frames. A
 * close request marks the window in Update, First of the next frame despawns it and announces
 * that, and Last of that same frame decides whether the app should exit. `WindowPlugin::build`
 * registers these systems and the state they share.
 */
#include "window/window.hpp"

#include <array>

#include "screenshot_render.hpp"
#include "window/input.hpp"
#include "window/requests.hpp"

namespace window {

// A primary reference ignores `ref.entity` and searches for the marked window; any other must name
// a live entity that still has a `Window`, since a reference can outlive its window.
std::optional<ecs::Entity> resolve(ecs::World& world, const WindowRef& ref) {
  if (!ref.primary) {
    if (world.is_alive(ref.entity) && world.has<Window>(ref.entity)) return ref.entity;
    return std::nullopt;
  }
  std::optional<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Window>, ecs::With<PrimaryWindow>>()) {
    if (found) return std::nullopt;  // two primary windows mean none
    found = e;
  }
  return found;
}

void update_camera_targets(ecs::World& world) {
  // Results are gathered first and written after the loop, so no component is inserted while the
  // query is being iterated.
  std::vector<std::pair<ecs::Entity, CameraTargetInfo>> infos;
  for (auto [e, camera] : world.query<ecs::Entity, const Camera>()) {
    // Stays at its defaults when the window does not resolve or the texture has no `impl`; it is
    // still written below, so a camera does not keep the size of a target that is gone.
    CameraTargetInfo info;
    if (const auto* ref = std::get_if<WindowRef>(&camera.target.value)) {
      if (const auto w = resolve(world, *ref)) {
        const Window& win = *world.get<Window>(*w);
        info.physical_width = win.resolution.physical_width;
        info.physical_height = win.resolution.physical_height;
        info.scale_factor = win.resolution.scale();
        info.window = *w;
      }
    } else {
      const auto& t = std::get<TextureTarget>(camera.target.value);
      if (t.texture.impl) {
        info.physical_width = t.texture.width();
        info.physical_height = t.texture.height();
        // A zero or negative scale counts as 1.
        info.scale_factor = t.scale_factor > 0 ? t.scale_factor : 1.0f;
        info.texture = t.texture;
      }
    }
    infos.emplace_back(e, std::move(info));
  }
  for (auto& [e, info] : infos) {
    if (auto current = world.get_mut<CameraTargetInfo>(e)) {
      current->set_if_neq(std::move(info));
    } else {
      world.insert(e, std::move(info));
    }
  }
}

// Gives the window's upper left corner in desktop coordinates, or nullopt to leave the choice to
// the window system.
std::optional<std::pair<std::int32_t, std::int32_t>> place(const WindowPosition& position,
                                                           const std::vector<Monitor>& monitors,
                                                           std::uint32_t width, std::uint32_t height) {
  switch (position.kind) {
    case WindowPosition::Kind::Automatic: return std::nullopt;
    case WindowPosition::Kind::At: return std::pair{position.x, position.y};
    case WindowPosition::Kind::Centered: break;
  }
  // Also covers an empty monitor list, where even index 0 is out of range.
  if (position.monitor >= monitors.size()) return std::nullopt;
  const Monitor& m = monitors[position.monitor];
  const auto offset = [](std::uint32_t room, std::uint32_t size) {
    // The sizes are unsigned, so they are compared before subtracting: a 1100 high window on a
    // 1024 high monitor would otherwise wrap to a huge offset. It gets 0 and starts at the
    // monitor's edge.
    return room > size ? static_cast<std::int32_t>((room - size) / 2) : 0;
  };
  // Monitor origins can be negative: with y -200, height 1024 and a 720 high window, the result is
  // -200 + 152 = -48.
  return std::pair{m.x + offset(m.width, width), m.y + offset(m.height, height)};
}

std::optional<SystemCursor> cursor_for_css_name(std::string_view name) {
  using C = SystemCursor;
  // Every CSS cursor name, with the nearest shape where X has no such cursor.
  static constexpr std::array<std::pair<std::string_view, C>, 36> table{{
      {"default", C::Default}, {"auto", C::Default}, {"none", C::Hidden}, {"context-menu", C::Default},
      {"help", C::Default}, {"pointer", C::Pointer}, {"progress", C::Progress}, {"wait", C::Wait},
      {"cell", C::Crosshair}, {"crosshair", C::Crosshair}, {"text", C::Text}, {"vertical-text", C::Text},
      {"alias", C::Default}, {"copy", C::Default}, {"move", C::Move}, {"no-drop", C::NotAllowed},
      {"not-allowed", C::NotAllowed}, {"grab", C::Grab}, {"grabbing", C::Grabbing}, {"all-scroll", C::Move},
      {"col-resize", C::EwResize}, {"row-resize", C::NsResize}, {"n-resize", C::NsResize}, {"e-resize", C::EwResize},
      {"s-resize", C::NsResize}, {"w-resize", C::EwResize}, {"ne-resize", C::NeswResize}, {"nw-resize", C::NwseResize},
      {"se-resize", C::NwseResize}, {"sw-resize", C::NeswResize}, {"ew-resize", C::EwResize}, {"ns-resize", C::NsResize},
      {"nesw-resize", C::NeswResize}, {"nwse-resize", C::NwseResize}, {"zoom-in", C::Crosshair}, {"zoom-out", C::Crosshair},
  }};
  // A linear search with an exact, case-sensitive match; an unknown name gives nullopt, so the
  // caller can tell it from "default".
  for (const auto& [css, cursor] : table)
    if (css == name) return cursor;
  return std::nullopt;
}

namespace {

// Kept as a resource so the read position lasts between frames and a request is not handled twice.
struct Cursor {
  static constexpr const char* ecs_type_name = "window::CloseRequestCursor";
  ecs::MessageCursor<WindowCloseRequested> cursor;
};

void close_requested_windows(ecs::World& world) {
  auto& cursor = world.init_resource<Cursor>();
  std::vector<ecs::Entity> close;
  if (auto* q = world.messages<WindowCloseRequested>())
    cursor.cursor.read(*q, [&](const WindowCloseRequested& r) { close.push_back(r.window); });
  // The window may have gone since the request was written. Two requests for one window just set
  // the same marker again.
  for (ecs::Entity e : close)
    if (world.is_alive(e) && world.has<Window>(e)) world.insert(e, WindowClosing{});
}

// The native windows of closing windows went at the end of the last frame.
void despawn_closed_windows(ecs::World& world) {
  // Collected before despawning, which would change the entities under the running query.
  std::vector<ecs::Entity> gone;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Window>, ecs::With<WindowClosing>>()) gone.push_back(e);
  for (ecs::Entity e : gone) {
    world.despawn(e);
    // The entity is already despawned when this is read, so readers can use it as a key but not
    // look up its components.
    world.write_message(WindowClosed{e});
  }
}

// The `had_` flags record that a window, or a primary one, was seen at some time. Without them an
// app that has yet to open a window would exit in its first frame.
struct ExitState {
  static constexpr const char* ecs_type_name = "window::ExitState";
  WindowPlugin::ExitCondition condition = WindowPlugin::ExitCondition::OnAllClosed;
  bool had_window = false, had_primary = false;
};

void exit_on_closed(ecs::World& world) {
  auto* s = world.get_resource<ExitState>();
  if (!s || s->condition == WindowPlugin::ExitCondition::DontExit) return;
  bool any = false, primary = false;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Window>>()) {
    any = true;
    primary = primary || world.has<PrimaryWindow>(e);
  }
  // With OnAllClosed, no window yet gives false && true, so the app runs on; once a window has
  // been seen and none is left, it is true && true and the app exits.
  const bool exit = s->condition == WindowPlugin::ExitCondition::OnAllClosed ? s->had_window && !any
                                                                              : s->had_primary && !primary;
  s->had_window = s->had_window || any;
  s->had_primary = s->had_primary || primary;
  if (exit) world.write_message(ecs::AppExit::success());
}

}  // namespace

void WindowPlugin::build(ecs::App& app) {
  // The application may have added the input plugin itself, so it is added here only if absent.
  if (!app.is_plugin_added<InputPlugin>()) app.add_plugins(InputPlugin{});
  app.init_resource<ClearColor>();
  app.add_message<WindowRequest>();
  app.insert_resource(ExitState{exit_condition});
  app.add_systems(ecs::First, "window::despawn_closed_windows", despawn_closed_windows);
  // Without this system a close request marks nothing here, and closing is left to the
  // application.
  if (close_when_requested)
    app.add_systems(ecs::Update, "window::close_requested_windows", close_requested_windows);
  app.add_systems(ecs::Last, "window::exit_on_closed", exit_on_closed);
  // Spawned during build, so plugins added after this one already find the primary window.
  if (primary_window) app.world().spawn(*primary_window, PrimaryWindow{});
  app.add_systems(ecs::PostUpdate,
                  ecs::system("window::update_camera_targets", update_camera_targets).in_set(CameraSystems::targets()));
  ecs::extract_resource<ClearColor>(app);
  detail::add_screenshots(app);
}

}  // namespace window
