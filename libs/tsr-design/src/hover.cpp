/*
 * Drives hover feedback in a UI: the window's cursor shape, nodes shown while another entity is
 * hovered, eased slides and rotations, and recoloured icon pieces. Reveals and tints compare
 * component ticks with the world's last change tick and pass over entities whose inputs did not
 * change. Both animations advance a progress value towards 1, map it through one easing curve and
 * ask for a redraw while something moves.
 */
#include "tsr_design/hover.hpp"

#include <algorithm>
#include <cmath>

#include "tsr_design/motion.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tsr_design::tooltip {

namespace {

bool changed_since(const ecs::ComponentTicks* ticks, ecs::Tick last) { return ticks && ticks->changed > last; }

template <class C>
bool changed(ecs::World& world, ecs::Entity e) {
  return changed_since(world.component_ticks<C>(e), world.last_change_tick());
}

template <class C>
bool flag(ecs::World& world, ecs::Entity e) {
  const C* c = world.get<C>(e);
  return c && c->value;
}

float delta_seconds(ecs::World& world) {
  const ecs::Time* time = world.get_resource<ecs::Time>();
  return time ? static_cast<float>(time->delta_secs()) : 0.0f;
}

float step(ecs::World& world, float dt) {
  const motion::Motion* m = world.get_resource<motion::Motion>();
  return m ? m->step(dt, kMotionSeconds) : motion::Motion{}.step(dt, kMotionSeconds);
}

}  // namespace

// Holding a known name again swaps its shape but keeps its place; a new name goes to the back, the
// place whose shape hover_cursor shows.
void CursorOverride::hold(std::string_view name, std::string cursor) {
  for (auto& [n, c] : holds)
    if (n == name) {
      c = std::move(cursor);
      return;
    }
  holds.emplace_back(std::string(name), std::move(cursor));
}

void CursorOverride::release(std::string_view name) {
  std::erase_if(holds, [&](const auto& h) { return h.first == name; });
}

// A target within 0.01 of the current one is ignored, so repeated calls do not restart a running
// slide. Otherwise t = 0 makes animate_slides pick it up.
void SlideTo::go(float target, float current) {
  if (!(std::abs(to - target) > 0.01f)) return;
  to = target;
  from = current;
  t = 0;
}

// Bisects for the curve parameter whose x equals progress, then returns y there. This needs x to
// rise with the parameter, which holds for x1 and x2 within 0 to 1; 24 halvings narrow it to about
// 6e-8.
float cubic_bezier(float x1, float y1, float x2, float y2, float progress) {
  const float p = std::clamp(progress, 0.0f, 1.0f);
  const auto bezier = [](float a, float b, float m) {
    const float n = 1 - m;
    return 3 * a * m * n * n + 3 * b * m * m * n + m * m * m;
  };
  float lo = 0, hi = 1;
  for (int i = 0; i < 24; ++i) {
    const float m = (lo + hi) / 2;
    if (bezier(x1, x2, m) < p)
      lo = m;
    else
      hi = m;
  }
  return bezier(y1, y2, (lo + hi) / 2);
}

// Fast start, long settle: progress 0.5 solves to a parameter near 0.724 and returns about 0.95.
float ease_flow(float progress) { return cubic_bezier(0.2f, 0.8f, 0.2f, 1.0f, progress); }

ecs::Entity spawn_tinted_icon(ecs::World& world, ecs::Entity parent, icons::Icon icon, const IconTint& tint, float size) {
  const ecs::Entity root = icons::spawn_icon(world, parent, icon, tint.normal, size);
  std::vector<ecs::Entity> stack(world.children(root).begin(), world.children(root).end());
  // Walks all descendants because a clipping piece has children of its own; the root carries no
  // colour and gets no tint.
  while (!stack.empty()) {
    const ecs::Entity e = stack.back();
    stack.pop_back();
    world.insert(e, tint);
    for (ecs::Entity c : world.children(e)) stack.push_back(c);
  }
  return root;
}

// The last hold beats hovering; otherwise the first hovered entity the query yields decides.
// Losing the shape writes "default".
void hover_cursor(ecs::World& world, ecs::Local<std::optional<std::optional<std::string>>> shown) {
  std::optional<std::string> want;
  if (const auto* o = world.get_resource<CursorOverride>(); o && !o->holds.empty()) {
    want = o->holds.back().second;
  } else {
    for (auto [cursor, hovered] : world.query<const HoverCursor, const ui::Hovered>())
      if (hovered.value) {
        want = cursor.cursor;
        break;
      }
  }
  // Initially nothing is remembered, which counts as "no shape".
  const std::optional<std::string> last = shown->has_value() ? **shown : std::nullopt;
  if (want == last) return;
  *shown = want;
  std::vector<ecs::Entity> primaries;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primaries.push_back(e);
  if (primaries.size() != 1) return;
  world.insert(primaries[0], window::CursorIcon{want.value_or("default")});
}

