#include "deck_effects/catalogue.hpp"

#include <vector>

#include "deck_effects/fx.hpp"
#include "rows.hpp"

namespace deck_effects {

std::string_view label(Category category) {
  switch (category) {
    case Category::Blur: return "Blur";
    case Category::Sharpen: return "Sharpen";
    case Category::Light: return "Light";
    case Category::ShadowStroke: return "Shadow & Stroke";
    case Category::Color: return "Color";
    case Category::Distort: return "Distort";
    case Category::TileMirror: return "Tile & Mirror";
    case Category::Stylize: return "Stylize";
    case Category::Halftone: return "Halftone";
    case Category::Generate: return "Generate";
    case Category::Reveal: return "Reveal";
  }
  return "";
}

std::optional<std::string_view> ParamSpec::color_key() const {
  if (kind.tag != ParamKind::ColorChannel) return std::nullopt;
  std::string_view key = name;
  if (key.ends_with("Red")) {
    key.remove_suffix(3);
  } else if (key.ends_with("red")) {
    key.remove_suffix(3);
  } else {
    return std::nullopt;
  }
  return key.empty() ? std::string_view("color") : key;
}

std::span<const Family* const> families() {
  static constexpr const Family* list[] = {
      &fx::blur::FAMILY,     &fx::restore::FAMILY, &fx::shadow::FAMILY,  &fx::color::FAMILY,    &fx::adjustments::FAMILY,
      &fx::grade::FAMILY,    &fx::distort::FAMILY, &fx::warp::FAMILY,    &fx::stylize::FAMILY,  &fx::retro::FAMILY,
      &fx::ntsc::FAMILY,     &fx::halftone::FAMILY, &fx::generate::FAMILY, &fx::reveal::FAMILY,
  };
  return list;
}

std::span<const EffectInfo> registry() {
  // A function-local static: the first caller builds it, concurrent first
  // callers wait, and everyone afterwards reads it without locking.
  static const std::vector<EffectInfo> rows = [] {
    std::vector<EffectInfo> out(rows::builtin.begin(), rows::builtin.end());
    for (const Family* f : families()) out.insert(out.end(), f->effects.begin(), f->effects.end());
    return out;
  }();
  return rows;
}

const EffectInfo* find(std::string_view id) {
  for (const EffectInfo& row : registry())
    if (row.id == id) return &row;
  return nullptr;
}

const Family* family(std::string_view id) {
  // A direct match on the id: one string comparison per candidate.
#include "family_ids.inc"
  return nullptr;
}

std::vector<const ParamSpec*> image_params(const EffectInfo& info) {
  std::vector<const ParamSpec*> out;
  for (const ParamSpec& spec : info.params)
    if (spec.kind.tag == ParamKind::Image) out.push_back(&spec);
  return out;
}

}  // namespace deck_effects
