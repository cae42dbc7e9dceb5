// The overlay: what presentation scripts wrote over the converted slides,
// kept as operations per slide and drawn onto a copy of a slide each time it
// is shown; the document is never changed. This header holds the vocabulary
// of writes (targets, fields, values, operations), the rule by which a newer
// write replaces an older one, and the stores per slide and per
// presentation. Drawing the writes onto a slide is in overlay_apply.hpp.
//
// Overlays are plain values compared field by field. A presentation overlay
// shares each slide's store between its copies until one copy changes that
// slide, so the checkpoints of a long presentation cost the slides that
// changed, not the whole overlay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/math.hpp"
#include "deck_model/transform.hpp"
#include "tsr_model/anim/easing.hpp"
#include "tsr_model/props/value.hpp"

namespace deck_model {
struct Slide;
}
namespace tsr_deck {
struct SlideMap;
}

namespace tsr_script::overlay {

// Which attached script wrote something. Keys order by owner kind, owner id
// (always 0 for the deck) and script id.
struct ScriptKey {
  enum class Owner : std::uint8_t { Deck = 0, Slide = 1, Element = 2 };
  Owner kind = Owner::Deck;
  std::uint64_t owner = 0;
  std::uint64_t script = 0;

  ScriptKey() = default;
  ScriptKey(Owner owner_kind, std::uint64_t owner_id, std::uint64_t script_id)
      : kind(owner_kind), owner(owner_kind == Owner::Deck ? 0 : owner_id), script(script_id) {}

  // "deck:{script}", "slide:{slide}:{script}", "element:{element}:{script}";
  // it also seeds the script's stable ids.
  std::string display() const;
  friend auto operator<=>(const ScriptKey&, const ScriptKey&) = default;
};

// What a write is about: an element, one build part of it, or one layer.
struct Target {
  struct Element {
    std::uint64_t id = 0;
    friend auto operator<=>(const Element&, const Element&) = default;
  };
  struct Part {
    std::uint64_t element = 0;
    std::size_t index = 0;
    friend auto operator<=>(const Part&, const Part&) = default;
  };
  struct Layer {
    deck_model::LayerId id;
    friend auto operator<=>(const Layer&, const Layer&) = default;
  };
  std::variant<Element, Part, Layer> value;

  static Target element(std::uint64_t id) { return {Element{id}}; }
  static Target part(std::uint64_t element, std::size_t index) { return {Part{element, index}}; }
  static Target layer(deck_model::LayerId id) { return {Layer{id}}; }

  // "element {}", "element {} part {}", "layer {}" (hyphenated id).
  std::string display() const;
  friend auto operator<=>(const Target&, const Target&) = default;
};

enum class PoseField : std::uint8_t { X, Y, Width, Height, Rotation, Scale, Opacity };
inline constexpr std::size_t kPoseFieldCount = 7;
std::string_view name(PoseField field);
// Exactly "x", "y", "width", "height", "rotation", "scale" or "opacity".
std::optional<PoseField> parse_pose_field(std::string_view text);

enum class LayerField : std::uint8_t {
  Position,
  Size,
  Anchor,
  Rotation,
  Scale,
  Skew,
  Opacity,
  Blend
};
std::string_view name(LayerField field);

struct Field {
  std::variant<PoseField, LayerField> value;
  static Field pose(PoseField f) { return {f}; }
  static Field layer(LayerField f) { return {f}; }
  const PoseField* as_pose() const { return std::get_if<PoseField>(&value); }
  std::string_view display() const;
  friend auto operator<=>(const Field&, const Field&) = default;
};

// The colour slots: "color" (text), "fill", "border_color".
enum class Paint : std::uint8_t { Color, Fill, BorderColor };
std::string_view name(Paint paint);

// A written value. Colours and blend modes arrive already parsed.
struct OpValue {
  std::variant<float, deck_model::Vec2, deck_model::Color, std::string, bool, deck_model::BlendMode>
      value;

