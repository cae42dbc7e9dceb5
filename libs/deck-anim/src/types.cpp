/*
 * Builds and edits animation channels and gives their types text names. with_options() sorts the
 * keys, refuses bad ones, merges equal times and then applies the handle modes stored on keys;
 * create() calls it with defaults. handles::edits() computes the handle changes and apply_edits()
 * writes them, both while building and in set_handle_mode(), so the keys stay sorted, finite and
 * distinct in time, as the evaluator expects.
 */
#include "deck_anim/types.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/number.hpp"
#include "deck_anim/handles.hpp"

namespace deck_anim {
namespace handles {

std::string_view name(CurveHandleMode mode) {
  switch (mode) {
    case CurveHandleMode::Free:
      return "free";
    case CurveHandleMode::Aligned:
      return "aligned";
    case CurveHandleMode::Automatic:
      return "automatic";
    case CurveHandleMode::ClampedAutomatic:
      return "clampedAutomatic";
  }
  return "free";
}

std::string debug_text(CurveHandleMode mode) {
  // Indexed by the enum's value, so the order here must follow the declaration; an out-of-range
  // value would read past the array.
  static constexpr std::string_view kNames[] = {"Free", "Aligned", "Automatic", "ClampedAutomatic"};
  return std::string(kNames[static_cast<std::size_t>(mode)]);
}

}  // namespace handles

namespace types {
namespace {

bool handles_finite(const KeyframeInterpolation& interpolation) {
  const auto* b = interpolation.get_if<KeyframeInterpolation::Bezier>();
  return !b || (b->handle_out.is_finite() && b->next_handle_in.is_finite());
}

// Applies edits to the keys whose times they name; refused as a whole when
// any edited handle is not finite, so a key never ends up with one.
bool apply_edits(std::vector<Keyframe>& keys, const std::vector<handles::Edit>& edits) {
  for (const auto& [time, interpolation] : edits) {
    if (!handles_finite(interpolation)) return false;
  }
  for (const auto& [time, interpolation] : edits) {
    for (auto& key : keys) {
      if (key.time == time) key.interpolation = interpolation;
    }
  }
  return true;
}

}  // namespace

bool ControlOffset::is_finite() const { return std::isfinite(dt) && std::isfinite(dv); }

std::string_view name(EasingFunction function) {
  // The order must match EasingFunction, whose value is the index; a curve added to the enum needs
  // its name here and in debug_text().
  static constexpr std::string_view kNames[] = {"sine", "quad", "cubic", "quart", "quint",
                                                "expo", "circ", "back",  "bounce", "elastic"};
  return kNames[static_cast<std::size_t>(function)];
}

std::string_view name(EasingMode mode) {
  static constexpr std::string_view kNames[] = {"easeIn", "easeOut", "easeInOut"};
  return kNames[static_cast<std::size_t>(mode)];
}

std::string debug_text(EasingFunction function) {
  static constexpr std::string_view kNames[] = {"Sine", "Quad", "Cubic", "Quart", "Quint",
                                                "Expo", "Circ", "Back", "Bounce", "Elastic"};
  return std::string(kNames[static_cast<std::size_t>(function)]);
}

std::string debug_text(EasingMode mode) {
  static constexpr std::string_view kNames[] = {"EaseIn", "EaseOut", "EaseInOut"};
  return std::string(kNames[static_cast<std::size_t>(mode)]);
}

std::string debug_text(const ControlOffset& offset) {
  return "ControlOffset { dt: " + common::format_f64(offset.dt) + ", dv: " + common::format_f64(offset.dv) + " }";
}

std::string debug_text(const KeyframeInterpolation& interpolation) {
  using I = KeyframeInterpolation;
  const auto f = [](double v) { return common::format_f64(v); };
  switch (interpolation.code()) {
    case I::HoldCode:
      return "Hold";
    case I::LinearCode:
      return "Linear";
    case I::BezierCode: {
      const auto& b = *interpolation.get_if<I::Bezier>();
      return "Bezier { handle_out: " + debug_text(b.handle_out) + ", next_handle_in: " + debug_text(b.next_handle_in) +
             " }";
    }
    case I::EaseCode: {
      const auto& e = *interpolation.get_if<I::Ease>();
      return "Ease(" + debug_text(e.function) + ", " + debug_text(e.mode) + ")";
    }
    case I::SpringCode: {
      const auto& s = *interpolation.get_if<I::Spring>();
      return "Spring { stiffness: " + f(s.stiffness) + ", damping: " + f(s.damping) + " }";
    }
    case I::StepsCode:
      return "Steps(" + std::to_string(interpolation.get_if<I::Steps>()->count) + ")";
    case I::CssBezierCode: {
      const auto& c = *interpolation.get_if<I::CssBezier>();
      return "CssBezier { x1: " + f(c.x1) + ", y1: " + f(c.y1) + ", x2: " + f(c.x2) + ", y2: " + f(c.y2) + " }";
    }
  }
  return "Linear";
}

// Decides which interpolations a channel accepts. evaluator::interpolated() tolerates more, such
// as zero steps, so keys used outside a channel are not held to these rules.
bool KeyframeInterpolation::is_valid() const {
  switch (code()) {
    case BezierCode:
      return handles_finite(*this);
    case SpringCode: {
      const auto& s = std::get<Spring>(value_);
      // -0.0 >= 0 holds, so a negative zero damping counts as zero.
      return std::isfinite(s.stiffness) && s.stiffness > 0 && std::isfinite(s.damping) && s.damping >= 0;
    }
    case StepsCode:
      return std::get<Steps>(value_).count >= 1;
    case CssBezierCode: {
      const auto& c = std::get<CssBezier>(value_);
      // The range tests on x1 and x2 already fail for NaN and infinity, so only the y values need
      // isfinite; those may lie outside [0, 1] to overshoot.
      return c.x1 >= 0 && c.x1 <= 1 && c.x2 >= 0 && c.x2 <= 1 && std::isfinite(c.y1) && std::isfinite(c.y2);
    }
    case HoldCode:
    case LinearCode:
    case EaseCode:
      return true;
  }
  return true;
}

Keyframe Keyframe::with(KeyframeInterpolation interpolation, double time, double value) {
  Keyframe key(time, value);
  key.interpolation = std::move(interpolation);
  return key;
}

bool PathTarget::carries_id(std::uint8_t kind) {
  switch (kind) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 7:
    case 8:
      return true;
    default:
      return false;
  }
}

PathTarget PathTarget::of(std::uint8_t kind, AnimId id) {
  PathTarget target;
  // Kinds above 8 become 8, and an id is stored only for kinds that carry one, so an id passed
  // with kind 4 is dropped.
  target.kind_ = std::min<std::uint8_t>(kind, 8);
  if (carries_id(target.kind_)) target.id_ = id;
  return target;
}

std::expected<AnimationChannel, std::string> AnimationChannel::create(PropertyPath path, std::vector<Keyframe> keys) {
  return with_options(std::move(path), std::move(keys), ValueSemantics::Continuous, Extrapolation::Hold,
                      Extrapolation::Hold);
}

std::expected<AnimationChannel, std::string> AnimationChannel::with_options(PropertyPath path,
                                                                            std::vector<Keyframe> keys,
                                                                            ValueSemantics semantics,
                                                                            Extrapolation before,
                                                                            Extrapolation after) {
  // Indices are sorted rather than keys, and stably, so keys with equal times keep their input
  // order for the merge below.
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Total order keeps NaN from breaking the sort; such keys are refused next.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::strong_order(keys[a].time, keys[b].time) < 0;
  });
  std::vector<Keyframe> sorted;
  sorted.reserve(keys.size());
  for (std::size_t i : order) {
    const Keyframe& key = keys[i];
    // Every key is checked before merging, even one that a later key at the same time would
    // replace, and one bad key refuses the whole channel.
    if (!std::isfinite(key.time) || !std::isfinite(key.value) || !key.interpolation.is_valid()) {
      return std::unexpected(std::string("Keyframe values must be finite"));
    }
    if (!sorted.empty() && sorted.back().time == key.time) {
      // The later key in the input wins whole, with its interpolation and handle mode: times 10,
      // 0, 10 leave two keys, the second being the third one given.
      sorted.back() = key;
    } else {
      sorted.push_back(key);
    }
  }
  if (sorted.empty()) return std::unexpected(std::string("An animation channel needs at least one keyframe"));

  AnimationChannel channel;
  channel.path_ = std::move(path);
  channel.keys_ = std::move(sorted);
  channel.semantics_ = semantics;
  channel.before_ = before;
  channel.after_ = after;
  auto& ks = channel.keys_;
  for (std::size_t i = 0; i < ks.size(); ++i) {
    const auto mode = ks[i].handle_mode;
    // Keys with no mode or with Free keep the handles they came with. Aligned starts from the
    // existing handle, the automatic modes from the neighbouring keys.
    if (!mode || *mode == handles::CurveHandleMode::Free) continue;
    const bool outgoing = i + 1 < ks.size();
    // This runs after sorting and merging, since slopes need the final neighbours. Keys are
    // handled left to right, and each edit works on the segments the previous ones left.
    apply_edits(ks, handles::edits(ks, i, *mode, outgoing, std::nullopt));
  }
  return channel;
}

bool AnimationChannel::set_handle_mode(double time, handles::CurveHandleMode mode, bool outgoing,
                                       std::optional<ControlOffset> handle) {
  // The time must equal a key's exactly; a near miss changes nothing and returns false.
  const auto found = std::find_if(keys_.begin(), keys_.end(), [&](const Keyframe& k) { return k.time == time; });
  if (found == keys_.end()) return false;
  if (handle && !handle->is_finite()) return false;
  const auto index = static_cast<std::size_t>(found - keys_.begin());
  // Edits are computed from keys_ and tried on a copy, which replaces keys_ only on success, so a
  // failure leaves both handles and mode as they were. With no edits to make, as for a lone key,
  // the mode is still recorded.
  std::vector<Keyframe> edited = keys_;
  edited[index].handle_mode = mode;
  if (!apply_edits(edited, handles::edits(keys_, index, mode, outgoing, handle))) return false;
  keys_ = std::move(edited);
  return true;
}

}  // namespace types
}  // namespace deck_anim
