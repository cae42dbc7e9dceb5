// Find and replace in each view: the menu and shortcut requests, the bar's
// buttons and the keys of its fields become find actions run against the
// view's document; the bar's widgets follow the find state, the query is
// mirrored into the vim search, and outcomes go to the status line.
#include <algorithm>
#include <set>

#include "tessarine/editor/find.hpp"
#include "tessarine/editor/input.hpp"
#include "tessarine/editor/render.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/find.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/style.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine::editor::find {

namespace {

namespace doc = tsr_document_session::document;
namespace f = tsr_editor_ui::find;
using f::FindAction;

constexpr tsr_design::tokens::Tok kSecondaryText{16};
constexpr tsr_design::tokens::Tok kErrorText{34};

// The entities are copied into a vector first, so callers can insert components and spawn nodes
// inside their loops without disturbing a running query.
std::vector<ecs::Entity> views(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) out.push_back(e);
  return out;
}

// Bar widgets carry an area, not a view, so this is the link by which the functions below match a
// view to its own fields, buttons and counts.
std::optional<ecs::Entity> area_of(const ecs::World& world, ecs::Entity v) {
  const auto* of = world.get<ViewportOf>(v);
  return of ? std::optional(of->area) : std::nullopt;
}

std::optional<ecs::Entity> focused(const ecs::World& world) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  return focus ? focus->get() : std::nullopt;
}

// The view's find field of that kind (its text input).
std::optional<ecs::Entity> field_of(ecs::World& world, ecs::Entity area, bool replace) {
  // The first field with this area and kind wins; with none in the world the result is empty and
  // callers leave the focus as it is.
  for (auto [e, field] : world.query<ecs::Entity, const f::FindField>())
    if (field.area == area && field.replace == replace) return e;
  return std::nullopt;
}

// The find field of this view that has the input focus, if any.
std::optional<f::FieldKind> focused_field(ecs::World& world, ecs::Entity area) {
  const auto now = focused(world);
  // The focus resource can still name an entity that has been despawned, so liveness is checked
  // before its component is read. A field of another view's bar counts as no field here.
  if (!now || !world.is_alive(*now)) return std::nullopt;
  const auto* field = world.get<f::FindField>(*now);
  if (!field || field->area != area) return std::nullopt;
  return field->replace ? f::FieldKind::Replace : f::FieldKind::Find;
}

void set_status(ecs::World& world, ecs::Entity v, std::string text) {
  const auto* of = world.get<ViewDocument>(v);
  // A view with no live document, or a document without a Studio, has no session to report to, and
  // the text is dropped.
  if (!of || !world.is_alive(of->document)) return;
  if (auto studio = world.get_mut<state::Studio>(of->document))
    studio->get().session().set_status(std::move(text), false);
}

std::string no_matches(const f::FindState& state) {
  return "No matches for \u201c" + state.query + "\u201d";
}

void focus_field(ecs::World& world, ecs::Entity area, f::FieldKind kind, bool select) {
  const auto field = field_of(world, area, kind == f::FieldKind::Replace);
  if (!field) return;
  world.init_resource<ui::InputFocus>().set(*field);
  // Selecting sets the anchor to 0 and the cursor to the text's length, so for "cat" the selection
  // runs from 0 to 3 and the next typed key replaces it. Without select, the field's own cursor
  // stays where it was.
  if (select)
    if (auto text = world.get_mut<ui::EditableText>(*field)) {
      auto& t = text->get();
      t.anchor = 0;
      t.cursor = static_cast<std::uint32_t>(t.text.size());
    }
}