  static OpValue number(float n) { return {n}; }
  static OpValue vec2(float x, float y) { return {deck_model::Vec2{x, y}}; }
  static OpValue color(deck_model::Color c) { return {c}; }
  static OpValue text(std::string s) { return {std::move(s)}; }
  static OpValue boolean(bool b) { return {b}; }
  static OpValue blend(deck_model::BlendMode m) { return {m}; }

  // Numbers to three decimals in shortest form, vectors "({}, {})",
  // colours by `hex`, texts quoted, bools, blend mode names.
  std::string display() const;
  // Numbers and colours blend channel by channel, a number and a vector as
  // two vectors; every other pair jumps from a to b at t = 1.
  static OpValue lerp(const OpValue& a, const OpValue& b, float t);
  friend bool operator==(const OpValue&, const OpValue&) = default;
};

// An element's pose as scripts see it: the centre of its frame, its size in
// pixels, rotation in degrees, a scale factor and the opacity.
struct ElementPose {
  float x = 0, y = 0, width = 0, height = 0, rotation = 0, scale = 1, opacity = 1;

  float get(PoseField field) const;
  void set(PoseField field, float value);
  // Centred at (x, y), sized width × scale by height × scale, turned by the
  // rotation; opacity is no part of a frame.
  deck_model::Transform2d frame() const;
  friend bool operator==(const ElementPose&, const ElementPose&) = default;
};

// One write.
struct Op {
  struct Set {
    Target target;
    Field field;
    OpValue value;
    friend bool operator==(const Set&, const Set&) = default;
  };
  struct Tween {
    Target target;
    Field field;
    OpValue from, to;
    double start = 0;    // presentation seconds
    float duration = 0;  // seconds
    tsr_model::anim::Easing easing =
        tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::Linear);
    friend bool operator==(const Tween&, const Tween&) = default;
  };
  struct SetText {
    Target target;
    std::string text;
    friend bool operator==(const SetText&, const SetText&) = default;
  };
  struct SetPaint {
    Target target;
    Paint paint = Paint::Color;
    deck_model::Color color;
    friend bool operator==(const SetPaint&, const SetPaint&) = default;
  };
  struct SetVisible {
    Target target;
    bool visible = true;
    friend bool operator==(const SetVisible&, const SetVisible&) = default;
  };
  struct SetBackground {
    deck_model::Color color;
    friend bool operator==(const SetBackground&, const SetBackground&) = default;
  };
  struct SetEffectParam {
    Target target;
    std::string effect;
    std::string param;
    deck_model::ParamValue value;
    friend bool operator==(const SetEffectParam&, const SetEffectParam&) = default;
  };
  struct AddEffect {
    Target target;
    deck_model::EffectInstance effect;
    friend bool operator==(const AddEffect&, const AddEffect&) = default;
  };
  struct AddElement {
    std::uint64_t id = 0;
    deck_model::Transform2d frame;
    std::vector<deck_model::Layer> layers;
    std::optional<deck_model::LayerId> anchor;
    friend bool operator==(const AddElement&, const AddElement&) = default;
  };
  struct Remove {
    Target target;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  struct Reorder {
    Target target;
    bool back = false;  // false: to the front
    friend bool operator==(const Reorder&, const Reorder&) = default;
  };
  struct SetProp {
    std::optional<std::uint64_t> element;  // none: a slide property
    std::string key;
    OpValue value;
    friend bool operator==(const SetProp&, const SetProp&) = default;
  };

  std::variant<Set, Tween, SetText, SetPaint, SetVisible, SetBackground, SetEffectParam, AddEffect,
               AddElement, Remove, Reorder, SetProp>
      value;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }
  template <class T>
  T* as() {
    return std::get_if<T>(&value);
  }

  // The target of the operations that have one.
  const Target* target() const;
  // For an added element the number of its layers, groups counted with all
  // their descendants; 0 for everything else.
  std::size_t owned_layers() const;
  // A tween that has not ended at `now`.
  bool moving(double now) const;
  // The runner's listing of a call's writes.
  std::string display() const;
  friend bool operator==(const Op&, const Op&) = default;
};

using OpList = std::vector<Op>;

// One per layer plus, for a group, the count of its children.
std::size_t count_layers(const deck_model::Layer& layer);

