// Reflection light panels of a group: "scene-3d.panels" read as panels of
// seven tokens and written back whole.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "structured_tables.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/props.hpp"
#include "value_text.hpp"

namespace tsr_inspector_ui::structured {

namespace {

using spec::Shown;
using spec::Value;
using tsr_model::props::Target;
namespace vt = value_text;

std::string num2(double v) { return spec::format_num(2, v); }

// The whole token must parse: from_chars has to stop exactly at its end, so "12px" and an empty
// token both give nothing instead of a partial number.
std::optional<double> number(std::string_view token) {
  double v = 0;
  const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
  if (token.empty() || r.ec != std::errc() || r.ptr != token.data() + token.size()) return std::nullopt;
  return v;
}

// A token as a whole number for the summary, else as written.
std::string whole(std::string_view token) {
  const auto n = number(token);
  return n ? spec::format_num(0, *n) : std::string(token);
}

// Text that is no colour comes back unchanged, so the caller can show it as written.
std::string color_token(std::string_view token) {
  const auto color = tsr_deck::look::parse_color(token);
  return color ? hex({color->r, color->g, color->b, color->a}) : std::string(token);
}

}  // namespace

namespace tables {
bool valid_panels(std::string_view text) { return tsr_deck::groups::panels(text).has_value(); }
}  // namespace tables

// Splits "2.summary" into index 2 and no field, while a field name after the point gives that
// field's position. The outer optional is empty for a part that can't be read, the inner one only
// for "summary", so callers have to test both. One leading '+' before the index is dropped.
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> panel_part(std::string_view part) {
  const auto point = part.find('.');
  if (point == std::string_view::npos) return std::nullopt;
  auto index_text = part.substr(0, point);
  if (index_text.starts_with('+')) index_text.remove_prefix(1);
  std::size_t index = 0;
  if (!vt::parse_index(index_text, index)) return std::nullopt;
  const auto name = part.substr(point + 1);
  if (name == "summary") return std::pair{index, std::optional<std::size_t>()};
  // The position in kPanelFields doubles as the token position inside a Panel: panels_edit and
  // panel_shown index the tokens with it, so the table order and the stored token order must stay
  // the same.
  for (std::size_t f = 0; f < tables::kPanelFields.size(); ++f) {
    if (tables::kPanelFields[f].name == name) return std::pair{index, std::optional<std::size_t>(f)};
  }
  return std::nullopt;
}

// Only splits and doesn't validate. Text must have passed valid_panels, and "none" must be handled
// beforehand, because it would come out here as one panel with a single token.
std::vector<Panel> parse_panels(std::string_view text) {
  std::vector<Panel> out;
  std::size_t start = 0;
  // Runs one step past the last character so that the final panel, which has no '|' after it, is
  // pushed too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i != text.size() && text[i] != '|') continue;
    Panel panel;
    for (const auto token : vt::split_space(text.substr(start, i - start))) panel.emplace_back(token);
    out.push_back(std::move(panel));
    start = i + 1;
  }
  return out;
}

std::string compose_panels(const std::vector<Panel>& panels) {
  // An empty list is written as a word and not as empty text. group_panels reads it back as an
  // own, empty list, so removing the last panel doesn't bring the inherited ones back.
  if (panels.empty()) return "none";
  std::string out;
  for (const auto& panel : panels) {
    if (!out.empty()) out += " | ";
    std::string line;
    for (const auto& token : panel) {
      if (!line.empty()) line.push_back(' ');
      line += token;
    }
    out += line;
  }
  return out;
}

// The flag in the result is true when the list comes from the element's own property. No result at
// all means the own text can't be read as panels, which panels_edit answers by leaving it alone
// and panel_shown by showing a mixed value.
std::optional<std::pair<std::vector<Panel>, bool>> group_panels(const SessionState& state, std::uint64_t group) {
  if (const auto own = state.props.get(Target::element(group), "scene-3d.panels")) {
    const std::string text = own->display();
    if (!tables::valid_panels(text)) return std::nullopt;
    if (vt::iequals(vt::trim(text), "none")) return std::pair{std::vector<Panel>{}, true};
    return std::pair{parse_panels(text), true};
  }
  std::vector<Panel> panels;
  const auto scene = tsr_deck::groups::scene_settings(state.props, group);
  for (const auto& slot : scene.reflections.panels) {
    // Empty slots are skipped, so an index counts the filled panels and not the slots.
    if (!slot) continue;
    const auto& p = *slot;
    // This order is the stored token order, and the summary in panel_shown relies on it: azimuth
    // is token 0, width token 2, intensity token 6.
    panels.push_back({num2(p.azimuth), num2(p.elevation), num2(p.width), num2(p.height), num2(p.roll),
                      hex({p.color.r, p.color.g, p.color.b, p.color.a}), num2(p.intensity)});
  }
  return std::pair{std::move(panels), false};
}