// Runs one action on the view's find state and document.
void run(ecs::World& world, ecs::Entity v, FindAction action) {
  // Nothing happens for a view whose document is absent or dead. Past these checks the function
  // holds references into both the document and the View, so the code below must not add or remove
  // components on either entity while it still uses them.
  const auto* of = world.get<ViewDocument>(v);
  if (!of || !world.is_alive(of->document)) return;
  auto document = world.get_mut<doc::EditorDocument>(of->document);
  if (!document) return;
  tsr_blocks::Editor& editor = document->get().editor;
  const auto* vim = world.get<tsr_editor_ui::EditorVim>(v);
  const bool vim_on = vim && vim->adapter.enabled();
  // A view without a viewport falls back to the null entity as its area, which focused_field then
  // compares with the fields' areas like any other value.
  const ecs::Entity area = area_of(world, v).value_or(ecs::Entity::null());
  View& view = world.get_mut<View>(v)->get();
  f::FindState& state = view.find;
  // Opening only records what is wanted: the focus itself moves later, when commands calls
  // land_focus and finds both focus_request and open set. A replace row that is already showing
  // stays showing on a plain Open, since replace_open is only ever raised here. The find field
  // gets the focus in both cases.
  const auto open = [&](bool replace) {
    state.open = true;
    if (replace) state.replace_open = true;
    ++state.generation;
    state.focus_request = f::FieldKind::Find;
    state.select_on_focus = true;
  };
  switch (action) {
    case FindAction::Open: open(false); return;
    case FindAction::OpenReplace: open(true); return;
    case FindAction::Next:
    case FindAction::Previous:
      // With nothing to search for, stepping opens the bar and asks for a query instead of
      // reporting that there are no matches.
      if (state.query.empty()) {
        open(false);
        return;
      }
      // A successful step asks the view to reveal the caret; a failed one leaves the scroll
      // position alone and puts a message in the status line.
      if (state.step(editor, action == FindAction::Previous, !vim_on)) {
        view.reveal_pending = true;
      } else {
        const std::string message = no_matches(state);
        set_status(world, v, message);
      }
      return;
    case FindAction::Case: state.match_case = !state.match_case; return;
    case FindAction::Word: state.whole_words = !state.whole_words; return;
    case FindAction::Disclose:
      // Showing the row moves the focus into the replace field, and folding it moves the focus
      // back to the find field, so the keys do not stay in a hidden input. The text is not
      // selected, so typing continues at the field's cursor.
      state.replace_open = !state.replace_open;
      state.focus_request = state.replace_open ? f::FieldKind::Replace : f::FieldKind::Find;
      state.select_on_focus = false;
      return;
    case FindAction::Replace:
      (void)state.replace(editor, !vim_on);
      view.reveal_pending = true;
      return;
    case FindAction::ReplaceAll: {
      // The count picks the wording: 0 reuses the message for a failed step, 1 gives the singular,
      // and 3 gives "Replaced 3 matches".
      const std::size_t n = state.replace_all(editor);
      view.reveal_pending = true;
      const std::string message = n == 0   ? no_matches(state)
                                  : n == 1 ? std::string("Replaced 1 match")
                                           : "Replaced " + std::to_string(n) + " matches";
      set_status(world, v, message);
      return;
    }
    case FindAction::Close: break;
  }
  // Close: the keyboard goes back to the text.
  state.open = false;
  ++state.generation;
  // A focus request still waiting from an earlier Open is withdrawn, otherwise it could land on
  // the field at the next opening with stale settings.
  state.focus_request.reset();
  // This has to be read before the focus is cleared. The text takes the keyboard if this view's
  // bar had it or if nobody has it; when some other widget holds the focus, such as a field of
  // another view, closing this bar leaves it there.
  const bool had_field = focused_field(world, area).has_value();
  if (had_field) world.init_resource<ui::InputFocus>().clear();
  if (had_field || !focused(world))
    if (auto studio = world.get_mut<state::Studio>(of->document))
      studio->get().session().editor_focus = true;
}

}  // namespace

// Gathers the one-shot requests of each view into its pending list, which commands empties. It
// should run before commands in a frame; otherwise the requests wait there until the next run.
void requests(ecs::World& world) {
  for (ecs::Entity v : views(world)) {
    auto request = world.get_mut<tsr_editor_ui::EditorRequest>(v);
    if (!request) continue;
    std::vector<FindAction> queued;
    // The request is copied and then reset, so one request leads to one set of actions. When
    // several flags are set together they queue as open, open with replace, then step.
    const tsr_editor_ui::EditorRequest r = request->read();
    if (r.find) queued.push_back(FindAction::Open);
    if (r.replace) queued.push_back(FindAction::OpenReplace);
    // The optional holds a direction: true means backwards, false means forwards, and an empty one
    // means no step was asked for.
    if (r.step) queued.push_back(*r.step ? FindAction::Previous : FindAction::Next);
    request->set_if_neq(tsr_editor_ui::EditorRequest{});
    // The vim "/" key opens the bar.
    if (auto vim = world.get_mut<tsr_editor_ui::EditorVim>(v);
        vim && vim->read().adapter.enabled() &&
        vim->get().adapter.take_search_request() != tsr_blocks_vim::SearchRequest::None)
      queued.push_back(FindAction::Open);
    if (!queued.empty()) {
      auto& pending = world.get_mut<View>(v)->get().find.pending;
      pending.insert(pending.end(), queued.begin(), queued.end());
    }
  }
}

