// The look of the block editor: colours from the design system's tokens for
// the light or dark theme, the size and line height of each kind of text, a
// text scale already applied to them, and the geometry of the text column.
// One application resource; the host replaces it when the theme or the
// interface text size changes. `for_stage` derives the fixed variant used
// for editing text on the stage.
#pragma once

#include <utility>

#include "ui/paint.hpp"

namespace tsr_editor_ui::style {

struct FontMetrics {
  float size = 0;
  float line_height = 0;
  FontMetrics() = default;
  FontMetrics(float size_, float line_height_) : size(size_), line_height(line_height_) {}
  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

struct EditorStyle {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::style::EditorStyle";

  ui::Color tone_3, text, muted, faint, highlight, accent, block_caret, selection, selection_inactive, match,
      match_current, tone_30, border, tone_12, quote_bar, code_background, tone_50, chip_background, tone_6,
      tone_8, link, code_keyword, code_call, code_string;
  FontMetrics body, heading_1, heading_2, heading_3, code, table, small, chip;
  float text_scale = 1;
  float margin_left = 56;
  float padding_top = 12;
  float margin_right = 32;
  float padding_bottom = 40;
  float max_column = 720;
  float block_gap = 3;
  bool dark = false;

  // The light look.
  EditorStyle();
  static EditorStyle for_dark(bool dark);
  // The base metrics times `scale`; colours and geometry stay.
  EditorStyle with_text_scale(float scale) const;
  // Unscaled metrics and the stage's narrow margins; colours kept.
  EditorStyle for_stage() const;
  // (x, width) of the text column in a view of this width.
  std::pair<float, float> column(float width) const;

  friend bool operator==(const EditorStyle&, const EditorStyle&) = default;

 private:
  void fill(bool dark_theme);
};

}  // namespace tsr_editor_ui::style
