// The looks of quotes and tables beyond the common element style: a quote's
// marks and author line, a table's rules, header style, cell gaps and line
// height. Each is read once per element per layout pass from the theme's
// values for the element. Unusable values count as unset or are clamped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "deck_model/color.hpp"
#include "deck_model/text.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::layout {

struct ElStyle;

// The size the look's relative sizes are written against: its "size", else
// the kind's default (104 for a first-level headline, 50 for a quote ...).
float look_base_size(const tsr_model::props::Props& props, std::string_view look_name,
                     const tsr_model::deck::ElementKind& kind);

struct Marks {
  std::string open;
  std::optional<std::string> close;
  friend bool operator==(const Marks&, const Marks&) = default;
};

// A quote mark set beside the text rather than in it.
struct Hanging {
  deck_model::TextBlock block;
  float font_size = 0.0F;
  float gap = 0.0F;
  friend bool operator==(const Hanging&, const Hanging&) = default;
};

struct Quote {
  std::optional<Marks> marks;
  std::optional<float> author_size;
  std::optional<std::string> author_font;
  std::optional<float> author_weight;
  std::optional<bool> author_italic;
  std::string author_case;
  std::optional<float> author_spacing;
  std::optional<std::string> author_features;
  std::string author_prefix = "\u2014 ";
  std::optional<deck_model::Color> author_color;
  std::optional<float> author_gap;
  deck_model::Color marks_color{};
  float size = 0.0F;
  float marks_scale = 1.0F;

  // `size` is the element's text size after auto-fit scaling.
  static Quote read(const tsr_model::props::Props& props, std::string_view look_name,
                    const tsr_model::deck::ElementKind& kind, deck_model::Color default_marks, float size);
  // The mark as a plain left-aligned block in the element's text style,
  // coloured and sized as the marks, without background or rules.
  static Hanging hanging(const Quote& quote, std::string_view mark, const ElStyle& style);
  friend bool operator==(const Quote&, const Quote&) = default;
};

struct TableLook {
  std::string rules = "none";
  deck_model::Color rule_color{};
  float rule_width = 2.0F;
  std::optional<deck_model::Color> header_rule_color;
  std::optional<float> header_rule_width;
  bool header_rule = false;
  std::optional<std::pair<float, float>> cell_gap;  // between rows, between columns
  std::optional<deck_model::Color> header_color;
  std::optional<float> header_weight;
  std::optional<std::string> header_font;
  std::optional<float> header_size;
  std::optional<bool> header_italic;
  std::optional<std::string> header_case;
  std::optional<float> header_spacing;
  std::optional<std::string> header_features;
  bool align_numbers = false;
  std::optional<float> line_height;  // a multiple of the font size, at most 4

  static TableLook read(const tsr_model::props::Props& props, std::string_view look_name,
                        const tsr_model::deck::ElementKind& kind, float size, deck_model::Color text_color);
  friend bool operator==(const TableLook&, const TableLook&) = default;
};

}  // namespace tsr_deck::layout
