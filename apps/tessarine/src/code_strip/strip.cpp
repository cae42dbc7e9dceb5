// The code step strip: its value computed from the document (cached by the
// document's revisions), its geometry and texts, its nodes and the knob
// drags.
#include "tessarine/code_strip.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tessarine/code_steps.hpp"
#include "tessarine/preview/playback.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/textdiff.hpp"
#include "tsr_model/walkthrough/read.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::code_strip {

namespace tokens = tsr_design::tokens;
namespace wt = tsr_model::walkthrough;
using tokens::Tok;
using tsr_app_commands::command::Command;
using tsr_app_commands::walkthrough::CodeCommand;
using tsr_design::popover::MenuItem;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using Kind = CodeCommand::Kind;

namespace {

// The tracks, bars and knob drags are all measured in this pitch, so it must change together with
// the chip width in chip() and the column gap in spawn().
constexpr float kPitch = 48;   // chip width 42 and the gap of 6
// Shared by the label column and the right spacer, which have to stay equally wide for the chips
// to sit in the middle.
constexpr float kLabels = 132;  // text units of the label column

std::string state_word(std::size_t state) {
  return state == 0 ? std::string("before step 1") : "step " + std::to_string(state);
}

// A step's title: the first line of its notes, else "Step {k}".
std::string step_title(const wt::CodeStep& step) {
  // Notes without a line break are taken whole, because find then returns npos and substr runs to
  // the end.
  const std::string_view notes = step.notes;
  const std::string first(tsr_model::textdiff::trim(notes.substr(0, notes.find('\n'))));
  // Only the first line decides: if it is blank the step's own title is used, even when later
  // lines hold text.
  return first.empty() ? step.title() : first;
}

// The strip does not edit the document itself; its clicks and drops leave here as command
// messages.
void send(ecs::World& world, CodeCommand command) { (void)world.write_message(Command::Walkthrough(command)); }

ecs::Entity child(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn();
  world.set_parent(e, parent);
  world.insert(e, std::move(node));
  return e;
}

// Ignored by picking, so that clicks and hovers on the letters reach the chip or button beneath.
// Wrapping is off to keep each text on one line of its fixed-size parent.
void text(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok colour) {
  const ecs::Entity e = child(world, parent, ui::Node{});
  tokens::text(std::move(content), font, tokens::tok(colour, false)).insert_into(world, e);
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{colour});
  world.insert(e, ui::Pickable::ignore());
}

// Without the zero shrink, a narrow window would squeeze these nodes and the pixel arithmetic of
// the tracks would no longer line up with the chips.
ui::Node fixed(float width, float height) {
  ui::Node n;
  n.width = ui::Val::px(width);
  n.height = ui::Val::px(height);
  n.flex_shrink = 0;
  return n;
}

// One fixed width for each row, whatever the text, makes the chips and the tracks below them begin
// at the same x. Longer text is clipped, and shorter text sits against the right edge.
void label_col(ecs::World& world, ecs::Entity parent, std::string content, Tok colour) {
  ui::Node n;
  n.width = tokens::text_px(kLabels);
  n.flex_shrink = 0;
  n.overflow = ui::Overflow::clip();
  n.justify_content = ui::Align::FlexEnd;
  const ecs::Entity col = child(world, parent, n);
  text(world, col, std::move(content), tokens::ty::small(), colour);
}

// Balances the label column. The -30 takes back the add button's 24 and the gap of 6, so the
// spacer begins 6 past the last chip, just as the labels end 6 before the first one. Mark rows
// need it too, since their tracks run on under the button.
void right_spacer(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.width = tokens::text_px(kLabels);
  n.margin.left = ui::Val::px(-30);
  n.flex_shrink = 0;
  (void)child(world, parent, n);
}

// A ring shows the token only in its border, with Tok(63) as fill; a plain dot is filled with the
// token and has no border width.
void dot(ecs::World& world, ecs::Entity parent, Tok token, bool ring) {
  ui::Node n = fixed(6, 6);
  if (ring) n.border = ui::UiRect::all(ui::Val::px(1.5f));
  const ecs::Entity d = child(world, parent, n);
  world.insert(d, ui::BorderRadius::max());
  world.insert(d, tokens::Bg{ring ? Tok(63) : token});
  world.insert(d, tokens::BorderTok{token});
  world.insert(d, ui::Pickable::ignore());
}

