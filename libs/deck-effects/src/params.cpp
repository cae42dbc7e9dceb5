#include "deck_effects/params.hpp"

#include <algorithm>
#include <cmath>

namespace deck_effects {

Params Params::defaults(const EffectInfo& info) {
  Params p;
  p.info = &info;
  p.values.reserve(info.params.size());
  for (const ParamSpec& spec : info.params) p.values.push_back(spec.default_value);
  return p;
}

Params Params::resolve(const EffectInfo& info, std::span<const Pair> pairs) {
  Params p = defaults(info);
  for (const auto& [key, v] : pairs) {
    if (!std::isfinite(v)) continue;
    for (std::size_t i = 0; i < info.params.size(); ++i) {
      const ParamSpec& spec = info.params[i];
      if (spec.name != key) continue;
      p.values[i] = v < spec.min ? spec.min : (v > spec.max ? spec.max : v);
      break;
    }
  }
  return p;
}

float Params::get(std::string_view key) const {
  for (std::size_t i = 0; i < info->params.size(); ++i)
    if (info->params[i].name == key) return values[i];
  return 0;
}

bool Params::has(std::string_view key) const {
  return std::ranges::any_of(info->params, [&](const ParamSpec& s) { return s.name == key; });
}

const deck_model::effect_data::EffectData* Params::data(std::string_view key) const {
  auto found = extra.find(key);
  if (found == extra.end()) return nullptr;
  if (const auto* d = std::get_if<deck_model::SharedEffectData>(&found->second.value)) return &d->get();
  return nullptr;
}

std::string Params::text(std::string_view key) const {
  if (auto found = extra.find(key); found != extra.end()) {
    if (const auto* t = std::get_if<deck_model::SharedText>(&found->second.value)) return t->str();
  }
  for (const ParamSpec& spec : info->params)
    if (spec.kind.tag == ParamKind::Text && spec.name == key) return std::string(spec.kind.default_text);
  return {};
}

}  // namespace deck_effects
