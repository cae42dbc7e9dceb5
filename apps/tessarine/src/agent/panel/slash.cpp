// Slash commands: the table, their matching, the popup above the composer
// box and what choosing one does. Mentions of the shared chat complete in
// the same popup (`mention_choices`, `insert_mention`).
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "common/utf8.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/surfaces.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tessarine::agent::panel::native {

namespace {

namespace c = tsr_agent::composer;
namespace ty = tsr_design::tokens::ty;
using tsr_design::nodes::Wrap;
using tsr_design::tokens::Tok;
using Mode = tsr_agent::Mode;

// This text is inserted into the prompt, not sent. The closing space separates it from what the
// user types next.
constexpr std::string_view kBuildUp =
    "Build the selected code up step by step for a presentation: use Code Steps \u25b8 Build up, then give each step a "
    "short speaker note and adjust the code of the steps where a different order explains it better. ";
constexpr std::string_view kExplain =
    "Explain the code step the stage shows (the step marked \u25b6 in Code Steps) for the selected code: put a short "
    "Label mark (a few words, inline `code` allowed) on the code that step changes, shown from that step, and write "
    "the step's speaker note: one or two sentences on what changed and why. ";

// Unicode White_Space; a malformed byte is no space.
bool is_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// Decodes whole code points, so white space of several bytes is found as well, such as U+3000 with
// its three bytes.
bool has_space(std::string_view text) {
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(text.size());) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
    if (is_space(c)) return true;
  }
  return false;
}

// The start of the text's last word: just after its last white space.
std::size_t last_word(std::string_view text) {
  // U8_NEXT leaves i just past the character it read, so start is the byte after the white space.
  // "hi @an" gives 3; "hi " also gives 3, which is the text's size and so an empty last word; text
  // without white space gives 0.
  std::size_t start = 0;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(text.size());) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
    if (is_space(c)) start = static_cast<std::size_t>(i);
  }
  return start;
}

// Gives nothing when there is no prompt or more than one, since the popup could not tell which to
// serve. A result is sure to have an EditableText, and slash_popup dereferences it on that ground.
std::optional<ecs::Entity> single_prompt(ecs::World& world) {
  const auto prompts = c::marked<c::Prompt>(world);
  if (prompts.size() != 1 || world.get<ui::EditableText>(prompts[0]) == nullptr) return std::nullopt;
  return prompts[0];
}

// Stops the click at this row, completes the mention and gives the prompt the focus back, so that
// typing can go on.
void clicked_mention(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world, const std::string& name) {
  t.propagate(false);
  const auto prompt = single_prompt(world);
  if (!prompt) return;
  insert_mention(world, *prompt, name);
  if (auto focus = world.resource_mut<ui::InputFocus>()) focus->get().set(*prompt);
}

void mention_row(ecs::World& world, ecs::Entity root, const std::string& name, bool selected) {
  ui::Node n;
  n.width = ui::Val::percent(100);
  n.height = ui::Val::px(30);
  n.padding = ui::UiRect::horizontal(ui::Val::px(8));
  n.align_items = ui::Align::Center;
  const ecs::Entity row = tsr_design::nodes::node(world, root, n);
  tsr_design::surfaces::popup_row(world, row, selected);
  // The name is captured by value because the observer runs long after the caller's list of names
  // is gone.
  world.observe(row, [name](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) { clicked_mention(t, w, name); });
  (void)tsr_design::nodes::text(world, row, "@" + name, ty::body(), Tok(14), Wrap::No);
}

// The index is a position in slash_commands(), not the position of the row in the popup. The click
// takes the same path as clicked_mention, with run_command in place of the insertion.
void clicked_command(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world, std::size_t index) {
  t.propagate(false);
  const auto prompt = single_prompt(world);
  if (!prompt) return;
  run_command(world, index, *prompt);
  if (auto focus = world.resource_mut<ui::InputFocus>()) focus->get().set(*prompt);
}

ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string_view content, ui::TextFont font, int tok,
                 ui::Node n = {}) {
  return tsr_design::nodes::text(world, parent, std::string(content), std::move(font), Tok(tok), Wrap::No,
                                 std::move(n));
}

