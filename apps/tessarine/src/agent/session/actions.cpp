// The agent panel's composer, run, message, permission and conversation
// actions, applied to the session of the document in front.
#include <algorithm>

#include "internal.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_blocks/editor.hpp"
#include "ui/editable.hpp"

namespace tessarine::agent::session {

namespace {

using tsr_agent::Action;

// Without an open studio there is no status line to write to, and the text is dropped.
void set_status(Front& f, std::string text) {
  if (f.studio != nullptr) f.studio->session().set_status(std::move(text), true);
}

// Replaces the content and puts the caret at the end with nothing selected. Positions count bytes,
// not characters.
void put_text(ui::EditableText& field, std::string text) {
  clear(field);
  field.text = std::move(text);
  field.cursor = field.anchor = static_cast<std::uint32_t>(field.text.size());
}

// Saving also happens by submitting while an edit is open, without the
// blocked check of its own action.
void save_chat_edit(Front& f) {
  if (!f.session.chat_edit || f.composer == nullptr || f.studio == nullptr) return;
  // The edit leaves the session while it is being saved. If the save fails it is put back and the
  // composer keeps the typed text, so the user can try again.
  shared_chat::Edit edit = std::move(*f.session.chat_edit);
  f.session.chat_edit.reset();
  if (auto saved = edit.save(*f.studio, trimmed(f.composer->text)); !saved) {
    set_status(f, std::move(saved.error()));
    f.session.chat_edit = std::move(edit);
    return;
  }
  // After a successful save the composer gets back what it held before the edit was opened.
  restore_chat_draft(*f.composer, {f.composer->text, edit.draft()});
}

// Works even while the panel is blocked. Without a composer the edit ends and its draft is lost,
// as there is no field to put it into.
void cancel_chat_edit(Front& f) {
  if (!f.session.chat_edit) return;
  shared_chat::Edit edit = std::move(*f.session.chat_edit);
  f.session.chat_edit.reset();
  if (f.composer != nullptr) restore_chat_draft(*f.composer, {f.composer->text, edit.draft()});
}

// One edit at a time. The present composer text is handed to the edit as its draft, and save or
// cancel brings it back. This has to happen before put_text overwrites the field.
void edit_chat_message(Front& f, const Action::EditChatMessage& asked) {
  if (f.session.chat_edit || f.blocked || f.composer == nullptr || f.studio == nullptr) return;
  auto edit = shared_chat::Edit::begin(*f.studio, asked.scope, asked.message, f.composer->text);
  if (!edit) return set_status(f, std::move(edit.error()));
  put_text(*f.composer, edit->original());
  f.focus_composer = true;
  f.session.chat_edit = std::move(*edit);
}

// The action must name the document in front. With a collaborator given, an unknown name stops
// everything before the panel is opened.
void open_shared_chat(Front& f, const Action::OpenSharedChat& asked) {
  if (f.studio == nullptr || asked.session != f.studio->session().id || f.blocked || !sync::chat::shared(*f.studio))
    return;
  std::optional<std::string> name;
  if (asked.collaborator) {
    if (!f.studio->sync) return;
    name = f.studio->sync->participant_name(*asked.collaborator);
    if (!name) return;
  }
  f.show_agent = true;
  if (f.composer == nullptr) return;
  if (name) {
    std::string rest = f.composer->text;
    // An open edit is given up here: the mention goes before the draft saved from earlier, not
    // before the text being edited. With the name "Ann" and the draft "hello" the field reads
    // "@Ann hello", with the caret at 5.
    if (f.session.chat_edit) rest = f.session.chat_edit->draft();
    f.session.chat_edit.reset();
    const std::string mention = "@" + *name + " ";
    put_text(*f.composer, mention + rest);
    // The caret waits after the mention, where the message begins.
    f.composer->cursor = f.composer->anchor = static_cast<std::uint32_t>(mention.size());
  }
  f.focus_composer = true;
}

// Submits to one of three places: an open edit is saved, a shared chat message is posted first,
// and a prompt for the agent starts a run. The composer is cleared only once the text has been
// taken over.
void submit_composer(Front& f) {
  if (f.blocked) return;
  if (f.session.chat_edit) return save_chat_edit(f);
  if (f.lost_edit || f.composer == nullptr || f.studio == nullptr || f.editor == nullptr) return;
  // In the shared chat a message may go out while the agent works.
  const bool shared = f.session.is_shared(*f.studio);
  if (!f.session.phase.idle() && !shared) return;
  std::string prompt(trimmed(f.composer->text));
  if (prompt.empty()) return;
  if (shared) {
    // The prefix is added only if the text does not address the agent already: "fix it" becomes
    // "@agent fix it".
    if (f.session.selection.mention_agent && !tsr_sync::chat::addressed_to_agent(prompt, std::nullopt))
      prompt = "@agent " + prompt;
    auto posted = shared_chat::submit(*f.studio, f.session, prompt, f.preferences);
    if (!posted) return set_status(f, std::move(posted.error()));
    // Posted, but with no prompt handed back for the agent, so no run starts. Otherwise the
    // returned text replaces the typed one.
    if (!*posted) return clear(*f.composer);
    prompt = std::move(**posted);
  }
  // Holds for one message only and must be chosen again for the next.
  f.session.selection.mention_agent = false;
  if (auto failed = submit(f.state, f.session, f.dispatch, f.cloud, f.preferences, *f.studio, *f.editor, prompt)) {
    f.session.tool_row("Error", std::move(*failed), {}, false);
    // A shared message has already been posted at this point, so leaving it in the composer would
    // invite sending it twice. A private prompt stays for another try.
    if (f.session.shared_run) clear(*f.composer);
    return;
  }
  clear(*f.composer);
}

void delete_message(Front& f, std::uint64_t id) {
  Session& s = f.session;
  // Rows can go only when no run could still be adding to them: idle, reviewing or showing, and
  // with no run held by the session.
  const bool settled = s.phase.idle() || std::holds_alternative<Reviewing>(s.phase.value) ||
                       std::holds_alternative<Showing>(s.phase.value);
  if (f.blocked || !settled || s.run || s.rows.empty()) return;
  const auto row = std::ranges::find_if(s.rows, [&](const auto& r) { return r.id == id; });
  if (row == s.rows.end()) return;
  // Copied, because erasing the row ends the life of the label. The label then decides which
  // placeholder goes into the history.
  const std::string label = row->label;
  s.rows.erase(row);
  std::string_view placeholder;
  // Only agent and user rows go on to the history below. For other labels removing the visible row
  // is all.
  if (label == tsr_agent::transcript::kAgent)
    placeholder = kReplyDeleted;
  else if (label == tsr_agent::transcript::kYou)
    placeholder = kMessageDeleted;
  else
    return;
  // The turn structure stays; the model only learns the message went.
  for (json_text::Value& message : s.history) {
    if (!message.is_object()) continue;
    const json_text::Value* tag = message.find("row");
    // A history entry belongs to a row when its "row" is an unsigned number equal to the id. The
    // kind is tested before as_unsigned is called, and the first match ends the search.
    if (tag == nullptr || !tag->is_number() || tag->number_kind() != json_text::NumberKind::Unsigned || tag->as_unsigned() != id)
      continue;
    for (json_text::Member& m : message.members())
      if (m.key == "content") m.value = json_text::Value::string(std::string(placeholder));
    break;
  }
}

void answer_permission(Front& f, const Action::Kind& kind) {
  if (f.blocked || !f.session.run || !f.session.run->approval) return;
  // Taken out of the run before the answer is sent, so a second press finds nothing to answer.
  tsr_agent::acp::Approval approval = std::move(*f.session.run->approval);
  f.session.run->approval.reset();
  // Yes needs the button that fits the request: plain allow for a one-time request, always allow
  // for a lasting one. A mismatch or a denial sends no.
  const bool yes = (std::holds_alternative<Action::AcpAllow>(kind) && !approval.allow_always) ||
                   (std::holds_alternative<Action::AcpAlwaysAllow>(kind) && approval.allow_always);
  std::move(approval.reply).send(yes);
}

// Reset, OpenConversation and DeleteConversation.
void switch_conversation(Front& f, const Action::Kind& kind) {
  // All refusals come before the call to stop, so an action that does not apply leaves the run and
  // the open conversation as they were.
  if (f.blocked || f.studio == nullptr) return;
  auto& list = f.studio->media.conversations;
  Session& s = f.session;
  const bool is_private = s.private_id.has_value();
  std::optional<common::Uuid> chosen;
  const bool reset = std::holds_alternative<Action::Reset>(kind);
  const bool deleting = std::holds_alternative<Action::DeleteConversation>(kind);
  // Read now, because the session is replaced further down while the choice between flush and
  // capture depends on the old one.
  const bool shared = s.is_shared(*f.studio);
  if (reset) {
    // An empty private conversation is already fresh, so a reset has nothing to do. In the shared
    // chat it still opens a new private one.
    if (s.rows.empty() && !shared) return;
  } else if (const auto* open = std::get_if<Action::OpenConversation>(&kind)) {
    if (!open->conversation) {
      // Back from a stored conversation to the shared chat.
      if (!is_private || !sync::chat::shared(*f.studio)) return;
    } else {
      const bool stored =
          std::ranges::any_of(list.threads, [&](const auto& c) { return c.id == *open->conversation; });
      if (!stored || s.private_id == open->conversation) return;
      chosen = open->conversation;
    }
  } else {
    if (!is_private) return;
    // Searches from the back for the conversation to show next: with A, B and C stored, deleting C
    // shows B, and deleting B shows C. If it was the only one, nothing is chosen.
    for (auto c = list.threads.rbegin(); c != list.threads.rend(); ++c) {
      if (c->id == *s.private_id) continue;
      chosen = c->id;
      break;
    }
  }
  // Stopped before flush or capture, so what gets stored is the session after its run has ended.
  stop(f.cloud, s);
  if (shared)
    shared_chat::flush(*f.studio, s);
  else if (!deleting)
    list.capture(s);
  // A conversation being deleted was not captured above, which would have stored it once more.
  if (deleting && s.private_id) list.remove(*s.private_id);
  if (reset) {
    Session fresh;
    // A new id makes this a private conversation of its own; everything else in the session starts
    // from its defaults.
    fresh.private_id = common::Uuid::new_v4();
    s = std::move(fresh);
  } else {
    // The selection must be set first, since restore takes no argument and builds the session from
    // the list.
    list.select(chosen);
    s = list.restore();
  }
  if (f.composer != nullptr) clear(*f.composer);
  f.focus_composer = true;
}

}  // namespace

// Also drops the preedit, the text an input method is still composing, which would otherwise
// outlive the content.
void clear(ui::EditableText& field) {
  field.text.clear();
  field.cursor = field.anchor = 0;
  field.preedit.clear();
}

// The second text is the draft to bring back; an empty one leaves the field cleared. The texts
// come by value, so clearing the field cannot destroy a string taken from it.
void restore_chat_draft(ui::EditableText& field, std::pair<std::string, std::string> texts) {
  clear(field);
  if (!texts.second.empty()) put_text(field, std::move(texts.second));
}

// Returns a view into the argument, so the text must outlive it. submit_composer makes its own
// copy before the composer is cleared.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

// Art actions get the first look, and one that is handled there goes no further. The rest are
// matched by kind, and a kind with no branch here is ignored.
void apply_action(const tsr_agent::Action& action, Front& f) {
  Session& s = f.session;
  const Action::Kind& kind = action.kind;
  if (art_action(action, f)) return;
  if (std::holds_alternative<Action::Submit>(kind)) {
    submit_composer(f);
  } else if (const auto* edit = std::get_if<Action::EditChatMessage>(&kind)) {
    edit_chat_message(f, *edit);
  } else if (std::holds_alternative<Action::SaveChatEdit>(kind)) {
    if (!f.blocked) save_chat_edit(f);
  } else if (std::holds_alternative<Action::CancelChatEdit>(kind)) {
    cancel_chat_edit(f);
  } else if (const auto* open = std::get_if<Action::OpenSharedChat>(&kind)) {
    open_shared_chat(f, *open);
  } else if (std::holds_alternative<Action::Stop>(kind)) {
    stop(f.cloud, s);
  } else if (std::holds_alternative<Action::EndScripting>(kind)) {
    if (s.phase.idle()) s.scripting = false;
  } else if (std::holds_alternative<Action::AttachSelection>(kind)) {
    if (s.phase.idle()) s.selection.attach_selection = !s.selection.attach_selection;
  } else if (std::holds_alternative<Action::EditSelectedImage>(kind)) {
    if (s.phase.idle()) {
      s.selection.edit_picture = !s.selection.edit_picture;
      // The effort was picked for the other mode, so it is dropped on each switch.
      s.selection.effort.reset();
    }
  } else if (const auto* remove = std::get_if<Action::RemoveAttachment>(&kind)) {
    // The index comes from the panel and may be out of date after an earlier removal; one past the
    // end is ignored.
    if (remove->index < s.selection.attachments.size())
      s.selection.attachments.erase(s.selection.attachments.begin() + static_cast<std::ptrdiff_t>(remove->index));
  } else if (const auto* message = std::get_if<Action::DeleteMessage>(&kind)) {
    delete_message(f, message->message);
  } else if (std::holds_alternative<Action::AcpAllow>(kind) || std::holds_alternative<Action::AcpAlwaysAllow>(kind) ||
             std::holds_alternative<Action::AcpDeny>(kind)) {
    answer_permission(f, kind);
  } else if (std::holds_alternative<Action::Reset>(kind) || std::holds_alternative<Action::OpenConversation>(kind) ||
             std::holds_alternative<Action::DeleteConversation>(kind)) {
    switch_conversation(f, kind);
  }
}

}  // namespace tessarine::agent::session
