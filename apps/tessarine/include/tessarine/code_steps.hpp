// Editing a code block's walkthrough on the stage: which code block the
// author works on, the walkthrough state the preview shows, the editor's
// selection as a range of the code, the walkthrough commands, aiming a
// waiting arrow from the stage, the per-line marks of step-editing mode and
// the dump's description. Walkthrough states: 0 is "before step 1", k the
// code after step k, the number of steps the final code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/math.hpp"
#include "tessarine/menu.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/textdiff.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tsr_deck {
struct SlideMap;
}
namespace tsr_document_session {
struct SessionState;
}
namespace ecs {
class World;
}
namespace tessarine::preview {
struct Playback;
}

namespace tessarine::code_steps {

using Session = tsr_document_session::SessionState;
using Range = tsr_model::textdiff::Range;
// (message, error flag) for the status line.
using Said = std::pair<std::string, bool>;

struct CodeTarget {
  std::string text;      // the element's code, without embed placeholders
  std::string language;  // "language" as text; empty when unset
  std::uint64_t element = 0;
  std::size_t block = 0;  // the code block's index in the editor
  friend bool operator==(const CodeTarget&, const CodeTarget&) = default;
};

std::optional<CodeTarget> current(const Session& session);
// `current`, while step-editing mode is on for it.
std::optional<CodeTarget> editing(const Session& session);
std::uint64_t state(const preview::Playback& playback, const tsr_model::walkthrough::Walkthrough& walkthrough);
// What the menus read: `step_count` the steps, `reached` the state shown.
std::optional<menu::CodeState> menu_state(const Session& session, const preview::Playback& playback);

std::string states_line(std::uint64_t from, std::uint64_t until, std::uint64_t last);
std::string step_line(const tsr_model::walkthrough::Walkthrough& walkthrough, std::uint64_t state);

// Byte offsets between a block text holding U+FFFC placeholders and the code.
std::size_t to_final(std::string_view block_text, std::size_t offset);
std::size_t block_offset(std::string_view block_text, std::size_t offset);

// The editor's selection in the code (selected = true), else the caret's
// non-blank line.
std::optional<std::pair<Range, bool>> selection(const tsr_blocks::Editor& editor, const CodeTarget& target);
std::optional<Said> expand_selection(const Session& session, tsr_blocks::Editor& editor);

std::optional<tsr_model::props::PropValue> default_value(const tsr_model::props::Props& props,
                                                         tsr_model::props::Collection collection,
                                                         std::uint64_t owner, std::uint64_t item,
                                                         std::string_view key);
void remove_step(tsr_model::props::Props& props, const tsr_model::walkthrough::Walkthrough& walkthrough,
                 std::uint64_t step);

std::pair<bool, std::uint64_t> connecting(const Session& session);
std::optional<Said> cancel_connect(Session& session);

// One frame's bookkeeping: the view of the code follows the preview, and
// step-editing mode ends when the block or the builds go away. The engine
// system runs it on the active document.
void sync_view(Session& session, const preview::Playback& playback, bool sheet_open);
void sync_view_system(ecs::World& world);

// Carries out one walkthrough command; none when there is nothing to say.
std::optional<Said> apply(Session& session, tsr_blocks::Editor& editor, preview::Playback* playback,
                          const tsr_app_commands::walkthrough::CodeCommand& command);

using Corners = std::array<deck_model::Vec2, 4>;
struct Aim {
  struct Token {
    tsr_model::walkthrough::Anchor anchor;
    std::vector<Corners> boxes;
    friend bool operator==(const Token&, const Token&) = default;
  };
  struct MarkLabel {
    std::uint64_t mark = 0;
    Corners box{};
    friend bool operator==(const MarkLabel&, const MarkLabel&) = default;
  };
  struct Free {
    deck_model::Vec2 point{};
    friend bool operator==(const Free&, const Free&) = default;
  };
  std::variant<Token, MarkLabel, Free> target;
  friend bool operator==(const Aim&, const Aim&) = default;
};

std::optional<tsr_model::walkthrough::Anchor> token_at(const Session& session, const preview::Playback& playback,
                                                       const tsr_deck::SlideMap& map, std::uint64_t element,
                                                       float x, float y);
// What the stage keeps while an arrow waits: its origin and its aim.
using Aiming = std::pair<std::optional<deck_model::Vec2>, Aim>;
std::optional<std::pair<std::optional<deck_model::Vec2>, Aim>> aim(const Session& session,
                                                                    const preview::Playback& playback,
                                                                    const tsr_deck::SlideMap& map, bool widen,
                                                                    float x, float y);
std::optional<Said> stage_click(Session& session, const preview::Playback& playback, const tsr_deck::SlideMap& map,
                                bool widen, float x, float y);
std::optional<tsr_editor_ui::CodeDecor> line_decor(const Session& session, const tsr_blocks::Editor& editor,
                                                   std::uint64_t state);
std::vector<std::string> describe(const Session& session, const preview::Playback& playback,
                                  const tsr_deck::SlideMap* map);

}  // namespace tessarine::code_steps
