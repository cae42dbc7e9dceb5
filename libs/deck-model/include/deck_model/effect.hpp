// Effect instances: one visual effect with its parameter values, applied to a
// layer, a slide or the whole frame. The effect is named by its catalogue id
// ("gaussian_blur") or by "theme:" and a theme effect's name, which then
// carries the theme's filter program. Instances are built in memory and
// written out (content hash, live-picture key, published deck), never read
// back. Programs, text and effect-data values are immutable and shared by
// reference count, so copying an instance or a deck copies none of them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "deck_model/color.hpp"
#include "deck_model/effect_data.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/math.hpp"
#include "deck_model/shared_text.hpp"
#include "json_text/value.hpp"

namespace deck_model {

class JsonWriter;

// Effect data shared between copies; equality compares the data itself.
class SharedEffectData {
 public:
  SharedEffectData(effect_data::EffectData data)  // NOLINT: implicit by design
      : ptr_(std::make_shared<const effect_data::EffectData>(std::move(data))) {}
  // Copies only, so no handle is ever left empty by a move.
  SharedEffectData(const SharedEffectData&) = default;
  SharedEffectData& operator=(const SharedEffectData&) = default;

  const effect_data::EffectData& get() const { return *ptr_; }
  const effect_data::EffectData& operator*() const { return *ptr_; }
  const effect_data::EffectData* operator->() const { return ptr_.get(); }
  bool shares(const SharedEffectData& other) const { return ptr_ == other.ptr_; }

  void write_json(JsonWriter& w) const;
  // By content: a NaN inside makes a value unequal even to itself.
  friend bool operator==(const SharedEffectData& a, const SharedEffectData& b) {
    return *a.ptr_ == *b.ptr_;
  }

 private:
  std::shared_ptr<const effect_data::EffectData> ptr_;
};

// The value of one effect parameter. Its JSON form carries no tag: the value
// alone, so a Number and a Json number look alike (nothing reads them back).
struct ParamValue {
  enum class Kind : std::uint8_t { Bool, Number, Vector, Color, Text, Data, Json };

  std::variant<bool, float, Vec2, Color, SharedText, SharedEffectData, json_text::Value> value;

  static ParamValue boolean(bool v) { return of<bool>(v); }
  static ParamValue number(float v) { return of<float>(v); }
  static ParamValue vector(Vec2 v) { return of<Vec2>(v); }
  static ParamValue color(Color v) { return of<Color>(v); }
  static ParamValue text(SharedText v) { return of<SharedText>(std::move(v)); }
  static ParamValue data(SharedEffectData v) { return of<SharedEffectData>(std::move(v)); }
  static ParamValue json(json_text::Value v) { return of<json_text::Value>(std::move(v)); }

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // Bool as 0 or 1, Number as itself; every other kind none.
  std::optional<float> as_f32() const;

  void write_json(JsonWriter& w) const;
  // By kind and content; a NaN number equals nothing.
  friend bool operator==(const ParamValue&, const ParamValue&) = default;

 private:
  template <class T, class V>
  static ParamValue of(V&& v) {
    ParamValue p;
    p.value.template emplace<T>(std::forward<V>(v));
    return p;
  }
};

// A parameter given as a plain number is a Number.
inline ParamValue to_param_value(ParamValue v) { return v; }
inline ParamValue to_param_value(float v) { return ParamValue::number(v); }

struct EffectInstance {
  // Maps ordered by the names' bytes, one entry per name.
  using Params = std::map<std::string, ParamValue, std::less<>>;
  using Inputs = std::map<std::string, AssetId, std::less<>>;

  EffectId id;         // fresh and random at creation; copies keep it
  std::string effect;  // a catalogue effect id, or "theme:" and a theme effect's name
  std::optional<SharedText> program;  // a theme effect's filter program; left out when absent
  Params params;        // the only store of values: the catalogue supplies the defaults
  bool enabled = true;  // false: kept in the list, skipped by every consumer
  Inputs inputs;        // image parameters by name; left out when empty

  // A new instance with a fresh id, no program, no inputs, enabled, its
  // parameters from (name, value) pairs in any order: when a name repeats,
  // the last pair of it wins.
  template <std::ranges::input_range Pairs>
  EffectInstance(std::string_view effect_name, Pairs&& pairs)
      : id(EffectId::new_()), effect(effect_name) {
    for (auto&& [name, v] : pairs) params.insert_or_assign(std::string(name), to_param_value(v));
  }
  EffectInstance(std::string_view effect_name,
                 std::initializer_list<std::pair<std::string_view, ParamValue>> pairs = {})
      : id(EffectId::new_()), effect(effect_name) {
    for (const auto& [name, v] : pairs) params.insert_or_assign(std::string(name), v);
  }

  // The theme filter program to compile: the program of a "theme:" effect,
  // none for any other (even when a program is set) or without a program.
  const SharedText* filter_program() const;
  // The numeric value (Bool or Number) of a parameter, else none.
  std::optional<float> f(std::string_view name) const;
  // Whether the look depends on time, so "effectTime" must be refreshed each
  // frame: "base_field" while it morphs or drifts, "ntsc" while its frame
  // number is derived from the time; never when disabled.
  bool runs_on_timeline() const;
  // Writes the time (seconds) into "effectTime" when the instance runs on the
  // timeline; "ntsc" snaps it down to its 30 frames a second.
  void set_timeline(float time);

  void write_json(JsonWriter& w) const;
  friend bool operator==(const EffectInstance&, const EffectInstance&) = default;
};

}  // namespace deck_model
