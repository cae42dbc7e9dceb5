// The preferences record and its file text: the lenient reader, the sorted
// pretty writer and the merge with what another process wrote.
#include <algorithm>
#include <array>
#include <utility>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tessarine/settings.hpp"

namespace tessarine::settings {

namespace {

using json_text::Value;
using tsr_app_commands::payloads::Appearance;

// id and scale index this table by the enum value, so the rows must stay in enum order. The id
// strings are both the form values and the stored text; renaming one makes files that hold the old
// id fall back to the default size.
constexpr std::array<TextSizeEntry, 3> kTextSizes{{
    {InterfaceTextSize::Default, "default", "Default (100%)", 1.0f},
    {InterfaceTextSize::Large, "large", "Large (125%)", 1.25f},
    {InterfaceTextSize::ExtraLarge, "extra-large", "Extra Large (150%)", 1.5f},
}};

// A tab's position is its enum value in both directions: "presenter" is entry 2 and is cast to the
// Tab with value 2.
constexpr std::array<std::string_view, 5> kTabs{"general", "webcam", "presenter", "account", "models"};

// Returns the index of the matching text cast to the enum. This holds only for enums that count up
// from 0 in table order. The comparison is exact, including case.
template <class E, std::size_t N>
std::optional<E> from_table(const std::array<std::string_view, N>& ids, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (ids[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

// These tables define the words in the preferences file. Writing indexes them by enum value and
// reading searches them, so a reordered table or enum silently changes the meaning of the words in
// one direction or both.
constexpr std::array<std::string_view, 4> kCorners{"top-left", "top-right", "bottom-right", "bottom-left"};
constexpr std::array<std::string_view, 3> kSizes{"small", "medium", "large"};
constexpr std::array<std::string_view, 3> kShapes{"rectangle", "rounded", "circle"};
constexpr std::array<std::string_view, 4> kBackgrounds{"original", "remove", "blur", "color"};
constexpr std::array<std::string_view, 3> kAppearances{"light", "dark", "auto"};
constexpr std::array<std::string_view, 3> kMotions{"system", "on", "off"};
constexpr std::array<std::string_view, 3> kPresenters{"off", "on", "auto"};
// Used only for writing here; reading the timer mode is left to PresenterLayout::read_json, which
// has to accept the same words.
constexpr std::array<std::string_view, 2> kTimerModes{"elapsed", "remaining"};

// Accepts a null pointer, so the result of find can be passed straight in. A missing key, another
// type and an unknown word all give nothing, and the caller keeps its default.
template <class E, std::size_t N>
std::optional<E> enum_of(const Value* value, const std::array<std::string_view, N>& ids) {
  if (!value || !value->is_string()) return std::nullopt;
  return from_table<E>(ids, value->as_string());
}

// Only a JSON boolean counts; 1 or "true" is treated like a missing key.
std::optional<bool> bool_of(const Value* value) {
  if (!value || !value->is_bool()) return std::nullopt;
  return value->as_bool();
}

// A non-negative integer as the text gave it (no fraction, no sign).
std::optional<std::uint64_t> unsigned_of(const Value* value) {
  if (!value || !value->is_number() || value->number_kind() != json_text::NumberKind::Unsigned) return std::nullopt;
  return value->as_unsigned();
}

// Null and a missing key both read as no text, which matches text_or_null writing null for it. An
// empty string is passed on as it is.
std::optional<std::string> optional_text(const Value* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->as_string();
}

Value text_or_null(const std::optional<std::string>& text) { return text ? Value::string(*text) : Value(); }

// The file uses underscores where the form keys use hyphens: "ready_to_advance" here,
// "ready-to-advance" in edits.cpp.
Value layout_value(const deck_runtime::present::PresenterLayout& l) {
  return Value::object({
      {"clock", {}, {}, Value::boolean(l.clock)},
      {"clock_size", {}, {}, Value::unsigned_integer(l.clock_size)},
      {"current", {}, {}, Value::boolean(l.current)},
      {"next", {}, {}, Value::boolean(l.next)},
      {"notes", {}, {}, Value::boolean(l.notes)},
      {"notes_size", {}, {}, Value::unsigned_integer(l.notes_size)},
      {"ready_to_advance", {}, {}, Value::boolean(l.ready_to_advance)},
      {"show_builds_left", {}, {}, Value::boolean(l.show_builds_left)},
      {"timer_mode", {}, {}, Value::string(std::string(kTimerModes[static_cast<std::size_t>(l.timer_mode)]))},
  });
}

// If read_json gives nothing, the whole layout falls back to its defaults. The sizes are then
// clamped because the file can hold any number: a notes_size of 200 becomes 48.
deck_runtime::present::PresenterLayout read_layout(const Value& value) {
  auto layout = deck_runtime::present::PresenterLayout::read_json(value).value_or(
      deck_runtime::present::PresenterLayout{});
  layout.notes_size = std::clamp<std::uint16_t>(layout.notes_size, 14, 48);
  layout.clock_size = std::clamp<std::uint16_t>(layout.clock_size, 24, 64);
  return layout;
}

// Text that does not parse and valid JSON that is not an object give the same empty result, which
// merge_for_store takes as a reason to leave the file alone.
std::optional<Value> parse_object(std::string_view text) {
  auto parsed = json_text::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

// The last member of each key, in the object's order: a repeated key reads
// as its last value everywhere else, so the merge keeps one.
Value* member(Value& object, std::string_view key) {
  // The loop has no early exit, which is what makes the last match win. The pointer refers into
  // the object's own member list, so look it up again after adding a member.
  Value* found = nullptr;
  for (auto& m : object.members())
    if (m.key == key) found = &m.value;
  return found;
}

}  // namespace

std::span<const TextSizeEntry> text_sizes() { return kTextSizes; }
std::string_view id(InterfaceTextSize size) { return kTextSizes[static_cast<std::size_t>(size)].id; }
float scale(InterfaceTextSize size) { return kTextSizes[static_cast<std::size_t>(size)].scale; }
std::optional<InterfaceTextSize> text_size_from_id(std::string_view text) {
  for (const auto& entry : kTextSizes)
    if (entry.id == text) return entry.size;
  return std::nullopt;
}

std::string_view id(Tab tab) { return kTabs[static_cast<std::size_t>(tab)]; }
std::optional<Tab> tab_from_id(std::string_view text) { return from_table<Tab>(kTabs, text); }

// Has no failure result, unlike text_size_from_id: any text other than "off" or "on" means Auto.
PresenterWindow presenter_from_id(std::string_view text) {
  if (text == "off") return PresenterWindow::Off;
  if (text == "on") return PresenterWindow::On;
  return PresenterWindow::Auto;
}
std::string_view id(PresenterWindow value) { return kPresenters[static_cast<std::size_t>(value)]; }

namespace webcam {

// Reads each field separately, so one bad field keeps its default while the others are still
// taken. A value that is not an object gives all defaults.
WebcamPreferences read(const Value& value) {
  WebcamPreferences out;
  if (!value.is_object()) return out;
  // An empty id counts as no chosen camera. The name is taken unchanged, even when empty.
  if (auto id = optional_text(value.find("camera_id")); id && !id->empty()) out.camera_id = std::move(id);
  out.camera_name = optional_text(value.find("camera_name"));
  if (auto v = enum_of<WebcamCorner>(value.find("corner"), kCorners)) out.corner = *v;
  if (auto v = enum_of<WebcamSize>(value.find("size"), kSizes)) out.size = *v;
  if (auto v = enum_of<WebcamShape>(value.find("shape"), kShapes)) out.shape = *v;
  if (auto v = enum_of<Background>(value.find("background"), kBackgrounds)) out.background = *v;
  // Two limits apply: a value up to 255 is capped at 100, while a larger one is ignored. So 180
  // gives 100, and 300 leaves the default.
  if (auto v = unsigned_of(value.find("blur_strength")); v && *v <= 255)
    out.blur_strength = static_cast<std::uint8_t>(std::min<std::uint64_t>(*v, 100));
  // A colour is taken whole or not at all. [10, 20, 300] fails on its last channel and leaves the
  // default, not a mix of the two.
  if (const Value* color = value.find("color"); color && color->is_array() && color->items().size() == 3) {
    std::array<std::uint8_t, 3> rgb{};
    bool ok = true;
    for (std::size_t i = 0; i < 3; ++i) {
      const auto channel = unsigned_of(&color->items()[i]);
      // ok stays false after the first bad channel, and it also guards the dereference on the next
      // line.
      ok = ok && channel && *channel <= 255;
      if (ok) rgb[i] = static_cast<std::uint8_t>(*channel);
    }
    if (ok) out.color = rgb;
  }
  return out;
}

// Writes every field, with null for a camera that is not set, so that read gives the same record
// back.
Value write(const WebcamPreferences& p) {
  Value::Array rgb;
  for (const auto c : p.color) rgb.push_back(Value::unsigned_integer(c));
  return Value::object({
      {"background", {}, {}, Value::string(std::string(kBackgrounds[static_cast<std::size_t>(p.background)]))},
      {"blur_strength", {}, {}, Value::unsigned_integer(p.blur_strength)},
      {"camera_id", {}, {}, text_or_null(p.camera_id)},
      {"camera_name", {}, {}, text_or_null(p.camera_name)},
      {"color", {}, {}, Value::array(std::move(rgb))},
      {"corner", {}, {}, Value::string(std::string(kCorners[static_cast<std::size_t>(p.corner)]))},
      {"shape", {}, {}, Value::string(std::string(kShapes[static_cast<std::size_t>(p.shape)]))},
      {"size", {}, {}, Value::string(std::string(kSizes[static_cast<std::size_t>(p.size)]))},
  });
}

}  // namespace webcam

// Takes the parsed root so that both from_json and merge_for_store can use it. Order is kept and
// duplicates are not removed.
std::vector<std::string> read_recents(const Value& root) {
  std::vector<std::string> out;
  const Value* recent = root.is_object() ? root.find("recent") : nullptr;
  if (!recent || !recent->is_array()) return out;
  for (const auto& item : recent->items()) {
    // The limit counts accepted entries; skipped empty or non-text items do not use up a place.
    if (out.size() == 10) break;
    if (item.is_string() && !item.as_string().empty()) out.push_back(item.as_string());
  }
  return out;
}

// Starts from the defaults and replaces only what the text holds in a usable form. Text that is
// not a JSON object gives plain defaults, with no sign to the caller that reading failed.
Prefs Prefs::from_json(std::string_view text) {
  Prefs p;
  const auto parsed = json_text::parse(text);
  if (!parsed || !parsed->is_object()) return p;
  const Value& root = *parsed;
  if (auto v = enum_of<Appearance>(root.find("appearance"), kAppearances)) p.appearance = *v;
  if (auto v = bool_of(root.find("gray_toolbar_icons"))) p.gray_toolbar_icons = *v;
  if (const Value* v = root.find("interface_text_size"); v && v->is_string())
    if (auto size = text_size_from_id(v->as_string())) p.interface_text_size = *size;
  if (auto v = bool_of(root.find("vim"))) p.vim = *v;
  if (auto v = bool_of(root.find("autocomplete"))) p.autocomplete = *v;
  if (auto v = bool_of(root.find("align_navigator"))) p.align_navigator = *v;
  if (auto v = bool_of(root.find("animate_background"))) p.animate_background = *v;
  if (const Value* v = root.find("presenter_window"); v && v->is_string())
    p.presenter_window = presenter_from_id(v->as_string());
  // The number is capped before it is narrowed to 32 bits; otherwise 4294967297 would wrap round
  // to 1.
  if (auto v = unsigned_of(root.find("presentation_framerate")))
    p.presentation_framerate = tsr_app_commands::presentation::from_fps(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(*v, 0xffffffffu)));
  if (const Value* v = root.find("presenter_layout"); v && v->is_object()) p.presenter_layout = read_layout(*v);
  if (auto v = enum_of<tsr_design::motion::ReduceMotion>(root.find("reduce_motion"), kMotions)) p.reduce_motion = *v;
  p.recent = read_recents(root);
  // All or nothing: a single stamp that is not an unsigned integer discards the whole map. For a
  // repeated key the last stamp wins.
  if (const Value* v = root.find("comment_visits"); v && v->is_object()) {
    std::map<std::string, std::uint64_t> visits;
    bool ok = true;
    for (const auto& m : v->members()) {
      const auto stamp = unsigned_of(&m.value);
      if (!stamp) {
        ok = false;
        break;
      }
      visits[m.key] = *stamp;
    }
    if (ok) p.comment_visits = std::move(visits);
  }
  // A record that cannot be read is kept as raw JSON in ai_unread, and to_value writes that back
  // in place of ai, so saving other preferences does not destroy it.
  if (const Value* v = root.find("ai")) {
    if (auto ai = tsr_agent::Preferences::read(*v))
      p.ai = std::move(*ai);
    else
      p.ai_unread = *v;
  }
  if (const Value* v = root.find("webcam")) p.webcam = webcam::read(*v);
  return p;
}

// Writes every preference, including those still at their default. merge_for_store depends on
// this, as it compares two such values key by key. A new preference has to be added both here and
// in from_json.
Value Prefs::to_value() const {
  Value::Array recents;
  for (const auto& r : recent) recents.push_back(Value::string(r));
  Value::Object visits;
  for (const auto& [key, stamp] : comment_visits) visits.push_back({key, {}, {}, Value::unsigned_integer(stamp)});
  Value root = Value::object({
      {"ai", {}, {}, ai_unread ? *ai_unread : ai.to_json()},
      {"align_navigator", {}, {}, Value::boolean(align_navigator)},
      {"animate_background", {}, {}, Value::boolean(animate_background)},
      {"appearance", {}, {}, Value::string(std::string(kAppearances[static_cast<std::size_t>(appearance)]))},
      {"autocomplete", {}, {}, Value::boolean(autocomplete)},
      {"comment_visits", {}, {}, Value::object(std::move(visits))},
      {"gray_toolbar_icons", {}, {}, Value::boolean(gray_toolbar_icons)},
      {"interface_text_size", {}, {}, Value::string(std::string(id(interface_text_size)))},
      {"presentation_framerate", {}, {},
       Value::unsigned_integer(tsr_app_commands::presentation::fps(presentation_framerate))},
      {"presenter_layout", {}, {}, layout_value(presenter_layout)},
      {"presenter_window", {}, {}, Value::string(std::string(id(presenter_window)))},
      {"recent", {}, {}, Value::array(std::move(recents))},
      {"reduce_motion", {}, {}, Value::string(std::string(kMotions[static_cast<std::size_t>(reduce_motion)]))},
      {"version", {}, {}, Value::unsigned_integer(1)},
      {"vim", {}, {}, Value::boolean(vim)},
      {"webcam", {}, {}, webcam::write(webcam)},
  });
  return sorted(std::move(root));
}

std::string Prefs::to_json() const { return pretty(to_value()); }

// Sorts object members by key at every depth, while arrays keep their order because it carries
// meaning, as in the recent list. The sort is stable so that repeated keys stay in sequence and
// the last one remains last.
Value sorted(Value value) {
  if (value.is_array()) {
    for (auto& item : value.items()) item = sorted(std::move(item));
  } else if (value.is_object()) {
    auto& members = value.members();
    for (auto& m : members) m.value = sorted(std::move(m.value));
    std::stable_sort(members.begin(), members.end(),
                     [](const json_text::Member& a, const json_text::Member& b) { return a.key < b.key; });
  }
  return value;
}

std::string pretty(const Value& value) { return json_text::write(value, json_text::Layout::Indented); }

// Merges this process's changes since base into the list in the file. With base [a, b, c], current
// [c, a, b] and file [d, a, b, c], only c moved up, so the result is [c, d, a, b]. An entry that
// is in base and current but gone from the file, and has not moved up, stays gone.
std::vector<std::string> merge_recents(std::span<const std::string> base, std::span<const std::string> current,
                                       std::span<const std::string> file) {
  const auto first_in = [](std::span<const std::string> list, const std::string& entry) -> std::optional<std::size_t> {
    const auto it = std::ranges::find(list, entry);
    if (it == list.end()) return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
  };
  std::vector<std::string> fresh;
  for (std::size_t i = 0; i < current.size(); ++i) {
    const auto in_base = first_in(base, current[i]);
    // An entry counts as fresh if it is new or stands nearer the front than in base. One that only
    // slid back because others were put before it does not.
    if (!in_base || i < *in_base) fresh.push_back(current[i]);
  }
  std::vector<std::string> out = fresh;
  for (const auto& entry : file) {
    if (std::ranges::find(fresh, entry) != fresh.end()) continue;
    // Drops an entry that base had and current lacks, since this process removed it. An entry
    // unknown to base was added by another process and is kept.
    if (!first_in(base, entry) || first_in(current, entry)) out.push_back(entry);
  }
  if (out.size() > 10) out.resize(10);
  return out;
}

// Produces the text to store, given the file as it is now, the preferences last in step with it
// (base) and the present ones. Only top-level keys that differ between base and current are
// overwritten, so another process's changes and unknown keys survive. Without a file, everything
// is written.
Merged merge_for_store(const std::optional<std::string>& file, const Prefs& base, const Prefs& current) {
  const Value now = current.to_value();
  if (!file) return {pretty(now), false};
  auto on_disk = parse_object(*file);
  // A file that is there but holds no preferences object is not ours to
  // replace: it may be something else the user keeps at that path.
  if (!on_disk) return {std::nullopt, true};
  // Both sides go through to_value, so the comparison is between values of the same shape.
  const Value before = base.to_value();
  const auto file_recent = read_recents(*on_disk);
  for (const auto& m : now.members()) {
    // The recent list is merged entry by entry after the loop instead of being replaced whole.
    if (m.key == "recent") continue;
    const Value* was = before.find(m.key);
    Value* there = member(*on_disk, m.key);
    // With vim false in base and current but true in the file, the file keeps true. An unchanged
    // key that the file lacks is still added. The comparison covers the whole top-level value, so
    // a changed notes_size writes the complete presenter_layout.
    if (was && *was == m.value && there) continue;
    if (there) {
      *there = m.value;
    } else {
      on_disk->members().push_back({m.key, {}, {}, m.value});
    }
  }
  Value::Array merged;
  for (auto& r : merge_recents(base.recent, current.recent, file_recent)) merged.push_back(Value::string(std::move(r)));
  if (Value* there = member(*on_disk, "recent")) {
    *there = Value::array(std::move(merged));
  } else {
    on_disk->members().push_back({"recent", {}, {}, Value::array(std::move(merged))});
  }
  // Sorting again puts members appended above in their place among those already in the file.
  return {pretty(sorted(std::move(*on_disk))), false};
}

}  // namespace tessarine::settings
