// Layout per root on the flexgrid tree, then read-back into ComputedNode and
// UiGlobalTransform; visibility, clips and the stack.
#include <algorithm>
#include <unordered_set>

#include "surface.hpp"
#include "ui/editable.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace ui {

using ecs::Entity;
using ecs::World;
using detail::Context;
using detail::UiSurface;

namespace {

bool is_node(World& w, Entity e) { return w.has<Node>(e); }

bool is_root(World& w, Entity e) {
  const auto p = w.parent(e);
  return !p || !is_node(w, *p);
}

std::vector<Entity> node_children(World& w, Entity e) {
  std::vector<Entity> out;
  for (Entity c : w.children(e))
    if (is_node(w, c)) out.push_back(c);
  return out;
}

std::vector<Entity> roots(World& w) {
  std::vector<Entity> out;
  for (ecs::Entity e : w.query<Entity, ecs::With<Node>>())
    if (is_root(w, e)) out.push_back(e);
  std::sort(out.begin(), out.end(), [](Entity a, Entity b) { return a.index < b.index; });
  return out;
}

bool changed_since(const ecs::ComponentTicks* t, ecs::Tick last) { return t && t->changed > last; }

template <class C>
void write(World& w, Entity e, C value) {
  if (auto m = w.get_mut<C>(e))
    m->set_if_neq(std::move(value));
  else
    w.insert(e, std::move(value));
}

struct Target {
  Entity camera{};
  Context context{};
  bool valid = false;
};

std::optional<Entity> default_camera(World& w) {
  // The marked camera, else the first camera on the primary window, else
  // the first camera at all (by order, then spawn order).
  std::optional<Entity> marked, primary, any;
  auto earlier = [&](std::optional<Entity> best, Entity e, std::int32_t order) {
    if (!best) return true;
    const std::int32_t o = w.get<window::Camera>(*best)->order;
    return order < o || (order == o && e.index < best->index);
  };
  for (auto [e, cam] : w.query<Entity, const window::Camera>()) {
    if (!cam.is_active) continue;
    if (w.has<IsDefaultUiCamera>(e) && (!marked || e.index < marked->index)) marked = e;
    const auto* ref = std::get_if<window::WindowRef>(&cam.target.value);
    if (ref && ref->primary && earlier(primary, e, cam.order)) primary = e;
    if (earlier(any, e, cam.order)) any = e;
  }
  return marked ? marked : primary ? primary : any;
}

Target target_of(World& w, Entity root, std::optional<Entity> fallback, float rem) {
  Target t;
  std::optional<Entity> cam = fallback;
  if (const auto* tc = w.get<UiTargetCamera>(root)) cam = tc->camera;
  if (!cam || !w.is_alive(*cam)) return t;
  const auto* camera = w.get<window::Camera>(*cam);
  const auto* info = w.get<window::CameraTargetInfo>(*cam);
  if (!camera || !camera->is_active || !info || !info->valid()) return t;
  t.camera = *cam;
  t.context = {info->scale_factor, {static_cast<float>(info->physical_width), static_cast<float>(info->physical_height)},
               rem};
  t.valid = true;
  return t;
}

class Sync {
 public:
  Sync(World& w, UiSurface& s) : w_(w), s_(s), last_(w.last_change_tick()) {}

