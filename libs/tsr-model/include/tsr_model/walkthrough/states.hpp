// What a read walkthrough shows at each state: one build cue per step and
// the stage of every line of the element's own code. Pure functions of the
// walkthrough; nothing is read from or written to the store.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tsr_model/anim/code_cue.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {

enum class LineStage : std::uint8_t { Shown = 0, New = 1, Partly = 2, Later = 3 };

struct LineStates {
  std::optional<textdiff::Range> focus;
  std::vector<std::pair<textdiff::Range, LineStage>> lines;  // non-blank lines of the element's code
  std::vector<std::uint64_t> removed;                        // 0-based line indices
  std::vector<std::uint64_t> marked;
};

// One cue per step, in step order.
std::vector<anim::CodeCue> cues(const Walkthrough& walkthrough);
// A state past the last step is the last state.
LineStates line_states(const Walkthrough& walkthrough, std::uint64_t state);
// Where `range` of a diff's old text survives in its new text: untouched, or
// inside a moved line.
std::optional<textdiff::Range> kept(const textdiff::Diff& diff, textdiff::Range range);

}  // namespace tsr_model::walkthrough