// Takes the command's index in the table. Whether the row is highlighted is decided by the caller,
// because selection counts shown rows and not table entries.
void command_row(ecs::World& world, ecs::Entity root, std::size_t index, bool selected) {
  const SlashCommand& cmd = slash_commands()[index];
  ui::Node n;
  n.width = ui::Val::percent(100);
  n.height = ui::Val::px(40);
  n.padding = ui::UiRect{ui::Val::px(6), ui::Val::px(8), ui::Val::zero(), ui::Val::zero()};
  n.column_gap = ui::Val::px(10);
  const ecs::Entity row = tsr_design::nodes::node(world, root, n);
  tsr_design::surfaces::popup_row(world, row, selected);
  world.observe(row, [index](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) { clicked_command(t, w, index); });

  ui::Node badge;
  badge.width = ui::Val::px(26);
  badge.height = ui::Val::px(26);
  badge.flex_shrink = 0;
  badge.justify_content = ui::Align::Center;
  badge.align_items = ui::Align::Center;
  const ecs::Entity b = tsr_design::nodes::node(world, row, badge);
  world.insert(b, ui::BorderRadius::px(6));
  world.insert(b, tsr_design::tokens::Bg{Tok(8)});
  // Badge and text column are taken out of picking, so a click over them goes to the row, which
  // holds the observer.
  world.insert(b, ui::Pickable::ignore());
  (void)text(world, b, cmd.badge, ty::strong(), 15);

  ui::Node column;
  column.flex_direction = ui::FlexDirection::Column;
  column.flex_grow = 1;
  // With a minimum width of zero the column can shrink below the width of its text and clip it.
  // Without this a long description would push the command's name out of the row.
  column.min_width = ui::Val::zero();
  column.overflow = ui::Overflow::clip();
  const ecs::Entity col = tsr_design::nodes::node(world, row, column);
  world.insert(col, ui::Pickable::ignore());
  (void)text(world, col, cmd.label, ty::body(), 14);
  (void)text(world, col, cmd.description, ty::small(), 15);
  (void)text(world, row, "/" + std::string(cmd.name), ty::mono(), 15);
}

// Hangs the popup on the anchor as an absolute child. A bottom of 100 percent puts its lower edge
// at the anchor's top, and the margin lifts it 6 px more. The selected value is a position among
// the shown rows.
void build_popup(ecs::World& world, ecs::Entity anchor, const Completions& lists, std::size_t selected) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::zero();
  n.right = ui::Val::zero();
  n.bottom = ui::Val::percent(100);
  n.margin = ui::UiRect::bottom_(ui::Val::px(6));
  n.padding = ui::UiRect::all(ui::Val::px(5));
  const ecs::Entity root = tsr_design::nodes::node(world, anchor, n);
  tsr_design::surfaces::popup_surface(world, root);
  world.insert(root, SlashPopup{});
  // No command list means the text is not a slash command, so the mentions are shown. An empty
  // list is a different case: a slash was typed but nothing matches.
  if (!lists.commands) {
    for (std::size_t i = 0; i < lists.mentions.size(); ++i) mention_row(world, root, lists.mentions[i], i == selected);
    return;
  }
  if (lists.commands->empty()) {
    ui::Node pad;
    pad.padding = ui::UiRect::all(ui::Val::px(8));
    (void)text(world, root, "No command matches", ty::small(), 15, pad);
    return;
  }
  // A heading is added whenever the section differs from that of the row before. Matches from
  // Actions, Actions and Mode give two headings. This needs the table to keep a section's commands
  // next to each other, or its heading would appear twice.
  std::string_view section;
  for (std::size_t i = 0; i < lists.commands->size(); ++i) {
    const SlashCommand& cmd = slash_commands()[(*lists.commands)[i]];
    if (i == 0 || cmd.section != section) {
      ui::Node head;
      head.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(6), ui::Val::px(2)};
      (void)text(world, root, cmd.section, ty::micro(), 15, head);
      section = cmd.section;
    }
    // The table index goes to the row for its click, while the highlight compares the shown
    // position i with the selection.
    command_row(world, root, (*lists.commands)[i], i == selected);
  }
}

}  // namespace

