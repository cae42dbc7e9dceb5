#include <algorithm>
#include <cmath>

#include "text.hpp"
#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::chart {
namespace {

using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

// The element's chart properties through the effective-value chain.
struct Reader {
  const Props& props;
  std::uint64_t id;

  tsr_model::resolve::Effective get(std::string_view key) const {
    return tsr_model::resolve::effective(props, Target::element(id), key, "chart");
  }
  std::string text(std::string_view key) const {
    const auto v = get(key).value;
    return v ? v->display() : std::string();
  }
  std::string trimmed(std::string_view key) const {
    const std::string t = text(key);
    return std::string(tsr_deck::text::trim(t));
  }
  std::optional<bool> flag(std::string_view key) const {
    const auto v = get(key).value;
    return v ? v->as_bool() : std::nullopt;
  }
  std::optional<double> number(std::string_view key) const {
    const auto v = get(key).value;
    return v ? v->as_f64() : std::nullopt;
  }
  // A positive size as a 32-bit value, else the fallback.
  float size(std::string_view key, float fallback) const {
    const auto v = number(key);
    const float f = v ? static_cast<float>(*v) : 0.0F;
    return f > 0.0F ? f : fallback;
  }
};

bool has_rows(const tsr_model::deck::Element& element) { return element.chart.has_value(); }

}  // namespace

Columns columns(const Props& props, std::uint64_t element) {
  const Reader r{props, element};
  Columns c;
  c.header = r.flag("header").value_or(true);
  c.labels = r.text("labels");
  c.values = r.text("values");
  c.series = r.text("series");
  c.sort = r.text("sort");
  if (const auto v = r.number("limit"); v && *v >= 1.0) c.limit = static_cast<std::size_t>(std::trunc(*v));
  return c;
}

Data element_data(const Props& props, const tsr_model::deck::Element& element) {
  if (!has_rows(element)) return {};
  return data(*element.chart, columns(props, element.id));
}

std::vector<std::pair<std::string, bool>> column_names(const Props& props, const tsr_model::deck::Element& element) {
  std::vector<std::pair<std::string, bool>> out;
  if (!has_rows(element)) return out;
  const Table& rows = *element.chart;
  const bool header = columns(props, element.id).header;
  const auto names = column_names(rows, header);
  for (std::size_t i = 0; i < names.size(); ++i) {
    bool numeric = false;
    for (std::size_t r = header ? 1 : 0; r < rows.size() && !numeric; ++r) {
      numeric = i < rows[r].size() && number(rows[r][i]).has_value();
    }
    out.emplace_back(names[i], numeric);
  }
  return out;
}

std::optional<std::string> build_effect(const Props& props, std::uint64_t element, const BuildContext& context) {
  const auto anim =
      tsr_model::anim::Anim::read_on(props, element, tsr_model::anim::Phase::In, context.scope, context.slide);
  if (!anim) return std::nullopt;
  return anim->effect;
}

std::size_t part_count(const Props& props, const tsr_model::deck::Element& element, std::string_view stagger,
                       const BuildContext& context) {
  const Data d = element_data(props, element);
  const Kind kind = parse_kind(tsr_model::deck::chart_type(props, element.id));
  const auto effect = build_effect(props, element.id, context);
  const auto split = split_rule(kind, stagger, effect ? std::optional<std::string_view>(*effect) : std::nullopt,
                                d.series.size());
  switch (split) {
    case BuildSplit::BySeries: return std::max<std::size_t>(d.series.size(), 1);
    case BuildSplit::ByCategory: return std::max<std::size_t>(d.categories.size(), 1);
    default: return 1;
  }
}

