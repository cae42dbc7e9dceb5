/*
 * Reads and writes keyframe curves, control offsets, handle modes and easing names as JSON.
 * Reading goes from from_text through the JSON parser to the Read specialization for the wanted
 * type, and errors come back as display text. A curve is an object with a single selector whose
 * value holds that curve's numbers, such as {"steps":{"count":4}}. The writers build the same
 * shape by hand, so field and selector names must be kept equal on both sides.
 */
#include "tsr_model/keyframes/curve_json.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "curve_read.hpp"

namespace json_text {
namespace {

using deck_anim::handles::CurveHandleMode;
using deck_anim::types::ControlOffset;
using deck_anim::types::EasingFunction;
using deck_anim::types::EasingMode;
using deck_anim::types::KeyframeInterpolation;
using I = KeyframeInterpolation;

// The position of a name is passed to read_payload as the curve code, so the order must follow the
// I::...Code values and the count must match the array in Read<I>::read.
constexpr std::string_view kSelectors[] = {"hold", "linear", "bezier", "ease", "spring", "steps", "cssBezier"};
// Positions in this and the next two tables are cast straight to the enums, so their order must
// follow the enum values. A name inserted in the middle would shift the ones after it.
constexpr std::string_view kFunctions[] = {"sine", "quad", "cubic", "quart", "quint",
                                           "expo", "circ", "back",  "bounce", "elastic"};
constexpr std::string_view kModes[] = {"easeIn", "easeOut", "easeInOut"};
constexpr std::string_view kHandleModes[] = {"free", "aligned", "automatic", "clampedAutomatic"};

// Lets each branch of read_payload end in one line: the record's error wins, and the value,
// perhaps only half filled, is then dropped.
Result<I> finished(Result<void> done, I value) {
  if (!done) return std::unexpected(std::move(done.error()));
  return value;
}

// The value record of one selector, before its numbers are checked.
Result<I> read_payload(const Reader& r, const Value& v, std::size_t selector) {
  switch (selector) {
    case I::HoldCode:
      return finished(Record(r, v, "struct Empty").finish(), I::hold());
    case I::LinearCode:
      return finished(Record(r, v, "struct Empty").finish(), I::linear());
    case I::BezierCode: {
      I::Bezier b;
      auto done = Record(r, v, "struct BezierPayload")
                      .required("handleOut", b.handle_out)
                      .required("nextHandleIn", b.next_handle_in)
                      .finish();
      return finished(std::move(done), I::Variant(b));
    }
    case I::EaseCode: {
      I::Ease e;
      auto done = Record(r, v, "struct EasePayload").required("function", e.function).required("mode", e.mode).finish();
      return finished(std::move(done), I::Variant(e));
    }
    case I::SpringCode: {
      I::Spring s;
      auto done = Record(r, v, "struct SpringPayload")
                      .required("stiffness", s.stiffness)
                      .required("damping", s.damping)
                      .finish();
      return finished(std::move(done), I::Variant(s));
    }
    case I::StepsCode: {
      I::Steps s;
      auto done = Record(r, v, "struct StepsPayload").required("count", s.count).finish();
      return finished(std::move(done), I::Variant(s));
    }
    // Takes selector 6, "cssBezier", the last entry of kSelectors. A new selector needs its own
    // case above, or it would be read as a CSS bezier.
    default: {
      I::CssBezier c;
      auto done = Record(r, v, "struct CssBezierPayload")
                      .required("x1", c.x1)
                      .required("y1", c.y1)
                      .required("x2", c.x2)
                      .required("y2", c.y2)
                      .finish();
      return finished(std::move(done), I::Variant(c));
    }
  }
}

// The sentence for a curve whose numbers are out of range, if any.
std::optional<std::string_view> check(const I& curve) {
  // is_valid makes the decision; the switch only chooses the sentence. Hold, linear and ease have
  // no sentence, so nothing is reported for them.
  if (curve.is_valid()) return std::nullopt;
  switch (curve.code()) {
    case I::BezierCode:
      return "Bezier control offsets must be finite";
    case I::SpringCode:
      return "Spring needs a positive stiffness and a damping of at least 0";
    case I::CssBezierCode:
      return "cubic-bezier x values must lie in 0..1";
    case I::StepsCode:
      return "Steps needs at least one step";
    default:
      return std::nullopt;
  }
}

}  // namespace

Result<I> Read<I>::read(const Reader& r, const Value& v) {
  // Every member must be a selector before any payload is looked at.
  if (v.is_object()) {
    // With {"steps":{},"foo":1} the error names "foo", not the missing count. A value that is not
    // an object skips this loop and is left to Record.
    for (const auto& m : v.members()) {
      bool known = false;
      for (auto name : kSelectors) known = known || name == m.key;
      if (!known) {
        return std::unexpected(
            r.error("unknown field `" + m.key + "`, expected " + expected_names(kSelectors), m.key_to));
      }
    }
  }
  std::array<std::optional<I>, 7> present;
  Record record(r, v, "struct InterpolationRepr");
  for (std::size_t i = 0; i < present.size(); ++i) {
    // i is captured by value so that each callback keeps its own index whenever it is run. present
    // is captured by reference and is declared before record, so it outlives the callbacks.
    record.optional_with(kSelectors[i], [&r, &present, i](const Value& payload) -> Result<void> {
      // A null payload counts as an absent selector: {"hold":null,"linear":{}} is a valid linear
      // curve.
      if (payload.is_null()) return {};
      auto read = read_payload(r, payload, i);
      if (!read) return std::unexpected(std::move(read.error()));
      present[i] = std::move(*read);
      return {};
    });
  }
  if (auto done = record.finish(); !done) return std::unexpected(std::move(done.error()));

  std::optional<I> curve;
  std::size_t count = 0;
  for (auto& p : present) {
    if (!p) continue;
    ++count;
    curve = std::move(p);
  }
  // Zero selectors, as in {}, and two, as in {"hold":{},"linear":{}}, both fail here. Past this
  // line curve is known to be set, so it can be dereferenced.
  if (count != 1) return std::unexpected(r.custom("Keyframe interpolation must contain exactly one selector", v));
  // Ranges are checked last, once the shape is known to be right, and the error is placed on the
  // whole curve value.
  if (auto problem = check(*curve)) return std::unexpected(r.custom(std::string(*problem), v));
  return std::move(*curve);
}

// Both fields are required, and no range is checked here. Offsets inside a bezier curve are
// checked later, by check() on the finished curve.
Result<ControlOffset> Read<ControlOffset>::read(const Reader& r, const Value& v) {
  ControlOffset out;
  auto done = Record(r, v, "struct ControlOffset").required("dt", out.dt).required("dv", out.dv).finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

Result<CurveHandleMode> Read<CurveHandleMode>::read(const Reader& r, const Value& v) {
  // read_unit_enum gives the position of the name in the table, which the cast below turns into
  // the enum value. The two easing readers work the same way.
  auto index = read_unit_enum(r, v, kHandleModes);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<CurveHandleMode>(*index);
}

Result<EasingFunction> Read<EasingFunction>::read(const Reader& r, const Value& v) {
  auto index = read_unit_enum(r, v, kFunctions);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<EasingFunction>(*index);
}

Result<EasingMode> Read<EasingMode>::read(const Reader& r, const Value& v) {
  auto index = read_unit_enum(r, v, kModes);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<EasingMode>(*index);
}

}  // namespace json_text

namespace tsr_model::keyframes {
namespace {

// Runs both stages, syntax and then meaning, and flattens either error to its display text. T
// needs a Read specialization.
template <class T>
std::expected<T, std::string> from_text(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().display());
  auto read = detail::stored_reader().read<T>(*value);
  if (!read) return std::unexpected(read.error().display());
  return std::move(*read);
}

}  // namespace

namespace detail {

nlohmann::json control_offset_value(const ControlOffset& offset) {
  // nlohmann turns a brace list of pairs that each start with a string into an object, so this
  // yields {"dt":...,"dv":...} and not an array.
  return nlohmann::json{{"dt", offset.dt}, {"dv", offset.dv}};
}

// Counterpart of read_payload. Each case dereferences get_if without a test, relying on code() to
// agree with the alternative the curve holds.
nlohmann::json interpolation_value(const KeyframeInterpolation& interpolation) {
  using I = KeyframeInterpolation;
  // Has to start as an object: hold and linear add no fields, and a default json value would be
  // written as null, which the reader takes for an absent selector. As it is, hold becomes
  // {"hold":{}}.
  nlohmann::json payload = nlohmann::json::object();
  std::string_view selector;
  switch (interpolation.code()) {
    case I::HoldCode:
      selector = "hold";
      break;
    case I::LinearCode:
      selector = "linear";
      break;
    case I::BezierCode: {
      const auto& b = *interpolation.get_if<I::Bezier>();
      selector = "bezier";
      payload["handleOut"] = control_offset_value(b.handle_out);
      payload["nextHandleIn"] = control_offset_value(b.next_handle_in);
      break;
    }
    case I::EaseCode: {
      const auto& e = *interpolation.get_if<I::Ease>();
      selector = "ease";
      // The names written here must be the ones in kFunctions and kModes, or a saved ease would
      // not read back.
      payload["function"] = std::string(deck_anim::types::name(e.function));
      payload["mode"] = std::string(deck_anim::types::name(e.mode));
      break;
    }
    case I::SpringCode: {
      const auto& s = *interpolation.get_if<I::Spring>();
      selector = "spring";
      payload["stiffness"] = s.stiffness;
      payload["damping"] = s.damping;
      break;
    }
    case I::StepsCode:
      selector = "steps";
      payload["count"] = interpolation.get_if<I::Steps>()->count;
      break;
    case I::CssBezierCode: {
      const auto& c = *interpolation.get_if<I::CssBezier>();
      selector = "cssBezier";
      payload["x1"] = c.x1;
      payload["y1"] = c.y1;
      payload["x2"] = c.x2;
      payload["y2"] = c.y2;
      break;
    }
  }
  nlohmann::json out = nlohmann::json::object();
  out[std::string(selector)] = std::move(payload);
  return out;
}

}  // namespace detail

std::expected<KeyframeInterpolation, std::string> interpolation_from_json(std::string_view text) {
  return from_text<KeyframeInterpolation>(text);
}
std::expected<ControlOffset, std::string> control_offset_from_json(std::string_view text) {
  return from_text<ControlOffset>(text);
}
// The text must be JSON, so a name needs its quotes: "aligned" with them is read, the bare word is
// not. The same holds for the two easing readers below.
std::expected<CurveHandleMode, std::string> handle_mode_from_json(std::string_view text) {
  return from_text<CurveHandleMode>(text);
}
std::expected<EasingFunction, std::string> easing_function_from_json(std::string_view text) {
  return from_text<EasingFunction>(text);
}
std::expected<EasingMode, std::string> easing_mode_from_json(std::string_view text) {
  return from_text<EasingMode>(text);
}

// No check is made on writing; a curve that is_valid rejects is written as it stands, though
// check() may refuse it when it is read again.
std::string interpolation_to_json(const KeyframeInterpolation& interpolation) {
  return json_text::dump(detail::interpolation_value(interpolation));
}
std::string control_offset_to_json(const ControlOffset& offset) {
  return json_text::dump(detail::control_offset_value(offset));
}
// Gives a JSON string with its quotes, ready for handle_mode_from_json.
std::string handle_mode_to_json(CurveHandleMode mode) {
  return json_text::dump(nlohmann::json(std::string(deck_anim::handles::name(mode))));
}

}  // namespace tsr_model::keyframes