// The table is built on the first call and then stays in place, so references into it remain
// valid. Rows, clicks and run_command all name a command by its index here, and the order is also
// the order of the popup.
const std::vector<SlashCommand>& slash_commands() {
  using Effect = SlashEffect;
  static const std::vector<SlashCommand> table{
      {"new", "Actions", "+", "New chat", "Start a fresh conversation",
       {Effect::Action{tsr_agent::Action{tsr_agent::Action::Reset{}}}}},
      {"attach", "Actions", "@", "Attach selection", "Send the selected element with the next request",
       {Effect::Action{tsr_agent::Action{tsr_agent::Action::AttachSelection{}}}}},
      {"code", "Actions", "{}", "Build code step by step", "Turn the selected code into a walkthrough",
       {Effect::Prompt{kBuildUp}}},
      {"explain", "Actions", "?", "Explain this step", "Draft a label and a speaker note for the code step shown",
       {Effect::Prompt{kExplain}}},
      {"design", "Mode", "De", "Design", "Change slides, layout and style", {Effect::Mode{Mode::Design}}},
      {"image", "Mode", "Im", "Generate Image", "Make a picture with an image model",
       {Effect::Mode{Mode::GenerateImage}}},
      {"video", "Mode", "Vi", "Generate Video", "Create a short video from a description",
       {Effect::Mode{Mode::GenerateVideo}}},
      {"vector", "Mode", "Ve", "Generate Vector", "Make an SVG illustration", {Effect::Mode{Mode::GenerateVector}}},
      {"animated-vector", "Mode", "Ve", "Generate Animated Vector", "Make an SVG that plays on slides",
       {Effect::Mode{Mode::GenerateAnimatedVector}}},
  };
  return table;
}

// No value means the text is no command at all; an empty vector means a command was begun but none
// fits. Indexes come out in table order.
std::optional<std::vector<std::size_t>> commands_for(std::string_view text) {
  if (!text.starts_with('/')) return std::nullopt;
  const std::string_view rest = text.substr(1);
  // White space after the slash ends the matching, so "/new chat" counts as ordinary text.
  if (has_space(rest)) return std::nullopt;
  // The query has to start a name or occur somewhere in a label. "/gen" starts no name but is
  // found in the four "Generate" labels. A lone "/" has an empty query and matches the whole
  // table. Only labels are folded, as the names in the table are already lower case.
  const std::string query = common::lowercase(rest);
  std::vector<std::size_t> out;
  const auto& table = slash_commands();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].name.starts_with(query) || common::lowercase(table[i].label).find(query) != std::string::npos)
      out.push_back(i);
  return out;
}

// Returns both lists for a text. A dismissal holds only for the exact text it was made on, so
// typing one more character brings the lists back.
Completions completions(ecs::World& world, std::string_view text, const Slash& slash) {
  // Editing a shared-chat message (with the shared chat) also shows none.
  if (slash.dismissed && *slash.dismissed == text) return {};
  auto state = world.resource_mut<session::State>();
  // The active session is looked up past change detection, so that asking for completions does not
  // count as a change of the state.
  session::Session* s = state ? state->bypass_change_detection().active() : nullptr;
  if (s != nullptr && s->editing_shared_message()) return {};
  auto studio = editor::document::DocumentWorld(world).studio();
  const auto* settings = world.get_resource<settings::Settings>();
  return Completions{commands_for(text),
                     mention_choices(text, s, studio ? *studio : nullptr, settings ? settings->ai() : tsr_agent::Preferences{})};
}

// Offers names only in a shared session of a shared document, and returns nothing when the session
// or the studio is null.
std::vector<std::string> mention_choices(std::string_view text, const session::Session* s,
                                         const state::Studio* studio, const tsr_agent::Preferences& preferences) {
  if (s == nullptr || studio == nullptr || !s->is_shared(*studio) || !sync::chat::shared(*studio)) return {};
  // Only the last word is completed, and it must begin with "@". "ask @an" looks for "an", while
  // "a@an" finds nothing.
  const std::string_view piece = text.substr(last_word(text));
  if (!piece.starts_with('@')) return {};
  const std::string query = common::lowercase(piece.substr(1));
  // The order matters because the list is cut off below: "agent" first, then the installed ACP
  // agent if that provider is chosen, then the chat's members.
  std::vector<std::string> candidates{"agent"};
  if (preferences.provider == tsr_agent::Provider::Acp)
    if (const auto* installed = preferences.installed_acp_agent()) candidates.push_back(installed->name);
  if (const auto* chat = sync::chat::get(*studio))
    for (const auto& m : chat->members()) candidates.push_back(m.name);
  std::vector<std::string> out;
  for (std::string& name : candidates) {
    const std::string folded = common::lowercase(name);
    // Both sides are folded, so case does not count. A name that is already typed in full is
    // skipped, so "@agent" no longer offers "agent".
    if (!folded.starts_with(query) || folded == query) continue;
    out.push_back(std::move(name));
    if (out.size() == kMentionsShown) break;
  }
  return out;
}

