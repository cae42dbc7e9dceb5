// The element, part and effect bindings.
#include "tsr_script/api/element.hpp"

#include <algorithm>

#include "api_doc_texts.hpp"
#include "common/quote.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/props.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api::element {

using overlay::Op;
using overlay::Paint;
using overlay::Target;

// Checks the key before reading, with a flag telling element keys from slide keys: an empty
// element means the slide itself is addressed. A rejected key is an error, while an accepted key
// without a value gives the script an empty Dynamic, so the two cases stay distinguishable.
rhai::Result<rhai::Dynamic> get_prop(const Shared& tx, std::uint64_t slide,
                                     std::optional<std::uint64_t> element, std::string_view key) {
  if (auto error = props::check_key(element.has_value(), key)) return err(*error);
  const auto value = tx->prop(slide, element, key);
  if (!value) return rhai::Dynamic{};
  return props::to_dynamic(*value);
}

// Converts the script value for this particular key before touching the transaction, so a value
// that cannot be converted changes nothing. Errors from the conversion and from the transaction
// both become script errors here.
rhai::Result<void> set_prop(const rhai::Engine& engine, const Shared& tx, std::uint64_t slide,
                            std::optional<std::uint64_t> element, std::string_view key,
                            const rhai::Dynamic& value) {
  auto converted = props::from_dynamic(value, key, engine.value_type_name(value));
  if (!converted) return err(converted.error());
  auto r = tx->set_prop(slide, element, key, std::move(*converted));
  if (!r) return err(r.error());
  return {};
}

// Lists the effects on the target's layers by name, in layer order, with repeated names merged.
// The first occurrence decides the flag: if one layer has "glow" enabled and a later one has it
// disabled, the result holds the single pair ("glow", true). The name list, the effect lookup and
// the enabled getter rely on this same rule.
std::vector<std::pair<std::string, bool>> effects_on(const Shared& tx, std::uint64_t slide,
                                                     const Target& target) {
  std::vector<std::pair<std::string, bool>> out;
  const auto ids = tx->layers_of(slide, target);
  // The layer ids are resolved against the shown slide. A slide that has none gives an empty list,
  // not an error.
  const auto* shown = tx->shown(slide);
  if (shown == nullptr) return out;
  for (const auto& id : ids) {
    const auto* layer = shown->find_layer(id);
    // An id can lack a layer in the shown slide, so it is skipped instead of dereferenced.
    if (layer == nullptr) continue;
    for (const auto& fx : layer->effects) {
      const bool seen = std::any_of(out.begin(), out.end(),
                                    [&](const auto& pair) { return pair.first == fx.effect; });
      if (!seen) out.emplace_back(fx.effect, fx.enabled);
    }
  }
  return out;
}

// Picks the parameter type from the shape of the script value: bool, number, colour string, array
// of 2 or 4 numbers, then map as a vector. The label only serves the error texts, so callers pass
// something the script author will recognise.
rhai::Result<deck_model::ParamValue> param_value(const rhai::Engine& engine,
                                                 const rhai::Dynamic& value,
                                                 std::string_view label) {
  if (value.is_bool()) return deck_model::ParamValue::boolean(value.as_bool());
  // A failed number conversion is dropped on purpose, since the value may still be a string, array
  // or map. The last line reports the type if nothing fits.
  if (auto n = num(engine, value, label)) return deck_model::ParamValue::number(*n);
  if (value.is_string()) {
    // Strings are accepted only as colours, so a parameter cannot be given free text.
    if (auto c = parse_color(value.str())) return deck_model::ParamValue::color(*c);
    return err(std::string(label) + ": " + common::debug_quoted(value.str()) + " is not a colour");
  }
  // Items are converted before the length is checked. An array holding a non-number therefore
  // fails on that item, while an empty array reaches the length error below.
  if (value.is_array()) {
    std::vector<float> items;
    for (const auto& item : value.array()) {
      auto n = num(engine, item, label);
      if (!n) return std::unexpected(n.error());
      items.push_back(*n);
    }
    // Length alone tells the two meanings apart. [1, 0, 0, 1] becomes opaque red, with the
    // components passed on unscaled in the 0 to 1 range, unlike the 0 to 255 arguments of the
    // script's rgb(). [3, 4] becomes a vector.
    if (items.size() == 4)
      return deck_model::ParamValue::color(
          deck_model::Color::rgba(items[0], items[1], items[2], items[3]));
    if (items.size() == 2) return deck_model::ParamValue::vector({items[0], items[1]});
    return err(std::string(label) + ": an array must have 2 (a vector) or 4 (a colour) numbers");
  }
  if (value.is_map()) {
    auto v = vec2_arg(engine, value, label);
    if (!v) return std::unexpected(v.error());
    return deck_model::ParamValue::vector(*v);
  }
  return err(std::string(label) + " must be a bool, a number, a colour or a vector, not " +
             engine.value_type_name(value));
}

