// Adding effects: the picker's offers, insertion values written into new
// items, resets and the defaults an unset parameter shows; and the values
// an entry is duplicated or saved with.
#include <algorithm>
#include <cmath>

#include "deck_effects/fx.hpp"
#include "deck_effects/fx/ascii.hpp"
#include "deck_model/effect_data.hpp"
#include "effects_common.hpp"
#include "text.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/style.hpp"

namespace tsr_deck::effects {

using deck_effects::Category;
using deck_effects::ParamKind;
using tsr_model::props::Target;

namespace {

// An effect pinned at the top of the picker. One with builtin set is offered for elements only,
// since picker skips it elsewhere, and name is shown instead of the registry's own.
struct Featured {
  std::string_view id, name;
  bool builtin;
};
// The order here is the order shown: pinned entries tie in picker's sort, which keeps ties as they
// were added.
constexpr Featured kFeatured[] = {{"shadow", "Shadow", true},
                                  {"blur", "Blur", true},
                                  {"glow", "Glow", false},
                                  {"hue_saturation", "Hue / Saturation", false}};

// A value of the parameter's kind: toggles as booleans, choices as labels.
PropValue converted(const deck_effects::ParamSpec& spec, float value) {
  if (spec.kind.tag == ParamKind::Toggle) return PropValue::boolean(value >= 0.5F);
  if (spec.kind.tag == ParamKind::Choice) {
    // Rounds to the nearest index and lifts negatives to 0, so 1.6 picks the third label and -2
    // the first. An index past the last label gives empty text.
    const auto index = static_cast<std::size_t>(std::max(std::round(value), 0.0F));
    if (index < spec.kind.choices.size())
      return PropValue::text(std::string(spec.kind.choices[index]));
    return PropValue::text("");
  }
  return PropValue::number(value);
}

// A missing property, or one that is not a boolean, counts as unmarked.
bool marked(const Props& props, const Target& item) {
  const auto v = props.get(item, "vandrelDefaults");
  return v && v->as_bool() == true;
}

// Null when the item has no type, when the type is not a string, or when the registry does not
// know it, so callers must test the result.
const deck_effects::EffectInfo* item_info(const Props& props, const Target& item) {
  const auto type = props.get(item, "type");
  const auto text = type ? type->as_str() : std::nullopt;
  return text ? deck_effects::find(*text) : nullptr;
}

std::string hex_byte(float v) {
  constexpr char digits[] = "0123456789ABCDEF";
  // The clamp keeps b within 0 to 255, so both digit indexes stay inside the table. 0.5 scales to
  // 127.5, rounds to 128 and gives "80".
  const auto b = static_cast<unsigned>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
  return {digits[b >> 4], digits[b & 15]};
}

}  // namespace

// Collects the pinned entries first, then adds what the registry has beyond them, and sorts last.
std::vector<PickerEntry> picker(bool element) {
  std::vector<PickerEntry> out;
  // Where the built-in blur is not offered, the catalogue's gaussian_blur takes the "Blur" place.
  // Being in the list already, it is passed over in the registry loop below.
  if (!element) out.push_back({"gaussian_blur", "Blur", Category::Blur, true, false});
  for (const auto& f : kFeatured) {
    if (f.builtin && !element) continue;
    const auto* info = deck_effects::find(f.id);
    PickerEntry entry{f.id, f.name, Category::Blur, true, false};
    if (info != nullptr) {
      entry.category = info->category;
      // A built-in entry keeps desktop_only false whatever the registry says about an effect of
      // the same id.
      if (!f.builtin) entry.desktop_only = info->desktop_only;
    } else if (f.id == "shadow") {
      entry.category = Category::ShadowStroke;
    }
    out.push_back(entry);
  }
  for (const auto& info : deck_effects::registry()) {
    if (info.id == "signal") continue;
    // Keeps an id from appearing twice: hue_saturation is already there under its pinned name.
    if (std::ranges::any_of(out, [&](const PickerEntry& e) { return e.id == info.id; })) continue;
    out.push_back({info.id, info.name, info.category, false, info.desktop_only});
  }
  // False sorts before true, so pinned entries lead, all with the same rank. The rest go by
  // category number from 1 to 10; a number outside that range becomes 0 and comes ahead of
  // category 1. Category 3 ranks (true, 3), category 12 ranks (true, 0).
  const auto rank = [](const PickerEntry& e) {
    const auto c = static_cast<int>(e.category);
    return std::pair(!e.pinned, !e.pinned && c >= 1 && c <= 10 ? c : 0);
  };
  // Many ranks are equal, so the sort must be stable to keep the pinned order and the registry's
  // order within a category.
  std::ranges::stable_sort(out, {}, rank);
  return out;
}

// Writes the insertion values as ordinary properties of the item, each in the form its parameter's
// kind calls for. A key that matches no parameter is passed over.
void write_insertion_defaults(Props& props, const Target& target,
                              const deck_effects::EffectInfo& info) {
  for (const auto& [key, value] : insertion_values(info.id)) {
    for (const auto& spec : info.params) {
      if (spec.name == key) props.set(target, key, converted(spec, value));
    }
  }
  // liquify has no numbers in insertion_values; it starts from a document with an empty stroke
  // list instead.
  if (info.id == "liquify") {
    props.set(target, "strokes", PropValue::text(R"({"type":"liquify","value":{"strokes":[]}})"));
  }
}

// The insertion and the writes that follow it run inside one grouped call, so they belong to the
// same step.
std::vector<std::uint64_t> pick(Props& props, const Owner& owner, std::string_view choice) {
  return props
      .grouped([&](Props& p) {
        auto added = tsr_model::effects::pick(p, owner, choice);
        const auto* info = deck_effects::find(choice);
        // Extra values are written only when exactly one entry was added, which also makes front()
        // valid. Other choices stay unmarked and fall back to the registry's defaults.
        if (added.size() == 1 && info != nullptr &&
            (!insertion_values(choice).empty() || choice == "liquify")) {
          const auto item = tsr_model::effects::item_target(owner, added.front());
          // The marker outlives the values written next. If one of them is later cleared,
          // item_default and catalogue_item still fall back to the insertion value: "levels" of a
          // marked oil_paint goes back to 10.
          p.set(item, "vandrelDefaults", PropValue::boolean(true));
          write_insertion_defaults(p, item, *info);
        }
        return added;
      })
      .first;
}

// Runs the real pick on the scratch properties, so the preview gets the same marker and values as
// an actual insertion.
Props preview(const Props& props, const Owner& owner, std::string_view choice) {
  auto scratch = props.scratch();
  pick(scratch, owner, choice);
  return scratch;
}

void reset(Props& props, const Owner& owner, std::uint64_t entry) {
  props.grouped([&](Props& p) {
    const auto item = tsr_model::effects::item_target(owner, entry);
    // Must be read before the reset, which may remove the marker. Built-in entries are ruled out
    // by their id alone, hence the empty kind.
    const bool was_marked = !tsr_model::effects::Entry{"", entry}.builtin() && marked(p, item);
    tsr_model::effects::reset(p, owner, entry);
    if (!was_marked) return;
    // The type is looked up again after the reset; if it no longer names a known effect, neither
    // marker nor values are written.
    if (const auto* info = item_info(p, item)) {
      p.set(item, "vandrelDefaults", PropValue::boolean(true));
      write_insertion_defaults(p, item, *info);
    }
  });
}

// Accepts a colour key as well as a parameter name, and gives nothing when the key is neither.
std::optional<PropValue> row_default(const deck_effects::EffectInfo& info, std::string_view key) {
  const auto& specs = info.params;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const auto& spec = specs[i];
    // The parameter holding the colour key is red, and the next two are read as green and blue.
    // Defaults of 1, 0.5 and 0 give "#FF8000"; a channel beyond the end of the list counts as 0.
    if (spec.color_key() == key) {
      std::string out = "#";
      for (std::size_t c = 0; c < 3; ++c)
        out += hex_byte(i + c < specs.size() ? specs[i + c].default_value : 0.0F);
      return PropValue::text(out);
    }
    if (spec.name != key) continue;
    switch (spec.kind.tag) {
      case ParamKind::Choice: {
        // Truncates where converted rounds, so 1.6 picks the second label here.
        const auto index = static_cast<long long>(std::trunc(spec.default_value));
        if (index >= 0 && static_cast<std::size_t>(index) < spec.kind.choices.size()) {
          return PropValue::text(std::string(spec.kind.choices[static_cast<std::size_t>(index)]));
        }
        return PropValue::text("");
      }
      case ParamKind::Image:
      case ParamKind::Data:
        return PropValue::text("");
      case ParamKind::Text:
        return PropValue::text(std::string(spec.kind.default_text));
      default:
        return PropValue::number(spec.default_value);
    }
  }
  return std::nullopt;
}

