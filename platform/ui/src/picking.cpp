#include "ui/picking.hpp"

#include <algorithm>
#include <unordered_set>

#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace ui {

PointerId PointerId::custom(const std::array<std::uint8_t, 16>& bytes) {
  PointerId p{Kind::Custom, 0, 0};
  for (int i = 0; i < 8; ++i) p.hi = (p.hi << 8) | bytes[static_cast<std::size_t>(i)];
  for (int i = 8; i < 16; ++i) p.lo = (p.lo << 8) | bytes[static_cast<std::size_t>(i)];
  return p;
}

std::array<std::uint8_t, 16> PointerId::bytes() const {
  std::array<std::uint8_t, 16> out{};
  for (int i = 0; i < 8; ++i) {
    out[static_cast<std::size_t>(7 - i)] = static_cast<std::uint8_t>(hi >> (8 * i));
    out[static_cast<std::size_t>(15 - i)] = static_cast<std::uint8_t>(lo >> (8 * i));
  }
  return out;
}

bool HoverMap::is_hovered(ecs::Entity e) const {
  for (const auto& [_, nodes] : hovered)
    if (std::find(nodes.begin(), nodes.end(), e) != nodes.end()) return true;
  return false;
}

PressedNodes::Record* PressedNodes::get(const PointerId& p, PointerButton b) {
  const auto it = records.find({p, b});
  return it == records.end() ? nullptr : &it->second;
}

bool PressedNodes::is_pressed(ecs::Entity e) const {
  for (const auto& [_, r] : records)
    if (std::find(r.nodes.begin(), r.nodes.end(), e) != r.nodes.end()) return true;
  return false;
}

std::vector<ecs::Entity> hit_test(ecs::World& world, const Location& at) {
  std::vector<ecs::Entity> hits;
  const auto* stack = world.get_resource<UiStack>();
  if (!stack) return hits;
  for (auto it = stack->entities.rbegin(); it != stack->entities.rend(); ++it) {
    const ecs::Entity e = *it;
    if (!world.is_alive(e)) continue;
    const auto* node = world.get<ComputedNode>(e);
    const auto* transform = world.get<UiGlobalTransform>(e);
    const auto* camera = world.get<ComputedUiTargetCamera>(e);
    if (!node || !transform || !camera || node->is_empty()) continue;
    if (const auto* v = world.get<InheritedVisibility>(e); v && !v->visible) continue;
    const auto* target = world.is_alive(camera->camera) ? world.get<window::CameraTargetInfo>(camera->camera) : nullptr;
    if (!target || target->window != at.target) continue;
    const Vec2 point = at.position * target->scale_factor;
    if (!node->contains_point(*transform, point)) continue;
    if (const auto* clip = world.get<CalculatedClip>(e); clip && !clip->contains(point)) continue;
    const Pickable pick = world.get<Pickable>(e) ? *world.get<Pickable>(e) : Pickable{};
    if (pick.is_hoverable) hits.push_back(e);
    if (pick.should_block_lower) return hits;
  }
  // Below every node lies the window itself.
  if (world.is_alive(at.target) && world.has<window::Window>(at.target)) hits.push_back(at.target);
  return hits;
}

