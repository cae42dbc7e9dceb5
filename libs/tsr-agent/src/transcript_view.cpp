// The transcript's node trees: welcome content, messages, step groups and
// the live block. Rebuilt from scratch by the panel; clicks only send
// agent actions or toggle `Expanded`.
#include <array>

#include "tsr_agent/composer.hpp"
#include "tsr_agent/transcript.hpp"
#include "panel_nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_agent::transcript {

namespace {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
namespace buttons = tsr_design::form::controls::buttons;
namespace ty = tsr_design::tokens::ty;
using tokens::Tok;
using tsr_design::nodes::node;
using tsr_design::nodes::Wrap;

// Views of string literals, which last as long as the program, so click handlers and callers of
// suggestions() may hold on to them.
constexpr std::array<std::string_view, 3> kSuggestions{
    "Tidy the layout of this slide", "Make the titles consistent across the deck", "Draw an illustration for this slide"};

constexpr auto icon = &detail::panel_icon;

ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, std::uint8_t token,
                 Wrap wrap = Wrap::Yes, ui::Node n = {}) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), Tok(token), wrap, std::move(n));
}

ecs::Entity column(ecs::World& world, ecs::Entity parent, float gap) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.row_gap = ui::Val::px(gap);
  // Without this a column could be squeezed below the height of its content when the panel is
  // short.
  n.flex_shrink = 0;
  return node(world, parent, n);
}

// A suggestion replaces the prompt's text and focuses it; nothing is sent.
void suggest(ecs::World& world, std::string_view suggestion) {
  // The query only notes the entity; the edit comes after the loop. With several prompts the last
  // one visited wins, and with none the click does nothing.
  std::optional<ecs::Entity> found;
  for (const auto& [e, prompt] : world.query<ecs::Entity, const composer::Prompt>()) {
    (void)prompt;
    found = e;
  }
  if (!found) return;
  if (auto edit = world.get_mut<ui::EditableText>(*found)) {
    edit->get().text = std::string(suggestion);
    // Cursor and anchor meet at the end, so nothing is selected and typing continues the text. The
    // position counts bytes: "Tidy the layout of this slide" puts it at 29.
    edit->get().cursor = edit->get().anchor = static_cast<std::uint32_t>(suggestion.size());
    world.init_resource<ui::InputFocus>().set(*found);
  }
}

void welcome(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.row_gap = ui::Val::px(10);
  // The two auto margins share the spare space on their axis, which centres the welcome block.
  n.margin = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::auto_(), ui::Val::auto_()};
  n.flex_shrink = 0;
  const ecs::Entity c = node(world, parent, n);
  (void)icon(world, c, "sparkle", 23, 20);
  (void)text(world, c, "What should change?", ty::title(), 14);
  (void)text(world, c, "Ask about this deck, edit your slides, or generate artwork.", ty::body(), 15);
  ui::Node list;
  list.flex_direction = ui::FlexDirection::Column;
  // The negative margin cancels the 8 px padding of the rows, so their content lines up with the
  // headings above while the hover background reaches 8 px further out on both sides.
  list.margin = ui::UiRect::horizontal(ui::Val::px(-8));
  const ecs::Entity l = node(world, c, list);
  for (std::string_view s : kSuggestions) {
    ui::Node row;
    row.min_height = ui::Val::px(28);
    row.padding = ui::UiRect::horizontal(ui::Val::px(8));
    row.column_gap = ui::Val::px(8);
    row.align_items = ui::Align::Center;
    const ecs::Entity r = node(world, l, row);
    world.insert(r, ui::BorderRadius::px(6));
    world.insert(r, tokens::Bg{Tok(63)});
    world.insert(r, tokens::HoverBg{Tok(6)});
    world.insert(r, tokens::PressedBg{Tok(7)});
    (void)icon(world, r, "chev-right", 15, 12);
    (void)text(world, r, std::string(s), ty::body(), 15);
    world.observe(r, [s](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
      // Ends the click here, so that no ancestor of the row handles it as well.
      t.propagate(false);
      suggest(w, s);
    });
  }
}

