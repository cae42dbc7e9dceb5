// The pose members that elements and parts share, written once over the
// handle and registered for each.
#include <array>

#include "api_doc_texts.hpp"
#include "tsr_script/api/element.hpp"
#include "tsr_script/api/globals.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api::element {

using overlay::Field;
using overlay::Op;
using overlay::OpValue;
using overlay::PoseField;

namespace {

// What the pose members need of a handle: Element and Part alike.
template <class H>
concept Posed = requires(const H& h) {
  h.tx;
  h.slide;
  h.target();
};

// The lookup reports just that there is no pose, so the message names both possible causes.
template <Posed H>
std::string not_on_slide(const H& h) {
  return h.target().display() + " is not on slide " + std::to_string(h.slide) +
         " (removed, or not on this slide)";
}

// Reads one number from the pose the transaction gives for the handle's target on its slide. A
// target without a pose there is an error, not a zero.
template <Posed H>
rhai::Result<rhai::FLOAT> get_pose(const H& h, PoseField field) {
  const auto pose = h.tx->element_pose(h.slide, h.target());
  if (!pose) return err(not_on_slide(h));
  return pose->get(field);
}

// Converts the value first, then checks that the target is on the slide, then pushes a Set op. A
// failure in either of the first two steps leaves the transaction untouched. The number is passed
// on without a range check.
template <Posed H>
rhai::Result<void> set_pose(const rhai::Engine& engine, const H& h, PoseField field,
                            const rhai::Dynamic& value) {
  auto v = num(engine, value, overlay::name(field));
  if (!v) return std::unexpected(v.error());
  // The pose is fetched just to learn whether it exists; its values are not used.
  if (!h.tx->element_pose(h.slide, h.target())) return err(not_on_slide(h));
  auto r = h.tx->push(h.slide, Op{Op::Set{h.target(), Field::pose(field), OpValue::number(*v)}});
  if (!r) return err(r.error());
  return {};
}

// Turns a map of target values into one Tween op per key, all with the same start time, length and
// easing. If x is 100 and now is 5, animate(#{x: 300}, 2) pushes a tween of x from 100 to 300 that
// starts at 5 and lasts 2. An empty map pushes nothing, but the seconds, the easing and the target
// are still checked.
template <Posed H>
rhai::Result<void> animate(const rhai::Engine& engine, const H& h, const rhai::Map& props,
                           const rhai::Dynamic& seconds_value, std::string_view easing_name) {
  auto seconds = num(engine, seconds_value, "animate's seconds");
  if (!seconds) return std::unexpected(seconds.error());
  // Zero is allowed; negative lengths are refused before any op is pushed.
  if (*seconds < 0)
    return err("animate's seconds must be 0 or more, not " + overlay::plain_number(*seconds));
  auto easing = globals::easing(easing_name);
  if (!easing) return std::unexpected(easing.error());
  // Fetched once ahead of the loop, as it supplies the start value of each tween below.
  const auto pose = h.tx->element_pose(h.slide, h.target());
  if (!pose) return err(not_on_slide(h));
  for (const auto& [key, value] : props) {
    // Keys that are not pose fields, such as text or visible, end here with the list of those that
    // can be animated.
    const auto field = overlay::parse_pose_field(key);
    if (!field)
      return err("animate: '" + key +
                 "' cannot be animated (x, y, width, height, rotation, scale, opacity)");
    auto to = num(engine, value, "animate's " + key);
    if (!to) return std::unexpected(to.error());
    // Tweens go through push_persistent, where the plain setters use push. The op carries its own
    // start value and start time.
    auto r = h.tx->push_persistent(
        h.slide, Op{Op::Tween{h.target(), Field::pose(*field), OpValue::number(pose->get(*field)),
                              OpValue::number(*to), h.tx->now, *seconds, *easing}});
    if (!r) return err(r.error());
  }
  return {};
}

// One instantiation per handle type and field. Both are template arguments, so the lambdas need no
// captures, and the member name is the label set_pose uses in its errors.
template <class H, PoseField F>
void register_pose(rhai::Engine& engine) {
  const std::string member(overlay::name(F));
  engine.register_get(member, [](H& h) { return get_pose(h, F); });
  engine.register_set(member, [](rhai::CallContext& call, H& h, rhai::Dynamic v) {
    return set_pose(call.engine(), h, F, v);
  });
}

// Unlike the pose numbers, neither direction looks the pose up first: the getter returns the
// transaction's answer directly and the setter reports an error if push does.
template <class H>
void register_visible(rhai::Engine& engine) {
  engine.register_get("visible", [](H& h) { return h.tx->visible(h.slide, h.target()); });
  engine.register_set("visible", [](H& h, bool on) -> rhai::Result<void> {
    auto r = h.tx->push(h.slide, Op{Op::SetVisible{h.target(), on}});
    if (!r) return err(r.error());
    return {};
  });
}

template <class H>
void register_text(rhai::Engine& engine) {
  // A target for which the transaction has no text reads as an empty string, not as an error.
  engine.register_get("text", [](H& h) { return h.tx->text_of(h.slide, h.target()).value_or(""); });
  engine.register_set(
      "text", [](rhai::CallContext& call, H& h, rhai::Dynamic v) -> rhai::Result<void> {
        // Takes a value of any type and stores its display text, so assigning 42 stores "42".
        auto r =
            h.tx->push(h.slide, Op{Op::SetText{h.target(), rhai::to_display(call.engine(), v)}});
        if (!r) return err(r.error());
        return {};
      });
}

// Two overloads, with and without an easing name. The short form passes "ease-out" as text, so
// both take the same path through globals::easing.
template <class H>
void register_animate(rhai::Engine& engine) {
  engine.register_fn("animate", [](rhai::CallContext& call, H& h, rhai::Map props,
                                   rhai::Dynamic seconds, std::string easing) {
    return animate(call.engine(), h, props, seconds, easing);
  });
  engine.register_fn("animate",
                     [](rhai::CallContext& call, H& h, rhai::Map props, rhai::Dynamic seconds) {
                       return animate(call.engine(), h, props, seconds, "ease-out");
                     });
}

// The one list behind both Element and Part: a member added here appears on both, and the count of
// 10 changes here and in the two functions below.
template <class H>
constexpr std::array<texts::Register, 10> pose_registers() {
  return {register_pose<H, PoseField::X>,
          register_pose<H, PoseField::Y>,
          register_pose<H, PoseField::Width>,
          register_pose<H, PoseField::Height>,
          register_pose<H, PoseField::Rotation>,
          register_pose<H, PoseField::Scale>,
          register_pose<H, PoseField::Opacity>,
          register_visible<H>,
          register_text<H>,
          register_animate<H>};
}

}  // namespace

std::span<const Entry> element_pose_entries() {
  // Built once on the first call; the span refers to this static table and stays valid afterwards.
  static const auto table = texts::entries<10>(texts::kElementPose, pose_registers<Element>());
  return table;
}

std::span<const Entry> part_pose_entries() {
  // A separate table from the one for Element, with its own texts and with registers instantiated
  // for Part.
  static const auto table = texts::entries<10>(texts::kPartPose, pose_registers<Part>());
  return table;
}

}  // namespace tsr_script::api::element
