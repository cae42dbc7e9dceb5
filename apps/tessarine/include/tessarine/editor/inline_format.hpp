#pragma once
// The inline format bar's data: the selected ranges it applies to, the
// value it shows over them, its font size choices and how a picked value
// text becomes an inline style.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/selection.hpp"
#include "tsr_blocks/style.hpp"
#include "tsr_design/form/field.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_editor_ui/table.hpp"
#include "ui/picking.hpp"

namespace tessarine::editor::inline_format {

struct SelectedRange {
  std::size_t block = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const SelectedRange&) const = default;
};

// The non-empty selected ranges of blocks that take inline properties, in
// document order; nothing for a collapsed caret.
std::vector<SelectedRange> selected_spans(const tsr_blocks::Editor& editor);

// Whether the caret block has a span of this style (with an equal value)
// over the character before the caret, or at a block's start over its
// first one; false for a caret past the last block.
bool caret_styled(const tsr_blocks::Editor& editor, const tsr_blocks::Style& style);

// The value of one property over [start, end) of a block: the covering
// span's own value, mixed when a span covers only part, else inherited
// ("100" for the font size, no value for the colours).
tsr_design::form::spec::Shown shown(tsr_blocks::InlineProperty property,
                                    const tsr_blocks::Block& block, std::size_t start,
                                    std::size_t end);
// The shared value over every selected range.
tsr_design::form::spec::Shown shown_over(tsr_blocks::InlineProperty property,
                                         const tsr_blocks::Editor& editor);

// The form field a property binds: "inline.foreground" and so on.
const char* field_name(tsr_blocks::InlineProperty property);

// The nine font sizes from 50 to 300 per cent, 100 reading "Default (100%)".
std::vector<tsr_design::form::spec::Choice> font_size_choices();

// What a picked value sets: an outer none when the text is not a value of
// the property (the edit is ignored); an inner none clears the property.
std::optional<std::optional<tsr_blocks::Style>> style_for(tsr_blocks::InlineProperty property,
                                                          std::optional<std::string_view> value);

// What a bound inline field was opened for: the property, the on-stage
// draft (none: the block editor), the document's session, the editor's
// revision and a bookmark of its selection, and the table cell being
// edited. A picked value applies only while these still hold.
struct Target {
  tsr_blocks::InlineProperty property{};
  std::optional<ecs::Entity> draft;
  tsr_document_session::SessionId session;
  std::uint64_t revision = 0;
  tsr_blocks::selection::SelectionBookmark selection;
  std::optional<std::pair<ecs::Entity, tsr_editor_ui::table::CellSelection>> cell;

  static Target capture(
      tsr_blocks::InlineProperty property, std::optional<ecs::Entity> draft,
      tsr_document_session::SessionId session, const tsr_blocks::Editor& editor,
      std::optional<std::pair<ecs::Entity, tsr_editor_ui::table::CellSelection>> cell);
  // "Target { property: FontSize, draft: None, session: SessionId(3), … }".
  std::string debug() const;
  friend bool operator==(const Target&, const Target&) = default;
};

// The property's field ("inline.font-size" …) carrying the target.
tsr_design::form::field::FieldId bound_field(const Target& target);

// Applies a picked value to `editor` over its selection as an undo step of
// its own, when the value is one of the property's and the editor's
// revision and selection are still the target's; whether it was applied.
bool apply(tsr_blocks::Editor& editor, const Target& target, std::optional<std::string_view> value);

// On each control button.
struct FormatControl {
  static constexpr const char* ecs_type_name = "tessarine::editor::inline_format::FormatControl";
  bool on_stage = false;
  tsr_blocks::InlineProperty property{};
  // The editor this control formats: a panel control the active on-stage
  // draft's, a toolbar control the document's unless a draft is active.
  tsr_blocks::Editor* editor(ecs::World& world) const;
};

// The three controls (text colour, background colour, font size) as
// children of `parent`: square icon buttons 24, 24 and 28 px whose label is
// their tooltip, disabled until their editor has a range, each with its
// glyph. Returns `parent`.
ecs::Entity spawn_controls(ecs::World& world, ecs::Entity parent, bool on_stage);
// A click on a control captures the text it formats (a toolbar control
// formats the table cell being edited through the cell's draft) and opens
// the colour picker, or the font size choices, for the bound field.
void open(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world);
// Each control is enabled while its editor has selected text (a toolbar
// control also while a table cell's draft has a selection).
void sync(ecs::World& world);
// Picks of the controls' pickers applied to the text they were opened for,
// only while it and its selection are unchanged.
void apply_edits(ecs::World& world,
                 ecs::Local<ecs::MessageCursor<tsr_design::form::spec::FormEdit>> cursor);

}  // namespace tessarine::editor::inline_format