// The clickable line above a group of steps. It needs at least one row, which items guarantees for
// a Steps item, because the first row's id stands for the whole group.
void group_header(ecs::World& world, ecs::Entity parent, std::span<const Row> rows, bool open) {
  ui::Node n;
  n.height = ui::Val::px(26);
  n.column_gap = ui::Val::px(7);
  n.padding = ui::UiRect::horizontal(ui::Val::px(6));
  n.margin = ui::UiRect::horizontal(ui::Val::px(-6));
  n.align_items = ui::Align::Center;
  n.flex_shrink = 0;
  const ecs::Entity h = node(world, parent, n);
  world.insert(h, ui::BorderRadius::px(6));
  world.insert(h, tokens::Bg{Tok(63)});
  world.insert(h, tokens::HoverBg{Tok(6)});
  world.insert(h, tsr_design::tooltip::Tooltip::new_(open ? "Hide steps" : "Show steps"));
  (void)icon(world, h, "list", 15, 14);
  ui::Node grow;
  // Growing, together with a minimum width of zero, lets the one-line summary fill the spare width
  // or shrink below its text, which keeps the arrow at the far end and inside the header.
  grow.flex_grow = 1;
  grow.min_width = ui::Val::zero();
  (void)text(world, h, activity_summary(rows), ty::body(), 14, Wrap::No, grow);
  (void)icon(world, h, open ? "chev-down" : "chev-right", 15, 12);
  // The id is copied because the handler outlives the span. It has to be the same id that
  // transcript looks up in Expanded; otherwise a click would open nothing.
  const std::uint64_t key = rows.front().id;
  world.observe(h, [key](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    // Only the stored state changes here; the steps appear or vanish when the tree is next built
    // from it.
    w.init_resource<Expanded>().toggle(key);
  });
}

// A message row that shows its actions while hovered.
ecs::Entity hover_column(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity c = column(world, parent, 0);
  world.insert(c, ui::Pickable{true, true});
  return c;
}

// The fixed height holds the space while the buttons inside are hidden, so the messages below do
// not jump when the pointer reveals them.
ecs::Entity action_row(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.height = ui::Val::px(22);
  n.margin = ui::UiRect{ui::Val::px(-4), ui::Val::zero(), ui::Val::px(2), ui::Val::zero()};
  n.flex_shrink = 0;
  return node(world, parent, n);
}

}  // namespace

std::span<const std::string_view> suggestions() { return kSuggestions; }

// Adds the copy button and, if deletable, the delete button. The parent must be a direct child of
// the message's own node, since the pointer is watched one level above the parent.
void message_actions(ecs::World& world, ecs::Entity parent, std::uint64_t id, bool deletable) {
  ui::Node n;
  n.column_gap = ui::Val::px(2);
  // Starts hidden; the RevealOnHover component inserted below ties its display to the watched
  // node.
  n.display = ui::Display::None;
  const ecs::Entity row = node(world, parent, n);
  // Shown while the pointer is over the message the row belongs to.
  ecs::Entity watched = parent;
  // Callers pass an inner row, so its parent is the whole message: the hover column for replies,
  // the outer column for human messages. A parent with no ChildOf is watched itself.
  if (const auto* up = world.get<ecs::ChildOf>(parent)) watched = up->parent;
  world.insert(row, tsr_design::tooltip::RevealOnHover{watched});
  (void)buttons::spawn_message_button(world, row, Action{Action::CopyMessage{id}}, "icon:copy Copy message",
                                      spec::ButtonStyle::Icon(22));
  if (deletable)
    (void)buttons::spawn_message_button(world, row, Action{Action::DeleteMessage{id}}, "icon:trash Delete message",
                                        spec::ButtonStyle::Icon(22));
}

// Draws a right-aligned bubble with its buttons to the left of it. The id matters only when
// actions is true, as it goes nowhere but into the copy and delete actions.
void human_message(ecs::World& world, ecs::Entity parent, std::string_view content, const std::optional<Action>& edit,
                   std::uint64_t id, bool actions, bool deletable, std::string_view detail) {
  const ecs::Entity outer = column(world, parent, 4);
  world.insert(outer, ui::Pickable{true, true});
  ui::Node n;
  n.width = ui::Val::percent(100);
  n.align_items = ui::Align::Center;
  // Pushes the children to the right edge; they are added in the order actions, edit button,
  // bubble, so the bubble ends up outermost.
  n.justify_content = ui::Align::FlexEnd;
  n.column_gap = ui::Val::px(4);
  const ecs::Entity row = node(world, outer, n);
  if (actions) message_actions(world, row, id, deletable);
  if (edit) (void)buttons::spawn_message_button(world, row, *edit, "Edit", spec::ButtonStyle::Plain());
  ui::Node b;
  // The cap leaves at least 14 percent of the row's width, so even a long message stays visibly
  // set in from the left.
  b.max_width = ui::Val::percent(86);
  b.padding = ui::UiRect{ui::Val::px(12), ui::Val::px(12), ui::Val::px(7), ui::Val::px(7)};
  const ecs::Entity bubble = node(world, row, b);
  world.insert(bubble, ui::BorderRadius{ui::Val::px(14), ui::Val::px(14), ui::Val::px(4), ui::Val::px(14)});
  world.insert(bubble, tokens::Bg{Tok(5)});
  (void)text(world, bubble, std::string(content), ty::body(), 14);
  // Without a detail the outer column holds just the bubble row, and no empty attachment line
  // takes up space.
  if (detail.empty()) return;
  ui::Node d;
  d.max_width = ui::Val::percent(86);
  d.column_gap = ui::Val::px(4);
  d.align_self = ui::Align::FlexEnd;
  const ecs::Entity sent = node(world, outer, d);
  world.insert(sent, tsr_design::tooltip::Tooltip::new_("Sent with this message"));
  (void)icon(world, sent, "paperclip", 15, 12);
  (void)text(world, sent, std::string(detail), ty::small(), 15);
}

