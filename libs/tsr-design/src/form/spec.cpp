/*
 * Holds the value conversions, form descriptions and messages that the form widgets are built on.
 * Values become text, numbers or booleans, and the values of several items are merged into one
 * Shown that is either common to them all or mixed. Widgets find their values by walking up the
 * entity tree to the nearest holder. Rows, sections and choices are put together through chained
 * calls on temporaries, and a row can then report which field keys it covers. Requests to open a
 * picker are held over several runs until a matching picker entity turns up.
 */
#include "tsr_design/form/spec.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "tsr_app_commands/command.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_model/titlecase.hpp"

namespace tsr_design::form::spec {

// ---------------------------------------------------------------- values

std::string format_num(std::uint8_t decimals, double value) {
  // Non-finite numbers get fixed names here, before the digit formatting and zero trimming.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Fixed formatting of the exact binary value; 330 digits before the point
  // and 255 after is the most a double can need.
  char buf[640];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string out(buf, r.ptr);
  // Zeros are trimmed only behind a decimal point: 1.50 becomes 1.5 and 3.00 becomes 3, while 100
  // printed with no decimals keeps its zeros.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

// Numbers are cut to two decimals, so 2.456 reads as 2.46. Use as_f64 where the exact number
// matters. The last line relies on a value that is neither boolean nor number being text.
std::string Value::text() const {
  if (const bool* b = if_bool()) return *b ? "true" : "false";
  if (const double* n = if_num()) return format_num(2, *n);
  return *if_text();
}

// Text counts as a number only if all of it parses once the surrounding whitespace is gone: " 12 "
// gives 12, while "12px", "+5" and blank text give nothing. Infinite and NaN results are rejected
// too, so callers can do arithmetic on whatever comes back.
std::optional<double> Value::as_f64() const {
  if (const bool* b = if_bool()) return *b ? 1.0 : 0.0;
  if (const double* n = if_num()) return std::isfinite(*n) ? std::optional(*n) : std::nullopt;
  std::string_view t = *if_text();
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  double out = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  if (r.ec != std::errc{} || r.ptr != t.data() + t.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

// Text must match exactly, so "True" and "1" give nothing, whereas a numeric 1 is true.
std::optional<bool> Value::as_bool() const {
  if (const bool* b = if_bool()) return *b;
  if (const double* n = if_num()) return *n != 0;
  const std::string& t = *if_text();
  if (t == "true") return true;
  if (t == "false") return false;
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& os, const Value& v) {
  if (const bool* b = v.if_bool()) return os << "Bool(" << (*b ? "true" : "false") << ")";
  if (const double* n = v.if_num()) return os << "Num(" << *n << ")";
  return os << "Text(\"" << *v.if_text() << "\")";
}

// Merges what several items show for one field. The first item is compared with each of the
// others, and the first difference in value, or in having a value at all, ends the loop with a
// mixed result. The merged result counts as inherited only if all the items inherit. No items
// gives a default Shown.
Shown Shown::shared(std::span<const Shown> items) {
  if (items.empty()) return Shown{};
  std::vector<std::optional<accessory::Accessory>> accessories;
  for (const Shown& item : items) accessories.push_back(item.accessory);
  // Accessories are merged up front because both the mixed and the common result carry them.
  auto merged = accessory::Accessory::shared(accessories);
  const auto mixed = [&] {
    Shown m = make_mixed();
    m.accessory = merged;
    return m;
  };
  Shown run = items.front();
  for (const Shown& item : items.subspan(1)) {
    if (run.mixed || item.mixed) return mixed();
    if (run.value.has_value() != item.value.has_value()) return mixed();
    if (run.value && !(*run.value == *item.value)) return mixed();
    run.inherited = run.inherited && item.inherited;
  }
  run.mixed = false;
  run.plain_inherited = items.front().plain_inherited;
  run.accessory = std::move(merged);
  return run;
}

// An unknown name yields a default Shown, so callers need no separate check for missing fields.
Shown FormValues::get(std::string_view name) const {
  const auto it = map_.find(name);
  return it == map_.end() ? Shown{} : it->second;
}

bool FormValues::is_mixed(std::string_view name) const {
  const auto it = map_.find(name);
  return it != map_.end() && it->second.mixed;
}

// Climbs from the entity through its parents and stops at the first one holding InstanceValues, so
// nested holders hide outer ones. The static empty set backs the failing paths, which keeps the
// returned reference valid when nothing is found.
const FormValues& ValueLookup::for_entity(ecs::Entity entity) const {
  static const FormValues empty;
  for (ecs::Entity e = entity; !e.is_null();) {
    if (const auto* own = world.get<InstanceValues>(e)) {
      // A source on the holder redirects the lookup to another entity. Only one hop is taken: a
      // source on that other entity is not followed, and if it has no values the result is empty,
      // not the holder's own.
      if (const auto* source = world.get<FormValuesSource>(e)) {
        const auto* other = world.get<InstanceValues>(source->source);
        return other ? other->values : empty;
      }
      return own->values;
    }
    const auto* up = world.get<ecs::ChildOf>(e);
    if (!up) break;
    e = up->parent;
  }
  return empty;
}

// ---------------------------------------------------------------- records

Choice Choice::new_(std::string value, std::string label) {
  Choice c;
  c.value = std::move(value);
  c.label = std::move(label);
  return c;
}

std::vector<Choice> Choice::from_pairs(std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  std::vector<Choice> out;
  out.reserve(pairs.size());
  for (const auto& [v, l] : pairs) out.push_back(new_(std::string(v), std::string(l)));
  return out;
}

// The with_ methods work on an rvalue and move it out, so they chain on a temporary. A named
// Choice has to be passed through std::move and assigned back.
Choice Choice::with_action(Action a) && {
  action = std::move(a);
  return std::move(*this);
}
Choice Choice::with_action(const tsr_app_commands::command::Command& c) && {
  action = Action::from(c);
  return std::move(*this);
}
Choice Choice::with_subtitle(std::string s) && {
  subtitle = std::move(s);
  return std::move(*this);
}
Choice Choice::with_sample_family(std::string family) && {
  sample_family = std::move(family);
  return std::move(*this);
}
Choice Choice::with_image(std::string path) && {
  image = std::move(path);
  return std::move(*this);
}
Choice Choice::with_preview(FormScope scope) && {
  preview = std::move(scope);
  return std::move(*this);
}
Choice Choice::with_disabled(bool flag) && {
  disabled = flag;
  return std::move(*this);
}

// Stack items hold rows, rows hold controls, and a control can hold another stack. Defining these
// members here lets the compiler generate them where that recursive chain of types is complete.
StackSpec::StackSpec() = default;
StackSpec::StackSpec(const StackSpec&) = default;
StackSpec::StackSpec(StackSpec&&) noexcept = default;
StackSpec& StackSpec::operator=(const StackSpec&) = default;
StackSpec& StackSpec::operator=(StackSpec&&) noexcept = default;
StackSpec::~StackSpec() = default;

bool operator==(const StackSpec& a, const StackSpec& b) {
  return a.reorder == b.reorder && a.items == b.items && a.empty == b.empty && a.grip_tip == b.grip_tip &&
         a.fold_prefix == b.fold_prefix && a.add == b.add;
}

// Title-cases the labels of a segmented control and returns any other control as a plain copy. The
// choice values stay untouched, because sync_segments compares them with the stored text to find
// the selected option.
Control Control::map_labels() const {
  if (const auto* seg = if_<Segmented>()) {
    Segmented out = *seg;
    for (Choice& c : out.choices) c.label = tsr_model::titlecase(c.label);
    return Control(std::move(out));
  }
  return *this;
}

RowSpec RowSpec::new_(std::string label, FieldId key, Control control) {
  return RowSpec{.label = std::move(label), .key = std::move(key), .control = std::move(control)};
}
RowSpec RowSpec::with_help(std::string text) && {
  help = std::move(text);
  return std::move(*this);
}
RowSpec RowSpec::with_caption(std::string text) && {
  caption = std::move(text);
  return std::move(*this);
}
RowSpec RowSpec::with_empty_action(Action a, std::string l, bool enabled) && {
  empty_action = EmptyAction{std::move(l), std::move(a), enabled};
  return std::move(*this);
}
RowSpec RowSpec::with_label_width(float px) && {
  label_width = px;
  return std::move(*this);
}
RowSpec RowSpec::half_width() && {
  half = true;
  return std::move(*this);
}
RowSpec RowSpec::with_wide() && {
  wide = true;
  return std::move(*this);
}
RowSpec RowSpec::with_explain() && {
  explain = true;
  return std::move(*this);
}
RowSpec RowSpec::with_advanced() && {
  advanced = true;
  return std::move(*this);
}
RowSpec RowSpec::fixed() && {
  themed = false;
  return std::move(*this);
}
RowSpec RowSpec::popup_for(FieldId owner, std::string_view title) && {
  popup = std::pair(std::move(owner), title);
  return std::move(*this);
}

// Lists the fields a row covers, in display order, recursing into the rows of stack items.
// Toggles, stacks and number pairs leave out the row's own key, since their parts carry the keys.
// A stack item with switch a and rows b and c gives a, b, c.
std::vector<FieldId> RowSpec::keys() const {
  std::vector<FieldId> out;
  if (const auto* t = control.if_<Control::Toggles>()) {
    for (const Toggle& toggle : t->toggles) out.push_back(toggle.key);
  } else if (const auto* s = control.if_<Control::Stack>()) {
    for (const StackItem& item : s->spec.items) {
      // An item without a switch has an empty key, which must not be reported as a field.
      if (!item.switch_.as_str().empty()) out.push_back(item.switch_);
      for (const RowSpec& row : item.rows)
        for (FieldId& k : row.keys()) out.push_back(std::move(k));
    }
  } else if (const auto* p = control.if_<Control::NumberPair>()) {
    out.push_back(p->first.second);
    out.push_back(p->second.second);
  } else if (const auto* sides = control.if_<Control::Sides>()) {
    // A sides row covers its own key, one key per side and the key stored in same.
    out.push_back(key);
    for (const auto& side : sides->sides) out.push_back(side.second);
    out.push_back(sides->same);
  } else {
    out.push_back(key);
  }
  return out;
}

// Clearing a sides row goes through its own key alone, not through the keys of each side.
std::vector<FieldId> RowSpec::clear_keys() const {
  if (control.if_<Control::Sides>() || control.if_<Control::Chips>()) return {key};
  return keys();
}

StackItem StackItem::new_(std::string id, std::string label) {
  StackItem s;
  s.id = std::move(id);
  s.label = std::move(label);
  return s;
}

SectionSpec SectionSpec::new_(std::string key, std::string title) {
  SectionSpec s;
  s.key = std::move(key);
  s.title = std::move(title);
  return s;
}
// Appends to the rows already present, so it can be mixed freely with row().
SectionSpec SectionSpec::with_rows(std::vector<RowSpec> more) && {
  for (RowSpec& r : more) rows.push_back(std::move(r));
  return std::move(*this);
}
SectionSpec SectionSpec::row(RowSpec r) && {
  rows.push_back(std::move(r));
  return std::move(*this);
}
// An empty optional adds nothing, which lets a conditional row stay inside the call chain.
SectionSpec SectionSpec::row(std::optional<RowSpec> r) && {
  if (r) rows.push_back(std::move(*r));
  return std::move(*this);
}
SectionSpec SectionSpec::action(Action a, std::string label) && {
  actions.emplace_back(std::move(a), std::move(label));
  return std::move(*this);
}
SectionSpec SectionSpec::action(const tsr_app_commands::command::Command& c, std::string label) && {
  actions.emplace_back(Action::from(c), std::move(label));
  return std::move(*this);
}
SectionSpec SectionSpec::with_add(AddPicker picker) && {
  add = std::move(picker);
  return std::move(*this);
}
SectionSpec SectionSpec::closed() && {
  open = false;
  return std::move(*this);
}
// Puts the row with key k and all rows after it into a group, overwriting groups set earlier. On
// rows a, b, c, d, calling it for b and then for d leaves b and c in the first group and d in the
// second; the reverse order would put d in b's group. Rows added afterwards are not covered, and
// an unknown key changes nothing.
SectionSpec SectionSpec::group_from(const FieldId& k, std::string_view title, std::uint8_t kind) && {
  bool on = false;
  for (RowSpec& r : rows) {
    on = on || r.key == k;
    if (on) r.group = RowGroup{title, kind};
  }
  return std::move(*this);
}

// Standard typography keeps the font's own size, and any other setting forces 12.5 px.
ui::TextFont resize_body(FormTypography t, ui::TextFont font) {
  if (t != FormTypography::Standard) font.size = ui::Val::px(12.5f);
  return font;
}
ui::TextFont body(FormTypography t) { return resize_body(t, tokens::ty::body()); }

// ---------------------------------------------------------------- messages

bool operator==(const FormEdit& a, const FormEdit& b) {
  return a.key == b.key && tsr_model::props::same_value(a.value, b.value) && a.scope == b.scope;
}

std::ostream& operator<<(std::ostream& os, const FormEdit& e) {
  os << "FormEdit { key: " << e.key.debug() << ", value: ";
  if (e.value)
    os << "Some(" << e.value->display() << ")";
  else
    os << "None";
  os << ", scope: " << (e.scope ? "Some(" + e.scope->debug() + ")" : std::string("None")) << " }";
  return os;
}

std::ostream& operator<<(std::ostream& os, const OpenPickerFor& m) {
  return os << "OpenPickerFor(" << m.field.debug() << ")";
}

// Turns requests naming a field into requests naming the picker entity. The picker may not have
// been spawned yet, so a request without a match is kept for later runs.
void open_picker_for(ecs::World& world, ecs::Local<std::vector<PendingPicker>> pending,
                     ecs::Local<ecs::MessageCursor<OpenPickerFor>> cursor) {
  if (auto* queue = world.messages<OpenPickerFor>())
    cursor->read(*queue, [&](const OpenPickerFor& m) { pending->push_back({m.field, 0}); });
  if (pending->empty()) return;
  // Takes the list out before walking it, because unmatched requests are pushed back onto pending
  // inside the loop. The clear gives the moved-from vector a known empty state.
  std::vector<PendingPicker> walk = std::move(*pending);
  pending->clear();
  std::vector<popover::OpenPicker> opens;
  for (PendingPicker& request : walk) {
    bool found = false;
    for (auto [e, picker] : world.query<ecs::Entity, const PickerCtl>()) {
      if (!(picker.field == request.field)) continue;
      opens.push_back(popover::OpenPicker{picker.groups, e, picker.field, false, picker.title});
      found = true;
      // If several pickers share a field, the first one the query yields is opened.
      break;
    }
    // A new request starts at 0 tries and is queued again after each of its first ten misses. The
    // eleventh miss drops it, so a field that never gets a picker does not stay queued forever.
    if (found || request.tries >= 10) continue;
    ++request.tries;
    pending->push_back(std::move(request));
  }
  for (popover::OpenPicker& m : opens) world.write_message(std::move(m));
}

}  // namespace tsr_design::form::spec