// Chip k stands for state k: 0 is the start and k from 1 on is strip.steps[k - 1]. The step being
// edited differs from the merely current one by a thicker border and another border token.
void chip(ecs::World& world, ecs::Entity parent, const Strip& strip, std::size_t k,
          const std::optional<tsr_design::form::context::FormScope>& scope) {
  const bool current = k == strip.current;
  ui::Node n = fixed(42, 24);
  n.column_gap = ui::Val::px(3);
  n.align_items = ui::Align::Center;
  n.justify_content = ui::Align::Center;
  n.border = ui::UiRect::all(ui::Val::px(current && strip.editing ? 1.5f : 1.0f));
  const ecs::Entity e = child(world, parent, n);
  world.insert(e, ui::BorderRadius::px(12));
  world.insert(e, tokens::Bg{Tok(current ? 24 : 2)});
  world.insert(e, tokens::HoverBg{Tok(current ? 25 : 6)});
  world.insert(e, tokens::BorderTok{Tok(current ? (strip.editing ? 19 : 26) : 11)});
  world.insert(e, tsr_design::tooltip::Tooltip::new_(chip_tooltip(strip, k)));
  world.insert(e, StripChip{k});
  // k is captured by value because the handler runs long after this call, when the strip passed in
  // may be gone. Stopping propagation keeps the click from the nodes around the chip, for the
  // other buttons too.
  world.observe(e, [k](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    if (t->event.button != ui::PointerButton::Primary) return;
    send(w, CodeCommand::Edit(k));
  });
  // Three cases: the current state, those already passed, and those still to come.
  const Tok fg = current ? Tok(23) : k < strip.current ? Tok(15) : Tok(16);
  // The start has no step behind it, so it leaves before steps[k - 1] is read, and gets neither a
  // menu nor a place in the reordering.
  if (k == 0) {
    text(world, e, "Start", tokens::ty::small(), fg);
    return;
  }
  const StripStep& step = strip.steps[k - 1];
  text(world, e, std::to_string(k), tokens::font_bold(11), fg);
  if (step.changes) dot(world, e, Tok(42), false);
  if (step.spotlight) dot(world, e, Tok(39), true);
  // At most two dots are drawn; a step with three marks shows the first two, and the tooltip names
  // all three.
  for (std::size_t i = 0; i < step.marks.size() && i < 2; ++i) dot(world, e, mark_tok(step.marks[i]), false);
  if (step.trigger == Trigger::WithPrevious) text(world, e, "w", tokens::ty::small(), Tok(16));
  if (step.trigger == Trigger::AfterPrevious) text(world, e, "a", tokens::ty::small(), Tok(16));
  world.insert(e, tsr_design::context::ContextMenu{chip_menu(step, k)});
  // Reordering counts steps from 0 without the start chip, hence k - 1: the chip labelled 1 is
  // item 0.
  world.insert(e, tsr_design::reorder::Reorderable{
                      tsr_app_commands::reorder::ReorderTarget(tsr_app_commands::reorder::ReorderTarget::CodeSteps).id(),
                      k - 1});
  if (scope) world.insert(e, tsr_design::reorder::ReorderScope{*scope});
}

// Builds one handle of a mark's bar: the left one for the first state, the right one for the last.
// Its place comes from knob_left, as it does in drag_knob, so a drag goes on from exactly where
// the knob was drawn.
void knob(ecs::World& world, ecs::Entity track, ecs::Entity bar, const StripMark& mark, std::size_t count, Tok colour,
          bool end) {
  const std::size_t last = mark.drawn_last(count);
  ui::Node n = fixed(10, 10);
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(knob_left(end ? last : mark.first, end, count));
  n.top = ui::Val::px(1);
  n.border = ui::UiRect::all(ui::Val::px(1.5f));
  const ecs::Entity e = child(world, track, n);
  world.insert(e, ui::BorderRadius::max());
  world.insert(e, tokens::Bg{colour});
  world.insert(e, tokens::BorderTok{Tok(60)});
  world.insert(e, tsr_design::tooltip::Tooltip::new_(
                      end ? "Drag: the last step it is shown on (past the last chip: to the end)"
                          : "Drag: the step it appears on"));
  // The pair first and last goes in twice: once as the state at the grab, which drags are measured
  // from, and once as the current state, which drag_knob updates and drop_knob compares with it.
  world.insert(e, LifeKnob{bar, mark.mark, mark.first, last, count, mark.first, last, end});
  world.observe(e, [](ecs::Trigger<ui::Pointer<ui::Drag>>& t, ecs::World& w) {
    t.propagate(false);
    drag_knob(w, t.target(), t->event.distance.x);
  });
  world.observe(e, [](ecs::Trigger<ui::Pointer<ui::DragEnd>>& t, ecs::World& w) {
    t.propagate(false);
    drop_knob(w, t.target());
  });
}

