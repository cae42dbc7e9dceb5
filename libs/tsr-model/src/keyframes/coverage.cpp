/*
 * Decides whether a key can be animated and, if so, whether its values are numbers with limits,
 * colors or held values. coverage_of is the centre: it refuses editor metadata first, then trusts
 * the type in the catalog, and only then judges by the spelling of the key. The spelling tests
 * overlap, so their order is part of the result: held, color, number, then held again as the
 * fallback. coverage_in picks the scope to ask in, while effect_parameter_coverage works from a
 * parameter value and needs no key.
 */
#include "tsr_model/keyframes/coverage.hpp"

#include <algorithm>
#include <initializer_list>

#include "tsr_model/catalog.hpp"

namespace tsr_model::keyframes::coverage {
namespace {

using Words = std::initializer_list<std::string_view>;

// Compares whole strings, case included. The word lists are temporaries of the calling expression,
// so words must not be kept beyond the call.
bool one_of(std::string_view text, Words words) {
  return std::ranges::find(words, text) != words.end();
}
bool ends_with_one_of(std::string_view text, Words words) {
  return std::ranges::any_of(words, [text](std::string_view w) { return text.ends_with(w); });
}

Kind number(Limits limits) { return Kind{Kind::Number, limits}; }
Limits non_negative() { return Limits{0.0, std::nullopt, false}; }
Limits whole(double min, double max) { return Limits{min, max, true}; }

}  // namespace

std::optional<Kind> Coverage::kind() const {
  if (const auto* k = std::get_if<Kind>(&value_)) return *k;
  return std::nullopt;
}

// The view points into the string held by this Coverage, so keep the Coverage alive while using
// it; calling this on a temporary leaves the view dangling.
std::optional<std::string_view> Coverage::reason() const {
  if (const auto* r = std::get_if<std::string>(&value_)) return std::string_view(*r);
  return std::nullopt;
}

// Cuts at the last "." or "-", whichever comes later: "look.dof.blur" gives "blur" and
// "stroke-width" gives "width". A key with neither is returned whole, and one that ends in a
// separator gives an empty part.
std::string_view last_part(std::string_view key) {
  const auto cut = key.find_last_of(".-");
  return cut == std::string_view::npos ? key : key.substr(cut + 1);
}

// Apart from the "@" prefix these are whole-key matches, so "type" is refused here but "mask.type"
// is not. The sentences are literals, so the returned view stays valid.
std::optional<std::string_view> metadata(std::string_view key) {
  if (one_of(key, {"name", "layer-name", "description"})) {
    return "A name is editor metadata and does not change over time.";
  }
  if (key == "type") return "The kind of an effect or script is part of its definition.";
  if (key == "locked") return "Locked is an editor permission, not part of the slide.";
  if (one_of(key, {"theme-script", "theme-animation"}))
    return "This selects the program used for the slide visit.";
  if (key == "live-in-editor") {
    return "Showing a live source in the editor is a preview setting, not part of the slide.";
  }
  if (key == "transition.preview") return "Preview is an action, not a value.";
  if (key.starts_with("@")) return "The order of a list is stored with its owner.";
  return std::nullopt;
}

bool is_held_key(std::string_view key) {
  // Matching the last part covers nested and hyphenated keys at once: "look.bloom" is held, while
  // "look.bloom.intensity" ends in "intensity" and goes on to the number test.
  if (one_of(last_part(key),
             {"key",        "fit",        "kind",       "font",      "exit",      "mask",
              "case",       "blend",      "bloom",      "enter",     "shape",     "easing",
              "invert",     "source",     "builds",     "trigger",   "enabled",   "animate",
              "numbers",    "hyphens",    "direction",  "autoscale", "placement", "transition",
              "reflection", "visibility", "arrangement"})) {
    return true;
  }
  // Whole keys whose last part would not mark them as held. Some would even pass as numbers:
  // "fill.image-size" ends in "size" and "background_image.repeat" in "repeat", both listed in
  // is_number_key. They stay held because this test runs first.
  if (one_of(key, {"path",
                   "wrap",
                   "mask.path",
                   "fill-rule",
                   "text-wrap",
                   "grid-area",
                   "fill.image",
                   "morph-path",
                   "box-shadow",
                   "animate-in",
                   "motion-path",
                   "text-shadow",
                   "animate-out",
                   "border-style",
                   "corner-radii",
                   "writing-mode",
                   "bullet-image",
                   "aspect-ratio",
                   "mask.gradient",
                   "fill.gradient",
                   "outline-style",
                   "font-features",
                   "motion-orient",
                   "text-language",
                   "bullet-nested",
                   "stroke-linecap",
                   "vertical-rules",
                   "counter-format",
                   "fill.image-size",
                   "border-gradient",
                   "stroke-linejoin",
                   "font-variations",
                   "transform-style",
                   "bullet-marker.1",
                   "bullet-marker.2",
                   "bullet-marker.3",
                   "stroke-dasharray",
                   "fill.image-repeat",
                   "column-alignments",
                   "background-gradient",
                   "grid-template-areas",
                   "background_image.size",
                   "background_image.repeat"})) {
    return true;
  }
  // The leading dot limits this to nested keys; plain "animate-in" and "animate-out" are in the
  // list above.
  return ends_with_one_of(key, {".animate-in", ".animate-out", ".direction-vector"});
}

bool is_color_key(std::string_view key) {
  // "color" and "colour" need no separator before them, so a key such as "bordercolor" matches
  // too.
  if (ends_with_one_of(key, {"color", "colour", ".color2"})) return true;
  if (one_of(key, {"ink", "tint", "text", "color", "space", "colour", "accent", "highlight",
                   "background", "foreground"})) {
    return true;
  }
  const auto last = last_part(key);
  if (one_of(last, {"ink", "tint", "color", "space", "colour", "accent", "highlight", "background",
                    "foreground"})) {
    return true;
  }
  // "text" as a last part is too broad to mean a color in general. It counts under "theme.", as in
  // "theme.text", and the bare key "text" is accepted by the whole-key list above.
  return last == "text" && key.starts_with("theme.");
}

// Runs after the held and color tests in coverage_of, so a match here matters only for keys those
// two let through. Limits are set apart, in number_limits; a new number key may need an entry
// there as well.
bool is_number_key(std::string_view key) {
  if (one_of(key, {"weight",
                   "widows",
                   "orphans",
                   "rotate-x",
                   "rotate-y",
                   "perspective",
                   "translate-z",
                   "column-count",
                   "shadow.spread",
                   "look.vignette",
                   "initial-letter",
                   "morph-progress",
                   "outline-offset",
                   "stroke-progress",
                   "motion-progress",
                   "look.motion-blur",
                   "stroke-dashoffset",
                   "fill.shader-speed",
                   "look.dof.distance",
                   "look.lens-distortion",
                   "transform-perspective",
                   "background-shader-speed",
                   "look.chromatic-aberration"})) {
    return true;
  }
  if (key.starts_with("crop.")) return true;
  if (one_of(key, {"mask.top", "mask.left", "mask.right", "mask.bottom"})) return true;
  if (one_of(last_part(key),
             {"x",       "y",        "z",        "gap",      "far",      "yaw",     "arc",
              "blur",    "size",     "near",     "roll",     "alpha",    "scale",   "width",
              "delay",   "inset",    "angle",    "pitch",    "slant",    "speed",   "depth",
              "radius",  "height",   "column",   "repeat",   "advance",  "opacity", "padding",
              "spacing", "stagger",  "density",  "feather",  "framing",  "twinkle", "columns",
              "rounded", "rotation", "duration", "strength", "intensity"})) {
    return true;
  }
  // Suffix match for sides such as "padding-top"; the hyphen is required, so a bare "top" does not
  // pass.
  return ends_with_one_of(key, {"-top", "-bottom"});
}

// Last parts that take whole numbers. "z" is among them, which is why number_limits must deal with
// "translate-z" before it asks here.
bool is_count(std::string_view key) {
  return one_of(last_part(key), {"z", "count", "steps", "index", "column", "repeat", "columns"});
}

// Exact keys are settled first by early returns, and the general rules by last part come after.
// The order matters: "column-count" gets 1 to 12 here, where its last part "count" alone would
// give a minimum of 0 and no maximum.
Limits number_limits(std::string_view key) {
  if (one_of(key, {"widows", "orphans"})) return whole(1, 32);
  if (key == "column-count") return whole(1, 12);
  if (key == "initial-letter") return whole(0, 8);
  if (key == "weight") return Limits::bounded(1, 1000);
  if (one_of(key, {"perspective", "transform-perspective"})) return non_negative();
  // These must leave before the last-part rules. "translate-z" and "make-3d.rotation-z" end in "z"
  // and would become whole numbers from 0, and "word-spacing" ends in "spacing" and would lose its
  // negative values.
  if (one_of(key, {"translate-z", "word-spacing", "make-3d.rotation-x", "make-3d.rotation-y",
                   "make-3d.rotation-z"})) {
    return {};
  }
  if (key.starts_with("crop.") ||
      one_of(key, {"backdrop-blur", "morph-progress", "stroke-progress", "motion-progress",
                   "look.dof.blur", "look.vignette", "look.bloom.intensity", "look.lens-distortion",
                   "look.motion-blur", "look.chromatic-aberration"})) {
    return Limits::bounded(0, 100);
  }
  if (key == "look.dof.distance") return Limits::bounded(0.25, 4);

  const auto last = last_part(key);
  Limits limits;
  if (one_of(last, {"alpha", "opacity"})) {
    limits = Limits::bounded(0, 100);
  } else if (one_of(last,
                    {"gap",     "far",     "blur",    "size",    "near",     "scale",   "width",
                     "delay",   "inset",   "radius",  "height",  "rounded",  "padding", "spacing",
                     "stagger", "density", "feather", "advance", "duration", "strength"})) {
    limits = non_negative();
  }
  // Sets only the minimum and the integer flag and leaves the maximum alone: "grid.columns"
  // becomes a whole number from 0 upwards.
  if (is_count(key)) {
    limits.min = 0.0;
    limits.integer = true;
  }
  return limits;
}

// A catalog entry outranks the spelling tests, so a "float" option is a number even if is_held_key
// would match its key. Its limits still come from the key, not from the option: a "float" called
// "opacity" gets 0 to 100. Without an entry, "stroke-width" reaches is_number_key through "width"
// and gets a minimum of 0. An unknown key ends up held, not unsupported.
Coverage coverage_of(std::string_view scope, std::string_view key) {
  if (const auto reason = metadata(key)) return Coverage::unsupported(*reason);
  if (const catalog::OptionDef* option = catalog::catalog().option(scope, key)) {
    if (option->type == "float" || option->type == "int")
      return Coverage::of(number(number_limits(key)));
    if (option->type == "color") return Coverage::of(Kind{Kind::Color, {}});
    return Coverage::of(Kind{Kind::Held, {}});
  }
  if (is_held_key(key)) return Coverage::of(Kind{Kind::Held, {}});
  if (is_color_key(key)) return Coverage::of(Kind{Kind::Color, {}});
  if (is_number_key(key)) return Coverage::of(number(number_limits(key)));
  return Coverage::of(Kind{Kind::Held, {}});
}

Coverage coverage_in(std::span<const std::string_view> scopes, std::string_view key) {
  // Must come before the use of scopes.back(), which is undefined on an empty span.
  if (scopes.empty()) return coverage_of("element", key);
  const auto& cat = catalog::catalog();
  // The first scope that has the option wins, so callers should list scopes by priority. If none
  // has it, the last scope is passed on, and coverage_of then judges by the key's spelling.
  for (const auto scope : scopes) {
    if (cat.option(scope, key) != nullptr) return coverage_of(scope, key);
  }
  return coverage_of(scopes.back(), key);
}

// A LimitedNumber brings its own limits and a plain Number gets the default ones; number_limits
// plays no part here.
Kind effect_parameter_coverage(const ParameterValue& value) {
  switch (value.shape) {
    case ParameterValue::LimitedNumber:
      return number(value.limits);
    case ParameterValue::Number:
      return number({});
    case ParameterValue::Color:
      return Kind{Kind::Color, {}};
    case ParameterValue::Other:
      return Kind{Kind::Held, {}};
  }
  return Kind{Kind::Held, {}};
}

}  // namespace tsr_model::keyframes::coverage
