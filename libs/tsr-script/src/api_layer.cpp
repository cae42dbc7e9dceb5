// The layer bindings.
#include "tsr_script/api/layer.hpp"

#include "api_doc_texts.hpp"
#include "common/quote.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api::layer {

using overlay::Field;
using overlay::LayerField;
using overlay::Op;
using overlay::OpValue;
using overlay::Target;

namespace {

// Both factors turn radians into degrees, but the two literals round to neighbouring floats.
// Merging them would change the last digit of the rotation or the skew that a script reads.
constexpr float kRotationDegrees = 57.29578F;
constexpr float kSkewDegrees = 57.295776F;

// The layer as the slide is shown now, through an accessor.
template <class F>
auto read(const Layer& l, F&& accessor) -> rhai::Result<decltype(accessor(deck_model::Layer{}))> {
  const auto layer = l.tx->layer(l.slide, l.id);
  if (!layer) return err("layer " + l.id.display() + " is not on slide " + std::to_string(l.slide));
  if constexpr (std::is_void_v<decltype(accessor(*layer))>) {
    // The return type follows the accessor. One that returns nothing gives a Result<void>, so read
    // can serve as a plain test that the layer is there, which is how record uses it.
    accessor(*layer);
    return {};
  } else {
    return accessor(*layer);
  }
}

// Looks the layer up before pushing, so an op for a layer that is missing from the slide becomes a
// script error and does not reach the transaction. A refusal by push comes back as a script error
// too.
rhai::Result<void> record(const Layer& l, Op op) {
  auto exists = read(l, [](const deck_model::Layer&) {});
  if (!exists) return exists;
  auto r = l.tx->push(l.slide, std::move(op));
  if (!r) return err(r.error());
  return {};
}

// Wraps one field value as a Set op on this layer. The value is not range-checked here, so a
// setter that needs a limit has to test it before calling.
rhai::Result<void> write(const Layer& l, LayerField field, OpValue value) {
  return record(l, Op{Op::Set{Target::layer(l.id), Field::layer(field), std::move(value)}});
}

// Shared setter body of the pair members. The field's own name is the label handed to vec2_arg,
// and a value that is no pair returns before anything is recorded.
rhai::Result<void> write_vec(const rhai::Engine& engine, const Layer& l, LayerField field,
                             const rhai::Dynamic& value) {
  auto v = vec2_arg(engine, value, overlay::name(field));
  if (!v) return std::unexpected(v.error());
  return write(l, field, OpValue::vec2(v->x, v->y));
}

void register_id(rhai::Engine& engine) {
  engine.register_get("id", [](Layer& l) { return l.id.display(); });
}

void register_name(rhai::Engine& engine) {
  engine.register_get(
      "name", [](Layer& l) { return read(l, [](const deck_model::Layer& x) { return x.name; }); });
}

void register_kind(rhai::Engine& engine) {
  engine.register_get("kind", [](Layer& l) {
    return read(
        l, [](const deck_model::Layer& x) { return std::string(transaction::layer_kind(x.kind)); });
  });
}

// Picks the pair at compile time. The last return serves any field without a branch above it, so a
// new pair field needs its own branch or it would read as skew.
template <LayerField F>
deck_model::Vec2 pair_of(const deck_model::Transform2d& t) {
  if constexpr (F == LayerField::Position) return t.position;
  if constexpr (F == LayerField::Size) return t.size;
  if constexpr (F == LayerField::Anchor) return t.anchor;
  if constexpr (F == LayerField::Scale) return t.scale;
  // Skew is converted on reading: a stored 0.5 reads as about 28.65. The other pairs are returned
  // as stored.
  return {t.skew.x * kSkewDegrees, t.skew.y * kSkewDegrees};
}

// One instantiation per field. Its name comes from overlay::name, so the script member and the
// label in write_vec cannot drift apart. The setter takes a Dynamic to leave the type check to
// vec2_arg.
template <LayerField F>
void register_pair(rhai::Engine& engine) {
  const std::string member(overlay::name(F));
  engine.register_get(member, [](Layer& l) {
    return read(l, [](const deck_model::Layer& x) {
      const auto v = pair_of<F>(x.transform);
      return vec2_map(v.x, v.y);
    });
  });
  engine.register_set(member, [](rhai::CallContext& call, Layer& l, rhai::Dynamic v) {
    return write_vec(call.engine(), l, F, v);
  });
}

void register_rotation(rhai::Engine& engine) {
  engine.register_get("rotation", [](Layer& l) {
    return read(l, [](const deck_model::Layer& x) {
      // A stored quarter turn, about 1.5708 radians, reads as about 90.
      return static_cast<rhai::FLOAT>(x.transform.rotation * kRotationDegrees);
    });
  });
  engine.register_set("rotation",
                      [](rhai::CallContext& call, Layer& l, rhai::Dynamic v) -> rhai::Result<void> {
                        auto n = num(call.engine(), v, "rotation");
                        if (!n) return std::unexpected(n.error());
                        // The number goes into the op just as the script gave it; the conversion
                        // to degrees is on the reading side.
                        return write(l, LayerField::Rotation, OpValue::number(*n));
                      });
}

void register_opacity(rhai::Engine& engine) {
  engine.register_get("opacity", [](Layer& l) {
    return read(l, [](const deck_model::Layer& x) { return static_cast<rhai::FLOAT>(x.opacity); });
  });
  engine.register_set("opacity",
                      [](rhai::CallContext& call, Layer& l, rhai::Dynamic v) -> rhai::Result<void> {
                        auto n = num(call.engine(), v, "opacity");
                        if (!n) return std::unexpected(n.error());
                        // No clamp is applied here: the op carries 1.5 if the script assigns 1.5.
                        return write(l, LayerField::Opacity, OpValue::number(*n));
                      });
}

void register_visible(rhai::Engine& engine) {
  engine.register_get("visible", [](Layer& l) {
    return read(l, [](const deck_model::Layer& x) { return x.visible; });
  });
  engine.register_set("visible", [](Layer& l, bool on) {
    // Visibility has an op of its own instead of a LayerField, so this goes to record directly and
    // still gets its check that the layer exists.
    return record(l, Op{Op::SetVisible{Target::layer(l.id), on}});
  });
}

void register_blend(rhai::Engine& engine) {
  engine.register_get("blend", [](Layer& l) {
    return read(
        l, [](const deck_model::Layer& x) { return std::string(overlay::blend_name(x.blend)); });
  });
  engine.register_set("blend", [](Layer& l, std::string text) -> rhai::Result<void> {
    const auto mode = overlay::parse_blend(text);
    // An unknown name stops here, before an op is built, and the message quotes the text as the
    // script wrote it.
    if (!mode) return err("Unknown blend mode " + common::debug_quoted(text));
    return write(l, LayerField::Blend, OpValue::blend(*mode));
  });
}

}  // namespace

std::span<const Entry> entries() {
  // Built on the first call and kept for the life of the program, so the returned span stays
  // valid. The 12 is the number of registers in the list and changes with it.
  static const auto table = texts::entries<12>(
      texts::kLayer,
      {register_id, register_name, register_kind, register_pair<LayerField::Position>,
       register_pair<LayerField::Size>, register_pair<LayerField::Anchor>, register_rotation,
       register_pair<LayerField::Scale>, register_pair<LayerField::Skew>, register_opacity,
       register_visible, register_blend});
  return table;
}

}  // namespace tsr_script::api::layer
