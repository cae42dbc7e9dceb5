// A theme's default effect list: "name(key: value, key = value); theme:program".
#include <map>

#include "deck_effects/params.hpp"
#include "effects_common.hpp"
#include "text.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::effects {

namespace {

// The key an argument names a parameter by: a colour channel's colour key,
// else the parameter's name.
std::optional<std::string_view> matching_key(const deck_effects::EffectInfo& info,
                                             std::size_t index) {
  // index must be within the parameter list. Only a colour's red channel carries the colour key,
  // so green finds it one place back and blue two. One argument name thus matches all three
  // channels.
  const auto& spec = info.params[index];
  if (spec.kind.tag != deck_effects::ParamKind::ColorChannel) return spec.name;
  if (const auto key = spec.color_key()) return key;
  if (index >= 1) {
    if (const auto key = info.params[index - 1].color_key()) return key;
    if (index >= 2) return info.params[index - 2].color_key();
  }
  return std::nullopt;
}

}  // namespace

// Reads the list entry by entry. Each usable one becomes an Fx; an unknown one adds a warning and
// is skipped, and the rest are still read.
std::vector<Fx> themed(const Props& props, std::string_view list,
                       std::vector<std::string>& warnings) {
  std::vector<Fx> out;
  const auto* theme = tsr_model::themes::chosen(props);
  std::size_t number = 0;
  std::size_t start = 0;
  // start may equal the length, which reads one last empty piece after a closing ';'. The empty
  // test drops it, and end + 1 then ends the loop.
  while (start <= list.size()) {
    auto end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const auto entry = text::trim(list.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    // Counts entries that are not empty, unknown ones included. In "blur; ; nope; glow", glow gets
    // number 2, so its key does not depend on whether "nope" is known.
    const std::size_t i = number++;
    const auto paren = entry.find('(');
    const auto name = text::trim(entry.substr(0, paren));
    std::string_view args;
    if (paren != std::string_view::npos) {
      args = entry.substr(paren + 1);
      // White space goes first so that the closing bracket is the last character and can be
      // removed.
      while (!args.empty() && text::is_whitespace(static_cast<unsigned char>(args.back())))
        args.remove_suffix(1);
      args = text::trim(args);
      while (args.ends_with(')')) args.remove_suffix(1);
    }
    const std::string key = detail::fill("tsr-fx:theme{}", i);

    if (theme != nullptr && name.starts_with("theme:")) {
      // A name the theme does not have goes on to the catalogue lookup below.
      if (const auto* program = theme->effect(name.substr(6))) {
        if (!text::trim(args).empty())
          warnings.push_back(detail::fill("theme effect '{}' takes no parameters", name));
        Fx fx;
        fx.key = key;
        fx.effect = std::string(name);
        if (program->source) fx.program = deck_model::SharedText(*program->source);
        out.push_back(std::move(fx));
        continue;
      }
    }
    const auto* info = deck_effects::find(name);
    if (info == nullptr) {
      warnings.push_back(detail::fill("theme effect '{}' is not known to this version", name));
      continue;
    }
    std::map<std::string_view, float> values;
    std::optional<deck_model::Color> color;
    const bool drop_shadow = info->id == "drop_shadow";
    std::size_t at = 0;
    while (at <= args.size() && !args.empty()) {
      auto comma = args.find(',', at);
      if (comma == std::string_view::npos) comma = args.size();
      const auto arg = text::trim(args.substr(at, comma - at));
      at = comma + 1;
      if (arg.empty()) continue;
      // A ':' anywhere in the argument wins over '='. An argument with neither is skipped without
      // a warning.
      auto split = arg.find(':');
      if (split == std::string_view::npos) split = arg.find('=');
      if (split == std::string_view::npos) continue;
      const auto arg_key = text::trim(arg.substr(0, split));
      const auto arg_value = text::trim(arg.substr(split + 1));
      // The shadow's colour is kept whole for shadow_params and not split into channels. If it
      // does not parse, color ends up empty and the general branch below builds the parameters.
      if (drop_shadow && arg_key == "color") {
        color = look::parse_color(arg_value);
        continue;
      }
      const std::string value_text(arg_value);
      // Presents the single argument as if it were an item's property, so item_param applies the
      // same reading of labels, numbers and colours here.
      const ValueReader read = [&](std::string_view k) -> std::optional<PropValue> {
        if (k == arg_key) return PropValue::text(value_text);
        return std::nullopt;
      };
      bool taken = false;
      // Runs on after a match, because a colour must fill its three channels. An argument given
      // twice keeps the later value.
      for (std::size_t s = 0; s < info->params.size(); ++s) {
        if (matching_key(*info, s) != arg_key) continue;
        if (const auto v = item_param(*info, info->params[s].name, read)) {
          values.insert_or_assign(info->params[s].name, *v);
          taken = true;
        }
      }
      // Also reached when the name matches but the value cannot be read.
      if (!taken)
        warnings.push_back(detail::fill("theme effect {}: '{}' is not a parameter", name, arg));
    }

    Fx fx;
    fx.key = key;
    fx.effect = std::string(info->id);
    fx.shadow = drop_shadow;
    if (drop_shadow && color) {
      // A value from the list, else the parameter's default, else 0 when the effect has no such
      // parameter.
      const auto v = [&](std::string_view k) {
        if (const auto found = values.find(k); found != values.end()) return found->second;
        const auto* spec = detail::spec_of(*info, k);
        return spec != nullptr ? spec->default_value : 0.0F;
      };
      fx.params =
          shadow_params(*color, v("opacity"), v("offsetX"), v("offsetY"), v("blur"), v("spread"));
    } else {
      // Begins with every default, so only the parameters the list names are overwritten.
      auto params = deck_effects::Params::defaults(*info);
      for (const auto& spec : info->params) {
        if (const auto found = values.find(spec.name); found != values.end()) {
          detail::set_clamped(params, spec.name, found->second);
        }
      }
      fx.params = detail::numeric_map(params);
    }
    out.push_back(std::move(fx));
  }
  return out;
}

}  // namespace tsr_deck::effects