  flexgrid::NodeId visit(Entity e, const Target& t) {
    auto [it, added] = s_.entries.try_emplace(e);
    UiSurface::Entry& entry = it->second;
    if (added) entry.id = s_.acquire();
    entry.seen = s_.pass;
    const flexgrid::NodeId id = entry.id;
    // A new viewport size matters only to styles in viewport units.
    const bool context_changed = entry.context.scale != t.context.scale || entry.context.rem != t.context.rem ||
                                 (entry.viewport_units && !(entry.context.viewport == t.context.viewport));
    if (added || context_changed || changed_since(w_.component_ticks<Node>(e), last_)) {
      const Node& node = *w_.get<Node>(e);
      entry.viewport_units = detail::uses_viewport(node);
      s_.tree.set_style(id, detail::style_of(node, t.context));
    }
    entry.context = t.context;
    const auto* content = w_.get<ContentSize>(e);
    const MeasureFn* measure = content && content->measure ? content->measure.get() : nullptr;
    if (measure != entry.measure || (measure && changed_since(w_.component_ticks<ContentSize>(e), last_))) {
      entry.measure = measure;
      s_.tree.set_payload(id, measure ? std::any(content->measure) : std::any());
    }
    if (t.valid) {
      write(w_, e, ComputedUiTargetCamera{t.camera});
      write(w_, e, ComputedUiRenderTargetInfo{t.context.viewport, t.context.scale});
    }
    std::vector<flexgrid::NodeId> kids;
    if (!w_.has<Text>(e)) {
      for (Entity c : node_children(w_, e)) kids.push_back(visit(c, t));
    } else {
      // A text's inline boxes are roots of their own, placed by the text.
      for (Entity c : node_children(w_, e)) {
        if (!detail::is_inline_box(*w_.get<Node>(c))) continue;
        (void)visit(c, t);
        s_.boxes.push_back(c);
      }
    }
    set_children(id, kids);
    return id;
  }

  void set_children(flexgrid::NodeId id, const std::vector<flexgrid::NodeId>& kids) {
    const auto now = s_.tree.children(id);
    if (std::equal(now.begin(), now.end(), kids.begin(), kids.end())) return;
    s_.tree.set_children(id, kids);
    changed_.emplace_back(id, kids);
  }

  // Reparenting in flexgrid clears the parent links of a node's old
  // children, which may already sit under a new parent: set them again.
  void settle() {
    for (const auto& [id, kids] : changed_) s_.tree.set_children(id, kids);
  }

 private:
  World& w_;
  UiSurface& s_;
  ecs::Tick last_;
  std::vector<std::pair<flexgrid::NodeId, std::vector<flexgrid::NodeId>>> changed_;
};

class Readback {
 public:
  Readback(World& w, UiSurface& s) : w_(w), s_(s) {}

