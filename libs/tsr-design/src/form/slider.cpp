// Slider drags, scrub handles and the slider entry's Escape.
#include "tsr_design/form/slider.hpp"

#include <algorithm>
#include <cmath>

#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/sync.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/keyboard.hpp"
#include "ui/node.hpp"

namespace tsr_design::form {

using spec::FormEdit;
using tsr_model::props::PropValue;

// Maps a pointer x to a value along the track and snaps it to the step. With left 100, width 200
// and a range of 0 to 10, x 150 gives fraction 0.25 and so 2.5. Positions beyond either end clamp
// to that end, and the width floor of 1 prevents a division by zero on a track that has no size.
spec::FormEdit SliderDrag::edit(float x) const {
  const float fraction = std::clamp((x - left) / std::max(width, 1.0f), 0.0f, 1.0f);
  double v = min + (max - min) * static_cast<double>(fraction);
  // Clamping follows the rounding because a step that does not divide the range evenly could
  // otherwise round past an end.
  v = std::clamp(controls::round_to(v, step), min, max);
  return FormEdit{key, PropValue::number(v), scope};
}

void slider_press(ecs::Trigger<ui::Pointer<ui::Press>>& trigger, ecs::World& world) {
  if (trigger->event.button != ui::PointerButton::Primary) return;
  const ecs::Entity track = trigger.target();
  const auto* st = world.get<SliderTrack>(track);
  const auto* cn = world.get<ui::ComputedNode>(track);
  const auto* gt = world.get<ui::UiGlobalTransform>(track);
  if (!st || !cn || !gt) return;
  // Scales the node's size and position into the units used by the pointer location. The
  // translation is the node's centre, hence the half width: size 400, centre 600 and factor 0.5
  // give width 200 and left 200. Both are fixed at press time for the whole drag.
  const float width = cn->size.x * cn->inverse_scale_factor;
  const float left = gt->translation().x * cn->inverse_scale_factor - width / 2;
  SliderDrag drag{context::ScopeLookup{world}.of(track), trigger->pointer_id, st->key, st->min, st->max, st->step, left, width};
  auto& gesture = world.init_resource<SliderGesture>();
  // The first edit is computed before the drag is moved into the gesture, and waits in pending
  // until track_slider sends it. A click without movement therefore still sets a value.
  gesture.pending.push_back(drag.edit(trigger->pointer_location.position.x));
  gesture.drag = std::move(drag);
}

// Reads the queue before checking for a gesture, so input that arrived while there was none is
// consumed and not replayed into a later drag.
void track_slider(ecs::World& world, ecs::Local<ecs::MessageCursor<ui::PointerInput>> cursor) {
  std::vector<ui::PointerInput> inputs;
  if (auto* q = world.messages<ui::PointerInput>()) cursor->read(*q, [&](const ui::PointerInput& m) { inputs.push_back(m); });
  auto* gesture = world.get_resource<SliderGesture>();
  if (!gesture) return;
  std::vector<FormEdit> out = std::exchange(gesture->pending, {});
  for (const ui::PointerInput& m : inputs) {
    // Other pointers cannot steer the drag. Once a release or cancel has reset it, the rest of the
    // batch is skipped here as well.
    if (!gesture->drag || !(m.pointer_id == gesture->drag->pointer)) continue;
    using K = ui::PointerAction::Kind;
    if (m.action.kind == K::Move) out.push_back(gesture->drag->edit(m.location.position.x));
    else if ((m.action.kind == K::Release && m.action.button == ui::PointerButton::Primary) || m.action.kind == K::Cancel)
      gesture->drag.reset();
  }
  for (FormEdit& e : out) world.write_message(std::move(e));
}

// Records the base value for a drag. last_step doubles as the mode flag: set to 0 it makes
// scrub_drag send relative deltas, which suits mixed values that share no base, and left empty it
// selects absolute values.
void scrub_start(Scrub& scrub, const spec::Shown& shown) {
  const auto v = shown.value ? shown.value->as_f64() : std::nullopt;
  scrub.start = v ? *v : std::max(scrub.min, 0.0);
  scrub.last_step = shown.mixed ? std::optional(0.0) : std::nullopt;
}

// Turns drag distance into whole steps, one per 3 units, or ten with shift. With step 0.5, a
// distance of 10 rounds to 3 steps, so amount is 1.5, or 15 with shift.
ScrubSend scrub_drag(Scrub& scrub, float distance_x, bool shift) {
  const double factor = shift ? 10 : 1;
  const float steps = std::round(distance_x / 3.0f);
  const double amount = factor * scrub.step * static_cast<double>(steps);
  if (scrub.last_step) {
    // Only the difference from the amount already sent goes out: after 1.5, an amount of 2.5 sends
    // 1. An unchanged amount sends nothing.
    if (amount == *scrub.last_step) return {};
    const double delta = controls::round_to(amount - *scrub.last_step, scrub.step);
    scrub.last_step = amount;
    return {std::nullopt, delta};
  }
  // Adding to the fixed start, not to the last result, means that moving the pointer back returns
  // the same values even after hitting a limit.
  return {controls::round_to(std::clamp(scrub.start + amount, scrub.min, scrub.max), scrub.step), std::nullopt};
}

void scrub_handle(ecs::World& world, ecs::Entity entity, Scrub scrub) {
  world.insert(entity, std::move(scrub));
  world.insert(entity, tooltip::HoverCursor{"ew-resize"});
  world.observe(entity, [](ecs::Trigger<ui::Pointer<ui::DragStart>>& t, ecs::World& w) {
    const ecs::Entity e = t.target();
    auto s = w.get_mut<Scrub>(e);
    if (!s) return;
    const spec::Shown shown = spec::ValueLookup{w}.for_entity(e).get(s->read().key.as_str());
    scrub_start(**s, shown);
  });
  world.observe(entity, [](ecs::Trigger<ui::Pointer<ui::Drag>>& t, ecs::World& w) {
    const ecs::Entity e = t.target();
    auto s = w.get_mut<Scrub>(e);
    if (!s) return;
    const ScrubSend send = scrub_drag(**s, t->event.distance.x, keyboard::held(w).shift());
    const Scrub copy = s->read();
    // A delta has not been clamped, so the step message carries the limits with it.
    if (send.delta)
      w.write_message(spec::FormStep{copy.key, context::ScopeLookup{w}.of(e), *send.delta, copy.min, copy.max});
    else if (send.value)
      w.write_message(FormEdit{copy.key, PropValue::number(*send.value), context::ScopeLookup{w}.of(e)});
  });
}

// Only numbers, sliders and presets with a stepper can be scrubbed. A preset without its own step
// uses 1.
std::optional<Scrub> scrub_for(const spec::RowSpec& row) {
  namespace c = spec::control;
  const auto& v = row.control.v;
  if (const auto* n = std::get_if<c::Number>(&v)) return Scrub{std::nullopt, row.key, n->min, n->max, n->step, 0};
  if (const auto* s = std::get_if<c::Slider>(&v)) return Scrub{std::nullopt, row.key, s->min, s->max, s->step, 0};
  if (const auto* p = std::get_if<c::Presets>(&v); p && p->stepper)
    return Scrub{std::nullopt, row.key, p->min, p->max, p->step.value_or(1), 0};
  return std::nullopt;
}

// Queued edits are dropped first so that they cannot be applied on top of the restored text.
void reset_slider_field(ecs::World& world, ecs::Entity entity, std::optional<double> last) {
  keyboard::drop_queued_edits(world, entity);
  if (auto m = world.get_mut<ui::EditableText>(entity)) {
    const std::string text = slider_field_text(last);
    if (m->read().text == text && m->read().preedit.empty()) return;
    (*m)->text = text;
    (*m)->preedit.clear();
    const auto end = static_cast<std::uint32_t>(text.size());
    (*m)->cursor = (*m)->anchor = end;
    // Lets go of the component handle before the world is used again to write the message.
    m.reset();
    world.write_message(ui::TextEditChange{entity, text, end, end});
  }
}

void cancel_slider_on_escape(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& trigger, ecs::World& world) {
  const window::KeyboardInput& k = trigger->input;
  if (k.state != window::ButtonState::Pressed || !k.logical_key.is_named("Escape")) return;
  // An open menu with items to show takes Escape first, leaving the field as it is.
  const auto* state = world.get_resource<popover::PopoverState>();
  if (state && state->open)
    if (const auto* menu = std::get_if<popover::Kind::Menu>(&state->open->kind.v);
        menu && !menu->tree.levels.empty() && !menu->tree.items().empty())
      return;
  const ecs::Entity e = trigger.original_target();
  const auto* ctl = world.get<FieldCtl>(e);
  if (!ctl || !world.has<ui::EditableText>(e)) return;
  const auto* s = ctl->kind.if_<FieldKind::Slider>();
  if (!s) return;
  reset_slider_field(world, e, s->last);
  // Focus is cleared only if it is still on this entry, so focus that has moved elsewhere is kept.
  if (auto* f = world.get_resource<ui::InputFocus>(); f && f->get() == e) f->clear();
  trigger.propagate(false);
}

}  // namespace tsr_design::form
