// The presentation options as the sheet edits them: form edits into the
// draft, the draft as form values, the options of a start without the
// sheet, and the display entities with their choices.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <tuple>

#include "tessarine/export/plan.hpp"
#include "tessarine/presentation_options.hpp"

namespace tessarine::presentation_options {

namespace {

namespace spec = tsr_design::form::spec;
using std::chrono::nanoseconds;

// Indexed by Field::Kind, so the order must follow the enumerators. A key in the wrong place would
// tie a form row to the name of another option.
constexpr std::string_view kKeys[] = {
    "present.audience-display", "present.presenter-display",
    "present.presenter",        "present.presenter-duration",
    "present.fullscreen",       "present.frame-rate",
    "present.webcam",           "present.play-sound",
    "present.autoplay",         "present.slide-duration",
    "present.build-duration",   "present.loop",
};

// An unsigned decimal, an optional leading "+" accepted; none for
// anything else.
std::optional<std::uint64_t> unsigned_of(std::string_view text) {
  // "+60" gives 60. "60 fps", "-1" and a number beyond 64 bits give none, because from_chars must
  // succeed and also reach the end of the text.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Text comes back without the formatting of display(), while other kinds of value use it. A frame
// rate can therefore arrive as text or as a number and still go through unsigned_of.
std::string text_of(const tsr_model::props::PropValue& value) {
  if (const auto text = value.as_str()) return std::string(*text);
  return value.display();
}

// Reads back what display_text writes: the low 32 bits are the first part of the entity and the
// high 32 bits the second, so 4294967303 becomes {7, 1}. This must stay in step with
// Entity::bits(). "auto", 0 and anything unreadable give none.
std::optional<ecs::Entity> display_of(const tsr_model::props::PropValue& value) {
  const auto id = unsigned_of(text_of(value));
  if (!id || *id == 0) return std::nullopt;
  return ecs::Entity{static_cast<std::uint32_t>(*id & 0xffffffffU),
                     static_cast<std::uint32_t>(*id >> 32)};
}

std::string display_text(const std::optional<ecs::Entity>& display) {
  return display ? std::to_string(display->bits()) : std::string("auto");
}

// Seconds clamped to 0..600, kept to the nanosecond; none when not finite.
std::optional<nanoseconds> duration_of(const tsr_model::props::PropValue& value) {
  const auto seconds = value.as_f64();
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  // Clamping before the conversion keeps the product within 64 bits: at most 600 s, or
  // 600000000000 ns. An input of 2.5 becomes 2500000000 ns. NaN was turned away above because
  // clamp would let it through.
  const double held = std::clamp(*seconds, 0.0, 600.0);
  return nanoseconds(static_cast<std::int64_t>(std::llround(held * 1e9)));
}

double seconds_of(nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// A display entity that still stands for a connected display.
bool connected_display(ecs::World& world, const std::optional<ecs::Entity>& display) {
  // Being alive is not enough: a display entity stays in the world after its monitor is unplugged,
  // until sync_displays removes it. The comparison with the current monitor list covers that gap.
  if (!display || !world.is_alive(*display)) return false;
  const auto* monitor = world.get<window::Monitor>(*display);
  const auto* monitors = world.get_resource<window::Monitors>();
  return monitor != nullptr && monitors != nullptr &&
         std::ranges::find(monitors->list, *monitor) != monitors->list.end();
}

}  // namespace

// The key carries the field itself as its binding, which is how Draft::edit finds out which option
// an edit belongs to.
tsr_design::form::field::FieldId Field::key() const {
  return tsr_design::form::field::FieldId::bound(kKeys[kind], *this);
}

std::string Field::debug() const { return "Field(" + std::string(kKeys[kind]) + ")"; }

// Applies one form edit to the draft. Edits bound to something else or without a value are
// ignored, and a value of the wrong type leaves its option as it was. The two display fields
// differ: a value that names no entity clears them.
void Draft::edit(const spec::FormEdit& edit) {
  const Field* field = edit.key.binding<Field>();
  if (field == nullptr || !edit.value) return;
  const tsr_model::props::PropValue& value = *edit.value;
  auto& o = options;
  const auto flag = [&](bool& target) {
    if (const auto b = value.as_bool()) target = *b;
  };
  switch (field->kind) {
    case Field::AudienceDisplay:
      o.audience_display = display_of(value);
      break;
    case Field::PresenterDisplay:
      o.presenter_display = display_of(value);
      break;
    case Field::Presenter:
      flag(o.presenter);
      break;
    case Field::Fullscreen:
      flag(o.fullscreen);
      break;
    case Field::Webcam:
      flag(o.webcam);
      break;
    case Field::PlaySound:
      flag(o.play_sound);
      break;
    case Field::Autoplay:
      flag(o.autoplay.enabled);
      break;
    case Field::Loop:
      flag(o.autoplay.looping);
      break;
    case Field::PresenterDuration: {
      const auto number = value.as_f64();
      // The countdown can be changed but not created here, since its row exists only when the
      // draft started with one. Minutes are rounded and then held to a day: 0.4 becomes 1, and
      // 2000 becomes 1440.
      if (!number || !std::isfinite(*number) || !o.presenter_duration) break;
      const double minutes = std::clamp(std::round(*number), 1.0, 1440.0);
      o.presenter_duration = std::chrono::duration_cast<nanoseconds>(
          std::chrono::minutes(static_cast<std::int64_t>(minutes)));
      break;
    }
    // The number is capped before it is narrowed to 32 bits; without the cap, 4294967297 would
    // wrap round to 1 fps.
    case Field::FrameRate:
      if (const auto fps = unsigned_of(text_of(value)))
        o.frame_rate = options::from_fps(
            static_cast<std::uint32_t>(std::min<std::uint64_t>(*fps, UINT32_MAX)));
      break;
    case Field::SlideDuration:
      if (const auto d = duration_of(value)) o.autoplay.slide = *d;
      break;
    case Field::BuildDuration:
      if (const auto d = duration_of(value)) o.autoplay.build = *d;
      break;
  }
}

// The reverse of edit, in the same units: durations in seconds, the countdown in minutes, displays
// as entity numbers or "auto". Without a countdown its key is left out. A change of unit or text
// form here needs the same change in edit and in the controls of the sheet.
spec::FormValues Draft::values() const {
  spec::FormValues values;
  const auto& o = options;
  const auto set = [&](Field::Kind kind, spec::Value value) {
    values.set(Field{kind}.key(), spec::Shown::own(std::move(value)));
  };
  set(Field::AudienceDisplay, spec::Value::Text(display_text(o.audience_display)));
  set(Field::PresenterDisplay, spec::Value::Text(display_text(o.presenter_display)));
  set(Field::Presenter, spec::Value::Bool(o.presenter));
  set(Field::Fullscreen, spec::Value::Bool(o.fullscreen));
  set(Field::Webcam, spec::Value::Bool(o.webcam));
  set(Field::PlaySound, spec::Value::Bool(o.play_sound));
  set(Field::Autoplay, spec::Value::Bool(o.autoplay.enabled));
  set(Field::Loop, spec::Value::Bool(o.autoplay.looping));
  set(Field::FrameRate, spec::Value::Text(std::to_string(options::fps(o.frame_rate))));
  set(Field::SlideDuration, spec::Value::Num(seconds_of(o.autoplay.slide)));
  set(Field::BuildDuration, spec::Value::Num(seconds_of(o.autoplay.build)));
  if (o.presenter_duration)
    set(Field::PresenterDuration, spec::Value::Num(seconds_of(*o.presenter_duration) / 60.0));
  return values;
}

// A document that is gone or has no PresentationCamera component counts as camera off.
bool presentation_camera(const ecs::World& world, ecs::Entity document) {
  const auto* flag = world.is_alive(document) ? world.get<PresentationCamera>(document) : nullptr;
  return flag != nullptr && flag->on;
}

// Gives a one-line summary of the state. With the default switches and autoplay at 5 s and 2.5 s
// it ends in "autoplay 5 s / 2.5 s", and with autoplay off the timings are left out.
std::string Modal::describe() const {
  if (!draft) return "presentation options closed";
  const auto& o = draft->options;
  const auto seconds = [](nanoseconds d) {
    std::string text = std::to_string(std::chrono::duration<double>(d).count());
    // to_string gives six decimals, so 2.5 arrives as "2.500000" and is cut to "2.5". For 10 the
    // cut stops at the point, leaving "10.", so the zero of the whole number survives and only the
    // point is dropped after it.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text.pop_back();
    return text + " s";
  };
  std::string out = std::string("presentation options open · presenter ") +
                    (o.presenter ? "on" : "off") + " · fullscreen " +
                    (o.fullscreen ? "on" : "off") + " · autoplay ";
  if (!o.autoplay.enabled) return out + "off";
  out += seconds(o.autoplay.slide) + " / " + seconds(o.autoplay.build);
  if (o.autoplay.looping) out += " · loop";
  return out;
}

// Builds the options of a start without the sheet, which the sheet also takes as its base. The
// timings come from the movie export defaults and are filled in although autoplay is off, so
// switching it on later starts from sensible values. The displays and the countdown keep their
// initial state.
options::PresentationOptions windowed(const ecs::World& world, ecs::Entity document,
                                      options::FrameRateLimit frame_rate, bool presenter) {
  const export_::plan::Options defaults;
  options::PresentationOptions o;
  o.autoplay.enabled = false;
  o.autoplay.looping = false;
  o.autoplay.slide = std::chrono::duration_cast<nanoseconds>(
      std::chrono::duration<double>(defaults.movie_slide_seconds));
  o.autoplay.build = std::chrono::duration_cast<nanoseconds>(
      std::chrono::duration<double>(defaults.movie_build_seconds));
  o.presenter = presenter;
  o.fullscreen = false;
  o.webcam = presentation_camera(world, document);
  o.play_sound = true;
  o.frame_rate = frame_rate;
  return o;
}

// The main display comes first because false sorts before true, then the rest from left to right
// and top to bottom. The entity number settles ties, so mirrored displays at the same position
// keep a fixed order.
void sort_displays(std::vector<DisplayEntry>& displays) {
  std::ranges::sort(displays, [](const DisplayEntry& a, const DisplayEntry& b) {
    return std::tuple(!a.primary, a.monitor.x, a.monitor.y, a.entity.bits()) <
           std::tuple(!b.primary, b.monitor.x, b.monitor.y, b.entity.bits());
  });
}

// Takes its entries from the display entities, not from the monitor list, so it is as current as
// the last sync_displays.
std::vector<DisplayEntry> displays(ecs::World& world) {
  std::vector<DisplayEntry> out;
  for (const auto& [e, monitor] : world.query<ecs::Entity, const window::Monitor>())
    out.push_back({e, monitor, world.get<PrimaryDisplay>(e) != nullptr});
  sort_displays(out);
  return out;
}

// The label numbers follow the order given, so the list should be sorted first. A nameless main
// display reads "1 · Display · 1920 × 1080 · Main". The value is the entity number in the form
// display_text uses, which lets the picker find the current choice.
std::vector<spec::Choice> monitor_choices(const std::vector<DisplayEntry>& displays) {
  std::vector<spec::Choice> out;
  for (std::size_t n = 0; n < displays.size(); ++n) {
    const auto& d = displays[n];
    std::string label = std::to_string(n + 1) + " \u00b7 " +
                        (d.monitor.name.empty() ? "Display" : d.monitor.name) + " \u00b7 " +
                        std::to_string(d.monitor.width) + " \u00d7 " +
                        std::to_string(d.monitor.height);
    if (d.primary) label += " \u00b7 Main";
    out.push_back(spec::Choice::new_(std::to_string(d.entity.bits()), std::move(label)));
  }
  return out;
}

spec::Control picker(std::vector<spec::Choice> choices) {
  spec::ChoiceGroup group;
  group.choices = std::move(choices);
  return spec::Control::Picker{{std::move(group)}, ""};
}

// Replaces chosen displays that are no longer connected. An unset choice stays unset, as that
// means automatic. The audience display is settled first because the presenter display must avoid
// it.
void keep_connected(ecs::World& world, options::PresentationOptions& options) {
  std::vector<std::pair<ecs::Entity, window::Monitor>> connected;
  const auto* monitors = world.get_resource<window::Monitors>();
  if (monitors != nullptr)
    for (const auto& m : monitors->list)
      for (const auto& [e, monitor] : world.query<ecs::Entity, const window::Monitor>())
        if (monitor == m) {
          // The pairs keep the order of the monitor list, since the index of a centered window is
          // looked up in them further down.
          connected.emplace_back(e, monitor);
          break;
        }
  if (options.audience_display && !connected_display(world, options.audience_display)) {
    options.audience_display.reset();
    for (ecs::Entity w : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
      const auto* win = world.get<window::Window>(w);
      if (win == nullptr || connected.empty()) break;
      // Index 0 is the answer when the window's position names no monitor or lies outside all of
      // them, so the first connected display is used.
      std::size_t index = 0;
      if (win->position.kind == window::WindowPosition::Kind::Centered)
        index = win->position.monitor;
      if (win->position.kind == window::WindowPosition::Kind::At)
        for (std::size_t i = 0; i < connected.size(); ++i) {
          const auto& m = connected[i].second;
          // The sizes are cast to signed because a display left of the origin has a negative x;
          // adding an unsigned width would spoil the comparison. The right and bottom edges are
          // exclusive: with two displays 1920 wide side by side, x = 1920 belongs to the second.
          if (win->position.x >= m.x && win->position.y >= m.y &&
              win->position.x < m.x + static_cast<std::int32_t>(m.width) &&
              win->position.y < m.y + static_cast<std::int32_t>(m.height)) {
            index = i;
            break;
          }
        }
      if (index < connected.size()) options.audience_display = connected[index].first;
      break;
    }
  }
  if (options.presenter_display && !connected_display(world, options.presenter_display)) {
    options.presenter_display.reset();
    // Takes the first connected display that the audience does not use. With a single display in
    // use by the audience the choice stays empty.
    for (const auto& [e, monitor] : connected)
      if (!options.audience_display || e != *options.audience_display) {
        options.presenter_display = e;
        break;
      }
  }
}

// Keeps one entity for each listed monitor and reuses those that still match, so that choices
// stored by entity stay valid. A monitor whose data changed, for instance its resolution, matches
// nothing: its entity is removed and a new one made. Without the Monitors resource all display
// entities go.
void sync_displays(ecs::World& world) {
  const auto* monitors = world.get_resource<window::Monitors>();
  const std::vector<window::Monitor> none;
  const auto& list = monitors ? monitors->list : none;
  // Copied out first, because the loop below despawns and changes entities, which must not happen
  // while the query is being walked.
  std::vector<std::pair<ecs::Entity, window::Monitor>> held;
  for (const auto& [e, monitor] : world.query<ecs::Entity, const window::Monitor>())
    held.emplace_back(e, monitor);
  // Marks list places that already have an entity. Each place is claimed once, so two identical
  // monitors keep two entities.
  std::vector<bool> kept(list.size(), false);
  for (const auto& [e, monitor] : held) {
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!kept[i] && list[i] == monitor) {
        at = i;
        break;
      }
    if (!at) {
      world.despawn(e);
      continue;
    }
    kept[*at] = true;
    // The first listed monitor is the main one. The marker is touched only when it differs, so an
    // unchanged display is not modified on each run.
    const bool primary = *at == 0;
    if (primary != (world.get<PrimaryDisplay>(e) != nullptr)) {
      if (primary)
        world.insert(e, PrimaryDisplay{});
      else
        world.remove<PrimaryDisplay>(e);
    }
  }
  // Monitors that no entity claimed are new and get one here.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (kept[i]) continue;
    const ecs::Entity e = world.spawn(list[i]);
    if (i == 0) world.insert(e, PrimaryDisplay{});
  }
}

}  // namespace tessarine::presentation_options
