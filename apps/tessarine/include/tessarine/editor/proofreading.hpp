#pragma once
// Proofreading in the editor: the blocks an editor view shows are checked
// for spelling and grammar in the background, one visible block at a time
// and only once typing has paused; the findings are kept per view and
// block, underlined by the geometry pass and offered for correction at the
// top of the editor's context menu. Word completion asks the same checker
// for its completions. Without a checker none of this exists.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "ecs/task.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_proofreading/proofreading.hpp"

namespace tessarine::editor::proofreading {

using tsr_proofreading::ByteRange;
using tsr_proofreading::Diagnostic;
using tsr_proofreading::Kind;
using Instant = std::chrono::steady_clock::time_point;

// How long typing must pause before a check starts.
inline constexpr std::chrono::milliseconds kTypingPause{250};
// Suggestions offered for one finding.
inline constexpr std::size_t kMaxSuggestions = 5;
inline constexpr const char* kNoSuggestions = "No suggestions";
inline constexpr const char* kDeleteText = "Delete Text";

// The two switches, both on at start.
struct Options {
  static constexpr const char* ecs_type_name = "tessarine::editor::proofreading::Options";
  bool spelling = true;
  bool grammar = true;

  tsr_proofreading::Checks checks() const { return {spelling, grammar}; }
  bool includes(Kind kind) const { return checks().includes(kind); }
  friend bool operator==(const Options&, const Options&) = default;
};

// The one checker of the run, seen as the proofreading back end and as the
// word completer; both usually share one object.
struct Checker {
  static constexpr const char* ecs_type_name = "tessarine::editor::proofreading::Checker";
  std::shared_ptr<tsr_proofreading::Backend> backend;
  std::shared_ptr<tsr_proofreading::CompletionBackend> completion;

  // One object serving as both.
  template <class T>
  static Checker of(std::shared_ptr<T> both) {
    return Checker{both, both};
  }
};

// What checking one block found, for the exact text that was checked.
struct CheckedBlock {
  std::shared_ptr<const std::string> text;
  std::vector<Diagnostic> diagnostics;
};

// A block is checked when it holds prose: not code, a picture, a table or a
// separator, and not blank.
bool checkable(const tsr_blocks::Block& block);

// Whether a finding's range may be shown in the block: a checkable block,
// whole characters and grapheme clusters, no embedded object's placeholder
// and no contact with an inline code span.
bool valid_range(const tsr_blocks::Block& block, ByteRange range);

// Part of every editor view.
struct State {
  std::unordered_map<std::uint64_t, CheckedBlock> blocks;  // by block id
  // Raised whenever `blocks` gets a result or is emptied by the switches.
  std::uint64_t generation = 0;
  // The editor revision last seen and the instant before which no check
  // may start.
  std::optional<std::pair<std::uint64_t, Instant>> pending;
  // The switches `blocks` was computed with (spelling, grammar).
  std::optional<std::pair<bool, bool>> checks;

  // The block's entry, only while it was made from the block's current text.
  const CheckedBlock* checked(const tsr_blocks::Block& block) const;
  // The entry's findings that may be shown, in stored order.
  std::vector<Diagnostic> diagnostics(const tsr_blocks::Block& block) const;
};

// The one check under way, for all views together.
struct Flight {
  ecs::Receiver<std::vector<Diagnostic>> receiver;
  ecs::Entity view{};
  std::shared_ptr<const std::string> text;
  tsr_document_session::SessionId session;
  std::size_t index = 0;
  std::uint64_t block = 0;
  bool spelling = true;
  bool grammar = true;
};

// A suggestion picked from the context menu. Applied only while the view,
// its document, the block's text and the switches are as they were when
// the menu was built.
struct Correction {
  static constexpr const char* ecs_type_name = "tessarine::editor::proofreading::Correction";
  ecs::Entity viewport{};
  tsr_document_session::SessionId session;
  std::uint64_t block = 0;
  std::shared_ptr<const std::string> text;
  ByteRange range;
  Kind kind = Kind::Spelling;
  std::string replacement;

  // Texts compare by contents.
  friend bool operator==(const Correction& a, const Correction& b);
};
std::ostream& operator<<(std::ostream& os, const Correction& c);

// Whether the view is composing input-method text or editing a table cell:
// then no checks start, no items are offered and no corrections apply.
bool input_busy(const ecs::World& world, ecs::Entity view);

// The items the editor's context menu shows first for a click on bytes
// `clicked` of a row's block: the spelling group, then the grammar group,
// each closed by a separator.
std::vector<tsr_design::popover::MenuItem> context_items(const Checker& checker,
                                                         const ecs::World& world, ecs::Entity view,
                                                         const tsr_editor_ui::render::Row& row,
                                                         ByteRange clicked);

// Commands phase: `ToggleSpelling` and `ToggleGrammar` flip the switches.
void toggle(ecs::World& world,
            ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> cursor);
// EditorRender phase: collects a finished check and starts the next one.
void refresh(ecs::World& world, ecs::Local<std::optional<Flight>> flight);
// EditorInput phase: applies picked suggestions.
void correct(ecs::World& world, ecs::Local<ecs::MessageCursor<Correction>> cursor);

// Creates the Hunspell checker (or takes the `Checker` the app already
// holds) and registers it as below.
void plugin(ecs::App& app);
// Registers the checker, the switches, the message and the three systems;
// without a checker (the reason why as the error) it registers nothing
// and warns.
void plugin(ecs::App& app, std::expected<Checker, std::string> checker);

}  // namespace tessarine::editor::proofreading
