// The process-wide capture lists, the picker's choice groups and the
// scripted runs' fixture reader.
#include <cctype>
#include <mutex>
#include <ostream>
#include <string>

#include "common/quote.hpp"
#include "tessarine/capture.hpp"

namespace tessarine::capture {

namespace {

using tsr_design::form::spec::Choice;
namespace dc = deck_sources::capture;

// Guards the value in lists_slot(), which takes no lock itself, so lists() and publish() lock this
// before they touch it. Both statics are built on first use, which C++ makes thread-safe.
std::mutex& lists_mutex() {
  static std::mutex m;
  return m;
}
Lists& lists_slot() {
  static Lists l;
  return l;
}

// The result is a view into the caller's text, so it must not outlive that text. Text of spaces
// alone comes back empty. The casts matter because std::isspace is undefined for a negative char,
// which a UTF-8 byte can be.
std::string_view trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}

// Every refresh entry shares one id and one message; just the label differs between groups.
Choice refresh_choice(std::string label) {
  return Choice::new_("capture:refresh", std::move(label))
      .with_action(tsr_design::action::Action::message(CaptureAction::Refresh));
}

// A fixture number: a non-negative integer's low 32 bits; anything else is
// absent.
std::optional<std::uint32_t> number(const json_text::Value& object, std::string_view key) {
  const json_text::Value* v = object.is_object() ? object.find(key) : nullptr;
  if (!v || !v->is_number() || v->number_kind() != json_text::NumberKind::Unsigned) return std::nullopt;
  // The mask wraps and does not clamp: 4294967301 becomes 5.
  return static_cast<std::uint32_t>(v->as_unsigned() & 0xFFFF'FFFFU);
}

// A missing key, a non-string value and a non-object all give an empty string, so callers can't
// tell them from a real empty one.
std::string text(const json_text::Value& object, std::string_view key) {
  const json_text::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : std::string();
}

const json_text::Value* array(const json_text::Value& object, std::string_view key) {
  const json_text::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_array() ? v : nullptr;
}

}  // namespace

// The copy is made while the lock is held, so a caller keeps a steady snapshot that later
// publishes don't change.
Lists lists() {
  std::lock_guard lock(lists_mutex());
  return lists_slot();
}

// Comparing and storing under one lock means that when two threads publish equal new lists, only
// the first gets true. False means nothing changed.
bool publish(Lists next) {
  std::lock_guard lock(lists_mutex());
  if (lists_slot() == next) return false;
  lists_slot() = std::move(next);
  return true;
}

std::ostream& operator<<(std::ostream& os, CaptureAction action) {
  switch (action) {
    case CaptureAction::Refresh:
      return os << "Refresh";
    case CaptureAction::RequestPermission:
      return os << "RequestPermission";
    case CaptureAction::OpenSettings:
      return os << "OpenSettings";
  }
  // Reached for a value outside the enumerators: 7 prints as CaptureAction(7).
  return os << "CaptureAction(" << static_cast<int>(action) << ")";
}

// Gives the groups to show when there is no list to pick from. An empty result tells window_groups
// and display_groups to build their own. Denial is tested first, so it wins even when nothing has
// been listed yet.
std::vector<ChoiceGroup> instead_of_list(bool listed, bool denied) {
  using tsr_design::action::Action;
  if (denied) {
    // No system pane exists to open here, and a grant applies at once, so
    // the group offers neither "Open System Settings…" nor a restart.
    ChoiceGroup group{"Screen Recording is off for Tessarine", {}};
    group.choices.push_back(Choice::new_("capture:allow", "Allow Screen Recording\u2026")
                                .with_action(Action::message(CaptureAction::RequestPermission)));
    group.choices.push_back(refresh_choice("Check Again"));
    return {std::move(group)};
  }
  if (!listed) return {ChoiceGroup{"Looking\u2026", {refresh_choice("Refresh List")}}};
  return {};
}

std::vector<ChoiceGroup> window_groups(const Lists& lists, std::string_view current) {
  if (auto instead = instead_of_list(lists.listed, lists.denied); !instead.empty()) return instead;
  std::vector<ChoiceGroup> out;
  // This group is pushed whatever the lists hold, so Refresh stays on offer and out.back() below
  // is valid.
  out.push_back(ChoiceGroup{lists.windows.empty() ? "No windows to capture" : "", {refresh_choice("Refresh List")}});
  const std::string_view chosen = trim(current);
  // A choice that matches no window now still gets an entry, so the picker can show what is set.
  if (!chosen.empty() && !dc::resolve_window(chosen, lists.windows)) {
    // The entry keeps the untrimmed text as its id, equal to the value passed in, although
    // matching uses the trimmed form.
    Choice c = Choice::new_(std::string(current), "");
    if (const auto target = dc::WindowTarget::parse(chosen)) {
      c.label = target->label();
      c.subtitle = "not open";
    } else {
      c.label = std::string(chosen);
      c.subtitle = "no match";
    }
    out.push_back(ChoiceGroup{"Chosen", {std::move(c)}});
  }
  for (const WindowInfo& w : lists.windows) {
    const std::string app = w.app.empty() ? "Other" : w.app;
    Choice c = Choice::new_(dc::WindowTarget::of(w).encode(), trim(w.title).empty() ? "Untitled Window" : w.label());
    c.subtitle = app;
    // Only neighbours are grouped, so the order of lists.windows matters: apps A, A, B, A would
    // give three groups, A, B and A.
    if (out.back().title != app) out.push_back(ChoiceGroup{app, {}});
    out.back().choices.push_back(std::move(c));
  }
  return out;
}

std::vector<ChoiceGroup> display_groups(const Lists& lists) {
  if (auto instead = instead_of_list(lists.listed, lists.denied); !instead.empty()) return instead;
  std::vector<ChoiceGroup> out;
  out.push_back(ChoiceGroup{lists.displays.empty() ? "No displays found" : "", {refresh_choice("Refresh List")}});
  ChoiceGroup all{"", {}};
  for (std::size_t i = 0; i < lists.displays.size(); ++i) {
    const DisplayInfo& d = lists.displays[i];
    // A display's id in the picker is its place in the list counted from 1, not DisplayInfo::id,
    // so the second entry is "2" whatever its own id.
    const std::string n = std::to_string(i + 1);
    Choice c = Choice::new_(n, "Display " + n + (d.main ? " (main)" : ""));
    c.subtitle = std::to_string(d.width) + " \u00D7 " + std::to_string(d.height);
    all.choices.push_back(std::move(c));
  }
  if (!all.choices.empty()) out.push_back(std::move(all));
  return out;
}

// Bad input mostly falls back to defaults: the one error is a permission string other than granted
// or denied. A permission that isn't a string is ignored, and a value that isn't an object gives
// empty lists.
std::expected<Lists, std::string> lists_from_json(const json_text::Value& value) {
  Lists out;
  // A fixture counts as listed even without a windows array, so the picker says there are no
  // windows instead of that it is still looking.
  out.listed = true;
  if (const json_text::Value* p = value.is_object() ? value.find("permission") : nullptr; p && p->is_string()) {
    if (p->as_string() == "denied")
      out.denied = true;
    else if (p->as_string() != "granted")
      return std::unexpected("capture permission is granted or denied, not " + common::debug_quoted(p->as_string()));
  }
  if (const json_text::Value* windows = array(value, "windows")) {
    std::vector<WindowInfo> all;
    const auto& items = windows->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const json_text::Value& o = items[i];
      WindowInfo w;
      // Without a usable id the position stands in, so the third item gets 3. An item that isn't
      // an object still makes a window, with empty texts and the default size.
      w.id = number(o, "id").value_or(static_cast<std::uint32_t>(i + 1));
      w.app = text(o, "app");
      w.bundle = text(o, "bundle");
      w.title = text(o, "title");
      w.width = number(o, "width").value_or(1280);
      w.height = number(o, "height").value_or(800);
      w.pid = 1;
      w.layer = 0;
      w.on_screen = true;
      w.visible = true;
      all.push_back(std::move(w));
    }
    // Filtered and ordered exactly like a live list.
    out.windows = dc::pickable_windows(std::move(all), 0);
  }
  if (const json_text::Value* displays = array(value, "displays")) {
    const auto& items = displays->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      DisplayInfo d;
      d.id = static_cast<std::uint32_t>(i + 1);
      d.width = number(items[i], "width").value_or(1512);
      d.height = number(items[i], "height").value_or(982);
      // The first display is the main one; the fixture has no say in that, nor in the ids.
      d.main = i == 0;
      out.displays.push_back(d);
    }
  }
  return out;
}

}  // namespace tessarine::capture