namespace {

struct MouseState {
  static constexpr const char* ecs_type_name = "ui::MouseState";
  ecs::MessageCursor<window::WindowEvent> events;
  std::optional<Location> at;
};

struct PointerCursor {
  static constexpr const char* ecs_type_name = "ui::PointerInputCursor";
  ecs::MessageCursor<PointerInput> cursor;
  std::unordered_map<std::pair<PointerId, PointerButton>, std::pair<ecs::Entity, std::chrono::steady_clock::time_point>,
                     PressedNodes::KeyHash>
      last_click;
  std::unordered_map<std::pair<PointerId, PointerButton>, std::uint32_t, PressedNodes::KeyHash> click_count;
};

std::optional<PointerButton> pointer_button(window::MouseButton b) {
  switch (b) {
    case window::MouseButton::Left: return PointerButton::Primary;
    case window::MouseButton::Right: return PointerButton::Secondary;
    case window::MouseButton::Middle: return PointerButton::Middle;
    default: return std::nullopt;
  }
}

template <class E>
void fire(ecs::World& world, ecs::Entity target, const PointerId& id, const Location& at, E event) {
  if (!world.is_alive(target)) return;
  world.write_message(Pointer<E>{id, at, target, event});
  world.trigger_targets(Pointer<E>{id, at, target, std::move(event)}, target);
}

ecs::Entity pointer_entity(ecs::World& world, const PointerId& id) {
  for (auto [e, p] : world.query<ecs::Entity, const PointerId>())
    if (p == id) return e;
  return world.spawn(id, PointerLocation{});
}

}  // namespace

void mouse_pointer_input(ecs::World& world) {
  auto& state = world.init_resource<MouseState>();
  // The window-event queue keeps moves and button changes in their order.
  std::vector<PointerInput> out;
  auto* q = world.messages<window::WindowEvent>();
  if (!q) return;
  state.events.read(*q, [&](const window::WindowEvent& event) {
    if (const auto* m = std::get_if<window::CursorMoved>(&event.event)) {
      const Location at{m->window, {m->x, m->y}};
      const Vec2 delta = state.at && state.at->target == m->window ? at.position - state.at->position : Vec2{};
      state.at = at;
      out.push_back({PointerId::mouse(), at, PointerAction::move(delta)});
    } else if (const auto* left = std::get_if<window::CursorLeft>(&event.event)) {
      // Off the window: hover ends (a point no node of the window covers).
      // While a button is held the drag keeps the pointer where it was.
      if (!state.at || state.at->target != left->window) return;
      if (const auto* buttons = world.get_resource<window::MouseButtons>(); buttons && !buttons->get_pressed().empty())
        return;
      out.push_back({PointerId::mouse(), Location{left->window, {-1e9f, -1e9f}}, PointerAction::move({})});
      state.at.reset();
    } else if (const auto* b = std::get_if<window::MouseButtonInput>(&event.event)) {
      const auto button = pointer_button(b->button);
      if (!button) return;
      Location at{b->window, {}};
      if (state.at && state.at->target == b->window) {
        at = *state.at;
      } else if (const auto* w = world.get<window::Window>(b->window)) {
        // No move seen yet: where the window says the cursor is.
        if (const auto c = w->logical_cursor_position()) at.position = {c->first, c->second};
      }
      out.push_back({PointerId::mouse(), at,
                     b->state == window::ButtonState::Pressed ? PointerAction::press(*button)
                                                              : PointerAction::release(*button)});
    }
  });
  for (auto& p : out) world.write_message(std::move(p));
}