// What an unset parameter shows: the ntsc preset's value, then the insertion value of a marked
// item, then the registry default. catalogue_item uses the same order for drawing, and the two
// must agree or the inspector would show a value that is not drawn.
std::optional<PropValue> item_default(const Props& props, const Owner& owner, std::uint64_t entry,
                                      std::string_view key) {
  const auto item = tsr_model::effects::item_target(owner, entry);
  const auto* info = item_info(props, item);
  if (info == nullptr) return std::nullopt;
  const auto* spec = detail::spec_of(*info, key);
  // A key that is no parameter name, such as a colour key, has no preset or insertion value to
  // look up.
  if (spec == nullptr) return row_default(*info, key);
  if (info->id == "ntsc") {
    const ValueReader read = [&](std::string_view k) { return props.get(item, k); };
    // An unset preset counts as 0. Testing n > 0 before the cast keeps negative numbers and NaN
    // from being converted to an unsigned type.
    const double n = std::round(item_param(*info, "preset", read).value_or(0.0F));
    for (const auto& [name, v] :
         deck_effects::fx::ntsc::preset(n > 0 ? static_cast<std::uint32_t>(n) : 0U)) {
      if (name == key) return converted(*spec, v);
    }
  }
  if (marked(props, item)) {
    for (const auto& [name, v] : insertion_values(info->id)) {
      if (name == key) return converted(*spec, v);
    }
  }
  return row_default(*info, key);
}