void reveal_on_hover(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, ui::Display>> out;
  for (auto [e, reveal, node] : world.query<ecs::Entity, ecs::Ref<RevealOnHover>, const ui::Node>()) {
    const ui::Hovered* h = world.get<ui::Hovered>(reveal->watched);
    if (!world.is_alive(reveal->watched) || !h) continue;
    if (!reveal.is_changed() && !changed<ui::Hovered>(world, reveal->watched)) continue;
    const ui::Display want = h->value ? ui::Display::Flex : ui::Display::None;
    if (node.display != want) out.emplace_back(e, want);
  }
  // Applied after the query so that nodes are not modified while it is being iterated.
  for (auto [e, display] : out)
    if (auto n = world.get_mut<ui::Node>(e)) n->get().display = display;
}

void animate_slides(ecs::World& world) {
  const float s = step(world, delta_seconds(world));
  bool moved = false;
  for (auto [slide, node] : world.query<SlideTo, ui::Node>()) {
    if (slide.read().t < 1) {
      SlideTo& sl = slide.get();
      // Capping at 1 ends the run and sends later passes to the resting branch. From 0 to 100, t =
      // 0.5 puts the node near 95.
      sl.t = std::min(sl.t + s, 1.0f);
      node->left = ui::Val::px(sl.from + (sl.to - sl.from) * ease_flow(sl.t));
      moved = true;
    } else if (node.read().left != ui::Val::px(slide.read().to)) {
      // At rest the node follows later changes of the target without animating.
      node->left = ui::Val::px(slide.read().to);
    }
  }
  if (moved) world.write_message(ecs::RequestRedraw{});
}

// Angles are degrees, converted to radians on writing, and blend as plain numbers: 350 to 10 turns
// back through 340 degrees.
void animate_rotations(ecs::World& world) {
  const float s = step(world, delta_seconds(world));
  bool moved = false;
  for (auto [rotate, transform] : world.query<RotateTo, ui::UiTransform>()) {
    if (!(rotate.read().t < 1)) continue;
    RotateTo& r = rotate.get();
    r.t = std::min(r.t + s, 1.0f);
    const float angle = r.from + (r.to - r.from) * ease_flow(r.t);
    transform->rotation = angle * 0.017453292f;
    moved = true;
  }
  if (moved) world.write_message(ecs::RequestRedraw{});
}

void apply_icon_tints(ecs::World& world) {
  const auto* theme_ticks = world.resource_ticks(ecs::type_id<tokens::Theme>());
  const bool all = changed_since(theme_ticks, world.last_change_tick());
  std::vector<std::pair<ecs::Entity, tokens::Tok>> out;
  for (auto [e, tint] : world.query<ecs::Entity, const IconTint>()) {
    const bool has_bg = world.has<tokens::Bg>(e), has_border = world.has<tokens::BorderTok>(e);
    if (!has_bg && !has_border) continue;
    const ecs::Entity src = tint.source;
    if (!world.is_alive(src)) continue;
    // A piece's own Bg and BorderTok count too, so a colour written from elsewhere is replaced by
    // the tint.
    if (!all && !changed<ui::Hovered>(world, src) && !changed<tokens::Selected>(world, src) &&
        !changed<tokens::Disabled>(world, src) && !changed<tokens::Bg>(world, e) &&
        !changed<tokens::BorderTok>(world, e) && !changed<IconTint>(world, e))
      continue;
    // Disabled wins, then selected, then hovered; a selected source without a selected colour can
    // still take the hover colour.
    tokens::Tok want = tint.normal;
    if (flag<tokens::Disabled>(world, src))
      want = tokens::Tok(17);
    else if (flag<tokens::Selected>(world, src) && tint.selected)
      want = *tint.selected;
    else if (flag<ui::Hovered>(world, src) && tint.hover)
      want = *tint.hover;
    out.emplace_back(e, want);
  }
  for (auto [e, want] : out) {
    // Writing only on a difference keeps this pass from marking its own colours as changed and
    // retriggering itself.
    if (auto bg = world.get_mut<tokens::Bg>(e)) bg->set_if_neq(tokens::Bg{want});
    if (auto border = world.get_mut<tokens::BorderTok>(e)) border->set_if_neq(tokens::BorderTok{want});
  }
}

}  // namespace tsr_design::tooltip