// Replaces the last word by clearing the field and queuing the whole new text as one insertion.
// "ask @ag" with the name "agent" becomes "ask @agent ". The space at the end makes the last word
// empty, so no more mentions are offered for it.
void insert_mention(ecs::World& world, ecs::Entity prompt, std::string_view name) {
  const auto* field = world.get<ui::EditableText>(prompt);
  if (field == nullptr) return;
  // A copy is needed, because the field is cleared before its old text is used to build the new
  // one.
  const std::string text = field->text;
  const std::size_t start = last_word(text);
  // Checked again here, since the caller passes only a name and the text may no longer end in a
  // mention.
  if (!std::string_view(text).substr(start).starts_with('@')) return;
  // Edits still in the queue were meant for the old text and would otherwise be applied to the new
  // one.
  tsr_design::keyboard::drop_queued_edits(world, prompt);
  if (auto cleared = world.get_mut<ui::EditableText>(prompt)) {
    cleared->get().text.clear();
    cleared->get().cursor = cleared->get().anchor = 0;
  }
  world.init_resource<ui::TextEdits>().push(prompt, ui::TextEdit::insert(text.substr(0, start) + "@" + std::string(name) + " "));
}

// Empties the prompt first, which removes the typed slash command, and then carries out the
// effect. A prompt effect fills the field again, so the clearing must come before it.
void run_command(ecs::World& world, std::size_t index, ecs::Entity prompt) {
  tsr_design::keyboard::drop_queued_edits(world, prompt);
  if (auto field = world.get_mut<ui::EditableText>(prompt)) {
    field->get().text.clear();
    field->get().cursor = field->get().anchor = 0;
  }
  // The checked at() throws for an index outside the table.
  const SlashEffect& effect = slash_commands().at(index).effect;
  if (const auto* a = std::get_if<SlashEffect::Action>(&effect.value)) {
    world.write_message(a->action);
  } else if (const auto* p = std::get_if<SlashEffect::Prompt>(&effect.value)) {
    world.init_resource<ui::TextEdits>().push(prompt, ui::TextEdit::insert(std::string(p->text)));
  } else {
    // The mode is set through a form edit of "ai.composer.mode", the field under which the mode
    // picker's list is stored, and not written to the session here.
    const Mode mode = std::get<SlashEffect::Mode>(effect.value).mode;
    world.write_message(tsr_design::form::spec::FormEdit{tsr_design::form::spec::FieldId(std::string("ai.composer.mode")),
                                                         tsr_model::props::PropValue::text(std::string(mode.id())),
                                                         {}});
  }
}

// Works out what the popup should show and rebuilds it only if that differs from what the menu's
// memory says was shown last.
void slash_popup(ecs::World& world, ecs::Local<CompletionMenu> memory) {
  const auto prompt = single_prompt(world);
  const auto anchors = c::marked<c::SlashAnchor>(world);
  if (!prompt || anchors.size() != 1) return;
  const std::string text = world.get<ui::EditableText>(*prompt)->text;
  if (world.get_resource<Slash>() == nullptr) world.init_resource<Slash>();
  // New text puts the highlight back on the first row and lifts a dismissal. Both are read past
  // change detection first, so Slash is marked changed only when a value really changes.
  if (text != memory->last_prompt) {
    auto slash = world.resource_mut<Slash>();
    if (slash->bypass_change_detection().selected != 0) slash->get().selected = 0;
    if (slash->bypass_change_detection().dismissed) slash->get().dismissed.reset();
    memory->last_prompt = text;
  }
  // Read after the reset above, so that a new text is not judged by the old selection or
  // dismissal.
  const Slash& slash = *world.get_resource<Slash>();
  const Completions lists = slash.dismissed ? Completions{} : completions(world, text, slash);
  std::optional<CompletionMenu::Shown> next;
  // An empty command list still opens the popup, for its "No command matches" line, but an empty
  // mention list does not.
  if (lists.commands || !lists.mentions.empty()) {
    const std::size_t count = lists.rows();
    // The highlight is held inside the list: with 3 rows a selection of 7 becomes 2, and with no
    // rows it becomes 0.
    next = CompletionMenu::Shown{text, std::min(count == 0 ? 0 : count - 1, slash.selected), lists.mentions};
  }
  // What was shown includes the text and the mentions, so the popup is rebuilt when a member's
  // name changes even if nothing was typed.
  if (next == memory->shown) return;
  for (ecs::Entity e : c::marked<SlashPopup>(world)) world.despawn(e);
  memory->shown = next;
  if (next) build_popup(world, anchors[0], lists, next->selected);
}

}  // namespace tessarine::agent::panel::native
