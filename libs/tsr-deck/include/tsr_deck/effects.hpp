// Effect stacks of the deck, a slide or an element turned into render-model
// effect instances; the three shadow forms (the element's older shadow
// properties, CSS-like shadow texts on text and boxes) and rounded corners;
// the theme's default effect lists; and the inspector's side of effects:
// parameter rows, names, summaries, the picker, insertion defaults and the
// values an entry is saved or duplicated with. Pure functions of the
// property store and the effect catalogue: unusable values count as absent
// and problems become warning texts, never failures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "deck_model/color.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::themes {
struct ThemeProgram;
}

namespace tsr_deck::effects {

using tsr_model::props::Owner;
using tsr_model::props::Props;
using tsr_model::props::PropValue;

// The owner's effective value of a plain property, by key.
using ValueReader = std::function<std::optional<PropValue>(std::string_view key)>;
// The asset of a picture path, when the converter's asset table holds it.
using ImageResolver = std::function<std::optional<deck_model::AssetId>(std::string_view path)>;
using ParamMap = deck_model::EffectInstance::Params;

// One resolved effect of an element, a slide or the deck.
struct Fx {
  std::string
      key;  // seeds the instance id: "shadow", "blur", "inner-shadow", "round", "tsr-fx:{id}"
  std::string effect;  // a catalogue id, or "theme:" and a program name
  std::optional<deck_model::SharedText> program;
  ParamMap params;
  deck_model::EffectInstance::Inputs inputs;
  bool enabled = true;
  bool shadow = false;  // drawn only on the layer that carries the element's shadow

  // The instance, its id the stable id of the key within `scope`.
  deck_model::EffectInstance instance(std::string_view scope) const;
  friend bool operator==(const Fx&, const Fx&) = default;
};

using Pair = std::pair<std::string_view, float>;
// Values an effect is inserted with; empty for effects that have none.
std::span<const Pair> insertion_values(std::string_view effect);

std::vector<Fx> resolve(const Props& props, const Owner& owner, const ValueReader& value,
                        const ImageResolver& image, std::vector<std::string>& warnings);
// The number an authored value means for parameter `key` of the row.
std::optional<float> item_param(const deck_effects::EffectInfo& info, std::string_view key,
                                const ValueReader& read);
std::vector<deck_model::EffectInstance> final_effects(const Props& props,
                                                      const ImageResolver& image,
                                                      std::vector<std::string>& warnings);
std::vector<deck_model::EffectInstance> slide_effects(const Props& props, std::uint64_t slide_id,
                                                      const ImageResolver& image,
                                                      std::vector<std::string>& warnings);
// The chosen theme's program named by "theme:{name}".
const tsr_model::themes::ThemeProgram* theme_effect(const Props& props, std::string_view name);

// Shadows.
struct Shadow {
  deck_model::Color color;
  float x = 0, y = 0, blur = 0, spread = 0;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// "none" or "transparent", trimmed and in any ASCII case.
bool is_none_color(const PropValue& value);
std::optional<Shadow> authored_shadow(std::string_view text, deck_model::Color fallback,
                                      bool allow_spread);
bool valid_shadow(std::string_view text, bool allow_spread);
bool valid_box_shadow(std::string_view text);
ParamMap shadow_params(deck_model::Color color, float opacity, float x, float y, float blur,
                       float spread);
// The element's older shadow properties as "drop_shadow" parameters.
std::optional<ParamMap> builtin_shadow(const ValueReader& value);
std::optional<PropValue> shadow_value(const Props& props, std::uint64_t element_id,
                                      std::string_view key);
std::optional<deck_model::EffectInstance> text_shadow(std::string_view text,
                                                      deck_model::Color fallback,
                                                      const deck_model::LayerId& layer);
struct BoxShadow {
  deck_model::LayerKind kind;  // a group: the blurred shade and the box's cut-out
  std::array<float, 2> origin{};
  std::array<float, 2> size{};
};
// `rect` is the box (x, y, width, height).
std::optional<BoxShadow> box_shadow(std::string_view text, std::array<float, 4> rect,
                                    const std::optional<std::array<float, 4>>& radii,
                                    const deck_model::LayerId& layer, float radius);
Fx round_corners(float radius);

// The theme's "effects" text of an element kind.
std::vector<Fx> themed(const Props& props, std::string_view text,
                       std::vector<std::string>& warnings);

// Inspector rows.
struct ParamRow {
  struct Slider {
    float min = 0, max = 0, step = 0;
    std::optional<std::string_view> unit;
    friend bool operator==(const Slider&, const Slider&) = default;
  };
  struct Toggle {
    friend bool operator==(const Toggle&, const Toggle&) = default;
  };
  struct Color {
    friend bool operator==(const Color&, const Color&) = default;
  };
  struct Choice {
    std::vector<std::pair<std::string, std::string>> options;  // (value, label)
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct Image {
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct Text {
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Data {
    friend bool operator==(const Data&, const Data&) = default;
  };
  using Control = std::variant<Slider, Toggle, Color, Choice, Image, Text, Data>;

  std::string label;
  Control control;
  std::string_view key;
  float default_value = 0;
  friend bool operator==(const ParamRow&, const ParamRow&) = default;
};

// "offsetX" → "Offset X", "basedOnAlpha" → "Based on Alpha".
std::string label(std::string_view name);
std::vector<ParamRow> rows(const deck_effects::EffectInfo& info);
std::string name(std::string_view kind);
std::string name_in(const Props& props, std::string_view kind);
std::string summary(const Props& props, const Owner& owner, const tsr_model::effects::Entry& entry);

// The picker and insertion defaults.
struct PickerEntry {
  std::string_view id;
  std::string_view name;
  deck_effects::Category category = deck_effects::Category::Blur;
  bool pinned = false;
  bool desktop_only = false;
  friend bool operator==(const PickerEntry&, const PickerEntry&) = default;
};
std::vector<PickerEntry> picker(bool element);
std::vector<std::uint64_t> pick(Props& props, const Owner& owner, std::string_view choice);
Props preview(const Props& props, const Owner& owner, std::string_view choice);
void write_insertion_defaults(Props& props, const tsr_model::props::Target& target,
                              const deck_effects::EffectInfo& info);
void reset(Props& props, const Owner& owner, std::uint64_t entry);
std::optional<PropValue> item_default(const Props& props, const Owner& owner, std::uint64_t entry,
                                      std::string_view key);
std::optional<PropValue> row_default(const deck_effects::EffectInfo& info, std::string_view key);

// Stored values of an entry, the built-ins as "drop_shadow" and
// "gaussian_blur" items: what duplicating and saving as a preset store.
tsr_model::effects::Values entry_values(const Props& props, const Owner& owner,
                                        std::uint64_t entry);
// Every picture path effect items name, sorted, each once.
std::vector<std::string> image_paths(const Props& props);
// Stores in the "ascii" item at `target` the glyph atlas of its chosen
// system font ("Courier", or its "systemFont"), so drawing needs no font
// access; other fonts remove the stored atlas. A font that is not installed
// leaves the item as it is.
void embed_ascii_font(Props& props, const tsr_model::props::Target& target);

}  // namespace tsr_deck::effects
