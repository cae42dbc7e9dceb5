/*
 * Turns a theme's shader definition into the Procedural record that paints it. resolve finds the
 * shader by name in the chosen theme and passes it to record, which fills in colours, pace, base
 * and parameters and puts a fallback where a value is absent or unusable.
 */
#include "tsr_deck/theme_paint.hpp"

#include <cmath>

#include "text.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::theme_paint {

namespace {

std::optional<look::Color> expanded_color(const tsr_model::props::Props& props,
                                          const tsr_model::props::PropValue& value) {
  const auto v = tsr_model::resolve::authored_value(props, value);
  if (!v) return std::nullopt;
  const auto shown = v->display();
  return look::parse_color(shown);
}

}  // namespace

// There are three outcomes: null when no paint is asked for (unset, not a string, blank, "none" or
// "off"), an error for a name the theme does not have, and otherwise the finished record.
std::optional<std::expected<deck_model::Procedural, std::string>> resolve(
    const tsr_model::props::Props& props, const look::Look& look,
    const std::optional<tsr_model::props::PropValue>& paint,
    const std::optional<tsr_model::props::PropValue>& speed, std::uint64_t seed, bool still) {
  const auto str = paint ? paint->as_str() : std::nullopt;
  const std::string name(str ? text::trim(*str) : std::string_view());
  if (name.empty() || name == "none" || name == "off") return std::nullopt;

  const auto* theme = tsr_model::themes::chosen(props);
  const auto* shader = theme != nullptr ? theme->shader(name) : nullptr;
  if (shader == nullptr) return std::unexpected("unknown theme paint shader '" + name + "'");
  return record(props, look, *shader, speed, seed, still);
}

deck_model::Procedural record(const tsr_model::props::Props& props, const look::Look& look,
                              const tsr_model::themes::ThemeShader& definition,
                              const std::optional<tsr_model::props::PropValue>& speed,
                              std::uint64_t seed, bool still) {
  const auto* shader = &definition;
  deck_model::Procedural out;
  // At most six colours are read, and one that does not parse leaves no gap: red, bad, blue gives
  // red, blue. If none parse, the look's own three colours stand in.
  for (std::size_t k = 0; k < shader->colors.size() && k < 6; ++k) {
    if (const auto c = expanded_color(props, shader->colors[k])) out.colors.push_back(*c);
  }
  if (out.colors.empty()) out.colors = {look.accent, look.text, look.background};

  // A finite number in the speed setting replaces the shader's own speed; anything else leaves it.
  float pace = shader->speed;
  if (speed && speed->is_number()) {
    if (const auto n = speed->as_f64(); n && std::isfinite(*n)) pace = static_cast<float>(*n);
  }
  // Stillness beats both speeds, so speed 2 on a still slide gives 0. The shader's own speed is
  // checked for finiteness here too.
  out.pace = still || !std::isfinite(pace) ? 0.0F : pace;

  // Fully transparent unless the shader names a base that parses.
  out.base = look::Color::rgba(0, 0, 0, 0);
  if (shader->base) {
    if (const auto c = expanded_color(props, *shader->base)) out.base = *c;
  }

  std::array<float, 4> params{};
  for (std::size_t k = 0; k < 4; ++k)
    params[k] = std::isfinite(shader->params[k]) ? shader->params[k] : 0.0F;
  out.generator.value = deck_model::Generator::Shader{
      .source = deck_model::SharedText(shader->source ? *shader->source : std::string()),
      .params = params};
  out.time = 0.0F;
  // Keeps the low 32 bits, so 0x100000005 becomes 5.
  out.seed = static_cast<std::uint32_t>(seed & 0xFFFFFFFFU);
  return out;
}

}  // namespace tsr_deck::theme_paint
