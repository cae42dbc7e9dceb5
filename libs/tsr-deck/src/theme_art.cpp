#include "tsr_deck/theme_art.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "ornaments.hpp"
#include "slide_values.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/columns.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/brise.hpp"
#include "tsr_deck/counterform.hpp"
#include "tsr_deck/halfspace.hpp"
#include "tsr_deck/iris.hpp"
#include "tsr_deck/oblique.hpp"
#include "tsr_deck/splice.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/lookups.hpp"
#include "whole_document.hpp"

namespace tsr_deck::theme_art {

namespace sv = layout::slide_values;
using deck_model::Color;
using deck_model::Layer;

namespace {

// Byte offset of the code point before `end`.
std::size_t previous_char(std::string_view text, std::size_t end) {
  std::int32_t i = static_cast<std::int32_t>(end);
  UChar32 c = 0;
  U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), 0, i, c);
  (void)c;
  return static_cast<std::size_t>(i);
}

bool white_space_before(std::string_view text, std::size_t end) {
  std::int32_t i = static_cast<std::int32_t>(end);
  UChar32 c = 0;
  U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), 0, i, c);
  return c >= 0 && u_isUWhiteSpace(c);
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t start = -1;  // of the word being read
  while (i < n) {
    const std::int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, n, c);
    const bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && start >= 0) {
      out.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
      start = -1;
    } else if (!space && start < 0) {
      start = at;
    }
  }
  if (start >= 0) out.push_back(text.substr(static_cast<std::size_t>(start)));
  return out;
}

deck_model::LayerId stable_layer(std::string_view text) {
  return deck_model::LayerId::from_u128(deck_model::hash::stable_id(text));
}

}  // namespace

std::vector<Layer> Art::layers(const Art& art, std::string_view ornament) {
  if (ornament == "folio") return folio(art);
  if (ornament == "datum") return datum(art);
  if (ornament == "trace") return trace(art);
  if (ornament == "offset") return offset(art);
  if (ornament == "gouache") return gouache(art);
  if (ornament == "nocturne") return nocturne(art);
  if (ornament == "selvedge") return selvedge(art);
  // The studio designs leave slides with their own background alone.
  if (art.plain) return {};
  if (ornament == "oblique") return oblique::layers(art);
  if (ornament == "brise") return brise::layers(art);
  if (ornament == "splice") return splice::layers(art);
  if (ornament == "halfspace") return halfspace::layers(art);
  if (ornament == "counterform") return counterform::layers(art);
  if (ornament == "iris") {
    std::vector<Layer> out;
    out.push_back(iris::layer(art.props, art.slide.key, art.master(), art.still, art.image_info));
    return out;
  }
  return {};
}

deck_model::LayerId Art::id(std::string_view ns, std::string_view name) const {
  std::string text(ns);
  text += ':';
  text += std::to_string(slide.key);
  text += ':';
  text += name;
  return stable_layer(text);
}

Layer Art::solid(std::string_view ns, std::string_view name, Color color, float x, float y, float w, float h) const {
  return Layer::new_(std::string(name), deck_model::LayerKind::solid(color),
                     deck_model::Transform2d::rect(x, y, w, h))
      .with_id(id(ns, name));
}

Layer Art::text(std::string_view ns, std::string_view name, std::vector<deck_model::TextRun> runs, int alignment,
                float x, float baseline) const {
  deck_model::TextBlock block;
  block.runs = std::move(runs);
  const auto [w, h, b] = measure(block);
  const float left = alignment == 0 ? x : alignment == 1 ? x - w / 2.0F - 1.0F : x - w;
  return Layer::new_(std::string(name), deck_model::LayerKind::text(std::move(block)),
                     deck_model::Transform2d::rect(left, baseline - b, w + 2.0F, std::max(h, 1.0F)))
      .with_id(id(ns, name));
}

