#pragma once
// The small rules the editor's row synchronisation and geometry stand on:
// hidden blocks, separator indices, measured heights that follow block ids,
// stale rows, layout boxes as window rectangles and collaborators' caret
// labels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "ecs/time.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_editor_ui/heights.hpp"
#include "tsr_model/walkthrough/states.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/math.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace tessarine::editor::render {

// Hidden blocks of a view: with a one-block restriction every other block,
// else those inside closed toggles; always every block before the first
// editable one.
std::vector<bool> hidden_blocks(std::span<const tsr_blocks::Block> blocks,
                                std::optional<std::size_t> one_block, std::size_t first_editable);

// Indices of the separators at or after the first editable block.
std::vector<std::size_t> separator_indices(std::span<const tsr_blocks::Block> blocks,
                                           std::size_t first_editable);

// What a height rebuild needs besides the blocks.
struct HeightInputs {
  std::span<const std::uint64_t> stored_ids;
  const tsr_editor_ui::heights::Heights* stored = nullptr;  // one height per stored id
  std::size_t first_editable = 0;
  float padding_top = 0;
  float padding_bottom = 0;
  bool full_estimate = false;
  std::span<const std::uint8_t> list_levels;
  // The estimate of block j before layout: (block, level, first, last).
  std::function<float(const tsr_blocks::Block&, std::uint8_t, bool, bool)> estimate;
};

// The new heights, in block order: a block whose id was measured keeps that
// height wherever it moved (the first row's top padding and the last row's
// bottom padding follow the first and last place); other blocks start from
// the estimate. The stored ids are replaced with the current ones.
tsr_editor_ui::heights::Heights carry_heights(std::span<const tsr_blocks::Block> blocks,
                                              const HeightInputs& inputs,
                                              std::vector<std::uint64_t>& stored_ids_out);

// Mounted rows whose block id should no longer have a row, in map order.
std::vector<std::pair<std::uint64_t, ecs::Entity>> stale_rows(
    const std::map<std::uint64_t, ecs::Entity>& rows, const std::set<std::uint64_t>& wanted);

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Rect&) const = default;
};

// A laid-out text node's box in logical window pixels; none before layout.
std::optional<ui::Rect> laid_out_rect(const ecs::World& world, ecs::Entity e);

// A layout box (layout units, physical pixels) as a rectangle in logical
// window pixels from the row text's origin, corners ordered.
Rect box_rect(float origin_x, float origin_y, double x0, double y0, double x1, double y1,
              float scale);

// The rectangles of bytes [a, b) of a row's laid-out text whose top-left
// corner is `origin` (logical window pixels), in logical window pixels: an
// empty range gives the caret there, 1 px wide; else one rectangle per
// selection box, in the layout's order.
std::vector<Rect> range_rects(const ui::TextLayoutInfo& layout, ui::Vec2 origin, std::size_t a,
                              std::size_t b);

// The decoration nodes of a view, by owner entity and key.
using QuadMap = std::map<std::pair<ecs::Entity, std::uint64_t>, ecs::Entity>;

// On every node `quad` places.
struct DecorationQuad {
  static constexpr const char* ecs_type_name = "tessarine::editor::render::DecorationQuad";
};

// The node stored under (owner, key), spawned when missing (or gone), as an
// absolutely placed node of `rect` (at least 2 px wide) with that colour
// and corner radius; a value is written only when it differs.
ecs::Entity quad(ecs::World& world, QuadMap& quads, ecs::Entity owner, std::uint64_t key, Rect rect,
                 ui::Color color, float radius);
// Despawns the quads of `owner` from key `from` on that `used` does not
// hold; whether any went.
bool prune_quads(ecs::World& world, QuadMap& quads, ecs::Entity owner, std::uint64_t from,
                 const std::set<std::uint64_t>& used);

// What the code gutter decorates: a code block's line ranges with their
// walkthrough stage, removal places, annotation marks and the step's focus.
struct GutterDecor {
  using Range = std::pair<std::size_t, std::size_t>;  // bytes [first, second)
  std::vector<std::pair<Range, tsr_model::walkthrough::LineStage>> stages;
  std::vector<Range> removed;
  std::vector<Range> marks;
  std::optional<Range> focus;
};

// One overlay quad beside or over the code, reused by its key.
struct GutterQuad {
  std::uint64_t key = 0;
  Rect rect;
  ui::Color color;
  float radius = 0;
};

inline constexpr std::uint64_t kGutterKeys = 0x2000000;

// The gutter's bars, dimming, removal ticks and mark dots; `rects` gives a
// byte range's rectangles in the row (one caret rectangle for an empty
// range), x is the left edge of the row's text.
std::vector<GutterQuad> code_gutter(
    const GutterDecor& decor, float x,
    const std::function<std::vector<Rect>(std::size_t, std::size_t)>& rects,
    ui::Color code_background, ui::Color highlight);

// Places the gutter's quads of `owner` and despawns its gutter nodes whose
// key is no longer drawn.
void place_gutter(ecs::World& world, QuadMap& quads, ecs::Entity owner,
                  std::span<const GutterQuad> gutter);

// A collaborator's caret as the labels see it.
struct Peer {
  std::string name;
  std::optional<std::pair<std::size_t, std::size_t>> caret;  // (block, offset)
  bool operator==(const Peer&) const = default;
};

struct RemoteLabel {
  ecs::Instant since{};
  std::uint8_t alpha = 0;
};

// This frame's labels, one per peer in order: a label shows for 2 s after
// its peer's caret last moved, then fades over 0.2 s (at once with reduced
// motion), asking for wake-ups only while shown or fading.
std::vector<RemoteLabel> remote_labels(std::span<const Peer> previous_peers,
                                       std::span<const RemoteLabel> previous_labels,
                                       std::span<const Peer> peers, ecs::Instant now, bool reduced,
                                       tsr_ui_schedule::Deadlines& deadlines);

}  // namespace tessarine::editor::render
