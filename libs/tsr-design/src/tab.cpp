// Tab order between text fields.
#include "tsr_design/tab.hpp"

#include <algorithm>
#include <cmath>

#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/scrollbar.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"

namespace tsr_design::tab {

// The nearest TabScope above the entity wins, even over a nearer Form. The nearest Form is used
// only when no TabScope is found, and the entity itself does not count.
std::optional<ecs::Entity> TabFields::scope(ecs::Entity e) const {
  std::optional<ecs::Entity> form;
  for (auto p = world.parent(e); p; p = world.parent(*p)) {
    if (world.has<TabScope>(*p)) return p;
    if (!form && world.has<form::spec::Form>(*p)) form = p;
  }
  return form;
}

bool TabFields::indents(ecs::Entity e) const {
  for (std::optional<ecs::Entity> p = e; p; p = world.parent(*p))
    if (world.has<TabIndent>(*p)) return true;
  return false;
}

// `self` marks the field being tested, as opposed to one of its ancestors. Only the field itself
// may have display None, and only when it is a slider's text field; an ancestor with display None
// always rules it out.
bool TabFields::shown_and_enabled(ecs::Entity e, bool self) const {
  if (!world.is_alive(e)) return false;
  if (const auto* v = world.get<ui::Visibility>(e); v && *v == ui::Visibility::Hidden) return false;
  if (const auto* d = world.get<tokens::Disabled>(e); d && d->value) return false;
  if (const auto* n = world.get<ui::Node>(e); n && n->display == ui::Display::None) {
    const auto* ctl = self ? world.get<form::FieldCtl>(e) : nullptr;
    if (!ctl || !ctl->kind.if_<form::FieldKind::Slider>()) return false;
  }
  return true;
}

// A hidden or disabled ancestor excludes the field too, so the whole parent chain is checked.
bool TabFields::editable(ecs::Entity e) const {
  const auto* text = world.is_alive(e) ? world.get<ui::EditableText>(e) : nullptr;
  if (!text || text->mode != ui::EditMode::ReadWrite) return false;
  if (!shown_and_enabled(e, true)) return false;
  for (auto p = world.parent(e); p; p = world.parent(*p))
    if (!shown_and_enabled(*p, false)) return false;
  return true;
}

// Walks the tree depth first from the scope's root and lists fields in child order. Empty when the
// entity has no scope.
std::vector<ecs::Entity> TabFields::order(ecs::Entity e) const {
  std::vector<ecs::Entity> out;
  const auto root = scope(e);
  if (!root) return out;
  std::vector<ecs::Entity> stack{*root};
  while (!stack.empty()) {
    const ecs::Entity n = stack.back();
    stack.pop_back();
    // Comparing scopes leaves out fields that belong to a nested scope, although the walk still
    // passes through them.
    if (n != *root && world.has<ui::EditableText>(n) && editable(n) && !indents(n) && scope(n) == root) out.push_back(n);
    const auto kids = world.children(n);
    // Children are pushed in reverse because the stack pops the last one first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// Finds the first editable field with the given key whose nearest Form is `root`. Without a root
// it searches from every parentless entity and accepts only fields that have no Form above them.
std::optional<ecs::Entity> TabFields::rebuilt_field(std::optional<ecs::Entity> root,
                                                    const form::field::FieldId& key) const {
  // Unlike scope(), this ignores TabScope, so `root` has to be a Form to match.
  const auto form_above = [&](ecs::Entity n) -> std::optional<ecs::Entity> {
    for (auto p = world.parent(n); p; p = world.parent(*p))
      if (world.has<form::spec::Form>(*p)) return p;
    return std::nullopt;
  };
  std::vector<ecs::Entity> stack;
  if (root) {
    stack.push_back(*root);
  } else {
    for (ecs::Entity e : world.query<ecs::Entity, ecs::Without<ecs::ChildOf>>()) stack.push_back(e);
    std::ranges::reverse(stack);
  }
  while (!stack.empty()) {
    const ecs::Entity n = stack.back();
    stack.pop_back();
    if (const auto* ctl = world.get<form::FieldCtl>(n);
        ctl && world.has<ui::EditableText>(n) && ctl->key.as_str() == key.as_str() && form_above(n) == root && editable(n))
      return n;
    const auto kids = world.children(n);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return std::nullopt;
}

std::vector<ecs::Entity> tab_order(ecs::World& world, ecs::Entity e) { return TabFields{world}.order(e); }

namespace {

// True while an input method has unfinished text in the field. Queued edits count as well: the
// newest Preedit or Commit for this field decides, so a queued Commit means that composition is
// over.
bool composing(const ecs::World& world, ecs::Entity e, const ui::EditableText& text) {
  if (!text.preedit.empty()) return true;
  if (const auto* edits = world.get_resource<ui::TextEdits>())
    for (auto it = edits->queue.rbegin(); it != edits->queue.rend(); ++it)
      if (it->first == e && (it->second.kind == ui::TextEdit::Kind::Preedit || it->second.kind == ui::TextEdit::Kind::Commit))
        return it->second.kind == ui::TextEdit::Kind::Preedit && !it->second.text.empty();
  return false;
}

}  // namespace

// Moves focus to the next field, or to the previous one with Shift. Propagation is stopped only
// where Tab was actually used; each early return before that leaves the event to other handlers.
void on_tab(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& trigger, ecs::World& world) {
  const window::KeyboardInput& k = trigger->input;
  if (k.state != window::ButtonState::Pressed || !k.logical_key.is_named("Tab")) return;
  const ecs::Entity field = trigger.target();
  const auto* focus = world.get_resource<ui::InputFocus>();
  if (!focus || focus->get() != field) return;
  const keyboard::Modifiers m = keyboard::held(world);
  if (m.command() || m.control() || m.alt()) return;
  if (form::popover_owns_keys(world)) return;
  const TabFields fields{world};
  const auto* text = world.get<ui::EditableText>(field);
  if (!text || !fields.editable(field) || composing(world, field, *text)) return;
  // In an indenting field Tab never moves the focus. It inserts a tab character if the field is
  // multiline and Shift is up, and otherwise the event passes on.
  if (fields.indents(field)) {
    if (text->multiline && !m.shift()) {
      world.init_resource<ui::TextEdits>().push(field, ui::TextEdit::insert("\t"));
      trigger.propagate(false);
    }
    return;
  }
  const std::vector<ecs::Entity> order = fields.order(field);
  const auto at = std::ranges::find(order, field);
  if (at == order.end() || order.size() < 2) return;
  const auto i = static_cast<std::size_t>(at - order.begin());
  // Wraps at both ends. With three fields, Shift+Tab on index 0 gives (0 + 3 - 1) % 3 = 2; adding
  // the size before subtracting keeps the unsigned value from underflowing.
  const ecs::Entity target = order[m.shift() ? (i + order.size() - 1) % order.size() : (i + 1) % order.size()];
  if (world.has<form::FieldCtl>(field))
    if (world.get_resource<form::TabBlurs>()) {
      (void)keyboard::apply_queued_edits(world, field);
      // The resource is fetched again here, after the queued edits have been applied to the world,
      // instead of holding a pointer across that call. A field is listed once, however often it is
      // left.
      auto& blurs = world.get_resource<form::TabBlurs>()->fields;
      if (std::ranges::find(blurs, field) == blurs.end()) blurs.push_back(field);
    }
  const auto* target_text = world.get<ui::EditableText>(target);
  if (!target_text) return;
  // A multiline target gets its caret at the end of the text, while a single-line one has its
  // content selected.
  world.init_resource<ui::TextEdits>().push(
      target, target_text->multiline ? ui::TextEdit::move(ui::Motion::TextEnd) : ui::TextEdit{ui::TextEdit::Kind::SelectAll});
  world.init_resource<ui::InputFocus>().set(target);
  // The marker asks reveal_tab_field to scroll the target into view.
  world.insert(target, RevealTabField{});
  trigger.propagate(false);
}

void reveal_tab_field(ecs::World& world) {
  // The entities are collected first because the loop below removes the component that the query
  // selects by.
  std::vector<ecs::Entity> marked;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<RevealTabField>>()) marked.push_back(e);
  for (ecs::Entity e : marked) {
    // Removed before the checks, so a request is tried once and dropped if the focus has since
    // moved or the layout is missing.
    world.remove<RevealTabField>(e);
    const auto* focus = world.get_resource<ui::InputFocus>();
    if (!focus || focus->get() != e) continue;
    ecs::Entity box = e;
    // Reveals the control's whole host box, not just the text inside it, as long as the host is
    // alive.
    if (const auto* ctl = world.get<form::FieldCtl>(e); ctl && world.is_alive(ctl->host)) box = ctl->host;
    const auto* cn = world.get<ui::ComputedNode>(box);
    const auto* gt = world.get<ui::UiGlobalTransform>(box);
    if (!cn || !gt) continue;
    ui::Rect b = scroll::bounds(*cn, *gt);
    // Works outwards from the innermost scroller, since each one that moves changes where the
    // field lies in those around it.
    for (auto p = world.parent(e); p; p = world.parent(*p)) {
      const auto* node = world.get<ui::Node>(*p);
      const auto* pcn = world.get<ui::ComputedNode>(*p);
      const auto* pgt = world.get<ui::UiGlobalTransform>(*p);
      const auto* sp = world.get<ui::ScrollPosition>(*p);
      if (!node || !pcn || !pgt || !sp || pcn->size.x <= 0 || pcn->size.y <= 0) continue;
      const ui::Rect view = scroll::bounds(*pcn, *pgt);
      ui::Vec2 offset = sp->offset;
      bool moved = false;
      for (int axis = 0; axis < 2; ++axis) {
        const bool scrolls = axis == 0 ? node->overflow.x == ui::OverflowAxis::Scroll : node->overflow.y == ui::OverflowAxis::Scroll;
        if (!scrolls) continue;
        const float lo = axis == 0 ? b.min.x : b.min.y, hi = axis == 0 ? b.max.x : b.max.y;
        const float vlo = axis == 0 ? view.min.x : view.min.y, vhi = axis == 0 ? view.max.x : view.max.y;
        const float delta = scroll::reveal_offset(lo, hi, vlo, vhi);
        if (std::abs(delta) < 1) continue;
        float& logical = axis == 0 ? offset.x : offset.y;
        // Bounds are in physical pixels and ScrollPosition in logical ones. With an inverse scale
        // factor of 0.5, a logical 10 is 20 here; a delta of 30 makes it 50, stored as 25.
        const float current = logical / pcn->inverse_scale_factor;
        const float next = std::max(current + delta, 0.0f);
        logical = next * pcn->inverse_scale_factor;
        // The offset can't go below 0, so the real shift may be smaller than `delta`. The box is
        // moved by the real shift, which gives the outer scrollers its position after this scroll.
        const float applied = next - current;
        if (axis == 0) b = {{b.min.x - applied, b.min.y}, {b.max.x - applied, b.max.y}};
        else b = {{b.min.x, b.min.y - applied}, {b.max.x, b.max.y - applied}};
        moved = true;
      }
      if (moved) {
        world.insert(*p, ui::ScrollPosition{offset});
        world.init_resource<wake::Wake>().frames(1);
      }
    }
  }
}

}  // namespace tsr_design::tab
