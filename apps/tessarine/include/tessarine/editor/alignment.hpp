#pragma once
// The editor column lined up with the slide navigator: while the switch is
// on, each slide's stretch of text starts level with its thumbnail and is at
// least one thumbnail pitch tall, the navigator's thumbnails take the height
// of their stretches, and the two scroll together. The row machinery asks
// `AlignmentInput` whether a view is aligned and places gaps into its
// height tree; `sync_sidebar` fits the navigator list to the view it
// follows and gives the list its own look and scroll back afterwards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_editor_ui/heights.hpp"
#include "ui/math.hpp"
#include "ui/node.hpp"

namespace tessarine::editor::alignment {

// On the navigator list node: the view the list follows and the scroll
// offsets shared by both directions of scrolling.
struct NavigatorScroll {
  static constexpr const char* ecs_type_name = "tessarine::editor::alignment::NavigatorScroll";
  std::optional<ecs::Entity> view;  // the followed view's root node
  float written = 0;                // the offset last given to the list
  float saved = 0;                  // the list's own offset before it followed
  friend bool operator==(const NavigatorScroll&, const NavigatorScroll&) = default;
};

// Where an aligned view stands, in logical window pixels.
struct AlignedArea {
  ecs::Entity list{};
  float left = 0, right = 0;  // the host's edges
  float top = 0, bottom = 0;  // the band
  float inset_top = 0;        // band top − navigator body top
  float inset_bottom = 0;     // navigator body bottom − band bottom
  float pitch = 0;            // one thumbnail and the gap below it
  float delta = 0;            // the navigator's scroll this frame
  ui::Rect rect() const { return ui::Rect{{left, top}, {right, bottom}}; }
  friend bool operator==(const AlignedArea&, const AlignedArea&) = default;
};

// One slide's stretch of the column (view pixels from the first block's top).
struct Section {
  float top = 0, bottom = 0;
  friend bool operator==(const Section&, const Section&) = default;
};

// A block that should stay where it is on screen while heights and gaps
// change: its id and its top before the change.
struct Anchor {
  std::uint64_t block = 0;
  float top = 0;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

// On every editor view: its alignment with the navigator.
struct ViewAlignment {
  static constexpr const char* ecs_type_name = "tessarine::editor::alignment::ViewAlignment";
  std::optional<AlignedArea> area;  // none: not aligned
  std::vector<Section> sections;    // one per slide while aligned
  std::optional<Anchor> anchor;     // a pending anchor request
  friend bool operator==(const ViewAlignment&, const ViewAlignment&) = default;
};

// The band an aligned view occupies: the host's vertical extent clipped to
// the navigator body; none under 1 px high or for a body under 1 px wide.
std::optional<std::pair<float, float>> band(ui::Rect host, ui::Rect body);

// What the row machinery needs to know of a view to decide.
struct ViewFacts {
  ecs::Entity root{};
  ecs::Entity document{};
  bool viewport = false;  // placed in an editor area
  bool version = false;   // a saved version is shown
  bool on_stage = false;
  bool one_block = false;
  bool was_aligned = false;
  ui::Rect host;
};

// The window's side of the decision, read once per frame; plain values.
struct AlignmentInput {
  bool chrome = false;
  bool wanted = false;           // the switch is on and the navigator shows
  bool blocked = false;          // the preview shows, a sheet is open, or the navigator filters
  std::optional<ui::Rect> body;  // the only navigator body
  struct List {
    ecs::Entity entity{};
    float scroll = 0;
    NavigatorScroll state;
  };
  std::optional<List> list;  // the only navigator list with its scroll state
  std::optional<ecs::Entity> active;
  float pitch = 0;

  static AlignmentInput read(ecs::World& world);
  // The view's aligned area, or none when it is not aligned.
  std::optional<AlignedArea> area(const ViewFacts& view) const;
};

// Whether the gaps are recomputed this frame and the anchor that keeps the
// content under the top edge still.
struct AnchorPlan {
  bool recompute = false;
  std::optional<Anchor> anchor;
};
// `rebuild`: the height tree is rebuilt this frame. `ids` and `heights` are
// the ones before the rebuild; `request` was taken from the view.
AnchorPlan plan(bool aligned, bool was_aligned, bool rebuild, bool pitch_changed,
                std::optional<Anchor> request, const tsr_editor_ui::heights::Heights& heights,
                std::span<const std::uint64_t> ids, float scroll);

// The block at the scroll offset with its top; none past the id list.
std::optional<Anchor> anchor_at(const tsr_editor_ui::heights::Heights& heights,
                                std::span<const std::uint64_t> ids, float scroll);

// Clears every gap; with a pitch, puts a gap in front of each slide so that
// every slide's stretch is at least one pitch tall, and returns the
// stretches. `separators` are the slide boundaries in ascending order.
std::vector<Section> line_up(tsr_editor_ui::heights::Heights& heights,
                             std::span<const std::size_t> separators, std::optional<float> pitch,
                             float padding_top);

// The scroll offset once the anchor's block moved to its new top.
float apply_anchor(float scroll, const Anchor& anchor,
                   const tsr_editor_ui::heights::Heights& heights,
                   std::span<const std::uint64_t> ids);

// The navigator list's look: aligned to a band (its insets) or free.
struct ListLook {
  ui::UiRect margin;
  ui::UiRect padding;
  ui::Val row_gap;
  ui::Val thumb_padding_top;
  friend bool operator==(const ListLook&, const ListLook&) = default;
};
ListLook list_look(const AlignedArea* area);
// A thumbnail's height: its slide's stretch while aligned, else automatic.
ui::Val thumb_height(bool aligned, std::size_t slide, std::span<const Section> sections);

// The navigator phase: every list fitted to the view that follows it, or
// given back its own look and scroll.
void sync_sidebar(ecs::World& world);

}  // namespace tessarine::editor::alignment