// Built-in shadow and blur live in an element's style keys, so they are rewritten here as the
// catalogue items drop_shadow and gaussian_blur. Other entries hand over their stored values.
tsr_model::effects::Values entry_values(const Props& props, const Owner& owner,
                                        std::uint64_t entry) {
  using tsr_model::effects::kBlur;
  using tsr_model::effects::kShadow;
  if (owner.kind != Owner::Element || (entry != kShadow && entry != kBlur)) {
    return tsr_model::effects::item_values(props, owner, entry);
  }
  const ValueReader value = [&](std::string_view key) { return layout::ev(props, owner.id, key); };
  tsr_model::effects::Values out;
  if (entry == kBlur) {
    out.emplace_back("type", PropValue::text("gaussian_blur"));
    // A missing or negative blur is written as 0.
    out.emplace_back("sigma",
                     PropValue::number(std::max(detail::number(value("blur")).value_or(0.0), 0.0)));
  } else {
    out.emplace_back("type", PropValue::text("drop_shadow"));
    if (const auto params = builtin_shadow(value)) {
      const auto at = [&](std::string_view key) {
        const auto found = params->find(key);
        return found == params->end() ? 0.0F : found->second.as_f32().value_or(0.0F);
      };
      // Joins the three channels into the single "color" key that drop_shadow items are read by;
      // 1, 0.5 and 0 become "#ff8000".
      std::string color = "#";
      for (const auto channel : {"red", "green", "blue"})
        color += text::ascii_lower(hex_byte(at(channel)));
      out.emplace_back("color", PropValue::text(color));
      for (const auto key : {"opacity", "offsetX", "offsetY", "blur", "spread"}) {
        out.emplace_back(key, PropValue::number(at(key)));
      }
    } else {
      // With no shadow to draw, the entry still keeps its type and says so through its colour.
      out.emplace_back("color", PropValue::text("none"));
    }
  }
  const auto [target, key] = tsr_model::effects::enabled_key(owner, entry);
  // Only an explicit false is written; a missing or true value is left out.
  if (const auto enabled = props.get(target, key); enabled && enabled->as_bool() == false) {
    out.emplace_back("enabled", PropValue::boolean(false));
  }
  return out;
}

// Disabled effects are included, as nothing here looks at their enabled state.
std::vector<std::string> image_paths(const Props& props) {
  std::vector<std::string> out;
  for (const auto& target : props.targets()) {
    if (!target.is_item() || target.collection != tsr_model::props::Collection::Effects) continue;
    const auto* info = item_info(props, target);
    if (info == nullptr) continue;
    for (const auto* spec : deck_effects::image_params(*info)) {
      const auto v = props.get(target, spec->name);
      if (!v) continue;
      const std::string shown = v->display();
      // Trimmed as in catalogue_item, so the paths equal those the image resolver is asked for.
      // The view points into shown, which must stay alive until the copy is made.
      const auto path = text::trim(shown);
      if (!path.empty()) out.emplace_back(path);
    }
  }
  // unique drops only neighbouring duplicates, so the sort has to come first.
  std::ranges::sort(out);
  out.erase(std::ranges::unique(out).begin(), out.end());
  return out;
}

// Stores the glyphs of a system font with the item, as text under "glyphAtlas". Only font values 2
// and 3 need this.
void embed_ascii_font(Props& props, const tsr_model::props::Target& target) {
  const auto* info = deck_effects::find("ascii");
  if (info == nullptr) return;
  const ValueReader read = [&](std::string_view k) { return props.get(target, k); };
  // Looks at the item's own value only; an unset font counts as 0 and takes the branch that clears
  // the atlas.
  const double font = std::round(item_param(*info, "font", read).value_or(0.0F));
  std::string family;
  if (font == 2) {
    family = "Courier";
  } else if (font == 3) {
    const auto v = props.get(target, "systemFont");
    family = v ? v->display() : "Menlo";
  } else {
    // Removes an atlas left over from an earlier font choice.
    props.set(target, "glyphAtlas", std::nullopt);
    return;
  }
  const float size = item_param(*info, "fontSize", read).value_or(13.0F);
  auto atlas = deck_effects::fx::ascii::system_atlas(family, size);
  // If the atlas cannot be built, or its text comes out empty, the stored one stays as it was.
  if (!atlas) return;
  const std::string text = deck_model::effect_data::EffectData{std::move(*atlas)}.to_json_text();
  if (text.empty()) return;
  props.set(target, "glyphAtlas", PropValue::text(text));
}

}  // namespace tsr_deck::effects