// Lists a group's rows in order. Tool rows become single lines with a check mark, their text in a
// different colour token for edits; messages and errors that fell between tool calls become
// wrapped paragraphs.
void steps(ecs::World& world, ecs::Entity parent, std::span<const Row> rows) {
  const ecs::Entity list = column(world, parent, 0);
  for (const Row& r : rows) {
    if (r.label == kTool) {
      ui::Node n;
      n.min_height = ui::Val::px(22);
      n.align_items = ui::Align::Center;
      n.column_gap = ui::Val::px(7);
      const ecs::Entity line = node(world, list, n);
      (void)icon(world, line, "check", 15, 12);
      (void)text(world, line, r.text, ty::small(), r.edit ? 14 : 15, Wrap::No);
      if (!r.detail.empty()) (void)text(world, line, r.detail, ty::small(), 15, Wrap::No);
      continue;
    }
    ui::Node n;
    n.margin = ui::UiRect::vertical(ui::Val::px(2));
    (void)text(world, list, r.text, ty::small(), r.label == kError ? 34 : 15, Wrap::Yes, n);
  }
}

// Builds the whole transcript under parent. A value in working means a run is in progress, and its
// text labels the live line; streamed is shown only in that case. Finished items come first, then
// the live line, the current steps and the partial reply.
void transcript(ecs::World& world, ecs::Entity parent, std::span<const Row> rows,
                const std::optional<std::string>& working, std::string_view streamed, const Expanded& expanded) {
  // A run that has produced no rows yet skips the welcome content and goes on to the live line.
  if (rows.empty() && !working) {
    welcome(world, parent);
    return;
  }
  std::vector<Item> all = items(rows);
  std::optional<std::span<const Row>> live_steps;
  // During a run, a Steps item at the very end is the activity under way. With rows you, tool,
  // tool it is taken off the list and drawn open below the live line, with no header. If a message
  // follows the tools, the group stays in the list and folds as usual.
  if (working && !all.empty())
    if (const auto* s = std::get_if<Item::Steps>(&all.back().value)) {
      // The span is copied out before pop_back, which destroys the item that s points to. The rows
      // themselves belong to the caller and stay.
      live_steps = s->rows;
      all.pop_back();
    }
  // Holds for the whole list: while a run is in progress no message offers deletion.
  const bool deletable = !working;
  for (const Item& item : all) {
    if (const auto* s = std::get_if<Item::Steps>(&item.value)) {
      // Groups are closed unless their first row's id is in Expanded, and a closed group builds
      // only its header.
      const bool open = expanded.contains(s->rows.front().id);
      const ecs::Entity g = column(world, parent, 0);
      group_header(world, g, s->rows, open);
      if (open) steps(world, g, s->rows);
      continue;
    }
    const Row& r = *std::get<Item::Message>(item.value).row;
    // The labels are tested before the text, so a message from the user that happens to equal
    // kStopped still gets its bubble.
    if (r.label == kYou) {
      human_message(world, parent, r.text, std::nullopt, r.id, true, deletable, r.detail);
    } else if (r.label == kError) {
      const ecs::Entity c = hover_column(world, parent);
      ui::Node line;
      line.padding = ui::UiRect::left_(ui::Val::px(20));
      const ecs::Entity l = node(world, c, line);
      const ecs::Entity mark = icon(world, l, "alert", 34, 14);
      // Absolute positioning takes the icon out of the flow and into the 20 px of left padding, so
      // all lines of a wrapped error start at the same edge.
      if (auto n = world.get_mut<ui::Node>(mark)) {
        n->get().position_type = ui::PositionType::Absolute;
        n->get().left = ui::Val::zero();
        n->get().top = ui::Val::px(2);
      }
      (void)text(world, l, r.text, ty::body(), 34);
      // Errors can be copied but offer no delete button, whether or not a run is in progress.
      message_actions(world, action_row(world, c), r.id, false);
    } else if (r.text == kStopped) {
      (void)text(world, parent, std::string(kStopped), ty::small(), 15);
    } else {
      const ecs::Entity c = hover_column(world, parent);
      (void)text(world, c, r.text, ty::body(), 14);
      message_actions(world, action_row(world, c), r.id, deletable);
    }
  }
  if (!working) return;
  ui::Node n;
  n.height = ui::Val::px(26);
  n.column_gap = ui::Val::px(8);
  n.align_items = ui::Align::Center;
  n.flex_shrink = 0;
  const ecs::Entity live = node(world, parent, n);
  ui::Node box;
  // The box has the same 16 px as the icon, so a transform on the box acts about the icon's own
  // centre.
  box.width = ui::Val::px(16);
  box.height = ui::Val::px(16);
  const ecs::Entity spark = node(world, live, box);
  world.insert(spark, Spark{});
  world.insert(spark, ui::UiTransform{});
  (void)icon(world, spark, "sparkle", 23, 16);
  (void)text(world, live, *working, ty::strong(), 14, Wrap::No);
  // Created empty and tagged Elapsed so that it can be found and filled later. Tabular figures
  // share one width, which keeps the line steady as digits change.
  world.insert(text(world, live, "", tsr_design::tokens::tabular(ty::small()), 15, Wrap::No), Elapsed{});
  // Drawn without a group header, so these steps stay visible whatever Expanded holds.
  if (live_steps) steps(world, parent, *live_steps);
  if (!streamed.empty()) (void)text(world, parent, std::string(streamed), ty::body(), 14);
}

