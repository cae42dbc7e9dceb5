// The slide navigator's list: one numbered thumbnail row per slide the
// filter lets through, rebuilt at once when slides are added, removed or
// moved, when the column changes width and when pictures finish loading,
// and 250 ms after the last of any other change. Every rebuild converts the
// whole deck once at keyframe time 0 and hands the result to the engine:
// its deck warnings, element maps and overview slides come from here.
// Only the rows in and near the list's view exist as nodes; spacers stand
// for the others, so the list scrolls as far as with every row in it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_document_session/session.hpp"

namespace tsr_model::deck {
struct Slide;
}
namespace tsr_document_session::document {
struct EditorDocument;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::layout {
struct Chrome;
}

namespace tessarine::navigator {

// A slide named by its session and the id of its separator block, so that
// a row stays valid while slides move.
struct SlideTarget {
  tsr_document_session::SessionId session;
  std::uint64_t key = 0;

  SlideTarget() = default;
  SlideTarget(const state::Studio& studio, const tsr_model::deck::Slide& slide);
  // The slide's index now; none for another session or a slide that is
  // gone. Derives the slides again first when the text moved on.
  static std::optional<std::size_t> resolve(tsr_document_session::SessionId session, std::uint64_t key,
                                            state::Studio& studio,
                                            const tsr_document_session::document::EditorDocument& document);
  friend bool operator==(const SlideTarget&, const SlideTarget&) = default;
};

// On each row.
struct Thumb {
  static constexpr const char* ecs_type_name = "tessarine::navigator::Thumb";
  SlideTarget target;
  std::size_t index = 0;  // at build time
};

// On a row's bordered frame: the current slide when the row was built.
struct ThumbFrame {
  static constexpr const char* ecs_type_name = "tessarine::navigator::ThumbFrame";
  bool current = false;
};

// On the picture (or its placeholder) inside a frame.
struct ThumbImage {
  static constexpr const char* ecs_type_name = "tessarine::navigator::ThumbImage";
};

// What a rebuild listed: the rows' facts and their converted slides.
struct RowPlan;

// On the list node: every row of the last rebuild, mounted or not.
struct ListedRows {
  static constexpr const char* ecs_type_name = "tessarine::navigator::ListedRows";
  std::vector<std::size_t> indices;  // slide indices in list order
  std::shared_ptr<const RowPlan> plan;
};

// A node of the list that takes the place of a run of rows not mounted.
struct RowSpacer {
  static constexpr const char* ecs_type_name = "tessarine::navigator::RowSpacer";
};

// The list positions [first, end) of the rows that meet the band from
// `from` to `to` (list content pixels, the top padding included); row i
// starts at `padding_top` + the heights and gaps of the rows before it.
struct RowSpan {
  std::size_t first = 0;
  std::size_t end = 0;
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};
RowSpan rows_in_view(std::span<const float> heights, float gap, float padding_top, float from, float to);

// What the list was built from; any difference asks for a rebuild.
struct RebuildKey {
  ecs::Entity list{};
  std::uint64_t props_revision = 0;
  std::uint64_t derived_revision = 0;
  std::size_t current = 0;
  std::size_t count = 0;
  tsr_document_session::SessionId session;
  std::uint64_t filter_hash = 0;
  std::uint64_t asset_generation = 0;
  std::uint32_t width = 0;
  bool dark = false;
  bool project_settings = false;
  friend bool operator==(const RebuildKey&, const RebuildKey&) = default;
};

struct NavigatorCache {
  std::vector<std::uint64_t> slide_ids;
  std::optional<std::pair<RebuildKey, ecs::Instant>> pending;
  std::optional<RebuildKey> built;
};

// The wait after a change that does not rebuild at once.
inline constexpr std::chrono::milliseconds kRebuildDelay{250};

// Sizes in a navigator of width N: the frame N − 48, the picture inside its
// 1 px border, 16:9.
float frame_width(float navigator_width);
float image_width(float navigator_width);
// One row and the gap below it: the picture's height, its border and 16.
float aligned_thumb_height(const layout::Chrome& chrome, float window_width);

// The primary window's scale factor; 1 without exactly one primary window.
float window_scale(ecs::World& world);

// Update systems of the last UI phase, chained after the panel's mount.
void rebuild_navigator(ecs::World& world, ecs::Local<NavigatorCache> cache);
// Mounts the listed rows in and near the list's view (half a view above and
// below) and unmounts the others; a row held by a slide drag stays. Lists
// of up to `kMountedWhole` rows are mounted whole.
inline constexpr std::size_t kMountedWhole = 32;
struct MountedRows {
  ecs::Entity list{};
  std::weak_ptr<const RowPlan> plan;          // the rebuild they come from
  std::map<std::size_t, ecs::Entity> rows;    // by list position
  std::vector<ecs::Entity> spacers;
};
void mount_rows(ecs::World& world, ecs::Local<MountedRows> mounted);
void thumb_rings(ecs::World& world);
void thumb_sizes(ecs::World& world);

}  // namespace tessarine::navigator
