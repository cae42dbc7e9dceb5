/*
 * Scrolls inspector forms so that a requested row comes into view, and keeps a scroll offset for
 * each tab. A request waits in the form's InspectorView until reveal_in takes it out; perform then
 * checks it against the front session, finds the anchor rows inside the form and moves the form's
 * parent, which is the scrolling container. If the rows aren't laid out yet, the request goes back
 * with one attempt fewer and another frame is asked for.
 */
#include "tsr_inspector_ui/scroll.hpp"

#include <cmath>

#include "tsr_design/form/nodes.hpp"
#include "tsr_design/scrollbar.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/groups.hpp"
#include "ui/node.hpp"

namespace tsr_inspector_ui::scroll {

namespace {

using tsr_document_session::SessionState;
using tsr_model::props::Owner;

bool inside(const ecs::World& world, ecs::Entity node, ecs::Entity form) {
  // The walk starts at the parent, so a form doesn't count as inside itself.
  for (auto p = world.parent(node); p; p = world.parent(*p))
    if (*p == form) return true;
  return false;
}

// The first laid-out anchor with the key inside the form.
std::optional<ecs::Entity> anchor(ecs::World& world, ecs::Entity form, std::string_view key) {
  std::vector<ecs::Entity> found;
  for (auto [e, a, node] : world.query<ecs::Entity, const tsr_design::form::spec::FormAnchor,
                                       const ui::ComputedNode>()) {
    // An anchor of zero height counts as not laid out, which makes perform try again on a later
    // frame.
    if (a.key == key && node.size.y > 0) found.push_back(e);
  }
  for (const ecs::Entity e : found)
    if (inside(world, e, form)) return e;
  return std::nullopt;
}

std::optional<ui::Rect> rect_of(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return std::nullopt;
  return tsr_design::scroll::bounds(*node, *transform);
}

void wake(ecs::World& world) { world.init_resource<tsr_design::wake::Wake>().frames(1); }

// Whether the request is consumed (false: put back for another frame).
void perform(ecs::World& world, ecs::Entity form, InspectorReveal request, bool code_form,
             const SessionState* front,
             const std::function<void(ecs::World&, ecs::Entity)>& flash) {
  if (!front) return;
  // The request has already left the view, so returning here drops it for good. Code forms need
  // only the same owner to be selected, other forms also the right tab.
  if (!(code_form ? request.matches_selection(*front) : request.matches_view(*front))) return;
  const auto container = world.parent(form);
  if (!container) return;
  const auto* view_node = world.get<ui::ComputedNode>(*container);
  const auto view_rect = rect_of(world, *container);
  const auto* scroll = world.get<ui::ScrollPosition>(*container);
  if (!view_node || !view_rect || !scroll) return;

  const auto row = anchor(world, form, request.key);
  std::optional<ecs::Entity> end = row;
  if (row && request.end_key) end = anchor(world, form, *request.end_key);
  if (!row || !end || !(view_node->size.y > 0)) {
    // A count of 3 gives three tries in all: it is stored again as 2, then as 1, and the third
    // failure drops the request.
    if (request.attempts > 1) {
      --request.attempts;
      if (auto view = world.get_mut<InspectorView>(form)) (*view)->reveal = std::move(request);
      wake(world);
    }
    return;
  }
  // Comes before the distance check below, so a row that is already in place still flashes.
  if (request.flash) flash(world, *row);
  const ui::Rect top_rect = *rect_of(world, *row);
  const ui::Rect end_rect = *rect_of(world, *end);
  const float top = top_rect.min.y;
  const float bottom = end_rect.max.y;
  // A flashing request centres the span: rows from 500 to 540 in a view from 100 to 500 give 520 -
  // 300 = 220. Other requests use the offset from reveal_offset.
  const float offset =
      request.flash
          ? (top + bottom) / 2 - (view_rect->min.y + view_rect->max.y) / 2
          : tsr_design::scroll::reveal_offset(top, bottom, view_rect->min.y, view_rect->max.y);
  if (std::abs(offset) < 1) return;
  const float inverse = view_node->inverse_scale_factor;
  // The stored offset is divided by the inverse scale to reach the units of the rectangles, then
  // the sum is scaled back. With an inverse of 0.5, a stored 100 becomes 200, and a move of 220
  // stores 210. The test keeps a zero scale from dividing.
  const float current = inverse > 0 ? scroll->offset.y / inverse : 0;
  ui::ScrollPosition moved = *scroll;
  // Stops at the top of the content; no lower limit is applied here.
  moved.offset.y = std::max(0.0f, (offset + current) * inverse);
  world.insert(*container, moved);
  wake(world);
}

}  // namespace

// A request for a span of rows in pane 2, without a flash and with three attempts.
InspectorReveal InspectorReveal::new_(const SessionState& state, Owner owner, std::string key,
                                      std::optional<std::string> end_key) {
  return InspectorReveal{owner, std::move(key), std::move(end_key), 2, {}, state.id, false, 3};
}

// A request for a single row on a named tab, which flashes, is centred and gets eight attempts.
InspectorReveal InspectorReveal::row(const SessionState& state, Owner owner, std::string key,
                                     std::uint8_t pane, std::string_view tab) {
  return InspectorReveal{owner, std::move(key), std::nullopt, pane, tab, state.id, true, 8};
}

bool InspectorReveal::matches_selection(const SessionState& state) const {
  if (session != state.id) return false;
  // Asks which owner the live selection gives for this kind of binding, so a request lapses once
  // something else is selected.
  const auto now = bindings::owner(bindings::for_owner(owner), state, state.selection());
  return now && *now == owner;
}

bool InspectorReveal::matches_view(const SessionState& state) const {
  if (!matches_selection(state)) return false;
  // Pane 2 ignores the request's own tab: a group's rows are expected on "group", all others on
  // "style".
  if (pane == 2) {
    const bool slide = owner.kind == Owner::Slide;
    const bool group = owner.kind == Owner::Element && tsr_model::groups::is_group(owner.id);
    return state.inspector_tab_id(slide) == (group ? "group" : "style");
  }
  return state.inspector_tab_id(pane == 1) == tab;
}

// Leaving "style" at 120 for a tab not seen before starts that one at 0, and coming back restores
// 120. Another session, or the first call, clears the remembered offsets first, since they belong
// to other content.
void InspectorView::switch_tab(tsr_document_session::SessionId to, std::string_view new_tab,
                               ui::ScrollPosition& scroll) {
  if (tab && session == to) {
    if (*tab == new_tab) return;
    // Must run before `tab` is overwritten below, or the offset would be filed under the new tab.
    offsets[*tab] = scroll.offset.y;
  } else {
    offsets.clear();
  }
  session = to;
  tab = new_tab;
  const auto it = offsets.find(new_tab);
  scroll.offset.y = it == offsets.end() ? 0.0f : it->second;
}

// Handles at most one waiting request per form, the plain forms first and then the code forms.
void reveal_in(ecs::World& world, const std::vector<ecs::Entity>& forms,
               const std::vector<ecs::Entity>& code_forms, const SessionState* front,
               const std::function<void(ecs::World&, ecs::Entity)>& flash) {
  const auto each = [&](const std::vector<ecs::Entity>& list, bool code_form) {
    for (const ecs::Entity form : list) {
      std::optional<InspectorReveal> request;
      if (auto view = world.get_mut<InspectorView>(form))
        request = std::exchange((*view)->reveal, std::nullopt);
      // The request was taken out of the view before this call, so that perform can put it back
      // for the next frame without it being erased afterwards.
      if (request) perform(world, form, std::move(*request), code_form, front, flash);
    }
  };
  each(forms, false);
  each(code_forms, true);
}

}  // namespace tsr_inspector_ui::scroll
