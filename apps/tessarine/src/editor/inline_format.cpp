/*
 * Applies text color, background color and font size to selected text, by way of buttons that open
 * a picker and form edits that come back later. A button is enabled by sync while there is
 * something to format; open then captures a Target, binds it into the picker's field id and stores
 * the current value on the button. When the pick arrives, apply_edits takes the Target out of the
 * edit and formats the document, an on-stage draft or a table cell. The Target's revision ties the
 * pick to the text it was made for, so a pick that comes after the text changed has no effect.
 */
#include "tessarine/editor/inline_format.hpp"

#include "tessarine/editor/view.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"

#include <algorithm>
#include <array>
#include <sstream>

#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::editor::inline_format {

using tsr_blocks::InlineProperty;
using tsr_design::form::spec::Shown;
using tsr_design::form::spec::Value;

// Cuts the selection into one half-open range per block. The first block starts at the selection's
// start, the last ends at its end and those between are taken whole: from block 2 offset 4 to
// block 4 offset 3 gives {2, 4, size}, {3, 0, size} and {4, 0, 3}. An empty result means that
// nothing can be formatted, which sync and open both rely on.
std::vector<SelectedRange> selected_spans(const tsr_blocks::Editor& editor) {
  std::vector<SelectedRange> out;
  const auto selection = editor.selection();
  if (!selection) return out;
  const auto [start, end] = *selection;
  const auto& blocks = editor.blocks();
  for (std::size_t i = start.block; i <= end.block && i < blocks.size(); ++i) {
    const std::size_t from = i == start.block ? start.offset : 0;
    const std::size_t to = i == end.block ? end.offset : blocks[i].text.size();
    // Empty pieces are dropped, so a selection that ends at offset 0 of a block does not count
    // that block. Blocks without inline properties are skipped, while the rest of the selection is
    // still formatted.
    if (from < to && blocks[i].supports_inline_properties()) out.push_back({i, from, to});
  }
  return out;
}

// Looks at the character before the caret, so a span holds at its end but not at its start: with a
// span 3..6, a caret at 6 is styled and one at 3 is not. The whole style must match, value
// included.
bool caret_styled(const tsr_blocks::Editor& editor, const tsr_blocks::Style& style) {
  const auto cursor = editor.cursor();
  if (cursor.block >= editor.blocks().size()) return false;
  const auto& spans = editor.blocks()[cursor.block].spans;
  // At the start of a block there is no character before the caret, so the first one is tested: p
  // = 1 matches a span that starts at 0.
  const std::size_t p = cursor.offset == 0 ? 1 : cursor.offset;
  return std::any_of(spans.begin(), spans.end(), [&](const tsr_blocks::Span& s) {
    return s.style == style && s.range.start < p && s.range.end >= p;
  });
}

namespace {

// The size is written as a bare number without a percent sign, the form style_for reads back and
// font_size_choices uses for its values.
std::string value_text(const tsr_blocks::Style& style) {
  if (style.inline_property() == InlineProperty::FontSize) return std::to_string(style.size);
  return style.color.hex();
}

}  // namespace

// The first span of this property that overlaps the range decides. With a span 2..8, the range
// 3..5 shows that span's value and 0..5 is mixed, because part of it lies outside. A range spread
// over two adjoining spans is mixed too, since the first does not cover it.
Shown shown(InlineProperty property, const tsr_blocks::Block& block, std::size_t start,
            std::size_t end) {
  for (const auto& span : block.spans) {
    if (span.style.inline_property() != property) continue;
    if (!(span.range.start < end && start < span.range.end)) continue;
    if (span.range.start > start || span.range.end < end) return Shown::make_mixed();
    return Shown::own(Value::Text(value_text(span.style)));
  }
  // Without a span the size reads as an inherited 100, the same text style_for takes as a request
  // to clear the size. Colors have no such default and are returned inherited without a value.
  if (property == InlineProperty::FontSize) return Shown::of_inherited(Value::Text("100"));
  Shown none;
  none.inherited = true;
  return none;
}

// Each selected range gives its own state first, and Shown::shared then folds them into one for
// the button.
Shown shown_over(InlineProperty property, const tsr_blocks::Editor& editor) {
  std::vector<Shown> items;
  for (const auto& range : selected_spans(editor))
    items.push_back(shown(property, editor.blocks()[range.block], range.start, range.end));
  return Shown::shared(items);
}

const char* field_name(InlineProperty property) {
  switch (property) {
    case InlineProperty::Foreground:
      return "inline.foreground";
    case InlineProperty::Background:
      return "inline.background";
    case InlineProperty::FontSize:
      break;
  }
  return "inline.font-size";
}

