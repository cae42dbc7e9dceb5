/*
 * Runs a one-row bar for setting, changing or removing the link on the selected text or on the
 * link at the caret. mount builds the row hidden, and its buttons and the field's Enter and Escape
 * keys report through LinkEdit messages. edit reads those messages together with the InlineLink
 * command, uses target to pick the range, and keeps the open edit in EditState. That state holds
 * the session, revision and caret seen at opening, so a link is written only while all three still
 * match. Closing clears the state, after which later messages do nothing until the bar opens
 * again.
 */
#include "tessarine/editor/link.hpp"

#include <ostream>

#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"

namespace tessarine::editor::link {

// Cancel leaves the switch and shares the final return, which also gives a value outside the
// enumerators a defined output.
std::ostream& operator<<(std::ostream& os, LinkEdit edit) {
  switch (edit) {
    case LinkEdit::Apply:
      return os << "Apply";
    case LinkEdit::Remove:
      return os << "Remove";
    case LinkEdit::Cancel:
      break;
  }
  return os << "Cancel";
}

// Maps a key to an edit, or to nothing when the field should keep it. Releases are ignored so one
// stroke gives one edit, and keys during composition are left alone because Enter and Escape then
// belong to the input method.
std::optional<LinkEdit> field_key(std::string_view logical_key, bool pressed, bool composing) {
  if (!pressed || composing) return std::nullopt;
  if (logical_key == "Enter") return LinkEdit::Apply;
  if (logical_key == "Escape") return LinkEdit::Cancel;
  return std::nullopt;
}

namespace {

bool is_link(const tsr_blocks::Span& span) { return span.style.tag == tsr_blocks::Style::Link; }

}  // namespace

// Returns the URL of the first link that contains the whole selection. The bounds are inclusive: a
// link over 4..9 covers a selection of 5..9 but not 5..10. No selection, a selection across blocks
// or a block index past the end gives an empty string.
std::string covering_url(const tsr_blocks::Editor& editor) {
  const auto selection = editor.selection();
  if (!selection) return {};
  const auto [start, end] = *selection;
  if (start.block != end.block || start.block >= editor.blocks().size()) return {};
  for (const auto& span : editor.blocks()[start.block].spans) {
    if (is_link(span) && span.range.start <= start.offset && span.range.end >= end.offset)
      return span.style.url;
  }
  return {};
}

// Tells whether some part of the selection lies in a link, across blocks too.
bool overlaps_link(const tsr_blocks::Editor& editor) {
  const auto selection = editor.selection();
  if (!selection) return false;
  const auto [start, end] = *selection;
  const auto& blocks = editor.blocks();
  for (std::size_t i = start.block; i <= end.block && i < blocks.size(); ++i) {
    // The first block is tested from the start offset, the last up to the end offset, and blocks
    // between them in full. From block 1 offset 3 to block 3 offset 2, the ranges are 3..size,
    // 0..size and 0..2.
    const std::size_t from = i == start.block ? start.offset : 0;
    const std::size_t to = i == end.block ? end.offset : blocks[i].text.size();
    for (const auto& span : blocks[i].spans) {
      // Strict comparisons make touching edges no overlap: a link over 4..9 and a selection of
      // 9..12 do not meet.
      if (is_link(span) && span.range.start < to && from < span.range.end) return true;
    }
  }
  return false;
}

// Trims whitespace at both ends and leaves inner whitespace as it is. Blank text gives nullopt,
// which lets the caller tell it from a URL.
std::optional<std::string> applied_url(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  const auto last = text.find_last_not_of(kSpace);
  // Both positions are inclusive, hence the + 1: for "  abc " first is 2 and last is 4, giving 3
  // characters.
  return std::string(text.substr(first, last - first + 1));
}

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using tsr_design::form::spec::ButtonStyle;

// Enter and Escape end the edit here, so the block editor never sees them.
void on_field_key(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& t, ecs::World& world) {
  const window::KeyboardInput& key = t->input;
  const auto* field = world.get<ui::EditableText>(t.target());
  // Text in preedit means an input method is still composing. A target without an EditableText
  // counts as not composing.
  const bool composing = field && !field->preedit.empty();
  // Only named keys pass their value on; other kinds become an empty name, which field_key matches
  // to nothing.
  const std::string_view name = key.logical_key.kind == window::Key::Kind::Named
                                    ? std::string_view(key.logical_key.value)
                                    : "";
  const auto edit = field_key(name, key.state == window::ButtonState::Pressed, composing);
  // Returning before propagation is stopped lets ordinary typing travel on as usual.
  if (!edit) return;
  t.propagate(false);
  tsr_design::action::Action::message(*edit).payload()->send(world);
}

ecs::Entity child(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity e = world.spawn();
  world.set_parent(e, parent);
  return e;
}

}  // namespace