// Turns this frame's requests, button messages and key presses into one ordered action list per
// view, runs it, and then settles which field has the focus.
void commands(ecs::World& world, ecs::Local<CommandState> state) {
  // Messages and presses are read once, before the loop, because reading goes through the cursors
  // kept in the command state. Read inside the loop, the first view would use them up and the
  // others would see nothing.
  std::vector<f::FindCommand> bar;
  if (auto* q = world.messages<f::FindCommand>())
    state->bar.read(*q, [&](const f::FindCommand& c) { bar.push_back(c); });
  const auto presses = tsr_design::keyboard::read_presses(world, state->keys);

  for (ecs::Entity v : views(world)) {
    const ecs::Entity area = area_of(world, v).value_or(ecs::Entity::null());
    // A single-block view takes no find input.
    if (world.get<View>(v)->one_block) {
      // What was queued is thrown away and not kept for later, and the continue also skips button
      // messages and keys for this view.
      auto& find = world.get_mut<View>(v)->get().find;
      find.pending.clear();
      find.focus_request.reset();
      find.field_focused = false;
      continue;
    }
    // A pending focus lands on its field once the bar is open.
    const auto land_focus = [&] {
      // A request made while the bar is closed is left in place. Both request fields are reset
      // before the focus moves, so a second call in the same frame does nothing unless a new
      // request came in between.
      auto& find = world.get_mut<View>(v)->get().find;
      if (!find.focus_request || !find.open) return;
      const auto kind = *find.focus_request;
      const bool select = find.select_on_focus;
      find.focus_request.reset();
      find.select_on_focus = false;
      focus_field(world, area, kind, select);
      world.get_mut<View>(v)->get().find.field_focused = true;
    };
    // This first call is for requests left from earlier, so that the key handling below already
    // sees the field as focused.
    land_focus();
    std::vector<FindAction> actions = std::move(world.get_mut<View>(v)->get().find.pending);
    // A moved-from vector has no guaranteed contents, so it is cleared explicitly; otherwise old
    // actions might run again.
    world.get_mut<View>(v)->get().find.pending.clear();
    bool button_sent = false;
    for (const auto& c : bar)
      if (c.area == area) {
        actions.push_back(c.action);
        // Close is left out because a closed bar must not pull the focus back into one of its
        // fields afterwards.
        if (c.action != FindAction::Close) button_sent = true;
      }
    // The field is looked up once for the whole batch of presses. Actions run after the batch, so
    // an Escape followed by Enter in one frame are both read against the same field.
    const auto field = focused_field(world, area);
    const auto* vim = world.get<tsr_editor_ui::EditorVim>(v);
    const bool vim_on = vim && vim->adapter.enabled();
    for (const auto& press : presses) {
      // An open bar without a focused field still takes Escape; its other keys are dropped by the
      // test after the Escape branch. A closed bar with no focused field ignores the presses
      // altogether.
      if (!field && !world.get<View>(v)->find.open) break;
      const auto code = press.event.key_code;
      const auto& m = press.modifiers;
      const bool primary = m.command() && !m.control();
      if (code == window::KeyCode::Escape) {
        actions.push_back(FindAction::Close);
        continue;
      }
      if (!field) continue;
      const bool enter = code == window::KeyCode::Enter || code == window::KeyCode::NumpadEnter;
      if (enter && *field == f::FieldKind::Replace) {
        // In the replace field Enter replaces and Shift+Enter steps backwards, whether or not vim
        // is on.
        actions.push_back(m.shift() ? FindAction::Previous : FindAction::Replace);
      } else if (enter) {
        if (m.shift()) {
          actions.push_back(FindAction::Previous);
        } else if (vim_on) {
          // With vim on, Enter confirms the search: if the caret is already on a match the bar
          // just closes, otherwise it steps to the next match first. on_match is the state before
          // this frame's actions, since none of them has run yet.
          if (!world.get<View>(v)->find.on_match) actions.push_back(FindAction::Next);
          actions.push_back(FindAction::Close);
        } else {
          actions.push_back(FindAction::Next);
        }
      } else if (primary && code == window::KeyCode::KeyF && !m.shift()) {
        // While a field has the focus, the open shortcut selects the query again, and adding Alt
        // folds or unfolds the replace row. With Shift held the press matches no branch here.
        actions.push_back(m.alt() ? FindAction::Disclose : FindAction::Open);
      } else if (primary && code == window::KeyCode::KeyG && !m.alt()) {
        actions.push_back(m.shift() ? FindAction::Previous : FindAction::Next);
      }
    }
    // The order is requests, then buttons, then keys, so a Close from a key is applied after an
    // Open requested in the same frame.
    for (FindAction action : actions) run(world, v, action);

    // A bar button took the focus: it goes back to the field that had it.
    auto& find = world.get_mut<View>(v)->get().find;
    // This runs after the actions, so an action that asked for a field itself keeps its choice.
    // The last field is used only while the replace row shows: if it was the replace field and the
    // row is now folded, the find field gets the focus, as a hidden input could not show it.
    if (button_sent && !find.focus_request && find.open && !focused_field(world, area)) {
      find.focus_request = find.replace_open && find.last_field ? *find.last_field : f::FieldKind::Find;
      find.select_on_focus = false;
    }
    // Opening the bar puts the keys in its field at once, so typing that
    // follows reaches the field and not the text.
    land_focus();
    auto& kept = world.get_mut<View>(v)->get().find;
    const auto now = focused_field(world, area);
    // The old value is kept when no field has the focus, which is what lets the button case above
    // know where the focus was before the click.
    if (now) kept.last_field = now;
    kept.field_focused = now.has_value();
  }
}