  void visit(Entity e, const Affine2& parent, Vec2 parent_size, Vec2 parent_scroll, bool rounding,
             const Context& c) {
    const auto found = s_.entries.find(e);
    if (found == s_.entries.end()) return;
    const flexgrid::NodeId id = found->second.id;
    if (const auto* config = w_.get<LayoutConfig>(e)) rounding = config->use_rounding;
    const flexgrid::Layout& l = rounding ? s_.tree.layout(id) : s_.tree.unrounded_layout(id);
    const flexgrid::Layout& u = s_.tree.unrounded_layout(id);
    const Vec2 size{l.size.width, l.size.height};

    const UiTransform* t = w_.get<UiTransform>(e);
    const UiTransform transform = t ? *t : UiTransform{};
    const Vec2 centre = Vec2{l.location.x, l.location.y} + size / 2 - parent_size / 2 - parent_scroll;
    const Vec2 moved{detail::resolve(transform.translation.x, size.x, c),
                     detail::resolve(transform.translation.y, size.y, c)};
    const Affine2 global =
        parent * Affine2::from_scale_angle_translation(transform.scale, transform.rotation, centre + moved);

    ComputedNode cn = w_.get<ComputedNode>(e) ? *w_.get<ComputedNode>(e) : ComputedNode{};
    cn.size = size;
    cn.unrounded_size = {u.size.width, u.size.height};
    cn.content_size = {l.content_size.width, l.content_size.height};
    cn.scrollbar_size = {l.scrollbar_size.width, l.scrollbar_size.height};
    cn.border = {l.border.left, l.border.right, l.border.top, l.border.bottom};
    cn.padding = {l.padding.left, l.padding.right, l.padding.top, l.padding.bottom};
    cn.inverse_scale_factor = 1.0f / c.scale;
    cn.border_radius = {};
    if (const auto* r = w_.get<BorderRadius>(e)) {
      const float side = size.min_element();
      auto corner = [&](Val v) { return std::clamp(detail::resolve(v, side, c), 0.0f, std::max(side, 0.0f) / 2); };
      cn.border_radius = {corner(r->top_left), corner(r->top_right), corner(r->bottom_right), corner(r->bottom_left)};
    }
    cn.outline_width = cn.outline_offset = 0;
    if (const auto* o = w_.get<Outline>(e)) {
      cn.outline_width = std::max(detail::resolve(o->width, size.x, c), 0.0f);
      cn.outline_offset = std::max(detail::resolve(o->offset, size.x, c), 0.0f);
    }
    cn.scroll_position = {};
    // A field scrolls its own text (see `update_text_carets`).
    if (const auto* sp = w_.get<ScrollPosition>(e); sp && !w_.has<EditableText>(e)) {
      const Node& node = *w_.get<Node>(e);
      const Vec2 limit = (cn.content_size - size + cn.scrollbar_size).max({0, 0});
      Vec2 physical = sp->offset * c.scale;
      auto axis = [&](bool scrolls, float v, float max) { return scrolls ? std::clamp(v, 0.0f, max) : v; };
      const Vec2 clamped{axis(node.overflow.x == OverflowAxis::Scroll, physical.x, limit.x),
                         axis(node.overflow.y == OverflowAxis::Scroll, physical.y, limit.y)};
      if (!(clamped == physical)) write(w_, e, ScrollPosition{clamped / c.scale});
      physical = clamped;
      cn.scroll_position = {node.overflow.x == OverflowAxis::Scroll ? physical.x : 0,
                            node.overflow.y == OverflowAxis::Scroll ? physical.y : 0};
      if (rounding) cn.scroll_position = {std::round(cn.scroll_position.x), std::round(cn.scroll_position.y)};
    }
    write(w_, e, cn);
    write(w_, e, UiGlobalTransform{global});
    // A text's children are its inline boxes, read back where it puts them.
    if (w_.has<Text>(e)) return;
    for (Entity child : node_children(w_, e)) visit(child, global, size, cn.scroll_position, rounding, c);
  }

 private:
  World& w_;
  UiSurface& s_;
};

}  // namespace

void layout_nodes(World& w) {
  UiSurface& s = w.init_resource<UiSurface>();
  const float rem = w.init_resource<RootFontSize>().px;
  ++s.pass;
  s.boxes.clear();
  const std::optional<Entity> fallback = default_camera(w);
  const std::vector<Entity> list = roots(w);
  std::vector<Target> targets;
  Sync sync(w, s);
  for (Entity root : list) {
    targets.push_back(target_of(w, root, fallback, rem));
    const flexgrid::NodeId id = sync.visit(root, targets.back());
    auto [vp, added] = s.viewports.try_emplace(root);
    if (added) vp->second.id = s.acquire();
    vp->second.seen = s.pass;
    const Vec2 size = targets.back().context.viewport;
    if (!(vp->second.size == size)) {
      vp->second.size = size;
      // Roots sit at the viewport's start and size to their content;
      // absolute roots are placed by their insets against it.
      flexgrid::Style style;
      style.size = {flexgrid::Length::px(size.x), flexgrid::Length::px(size.y)};
      style.align_items = flexgrid::Alignment{Align::Start, false};
      s.tree.set_style(vp->second.id, std::move(style));
    }
    sync.set_children(vp->second.id, {id});
  }
  for (auto it = s.entries.begin(); it != s.entries.end();) {
    if (it->second.seen == s.pass) {
      ++it;
      continue;
    }
    s.release(it->second.id);
    it = s.entries.erase(it);
  }
  for (auto it = s.viewports.begin(); it != s.viewports.end();) {
    if (it->second.seen == s.pass) {
      ++it;
      continue;
    }
    s.release(it->second.id);
    it = s.viewports.erase(it);
  }
  sync.settle();

  Readback readback(w, s);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Target& t = targets[i];
    if (!t.valid) continue;
    const flexgrid::NodeId vp = s.viewports.at(list[i]).id;
    s.tree.compute_layout(vp, {flexgrid::AvailableSpace::definite(t.context.viewport.x),
                               flexgrid::AvailableSpace::definite(t.context.viewport.y)});
    const Vec2 size = t.context.viewport;
    readback.visit(list[i], Affine2::from_translation(size / 2), size, {}, true, t.context);
  }
  for (Entity box : s.boxes) {
    const UiSurface::Entry& entry = s.entries.at(box);
    const Context& c = entry.context;
    const Node& node = *w.get<Node>(box);
    s.tree.compute_layout(entry.id, {flexgrid::AvailableSpace::definite(node.width.value * c.scale),
                                     flexgrid::AvailableSpace::definite(node.height.value * c.scale)});
  }
}