SpecRead spec(const Props& props, const tsr_model::deck::Element& element, const look::Look& look,
              const deck_model::TextStyle& text_style, std::string_view stagger, const BuildContext& context,
              float scale) {
  const Reader r{props, element.id};
  SpecRead out;
  Spec& s = out.spec;

  if (const std::string file = r.text("data"); !text::trim(file).empty()) {
    std::string warning = "Use Import Data in Chart Data to copy '";
    warning.append(file).append("' into the chart's editable table");
    out.warnings.push_back(std::move(warning));
  }
  s.kind = parse_kind(tsr_model::deck::chart_type(props, element.id));
  s.data = element_data(props, element);
  if (s.data.categories.empty() || s.data.series.empty()) {
    out.warnings.emplace_back("chart has no numbers to draw: a placeholder shows");
  }
  const bool borders = r.text("table-style") == "borders";

  s.ink = look.text;
  if (r.flag("show-background") == true) {
    s.background = look::mix(look.background, look.text, 0.06F);
    s.panel = *s.background;
  } else {
    s.panel = look.background;
  }
  const std::size_t wanted = cartesian(s.kind) ? s.data.series.size() : s.data.categories.size();
  s.palette = palette(r.text("palette"), look.accent, s.panel, wanted);

  const auto grid = r.get("grid");
  // Horizontal bars run their values across: without a grid of their own
  // or the deck's, their gridlines stand on the value axis.
  const bool across = s.kind == Kind::Hbar && grid.inherited && !props.get(Target::deck(), "element.grid");
  const std::string grid_word = across ? std::string("x") : grid.value ? grid.value->display() : std::string();
  s.grid_x = grid_word == "x" || grid_word == "both";
  s.grid_y = grid_word == "y" || grid_word == "both";

  const std::string axes = r.text("axes");
  s.axis_x = axes.empty() || axes == "both" || axes == "x";
  s.axis_y = axes.empty() || axes == "both" || axes == "y";
  s.stacked = r.flag("stacked").value_or(false) &&
              (s.kind == Kind::Bar || s.kind == Kind::Hbar || s.kind == Kind::Area);
  s.smooth = r.flag("smooth").value_or(false);
  s.points = r.flag("points").value_or(false);
  {
    const std::string list = r.text("highlight");
    std::string_view rest = list;
    while (true) {
      const auto comma = rest.find(',');
      const auto piece = text::trim(rest.substr(0, comma));
      if (!piece.empty()) s.highlight.push_back(text::unicode_lower(piece));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  const std::string legend = r.text("legend");
  s.legend = legend == "off"        ? LegendPosition::Off
             : legend == "top"      ? LegendPosition::Top
             : legend == "leading"  ? LegendPosition::Leading
             : legend == "trailing" ? LegendPosition::Trailing
                                    : LegendPosition::Bottom;
  s.show_values = r.flag("show-values").value_or(false);
  s.padding = std::max(static_cast<float>(r.number("padding").value_or(16.0)), 0.0F);
  s.y_min = r.number("y-min");
  s.y_max = r.number("y-max");
  s.x_label = r.trimmed("x-label");
  s.y_label = r.trimmed("y-label");

  s.title_size = r.size("title-font-size", 26.0F);
  s.x_axis_size = r.size("x-axis-font-size", 24.0F);
  s.y_axis_size = r.size("y-axis-font-size", 24.0F);
  s.value_size = r.size("value-font-size", 22.0F);
  if (const auto own = r.number("legend-font-size")) {
    s.legend_size = static_cast<float>(*own) > 0.0F ? static_cast<float>(*own) : s.x_axis_size;
  } else {
    const auto themed = look::element_value(props, look.master, element.kind, "legend-font-size");
    const auto t = themed ? themed->as_f64() : std::nullopt;
    s.legend_size = t && static_cast<float>(*t) > 0.0F ? static_cast<float>(*t) : s.x_axis_size;
  }
  for (float* size : {&s.title_size, &s.x_axis_size, &s.y_axis_size, &s.value_size, &s.legend_size}) *size *= scale;
  s.corner_radius = std::max(static_cast<float>(r.number("corner-radius").value_or(0.0)), 0.0F);
  s.scale = scale;

  const auto show_border = r.flag("show-border");
  if (show_border == true || (!show_border && borders)) s.border = look::with_alpha(look.text, 0.3F);

  s.text_style = text_style;
  s.text_style.weight = 400.0F;
  s.text_style.italic = false;
  s.text_style.underline = false;
  s.text_style.strikethrough = false;
  s.text_style.letter_spacing = 0.0F;
  s.text_style.background.reset();
  s.text_style.background_shape.reset();

  const auto effect = build_effect(props, element.id, context);
  s.split = split_rule(s.kind, stagger, effect ? std::optional<std::string_view>(*effect) : std::nullopt,
                       s.data.series.size());
  if (has_rows(element) && r.flag("show-table") == true) {
    s.table = SourceTable{*element.chart, r.flag("header").value_or(true), borders};
  }
  return out;
}

}  // namespace tsr_deck::chart
