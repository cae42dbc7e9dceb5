/*
 * Lets resources that exist once in the world hold separate values per window. The active window's
 * values live in the world, and those of the others are boxed in the `kept` map of their
 * WindowState. On a switch, swap_values runs the leave hooks, exchanges each registered value,
 * then runs the enter hooks.
 */
#include "tessarine/windows/state.hpp"

namespace tessarine::windows::state {

std::vector<std::string_view> WindowScoped::names() const {
  std::vector<std::string_view> out;
  out.reserve(scoped.size());
  for (const Scoped& s : scoped) out.push_back(s.name);
  return out;
}

WindowScoped& registry(ecs::App& app) {
  WindowScoped& r = app.world().init_resource<WindowScoped>();
  // Callers change the registry through the returned reference, which change detection would not
  // see, so it is marked changed up front.
  if (auto m = app.world().resource_mut<WindowScoped>()) m->set_changed();
  return r;
}

void on_leave(ecs::App& app, Hook hook) { registry(app).leave_hooks.push_back(hook); }
void on_enter(ecs::App& app, Hook hook) { registry(app).enter_hooks.push_back(hook); }
void on_rest(ecs::App& app, Hook hook) { registry(app).rest_hooks.push_back(hook); }

void swap_values(ecs::World& world, const Switch& s) {
  if (s.previous_window && *s.previous_window == s.window) return;
  // Taken out of the world so that hooks and swaps can change the world freely while the registry
  // is being walked. It goes back at the very end; until then a lookup of WindowScoped finds
  // nothing.
  auto taken = world.remove_resource<WindowScoped>();
  if (!taken) return;
  WindowScoped& r = *taken;
  for (Hook h : r.leave_hooks) h(world);
  std::map<ecs::TypeId, Boxed> incoming;
  if (auto ws = world.get_mut<WindowState>(s.window)) incoming = std::exchange(ws->get().kept, {});
  std::map<ecs::TypeId, Boxed> outgoing;
  for (const Scoped& scoped : r.scoped) {
    std::optional<Boxed> held;
    if (auto it = incoming.find(scoped.type_id); it != incoming.end()) {
      held = std::move(it->second);
      incoming.erase(it);
    }
    // `held` is empty for a window with no kept value of this type, such as one never active
    // before.
    if (auto keep = scoped.swap(world, s, std::move(held))) outgoing.insert_or_assign(scoped.type_id, std::move(*keep));
  }
  if (s.previous_window && world.is_alive(*s.previous_window)) {
    if (auto ws = world.get_mut<WindowState>(*s.previous_window)) ws->get().kept = std::move(outgoing);
  }
  for (Hook h : r.enter_hooks) h(world);
  world.insert_resource(std::move(r));
}

void run_rest_hooks(ecs::World& world) {
  const auto* r = world.get_resource<WindowScoped>();
  if (!r) return;
  // Copied because a hook gets the whole world and could change the registry during the loop.
  const std::vector<Hook> hooks = r->rest_hooks;
  for (Hook h : hooks) h(world);
}

std::optional<std::string> describe(const ecs::World& world, ecs::Entity window) {
  const auto* r = world.get_resource<WindowScoped>();
  if (!r || !world.is_alive(window)) return std::nullopt;
  const auto* ws = world.get<WindowState>(window);
  if (!ws) return std::nullopt;
  if (ws->kept.empty()) return std::string("nothing yet (never active: a new window's state)");
  std::string out;
  // Walks the registry, not the map, so the text follows the order of registration.
  for (const Scoped& s : r->scoped) {
    if (!s.describe) continue;
    const auto it = ws->kept.find(s.type_id);
    if (it == ws->kept.end()) continue;
    if (auto text = s.describe(it->second)) {
      if (!out.empty()) out += " \u00b7 ";
      out += *text;
    }
  }
  return out;
}

}  // namespace tessarine::windows::state