void pointer_events(ecs::World& world) {
  auto& cursor = world.init_resource<PointerCursor>();
  auto* q = world.messages<PointerInput>();
  if (!q) return;
  std::vector<PointerInput> inputs;
  cursor.cursor.read(*q, [&](const PointerInput& p) { inputs.push_back(p); });
  const auto* settings = world.get_resource<PickingSettings>();
  if (settings && !settings->is_enabled) return;
  const auto interval = settings ? settings->multi_click_interval : PickingSettings{}.multi_click_interval;
  for (const PointerInput& in : inputs) {
    const PointerId id = in.pointer_id;
    const Location at = in.location;
    const ecs::Entity pe = pointer_entity(world, id);
    if (auto loc = world.get_mut<PointerLocation>(pe)) (*loc)->location = at;

    auto& hover = world.init_resource<HoverMap>();
    const std::vector<ecs::Entity> before = hover.hovered[id];
    std::vector<ecs::Entity> now =
        in.action.kind == PointerAction::Kind::Cancel ? std::vector<ecs::Entity>{} : hit_test(world, at);
    world.init_resource<HoverMap>().hovered[id] = now;
    auto contains = [](const std::vector<ecs::Entity>& v, ecs::Entity e) {
      return std::find(v.begin(), v.end(), e) != v.end();
    };

    // Drags of this pointer, by button, for enter and leave.
    auto drags = [&] {
      std::vector<std::pair<PointerButton, PressedNodes::Record*>> out;
      auto& pressed = world.init_resource<PressedNodes>();
      for (auto& [key, record] : pressed.records)
        if (key.first == id && record.dragging) out.emplace_back(key.second, &record);
      return out;
    };
    for (ecs::Entity e : before) {
      if (contains(now, e)) continue;
      for (auto [button, record] : drags())
        if (contains(record->drag_over, e)) {
          for (ecs::Entity d : std::vector<ecs::Entity>(record->nodes)) fire(world, e, id, at, DragLeave{button, d});
          std::erase(record->drag_over, e);
        }
      fire(world, e, id, at, Out{});
    }
    for (ecs::Entity e : now)
      if (!contains(before, e)) fire(world, e, id, at, Over{});

    switch (in.action.kind) {
      case PointerAction::Kind::Move: {
        for (ecs::Entity e : now) fire(world, e, id, at, Move{in.action.delta});
        std::vector<std::pair<PointerId, PointerButton>> keys;
        for (auto& [key, record] : world.init_resource<PressedNodes>().records)
          if (key.first == id) keys.push_back(key);
        for (const auto& key : keys) {
          auto* record = world.init_resource<PressedNodes>().get(key.first, key.second);
          if (!record || record->nodes.empty()) continue;
          const std::vector<ecs::Entity> dragged = record->nodes;
          const Vec2 distance = at.position - record->at.position;
          if (!record->dragging) {
            if (in.action.delta == Vec2{} && distance == Vec2{}) continue;
            record->dragging = true;
            for (ecs::Entity d : dragged) fire(world, d, id, at, DragStart{key.second});
          }
          for (ecs::Entity d : dragged) fire(world, d, id, at, Drag{key.second, distance, in.action.delta});
          for (ecs::Entity e : now) {
            if (contains(dragged, e)) continue;
            record = world.init_resource<PressedNodes>().get(key.first, key.second);
            if (!record) break;
            if (!contains(record->drag_over, e)) {
              record->drag_over.push_back(e);
              for (ecs::Entity d : dragged) fire(world, e, id, at, DragEnter{key.second, d});
            }
            for (ecs::Entity d : dragged) fire(world, e, id, at, DragOver{key.second, d});
          }
        }
        break;
      }
      case PointerAction::Kind::Press: {
        const PointerButton b = in.action.button;
        PressedNodes::Record record;
        record.nodes = now;
        record.at = at;
        record.when = std::chrono::steady_clock::now();
        world.init_resource<PressedNodes>().records[{id, b}] = record;
        for (ecs::Entity e : now) fire(world, e, id, at, Press{b});
        if (b == PointerButton::Primary && !now.empty() && world.contains_resource<InputFocus>())
          acquire_focus_on_press(world, now.front(), at.target);
        break;
      }
      case PointerAction::Kind::Release: {
        const PointerButton b = in.action.button;
        for (ecs::Entity e : now) fire(world, e, id, at, Release{b});
        auto* found = world.init_resource<PressedNodes>().get(id, b);
        if (!found) break;
        const PressedNodes::Record record = *found;
        world.init_resource<PressedNodes>().clear(id, b);
        const auto t = std::chrono::steady_clock::now();
        for (ecs::Entity e : record.nodes) {
          if (!contains(now, e)) continue;
          auto& last = cursor.last_click[{id, b}];
          auto& count = cursor.click_count[{id, b}];
          count = last.first == e && count > 0 && t - last.second <= interval ? count + 1 : 1;
          last = {e, t};
          fire(world, e, id, at, Click{b, count, std::chrono::duration_cast<std::chrono::nanoseconds>(t - record.when)});
          break;  // one click per release: the topmost pressed node (it bubbles)
        }
        if (record.dragging) {
          for (ecs::Entity e : now)
            if (!contains(record.nodes, e))
              for (ecs::Entity d : record.nodes) fire(world, e, id, at, DragDrop{b, d});
          for (ecs::Entity d : record.nodes) fire(world, d, id, at, DragEnd{b, at.position - record.at.position});
          for (ecs::Entity e : record.drag_over)
            for (ecs::Entity d : record.nodes) fire(world, e, id, at, DragLeave{b, d});
        }
        break;
      }
      case PointerAction::Kind::Cancel: {
        auto& pressed = world.init_resource<PressedNodes>();
        std::erase_if(pressed.records, [&](const auto& kv) { return kv.first.first == id; });
        break;
      }
    }
  }
}

