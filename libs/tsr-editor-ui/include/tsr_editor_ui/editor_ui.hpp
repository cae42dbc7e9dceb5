// The block editor widgets: the components that make an entity an editor
// view (its edited area, vim adapter, status hint, find requests and the
// decorations the host computes for its rows), the overlay relationship,
// the slide separator rule and the plugin that registers the shared pieces.
// The host that mounts rows and reads keys builds on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks_vim/adapter.hpp"
#include "tsr_model/walkthrough/states.hpp"

namespace tsr_editor_ui {

// The screen rectangle (logical window px) of the area a view edits and
// whether it takes keyboard and pointer input now.
struct EditorHost {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::EditorHost";
  float min_x = 0, min_y = 0, max_x = 10, max_y = 10;
  bool accepts_input = false;
  friend bool operator==(const EditorHost&, const EditorHost&) = default;
};

struct EditorVim {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::EditorVim";
  tsr_blocks_vim::VimAdapter adapter;
};

struct EditorStatus {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::EditorStatus";
  std::string text;
  friend bool operator==(const EditorStatus&, const EditorStatus&) = default;
};

// A mailbox the host's find step empties once per frame.
struct EditorRequest {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::EditorRequest";
  bool find = false;
  bool replace = false;
  std::optional<bool> step;  // false next, true previous
  friend bool operator==(const EditorRequest&, const EditorRequest&) = default;
};

// A half-open range of block indexes.
struct BlockRange {
  std::size_t start = 0, end = 0;
  friend bool operator==(const BlockRange&, const BlockRange&) = default;
};

// The step-editing marks of one code block at the state shown: byte
// ranges of the block text (embed placeholders included) for the spotlight,
// every line with its stage, the removal places and the marked lines.
struct CodeDecor {
  using Range = std::pair<std::size_t, std::size_t>;
  std::optional<Range> focus;
  std::vector<std::pair<Range, tsr_model::walkthrough::LineStage>> lines;
  std::vector<Range> removed;
  std::vector<Range> marked;
  std::size_t block = 0;
  friend bool operator==(const CodeDecor&, const CodeDecor&) = default;
};

// What a separator row shows of the slide it starts.
struct SlideBreak {
  std::string label;  // transition, "Flat", build count, joined by " · "
  std::uint64_t number = 0;
  bool skipped = false;
  friend bool operator==(const SlideBreak&, const SlideBreak&) = default;
};

struct EditorDecor {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::EditorDecor";
  std::optional<BlockRange> slide;
  std::optional<CodeDecor> code;
  std::vector<BlockRange> marks;
  std::map<std::size_t, SlideBreak> breaks;  // by separator block index
  friend bool operator==(const EditorDecor&, const EditorDecor&) = default;
};

// On an overlay node: the editor view it belongs to. Inserting it adds the
// node to the view's `EditorOverlays`, removing it takes it out, and
// despawning the view despawns its overlays.
struct EditorOverlayOf {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::EditorOverlayOf";
  ecs::Entity view{};
};
struct EditorOverlays {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::EditorOverlays";
  std::vector<ecs::Entity> nodes;
};

// A Paragraph at indent 0 whose text, trimmed of Unicode white space, is
// "---"; spans and embeds are not looked at.
bool is_separator(const tsr_blocks::Block& block);

// The position the block edits expect for a block index (the value itself).
constexpr std::size_t position(std::size_t index) { return index; }

// Inserts the light `EditorStyle` unless the world has one, registers the
// application `Command` message and the overlay relationship.
class EditorUiPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_editor_ui::EditorUiPlugin"; }
};

}  // namespace tsr_editor_ui