// Returns the author label and its colour token. Agent and error messages share the same label and
// differ only in the token, 23 against 34.
std::pair<std::string, std::uint8_t> shared_author(const tsr_sync::chat::Message& m) {
  using tsr_sync::chat::AuthorKind;
  switch (m.author.kind) {
    case AuthorKind::Human: return {m.author.name, 15};
    case AuthorKind::Agent: return {m.author.name + "\u2019s agent", 23};
    case AuthorKind::Tool: return {m.author.name + "\u2019s agent \u00b7 Tool", 15};
    case AuthorKind::Error: return {m.author.name + "\u2019s agent", 34};
    // Leaves the switch for the return below, which names no person and also covers a kind outside
    // the listed ones.
    case AuthorKind::System: break;
  }
  return {"Shared chat", 15};
}

// Draws one message of the shared chat. The viewer's own messages look like those in the private
// transcript; the others get a header with author and colour dot, followed by the text and any
// detail.
void shared_message(ecs::World& world, ecs::Entity parent, const tsr_sync::chat::Message& m,
                    const std::optional<std::pair<common::Uuid, std::string>>& viewer,
                    std::span<const Participant> participants, const std::optional<tsr_sync::chat::ChatScope>& edit) {
  using tsr_sync::chat::AuthorKind;
  const bool human = m.author.kind == AuthorKind::Human;
  // The match is by user id, not name. Agent messages carry an author user too, so the check for
  // human keeps them out of the viewer's own bubbles.
  if (human && viewer && viewer->first == m.author.user) {
    std::optional<Action> action;
    // The edit button appears only when the caller supplies a scope, which travels with the
    // message id in the action.
    if (edit) action = Action{Action::EditChatMessage{*edit, m.id}};
    // No copy or delete actions are asked for, so the id of 0 is never used.
    human_message(world, parent, m.text, action, 0, false, false, "");
    return;
  }
  const ecs::Entity c = column(world, parent, 2);
  // Only messages by other people can reach this with human set, as the viewer's own have already
  // returned.
  if (human && viewer && tsr_sync::chat::mentions(m.text, viewer->second)) {
    // Set apart: the viewer is asked something.
    if (auto n = world.get_mut<ui::Node>(c)) {
      n->get().padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(6), ui::Val::px(6)};
      // Cancels the 8 px side padding, so the text keeps the same left edge as unmarked messages
      // while the background extends past it.
      n->get().margin = ui::UiRect::horizontal(ui::Val::px(-8));
    }
    world.insert(c, ui::BorderRadius::px(6));
    world.insert(c, tokens::Bg{Tok(6)});
  }
  ui::Node h;
  h.column_gap = ui::Val::px(5);
  h.align_items = ui::Align::Center;
  const ecs::Entity header = node(world, c, h);
  for (const Participant& p : participants) {
    // The first participant with the author's id supplies the colour, and the loop ends there. An
    // author missing from the list gets a header without a dot.
    if (p.user != m.author.user) continue;
    ui::Node dot;
    dot.width = ui::Val::px(6);
    dot.height = ui::Val::px(6);
    dot.flex_shrink = 0;
    const ecs::Entity d = node(world, header, dot);
    // Half of the 6 px side, which turns the square into a circle.
    world.insert(d, ui::BorderRadius::px(3));
    world.insert(d, tokens::Bg{Tok::participant(p.colour)});
    break;
  }
  const auto [label, token] = shared_author(m);
  (void)text(world, header, label, ty::small(), token, Wrap::No);
  (void)text(world, c, m.text, ty::body(), m.author.kind == AuthorKind::Error ? 34 : 14);
  if (!m.detail.empty()) (void)text(world, c, m.detail, ty::small(), 15);
}

}  // namespace tsr_agent::transcript