void sync(ecs::World& world) {
  const auto* active = world.get_resource<host::ActiveEditor>();
  // Without an active editor this is the null entity, which equals no view from the query, so
  // every view takes the path of an inactive one below.
  const ecs::Entity active_view = active && active->view ? *active->view : ecs::Entity::null();
  for (ecs::Entity v : views(world)) {
    const auto* of = world.get<ViewDocument>(v);
    if (!of || !world.is_alive(of->document)) continue;
    auto document = world.get_mut<doc::EditorDocument>(of->document);
    if (!document) continue;
    const ecs::Entity area = area_of(world, v).value_or(ecs::Entity::null());
    const auto field = focused_field(world, area);
    // 1. The fields' texts.
    std::string query = world.get<View>(v)->find.query;
    std::string replacement = world.get<View>(v)->find.replacement;
    for (auto [e, ff, text] : world.query<ecs::Entity, const f::FindField, const ui::EditableText>()) {
      (void)e;
      if (ff.area != area) continue;
      (ff.replace ? replacement : query) = text.text;
    }
    const auto* vim = world.get<tsr_editor_ui::EditorVim>(v);
    const bool vim_on = vim && vim->adapter.enabled();
    {
      View& view = world.get_mut<View>(v)->get();
      f::FindState& state = view.find;
      state.query = query;
      state.replacement = replacement;
      // The new query is marked as seen even when the search does not run. A text that changed
      // while the field was unfocused or the bar closed therefore does not make the caret jump
      // later, when the field gets the focus.
      if (state.query != state.seen_query) {
        state.seen_query = state.query;
        if (field && state.open && !state.query.empty() && v == active_view)
          if (state.typed(document->get().editor, !vim_on)) view.reveal_pending = true;
      }
    }
    // 2. Matches against the document, from this view's own caret.
    {
      const tsr_blocks::Editor& editor = document->read().editor;
      View& view = world.get_mut<View>(v)->get();
      // The document's own caret belongs to the active view. Other views resolve their saved
      // bookmark against the document as it is now, and one without a bookmark falls back to the
      // document's caret. The range is given as anchor first, then caret.
      if (v == active_view) {
        const auto c = editor.cursor();
        (void)view.find.refresh(editor, editor.clamp_position(c.block, c.offset), editor.selection());
      } else if (const auto* selection = world.get<host::EditorSelection>(v);
                 selection && selection->bookmark) {
        const auto [caret, anchor] = selection->bookmark->resolve(editor);
        f::Selection range;
        if (anchor) range = std::pair{*anchor, caret};
        (void)view.find.refresh(editor, caret, range);
      } else {
        (void)view.find.refresh(editor, editor.cursor(), editor.selection());
      }
    }
    // 3. The vim search follows the bar.
    if (auto vim_mut = world.get_mut<tsr_editor_ui::EditorVim>(v)) {
      // The adapter is updated whether or not vim is enabled, and an empty query clears its stored
      // search.
      const auto& state = world.get<View>(v)->find;
      if (state.query.empty())
        vim_mut->get().adapter.set_stored_search(std::nullopt);
      else
        vim_mut->get().adapter.set_stored_search(
            tsr_blocks_vim::StoredSearch{state.query, state.match_case, state.whole_words});
    }
    // 4. Widgets, each written only when it changes.
    const f::FindState state = world.get<View>(v)->find;
    const auto display = [&](ecs::Entity e, bool shown) {
      const auto want = shown ? ui::Display::Flex : ui::Display::None;
      if (auto node = world.get_mut<ui::Node>(e); node && node->read().display != want)
        node->get().display = want;
    };
    for (auto [e, bar] : world.query<ecs::Entity, const f::FindBar>())
      if (bar.area == area) display(e, state.open);
    for (auto [e, row] : world.query<ecs::Entity, const f::ReplaceRow>())
      if (row.area == area) display(e, state.replace_open);
    // The entities are listed before the loop that writes them, since inserting a component can
    // move storage that a query is still walking. Buttons, frames and hints are listed first for
    // the same reason.
    std::vector<ecs::Entity> counts;
    for (auto [e, c] : world.query<ecs::Entity, const f::FindCount>())
      if (c.area == area) counts.push_back(e);
    for (ecs::Entity e : counts) {
      const std::string text = state.count();
      if (auto t = world.get_mut<ui::Text>(e); t && t->read().text != text) t->get().text = text;
      // The error colour needs a query with no matches; an empty query also has none but keeps the
      // secondary colour.
      const tsr_design::tokens::Fg fg{!state.query.empty() && state.matches.empty() ? kErrorText
                                                                                     : kSecondaryText};
      if (const auto* now = world.get<tsr_design::tokens::Fg>(e); !now || !(*now == fg))
        world.insert(e, fg);
    }
    std::vector<std::pair<ecs::Entity, f::FindButton>> buttons;
    for (auto [e, b] : world.query<ecs::Entity, const f::FindButton>())
      if (b.area == area) buttons.emplace_back(e, b);
    for (const auto& [e, b] : buttons) {
      if (b.action == FindAction::Case || b.action == FindAction::Word) {
        const tsr_design::tokens::Selected selected{b.action == FindAction::Case ? state.match_case
                                                                                 : state.whole_words};
        if (const auto* now = world.get<tsr_design::tokens::Selected>(e); !now || !(*now == selected))
          world.insert(e, selected);
      }
      if (b.action == FindAction::Next || b.action == FindAction::Previous ||
          b.action == FindAction::Replace || b.action == FindAction::ReplaceAll) {
        // These four need a match to act on. The keys do not look at this flag, so Enter on a
        // query without matches still reaches run and gives the status message.
        const tsr_design::tokens::Disabled disabled{state.matches.empty()};
        if (const auto* now = world.get<tsr_design::tokens::Disabled>(e); !now || !(*now == disabled))
          world.insert(e, disabled);
      }
      // A button with a replace_state shows only while the row is in that state, so two buttons
      // with opposite values take turns. A button without one is left as it is.
      if (b.replace_state) display(e, *b.replace_state == state.replace_open);
    }
    std::vector<std::pair<ecs::Entity, ecs::Entity>> frames;
    for (auto [e, frame] : world.query<ecs::Entity, const f::FindFrame>()) frames.emplace_back(e, frame.field);
    const auto now_focused = focused(world);
    for (const auto& [e, input] : frames) {
      const auto* ff = world.get<f::FindField>(input);
      // A frame names only its input, so the input's field component tells which view the frame
      // belongs to.
      if (!ff || ff->area != area) continue;
      const tsr_design::tokens::Selected selected{now_focused == input};
      if (const auto* now = world.get<tsr_design::tokens::Selected>(e); !now || !(*now == selected))
        world.insert(e, selected);
    }
    std::vector<std::pair<ecs::Entity, ecs::Entity>> hints;
    for (auto [e, hint] : world.query<ecs::Entity, const f::FindHint>()) hints.emplace_back(e, hint.field);
    for (const auto& [e, input] : hints) {
      const auto* ff = world.get<f::FindField>(input);
      const auto* text = world.get<ui::EditableText>(input);
      if (!ff || ff->area != area || !text) continue;
      // The hint shows while its field is empty and hides at the first character.
      display(e, text->text.empty());
    }
  }
}