void mark_row(ecs::World& world, ecs::Entity root, const Strip& strip, const StripMark& mark) {
  const std::size_t n = strip.steps.size();
  const bool visible = strip.visible(mark);
  ui::Node r;
  r.column_gap = ui::Val::px(6);
  r.align_items = ui::Align::Center;
  const ecs::Entity row = child(world, root, r);
  label_col(world, row, short_(mark.title), Tok(visible ? 15 : 16));
  // As wide as the n + 1 chips with their gaps plus the 24 of the add button. Three steps give 48
  // * 4 + 24 = 216.
  const ecs::Entity track = child(world, row, fixed(kPitch * static_cast<float>(n + 1) + 24, 12));
  ui::Node base;
  base.position_type = ui::PositionType::Absolute;
  // Half a chip, so the line runs from the middle of the start chip to the middle of the last one,
  // n pitches further on.
  base.left = ui::Val::px(21);
  base.top = ui::Val::px(5.5f);
  base.width = ui::Val::px(kPitch * static_cast<float>(n));
  base.height = ui::Val::px(1);
  const ecs::Entity line = child(world, track, base);
  world.insert(line, tokens::Bg{Tok(11)});
  world.insert(line, ui::Pickable::ignore());
  // A mark not visible in the current state keeps its bar and knobs, only in another colour.
  const Tok colour = visible ? mark_tok(mark.kind) : Tok(13);
  const std::size_t last = mark.drawn_last(n);
  const ecs::Entity bar = child(world, track, bar_node(mark.first, last, n));
  world.insert(bar, LifeBar{});
  world.insert(bar, ui::BorderRadius::px(3));
  world.insert(bar, tokens::Bg{colour});
  world.insert(bar, tsr_design::tooltip::Tooltip::new_(mark.title + " \u00B7 shown " +
                                                         lifetime_words(mark.first, last, n)));
  // The knobs come after the bar because each keeps the bar's entity, which drag_knob needs to
  // resize it.
  knob(world, track, bar, mark, n, colour, false);
  knob(world, track, bar, mark, n, colour, true);
  right_spacer(world, row);
}

}  // namespace

// A block without steps has no strip, so the strip appears only once the first step exists.
bool shown(const tsr_document_session::SessionState& session) {
  const auto target = code_steps::current(session);
  return target && !session.props.items(Owner::element(target->element), Collection::Walkthrough).empty();
}

// The step and mark lists are rebuilt only when the key changes, as that means reading the
// walkthrough and comparing version texts. The current state and the editing flag are worked out
// on each call, since playback and editing can move on while the key stays the same.
std::optional<Strip> strip(const tsr_document_session::SessionState& session, const preview::Playback& playback,
                           StripCache& cache) {
  if (!shown(session)) return std::nullopt;
  const auto target = code_steps::current(session);
  if (!target) return std::nullopt;
  // Covers what the cached lists are built from. If they come to depend on something else, it must
  // join the key, or the strip will show old values.
  const StripKey key{session.id.value, target->element, session.props.revision(), session.derived_revision};
  if (cache.key != key) {
    const wt::Walkthrough w = wt::of(session.props, target->element, target->text);
    const auto states = w.state_versions();
    cache.steps.clear();
    cache.marks.clear();
    for (const wt::CodeStep& step : w.steps) {
      StripStep s;
      s.title = step_title(step);
      s.duration = step.duration;
      s.id = step.id;
      const auto k = static_cast<std::size_t>(step.number);
      // Compares texts, not version ids, so a step that switches to a version with the same code
      // does not count as a change. Steps are numbered from 1, which keeps k - 1 in range.
      s.changes = k < states.size() && w.text_of(states[k]) != w.text_of(states[k - 1]);
      s.spotlight = step.focus.has_value();
      s.trigger = step.trigger;
      cache.steps.push_back(std::move(s));
    }
    // Runs after the steps are filled in, because each mark adds its kind to the step it appears
    // on.
    for (const wt::Mark& mark : w.marks) {
      const auto [first, last] = w.mark_states(mark);
      // A first state after the last means the mark is shown in no state, so it gets neither a dot
      // nor a row.
      if (first > last) continue;
      // A mark present from state 0 belongs to the start chip, which has no step to list it; it
      // still gets its row below.
      if (first >= 1 && first <= cache.steps.size()) cache.steps[first - 1].marks.push_back(mark.kind);
      cache.marks.push_back(StripMark{mark.title(), mark.id, static_cast<std::size_t>(first),
                                      static_cast<std::size_t>(last), mark.until.kind == wt::Until::End, mark.kind});
    }
    cache.key = key;
  }
  Strip out;
  out.steps = cache.steps;
  out.marks = cache.marks;
  out.element = target->element;
  const auto menu = code_steps::menu_state(session, playback);
  // Without a menu state the strip falls back to the final state.
  out.current = menu ? static_cast<std::size_t>(menu->reached) : out.steps.size();
  out.editing = session.code_editing == target->element;
  return out;
}

