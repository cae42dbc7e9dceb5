// The toolbar module's lists and its controls beyond the row's buttons: the
// insertable shapes, charts and live media, the display names of block
// kinds, the block style menu, and the builders of the Generate button and
// the preview toggle (in the window toolbar) and of the block style button
// and the inline format controls (which the editor panel mounts). The
// chrome updates keep the controls' states and texts; the builders only
// spawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_design/menu.hpp"

namespace tessarine::layout::toolbar {

using InsertPair = std::pair<tsr_app_commands::command::InsertKind, std::string>;

// The 19 insertable shapes, labelled from the catalog's "shapes" list (the
// id itself where the catalog has no item), in menu order.
std::vector<InsertPair> shape_inserts();
// The seven insertable charts, in menu order.
std::vector<InsertPair> chart_inserts();
// The live media of the insert lists, in menu order: the insert kind and
// the medium it inserts.
struct MediaInsert {
  tsr_app_commands::command::InsertKind::Kind kind;
  tsr_blocks::MediaKind media;
};
std::vector<MediaInsert> media_inserts();
// Where the medium plays, as the insert lists note it ("macOS · Windows ·
// Linux · web"). Window and screen capture list Linux, where they play
// under X11.
std::string media_note(tsr_blocks::MediaKind media);
// "Paragraph", "Heading 2", "To-do list", …
std::string kind_name(const tsr_blocks::BlockKind& kind);

// The ten block style entries with the one named `checked` (a kind name)
// checked; none checks nothing.
std::vector<tsr_design::popover::MenuItem> block_style_menu(const std::optional<std::string>& checked,
                                                           bool is_mac);

// Styles a spawned control as a chip of the inline format bar: `Bg` 5,
// `HoverBg` 6, `width` × 24, no padding, corners 6.
void format_chip(ecs::World& world, ecs::Entity control, float width);

// The block style button: the caret block's kind name and the menu of
// block styles on click, its entry for the caret's block checked.
void spawn_block_style(ecs::World& world, ecs::Entity parent);
// The "Preview" toggle that sends `TogglePreview` unless disabled.
void spawn_preview_toggle(ecs::World& world, ecs::Entity parent);
// The Generate button with its chevron; a click opens `generate_menu`.
void spawn_generate(ecs::World& world, ecs::Entity parent);
// Image, video and diagram, a separator, the presentation theme: each
// sends `tsr_agent::Action::Generate`.
std::vector<tsr_design::popover::MenuItem> generate_menu();
// Bold, Italic, Underline and Strikethrough chips, the editor's text
// colour, background colour and font size chips, then the inline code,
// link, inline image and line break buttons.
void spawn_inline_controls(ecs::World& world, ecs::Entity parent);

}  // namespace tessarine::layout::toolbar
