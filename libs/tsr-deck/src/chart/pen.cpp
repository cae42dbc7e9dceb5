#include <algorithm>
#include <cmath>

#include "deck_text/fonts.hpp"
#include "text.hpp"
#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::chart {

void Pen::text(std::string name, deck_model::TextBlock block, Part part, float x, float y, float ax, float ay,
               float rotation) {
  const std::string shown = block.text();
  if (tsr_deck::text::trim(shown).empty()) return;
  const auto [w, h] = measure(block);
  const float width = std::ceil(w) + 2.0F;
  drawn.push_back(Drawn{part, std::move(name), deck_model::LayerKind::text(std::move(block)),
                        {x - ax * width, y - ay * h, width, h}, rotation});
}

void Pen::shape(std::string name, deck_model::Shape shape, Rect rect, Part part) {
  auto& d = drawn.emplace_back();
  d.part = part;
  d.name = std::move(name);
  d.kind.value.emplace<deck_model::LayerKind::Shape>(deck_model::LayerKind::Shape{std::move(shape)});
  d.rect = {rect[0], rect[1], std::max(rect[2], 1.0F), std::max(rect[3], 1.0F)};
}

void Pen::solid(std::string name, Color colour, Rect rect, Part part) {
  drawn.push_back(Drawn{part, std::move(name), deck_model::LayerKind::solid(colour), rect, 0.0F});
}

std::array<float, 2> Pen::measure(const deck_model::TextBlock& block) { return fonts_->measure(block, std::nullopt); }

std::array<float, 2> Pen::measure(const deck_model::TextBlock& block, float width_limit) {
  return fonts_->measure(block, std::max(width_limit, 1.0F));
}

deck_model::TextBlock Spec::block(std::string text, Color colour, float size, float weight) const {
  deck_model::TextStyle style = text_style;
  style.color = colour;
  style.size = size;
  style.weight = weight;
  deck_model::TextBlock out;
  out.runs.push_back({std::move(text), std::move(style)});
  out.line_height = 1.15F;
  out.align = deck_model::TextAlign::Start;
  return out;
}

Color Spec::color(std::size_t index, std::string_view name_a, std::string_view name_b) const {
  const Color base = index < palette.size() ? palette[index] : ink;
  if (highlight.empty()) return base;
  const auto lit = [&](std::string_view name) {
    return std::ranges::find(highlight, tsr_deck::text::unicode_lower(name)) != highlight.end();
  };
  if (lit(name_a) || lit(name_b)) return base;
  return look::mix(base, panel, 0.72F);
}

Color Spec::label_color() const { return look::with_alpha(ink, 0.74F); }

float PlotFrame::value_pixel(double value) const {
  const double t = (std::clamp(value, value_min, value_max) - value_min) / (value_max - value_min);
  if (horizontal) return plot[0] + plot[2] * static_cast<float>(t);
  return plot[1] + plot[3] - plot[3] * static_cast<float>(t);
}

float PlotFrame::x_pixel(double x) const {
  return plot[0] + inset + (plot[2] - 2.0F * inset) * static_cast<float>((x - x_min) / (x_max - x_min));
}

float PlotFrame::category_pixel(std::size_t index) const {
  if (x_values && index < x_values->size()) return x_pixel((*x_values)[index]);
  const float start = horizontal ? plot[1] : plot[0];
  return start + slot * (static_cast<float>(index) + 0.5F);
}

}  // namespace tsr_deck::chart