// Chip k begins at 48 * k, and the bar starts 4 px inside it: state 2 gives 100.
float span_left(std::size_t first) { return kPitch * static_cast<float>(first) + 4; }

// The right edge is 4 px inside the chip too, 42 - 4 = 38. A last beyond count means the end and
// reaches past the chips to the middle of the add button: with 3 steps the button begins at 192
// and the bar ends at 204.
float span_right(std::size_t last, std::size_t count) {
  if (last > count) return kPitch * static_cast<float>(count + 1) + 12;
  return kPitch * static_cast<float>(last) + 38;
}

// Used both for the first drawing and during a drag, so the two agree. States 1 to 2 of 3 give
// left 52, right edge 134 and width 82. The width is held at 0 or more in case the pair is
// reversed.
ui::Node bar_node(std::size_t first, std::size_t last, std::size_t count) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  const float left = span_left(first);
  n.left = ui::Val::px(left);
  n.top = ui::Val::px(3);
  n.height = ui::Val::px(6);
  n.width = ui::Val::px(std::max(0.0f, span_right(last, count) - left));
  return n;
}

// Takes off half of the knob's 10 px, so that its middle lies on the end of the bar.
float knob_left(std::size_t state, bool end_knob, std::size_t count) {
  return (end_knob ? span_right(state, count) : span_left(state)) - 5;
}

// The cases list each kind without a default label, which lets a compiler warn when a new kind is
// added and not handled. Kinds that break out share the last token.
Tok mark_tok(MarkKind kind) {
  switch (kind) {
    case MarkKind::Highlight:
    case MarkKind::Strike: return Tok(19);
    case MarkKind::Label:
    case MarkKind::Inline: return Tok(15);
    case MarkKind::Arrow:
    case MarkKind::Bracket:
    case MarkKind::Badge: break;
  }
  return Tok(26);
}

std::string short_(std::string_view text) {
  // Characters, not bytes: a title in any script is cut between letters.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= 24) return std::string(text);
  // starts[23] is where the 24th character begins, so 23 are kept and the ellipsis brings the
  // total back to 24. Spaces left at the cut are then dropped, so the ellipsis follows a letter
  // directly.
  std::string head(text.substr(0, starts[23]));
  while (!head.empty() && (head.back() == ' ' || head.back() == '\t' || head.back() == '\n')) head.pop_back();
  return head + "\u2026";
}

// The test for the end comes first, so with 3 steps (4, 4) would read as lasting to the end rather
// than "on step 4". (2, 4) gives "from step 2 to the end" and (0, 2) gives "from before step 1 to
// step 2".
std::string lifetime_words(std::size_t first, std::size_t last, std::size_t count) {
  if (last > count) return "from " + state_word(first) + " to the end";
  if (first == last) return "on " + state_word(last);
  return "from " + state_word(first) + " to " + state_word(last);
}

