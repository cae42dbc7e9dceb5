/*
 * Keeps a find session in step with an editor and builds the bar that drives it. FindState caches
 * the match list under a key of query, revision and options; refresh() renews that cache and works
 * out whether the caret or selection sits on a match. The typed, step and replace methods refresh
 * before they read the list, then again after they have moved or edited. The bar functions spawn
 * entities: buttons carry a FindCommand with the target area, and the fields, hints and count
 * carry components that mark them. The bar and its replace row both start hidden.
 */
#include "tsr_editor_ui/find.hpp"

#include <algorithm>
#include <span>

#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_editor_ui::find {

namespace {

using tsr_blocks::Position;
using tsr_blocks::find::Match;
namespace tok = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;

constexpr std::string_view kDot = " \xC2\xB7 ";

// Escapes quotes, backslashes, line breaks and tabs so the result stays on one line; other bytes
// pass through, which keeps UTF-8 intact. The text a"b comes out as "a\"b".
std::string quote_escaped(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out + "\"";
}

// Puts the earlier position first and turns an empty selection into none, so callers can treat a
// collapsed selection as a bare caret.
Selection ordered(Selection s) {
  if (s && s->second < s->first) std::swap(s->first, s->second);
  if (s && s->first == s->second) s.reset();
  return s;
}

}  // namespace