// Every value lies within the 10 to 400 that style_for accepts. The 100 entry is labelled as the
// default because picking it removes the size instead of storing one.
std::vector<tsr_design::form::spec::Choice> font_size_choices() {
  constexpr std::array<int, 9> kSizes = {50, 75, 90, 100, 110, 125, 150, 200, 300};
  std::vector<tsr_design::form::spec::Choice> out;
  for (const int size : kSizes) {
    const std::string value = std::to_string(size);
    out.push_back(tsr_design::form::spec::Choice::new_(
        value, size == 100 ? std::string("Default (100%)") : value + "%"));
  }
  return out;
}

// The two optionals carry three answers: an empty outer one means the value is not readable and
// nothing may change, an empty inner one means the property is to be removed, and a style means it
// is to be set. For a font size, "125" gives a style, "100" clears, and "9", "125%" and an empty
// text are refused.
std::optional<std::optional<tsr_blocks::Style>> style_for(InlineProperty property,
                                                          std::optional<std::string_view> value) {
  using Result = std::optional<std::optional<tsr_blocks::Style>>;
  // The in_place form is needed here: building Result from a plain nullopt would leave the outer
  // optional empty, and a request to clear would be taken for an unreadable value.
  if (!value) return Result(std::in_place, std::nullopt);
  const std::string_view text = *value;
  if (property == InlineProperty::FontSize) {
    if (text == "100") return Result(std::in_place, std::nullopt);
    std::string_view digits = text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    int size = 0;
    // The cap keeps the product small for input of any length, so int cannot overflow: "99999"
    // runs 9, 99, 999, 1000, 1000 and is then refused by the range check. Leading zeros do no
    // harm, as "0090" gives 90.
    for (const char c : digits) size = std::min(size * 10 + (c - '0'), 1000);  // saturates past 400
    if (size < 10 || size > 400) return std::nullopt;
    return Result(std::in_place, tsr_blocks::Style::font_size(static_cast<std::uint16_t>(size)));
  }
  if (text == "none") return Result(std::in_place, std::nullopt);
  const auto color = tsr_blocks::InlineColor::from_hex(text);
  if (!color) return std::nullopt;
  return Result(std::in_place, property == InlineProperty::Foreground
                                   ? tsr_blocks::Style::foreground(*color)
                                   : tsr_blocks::Style::background(*color));
}

// The revision and the selection are both taken from the editor passed in, and apply later
// compares them with that editor's state. For a table cell that editor is a separate draft, so
// open replaces the revision afterwards.
Target Target::capture(
    tsr_blocks::InlineProperty property, std::optional<ecs::Entity> draft,
    tsr_document_session::SessionId session, const tsr_blocks::Editor& editor,
    std::optional<std::pair<ecs::Entity, tsr_editor_ui::table::CellSelection>> cell) {
  return Target{property,
                draft,
                session,
                editor.revision(),
                tsr_blocks::selection::SelectionBookmark::capture(editor),
                std::move(cell)};
}

namespace {

const char* property_name(InlineProperty property) {
  switch (property) {
    case InlineProperty::Foreground:
      return "Foreground";
    case InlineProperty::Background:
      return "Background";
    case InlineProperty::FontSize:
      break;
  }
  return "FontSize";
}

void put(std::ostream& os, const tsr_blocks::selection::Endpoint& e) {
  os << "Endpoint { block: " << e.block << ", fallback_index: " << e.fallback_index
     << ", offset: " << e.offset << " }";
}

}  // namespace

// Writes out every field of the target, so targets that differ in revision, selection or cell give
// different text. An entity is shown as index and generation, for example Some(4v1), and an absent
// value as None.
std::string Target::debug() const {
  std::ostringstream os;
  os << "Target { property: " << property_name(property) << ", draft: ";
  if (draft)
    os << "Some(" << draft->index << "v" << draft->generation << ")";
  else
    os << "None";
  os << ", session: " << session.debug() << ", revision: " << revision
     << ", selection: SelectionBookmark { cursor: ";
  put(os, selection.cursor);
  os << ", anchor: ";
  if (selection.anchor) {
    os << "Some(";
    put(os, *selection.anchor);
    os << ")";
  } else {
    os << "None";
  }
  os << " }, cell: ";
  if (cell) {
    const auto& c = cell->second;
    os << "Some((" << cell->first.index << "v" << cell->first.generation
       << ", CellSelection { block: " << c.cell.block_id << ", embed: " << c.cell.embed_id
       << ", row: " << c.cell.row << ", col: " << c.cell.col << ", caret: " << c.caret << " }))";
  } else {
    os << "None";
  }
  os << " }";
  return os.str();
}

