/*
 * Reads and writes the marks drawn on a walkthrough's code. read_mark turns stored keys into a
 * Mark and fills gaps with defaults; write_mark appends a mark and leaves out many values that
 * equal those defaults. The two must therefore agree on every default, or a stored mark changes
 * meaning when read. New marks pass through mark_with_defaults and then write_mark, while the two
 * setters at the end change the anchor or the state range of an existing mark.
 */
#include "tsr_model/walkthrough/marks.hpp"
#include "../decimal_id.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tsr_model::walkthrough {

using props::PropValue;

namespace {

// Shared by reading, writing and creation, so a label's line is implied and need not be stored.
Connector default_connector(MarkKind kind) { return kind == MarkKind::Label ? Connector::Line : Connector::None; }

std::string_view connector_id(Connector c) {
  switch (c) {
    case Connector::None: return "none";
    case Connector::Line: return "line";
    case Connector::Arrow: return "arrow";
  }
  return "none";
}

std::string_view placement_id(Placement p) {
  switch (p) {
    case Placement::Auto: return "";
    case Placement::Left: return "left";
    case Placement::Right: return "right";
    case Placement::Above: return "above";
    case Placement::Below: return "below";
    case Placement::Free: return "free";
  }
  return "";
}

}  // namespace

// Only an unknown kind makes the whole read fail. Other missing or unknown values fall back to a
// default or stay unset.
std::optional<Mark> read_mark(const props::Props& store, std::uint64_t element, std::uint64_t id) {
  const props::Target t = mark_target(element, id);
  const auto kind = parse_mark_kind(text(store, t, "kind"));
  if (!kind) return std::nullopt;
  Mark m;
  m.kind = *kind;
  m.element = element;
  m.id = id;
  // The stored word "start" is no number, so it leaves from empty, which mark_states reads as
  // state 0.
  m.from = detail::decimal_id(text(store, t, "from"));
  const std::string until = text(store, t, "until");
  if (until == "end") {
    m.until = {Until::End, 0};
  } else if (const auto step = detail::decimal_id(until)) {
    m.until = {Until::Step, *step};
  }
  const std::string placement = text(store, t, "placement");
  // Auto is left out since its id is the empty string; an unknown placement leaves the Mark's
  // initial value.
  for (Placement p : {Placement::Left, Placement::Right, Placement::Above, Placement::Below, Placement::Free}) {
    if (placement == placement_id(p)) m.placement = p;
  }
  const std::string connector = text(store, t, "connector");
  m.connector = default_connector(*kind);
  for (Connector c : {Connector::None, Connector::Line, Connector::Arrow}) {
    if (connector == connector_id(c)) m.connector = c;
  }
  const auto kind_styles = styles(*kind);
  const std::string style = text(store, t, "style");
  // The first style of a kind is its default. A stored style is taken only if this kind lists it,
  // so "pill" on an arrow reads as "elbow".
  m.style = std::string(kind_styles.front().first);
  for (const auto& [sid, _] : kind_styles) {
    if (style == sid) m.style = style;
  }
  m.at = Anchor::read(store, t, "at");
  m.to = Anchor::read(store, t, "to");
  if (const auto value = store.get(t, "to-mark")) {
    // Zero, negative numbers and NaN become 0. The cap of 1.8e19 lies below 2^64, which keeps the
    // cast in range.
    if (const auto n = value->as_f64()) m.to_mark = *n > 0 ? static_cast<std::uint64_t>(std::min(*n, 1.8e19)) : 0;
  }
  const auto dx = num(store, t, "to-dx");
  const auto dy = num(store, t, "to-dy");
  // One stored axis is enough, and the other counts as 0: to-dx 4 alone gives (4, 0).
  if (dx || dy) m.to_offset = std::pair(dx.value_or(0), dy.value_or(0));
  m.text = text(store, t, "text");
  m.gap = std::clamp(num(store, t, "gap").value_or(1.5f), 0.25f, 12.0f);
  m.dx = num(store, t, "dx").value_or(0);
  m.dy = num(store, t, "dy").value_or(0);
  const std::string head = text(store, t, "head");
  m.head = head == "dot" ? Head::Dot : head == "none" ? Head::None : head == "both" ? Head::Both : Head::Arrow;
  const auto dashed = store.get(t, "dashed");
  m.dashed = dashed && dashed->as_bool().value_or(false);
  if (const auto color = store.get(t, "color"); color && color->is_text() && !color->display().empty()) {
    m.color = color->display();
  }
  m.side = text(store, t, "side") == "left" ? Side::Left : Side::Right;
  // An unreadable enter effect falls back to the kind's own default, an unreadable exit effect to
  // Fade.
  m.enter = parse_effect(text(store, t, "enter")).value_or(default_enter(*kind));
  m.exit = parse_effect(text(store, t, "exit")).value_or(Effect::Fade);
  m.delay = std::clamp(num(store, t, "delay").value_or(0), 0.0f, 30.0f);
  m.duration = std::clamp(num(store, t, "duration").value_or(0), 0.0f, 5.0f);
  return m;
}