// Builds the bar and returns its row. A null parent leaves the row as a root of its own.
ecs::Entity mount(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity row = world.spawn();
  if (!parent.is_null()) world.set_parent(row, parent);
  ui::Node node;
  // The row starts out of the layout; show switches it to Flex when an edit opens.
  node.display = ui::Display::None;
  node.flex_direction = ui::FlexDirection::Row;
  node.align_items = ui::Align::Center;
  node.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(4), ui::Val::px(4)};
  node.column_gap = ui::Val::px(4);
  node.border = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::zero(), ui::Val::px(1)};
  world.insert(row, std::move(node));
  world.insert(row, tokens::Bg{3});
  world.insert(row, tokens::BorderTok{11});

  const ecs::Entity label = child(world, row);
  tokens::text("URL", tokens::ty::small(), tokens::tok(15, false)).insert_into(world, label);
  world.insert(label, tokens::Fg{15});

  const ecs::Entity box = child(world, row);
  ui::Node box_node;
  box_node.flex_grow = 1;
  box_node.height = ui::Val::px(24);
  box_node.min_width = ui::Val::px(12);
  box_node.padding = ui::UiRect{ui::Val::px(6), ui::Val::px(6), ui::Val::zero(), ui::Val::zero()};
  box_node.align_items = ui::Align::Center;
  // Clipping works with the field's NoWrap below: a long URL stays on one line and is cut at the
  // box edge.
  box_node.overflow = ui::Overflow{ui::OverflowAxis::Clip, ui::OverflowAxis::Clip};
  world.insert(box, std::move(box_node));
  world.insert(box, ui::BorderRadius::px(6));
  world.insert(box, tokens::Bg{5});

  const ecs::Entity field = child(world, box);
  ui::Node field_node;
  field_node.flex_grow = 1;
  world.insert(field, std::move(field_node));
  tokens::text("", tokens::ty::body(), tokens::tok(14, false)).insert_into(world, field);
  (*world.get_mut<ui::TextLayout>(field))->linebreak = ui::LineBreak::NoWrap;
  world.insert(field, tokens::Fg{14});
  world.insert(field, ui::EditableText{});
  world.observe(field, on_field_key);
  // An empty field has no height of its own: a press anywhere on its box
  // focuses it.
  world.observe(box, [field](ecs::Trigger<ui::AcquireFocus>& t, ecs::World& w) {
    // Stopping the event here keeps ancestors from handling the same focus request after the field
    // has been given it.
    t.propagate(false);
    w.init_resource<ui::InputFocus>().set(field);
  });

  const ecs::Entity remove =
      buttons::spawn_message_button(world, row, LinkEdit::Remove, "Remove", ButtonStyle::Plain());
  buttons::spawn_message_button(world, row, LinkEdit::Cancel, "Cancel", ButtonStyle::Plain());
  buttons::spawn_message_button(world, row, LinkEdit::Apply, "Apply", ButtonStyle::Filled());
  // edit finds the bar through this component and needs both entities: the field to fill and read,
  // the Remove button to enable or disable.
  world.insert(row, LinkBar{field, remove});
  return row;
}

}  // namespace tessarine::editor::link