namespace {

// The text names both possible causes because the getters that use it see only an empty optional
// from the transaction and cannot tell which one applies.
std::string missing_text(const Element& e) {
  return e.target().display() + " is not on slide " + std::to_string(e.slide) +
         " (removed, or not on this slide)";
}

// The common way out for the bindings that build an Op: the change is pushed to the transaction,
// and a refusal comes back as a script error. Cloning and property writes call the transaction
// directly instead.
rhai::Result<void> record(const Shared& tx, std::uint64_t slide, Op op) {
  auto r = tx->push(slide, std::move(op));
  if (!r) return err(r.error());
  return {};
}

rhai::Dynamic get_paint(const Element& e, Paint paint) {
  return color_value(e.tx->color_of(e.slide, e.target(), paint));
}

// The paint's name labels the colour error. It is also the member name used by register_paint, so
// the message names the property that the script assigned.
rhai::Result<void> set_paint(const rhai::Engine& engine, const Element& e, Paint paint,
                             const rhai::Dynamic& value) {
  auto c = color_arg(engine, value, overlay::name(paint));
  if (!c) return std::unexpected(c.error());
  return record(e.tx, e.slide, Op{Op::SetPaint{e.target(), paint, *c}});
}

// The paint is a template argument, not a function parameter, so each instance is a plain function
// taking just the engine and fits the registrar table in element_entries. It also lets the lambdas
// use P without capturing it.
template <Paint P>
void register_paint(rhai::Engine& engine) {
  const std::string member(overlay::name(P));
  engine.register_get(member, [](Element& e) { return get_paint(e, P); });
  engine.register_set(member, [](rhai::CallContext& call, Element& e, rhai::Dynamic v) {
    return set_paint(call.engine(), e, P, v);
  });
}

void register_id(rhai::Engine& engine) {
  engine.register_get("id", [](Element& e) { return static_cast<rhai::INT>(e.element); });
}

void register_kind(rhai::Engine& engine) {
  engine.register_get("kind", [](Element& e) -> rhai::Result<std::string> {
    auto kind = e.tx->kind_of(e.slide, e.element);
    if (!kind) return err(missing_text(e));
    return *kind;
  });
}

void register_visible_now(rhai::Engine& engine) {
  engine.register_get("visible_now",
                      [](Element& e) { return e.tx->visible_now(e.slide, e.target()); });
}

// Builds handles made of transaction, slide, element and part index. They carry no copy of the
// part's content, so they are only an address into the transaction.
void register_parts(rhai::Engine& engine) {
  engine.register_get("parts", [](Element& e) {
    rhai::Array out;
    const auto* view = e.tx->view(e.slide);
    // Either step can yield null: the slide may have no view, or the view's map may not know the
    // element. Both cases lead to the count-based fallback below.
    const auto* map = view != nullptr ? view->map.element(e.element) : nullptr;
    if (map != nullptr) {
      // The index comes from the map entry and not from the loop position, so a handle keeps the
      // number that the map gave the part.
      for (const auto& part : map->parts)
        out.push_back(rhai::Dynamic::host(Part{e.tx, e.slide, e.element, part.index}));
      return out;
    }
    // Without a map entry only the number of parts is available, so they are numbered from zero: a
    // count of 3 gives indices 0, 1 and 2. A count of zero gives an empty array.
    const std::size_t n = e.tx->parts_of(e.slide, e.element);
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(rhai::Dynamic::host(Part{e.tx, e.slide, e.element, i}));
    return out;
  });
}

void register_layers(rhai::Engine& engine) {
  engine.register_get("layers", [](Element& e) {
    rhai::Array out;
    for (const auto& id : e.tx->layers_of(e.slide, e.target()))
      out.push_back(rhai::Dynamic::host(layer::Layer{e.tx, e.slide, id}));
    return out;
  });
}

// Only names reach the script; the enabled flag is read through an Effect handle. A name used on
// several layers appears once.
void register_effects(rhai::Engine& engine) {
  engine.register_get("effects", [](Element& e) {
    rhai::Array out;
    for (const auto& [name, enabled] : effects_on(e.tx, e.slide, e.target()))
      out.emplace_back(name);
    return out;
  });
}

// The name must match exactly, including case. A missing effect gives an empty value, not an
// error, so a script can test for it.
void register_effect(rhai::Engine& engine) {
  engine.register_fn("effect", [](Element& e, std::string name) -> rhai::Dynamic {
    for (const auto& [have, enabled] : effects_on(e.tx, e.slide, e.target()))
      if (have == name) return rhai::Dynamic::host(Effect{name, e.target(), e.tx, e.slide});
    return {};
  });
}

// The checks come first and the change last: name, then parameters, then the id, then the push. A
// failure in the name or a parameter therefore leaves the transaction as it was.
void register_add_effect(rhai::Engine& engine) {
  engine.register_fn("add_effect",
                     [](rhai::CallContext& call, Element& e, std::string name,
                        rhai::Map params) -> rhai::Result<Effect> {
                       // Matches the space and the range from tab to carriage return, which also
                       // covers line feed, vertical tab and form feed.
                       const auto blank = [](char c) {
                         return c == ' ' || (c >= '\t' && c <= '\r');
                       };
                       // all_of is true for an empty range, so "" is refused along with names made
                       // only of whitespace. Other names are kept as written, outer spaces
                       // included.
                       if (std::all_of(name.begin(), name.end(), blank))
                         return err("add_effect needs an effect name");
                       deck_model::EffectInstance fx(name);
                       for (const auto& [key, value] : params) {
                         // The label carries the key, so a bad "radius" is reported as
                         // "add_effect's radius".
                         auto v = param_value(call.engine(), value, "add_effect's " + key);
                         if (!v) return std::unexpected(v.error());
                         fx.params.emplace(key, std::move(*v));
                       }
                       // The id is taken only after the parameters have converted, so a rejected
                       // call does not use one up. It must be set before the instance is moved
                       // into the Op.
                       fx.id = e.tx->alloc_effect_id();
                       auto r = record(e.tx, e.slide, Op{Op::AddEffect{e.target(), std::move(fx)}});
                       if (!r) return std::unexpected(r.error());
                       // The handle finds the effect by name and target, not by the id just
                       // allocated. The name is still intact here because the instance was built
                       // from a copy.
                       return Effect{name, e.target(), e.tx, e.slide};
                     });
}

// The transaction picks the new element's id, so this needs a result that record() cannot return.
// The new handle stays on the same slide and in the same transaction.
void register_clone(rhai::Engine& engine) {
  engine.register_fn("clone", [](Element& e) -> rhai::Result<Element> {
    auto id = e.tx->clone_element(e.slide, e.element);
    if (!id) return err(id.error());
    return Element{e.tx, e.slide, *id};
  });
}

void register_remove(rhai::Engine& engine) {
  engine.register_fn("remove",
                     [](Element& e) { return record(e.tx, e.slide, Op{Op::Remove{e.target()}}); });
}

// The flag in Reorder is the direction: false moves to the front and true to the back, as
// send_to_back shows.
void register_bring_to_front(rhai::Engine& engine) {
  engine.register_fn("bring_to_front", [](Element& e) {
    return record(e.tx, e.slide, Op{Op::Reorder{e.target(), false}});
  });
}

void register_send_to_back(rhai::Engine& engine) {
  engine.register_fn("send_to_back", [](Element& e) {
    return record(e.tx, e.slide, Op{Op::Reorder{e.target(), true}});
  });
}

void register_z(rhai::Engine& engine) {
  engine.register_get("z", [](Element& e) -> rhai::Result<rhai::INT> {
    const auto z = e.tx->z_of(e.slide, e.element);
    if (!z) return err(missing_text(e));
    return static_cast<rhai::INT>(*z);
  });
}

// Passing the element id fills the optional in get_prop, which makes the key be checked as an
// element key and not as a slide key.
void register_prop(rhai::Engine& engine) {
  engine.register_fn(
      "prop", [](Element& e, std::string key) { return get_prop(e.tx, e.slide, e.element, key); });
}

void register_set_prop(rhai::Engine& engine) {
  engine.register_fn("set_prop",
                     [](rhai::CallContext& call, Element& e, std::string key, rhai::Dynamic value) {
                       return set_prop(call.engine(), e.tx, e.slide, e.element, key, value);
                     });
}

void register_part_index(rhai::Engine& engine) {
  engine.register_get("index", [](Part& p) { return static_cast<rhai::INT>(p.index); });
}

// Rebuilds the owner from the ids kept in the part, so the result works on the same transaction as
// the part.
void register_part_element(rhai::Engine& engine) {
  engine.register_get("element", [](Part& p) { return Element{p.tx, p.slide, p.element}; });
}

void register_effect_name(rhai::Engine& engine) {
  engine.register_get("name", [](Effect& fx) { return fx.name; });
}

// The getter looks the effect up again on each read instead of caching the flag. It returns false
// both for a disabled effect and for one that is no longer found; with several layers, the first
// one carrying the name decides.
void register_effect_enabled(rhai::Engine& engine) {
  engine.register_get("enabled", [](Effect& fx) {
    for (const auto& [name, enabled] : effects_on(fx.tx, fx.slide, fx.target))
      if (name == fx.name) return enabled;
    return false;
  });
  // The switch is stored as a parameter named "enabled", so this records the same Op as calling
  // set("enabled", on) on the handle.
  engine.register_set("enabled", [](Effect& fx, bool on) {
    return record(
        fx.tx, fx.slide,
        Op{Op::SetEffectParam{fx.target, fx.name, "enabled", deck_model::ParamValue::boolean(on)}});
  });
}

void register_effect_set(rhai::Engine& engine) {
  engine.register_fn(
      "set",
      [](rhai::CallContext& call, Effect& fx, std::string param,
         rhai::Dynamic value) -> rhai::Result<void> {
        // The label joins effect and parameter, for example "glow.radius". It has to be built
        // before param is moved into the Op below.
        auto v = param_value(call.engine(), value, fx.name + "." + param);
        if (!v) return std::unexpected(v.error());
        return record(fx.tx, fx.slide,
                      Op{Op::SetEffectParam{fx.target, fx.name, std::move(param), std::move(*v)}});
      });
}

}  // namespace

// The table is a function-local static, built on the first call, so the returned span stays valid
// afterwards. A new member needs its registrar and its text in kElement, plus a higher count in
// the template argument.
std::span<const Entry> element_entries() {
  static const auto table = texts::entries<18>(
      texts::kElement,
      {register_id, register_kind, register_visible_now, register_paint<Paint::Color>,
       register_paint<Paint::Fill>, register_paint<Paint::BorderColor>, register_parts,
       register_layers, register_effects, register_effect, register_add_effect, register_clone,
       register_remove, register_bring_to_front, register_send_to_back, register_z, register_prop,
       register_set_prop});
  return table;
}

std::span<const Entry> part_entries() {
  static const auto table =
      texts::entries<2>(texts::kPart, {register_part_index, register_part_element});
  return table;
}

std::span<const Entry> effect_entries() {
  static const auto table = texts::entries<3>(
      texts::kEffect, {register_effect_name, register_effect_enabled, register_effect_set});
  return table;
}

}  // namespace tsr_script::api::element