std::string chip_tooltip(const Strip& strip, std::size_t state) {
  // Also keeps steps[state - 1] below within the list for a state past the last step.
  if (state == 0 || state > strip.steps.size()) return "Before step 1";
  const StripStep& step = strip.steps[state - 1];
  const std::string plain = "Step " + std::to_string(state);
  std::string out = step.title == plain ? step.title : plain + " \u00B7 " + step.title;
  std::vector<std::string> notes;
  if (step.changes) notes.emplace_back("the code changes");
  if (step.spotlight) notes.emplace_back("a spotlight");
  if (!step.marks.empty()) {
    std::string kinds;
    // Each mark is named, repeats included, so two labels read "label, label".
    for (const MarkKind kind : step.marks) {
      if (!kinds.empty()) kinds += ", ";
      std::string title(wt::title(kind));
      std::ranges::transform(title, title.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      kinds += title;
    }
    notes.push_back(std::move(kinds));
  }
  for (const auto& note : notes) out += " \u00B7 " + note;
  switch (step.trigger) {
    case Trigger::Click: out += " \u00B7 on a click"; break;
    case Trigger::WithPrevious: out += " \u00B7 with the build before"; break;
    case Trigger::AfterPrevious: out += " \u00B7 after the build before"; break;
  }
  return out;
}

// Edit goes by the step's number, like a click on its chip. The other commands carry its id, which
// still names the same step if the order changes while the menu is open.
std::vector<MenuItem> chip_menu(const StripStep& step, std::size_t state) {
  const auto item = [](CodeCommand command, std::string label) {
    return MenuItem::new_(Command::Walkthrough(command), std::move(label), "");
  };
  std::vector<MenuItem> out;
  out.push_back(item(CodeCommand::with_id(Kind::PreviewStep, step.id), "Preview"));
  out.push_back(item(CodeCommand::Edit(state), "Edit This Step"));
  out.push_back(item(CodeCommand::with_id(Kind::InsertStepAfter, step.id), "Add Step After"));
  out.push_back(item(CodeCommand::with_id(Kind::DuplicateStep, step.id), "Duplicate Step"));
  auto remove = item(CodeCommand::with_id(Kind::RemoveStep, step.id), "Remove Step");
  remove.destructive = true;
  out.push_back(std::move(remove));
  std::vector<MenuItem> starts;
  const std::pair<Trigger, const char*> triggers[] = {
      {Trigger::Click, "On Click"}, {Trigger::WithPrevious, "With Previous"}, {Trigger::AfterPrevious, "After Previous"}};
  for (const auto& [trigger, label] : triggers)
    starts.push_back(item(CodeCommand::StepTrigger(step.id, trigger), label).checked_(step.trigger == trigger));
  out.push_back(MenuItem::submenu("Start", std::move(starts)));
  // Rounded half away from zero; a non-finite or negative override counts as none.
  const double ms = step.duration ? std::round(static_cast<double>(*step.duration) * 1000.0) : 0.0;
  // Capped before the cast, because converting a double too large for the type is undefined. 0.5 s
  // becomes 500 and ticks "0.5 s"; 0.35 s becomes 350 and ticks no entry at all.
  const std::uint32_t d = std::isfinite(ms) && ms > 0 ? static_cast<std::uint32_t>(std::min(ms, 1e9)) : 0;
  std::vector<MenuItem> durations;
  // 0 stands for no duration of its own, both here and in the command that is sent.
  durations.push_back(item(CodeCommand::StepDuration(step.id, 0), "Automatic").checked_(d == 0));
  const std::pair<std::uint32_t, const char*> values[] = {{300, "0.3 s"},  {500, "0.5 s"},  {800, "0.8 s"},
                                                          {1000, "1 s"},   {1500, "1.5 s"}, {2000, "2 s"}};
  for (const auto& [value, label] : values)
    durations.push_back(item(CodeCommand::StepDuration(step.id, value), label).checked_(d == value));
  out.push_back(MenuItem::submenu("Duration", std::move(durations)));
  return out;
}

// Builds a column with the chip row on top and one row per mark below it. The nodes hold plain
// copies of states and ids, so the strip value need not outlive the call.
void spawn(ecs::World& world, ecs::Entity parent, const Strip& strip,
           const std::optional<tsr_design::form::context::FormScope>& scope) {
  ui::Node r;
  r.width = ui::Val::percent(100);
  r.flex_direction = ui::FlexDirection::Column;
  r.row_gap = ui::Val::px(3);
  r.align_items = ui::Align::FlexStart;
  r.margin.bottom = ui::Val::px(4);
  r.flex_shrink = 0;
  const ecs::Entity root = child(world, parent, r);
  world.insert(root, CodeStripNode{});
  ui::Node s;
  s.column_gap = ui::Val::px(6);
  s.align_items = ui::Align::Center;
  const ecs::Entity steps = child(world, root, s);
  world.insert(steps, tsr_design::reorder::ReorderGrid{});
  if (strip.editing) {
    label_col(world, steps, "Editing steps", Tok(23));
  } else {
    label_col(world, steps, "Code steps", Tok(16));
  }
  // Up to and including the size, because chip 0 is the start: three steps make four chips.
  for (std::size_t k = 0; k <= strip.steps.size(); ++k) chip(world, steps, strip, k, scope);
  // The width of 24 is counted on elsewhere: in the track width of mark_row, in the end position
  // of span_right and in the -30 of right_spacer.
  ui::Node a = fixed(24, 24);
  a.border = ui::UiRect::all(ui::Val::px(1));
  a.align_items = ui::Align::Center;
  a.justify_content = ui::Align::Center;
  const ecs::Entity add = child(world, steps, a);
  world.insert(add, ui::BorderRadius::max());
  world.insert(add, tokens::Bg{Tok(63)});
  world.insert(add, tokens::HoverBg{Tok(6)});
  world.insert(add, tokens::BorderTok{Tok(11)});
  world.insert(add, tsr_design::tooltip::Tooltip::new_("Add a step after the one shown"));
  world.observe(add, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    if (t->event.button != ui::PointerButton::Primary) return;
    send(w, Kind::AddStep);
  });
  text(world, add, "+", tokens::font_bold(13), Tok(15));
  right_spacer(world, steps);
  for (const StripMark& mark : strip.marks) mark_row(world, root, strip, mark);
}