bool detail::place_inline_box(World& w, Entity box, const Affine2& at) {
  auto* s = w.get_resource<UiSurface>();
  if (!s) return false;
  const auto it = s->entries.find(box);
  if (it == s->entries.end()) return false;
  const flexgrid::Layout& l = s->tree.layout(it->second.id);
  const Vec2 size{l.size.width, l.size.height};
  // The box's own location (its margins) is left out: the line has placed it.
  const Vec2 location{l.location.x, l.location.y};
  Readback(w, *s).visit(box, at * Affine2::from_translation(-location), size, {}, true, it->second.context);
  return true;
}

void propagate_visibility(World& w) {
  struct Walk {
    World& w;
    void visit(Entity e, bool parent_visible) {
      const auto* v = w.get<Visibility>(e);
      const Visibility own = v ? *v : Visibility::Inherited;
      const bool visible = own == Visibility::Visible || (own == Visibility::Inherited && parent_visible);
      write(w, e, InheritedVisibility{visible});
      for (Entity c : node_children(w, e)) visit(c, visible);
    }
  };
  Walk walk{w};
  for (Entity root : roots(w)) walk.visit(root, true);
}

namespace {

constexpr float kUnbounded = 1e30f;

void clip_visit(World& w, Entity e, const CalculatedClip* inherited) {
  const auto* cn = w.get<ComputedNode>(e);
  const auto* gt = w.get<UiGlobalTransform>(e);
  if (!cn || !gt) return;
  if (inherited) {
    CalculatedClip clip = *inherited;
    const Rect bounds = gt->affine.transform_rect(Rect::from_center_size({}, cn->size));
    clip.clipped_out = !cn->is_empty() && bounds.intersect(inherited->bounds).is_empty();
    write(w, e, std::move(clip));
  } else if (w.has<CalculatedClip>(e)) {
    (void)w.remove<CalculatedClip>(e);
  }
  const Node& node = *w.get<Node>(e);
  std::optional<CalculatedClip> own;
  if (node.overflow.clips_x() || node.overflow.clips_y()) {
    own = inherited ? *inherited : CalculatedClip{false, {}, {{-kUnbounded, -kUnbounded}, {kUnbounded, kUnbounded}}};
    own->clipped_out = false;
    const Vec2 half = cn->size / 2;
    Rect local{{-half.x + cn->border.left, -half.y + cn->border.top},
               {half.x - cn->border.right, half.y - cn->border.bottom}};
    if (!node.overflow.clips_x()) local.min.x = -kUnbounded, local.max.x = kUnbounded;
    if (!node.overflow.clips_y()) local.min.y = -kUnbounded, local.max.y = kUnbounded;
    local.max = local.max.max(local.min);
    if (const auto inv = gt->affine.inverse()) {
      own->rects.push_back({*inv, local});
      own->bounds = own->bounds.intersect(gt->affine.transform_rect(local));
    } else {
      own->rects.push_back({Affine2{}, Rect{}});
      own->bounds = Rect{};
    }
  }
  const CalculatedClip* pass = own ? &*own : inherited;
  for (Entity c : node_children(w, e)) clip_visit(w, c, pass);
}

}  // namespace