std::optional<std::string> describe(const ecs::World& world) {
  const auto* active = world.get_resource<host::ActiveEditor>();
  if (!active || !active->view) return std::nullopt;
  const auto* view = world.get<View>(*active->view);
  if (!view) return std::nullopt;
  return view->find.describe();
}

}  // namespace tessarine::editor::find

namespace tessarine::editor::find {

namespace {

// Match quads share the view's decoration map under an owner of their own
// (no entity: the caret and selection are kept under the view's root) and
// keys of their own.
constexpr ecs::Entity kMatchOwner = ecs::Entity::null();
// Keys for matches start at 2^48, and each match has 64 of them from there.
constexpr std::uint64_t kMatchKeys = std::uint64_t{1} << 48;

}  // namespace

void draw_matches(ecs::World& world) {
  const auto* style = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  if (!style) return;
  bool moved = false;
  for (ecs::Entity v : views(world)) {
    const auto* of = world.get<ViewDocument>(v);
    const auto* document = of && world.is_alive(of->document) ? world.get<doc::EditorDocument>(of->document) : nullptr;
    auto view_mut = world.get_mut<View>(v);
    if (!document || !view_mut) continue;
    // Only the quad map changes here, and that should not make the View count as changed for other
    // systems on each frame.
    View& view = view_mut->bypass_change_detection();
    const auto root = render::laid_out_rect(world, view.root);
    // If the bar is closed, the query is empty or the root has no layout yet, this set stays
    // empty, and the prune after the loop then removes the view's match quads.
    std::set<std::uint64_t> used;
    if (root && view.find.open && !view.find.query.empty()) {
      const auto& blocks = document->editor.blocks();
      for (std::size_t i = 0; i < view.find.matches.size(); ++i) {
        const auto& match = view.find.matches[i];
        // Matches come from the last refresh, so a block index may be past the end by now; blocks
        // without a row have nothing to draw on.
        if (match.block >= blocks.size()) continue;
        const auto found = view.rows.find(blocks[match.block].id);
        if (found == view.rows.end()) continue;
        const auto* row = world.get<tsr_editor_ui::render::Row>(found->second);
        const auto* info = row ? world.get<ui::TextLayoutInfo>(row->text) : nullptr;
        const auto text = row ? render::laid_out_rect(world, row->text) : std::nullopt;
        // If the layout was made from other text than the row's block holds, the match range would
        // select the wrong glyphs, so the match waits until the two agree.
        if (!info || !info->layout || !text || info->text != row->block.text) continue;
        const bool current = view.find.on_match && i == view.find.current;
        std::uint64_t part = 0;
        for (const render::Rect& r : render::range_rects(*info, text->min, match.range.start, match.range.end)) {
          // A match wrapped over lines gives several rectangles. The third one of match 2 gets the
          // offset 2 * 64 + 2 = 130; the cap at 63 keeps a long match out of the keys of the next.
          const std::uint64_t key = kMatchKeys + i * 64 + std::min<std::uint64_t>(part++, 63);
          // Quads are children of the view's root, so positions are made relative to it: with the
          // root at x 100, a rectangle starting at 130 is placed at 30.
          const render::Rect local{r.x0 - root->min.x, r.y0 - root->min.y, r.x1 - root->min.x, r.y1 - root->min.y};
          const bool existed = view.quads.contains({kMatchOwner, key});
          const ecs::Entity q = render::quad(world, view.quads, kMatchOwner, key, local,
                                             current ? style->match_current : style->match, 2);
          if (world.parent(q) != view.root) world.set_parent(q, view.root);
          if (!world.has<ui::ZIndex>(q)) world.insert(q, ui::ZIndex{9});
          moved = moved || !existed;
          used.insert(key);
        }
      }
    }
    if (render::prune_quads(world, view.quads, kMatchOwner, kMatchKeys, used)) moved = true;
  }
  // One redraw request covers all views, sent when a quad was made or removed.
  if (moved) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::editor::find
