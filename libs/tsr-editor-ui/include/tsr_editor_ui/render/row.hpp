// Block rows: one row of UI nodes per visible block. `block_box` gives a
// block's metrics in a view, `estimate` its height before layout, and
// `spawn_row` builds the row (text with its runs and embeds, code box, quote
// bar, list markers and bullets, the slide band of separators, the empty
// block's placeholder). A row is never edited in place: the host compares
// the stored `Row` with a new `RowLook` and rebuilds on any difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_editor_ui/composition.hpp"
#include "tsr_editor_ui/render/embeds.hpp"
#include "tsr_editor_ui/style.hpp"
#include "ui/math.hpp"

namespace tsr_editor_ui::render {

struct BlockBox {
  bool separator = false;
  float fixed_height = 0;
  float font_size = 0;
  float line_height = 0;
  float top = 0;
  float bottom = 0;
  float indent = 0;
  float inset = 0;
  float code_pad = 0;
  float x = 0;
  float text_y = 0;
  float width = 0;

  // The row height for a laid-out text height.
  float height(float text_height) const;
  // The middle of the first text line.
  float first_line() const { return text_y + line_height * 0.5f; }
  friend bool operator==(const BlockBox&, const BlockBox&) = default;
};

struct SlideLabel {
  std::string label;
  std::uint64_t number = 0;
  bool skipped = false;
  bool current = false;
  friend bool operator==(const SlideLabel&, const SlideLabel&) = default;
};

struct RowLook {
  std::optional<composition::Composition> composition;
  std::string marker;
  std::optional<VideoLook> video;
  std::optional<SlideLabel> slide;
  bool first = false;
  bool last = false;
  bool active = false;
  bool highlight = false;
  bool table_space = false;
  std::uint8_t level = 0;
  friend bool operator==(const RowLook&, const RowLook&) = default;
};

// On a row's root node.
struct Row {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::Row";
  RowLook look;
  tsr_blocks::Block block;  // as stored, without a composition
  BlockBox block_box;
  ecs::Entity text{};
  std::size_t index = 0;

  // A displayed byte offset as an offset of the stored block.
  std::size_t document_offset(std::size_t offset) const;
};

// On the text node of a row.
struct BlockText {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::BlockText";
};

// Named markers, so tests and the host can find them.
struct ListNumber {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::ListNumber";
};
struct TaskCheckbox {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::TaskCheckbox";
};
struct ToggleDisclosure {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::ToggleDisclosure";
};
struct Bullet {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::Bullet";
};
struct QuoteBar {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::QuoteBar";
};
struct CodeBox {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::CodeBox";
};
struct SlideBand {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::SlideBand";
};
struct SlideRule {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::SlideRule";
};
struct Placeholder {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::Placeholder";
};
struct RowHighlight {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::RowHighlight";
};

inline constexpr const char* kPlaceholderText = "Type / for blocks";

BlockBox block_box(const tsr_blocks::Block& block, std::uint8_t level, bool first, bool last,
                   const style::EditorStyle& style, float view_width);
float estimate(const tsr_blocks::Block& block, std::uint8_t level, bool first, bool last,
               const style::EditorStyle& style, float view_width);

// The block a row shows: with a composition in the block text, the preedit
// in place (underlined); else the block as stored.
tsr_blocks::Block displayed_block(const tsr_blocks::Block& block, const RowLook& look);

// Builds the row as a child of `parent` (a root when null) and returns it.
ecs::Entity spawn_row(ecs::World& world, ecs::Entity parent, const tsr_blocks::Block& block, std::size_t index,
                      RowLook look, const style::EditorStyle& style, float view_width, float y);

// The top-left corner, in window coordinates, of a node laid out with this
// size and global translation (its centre).
ui::Vec2 text_origin(ui::Vec2 size, ui::Vec2 translation);

}  // namespace tsr_editor_ui::render