// Whether `incoming` takes the place of `existing` (same kind of write to
// the same aspect of the same target).
bool replaces(const Op& existing, const Op& incoming);
// Adds a write at the end, first removing the earliest write it replaces.
void push(OpList& list, Op op);

// A sequence of lists read as one, in list order: every reader of writes
// walks them this way.
using Lists = std::vector<const OpList*>;
template <class F>
void all(const Lists& lists, F&& visit) {
  for (const OpList* list : lists)
    for (const Op& op : *list) visit(op);
}
std::size_t op_count(const Lists& lists);

// The value a `Set` or `Tween` writes at `now`; none for other operations.
struct WrittenValue {
  Target target;
  Field field;
  OpValue value;
};
std::optional<WrittenValue> written(const Op& op, double now);

// A script-added element as the lists know it; its layers are borrowed from
// the `AddElement` operation.
struct Owned {
  const std::vector<deck_model::Layer>* layers = nullptr;
  std::uint64_t id = 0;
  deck_model::Transform2d frame;
  std::optional<deck_model::LayerId> anchor;
};
struct OwnedSet {
  std::set<std::uint64_t> removed;  // element ids removed by any list
  std::vector<Owned> owned;         // added and not removed, in write order
};
OwnedSet owned(const Lists& lists);
struct OwnedElement {
  std::uint64_t id = 0;
  deck_model::Transform2d frame;
  std::vector<deck_model::LayerId> layers;  // the top-level layers
  friend bool operator==(const OwnedElement&, const OwnedElement&) = default;
};
std::vector<OwnedElement> owned_elements(const Lists& lists);

// Property overrides: (element or none for the slide, key) to the value.
using PropOverrides =
    std::map<std::pair<std::optional<std::uint64_t>, std::string>, tsr_model::props::PropValue>;

// The writes held for one slide: the persistent writes of every script
// merged into one list, and each script's frame writes.
struct SlideOverlay {
  OpList ops;
  std::map<ScriptKey, OpList> frames;

  // `ops`, then each frame list in key order: later writes win.
  Lists lists() const;
  // Draws the lists onto the slide when any list holds a write.
  void apply(deck_model::Slide& slide, const tsr_deck::SlideMap& map, double now) const;
  PropOverrides props() const;
  bool moving(double now) const;
  // No persistent write and only empty frame lists.
  bool is_empty() const;
  std::size_t op_count() const;
  friend bool operator==(const SlideOverlay&, const SlideOverlay&) = default;
};

// The script writes of a presentation, by document slide id.
class Overlay {
 public:
  const SlideOverlay* get(std::uint64_t slide) const;
  // Created empty when missing; copied first when a copy of this overlay
  // shares it.
  SlideOverlay& slide_mut(std::uint64_t slide);
  void apply(std::uint64_t slide_id, deck_model::Slide& slide, const tsr_deck::SlideMap& map,
             double now) const;
  PropOverrides props(std::uint64_t slide) const;
  bool moving(double now) const;
  std::size_t op_count() const;
  // Moves the start of every tween by dt seconds.
  void shift_time(double dt);
  // Removes that script's frame writes from every slide.
  void clear_frame(const ScriptKey& key);
  // Drops the slide overlays that hold nothing.
  void drop_empty();

  bool empty() const { return slides_.empty(); }
  std::size_t size() const { return slides_.size(); }
  std::vector<std::uint64_t> slide_ids() const;
  // Both overlays hold the very same store for that slide (not a copy).
  bool shares(const Overlay& other, std::uint64_t slide) const;

  friend bool operator==(const Overlay& a, const Overlay& b);

 private:
  std::map<std::uint64_t, std::shared_ptr<SlideOverlay>> slides_;
};

// "#rrggbb", or "#rrggbbaa" when alpha is below 1; channels clamped.
std::string hex(const deck_model::Color& color);
std::string_view blend_name(deck_model::BlendMode mode);
// None for a blank text or a name no blend mode has.
std::optional<deck_model::BlendMode> parse_blend(std::string_view text);
// A number to three decimals, half away from zero.
float round3(float value);
// The shortest digits that read back as the float, never an exponent.
std::string plain_number(float value);

}  // namespace tsr_script::overlay