// Previews a drag by moving the knob and the bar only; the document stays as it is until
// drop_knob. The distance is added to the states held at the grab, not to the current ones, so it
// has to be the whole way since the drag began and rounding errors do not add up.
void drag_knob(ecs::World& world, ecs::Entity knob, float distance) {
  const auto* held = world.get<LifeKnob>(knob);
  if (held == nullptr || world.get<ui::Node>(knob) == nullptr) return;
  LifeKnob k = *held;
  // The knob snaps to whole steps, changing over halfway: 20 px is 0.42 of a pitch and stays, 30
  // px is 0.63 and moves by one.
  const double steps = std::round(static_cast<double>(distance) / kPitch);
  // A distance that is not finite counts as no movement, and the limits keep the later casts to an
  // integer within range.
  const double d = std::isfinite(steps) ? std::clamp(steps, -1e6, 1e6) : 0.0;
  const double count = static_cast<double>(k.count);
  std::size_t first = k.first, last = k.last;
  if (k.end_knob) {
    const double sum = static_cast<double>(k.last) + d;
    // The end knob runs from the mark's first state to count + 1, which means the end. With first
    // 1, last 2 and 3 steps, one step right gives 3 and five steps right give 4.
    last = sum < 0 ? k.first : static_cast<std::size_t>(std::clamp(sum, static_cast<double>(k.first), count + 1));
  } else {
    const double sum = static_cast<double>(k.first) + d;
    // The start knob may not pass the mark's last state, nor the last step when the mark lasts to
    // the end and last is count + 1.
    const double cap = std::min(count, static_cast<double>(k.last));
    first = sum < 0 ? 0 : static_cast<std::size_t>(std::min(sum, cap));
  }
  // Most pointer moves stay within the same step; leaving here avoids writing to the nodes again
  // for them.
  if (first == k.current_first && last == k.current_last) return;
  k.current_first = first;
  k.current_last = last;
  // Stored for drop_knob, which reads the pair from the component. Both lookups are dereferenced
  // directly because the components were checked at the top.
  world.get_mut<LifeKnob>(knob)->get() = k;
  world.get_mut<ui::Node>(knob)->get().left = ui::Val::px(knob_left(k.end_knob ? last : first, k.end_knob, k.count));
  // The other knob of the row keeps its state; the bar follows the pair.
  if (!world.is_alive(k.bar)) return;
  if (auto bar = world.get_mut<ui::Node>(k.bar)) {
    const ui::Node shape = bar_node(first, last, k.count);
    // Only the left edge and the width are copied over; the other fields of the bar's node keep
    // their values.
    bar->get().left = shape.left;
    bar->get().width = shape.width;
  }
}

// Sends one command per drag, and none when the knob is back where it was grabbed. A last of count
// + 1 goes out as it stands, meaning to the end.
void drop_knob(ecs::World& world, ecs::Entity knob) {
  const auto* k = world.get<LifeKnob>(knob);
  if (k == nullptr) return;
  if (k->current_first == k->first && k->current_last == k->last) return;
  send(world, CodeCommand::Lifetime(k->mark, k->current_first, k->current_last));
}

}  // namespace tessarine::code_strip