std::optional<Rect> Art::frame(std::uint64_t element) const {
  for (const auto& [id, rect] : frames) {
    if (id == element) return rect;
  }
  return std::nullopt;
}

std::optional<TextLines> Art::lines(std::uint64_t element) const {
  for (const auto& [id, metrics] : text_lines) {
    if (id == element) return metrics;
  }
  return std::nullopt;
}

Color Art::rule_color(float t) const { return look::mix(look.background, look.text, t); }

Color Art::secondary() const {
  const auto value = look::master_or_deck(props, look.master, "ornament-color");
  if (value) {
    if (const auto parsed = look::parse_color(value->display())) return *parsed;
  }
  return look::mix(look.background, look.text, 0.64F);
}

float Art::weight(float default_weight) const {
  const auto value = look::master_or_deck(props, look.master, "ornament-weight");
  const auto n = value ? value->as_f64() : std::nullopt;
  if (!n || !std::isfinite(*n) || !(*n > 0)) return default_weight;
  return static_cast<float>(std::clamp(*n, 1.0, 1000.0));
}

bool Art::running(std::string_view key) const {
  if (sv::flag(sv::value(props, slide.key, "number")).value_or(false)) return false;
  return tsr_model::resolve::deck_bool(props, key);
}

std::optional<std::uint64_t> Art::first_heading() const {
  const tsr_model::deck::Element* best = nullptr;
  for (const auto& element : slide.elements) {
    if (element.kind.tag != tsr_model::deck::ElementKind::Headline) continue;
    if (best == nullptr || element.kind.level < best->kind.level) best = &element;
  }
  if (best == nullptr) return std::nullopt;
  return best->id;
}

std::optional<std::array<float, 3>> Art::comparison() const {
  if (sv::text(sv::value(props, slide.key, "alignment")) != "two_column") return std::nullopt;
  const float left = look.padding ? look.padding->left : 0.0F;
  const float right = look.padding ? look.padding->right : 0.0F;
  const auto columns = layout::columns_of(props, slide.key, look.master, 2);
  const auto spans = layout::ColumnWidth::spans(columns.widths, 2, 1920.0F - left - right, columns.gap);
  if (spans.size() < 2) return std::nullopt;
  const float x = left + (spans[0][0] + spans[0][1] + spans[1][0]) / 2.0F;
  const auto regions = tsr_model::deck::column_regions(slide, props);
  std::optional<float> top, bottom;
  for (const auto* element : regions.second) {
    const auto rect = frame(element->id);
    if (!rect) continue;
    top = std::min(top.value_or((*rect)[1]), (*rect)[1]);
    bottom = std::max(bottom.value_or((*rect)[1] + (*rect)[3]), (*rect)[1] + (*rect)[3]);
  }
  if (!top) return std::nullopt;
  return std::array<float, 3>{x, *top, *bottom};
}

std::optional<Layer> Art::gutter_rule(std::string_view ns, std::string_view name, Color color, float limit) const {
  if (plain) return std::nullopt;
  const auto gutter = comparison();
  if (!gutter) return std::nullopt;
  const float top = std::round((*gutter)[1]);
  if (!(top < limit)) return std::nullopt;
  return solid(ns, name, color, std::round((*gutter)[0]), top, 1.0F, limit - top);
}

std::string Art::fit(std::string_view text, const deck_model::TextStyle& style, float max_width) const {
  const auto width = [&](std::string candidate) {
    deck_model::TextBlock block;
    block.runs.push_back({std::move(candidate), style});
    return measure(block)[0];
  };
  if (width(std::string(text)) <= max_width) return std::string(text);
  std::size_t end = text.size();
  while (end > 0) {
    end = previous_char(text, end);
    while (end > 0 && white_space_before(text, end)) end = previous_char(text, end);
    std::string candidate(text.substr(0, end));
    candidate += "…";
    if (width(candidate) <= max_width) return candidate;
  }
  return std::string();
}