// Changes one thing in the list and writes the whole list back as the group's own property. The
// first edit of an inherited list therefore copies all of its panels into the group. Each early
// return leaves the property untouched.
void panels_edit(SessionState& state, std::uint64_t group, std::string_view part, const PropValue& value) {
  auto read = group_panels(state, group);
  if (!read) return;
  auto& panels = read->first;
  if (part == "add") {
    const auto id = value.as_str();
    const auto preset = std::ranges::find_if(tables::kPanelPresets, [&](const auto& p) { return p.id == id; });
    if (!id || preset == tables::kPanelPresets.end() || panels.size() >= tables::kMaxPanels) return;
    Panel panel;
    for (const auto token : vt::split_space(preset->pattern)) panel.emplace_back(token);
    panels.push_back(std::move(panel));
  } else if (part == "remove") {
    const auto n = value.as_f64();
    if (!n) return;
    // Fractions are cut and negatives raised to zero before the cast, since casting a negative
    // double to size_t is undefined: 1.9 picks panel 1 and -3 picks panel 0.
    const auto index = static_cast<std::size_t>(std::max(0.0, std::trunc(*n)));
    if (index >= panels.size()) return;
    panels.erase(panels.begin() + static_cast<std::ptrdiff_t>(index));
  } else {
    const auto at = panel_part(part);
    // "summary" has no field of its own, so it is refused here and stays display only.
    if (!at || at->first >= panels.size() || !at->second) return;
    const std::size_t f = *at->second;
    auto& token = panels[at->first][f];
    if (f == tables::kColorField) {
      const auto text = value.as_str();
      const auto color = text ? tsr_deck::look::parse_color(*text) : std::nullopt;
      if (!color) return;
      token = hex({color->r, color->g, color->b, color->a});
    } else {
      const auto n = value.as_f64();
      if (!n) return;
      // Numbers outside the field's range are pulled to its nearest limit and not refused.
      token = num2(std::clamp(*n, tables::kPanelFields[f].min, tables::kPanelFields[f].max));
    }
  }
  state.set_prop(Target::element(group), "scene-3d.panels", PropValue::text(compose_panels(panels)));
}

// Nothing is returned for an unknown part or an index past the list, whereas unreadable own text
// shows as mixed.
std::optional<Shown> panel_shown(const SessionState& state, std::uint64_t group, std::string_view part) {
  const auto at = panel_part(part);
  if (!at) return std::nullopt;
  const auto read = group_panels(state, group);
  if (!read) return Shown::make_mixed();
  const auto& [panels, own] = *read;
  if (at->first >= panels.size()) return std::nullopt;
  const auto& p = panels[at->first];
  if (!at->second) {
    // The tokens 30 -10 40 20 0 #FFFFFF 1.5 read "40×20° · 30°, -10° · ×1.5": width and height,
    // then azimuth and elevation, then intensity exactly as stored. Roll and colour are left out.
    return Shown::own(Value::Text(whole(p[2]) + "×" + whole(p[3]) + "° · " + whole(p[0]) + "°, " + whole(p[1]) +
                                  "° · ×" + p[6]));
  }
  const std::size_t f = *at->second;
  std::optional<Value> value;
  if (f == tables::kColorField) {
    value = Value::Text(color_token(p[f]));
  } else if (const auto n = number(p[f])) {
    value = Value::Num(*n);
  }
  if (!value) return std::nullopt;
  return own ? Shown::own(std::move(*value)) : Shown::of_inherited(std::move(*value));
}

}  // namespace tsr_inspector_ui::structured