std::string_view name(FindAction action) {
  switch (action) {
    case FindAction::Open: return "Open";
    case FindAction::OpenReplace: return "OpenReplace";
    case FindAction::Next: return "Next";
    case FindAction::Previous: return "Previous";
    case FindAction::Case: return "Case";
    case FindAction::Word: return "Word";
    case FindAction::Disclose: return "Disclose";
    case FindAction::Replace: return "Replace";
    case FindAction::ReplaceAll: return "ReplaceAll";
    case FindAction::Close: return "Close";
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, FindAction action) { return os << name(action); }

std::ostream& operator<<(std::ostream& os, const FindCommand& command) {
  return os << "FindCommand { area: Entity(" << command.area.index << "v" << command.area.generation
            << "), action: " << command.action << " }";
}

// Searches again only when the key differs, then places the caret or selection start in the sorted
// match list. Returns true when the list, the index or the on-match flag changed, and raises
// generation once for that.
bool FindState::refresh(const tsr_blocks::Editor& editor, Position caret, Selection selection) {
  MatchKey key{query, editor.revision(), match_case, whole_words};
  bool matches_changed = false;
  if (computed_for != key) {
    auto fresh = editor.find_all(query, tsr_blocks::find::Options{match_case, whole_words});
    // Without an earlier key the result counts as changed even if the list is equal, so a restored
    // state still reports its first search.
    matches_changed = fresh != matches || !computed_for;
    matches = std::move(fresh);
    computed_for = std::move(key);
  }
  selection = ordered(selection);
  const Position ref = selection ? selection->first : caret;
  // The binary search needs matches in order of their start. Off a match, current becomes the
  // index of the next one: with starts at 2 and 8 in one block and the caret at 5, it is 1. Past
  // the last match it equals matches.size(), so readers check the range first.
  const auto it = std::lower_bound(matches.begin(), matches.end(), ref,
                                   [](const Match& m, const Position& p) { return m.start() < p; });
  const auto i = static_cast<std::size_t>(it - matches.begin());
  bool changed = false;
  // A bare caret is on a match when it stands at its start; a selection must also end where the
  // match ends.
  if (i < matches.size() && matches[i].start() == ref && (!selection || matches[i].end() == selection->second)) {
    changed = matches_changed || current != i || !on_match;
    on_match = true;
    current = i;
  } else {
    changed = matches_changed || on_match || current != i;
    on_match = false;
    current = i;
  }
  if (changed) ++generation;
  return changed;
}

bool FindState::refresh_from(const tsr_blocks::Editor& editor) {
  return refresh(editor, editor.cursor(), editor.selection());
}

// Moves to the match that the search from position yields, or returns false and leaves the editor
// alone if there is none. It reads matches as they stand, so the caller must have refreshed first.
bool FindState::go(tsr_blocks::Editor& editor, Position position, bool backwards, bool select) {
  const auto i = tsr_blocks::find::step(std::span<const Match>(matches), position,
                                        backwards ? tsr_blocks::Direction::Backward : tsr_blocks::Direction::Forward);
  if (!i || *i >= matches.size()) return false;
  const Match m = matches[*i];
  // An undo group left open is closed before the caret jumps, so that edits at the match do not
  // join it.
  if (editor.undo_group_is_open()) editor.end_undo_group();
  editor.move_cursor(m.block, m.range.start, false);
  if (select) editor.move_cursor(m.block, m.range.end, true);
  // The caret has moved, so on_match and current must be worked out again.
  refresh_from(editor);
  return true;
}

// Starts from the start of the selection, not its end, so that a match already selected can be
// found again as the query grows.
bool FindState::typed(tsr_blocks::Editor& editor, bool select) {
  refresh_from(editor);
  const Selection sel = ordered(editor.selection());
  return go(editor, sel ? sel->first : editor.cursor(), false, select);
}

// Goes on from the far side of the selection: its end when moving forwards, its start when moving
// backwards. The selected match is thus not its own successor.
bool FindState::step(tsr_blocks::Editor& editor, bool backwards, bool select) {
  refresh_from(editor);
  const Selection sel = ordered(editor.selection());
  Position from = editor.cursor();
  // A bare caret at the start of a match is first moved on by one position when going forwards;
  // otherwise the search could return the match it is already on.
  if (sel)
    from = backwards ? sel->first : sel->second;
  else if (!backwards && on_match)
    from = editor.next_position(from.block, from.offset);
  return go(editor, from, backwards, select);
}

// Replaces when the caret or selection is on a match, then moves to the next one. Off a match it
// just steps to one and returns false, so a first call can select and a second replace.
bool FindState::replace(tsr_blocks::Editor& editor, bool select) {
  refresh_from(editor);
  if (on_match && current < matches.size()) {
    const Match m = matches[current];
    editor.replace_matches(std::span<const Match>(&m, 1), replacement);
    // The edit made the cached positions stale, and go() reads them without refreshing.
    refresh_from(editor);
    go(editor, editor.cursor(), false, select);
    return true;
  }
  step(editor, false, select);
  return false;
}

// Hands the editor the whole list in one call and returns the number it reports. The refresh
// afterwards searches again, since the replacement may itself contain the query.
std::size_t FindState::replace_all(tsr_blocks::Editor& editor) {
  refresh_from(editor);
  const std::vector<Match> all = matches;
  const std::size_t n = editor.replace_matches(all, replacement);
  refresh_from(editor);
  return n;
}

// The number is one-based: on the match with index 2 out of 7 this gives "3 of 7". Off a match
// only the total is given, and an empty query gives an empty string.
std::string FindState::count() const {
  if (query.empty()) return "";
  if (matches.empty()) return "No matches";
  if (on_match && current < matches.size())
    return std::to_string(current + 1) + " of " + std::to_string(matches.size());
  if (matches.size() == 1) return "1 match";
  return std::to_string(matches.size()) + " matches";
}

// Joins the parts with a middle dot, for example: find open · query "ab" · 1 of 3 · match case.
// The options and the replacement appear only while they are on.
std::string FindState::describe() const {
  std::string out = "find ";
  out += open ? "open" : "closed";
  out += kDot;
  out += "query " + quote_escaped(query);
  out += kDot;
  out += query.empty() ? std::string("no query") : count();
  if (match_case) out += std::string(kDot) + "match case";
  if (whole_words) out += std::string(kDot) + "whole words";
  if (replace_open) out += std::string(kDot) + "replace with " + quote_escaped(replacement);
  return out;
}

// Pairs each match in the block with its index in the whole list, so that a caller can compare it
// with current. It relies on matches being ordered by block and stops at the first one from
// another block.
std::vector<std::pair<std::size_t, Match>> FindState::in_block(std::size_t block) const {
  std::vector<std::pair<std::size_t, Match>> out;
  auto it = std::lower_bound(matches.begin(), matches.end(), block,
                             [](const Match& m, std::size_t b) { return m.block < b; });
  for (; it != matches.end() && it->block == block; ++it)
    out.emplace_back(static_cast<std::size_t>(it - matches.begin()), *it);
  return out;
}

// Consumes the state and drops what belonged to the earlier session. Clearing the key forces a new
// search, since a revision number could otherwise happen to equal the stored one.
FindState FindState::restored() && {
  FindState s = std::move(*this);
  s.computed_for.reset();
  s.seen_query = s.query;
  s.pending.clear();
  s.field_focused = false;
  s.focus_request.reset();
  ++s.generation;
  return s;
}

// --- The bar

ecs::Entity button(ecs::World& w, ecs::Entity parent, ecs::Entity area, FindAction action, std::string_view label,
                   bool outlined, float icon_size) {
  const auto style = outlined ? buttons::ButtonStyle::Outlined() : buttons::ButtonStyle::Icon(icon_size);
  const ecs::Entity b = buttons::spawn_message_button(w, parent, FindCommand{area, action}, label, style);
  // replace_state stays empty here; spawn_bar() fills it in for the two disclosure buttons.
  w.insert(b, FindButton{area, action, std::nullopt});
  return b;
}

ecs::Entity toggle(ecs::World& w, ecs::Entity parent, ecs::Entity area, FindAction action, std::string_view label,
                   std::string_view tooltip) {
  const ecs::Entity b =
      buttons::spawn_message_button(w, parent, FindCommand{area, action}, label, buttons::ButtonStyle::Plain());
  w.insert(b, FindButton{area, action, std::nullopt});
  w.insert(b, tsr_design::tooltip::Tooltip::new_(tooltip));
  // Resizes the node that the button helper made: 18 px high fits inside the 24 px frame of the
  // field.
  if (auto node = w.get_mut<ui::Node>(b)) {
    (*node)->height = ui::Val::px(18);
    (*node)->min_width = ui::Val::px(22);
    (*node)->padding = ui::UiRect::horizontal(ui::Val::px(4));
  }
  w.insert(b, ui::BorderRadius::px(4));
  return b;
}

// Builds the frame with its input and hint, and for the find field also the icon, count and
// toggles. It returns the input, not the frame.
ecs::Entity field(ecs::World& w, ecs::Entity parent, ecs::Entity area, bool replace, std::string_view placeholder) {
  ui::Node frame;
  frame.height = ui::Val::px(24);
  frame.min_width = ui::Val::px(60);
  frame.flex_grow = 1;
  frame.padding = {ui::Val::px(8), ui::Val::px(3), ui::Val::zero(), ui::Val::zero()};
  frame.column_gap = ui::Val::px(4);
  frame.align_items = ui::Align::Center;
  frame.border = ui::UiRect::all(ui::Val::px(1));
  frame.overflow = ui::Overflow::clip();
  const ecs::Entity f = w.spawn(frame, ui::BorderRadius::px(6), ui::Outline{ui::Val::px(2), ui::Val::px(1), ui::Color::none()},
                                tok::Bg{tok::Tok(4)}, tok::HoverBg{tok::Tok(6)}, tok::BorderTok{tok::Tok(11)},
                                tok::SelectedBorder{tok::Tok(28)}, tok::OutlineTok{tok::Tok(28)}, tok::Selected{false},
                                ecs::ChildOf{parent});
  if (!replace)
    if (auto icon = tsr_design::icons::Icon::from_name("search"))
      tsr_design::icons::spawn_icon(w, f, *icon, tok::Tok(16), 14);
  ui::Node input;
  input.flex_grow = 1;
  ui::TextFont font = tok::ty::body();
  const ecs::Entity in = w.spawn(input, ui::EditableText{}, ui::Text{""}, font, tok::Fg{tok::Tok(15)},
                                 ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap},
                                 FindField{area, replace}, ecs::ChildOf{f});
  // The input is a child of the frame, so the frame can be linked to it only once both exist.
  w.insert(f, FindFrame{in});
  ui::Node hint;
  // Out of the flow, the hint lies over the input without taking width from it, and it ignores
  // picking so clicks go through.
  hint.position_type = ui::PositionType::Absolute;
  // In the find field the icon ends at 8 + 14 = 22 px, so a left of 28 clears it.
  hint.left = ui::Val::px(replace ? 8 : 28);
  w.spawn(hint, ui::Text{std::string(placeholder)}, tok::ty::body(), tok::Fg{tok::Tok(16)},
          ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap}, ui::Pickable::ignore(), FindHint{in},
          ecs::ChildOf{f});
  if (!replace) {
    ui::Node count;
    count.padding = ui::UiRect::horizontal(ui::Val::px(4));
    count.flex_shrink = 0;
    w.spawn(count, ui::Text{""}, tok::ty::small(), tok::Fg{tok::Tok(16)},
            ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap}, ui::Pickable::ignore(), FindCount{area},
            ecs::ChildOf{f});
    toggle(w, f, area, FindAction::Case, "Aa", "Match Case");
    toggle(w, f, area, FindAction::Word, "W", "Whole Words");
  }
  return in;
}

