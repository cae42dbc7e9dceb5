// The presenter layout's JSON form and the presenter display's texts.
#include <array>
#include <cmath>
#include <string>

#include "json_text/parse.hpp"

#include "deck_runtime/present.hpp"

namespace deck_runtime::present {

namespace {

// A name's position here is its field number: read_field switches on it, and the array form of a
// layout lists its values in the same order. Moving or adding a name means changing read_field,
// and the count in read_json's length error, along with it.
constexpr std::array<std::string_view, 9> kKeys = {"current",          "next",       "notes",
                                                   "clock",            "timer_mode", "ready_to_advance",
                                                   "show_builds_left", "notes_size", "clock_size"};

// Reads one field by its index into `out`; an error text on failure.
std::optional<std::string> read_field(std::size_t field, const json_text::Value& v, PresenterLayout& out) {
  // On a value of the wrong type the target keeps what it had, and the returned text names the key
  // through `field`.
  const auto flag = [&](bool& target) -> std::optional<std::string> {
    if (!v.is_bool()) return "invalid type for \"" + std::string(kKeys[field]) + "\": expected a boolean";
    target = v.as_bool();
    return std::nullopt;
  };
  const auto size = [&](std::uint16_t& target) -> std::optional<std::string> {
    if (v.is_number() && v.number_kind() == json_text::NumberKind::Unsigned) {
      const auto n = v.as_unsigned();
      // The range is checked before the cast, which would otherwise wrap: 65535 is stored, while
      // 65536 would become 0 and is refused with its value in the text.
      if (n <= 65535) {
        target = static_cast<std::uint16_t>(n);
        return std::nullopt;
      }
      return "invalid value " + std::to_string(n) + " for \"" + std::string(kKeys[field]) + "\": expected u16";
    }
    return "invalid value for \"" + std::string(kKeys[field]) + "\": expected u16";
  };
  switch (field) {
    case 0: return flag(out.current);
    case 1: return flag(out.next);
    case 2: return flag(out.notes);
    case 3: return flag(out.clock);
    case 4: {
      if (!v.is_string()) return std::string("invalid type for \"timer_mode\": expected a string");
      const auto& s = v.as_string();
      if (s == "elapsed") {
        out.timer_mode = PresenterTimerMode::Elapsed;
      } else if (s == "remaining") {
        out.timer_mode = PresenterTimerMode::Remaining;
      } else {
        return "unknown variant `" + s + "`, expected `elapsed` or `remaining`";
      }
      return std::nullopt;
    }
    case 5: return flag(out.ready_to_advance);
    case 6: return flag(out.show_builds_left);
    case 7: return size(out.notes_size);
    case 8: return size(out.clock_size);
    // read_json stays below this case: an object key gives an index from 0 to 8, and an array
    // longer than the key list is refused first.
    default: return std::string("no such field");
  }
}

}  // namespace

// The values are booleans, two fixed words and whole numbers, so nothing needs escaping. A timer
// mode other than Remaining is written as "elapsed".
std::string PresenterLayout::to_json() const {
  // Built as text so the keys keep the field order.
  const auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  return "{\"current\":" + b(current) + ",\"next\":" + b(next) + ",\"notes\":" + b(notes) +
         ",\"clock\":" + b(clock) + ",\"timer_mode\":\"" +
         (timer_mode == PresenterTimerMode::Remaining ? "remaining" : "elapsed") +
         "\",\"ready_to_advance\":" + b(ready_to_advance) + ",\"show_builds_left\":" + b(show_builds_left) +
         ",\"notes_size\":" + std::to_string(notes_size) + ",\"clock_size\":" + std::to_string(clock_size) + "}";
}

std::expected<PresenterLayout, std::string> PresenterLayout::from_json(std::string_view text) {
  const auto value = json_text::parse(text);
  if (!value) return std::unexpected(std::string("not JSON"));
  return read_json(*value);
}

// Takes either an object or an array. Fields that the input leaves out keep the defaults of
// PresenterLayout, so `{}` and `[]` both give the default layout.
std::expected<PresenterLayout, std::string> PresenterLayout::read_json(const json_text::Value& value) {
  PresenterLayout out;
  if (value.is_object()) {
    std::array<bool, kKeys.size()> set{};
    for (const auto& member : value.members()) {
      const auto it = std::ranges::find(kKeys, std::string_view(member.key));
      // Unknown keys are skipped without an error, whatever their value is.
      if (it == kKeys.end()) continue;
      const auto field = static_cast<std::size_t>(it - kKeys.begin());
      // A repeated known key is an error even when both values agree; repeated unknown keys never
      // get this far.
      if (set[field]) return std::unexpected("duplicate field `" + member.key + "`");
      set[field] = true;
      if (auto error = read_field(field, member.value, out)) return std::unexpected(std::move(*error));
    }
    return out;
  }
  if (value.is_array()) {
    const auto& items = value.items();
    // A shorter array is fine and fills the leading fields: `[true, false]` sets `current` and
    // `next` and leaves the other seven at their defaults.
    if (items.size() > kKeys.size()) {
      return std::unexpected("invalid length " + std::to_string(items.size()) +
                             ", expected struct PresenterLayout with 9 elements");
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto error = read_field(i, items[i], out)) return std::unexpected(std::move(*error));
    }
    return out;
  }
  return std::unexpected(std::string("invalid type: expected struct PresenterLayout"));
}

}  // namespace deck_runtime::present