void update_interactions(ecs::World& world) {
  const auto* hover = world.get_resource<HoverMap>();
  const auto* pressed = world.get_resource<PressedNodes>();
  std::unordered_set<ecs::Entity, ecs::EntityHash> hovered, hovered_or_below;
  if (hover)
    for (const auto& [_, nodes] : hover->hovered)
      for (ecs::Entity e : nodes) {
        hovered.insert(e);
        for (std::optional<ecs::Entity> up = e; up && world.is_alive(*up); up = world.parent(*up))
          if (!hovered_or_below.insert(*up).second) break;
      }
  std::vector<std::pair<ecs::Entity, Interaction>> changes;
  for (auto [e, i] : world.query<ecs::Entity, const Interaction>()) {
    Interaction want{pressed && pressed->is_pressed(e) ? Interaction::State::Pressed
                     : hovered.contains(e)             ? Interaction::State::Hovered
                                                       : Interaction::State::None};
    if (!(want == i)) changes.emplace_back(e, want);
  }
  for (auto& [e, i] : changes) world.get_mut<Interaction>(e)->get() = i;
  std::vector<std::pair<ecs::Entity, bool>> flags;
  for (auto [e, h] : world.query<ecs::Entity, const Hovered>())
    if (h.value != hovered_or_below.contains(e)) flags.emplace_back(e, !h.value);
  for (auto& [e, v] : flags) world.get_mut<Hovered>(e)->get().value = v;
}

void PickingPlugin::build(ecs::App& app) {
  app.add_message<PointerInput>();
  app.add_message<Pointer<Over>>();
  app.add_message<Pointer<Out>>();
  app.add_message<Pointer<Move>>();
  app.add_message<Pointer<Press>>();
  app.add_message<Pointer<Release>>();
  app.add_message<Pointer<Click>>();
  app.add_message<Pointer<DragStart>>();
  app.add_message<Pointer<Drag>>();
  app.add_message<Pointer<DragEnd>>();
  app.add_message<Pointer<DragEnter>>();
  app.add_message<Pointer<DragOver>>();
  app.add_message<Pointer<DragLeave>>();
  app.add_message<Pointer<DragDrop>>();
  app.init_resource<PickingSettings>();
  app.init_resource<HoverMap>();
  app.init_resource<PressedNodes>();
  app.world().spawn(PointerId::mouse(), PointerLocation{});
  app.configure_sets(ecs::PreUpdate, ecs::SetConfigs({PickingSystems::input(), PickingSystems::last()})
                                         .chain()
                                         .after(window::InputSystems::update()));
  app.add_systems(ecs::PreUpdate, ecs::chain(ecs::system("ui::mouse_pointer_input", mouse_pointer_input),
                                             ecs::system("ui::pointer_events", pointer_events))
                                      .in_set(PickingSystems::input()));
  app.add_systems(ecs::PreUpdate, ecs::system("ui::update_interactions", update_interactions).in_set(PickingSystems::last()));
}

}  // namespace ui