ecs::Entity spawn_bar(ecs::World& w, ecs::Entity parent, ecs::Entity area) {
  ui::Node root;
  root.display = ui::Display::None;
  root.flex_direction = ui::FlexDirection::Column;
  root.border = ui::UiRect::bottom_(ui::Val::px(1));
  // A Tab scope of its own: Tab moves between the find and replace fields.
  const ecs::Entity bar =
      w.spawn(root, tok::Bg{tok::Tok(3)}, tok::BorderTok{tok::Tok(11)}, FindBar{area}, tsr_design::tab::TabScope{});
  // A default entity stands for no parent, and the bar then becomes a root.
  if (parent != ecs::Entity{}) w.insert(bar, ecs::ChildOf{parent});
  ui::Node row;
  row.height = ui::Val::px(32);
  row.padding = ui::UiRect::horizontal(ui::Val::px(8));
  row.column_gap = ui::Val::px(2);
  row.align_items = ui::Align::Center;
  const ecs::Entity first = w.spawn(row, ecs::ChildOf{bar});
  // Tooltips name the Linux keys: Ctrl for Command, Alt for Option.
  const ecs::Entity show = button(w, first, area, FindAction::Disclose, "icon:chev-right Show Replace|Ctrl+Alt+F", false, 20);
  // Both disclosure buttons send the same command; replace_state tells which state of the replace
  // row each belongs to.
  w.get_mut<FindButton>(show).value()->replace_state = false;
  const ecs::Entity hide = button(w, first, area, FindAction::Disclose, "icon:chev-down Hide Replace|Ctrl+Alt+F", false, 20);
  w.get_mut<FindButton>(hide).value()->replace_state = true;
  ui::Node spacer;
  spacer.width = ui::Val::px(4);
  spacer.flex_shrink = 0;
  w.spawn(spacer, ecs::ChildOf{first});
  field(w, first, area, false, "Find");
  w.spawn(spacer, ecs::ChildOf{first});
  button(w, first, area, FindAction::Previous, "icon:chev-up Previous Match|Ctrl+Shift+G", false, 24);
  button(w, first, area, FindAction::Next, "icon:chev-down Next Match|Ctrl+G", false, 24);
  button(w, first, area, FindAction::Close, "icon:close Close|esc", false, 24);
  ui::Node second = row;
  second.display = ui::Display::None;
  // The left padding lines the replace field up with the find field when one 20 px disclosure
  // button shows: 8 + 20 + 2 + 4 + 2 = 36.
  second.padding = {ui::Val::px(36), ui::Val::px(8), ui::Val::zero(), ui::Val::px(6)};
  second.column_gap = ui::Val::px(6);
  const ecs::Entity rrow = w.spawn(second, ReplaceRow{area}, ecs::ChildOf{bar});
  field(w, rrow, area, true, "Replace");
  button(w, rrow, area, FindAction::Replace, "Replace", true, 0);
  button(w, rrow, area, FindAction::ReplaceAll, "Replace All", true, 0);
  return bar;
}

std::optional<std::string> is_field(const ecs::World& w, ecs::Entity e) {
  const auto* f = w.get<FindField>(e);
  if (!f) return std::nullopt;
  return f->replace ? "find: replace" : "find";
}

}  // namespace tsr_editor_ui::find