namespace deck_runtime::present::presenter {

// Minutes are not folded into hours: 3725 seconds gives 3725 / 60 = 62 and 3725 % 60 = 5, so
// "62:05".
std::string clock_text(std::uint64_t seconds) {
  const auto two = [](std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return two(seconds / 60) + ":" + two(seconds % 60);
}

std::string clock_line(double elapsed, bool remaining, double planned, std::size_t cue, std::size_t cues) {
  // A negative time would be undefined when converted to an unsigned integer in the return below,
  // so it counts as zero.
  elapsed = std::max(elapsed, 0.0);
  // Counting down rounds up and counting up rounds down, so both start on a whole value: with 60
  // planned and 0.5 elapsed, the remaining 59.5 shows as "01:00" and the elapsed time as "00:00".
  // Past the planned time the remainder stays at zero.
  const double t = remaining ? std::ceil(std::max(planned - elapsed, 0.0)) : std::floor(elapsed);
  return clock_text(static_cast<std::uint64_t>(t)) + "    cue " + std::to_string(cue + 1) + " / " +
         std::to_string(cues);
}

StatusLine status_line(const Presentation& p, bool builds_left, bool ready_flag, player::Time now) {
  StatusLine line;
  if (!p.player) return line;
  const std::size_t c = p.player->current();
  std::uint32_t builds = 0;
  bool ready = false;
  bool candidate = false;
  // Without build information the ready flag decides alone. With it, the information must belong
  // to the current position, no build may be left and none may be running.
  if (!p.presenter_builds) {
    candidate = ready_flag;
  } else if (p.presenter_builds->slide == c) {
    builds = p.presenter_builds->left;
    candidate = builds == 0 && ready_flag && !p.presenter_builds->running;
  }
  if (candidate) {
    const deck_model::Cue* cue = p.player->cue(c);
    const bool entrance = cue != nullptr && p.entrance_time(cue->slide, now).has_value();
    // Being ready also needs a last frame that shows this same cue, outside a transition and with
    // no entrance still under way at `now`.
    if (p.last_frame && p.last_frame->current == c && !p.last_frame->transitioning && !entrance) {
      ready = true;
    } else {
      builds = 0;
    }
  }
  constexpr std::array<float, 3> green{0.52F, 0.89F, 0.67F};
  // The count comes before the ready text. With `builds_left` off and builds remaining the line
  // stays empty, because `ready` needs a count of zero.
  if (builds == 1 && builds_left) {
    line.text = "1 build left";
  } else if (builds >= 2 && builds_left) {
    line.text = std::to_string(builds) + " builds left";
  } else if (ready) {
    line.text = p.player->at_end() ? "Final slide" : "Ready to advance";
    line.color = green;
  }
  return line;
}

}  // namespace deck_runtime::present::presenter
