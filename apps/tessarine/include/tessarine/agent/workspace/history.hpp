// The agent's own undo and redo: every successful changing tool call is one
// step that follows the editor's undo step and the property store's history
// length it made. A step is only walked while the deck stands exactly where
// the last agent step left it; anything else changed the deck outside the
// tools, and the document's own history is the one to use then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::agent::workspace::history {

struct Mark {
  std::optional<std::uint64_t> undo_top;
  std::pair<std::uint64_t, std::uint64_t> revision;
  std::size_t props_history = 0;

  static Mark capture(const state::Studio& studio, const tsr_blocks::Editor& editor);
  std::uint64_t editor_revision() const { return revision.first; }
};

struct Step {
  bool editor_step = false;
  std::uint64_t editor_top = 0;
  std::size_t props_before = 0;
  std::size_t props_after = 0;
  friend bool operator==(const Step&, const Step&) = default;
};

struct History {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> last;
  std::vector<Step> undo;
  std::vector<Step> redo;

  void record(const Mark& before, const Mark& after);
  // Undo when `undo_step`, else redo; the sentence of success or the error.
  std::expected<std::string, std::string> apply(state::Studio& studio, tsr_blocks::Editor& editor,
                                                bool undo_step);
};

inline constexpr const char* kHistoryChanged =
    "The deck history changed outside the tools. Open Edit to use the document's history.";

}  // namespace tessarine::agent::workspace::history
