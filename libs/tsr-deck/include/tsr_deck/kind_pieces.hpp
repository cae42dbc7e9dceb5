// The drawable pieces of list, table and picture elements beside their text
// lines: list markers, check boxes and bullet pictures, table cells with
// their fills and rules, and picture placeholders. Each names the node whose
// arranged box it is drawn into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "deck_model/boxed.hpp"
#include "deck_model/color.hpp"
#include "deck_model/source.hpp"
#include "deck_model/text.hpp"
#include "flexgrid/layout.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/image_info.hpp"
#include "tsr_deck/list_mark.hpp"
#include "tsr_deck/shape_spec.hpp"

namespace tsr_deck::layout::pieces {

using flexgrid::NodeId;

// A list row's text marker (bullet character or number label).
struct Marker {
  deck_model::TextBlock block;
  NodeId node = 0;
  std::size_t index = 0;
  bool sized = false;   // the level has a bullet size or offset
  float offset = 0.0F;  // vertical shift of the marker, slide units
  friend bool operator==(const Marker&, const Marker&) = default;
};

// The check box of a task (checked state) or the arrow of a toggle (open
// state), in the level's bullet colour.
struct Check {
  tsr_blocks::BlockKind kind;
  deck_model::Color color{};
  NodeId node = 0;
  std::size_t index = 0;
  friend bool operator==(const Check&, const Check&) = default;
};

struct BulletImage {
  ImageInfo image;
  std::uint32_t width = 0, height = 0;
  NodeId node = 0;
  std::size_t index = 0;
  friend bool operator==(const BulletImage&, const BulletImage&) = default;
};

struct Cell {
  deck_model::TextBlock block;
  NodeId node = 0;  // the text leaf
  std::size_t row = 0, column = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell's fill, or a whole row's when there is no column.
struct CellFill {
  std::size_t row = 0;
  std::optional<std::size_t> column;
  NodeId node = 0;
  deck_model::Color color{};
  friend bool operator==(const CellFill&, const CellFill&) = default;
};

// A rule at the end side of a cell.
struct ColumnRule {
  std::size_t row = 0, column = 0;
  NodeId node = 0;
  friend bool operator==(const ColumnRule&, const ColumnRule&) = default;
};

// A rule under a cell, or under a whole row when there is no column.
struct RowRule {
  std::size_t row = 0;
  std::optional<std::size_t> column;
  NodeId node = 0;
  float width = 0.0F;
  friend bool operator==(const RowRule&, const RowRule&) = default;
};

// A picture's box: the image when the asset table knows it, else a
// placeholder showing the label.
struct Picture {
  deck_model::TextBlock label;
  NodeId node = 0;
  std::optional<ImageInfo> image;
  friend bool operator==(const Picture&, const Picture&) = default;
};

// A decoration of a named list layout over a node's box, painted under the
// pieces that follow it.
struct ListBox {
  std::string name;  // prefix and item index: "s0", "a3"
  lists::Mark mark;
  NodeId node = 0;
  std::size_t index = 0;
  friend bool operator==(const ListBox&, const ListBox&) = default;
};

// A shape element's leaf: its specification, drawn once the box is known.
struct Shape {
  deck_model::Boxed<shape_paths::Spec> spec;
  NodeId node = 0;
  friend bool operator==(const Shape&, const Shape&) = default;
};

// A media embed's leaf: the live source with its playback settings, the
// placeholder's label and the corner radius of the box.
struct Media {
  deck_model::SourceRef source;
  deck_model::TextBlock label;
  NodeId node = 0;
  float radius = 0.0F;
  friend bool operator==(const Media&, const Media&) = default;
};

}  // namespace tsr_deck::layout::pieces