// Appends a new mark and returns the id the store gave it; m.id is not used. A failed insert is
// handed back before any other key is written.
std::expected<std::uint64_t, std::string> write_mark(props::Props& store, std::uint64_t element, const Mark& m) {
  const auto owner = props::Owner::element(element);
  const std::size_t end = store.items(owner, props::Collection::CodeMarks).size();
  // The kind goes in with the insert, since read_mark rejects a mark without one. The other keys
  // need the new id and follow after.
  auto made = store.insert_item(owner, props::Collection::CodeMarks, end,
                                {{"kind", PropValue::text(std::string(id(m.kind)))}});
  if (!made) return made;
  const props::Target t = mark_target(element, *made);
  const auto put = [&](std::string_view key, PropValue value) { store.set(t, key, std::move(value)); };
  if (m.at) m.at->write_with(store, t, "at", true);
  if (m.to) m.to->write_with(store, t, "to", true);
  if (m.to_mark) put("to-mark", PropValue::number(static_cast<double>(*m.to_mark)));
  if (m.to_offset) {
    put("to-dx", PropValue::number(m.to_offset->first));
    put("to-dy", PropValue::number(m.to_offset->second));
  }
  // Written even when unset, as the word "start".
  put("from", PropValue::text(m.from ? std::to_string(*m.from) : "start"));
  // For Until::Same no key is written.
  if (m.until.kind == Until::End) put("until", PropValue::text("end"));
  if (m.until.kind == Until::Step) put("until", PropValue::text(std::to_string(m.until.step)));
  if (m.style != styles(m.kind).front().first) put("style", PropValue::text(m.style));
  if (!m.text.empty()) put("text", PropValue::text(m.text));
  if (m.placement != Placement::Auto) put("placement", PropValue::text(std::string(placement_id(m.placement))));
  // Compared with a small tolerance because gap is a float; 1.5 is the value read_mark assumes.
  if (std::abs(m.gap - 1.5f) > 0.001f) put("gap", PropValue::number(m.gap));
  if (m.connector != default_connector(m.kind)) put("connector", PropValue::text(std::string(connector_id(m.connector))));
  if (m.head != Head::Arrow) put("head", PropValue::text(std::string(id(m.head))));
  if (m.dashed) put("dashed", PropValue::boolean(true));
  if (m.color) put("color", PropValue::text(*m.color));
  // Side is stored for brackets alone, although legacy_mark sets it to Left on every mark.
  if (m.kind == MarkKind::Bracket && m.side == Side::Left) put("side", PropValue::text("left"));
  if (m.enter != default_enter(m.kind)) put("enter", PropValue::text(std::string(id(m.enter))));
  if (m.exit != Effect::Fade) put("exit", PropValue::text(std::string(id(m.exit))));
  if (m.delay > 0) put("delay", PropValue::number(m.delay));
  return made;
}

Mark mark_with_defaults(MarkKind kind, std::optional<Anchor> at, std::optional<std::uint64_t> from, std::string text) {
  Mark m;
  m.kind = kind;
  m.at = std::move(at);
  m.from = from;
  // Brackets and badges stay until the last step unless changed later; other kinds start with a
  // default Until.
  m.until = (kind == MarkKind::Bracket || kind == MarkKind::Badge) ? Until{Until::End, 0} : Until{};
  m.style = std::string(styles(kind).front().first);
  m.text = std::move(text);
  m.connector = default_connector(kind);
  m.enter = default_enter(kind);
  return m;
}

std::expected<std::uint64_t, std::string> add_mark(props::Props& store, std::uint64_t element, MarkKind kind,
                                                   Anchor at, std::optional<std::uint64_t> from, std::string text) {
  return write_mark(store, element, mark_with_defaults(kind, std::move(at), from, std::move(text)));
}

void set_mark_anchor(props::Props& store, std::uint64_t element, std::uint64_t mark, std::string_view prefix,
                     const Anchor& anchor) {
  anchor.write_with(store, mark_target(element, mark), prefix, true);
}

// Takes state numbers, where 0 is the state before the first step and k the state after step k.
// With four steps, first 2 and last 3 store the ids of steps 2 and 3, and last 5 stores "end".
void set_mark_states(props::Props& store, const Walkthrough& w, std::uint64_t mark, std::uint64_t first,
                     std::uint64_t last) {
  const std::uint64_t n = w.steps.size();
  const std::uint64_t f = std::min(first, n);
  // A last below first is raised to first, so the range is never reversed.
  const std::uint64_t t = std::min(std::max(last, f), n);
  const props::Target target = mark_target(w.element, mark);
  const auto step_text = [&](std::uint64_t number) {
    // Needs a number of at least 1. Both uses ensure it: f is checked against 0, and t is above f
    // when it gets here.
    return PropValue::text(std::to_string(w.steps[static_cast<std::size_t>(number - 1)].id));
  };
  store.set(target, "from", f == 0 ? PropValue::text("start") : step_text(f));
  // Tests the raw last, since t is already limited to n and could not show that "end" was asked
  // for.
  if (last > n) {
    store.set(target, "until", PropValue::text("end"));
  } else if (t == f) {
    store.set(target, "until", std::nullopt);
  } else {
    store.set(target, "until", step_text(t));
  }
}

}  // namespace tsr_model::walkthrough
