// The code step strip: a small timeline of one code block's walkthrough in
// the preview's timeline area while the Code Animations sheet is open. One
// chip per walkthrough state (the start and every step), a button that adds
// a step, and one row per mark with a lifetime bar whose two knobs drag the
// mark's first and last state. Every change goes out as a walkthrough
// command; the strip never edits the document itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/context.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_model/walkthrough/model.hpp"
#include "ui/node.hpp"

namespace tsr_document_session {
struct SessionState;
}
namespace tessarine::preview {
struct Playback;
}

namespace tessarine::code_strip {

using tsr_model::walkthrough::MarkKind;
using tsr_model::walkthrough::Trigger;

struct StripStep {
  std::vector<MarkKind> marks;  // kinds of the marks whose span starts here
  std::string title;
  std::optional<float> duration;  // seconds, the step's own
  std::uint64_t id = 0;
  bool changes = false;  // the code after it differs from the code before
  bool spotlight = false;
  Trigger trigger = Trigger::Click;
  friend bool operator==(const StripStep&, const StripStep&) = default;
};

struct StripMark {
  std::string title;
  std::uint64_t mark = 0;
  std::size_t first = 0, last = 0;  // states, inclusive
  bool open_ended = false;          // shown to the end of the walkthrough
  MarkKind kind = MarkKind::Highlight;
  // n + 1 ("to the end") when open ended, else `last`.
  std::size_t drawn_last(std::size_t count) const { return open_ended ? count + 1 : last; }
  friend bool operator==(const StripMark&, const StripMark&) = default;
};

struct Strip {
  std::vector<StripStep> steps;
  std::vector<StripMark> marks;
  std::uint64_t element = 0;
  std::size_t current = 0;  // the state the preview shows
  bool editing = false;     // step-editing mode is on for the block
  bool visible(const StripMark& mark) const { return mark.first <= current && current <= mark.last; }
  friend bool operator==(const Strip&, const Strip&) = default;
};

// The lists last computed, by what any edit of the document changes.
struct StripKey {
  std::uint64_t session = 0, element = 0, props_revision = 0, derived_revision = 0;
  friend bool operator==(const StripKey&, const StripKey&) = default;
};
struct StripCache {
  std::optional<StripKey> key;
  std::vector<StripStep> steps;
  std::vector<StripMark> marks;
};

struct CodeStripNode {
  static constexpr const char* ecs_type_name = "tessarine::code_strip::CodeStripNode";
};
struct StripChip {
  static constexpr const char* ecs_type_name = "tessarine::code_strip::StripChip";
  std::size_t state = 0;
};
struct LifeBar {
  static constexpr const char* ecs_type_name = "tessarine::code_strip::LifeBar";
};
struct LifeKnob {
  static constexpr const char* ecs_type_name = "tessarine::code_strip::LifeKnob";
  ecs::Entity bar{};
  std::uint64_t mark = 0;
  std::size_t first = 0, last = 0;  // as built; `last` is the drawn last
  std::size_t count = 0;
  std::size_t current_first = 0, current_last = 0;
  bool end_knob = false;
};

// A current code block with at least one step.
bool shown(const tsr_document_session::SessionState& session);
// None when not `shown`.
std::optional<Strip> strip(const tsr_document_session::SessionState& session, const preview::Playback& playback,
                           StripCache& cache);
// Spawns the strip under `parent`; the step chips carry `scope` for their
// reorder.
void spawn(ecs::World& world, ecs::Entity parent, const Strip& strip,
           const std::optional<tsr_design::form::context::FormScope>& scope);

// Geometry along a track, chip k beginning 48·k from the track's start.
float span_left(std::size_t first);
float span_right(std::size_t last, std::size_t count);
ui::Node bar_node(std::size_t first, std::size_t last, std::size_t count);
float knob_left(std::size_t state, bool end_knob, std::size_t count);
tsr_design::tokens::Tok mark_tok(MarkKind kind);
// At most 24 characters; longer texts keep 23, trailing space trimmed, "…".
std::string short_(std::string_view text);
std::string lifetime_words(std::size_t first, std::size_t last, std::size_t count);
std::string chip_tooltip(const Strip& strip, std::size_t state);
// The context menu of a step's chip (state ≥ 1).
std::vector<tsr_design::popover::MenuItem> chip_menu(const StripStep& step, std::size_t state);

// A knob's drag, `distance` the horizontal pointer travel since it began;
// and its drop, which sends the new span when it changed.
void drag_knob(ecs::World& world, ecs::Entity knob, float distance);
void drop_knob(ecs::World& world, ecs::Entity knob);

}  // namespace tessarine::code_strip