// The target travels inside the field id, which is how apply_edits can get it back from the edit's
// key without any state kept in between.
tsr_design::form::field::FieldId bound_field(const Target& target) {
  return tsr_design::form::field::FieldId::bound(field_name(target.property), target);
}

// Returns false and leaves the editor untouched when the value is unreadable or when the text or
// selection is no longer the captured one. True means the style was handed to the editor, not that
// the text changed, so apply_edits compares revisions as well.
bool apply(tsr_blocks::Editor& editor, const Target& target,
           std::optional<std::string_view> value) {
  const auto style = style_for(target.property, value);
  if (!style) return false;
  if (editor.revision() != target.revision ||
      !(tsr_blocks::selection::SelectionBookmark::capture(editor) == target.selection))
    return false;
  // An open undo group is closed first, so the format does not join the typing before it. This
  // comes after the checks, so a refused pick leaves the group open.
  if (editor.undo_group_is_open()) editor.end_undo_group();
  editor.set_inline_style(target.property, *style);
  return true;
}

namespace {

struct ControlLook {
  InlineProperty property;
  const char* label;
  float size;       // in the on-stage panel
  float chip_width; // in the window toolbar
  const char* glyph;
};
// The buttons are spawned in this order, in the toolbar and in the on-stage panel alike.
constexpr std::array<ControlLook, 3> kControls = {{
    {InlineProperty::Foreground, "Text color", 24, 26, "A"},
    {InlineProperty::Background, "Text background color", 24, 26, "A"},
    {InlineProperty::FontSize, "Font size", 28, 32, "Aa"},
}};

// The glyph follows its button: token 14 while hovered, the disabled
// foreground while disabled; it never takes the pointer from the button.
void spawn_glyph(ecs::World& world, ecs::Entity parent, ecs::Entity button, const char* glyph,
                 bool underlined) {
  namespace tokens = tsr_design::tokens;
  const ecs::Entity text = world.spawn();
  world.set_parent(text, parent);
  tokens::text(glyph, tokens::font_bold(13), tokens::tok(15, false)).insert_into(world, text);
  (*world.get_mut<ui::TextLayout>(text))->linebreak = ui::LineBreak::NoWrap;
  world.insert(text, tokens::Fg{15});
  world.insert(text, tokens::HoverFg{14, button});
  world.insert(text, tokens::DisabledFg{button});
  world.insert(text, ui::Pickable::ignore());
  if (underlined) world.insert(text, ui::Underline{});
}

}  // namespace

// Builds the same three buttons for both places. The on_stage flag is stored on each one and later
// decides which editor it works on; the chip look is given in the toolbar alone.
ecs::Entity spawn_controls(ecs::World& world, ecs::Entity parent, bool on_stage) {
  namespace tokens = tsr_design::tokens;
  namespace buttons = tsr_design::form::controls::buttons;
  for (const ControlLook& look : kControls) {
    const ecs::Entity b =
        buttons::spawn_button(world, parent, tsr_design::action::Action{}, look.label,
                              tsr_design::form::spec::ButtonStyle::Icon(look.size));
    world.insert(b, FormatControl{on_stage, look.property});
    world.insert(b, tsr_design::form::spec::InstanceValues{});
    // Buttons start disabled, and sync enables them once it finds a selection they can format.
    world.insert(b, tokens::Disabled{true});
    if (!on_stage) layout::toolbar::format_chip(world, b, look.chip_width);
    world.observe(b, open);
    // The background button puts its letter on a small filled plate. The plate ignores the
    // pointer, so clicks reach the button, and the glyph still takes its hover and disabled colors
    // from the button, not from the plate.
    if (look.property == InlineProperty::Background) {
      const ecs::Entity plate = world.spawn();
      world.set_parent(plate, b);
      ui::Node node;
      node.padding = ui::UiRect{ui::Val::px(2), ui::Val::px(2), ui::Val::zero(), ui::Val::zero()};
      world.insert(plate, std::move(node));
      world.insert(plate, ui::BorderRadius::px(2));
      world.insert(plate, tokens::Bg{7});
      world.insert(plate, ui::Pickable::ignore());
      spawn_glyph(world, plate, b, look.glyph, false);
    } else {
      spawn_glyph(world, b, b, look.glyph, look.property == InlineProperty::Foreground);
    }
  }
  return parent;
}

}  // namespace tessarine::editor::inline_format