namespace tessarine::editor::link {

// Picks the range a link edit would act on. A selection yields a target even without a link in it,
// so that a new link can be made there; a bare caret yields one only inside or at the edge of a
// link.
std::optional<Target> target(const tsr_blocks::Editor& editor) {
  const auto& blocks = editor.blocks();
  if (const auto selection = editor.selection()) {
    const auto [start, end] = *selection;
    // url stays empty when no single link covers the selection, while touches turns true on
    // partial overlap as well, so Remove can be offered where the field opens blank.
    Target out{start, end, std::nullopt, false};
    for (std::size_t i = start.block; i <= end.block && i < blocks.size(); ++i) {
      const std::size_t from = i == start.block ? start.offset : 0;
      const std::size_t to = i == end.block ? end.offset : blocks[i].text.size();
      for (const auto& span : blocks[i].spans) {
        if (!is_link(span)) continue;
        if (span.range.start < to && span.range.end > from) out.touches = true;
        // The last link covering a one-block selection gives the URL.
        if (start.block == end.block && span.range.start <= start.offset &&
            span.range.end >= end.offset)
          out.url = span.style.url;
      }
    }
    return out;
  }
  const auto caret = editor.cursor();
  if (caret.block >= blocks.size()) return std::nullopt;
  for (const auto& span : blocks[caret.block].spans) {
    // Both edges count, and the target widens to the whole link: with a link over 4..9, a caret at
    // 4, 6 or 9 gives 4..9.
    if (is_link(span) && span.range.start <= caret.offset && caret.offset <= span.range.end)
      return Target{{caret.block, span.range.start}, {caret.block, span.range.end},
                    span.style.url, true};
  }
  return std::nullopt;
}

namespace {

namespace doc = tsr_document_session::document;

// Borrowed pointers into the document's components, gathered afresh by context on each run of edit
// and not kept in EditState.
struct Text {
  ecs::Entity document{};
  tsr_blocks::Editor* editor = nullptr;
  state::Studio* studio = nullptr;
  ecs::Entity view{};
};

// The document of the active editor while the bar may serve it: no
// presentation, no sheet, welcome screen or light table over it, and not
// an on-stage draft.
std::optional<Text> context(ecs::World& world) {
  if (world.contains_resource<engine::Presenting>()) return std::nullopt;
  if (const auto* chrome = world.get_resource<layout::Chrome>();
      chrome && (chrome->welcome || chrome->light_table || chrome->export_sheet ||
                 chrome->code_animations.has_value()))
    return std::nullopt;
  const auto* active = world.get_resource<host::ActiveEditor>();
  // The resource can still name a view that has been despawned, so liveness is checked before its
  // components are read.
  if (!active || !active->view || !world.is_alive(*active->view)) return std::nullopt;
  if (world.has<stage_text::Draft>(*active->view)) return std::nullopt;
  const auto* of = world.get<ViewDocument>(*active->view);
  if (!of || !world.is_alive(of->document)) return std::nullopt;
  auto document = world.get_mut<doc::EditorDocument>(of->document);
  auto studio = world.get_mut<state::Studio>(of->document);
  if (!document || !studio) return std::nullopt;
  return Text{of->document, &document->get().editor, &studio->get(), *active->view};
}

void show(ecs::World& world, ecs::Entity bar, bool shown) {
  const auto want = shown ? ui::Display::Flex : ui::Display::None;
  // The node is written only when its display differs, so repeated calls with the same value
  // change nothing.
  if (auto node = world.get_mut<ui::Node>(bar); node && node->read().display != want)
    node->get().display = want;
}

// A bar closed by its own button lets go of the focus wherever it is (the
// pressed button holds it); closed by the text moving on, only the field's.
enum class Release { Field, Any };

void close(ecs::World& world, ecs::Entity bar, const LinkBar& parts, EditState& state,
           Release release = Release::Field) {
  state.editing.reset();
  show(world, bar, false);
  auto* focus = world.get_resource<ui::InputFocus>();
  // With Release::Field, focus that has already moved elsewhere, such as into the text, is left
  // where it is.
  if (focus && (release == Release::Any || focus->get() == parts.field)) focus->clear();
}

}  // namespace

// Steps the bar once per run: read messages, close a stale edit, open a new one, then carry out
// the last request. Closing comes before opening, so a command arriving just as the text moved on
// can reopen the bar on the new target.
void edit(ecs::World& world, ecs::Local<EditState> state) {
  std::vector<LinkEdit> edits;
  // Both queues are read before any early return, so requests made while no bar or document is
  // available are consumed and not acted on later.
  if (auto* q = world.messages<LinkEdit>())
    state->edits.read(*q, [&](const LinkEdit& e) { edits.push_back(e); });
  bool asked = false;
  if (auto* q = world.messages<tsr_app_commands::command::Command>())
    state->commands.read(*q, [&](const tsr_app_commands::command::Command& c) {
      if (c.kind() == tsr_app_commands::command::Command::Kind::InlineLink) asked = true;
    });
  std::optional<std::pair<ecs::Entity, LinkBar>> found;
  for (auto [e, bar] : world.query<ecs::Entity, const LinkBar>()) found = {e, bar};
  if (!found) return;
  const auto [bar, parts] = *found;
  auto text = context(world);

  // 2. The bar closes once the text moved on.
  if (state->editing) {
    // The caret is compared as well as the revision because it can move without the text changing.
    // Once closed here, a button press from the same run finds no open edit and is dropped.
    const Editing& e = *state->editing;
    if (!text || text->studio->session().id.value != e.session ||
        text->editor->revision() != e.revision || text->editor->cursor() != e.caret)
      close(world, bar, parts, *state);
  }
  // 3. Opening.
  if (asked && text) {
    // A table cell being edited is linked in its own text.
    std::optional<tsr_blocks::Editor> cell_text;
    std::optional<std::pair<ecs::Entity, tsr_editor_ui::table::CellSelection>> cell;
    const auto* cells = world.get<tsr_editor_ui::table::TableEditor>(text->view);
    const bool in_cell = cells && cells->active();
    if (in_cell) {
      if (auto draft = world.get_mut<tsr_editor_ui::table::TableEditor>(text->view)->get().rich_draft(*text->editor)) {
        cell.emplace(text->view, draft->first);
        cell_text.emplace(std::move(draft->second));
      }
    }
    // An active cell that yields no draft gives no target; falling back to the outer editor would
    // link text outside the cell.
    const auto t = !in_cell ? target(*text->editor) : cell_text ? target(*cell_text) : std::nullopt;
    if (t) {
      // The session, revision and caret come from the outer editor even for a cell edit, matching
      // what the staleness check above compares.
      state->editing = Editing{*t, cell, text->studio->session().id.value, text->editor->revision(),
                               text->editor->cursor()};
      show(world, bar, true);
      if (auto field = world.get_mut<ui::EditableText>(parts.field)) {
        auto& f = field->get();
        f.text = t->url.value_or("");
        // Anchor at 0 and cursor at the end select the whole URL, so typing replaces it; a URL of
        // 20 bytes gives 0 and 20.
        f.anchor = 0;
        f.cursor = static_cast<std::uint32_t>(f.text.size());
      }
      // Remove is disabled when the target touches no link, and the component is inserted only if
      // missing or different.
      const tsr_design::tokens::Disabled disabled{!t->touches};
      if (const auto* now = world.get<tsr_design::tokens::Disabled>(parts.remove);
          !now || !(*now == disabled))
        world.insert(parts.remove, disabled);
      world.init_resource<ui::InputFocus>().set(parts.field);
    }
  }
  // 4. The last button or key of the frame.
  if (edits.empty() || !state->editing || !text) return;
  const LinkEdit last = edits.back();
  // Copied by value, since close resets the state that holds it.
  const Target t = state->editing->target;
  const std::uint64_t before = text->editor->revision();
  std::optional<std::optional<std::string>> change;  // outer none: nothing written
  if (last == LinkEdit::Apply) {
    const auto* field = world.get<ui::EditableText>(parts.field);
    const auto url = applied_url(field ? field->text : std::string());
    // A blank field reports the status and returns before close, so the bar stays open for another
    // try.
    if (!url) {
      text->studio->session().set_status(kEmptyUrlStatus, true);
      return;
    }
    change.emplace(*url);
  } else if (last == LinkEdit::Remove) {
    // The outer optional now holds an empty inner one, meaning clear the link. Cancel leaves the
    // outer one empty, skips both writes and goes straight to closing.
    change.emplace(std::nullopt);
  }
  if (change && state->editing->cell) {
    // The cell's text changes only while that cell and its selection are
    // the ones the bar was opened on; the cell is then written back.
    const auto& [view, seen] = *state->editing->cell;
    if (auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(view);
        table && view == text->view && table->get().validate(*text->editor))
      (void)table->get().edit_rich(*text->editor, seen, [&](tsr_blocks::Editor& draft) {
        draft.set_link(t.start, t.end, *change);
      });
  } else if (change) {
    text->editor->set_link(t.start, t.end, *change);
  }
  // 5. A change re-derives the deck and counts as an edit.
  if (text->editor->revision() != before) {
    text->studio->rederive(*text->editor);
    text->studio->session().text_edited();
  }
  // This must stay last: it resets the editing state that the cell branch refers into.
  close(world, bar, parts, *state, Release::Any);
}

}  // namespace tessarine::editor::link
