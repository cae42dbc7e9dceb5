// Field commit and pending text.
#include "tsr_design/form/commit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tsr_design/form/rows.hpp"
#include "tsr_design/form/slider.hpp"
#include "tsr_design/form/sync.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "ui/focus.hpp"

namespace tsr_design::form {

using spec::FormEdit;
using spec::Shown;
using tsr_model::props::PropValue;

bool TabBlurs::contains(ecs::Entity e) const { return std::ranges::find(fields, e) != fields.end(); }

namespace {

// The whitespace set is spelled out, so the result does not depend on the locale.
std::string_view trim(std::string_view t) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  return t;
}

// A finite decimal number, the whole trimmed text.
std::optional<double> parse_number(std::string_view text) {
  std::string_view t = trim(text);
  // from_chars accepts a leading minus but no plus, so "+5" needs the sign removed first.
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Comparing end with the end of the text rejects "12px", the error code rejects an overflow such
  // as "1e999", and isfinite rejects "inf" and "nan", which from_chars itself accepts.
  if (ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> shown_number(const Shown& shown) {
  return shown.value ? shown.value->as_f64() : std::nullopt;
}

std::optional<ecs::Entity> focus_of(const ecs::World& world) {
  const auto* f = world.get_resource<ui::InputFocus>();
  return f ? f->get() : std::nullopt;
}

void clear_focus(ecs::World& world) {
  if (auto* f = world.get_resource<ui::InputFocus>()) f->clear();
}

// Returns null unless the entity is alive and has both components. Callers rely on this when they
// read EditableText afterwards without a test of their own.
const FieldCtl* field_ctl(const ecs::World& world, ecs::Entity e) {
  if (!world.is_alive(e) || !world.has<ui::EditableText>(e)) return nullptr;
  return world.get<FieldCtl>(e);
}

void replace_text(ecs::World& world, ecs::Entity e, ui::EditableText fresh) {
  // Queued edits were meant for the old text and would otherwise be applied to the new one.
  keyboard::drop_queued_edits(world, e);
  if (auto m = world.get_mut<ui::EditableText>(e)) {
    const ui::EditableText& old = m->read();
    // The fresh text supplies the content alone. The widget's settings are carried over and the
    // cursor goes to the end with nothing selected.
    fresh.mode = old.mode;
    fresh.max_chars = old.max_chars;
    fresh.filter = old.filter;
    fresh.caret = old.caret;
    const auto end = static_cast<std::uint32_t>(fresh.text.size());
    fresh.cursor = fresh.anchor = end;
    if (!(old == fresh)) {
      // Built before the move, because fresh.text is empty or unspecified afterwards. An unchanged
      // text writes no message.
      ui::TextEditChange change{e, fresh.text, fresh.cursor, fresh.anchor};
      **m = std::move(fresh);
      world.write_message(std::move(change));
    }
  }
}

}  // namespace

// The result has three states: an empty outer optional means nothing to commit, an outer optional
// holding an empty one means clear the value, and a held value means set it.
FieldResult field_edit(const FieldCtl& field, std::string_view text, const spec::FormValues& values) {
  // Compares with the text the field was filled with, so leaving an untouched field does not write
  // a rounded display back over a more precise value.
  if (text == field.stored) return std::nullopt;
  const Shown shown = values.get(field.key.as_str());
  if (const auto* n = field.kind.if_<FieldKind::Number>()) {
    auto v = parse_number(text);
    if (!v) return std::nullopt;
    *v = std::clamp(*v, n->min, n->max);
    const double m = std::pow(10.0, n->decimals);
    // With 2 decimals, 1.236 becomes 124 / 100 = 1.24. Rounding is skipped when the product
    // overflows, since the result would no longer be finite.
    if (std::isfinite(*v * m)) *v = std::round(*v * m) / m;
    // Typing the same number as an inherited value still makes an edit, which turns it into a
    // value of its own.
    if (const auto s = shown_number(shown); s && *s == *v && !shown.inherited) return std::nullopt;
    return std::optional(PropValue::number(*v));
  }
  if (const auto* s = field.kind.if_<FieldKind::Slider>()) {
    const auto parsed = parse_number(text);
    if (!parsed) return std::nullopt;
    const double v = std::clamp(*parsed, s->min, s->max);
    // With a maximum of 100 and a last value of 100, typing 150 clamps to 100 and changes nothing.
    // The unclamped comparison covers a last value that itself lies outside the range.
    if (s->last && (*s->last == *parsed || *s->last == v)) return std::nullopt;
    return std::optional(PropValue::number(v));
  }
  if (!shown.value) {
    if (text.empty()) return std::nullopt;
    return std::optional(PropValue::text(std::string(text)));
  }
  if (shown.value->text() == text && !shown.inherited) return std::nullopt;
  // The nested type is written out because a plain nullopt would mean no edit instead of clearing
  // the value.
  if (text.empty()) return std::optional<std::optional<PropValue>>(std::optional<PropValue>());
  return std::optional(PropValue::text(std::string(text)));
}

bool popover_owns_keys(const ecs::World& world) {
  const auto* state = world.get_resource<popover::PopoverState>();
  if (!state) return false;
  if (state->held("popover-key")) return true;
  if (!state->open) return false;
  const auto* menu = std::get_if<popover::Kind::Menu>(&state->open->kind.v);
  return menu && !menu->tree.levels.empty() && !menu->tree.items().empty();
}

// Puts the current value back into the field and discards what was typed. Sliders go their own way
// because their text comes from the last slider value rather than from the form values.
void reset_field(ecs::World& world, ecs::Entity entity) {
  const FieldCtl* ctl = field_ctl(world, entity);
  if (!ctl) return;
  if (const auto* s = ctl->kind.if_<FieldKind::Slider>()) {
    reset_slider_field(world, entity, s->last);
    return;
  }
  const Shown shown = spec::ValueLookup{world}.for_entity(entity).get(ctl->key.as_str());
  replace_text(world, entity, controls::editable_for(ctl->kind, sync::stored_text(*ctl, shown)));
}

void commit_field(ecs::World& world, std::optional<spec::FormScope> scope, ecs::Entity entity) {
  const FieldCtl* ctl = field_ctl(world, entity);
  if (!ctl) return;
  const std::string text = world.get<ui::EditableText>(entity)->text;
  FieldResult result = field_edit(*ctl, text, spec::ValueLookup{world}.for_entity(entity));
  // No edit covers both unchanged and unreadable input, so "abc" in a number field is replaced by
  // the current value.
  if (!result) {
    reset_field(world, entity);
    return;
  }
  world.write_message(FormEdit{ctl->key, std::move(*result), std::move(scope)});
}

// Works in a fixed order: keys, undo, Escape, arrow steps, the commit of a field that lost focus,
// Return, and last the new focus. Focus is read again between these steps because several of them
// clear it. CommitState keeps the field and scope from the previous run, which is how a loss of
// focus is noticed.
void commit_fields(ecs::World& world, ecs::Local<CommitState> local) {
  CommitState& st = *local;
  if (auto f = focus_of(world); f && !world.is_alive(*f)) clear_focus(world);
  bool ret = false, escape = false, command_held = false;
  int steps = 0;
  std::optional<bool> undo;  // true: redo
  if (popover_owns_keys(world)) {
    // The events are read and dropped so that the reader moves past them. Otherwise keys meant for
    // the popover would act on the field once it closes.
    if (auto* q = world.messages<window::KeyboardInput>()) st.keys.read(*q, [](const window::KeyboardInput&) {});
  } else {
    for (const keyboard::KeyedEvent& k : keyboard::read_presses(world, st.keys)) {
      const keyboard::Modifiers m = k.modifiers;
      window::Key key = k.event.logical_key;
      if (auto arrow = keyboard::control_arrow(m, k.event)) key = *arrow;
      if (key.is_named("Enter")) {
        ret = true;
        command_held = m.command() || m.control();
      } else if ((key.is_named("ArrowUp") || key.is_named("ArrowDown")) && !m.alt() && !m.command()) {
        // Presses add up: two ups and one down in the same run make a single step up.
        steps += key.is_named("ArrowUp") ? 1 : -1;
      } else if (key.is_named("Escape")) {
        escape = true;
      } else if (k.event.key_code == window::KeyCode::KeyZ && m.command() && !m.control() && !m.alt()) {
        undo = m.shift();
      }
    }
  }
  const std::optional<ecs::Entity> focused = focus_of(world);
  const FieldCtl* focused_ctl = focused ? field_ctl(world, *focused) : nullptr;
  // Command+Return commits a multi-line field: the line feed the text
  // widget queued for that key does not belong to the text.
  if (focused_ctl && ret && command_held && focused_ctl->kind.if_<FieldKind::Multiline>())
    if (auto* edits = world.get_resource<ui::TextEdits>()) {
      const auto last = std::find_if(edits->queue.rbegin(), edits->queue.rend(), [&](const auto& entry) {
        return entry.first == *focused && entry.second == ui::TextEdit::insert("\n");
      });
      // The search runs from the back to hit the newest line feed. Taking next before base turns
      // the reverse iterator into a forward one for that same element.
      if (last != edits->queue.rend()) edits->queue.erase(std::next(last).base());
    }
  // Characters typed in this frame are part of what Return or a step reads.
  if (focused_ctl && (ret || steps != 0 || undo)) {
    (void)keyboard::apply_queued_edits(world, *focused);
    // Looked up again because the world was changed, so the earlier pointer may no longer be
    // valid.
    focused_ctl = field_ctl(world, *focused);
  }
  // A field that already had focus uses the scope remembered when it gained it; for others the
  // scope is looked up now.
  const auto scope_for = [&](ecs::Entity e) { return st.field == e ? st.scope : scope_of(world, e); };

  if (undo && focused_ctl) {
    // Undo in a field with uncommitted text just restores the text. A further undo, with the text
    // unchanged, leaves the field and asks for a form undo.
    if (world.get<ui::EditableText>(*focused)->text != focused_ctl->stored) {
      reset_field(world, *focused);
    } else {
      clear_focus(world);
      world.write_message(spec::FormUndo{*undo});
    }
  }
  if (escape && focused_ctl && focused_ctl->kind.if_<FieldKind::Slider>() && focus_of(world) == focused) {
    reset_slider_field(world, *focused, focused_ctl->kind.if_<FieldKind::Slider>()->last);
    clear_focus(world);
  }
  focused_ctl = focused ? field_ctl(world, *focused) : nullptr;
  if (steps != 0 && focused_ctl && focus_of(world) == focused)
    if (const auto* n = focused_ctl->kind.if_<FieldKind::Number>()) {
      double step = 1;
      // The step size comes from the first Scrub entity with the same key and stays 1 if there is
      // none. With step 0.5, two ups and Shift, the amount is 2 * 0.5 * 10 = 10.
      for (auto [e, s] : world.query<ecs::Entity, const Scrub>())
        if (s.key.as_str() == focused_ctl->key.as_str()) {
          step = s.step;
          break;
        }
      const double factor = keyboard::held(world).shift() ? 10 : 1;
      const double amount = steps * step * factor;
      const std::string text = world.get<ui::EditableText>(*focused)->text;
      const Shown shown = spec::ValueLookup{world}.for_entity(*focused).get(focused_ctl->key.as_str());
      std::optional<double> base = parse_number(text);
      // Key, limits and decimals are copied out before the text is replaced, so that the code
      // below does not depend on the component pointer.
      const field::FieldId key = focused_ctl->key;
      const double lo = n->min, hi = n->max;
      const std::uint8_t decimals = n->decimals;
      // Mixed values have no common number to start from, so the amount and the limits are sent
      // instead of a result.
      if (!base && shown.mixed) {
        world.write_message(spec::FormStep{key, scope_for(*focused), amount, lo, hi});
      } else {
        // Starts from the typed number, else the shown one, else 0. From 9.8 with amount 1 and a
        // limit of 10 the sum 10.8 is clamped to 10 and then rounded to the step.
        const double v = controls::round_to(std::clamp(base.value_or(shown_number(shown).value_or(0)) + amount, lo, hi), step);
        replace_text(world, *focused, controls::editable(spec::format_num(std::max<std::uint8_t>(decimals, 2), v)));
        world.write_message(FormEdit{key, PropValue::number(v), scope_for(*focused)});
      }
    }
  const std::optional<ecs::Entity> now = focus_of(world);
  // The field has lost focus since the last run. Fields listed in TabBlurs are passed over; for
  // others Escape in the same run discards the text and anything else commits it.
  if (st.field && st.field != now && world.is_alive(*st.field)) {
    const auto* blurs = world.get_resource<TabBlurs>();
    if (!blurs || !blurs->contains(*st.field)) {
      if (escape) reset_field(world, *st.field);
      else commit_field(world, st.scope, *st.field);
    }
  }
  // Requires unchanged focus, so a field already handled as a loss of focus is not committed
  // twice. Return in a multi-line field commits only with Command or Control held; that case and
  // sliders also give up focus.
  if (ret && focused && now == focused)
    if (const FieldCtl* ctl = field_ctl(world, *focused)) {
      const bool multiline = ctl->kind.if_<FieldKind::Multiline>() != nullptr;
      if (!multiline || command_held) {
        const bool leave = multiline || ctl->kind.if_<FieldKind::Slider>() != nullptr;
        commit_field(world, scope_for(*focused), *focused);
        if (leave) clear_focus(world);
      }
    }
  // Read again because Return may have cleared the focus. Forgetting the field here keeps the next
  // run from committing it once more.
  const std::optional<ecs::Entity> after = focus_of(world);
  if (!after) {
    st.field.reset();
    st.scope.reset();
  } else if (after != st.field) {
    st.field = after;
    st.scope = scope_of(world, *after);
  }
  // Emptied at the end of the run, so an entry exempts its field for one run at most.
  if (auto* blurs = world.get_resource<TabBlurs>(); blurs && !blurs->fields.empty()) blurs->fields.clear();
}

std::optional<ecs::Entity> PendingField::focused() const { return focus_of(world); }

// Computes what a commit would send right now without changing the text, the focus or the message
// queue.
std::optional<FormEdit> PendingField::edit() const {
  const auto f = focused();
  if (!f) return std::nullopt;
  const FieldCtl* ctl = field_ctl(world, *f);
  if (!ctl) return std::nullopt;
  FieldResult r = field_edit(*ctl, world.get<ui::EditableText>(*f)->text, spec::ValueLookup{world}.for_entity(*f));
  if (!r) return std::nullopt;
  return FormEdit{ctl->key, std::move(*r), scope_of(world, *f)};
}

// The edit is taken before the reset, which overwrites the text it is computed from. It is
// returned rather than written as a message, so the caller has to apply it. Focus is cleared even
// when there is no edit.
std::optional<FormEdit> take_focused_edit(ecs::World& world) {
  const auto f = PendingField{world}.focused();
  if (!f) return std::nullopt;
  std::optional<FormEdit> edit = PendingField{world}.edit();
  if (field_ctl(world, *f)) reset_field(world, *f);
  clear_focus(world);
  return edit;
}

}  // namespace tsr_design::form