std::string ornament(const tsr_model::props::Props& props) {
  const auto value = tsr_model::resolve::deck_value(props, "theme.ornament");
  const auto text = value ? value->as_str() : std::nullopt;
  return text ? std::string(*text) : std::string();
}

bool numbers_pages(std::string_view name) {
  return name == "nocturne" || name == "selvedge" || name == "offset" || name == "folio" || name == "datum" ||
         name == "trace";
}

bool stage_design(std::string_view name) {
  return name == "oblique" || name == "brise" || name == "counterform" || name == "halfspace" ||
         name == "iris" || name == "splice";
}

void stagger(const tsr_model::props::Props& props, std::vector<Layer>& layers) {
  const auto value = tsr_model::resolve::deck_value(props, "theme.ornament.stagger");
  const auto ms = value ? value->as_f64() : std::nullopt;
  if (!ms || !std::isfinite(*ms) || !(*ms > 0)) return;
  const float seconds = static_cast<float>(std::min(*ms, 1000.0) / 1000.0);
  for (auto& layer : layers) {
    if (layer.scene_3d) layer.scene_3d->stagger = seconds;
  }
}

void mount_title(deck_model::Slide& render, const SlideMap& map, const tsr_model::deck::Slide& slide,
                 const tsr_model::props::Props& props) {
  const auto oblique = stable_layer("oblique:studio");
  const auto brise = stable_layer("brise:studio");
  auto& top = render.layers;
  const auto stage_at = std::ranges::find_if(top, [&](const Layer& l) { return l.id == oblique || l.id == brise; });
  if (stage_at == top.end()) return;
  const auto title = primary_title(slide, tsr_model::themes::slide_master(props, slide));
  if (!title) return;
  const auto* entry = map.element(*title);
  if (entry == nullptr) return;
  if (props.get(tsr_model::props::Target::element(*title), "z")) return;
  const auto ids = entry->layers();
  const auto stage_index = static_cast<std::size_t>(stage_at - top.begin());
  const auto mountable = [&](const Layer& l) {
    if (std::ranges::find(ids, l.id) == ids.end()) return false;
    return std::holds_alternative<deck_model::LayerKind::Text>(l.kind.value) && l.extrusion && !l.matte &&
           l.blend == deck_model::BlendMode::Normal && l.effects.empty() && l.z_reflection == 0.0F;
  };
  std::size_t count = 0;
  for (std::size_t i = stage_index + 1; i < top.size(); ++i) count += mountable(top[i]) ? 1 : 0;
  if (count == 0 || count != ids.size()) return;
  std::vector<Layer> kept, moved;
  for (std::size_t i = 0; i < top.size(); ++i) {
    if (i > stage_index && mountable(top[i])) {
      moved.push_back(std::move(top[i]));
    } else {
      kept.push_back(std::move(top[i]));
    }
  }
  top = std::move(kept);
  auto* children = top[stage_index].kind.children();
  if (children == nullptr) return;
  for (auto& layer : moved) children->push_back(std::move(layer));
}

std::size_t slide_number(const tsr_model::deck::Slide& slide) { return slide.index + 1; }

std::size_t slide_count(std::span<const tsr_blocks::Block> blocks) { return whole_document::slide_count(blocks); }

std::string one_line(const tsr_model::deck::Element& element) {
  std::string out;
  for (const auto& line : element.lines) {
    for (const auto word : words(line)) {
      if (!out.empty()) out += ' ';
      out += word;
    }
  }
  return out;
}

deck_model::TextRun run(std::string text, std::string_view family, std::string_view features, Color color,
                        float size, float weight) {
  auto style = deck_model::TextStyle::default_();
  style.family = std::string(family);
  style.typography.features = std::string(features);
  style.color = color;
  style.size = size;
  style.weight = weight;
  return {std::move(text), std::move(style)};
}

std::string padded(std::size_t n, std::size_t width) {
  std::string digits = std::to_string(n);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace tsr_deck::theme_art
