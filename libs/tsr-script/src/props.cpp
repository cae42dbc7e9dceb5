// Property keys, values and overrides for scripts.
#include "tsr_script/props.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "tsr_model/arrange.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/props.hpp"
#include "tsr_script/check.hpp"

namespace tsr_script::props {

namespace {

// Checks the property keys scripts use, converts their values and gathers their property writes.
// known_key decides whether a key is accepted, and check_key adds an error text with a near match.
// A script value passes through from_dynamic into an OpValue, which to_prop turns into the
// PropValue the model takes; to_dynamic leads from a PropValue back to the script. written and
// overrides read the same op lists, one for a single key and one for all of them, and both let the
// latest write win. apply then sets the gathered overrides on the model's properties.
constexpr std::array<std::string_view, 7> kExtraSlideKeys = {"auto-advance",
                                                             "notes",
                                                             "background-gradient",
                                                             "background-shader",
                                                             "background-shader-speed",
                                                             "theme-animation",
                                                             "theme-script"};

// Keys accepted for elements on top of the catalogue. The dotted entries are not matched through
// known_plain, which refuses dots first: bullet-marker.2 is accepted through its prefix
// bullet-marker, and its entry here serves as a suggestion.
constexpr std::array<std::string_view, 25> kExtraElementKeys = {"crop",
                                                                "fit",
                                                                "locked",
                                                                "hidden",
                                                                "z",
                                                                "width",
                                                                "height",
                                                                "notes",
                                                                "theme-animation",
                                                                "theme-script",
                                                                "border-gradient",
                                                                "stroke-progress",
                                                                "morph-path",
                                                                "morph-progress",
                                                                "vertical-rules",
                                                                "column-alignments",
                                                                "cell-alignments",
                                                                "bullet-marker",
                                                                "bullet-marker.1",
                                                                "bullet-marker.2",
                                                                "bullet-marker.3",
                                                                "bullet-nested",
                                                                "bullet-image",
                                                                "counter-format",
                                                                "grid-area"};

// Used only as suggestions in check_key. Adding a key here does not make it accepted; known_key
// never reads this table.
constexpr std::array<std::string_view, 17> kCommonElementKeys = {"blend",
                                                                 "shadow.blur",
                                                                 "shadow.color",
                                                                 "shadow.x",
                                                                 "shadow.y",
                                                                 "shadow.opacity",
                                                                 "inner-shadow.blur",
                                                                 "inner-shadow.color",
                                                                 "fill.kind",
                                                                 "fill.color",
                                                                 "fill.color2",
                                                                 "mask.feather",
                                                                 "mask.radius",
                                                                 "animate-in.duration",
                                                                 "animate-out.duration",
                                                                 "transition.duration",
                                                                 "transition.direction"};

// A prefix whose sub-keys form a closed set. known_key accepts any sub-key under a known prefix
// that has no family, so adding a family makes the check stricter.
struct Family {
  std::string_view name;
  std::vector<std::string_view> sub_keys;
};

const std::array<Family, 6>& families() {
  // Built on the first call and kept for the rest of the program. The views point at string
  // literals, so they stay valid too.
  static const std::array<Family, 6> table = {{
      {"shadow", {"color", "x", "y", "blur", "opacity", "enabled", "spread"}},
      {"inner-shadow", {"color", "x", "y", "blur", "opacity", "enabled"}},
      {"blur", {"enabled"}},
      {"mask",
       {"radius", "inset", "feather", "invert", "element", "source", "gradient", "path", "left",
        "top", "right", "bottom"}},
      {"crop", {"left", "top", "right", "bottom"}},
      {"fit", {"x", "y"}},
  }};
  return table;
}

// Takes lists of strings as well as of views, since both compare with a string_view. The search is
// linear and the match is exact, including case.
template <class List>
bool in(const List& list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

bool catalog_key(bool is_element, std::string_view key) { return in(scopes(is_element), key); }

bool known_plain(bool is_element, std::string_view key) {
  // Dotted keys are left to known_key, which splits them. It also calls this for the part before
  // the dot, so a prefix has to be a property in its own right.
  if (key.empty() || key.find('.') != std::string_view::npos) return false;
  if (catalog_key(is_element, key)) return true;
  // Slides stop here: style keys and renderer options count only for elements.
  if (!is_element) return in(kExtraSlideKeys, key);
  return in(kExtraElementKeys, key) || tsr_model::arrange::is_style_key(key) ||
         in(renderer_options(), key);
}

}  // namespace

const std::vector<std::string>& scopes(bool is_element) {
  // Gathers the catalogue's keys for one side, slide or element, in catalogue order.
  static const auto build = [](bool element) {
    std::vector<std::string> out;
    std::set<std::string, std::less<>> seen;
    for (const auto& [scope, options] : tsr_model::catalog::catalog().scopes) {
      // With element true this skips the slide scope, and with element false it skips all the
      // others.
      if ((scope == "slide") == element) continue;
      for (const auto& option : options)
        if (seen.insert(option.key).second) out.push_back(option.key);
    }
    return out;
  };
  // Both lists are built on the first call, whichever one is asked for, and then kept. check_key
  // relies on this when it holds views into them.
  static const std::vector<std::string> slide = build(false);
  static const std::vector<std::string> element = build(true);
  return is_element ? element : slide;
}

// Options accepted for elements whether or not the catalogue lists them. Undotted ones are matched
// in known_plain, dotted ones such as fill.shader by their full name in known_key.
const std::vector<std::string_view>& renderer_options() {
  static const std::vector<std::string_view> keys = {"font",
                                                     "bold",
                                                     "weight",
                                                     "font-features",
                                                     "font-variations",
                                                     "word-spacing",
                                                     "text-wrap",
                                                     "hyphens",
                                                     "writing-mode",
                                                     "text-language",
                                                     "column-count",
                                                     "column-gap",
                                                     "widows",
                                                     "orphans",
                                                     "initial-letter",
                                                     "rotate-x",
                                                     "rotate-y",
                                                     "translate-z",
                                                     "transform-perspective",
                                                     "perspective",
                                                     "transform-style",
                                                     "backface-visibility",
                                                     "auto-fit",
                                                     "fill.shader",
                                                     "fill.shader-speed",
                                                     "italic",
                                                     "size",
                                                     "color",
                                                     "underline",
                                                     "strikethrough",
                                                     "case",
                                                     "block_alignment",
                                                     "spacing",
                                                     "line-height",
                                                     "opacity",
                                                     "fill.kind",
                                                     "fill.color",
                                                     "fill.gradient",
                                                     "fill.image",
                                                     "fill.image-size",
                                                     "fill.image-repeat",
                                                     "mask",
                                                     "mask.gradient",
                                                     "path",
                                                     "fill-rule",
                                                     "stroke-linecap",
                                                     "stroke-linejoin",
                                                     "stroke-dasharray",
                                                     "stroke-dashoffset",
                                                     "motion-path",
                                                     "motion-progress",
                                                     "motion-orient",
                                                     "blend",
                                                     "text-shadow",
                                                     "box-shadow",
                                                     "width",
                                                     "height",
                                                     "min-width",
                                                     "max-width",
                                                     "min-height",
                                                     "max-height",
                                                     "aspect-ratio",
                                                     "backdrop-blur",
                                                     "rounded",
                                                     "corner-radius",
                                                     "corner-radii",
                                                     "border-color",
                                                     "border-width",
                                                     "border-style",
                                                     "outline-color",
                                                     "outline-width",
                                                     "outline-style",
                                                     "outline-offset",
                                                     "highlight",
                                                     "highlight-padding",
                                                     "highlight-radius",
                                                     "highlight-skew",
                                                     "slant",
                                                     "slant-anchor",
                                                     "skew"};
  return keys;
}

bool known_key(bool is_element, std::string_view key) {
  if (known_plain(is_element, key)) return true;
  // Catches dotted keys that are listed whole, which known_plain has just refused because of the
  // dot. They pass even when a family would not name their sub-key.
  if (catalog_key(is_element, key) || (is_element && in(renderer_options(), key))) return true;
  // The split is at the first dot, so for a.b.c the prefix is a and the rest is b.c.
  const auto dot = key.find('.');
  if (dot == std::string_view::npos) return false;
  const auto prefix = key.substr(0, dot);
  const auto rest = key.substr(dot + 1);
  // A key ending in its only dot, such as "crop.", has no sub-key and is refused.
  if (rest.empty() || !known_plain(is_element, prefix)) return false;
  // For an element, crop.left passes because crop is a known key and its family lists left. A
  // sub-key the family lacks is refused at this point.
  for (const auto& family : families())
    if (family.name == prefix) return in(family.sub_keys, rest);
  // A known prefix without a family takes any sub-key, so for an element grid-area.x is accepted.
  return true;
}

// An empty result means the key is fine. Otherwise the caller gets the full message to show, with
// a suggestion when one is near enough.
std::optional<std::string> check_key(bool is_element, std::string_view key) {
  if (known_key(is_element, key)) return std::nullopt;
  std::string message = "'" + std::string(key) + "' is not a property of " +
                        (is_element ? "an element" : "a slide") +
                        " (the keys are the inspector's: blend, shadow.blur, opacity, …)";
  // A view, not a copy, so the candidates must outlive the loops below. They do, because every
  // list used here is static.
  std::optional<std::string_view> best;
  // One more than the largest distance allowed, so the first candidate within 2 is always taken.
  std::size_t best_distance = 3;
  const auto consider = [&](std::string_view candidate) {
    const auto d = check::distance(key, candidate);
    if (d > 2) return;
    // A nearer candidate wins, and a tie goes to the one that sorts first, so the suggestion does
    // not depend on the order of the lists. A key that appears in several lists does no harm, as
    // it never sorts before itself.
    if (d < best_distance || (d == best_distance && best && candidate < *best)) {
      best = candidate;
      best_distance = d;
    }
  };
  if (is_element) {
    for (const auto k : kCommonElementKeys) consider(k);
    for (const auto k : kExtraElementKeys) consider(k);
    for (const auto k : renderer_options()) consider(k);
  } else {
    for (const auto k : kExtraSlideKeys) consider(k);
  }
  // Goes by reference on purpose: a copied string would end with its loop turn and leave best
  // pointing at freed text.
  for (const auto& k : scopes(is_element)) consider(k);
  if (best) message += ". Did you mean '" + std::string(*best) + "'?";
  return message;
}

rhai::Dynamic to_dynamic(const PropValue& value) {
  if (value.is_bool()) return rhai::Dynamic(*value.as_bool());
  if (value.is_number()) {
    // as_f64 refuses non-finite numbers; a stored one still reads as itself.
    if (const auto n = value.as_f64()) return rhai::Dynamic(static_cast<rhai::FLOAT>(*n));
    // Only the displayed text is left to tell the non-finite numbers apart: NaN by its name, then
    // minus from plus infinity by the leading sign.
    const auto shown = value.display();
    return rhai::Dynamic(static_cast<rhai::FLOAT>(
        shown == "NaN" ? NAN : (shown.starts_with('-') ? -INFINITY : INFINITY)));
  }
  // Whatever is neither bool nor number reads as text, and as an empty string if it holds none.
  return rhai::Dynamic(std::string(value.as_str().value_or("")));
}

// Turns a script value into the form kept in an op. A refusal comes back as text naming set_prop
// and the key, so the script's author can see which call failed.
std::expected<overlay::OpValue, std::string> from_dynamic(const rhai::Dynamic& value,
                                                          std::string_view key,
                                                          std::string_view type_name) {
  if (value.is_bool()) return overlay::OpValue::boolean(value.as_bool());
  if (value.is_float() || value.is_int()) {
    // Whole numbers are stored as float too, so large ones can round: 16777217 becomes 16777216.
    const float n = value.is_float() ? value.as_float() : static_cast<float>(value.as_int());
    // NaN and the infinities are stopped here, before they can be stored as a property write.
    if (!std::isfinite(n))
      return std::unexpected("set_prop(\"" + std::string(key) + "\"): " + overlay::plain_number(n) +
                             " is not a finite number");
    return overlay::OpValue::number(n);
  }
  if (value.is_string()) return overlay::OpValue::text(value.str());
  // The engine's own name for the type comes first, then the name the caller passed, and a general
  // phrase if both are empty.
  std::string name(value.builtin_type_name());
  if (name.empty()) name = type_name.empty() ? "a host value" : std::string(type_name);
  return std::unexpected("set_prop(\"" + std::string(key) +
                         "\") takes a bool, a number or text, not " + name);
}

// Properties hold only bools, numbers and text, so pairs, colours and blend modes are written out
// as text.
PropValue to_prop(const overlay::OpValue& value) {
  const auto& v = value.value;
  // Rounding to six decimals hides the float's tail once it is widened: 0.1F would read as
  // 0.100000001490116, but becomes 100000 / 1e6 = 0.1.
  if (const auto* n = std::get_if<float>(&v))
    return PropValue::number(std::round(static_cast<double>(*n) * 1e6) / 1e6);
  if (const auto* p = std::get_if<deck_model::Vec2>(&v))
    return PropValue::text(overlay::plain_number(p->x) + "," + overlay::plain_number(p->y));
  if (const auto* c = std::get_if<deck_model::Color>(&v)) return PropValue::text(overlay::hex(*c));
  if (const auto* s = std::get_if<std::string>(&v)) return PropValue::text(*s);
  if (const auto* b = std::get_if<bool>(&v)) return PropValue::boolean(*b);
  // The blend mode is the one type left at this point. A new type in OpValue needs its own branch
  // above, or std::get throws here.
  return PropValue::text(std::string(overlay::blend_name(std::get<deck_model::BlendMode>(v))));
}

std::optional<PropValue> written(const overlay::Lists& lists, std::optional<std::uint64_t> element,
                                 std::string_view key) {
  // Walks from the last op of the last list backwards, so the first match is the newest write and
  // the search can stop there. An empty element matches only writes that name no element, which
  // are the slide's own. The key is compared as written, without a check that it is known.
  for (auto list = lists.rbegin(); list != lists.rend(); ++list)
    for (auto op = (*list)->rbegin(); op != (*list)->rend(); ++op)
      if (const auto* p = op->as<overlay::Op::SetProp>();
          p && p->element == element && p->key == key)
        return to_prop(p->value);
  // No write is not the same as an empty value: the caller learns that the scripts left this
  // property alone.
  return std::nullopt;
}

overlay::PropOverrides overrides(const overlay::Lists& lists) {
  overlay::PropOverrides out;
  // Goes forwards and overwrites, which gives the same winner as the backward search in written.
  // If opacity is set to 0.2 and later to 0.8 on one element, the single entry left is 0.8. The
  // two functions have to change together.
  overlay::all(lists, [&](const overlay::Op& op) {
    if (const auto* p = op.as<overlay::Op::SetProp>())
      out.insert_or_assign({p->element, p->key}, to_prop(p->value));
  });
  return out;
}

void apply(tsr_model::props::Props& props, std::uint64_t slide,
           const overlay::PropOverrides& overrides) {
  using tsr_model::props::Target;
  // An override without an element does not say which slide it belongs to, so it goes to the slide
  // passed in. The caller must therefore pair the overrides with the slide whose lists they came
  // from.
  for (const auto& [where, value] : overrides) {
    const auto& [element, key] = where;
    props.set(element ? Target::element(*element) : Target::slide(slide), key, value);
  }
}

bool between_slides(std::string_view key) {
  // Only the part before the first dot counts, and it must match in full: transition.duration
  // gives true, transitions gives false. Without a dot, find returns npos and substr keeps the
  // whole key.
  const auto head = key.substr(0, key.find('.'));
  return head == "skip" || head == "flat" || head == "auto-advance" || head == "transition";
}

}  // namespace tsr_script::props

namespace tsr_script::overlay {

// Worked out again from the current lists on each call, so the result is a snapshot that later
// writes do not change.
PropOverrides SlideOverlay::props() const { return tsr_script::props::overrides(lists()); }

}  // namespace tsr_script::overlay
