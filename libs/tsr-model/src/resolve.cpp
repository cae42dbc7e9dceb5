#include "tsr_model/resolve.hpp"

#include <charconv>
#include <cmath>

#include "tsr_model/catalog.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_model::resolve {

namespace {

struct Default {
  std::string_view key;
  PropValue value;
};

const std::vector<Default>& theme_defaults() {
  static const std::vector<Default> table = {
      {"theme.text", PropValue::text("#1C1C1E")},
      {"theme.font", PropValue::text("Fira Sans")},
      {"theme.heading-font", PropValue::text("Fira Sans")},
      {"theme.accent", PropValue::text("#007AFF")},
      {"theme.background", PropValue::text("#FFFFFF")},
      {"theme.code-background", PropValue::text("#1E1F24")},
      {"theme.title-background", PropValue::text("#10213A")},
      {"theme.arrangement", PropValue::text("stack")},
      {"theme.spacing", PropValue::number(25)},
      {"theme.title-block", PropValue::boolean(true)},
      {"theme.title-block.name", PropValue::text("")},
      {"theme.page-numbers", PropValue::boolean(true)},
      {"theme.slide-numbers", PropValue::boolean(false)},
      {"theme.rotate-colors", PropValue::boolean(true)},
  };
  return table;
}

const std::vector<Default>& look_defaults() {
  static const std::vector<Default> table = {
      {"look.shadows", PropValue::boolean(true)},
      {"look.shadows.distance", PropValue::number(40)},
      {"look.dof", PropValue::boolean(false)},
      {"look.dof.blur", PropValue::number(50)},
      {"look.dof.bokeh", PropValue::boolean(false)},
      {"look.dof.focus", PropValue::text("slide")},
      {"look.dof.distance", PropValue::number(1)},
      {"look.bloom", PropValue::boolean(false)},
      {"look.bloom.intensity", PropValue::number(40)},
      {"look.drift", PropValue::number(0)},
      {"look.ssao", PropValue::boolean(false)},
      {"look.ssr", PropValue::boolean(false)},
      {"look.skybox", PropValue::boolean(false)},
      {"look.skybox.brightness", PropValue::number(100)},
      {"look.environment", PropValue::text("")},
      {"look.environment.intensity", PropValue::number(100)},
      {"look.fog", PropValue::text("none")},
      {"look.fog.color", PropValue::text("")},
      {"look.fog.start", PropValue::number(8)},
      {"look.fog.end", PropValue::number(60)},
      {"look.fog.density", PropValue::number(10)},
      {"look.fog.volumetric", PropValue::boolean(false)},
      {"look.fog.volumetric.density", PropValue::number(10)},
      {"look.motion-blur", PropValue::number(0)},
      {"look.tonemapping", PropValue::text("none")},
      {"look.antialias", PropValue::text("none")},
      {"look.vignette", PropValue::number(0)},
      {"look.exposure", PropValue::text("fixed")},
      {"look.lens-distortion", PropValue::number(0)},
      {"look.chromatic-aberration", PropValue::number(0)},
  };
  return table;
}

std::optional<PropValue> find(const std::vector<Default>& table, std::string_view key) {
  for (const auto& d : table) {
    if (d.key == key) return d.value;
  }
  return std::nullopt;
}

std::optional<PropValue> deck_or_default(const props::Props& store, std::string_view key) {
  if (auto value = deck_value(store, key)) return value;
  return deck_default(key);
}

}  // namespace

std::optional<PropValue> authored_value(const props::Props& store, const PropValue& value) {
  return themes::expand(store, value);
}

std::optional<PropValue> deck_value(const props::Props& store, std::string_view key) {
  if (auto own = store.get(props::Target::deck(), key)) {
    if (auto expanded = themes::expand(store, *own)) return expanded;
  }
  if (const auto* theme = themes::chosen(store)) {
    if (auto listed = theme->raw(key)) return themes::expand(store, *listed);
  }
  return std::nullopt;
}

std::optional<PropValue> theme_default(std::string_view key) { return find(theme_defaults(), key); }

std::optional<PropValue> look_default(std::string_view key) { return find(look_defaults(), key); }

std::optional<PropValue> deck_default(std::string_view key) {
  if (key.starts_with("slide.")) {
    const std::string_view rest = key.substr(6);
    if (rest == "z-reflection" || rest == "z-reflection.mode" || rest == "z-reflection.strength") {
      return catalog_default("slide", rest);
    }
  }
  if (auto value = theme_default(key)) return value;
  return look_default(key);
}

std::optional<PropValue> catalog_default(std::string_view scope, std::string_view key) {
  const auto* option = catalog::catalog().option(scope, key);
  if (!option || !option->default_) return std::nullopt;
  const std::string& text = *option->default_;
  if (option->type == "int" || option->type == "float") {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return PropValue::number(value);
  }
  if (option->type == "bool") return PropValue::boolean(text == "true");
  return PropValue::text(text);
}

Effective effective(const props::Props& store, const props::Target& target, std::string_view key,
                    std::string_view scope) {
  if (auto own = store.get(target, key)) {
    if (auto expanded = themes::expand(store, *own)) return {std::move(expanded), false};
  }
  std::optional<PropValue> deck;
  switch (target.kind) {
    case props::Target::Item: return {};  // collection items have no defaults
    case props::Target::Deck: deck = deck_value(store, key); break;
    case props::Target::Slide: deck = deck_value(store, "slide." + std::string(key)); break;
    case props::Target::Element: deck = deck_value(store, "element." + std::string(key)); break;
  }
  if (deck) return {std::move(deck), true};
  if (auto value = catalog_default(scope, key)) return {std::move(value), true};
  if (auto value = catalog_default("element", key)) return {std::move(value), true};
  return {deck_default(key), true};
}

std::optional<std::string> element_default(const props::Props& store, std::string_view key) {
  auto value = deck_value(store, "element." + std::string(key));
  if (!value) return std::nullopt;
  return value->display();
}

std::string theme(const props::Props& store, std::string_view key) {
  auto value = deck_or_default(store, key);
  return value ? value->display() : std::string();
}

std::optional<double> deck_num(const props::Props& store, std::string_view key) {
  auto value = deck_or_default(store, key);
  return value ? value->as_f64() : std::nullopt;
}

bool deck_bool(const props::Props& store, std::string_view key) {
  auto value = deck_or_default(store, key);
  return value && value->as_bool().value_or(false);
}

}  // namespace tsr_model::resolve