void update_clipping(World& w) {
  for (Entity root : roots(w)) clip_visit(w, root, nullptr);
}

void update_stack(World& w) {
  auto z = [&](Entity e) {
    const auto* zi = w.get<ZIndex>(e);
    return zi ? zi->value : 0;
  };
  std::vector<Entity> tops = roots(w);
  for (ecs::Entity e : w.query<Entity, ecs::With<Node>, ecs::With<GlobalZIndex>>())
    if (!is_root(w, e)) tops.push_back(e);
  auto global = [&](Entity e) {
    const auto* g = w.get<GlobalZIndex>(e);
    return g ? g->value : 0;
  };
  // Cameras sharing a target draw in their order, so a later camera's
  // nodes lie over every node of an earlier one, whatever their z-index.
  auto camera_order = [&](Entity e) {
    const auto* target = w.get<ComputedUiTargetCamera>(e);
    const auto* camera = target && w.is_alive(target->camera) ? w.get<window::Camera>(target->camera) : nullptr;
    return camera ? camera->order : 0;
  };
  std::stable_sort(tops.begin(), tops.end(), [&](Entity a, Entity b) {
    if (camera_order(a) != camera_order(b)) return camera_order(a) < camera_order(b);
    if (global(a) != global(b)) return global(a) < global(b);
    if (z(a) != z(b)) return z(a) < z(b);
    return a.index < b.index;
  });
  UiStack& stack = w.init_resource<UiStack>();
  stack.entities.clear();
  struct Walk {
    World& w;
    std::vector<Entity>& out;
    decltype(z)& zf;
    void visit(Entity e) {
      out.push_back(e);
      std::vector<Entity> kids;
      for (Entity c : node_children(w, e))
        if (!w.has<GlobalZIndex>(c)) kids.push_back(c);
      std::stable_sort(kids.begin(), kids.end(), [&](Entity a, Entity b) { return zf(a) < zf(b); });
      for (Entity c : kids) visit(c);
    }
  };
  Walk walk{w, stack.entities, z};
  for (Entity e : tops) walk.visit(e);
  for (std::size_t i = 0; i < stack.entities.size(); ++i) {
    auto cn = w.get_mut<ComputedNode>(stack.entities[i]);
    if (cn && cn->read().stack_index != i) (*cn)->stack_index = static_cast<std::uint32_t>(i);
  }
}

ContentSize ContentSize::fixed(float width, float height) {
  return {std::make_shared<const MeasureFn>([width, height](flexgrid::Size<std::optional<float>> known,
                                                            flexgrid::Size<flexgrid::AvailableSpace>) {
    return flexgrid::Size<float>{known.width.value_or(width), known.height.value_or(height)};
  })};
}

bool ComputedNode::contains_point(const UiGlobalTransform& transform, Vec2 point) const {
  const auto inv = transform.affine.inverse();
  if (!inv) return false;
  const Vec2 p = inv->transform_point(point);
  const Vec2 half = size / 2;
  if (std::abs(p.x) > half.x || std::abs(p.y) > half.y) return false;
  const float r = p.x < 0 ? (p.y < 0 ? border_radius.top_left : border_radius.bottom_left)
                          : (p.y < 0 ? border_radius.top_right : border_radius.bottom_right);
  const Vec2 a{std::abs(p.x), std::abs(p.y)};
  const Vec2 corner = half - Vec2::splat(r);
  if (a.x <= corner.x || a.y <= corner.y) return true;
  return (a - corner).length() <= r;
}

bool CalculatedClip::contains(Vec2 point) const {
  if (clipped_out) return false;
  for (const ClipRect& r : rects)
    if (!r.rect.contains(r.from_target.transform_point(point))) return false;
  return true;
}

}  // namespace ui
