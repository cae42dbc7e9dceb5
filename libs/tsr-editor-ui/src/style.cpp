/*
 * Fills an editor style with the colour tokens of the light or dark theme and places the text
 * column within a given width. Construction fills in the light theme, and each variant starts from
 * a filled style and overwrites what differs. Text metrics are computed from one unscaled table,
 * so a new scale replaces the earlier one and doesn't multiply it.
 */
#include "tsr_editor_ui/style.hpp"

#include <algorithm>
#include <cmath>

#include "tsr_design/tokens.hpp"

namespace tsr_editor_ui::style {

namespace {

struct BaseMetrics {
  FontMetrics body{15, 24}, heading_1{26, 34}, heading_2{20, 28}, heading_3{17, 24}, code{13, 20}, table{13, 20},
      small{11, 14}, chip{12, 16};
};

void set_metrics(EditorStyle& s, float scale) {
  const BaseMetrics base;
  // Size and line height take the same factor, so their ratio holds: at 1.5, body text of 15/24
  // becomes 22.5/36.
  const auto scaled = [scale](FontMetrics m) { return FontMetrics(m.size * scale, m.line_height * scale); };
  s.body = scaled(base.body);
  s.heading_1 = scaled(base.heading_1);
  s.heading_2 = scaled(base.heading_2);
  s.heading_3 = scaled(base.heading_3);
  s.code = scaled(base.code);
  s.table = scaled(base.table);
  s.small = scaled(base.small);
  s.chip = scaled(base.chip);
  s.text_scale = scale;
}

}  // namespace

EditorStyle::EditorStyle() { fill(false); }

// Also puts the text scale back to 1, so a scale has to be applied after this call.
void EditorStyle::fill(bool dark_theme) {
  const auto t = [dark_theme](std::uint8_t id) { return tsr_design::tokens::tok(id, dark_theme); };
  tone_3 = t(3);
  text = t(14);
  muted = t(15);
  faint = t(16);
  highlight = t(19);
  accent = t(23);
  block_caret = t(33);
  selection = t(27);
  selection_inactive = t(28);
  // Both match tones share one token and differ in alpha alone; the current match is the more
  // opaque in either theme.
  match = t(41).with_alpha(dark_theme ? 0.26f : 0.3f);
  match_current = t(41).with_alpha(dark_theme ? 0.5f : 0.68f);
  tone_30 = t(30);
  border = t(11);
  tone_12 = t(12);
  quote_bar = t(13);
  code_background = t(49);
  tone_50 = t(50);
  chip_background = t(5);
  tone_6 = t(6);
  tone_8 = t(8);
  link = t(23);
  code_keyword = t(46);
  code_call = t(47);
  code_string = t(48);
  set_metrics(*this, 1);
  margin_left = 56;
  padding_top = 12;
  margin_right = 32;
  padding_bottom = 40;
  max_column = 720;
  block_gap = 3;
  dark = dark_theme;
}

EditorStyle EditorStyle::for_dark(bool dark_theme) {
  EditorStyle s;
  s.fill(dark_theme);
  return s;
}

EditorStyle EditorStyle::with_text_scale(float scale) const {
  EditorStyle s = *this;
  set_metrics(s, scale);
  return s;
}

// Drops the text scale and tightens the margins; colours, the dark flag and the maximum column
// carry over.
EditorStyle EditorStyle::for_stage() const {
  EditorStyle s = with_text_scale(1);
  s.margin_left = 12;
  s.padding_top = 0;
  s.margin_right = 14;
  s.padding_bottom = 8;
  return s;
}

std::pair<float, float> EditorStyle::column(float width) const {
  // fmax and fmin pass over NaN, so a NaN column gives no side and 40 px.
  const float maxw = std::fmax(max_column, 40.0f);
  // Width beyond the widest column is split evenly: with the default margins, 1008 gives (1008 -
  // 56 - 720 - 32) / 2 = 100, so x is 156 and w is 720. At 500 the side is 0 and w is 412.
  const float side = std::fmax((width - margin_left - max_column - margin_right) / 2, 0.0f);
  const float x = margin_left + side;
  float w = width - 2 * side - margin_left - margin_right;
  w = std::fmax(w, 40.0f);
  w = std::fmin(w, maxw);
  return {x, w};
}

}  // namespace tsr_editor_ui::style
