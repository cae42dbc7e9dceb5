/*
 * Decides which effects follow the timeline, stores the time in their parameters and writes
 * effects as JSON. set_timeline relies on runs_on_timeline, which reads the parameters through f()
 * or directly by kind. The time is kept as the ordinary parameter "effectTime", so it is written
 * out with the others.
 */
#include "deck_model/effect.hpp"

#include <cmath>

#include "deck_model/json.hpp"

namespace deck_model {

void SharedEffectData::write_json(JsonWriter& w) const { ptr_->write_json(w); }

namespace {

// Copies a generic JSON tree into the writer by recursion. The three number kinds stay apart
// because passing large integers through a double would round them: 9007199254740993 would become
// 9007199254740992.
void write_value(JsonWriter& w, const json_text::Value& v) {
  switch (v.kind()) {
    case json_text::Kind::Null:
      w.null();
      return;
    case json_text::Kind::Bool:
      w.boolean(v.as_bool());
      return;
    case json_text::Kind::Number:
      switch (v.number_kind()) {
        case json_text::NumberKind::Unsigned:
          w.number(v.as_unsigned());
          return;
        case json_text::NumberKind::Signed:
          w.number(v.as_signed());
          return;
        case json_text::NumberKind::Float:
          w.number(v.as_double());
          return;
      }
      return;
    case json_text::Kind::String:
      w.string(v.as_string());
      return;
    case json_text::Kind::Array:
      w.begin_array();
      for (const auto& item : v.items()) write_value(w, item);
      w.end_array();
      return;
    case json_text::Kind::Object:
      w.begin_object();
      for (const auto& m : v.members()) {
        w.key(m.key);
        write_value(w, m.value);
      }
      w.end_object();
      return;
  }
}

}  // namespace

// Booleans read as 1 or 0; a value that is neither boolean nor number gives nullopt, which callers
// treat like a missing parameter.
std::optional<float> ParamValue::as_f32() const {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? 1.0F : 0.0F;
  if (const float* n = std::get_if<float>(&value)) return *n;
  return std::nullopt;
}

void ParamValue::write_json(JsonWriter& w) const {
  std::visit(
      [&](const auto& v) {
        using T = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<T, json_text::Value>) {
          write_value(w, v);
        } else {
          w.value(v);
        }
      },
      value);
}

// A program alone is not enough: the effect name must also begin with "theme:". The pointer refers
// to this instance's own member.
const SharedText* EffectInstance::filter_program() const {
  if (!program || !effect.starts_with("theme:")) return nullptr;
  return &*program;
}

std::optional<float> EffectInstance::f(std::string_view name) const {
  const auto it = params.find(name);
  if (it == params.end()) return std::nullopt;
  return it->second.as_f32();
}

bool EffectInstance::runs_on_timeline() const {
  if (!enabled) return false;
  if (effect == "base_field") {
    // Still only while morph and both drifts are numeric zeros.
    for (std::string_view name : {"morph", "driftX", "driftY"}) {
      const auto v = f(name);
      // A missing or non-numeric value counts as moving, so all three must be present and zero to
      // stop the field.
      if (!v || *v != 0.0F) return true;
    }
    return false;
  }
  if (effect == "ntsc") {
    const auto it = params.find("frameNumber");
    if (it == params.end()) return true;
    switch (it->second.kind()) {
      case ParamValue::Kind::Number:
        // A negative frame number means: frame = round(time x 30).
        return std::get<float>(it->second.value) < 0.0F;
      case ParamValue::Kind::Bool:
        return false;
      default:
        return true;
    }
  }
  return false;
}

void EffectInstance::set_timeline(float time) {
  if (!runs_on_timeline()) return;
  // Rounds down to a thirtieth of a second: 0.05 gives floor(1.5) / 30, about 0.033.
  if (effect == "ntsc") time = std::floor(time * 30.0F) / 30.0F;
  // runs_on_timeline does not read "effectTime", so storing it cannot change the next answer.
  params.insert_or_assign("effectTime", ParamValue::number(time));
}

void EffectInstance::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("id", id);
  w.field("effect", effect);
  w.field_if_present("program", program);
  w.key("params");
  w.begin_object();
  for (const auto& [name, v] : params) w.field(name, v);
  w.end_object();
  w.field("enabled", enabled);
  // An empty inputs object is left out, whereas params is written even when empty.
  if (!inputs.empty()) {
    w.key("inputs");
    w.begin_object();
    for (const auto& [name, asset] : inputs) w.field(name, asset);
    w.end_object();
  }
  w.end_object();
}

}  // namespace deck_model
