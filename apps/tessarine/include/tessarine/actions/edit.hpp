// The document edits the dispatcher's arms share: inserting blocks,
// changing block kinds, growing and shrinking table and chart grids,
// clearing overrides and naming presets. Each edit is one undo step and
// answers the sentence the status line shows, or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tessarine/actions.hpp"
#include "tessarine/layout.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/session.hpp"

namespace tessarine::actions {

// The placeholder address of an inserted web page.
inline constexpr std::string_view kWebpagePlaceholder = "https://example.com/";
// A video inserted without a file plays the bundled test clip.
inline constexpr std::string_view kDefaultVideo = "video/testsrc-1080p30.mp4";

// Inserts the kind's block after the current element, else the current
// slide, else at the document end; the inserted block's label.
std::optional<std::string> insert_block(const tsr_document_session::SessionState& session,
                                        tsr_blocks::Editor& editor,
                                        const tsr_app_commands::command::InsertKind& kind,
                                        std::optional<std::string> path);
// Builds and inserts the block at `index` in one undo group, with the caret
// at its end (at its start for an embed block); its label, or nothing for a
// shape the catalog does not list.
std::optional<std::string> insert_block_at(tsr_blocks::Editor& editor, std::size_t index,
                                           const tsr_app_commands::command::InsertKind& kind,
                                           std::optional<std::string> path);

// Gives every block of the selection but separators the kind, as one step.
void set_block_kind(tsr_blocks::Editor& editor, tsr_blocks::BlockKind kind);

// Adds or removes a row or column of a table or chart embed, at `position`
// when one is given.
std::optional<Status> resize_grid(tsr_blocks::Editor& editor, std::size_t block, std::uint64_t embed,
                                  tsr_app_commands::command::GridEdit edit, bool has_position,
                                  std::size_t position);

// The effect commands of stack menus and preset rows (Effect,
// SaveEffectStack, RemoveEmphasis, DeletePreset) on the session; the status
// they report, none when nothing was done.
std::optional<Status> apply_effect_command(tsr_document_session::SessionState& session,
                                           const tsr_app_commands::command::Command& command);

// The inspector panes `clear_overrides` targets.
enum class OverridePane : std::uint8_t { Element = 0, Slide = 1, Deck = 2 };
// Clears the target's own properties and effect stack as one property
// group; nothing without a target, else the number of overrides cleared.
std::optional<std::size_t> clear_overrides(tsr_document_session::SessionState& session, OverridePane pane);

// `wanted` (or "Preset" when blank), else the first of "{base} 2",
// "{base} 3", ... that no preset of the deck is named.
std::string unique_preset_name(const tsr_model::props::Props& props, std::string_view wanted);

// The slide a step of +1 or -1 lands on. While the navigator's filter is
// active it is the next listed slide that way, or the current one when none
// is; otherwise the current index plus the step, which the preview clamps.
std::int64_t step_slide(const tsr_document_session::SessionState& session, std::span<const tsr_blocks::Block> blocks,
                        const layout::Chrome& chrome, std::int64_t step);

}  // namespace tessarine::actions
