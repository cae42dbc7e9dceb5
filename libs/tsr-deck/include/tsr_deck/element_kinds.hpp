// The element builders of lists, tables, code blocks, pictures and charts:
// each turns one element into the leaves and nodes of its kind under the
// element's container, and into the pieces the slide layout draws at their
// arranged boxes. Each is one step of `Builder::element`; they add their
// problems to the builder's warnings and never fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/text.hpp"
#include "flexgrid/layout.hpp"
#include "tsr_deck/accumulator.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/lists.hpp"

namespace tsr_deck::layout {

// What an element kind asks of the element's container beyond its children.
struct KindBox {
  std::optional<float> row_gap;  // in place of the usual 0.25 × the text size
  bool align_self = false;       // placed by its block alignment like a leaf
};

KindBox list_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                     std::vector<flexgrid::NodeId>& children);
KindBox code_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                     std::vector<flexgrid::NodeId>& children);
KindBox table_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                      std::vector<flexgrid::NodeId>& children);
KindBox picture_element(Builder& builder, const Element& element, const ElStyle& style,
                        Built& record, std::vector<flexgrid::NodeId>& children);
// A shape's leaf at its authored size, else its kind's natural size, each
// side on its own; its procedural fill moves from the box to the shape.
KindBox shape_element(Builder& builder, const Element& element, ElStyle& style, Built& record,
                      std::vector<flexgrid::NodeId>& children);
// A chart's leaf: 900 × 520 × the layout scale, an authored side keeping
// the aspect; its `Spec` goes into the piece and its warnings to the builder.
KindBox chart_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                      std::vector<flexgrid::NodeId>& children);
// A media embed's leaf: a video by its poster's aspect (420 high), the
// other kinds 960 × 600 unless sized (16 at least); its source, label and
// playback warnings.
KindBox media_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                      std::vector<flexgrid::NodeId>& children);
// The placeholder (not for models, keyed videos, made-3D media, or a webcam
// unless hidden elements show) and the "media" source layer at the leaf's
// box, carrying the element's make-3D extrusion.
void media_layers(Acc& acc, const Piece::Media& media, const NodeRect& box, const Props& props,
                  const Element& element, bool show_hidden, deck_text::Fonts& fonts,
                  const std::optional<deck_model::Extrusion>& extrusion = std::nullopt);
// The chart's drawn records as layers of the element at the leaf's box:
// records with a part build with it, the others are always shown. With a
// make-3D extrusion they are joined into one "extruded-chart" group.
void chart_layers(Acc& acc, const Piece::Chart& chart, const NodeRect& box, deck_text::Fonts& fonts,
                  const std::optional<deck_model::Extrusion>& extrusion = std::nullopt);

// Lists.
// The names of the theme's list layouts ("cards", "timeline" ...).
bool is_named_list_layout(std::string_view name);
// The marker size of a nesting level as a multiple of the text size.
float list_size_factor(std::size_t level);
// Which of the six bullet entries a level draws.
std::size_t bullet_entry(std::size_t level);

// The bullet settings of levels 0 to 3 (deeper levels use level 3's): a
// level without its own value takes the level above's.
struct ListLevels {
  std::array<deck_model::Color, 4> colors{};
  std::array<std::optional<float>, 4> sizes, offsets;
  friend bool operator==(const ListLevels&, const ListLevels&) = default;
};
ListLevels list_levels(const Props& props, const Element& element, const look::Look& look,
                       deck_model::Color text_color);

// Code.
// Lines split at line feeds; a final line feed starts none. At least 1.
std::size_t code_line_count(std::string_view code);

// Tables.
struct CellPadding {
  float horizontal = 14.0F, vertical = 8.0F;
  friend bool operator==(const CellPadding&, const CellPadding&) = default;
};
// White-space separated numbers, other words skipped: one n is n all round,
// a b is vertical a and horizontal b.
CellPadding cell_padding(std::optional<std::string_view> text);
// "left"/"start", "center", "right"/"end" (trimmed); none for other words.
std::optional<deck_model::TextAlign> alignment_word(std::string_view word);
// "row,column=word" items split at "|", 1-based: by 0-based (row, column).
std::map<std::pair<std::size_t, std::size_t>, deck_model::TextAlign> cell_alignments(
    std::string_view text);
// The font features with tabular figures on.
std::string with_tabular_figures(std::string features);

// Pictures.
// The box of a picture or video of aspect `aspect` (already cropped): 420
// high by default, an authored side kept and the other from the aspect.
std::array<float, 2> framed_size(float aspect, std::optional<float> width,
                                 std::optional<float> height, float layout_scale);

}  // namespace tsr_deck::layout