namespace tessarine::editor::inline_format {

namespace {

namespace doc = tsr_document_session::document;

// A view that has since been destroyed counts as none, so callers can use the result without
// checking that it is alive.
std::optional<ecs::Entity> active_view(const ecs::World& world) {
  const auto* active = world.get_resource<host::ActiveEditor>();
  if (!active || !active->view || !world.is_alive(*active->view)) return std::nullopt;
  return active->view;
}

bool chrome_swallows(const ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome && (chrome->welcome || chrome->light_table || chrome->export_sheet ||
                    chrome->code_animations.has_value());
}

}  // namespace

// On-stage controls work only while the active view is a draft, and toolbar controls only while it
// is not, so the two sets never have an editor at the same time. The toolbar uses the active
// document's editor even when there is no active view. The pointer refers to data the world owns.
tsr_blocks::Editor* FormatControl::editor(ecs::World& world) const {
  const auto active = active_view(world);
  const bool draft = active && world.has<stage_text::Draft>(*active);
  if (on_stage) return draft ? editor_of(world, *active) : nullptr;
  if (draft) return nullptr;
  const auto document = doc::active_document_entity(world);
  if (!document) return nullptr;
  auto ed = world.get_mut<doc::EditorDocument>(*document);
  return ed ? &ed->get().editor : nullptr;
}

void sync(ecs::World& world) {
  // The controls are copied out first because the loop below inserts components while it goes
  // through them.
  std::vector<std::pair<ecs::Entity, FormatControl>> controls;
  for (auto [e, control] : world.query<ecs::Entity, const FormatControl>()) controls.emplace_back(e, control);
  const auto active = active_view(world);
  const auto* table = active ? world.get<tsr_editor_ui::table::TableEditor>(*active) : nullptr;
  // A caret alone in a cell has no anchor, or one equal to the caret, and does not count as a
  // selection. A real cell selection enables the toolbar buttons without looking at the document's
  // own selection.
  const bool cell_selection = table && table->selection && table->selection->anchor &&
                              *table->selection->anchor != table->selection->caret;
  for (const auto& [e, control] : controls) {
    bool enabled = false;
    if (!control.on_stage && cell_selection) {
      enabled = true;
    } else if (const auto* editor = control.editor(world)) {
      enabled = !selected_spans(*editor).empty();
    }
    const tsr_design::tokens::Disabled disabled{!enabled};
    // Written only on a difference, so a button whose state stays the same is not touched on each
    // run.
    if (const auto* now = world.get<tsr_design::tokens::Disabled>(e); !now || !(*now == disabled))
      world.insert(e, disabled);
  }
}

void open(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  const ecs::Entity self = t.target();
  // A disabled button still has its click observer, so the state is checked here.
  if (const auto* d = world.get<tsr_design::tokens::Disabled>(self); d && d->value) return;
  const auto* found = world.get<FormatControl>(self);
  if (!found) return;
  const FormatControl control = *found;
  tsr_blocks::Editor* editor = control.editor(world);
  if (!editor) return;
  const auto document = doc::active_document_entity(world);
  const auto* studio = document ? world.get<state::Studio>(*document) : nullptr;
  if (!studio) return;
  const auto active = active_view(world);
  std::optional<ecs::Entity> draft;
  if (control.on_stage) draft = active;
  // A toolbar control formats the cell being edited through its own draft.
  std::optional<tsr_blocks::Editor> cell_editor;
  std::optional<std::pair<ecs::Entity, tsr_editor_ui::table::CellSelection>> cell;
  if (!control.on_stage && active) {
    if (auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(*active); table && table->get().active()) {
      auto rich = table->get().rich_draft(*editor);
      if (!rich) return;
      cell.emplace(*active, rich->first);
      cell_editor.emplace(std::move(rich->second));
    }
  }
  // From here on the selection and the shown value come from the cell's draft when a cell is
  // edited, otherwise from the control's own editor.
  const tsr_blocks::Editor& formatted = cell_editor ? *cell_editor : *editor;
  if (selected_spans(formatted).empty()) return;
  Target target = Target::capture(control.property, draft, studio->session().id, formatted, cell);
  // The cell draft has its own revision, but apply_edits compares with the document's editor, so
  // the document's revision is stored. The captured selection stays that of the draft.
  if (cell) target.revision = editor->revision();
  const tsr_design::form::field::FieldId field = bound_field(target);
  const Shown value = shown_over(control.property, formatted);
  // The current value is stored under the new field before the picker message is written, and only
  // if it differs from what is there.
  if (const auto* values = world.get<tsr_design::form::spec::InstanceValues>(self);
      values && !(values->values.get(field.as_str()) == value))
    world.get_mut<tsr_design::form::spec::InstanceValues>(self)->get().values.set(field, value);
  if (control.property == InlineProperty::FontSize) {
    tsr_design::popover::OpenPicker picker;
    picker.groups.push_back(tsr_design::form::spec::ChoiceGroup{"Font size", font_size_choices()});
    picker.anchor = self;
    picker.field = field;
    world.write_message(std::move(picker));
  } else {
    world.write_message(tsr_design::popover::OpenColor{self, field});
  }
}

void apply_edits(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_design::form::spec::FormEdit>> cursor) {
  // Edits are copied out before any is applied, since applying them changes the world the queue
  // belongs to.
  std::vector<tsr_design::form::spec::FormEdit> edits;
  if (auto* q = world.messages<tsr_design::form::spec::FormEdit>())
    cursor->read(*q, [&](const tsr_design::form::spec::FormEdit& e) { edits.push_back(e); });
  for (const auto& edit : edits) {
    const Target* target = edit.key.binding<Target>();
    // Edits whose key carries no Target belong to other form fields and are passed over.
    if (!target) continue;
    const auto document = doc::active_document_entity(world);
    if (!document) continue;
    auto studio = world.get_mut<state::Studio>(*document);
    // A pick made in another session, or one that arrives while a covering sheet or screen is up,
    // is dropped and not tried again.
    if (!studio || studio->read().session().id != target->session || chrome_swallows(world)) continue;
    std::optional<std::string> text;
    // This string owns the characters that value below merely views, so it has to live until the
    // edit has been applied.
    if (edit.value) text = edit.value->is_text() ? std::string(*edit.value->as_str()) : edit.value->display();
    const std::optional<std::string_view> value =
        text ? std::optional<std::string_view>(*text) : std::nullopt;
    const auto active = active_view(world);
    if (target->draft) {
      // An on-stage pick applies to that draft only while it is active.
      if (active == target->draft)
        if (auto* editor = editor_of(world, *target->draft)) (void)apply(*editor, *target, value);
      continue;
    }
    if (target->cell) {
      // The cell's own draft is formatted and written back into the table,
      // only while that cell, its selection and the document are as seen.
      tsr_blocks::Editor& editor = world.get_mut<doc::EditorDocument>(*document)->get().editor;
      const auto style = style_for(target->property, value);
      auto table = active == target->cell->first
                       ? world.get_mut<tsr_editor_ui::table::TableEditor>(target->cell->first)
                       : std::nullopt;
      // apply is not used for a cell, because its selection check would compare the document's
      // selection with the cell's. The revision is checked here instead, and the cell selection is
      // passed on to edit_rich.
      if (style && table && editor.revision() == target->revision) {
        if (editor.undo_group_is_open()) editor.end_undo_group();
        const bool applied = table->get().validate(editor) &&
                             table->get().edit_rich(editor, target->cell->second, [&](tsr_blocks::Editor& draft) {
                               draft.set_inline_style(target->property, *style);
                             });
        // The slides are derived again only if writing the cell back moved the document's
        // revision; a pick that changed nothing costs no rebuild.
        if (applied && editor.revision() != target->revision) {
          auto& s = world.get_mut<state::Studio>(*document)->get();
          s.rederive(editor);
          s.session().text_edited();
        }
      }
      // The keyboard goes back to the editor even if the pick was refused, since the picker was
      // opened from it. place_editor reads this flag when it decides which view accepts input.
      world.get_mut<state::Studio>(*document)->get().session().editor_focus = true;
      continue;
    }
    // The document's selection is left alone while the active view is a draft or is restricted to
    // one block.
    const bool blocked = active && (world.has<stage_text::Draft>(*active) ||
                                    (world.get<View>(*active) && world.get<View>(*active)->one_block));
    if (!blocked) {
      tsr_blocks::Editor& editor = world.get_mut<doc::EditorDocument>(*document)->get().editor;
      // The revision is noted before the call, because apply can succeed without changing the
      // text.
      const std::uint64_t before = editor.revision();
      if (apply(editor, *target, value) && editor.revision() != before) {
        auto& s = world.get_mut<state::Studio>(*document)->get();
        s.rederive(editor);
        s.session().text_edited();
      }
    }
    world.get_mut<state::Studio>(*document)->get().session().editor_focus = true;
  }
}

}  // namespace tessarine::editor::inline_format
