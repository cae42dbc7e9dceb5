// The layers of the pieces that lists, tables and pictures add beside their
// text lines: list markers (text, picture or check box), table cell fills,
// cell texts and rules, and a picture's image or its placeholder. One
// `KindLayers` serves one element: it reads once what every piece of the
// element shares (how a table's parts are numbered) and then draws piece
// by piece into the element's accumulator.
#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include "deck_model/color.hpp"
#include "deck_model/scene.hpp"
#include "flexgrid/layout.hpp"
#include "tsr_deck/accumulator.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_model/props.hpp"

namespace deck_text {
class Fonts;
}

namespace tsr_deck::layout {

class KindLayers {
 public:
  // `rects` is the arrangement's node rectangles; the element's record and
  // the rectangles must outlive this object.
  KindLayers(const Built& built, const std::map<flexgrid::NodeId, NodeRect>& rects,
             const tsr_model::props::Props& props, deck_model::Color accent,
             deck_text::Fonts& fonts,
             std::optional<deck_model::Extrusion> extrusion = std::nullopt);

  // Draws a piece that is not a text line and says whether it did; text
  // lines are left to the caller.
  bool draw(Acc& acc, const Piece& piece);

  // The build part of a table piece at that row and column: the row (the
  // column when the table builds by columns), renumbered over the rows or
  // columns that merges leave; 0 when the element does not build in parts.
  std::size_t table_part(const Acc& acc, std::size_t row, std::size_t column) const;

 private:
  NodeRect rect(flexgrid::NodeId node) const;
  const Piece::Line* line_of(std::size_t item) const;
  void marker(Acc& acc, const Piece::Marker& marker);
  void bullet(Acc& acc, const Piece::BulletImage& bullet);
  void picture(Acc& acc, const Piece::Picture& picture);

  const Built& built_;
  const std::map<flexgrid::NodeId, NodeRect>& rects_;
  const tsr_model::props::Props& props_;
  deck_model::Color accent_;
  deck_text::Fonts& fonts_;
  // The element's make-3D extrusion: pictures and charts carry it.
  std::optional<deck_model::Extrusion> extrusion_;
  bool by_columns_ = false;
  std::optional<std::map<std::size_t, std::size_t>> merged_;
};

}  // namespace tsr_deck::layout
