// The agent's side of a document's shared chat: posting the composer's
// messages, the prompt an addressed message becomes, mirroring the run of
// this replica into the chat, and editing the user's sent messages.
#include "tessarine/agent/session/shared_chat.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/quote.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_agent/preferences.hpp"
#include "tsr_agent/registry.hpp"
#include "tsr_sync_ui/chat.hpp"

namespace tessarine::agent::session::shared_chat {

namespace {

using tsr_sync::chat::AuthorKind;
using tsr_sync::chat::RunState;
namespace transcript = tsr_agent::transcript;

// Upper bound on the human messages with_context looks at, counted from the newest back.
constexpr std::size_t kQuotedMessages = 12;
// Bytes that must remain in the budget once the quoted lines are taken; with fewer, with_context
// drops the quotes and sends the bare text.
constexpr std::size_t kSmallestContext = 76;

struct Decoded {
  UChar32 c = 0;
  std::size_t next = 0;
};

// Reads one UTF-8 character at `at`, which must be below text.size(). Malformed bytes give a
// negative c, but next still moves forward, so loops over the text end. For "é", c is 0xE9 and
// next is at + 2.
Decoded decode(std::string_view text, std::size_t at) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(s, i, static_cast<std::int32_t>(text.size()), c);
  return {c, static_cast<std::size_t>(i)};
}

// The character that ends just before `at`; `at` must be above 0.
UChar32 before(std::string_view text, std::size_t at) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_PREV(s, 0, i, c);
  return c;
}

// Letters and numbers of any script and the underscore. Malformed input, below 0, is not a word
// character.
bool word_char(UChar32 c) {
  if (c < 0) return false;
  if (c == '_') return true;
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool white(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

std::size_t skip_white(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const Decoded d = decode(text, at);
    if (!white(d.c)) break;
    at = d.next;
  }
  return at;
}

// Steps back by whole characters, since white space can take several bytes: "a" followed by a
// no-break space is 3 bytes long and is cut to 1.
std::string_view trim_end(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  auto end = static_cast<std::int32_t>(text.size());
  while (end > 0) {
    auto i = end;
    UChar32 c = 0;
    U8_PREV(s, 0, i, c);
    if (!white(c)) break;
    end = i;
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

std::string_view trim(std::string_view text) { return trim_end(text.substr(skip_white(text, 0))); }

// The bytes of `text` from `at` that spell `name` letter by letter once
// both are lower-cased; none when they do not.
std::optional<std::size_t> matches(std::string_view text, std::size_t at, std::string_view name) {
  std::size_t i = at, j = 0;
  while (j < name.size()) {
    if (i >= text.size()) return std::nullopt;
    const Decoded a = decode(text, i), b = decode(name, j);
    if (a.c < 0 || b.c < 0 || u_tolower(a.c) != u_tolower(b.c)) return std::nullopt;
    i = a.next;
    j = b.next;
  }
  // The name must end where the word ends, so "agents" does not match "agent".
  if (i < text.size() && word_char(decode(text, i).c)) return std::nullopt;
  // Counted in bytes of `text`, which can differ from name.size(): the Kelvin sign takes three
  // bytes and lower-cases to the one-byte k.
  return i - at;
}

// True where a character starts or the text ends. In "é", 0 and 2 are boundaries and 1 is not.
bool on_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// The reply streamed so far and its stream key: a waiting MCP call keeps
// the turn it interrupted, else a thinking phase streams it.
std::optional<std::pair<std::string, Uuid>> live_text(const Session& s) {
  if (s.run && s.run->pending_mcp && s.run->pending_mcp->resume)
    return std::pair{s.run->pending_mcp->resume->text, s.run->pending_mcp->resume->request};
  if (const auto* thinking = std::get_if<Thinking>(&s.phase.value)) return std::pair{thinking->text, thinking->request};
  return std::nullopt;
}

// Only an installed ACP agent has a name of its own; for other providers just "@agent" addresses
// the agent.
std::optional<std::string> agent_name(const tsr_agent::Preferences& preferences) {
  if (preferences.provider != tsr_agent::Provider::Acp) return std::nullopt;
  const auto* installed = preferences.installed_acp_agent();
  if (installed == nullptr) return std::nullopt;
  return installed->name;
}

AuthorKind kind_of(const transcript::Row& row) {
  if (row.label == transcript::kTool) return AuthorKind::Tool;
  if (row.label == transcript::kError || row.label == transcript::kToolError) return AuthorKind::Error;
  return AuthorKind::Agent;
}

RunState state_of(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return RunState::Done;
    case Outcome::Stopped: return RunState::Stopped;
    case Outcome::Error: return RunState::Error;
  }
  return RunState::Done;
}

// For messages that are not edited afterwards, so the new message's id is dropped. Streamed text
// goes through Run::write_partial, which keeps it.
std::expected<void, std::string> append(SharedChat& chat, const Run& run, AuthorKind kind, std::string_view text,
                                        std::string_view detail) {
  auto added = chat.append(kind, text, detail, run.run, run.message);
  if (!added) return std::unexpected(added.error());
  return {};
}

// One transcript row into the chat (step 6 of a flush).
std::expected<void, std::string> mirror(SharedChat& chat, Run& run, const transcript::Row& row,
                                        const std::optional<std::pair<std::string, Uuid>>& live) {
  const AuthorKind kind = kind_of(row);
  // The row noted by mark_stop_row makes the run end as Stopped. An agent row there is posted as
  // it is, not taken for the final form of the streamed reply.
  if (run.stop_row == row.id) {
    run.outcome = Outcome::Stopped;
    if (kind == AuthorKind::Agent) return append(chat, run, kind, row.text, row.detail);
  } else if (row.label == transcript::kError) {
    run.outcome = Outcome::Error;
  }
  if (kind == AuthorKind::Agent) {
    // The finished reply repeats what was streamed, so the part already frozen before a tool step
    // is cut off. With "Let me check." frozen, "Let me check. Done." leaves "Done.", which
    // replaces the open partial message or is appended when there is none.
    std::string_view rest = row.text;
    if (run.live && !run.live->first.empty() && rest.starts_with(run.live->first))
      rest = rest.substr(skip_white(rest, run.live->first.size()));
    if (run.partial_text) {
      if (!rest.empty() && rest != *run.partial_text) {
        if (auto edited = chat.edit_text(run.partial, rest); !edited) return edited;
      }
    } else if (!rest.empty()) {
      if (auto added = append(chat, run, kind, rest, row.detail); !added) return added;
    }
    run.partial_text.reset();
    run.live.reset();
    return {};
  }
  // The reply part streamed before a tool step is frozen where the step
  // came, so the step sits between the two parts.
  if (live && row.streamed_len != 0) {
    const auto& [text, key] = *live;
    if (!run.live || run.live->second != key) run.live = std::pair{std::string(), key};
    std::string& prefix = run.live->first;
    const std::size_t offset = row.streamed_len;
    // The offset must lie beyond the frozen prefix, within the text and between characters, and
    // the text must still begin with that prefix. Otherwise nothing is frozen for this row. With
    // an empty prefix and "Looking. Now editing", an offset of 8 freezes "Looking.".
    if (offset > prefix.size() && offset <= text.size() && on_boundary(text, offset) && text.starts_with(prefix)) {
      std::string_view piece = std::string_view(text).substr(prefix.size(), offset - prefix.size());
      if (!prefix.empty()) piece = piece.substr(skip_white(piece, 0));
      piece = trim_end(piece);
      if (!piece.empty())
        if (auto written = run.write_partial(chat, piece); !written) return written;
      prefix = text.substr(0, offset);
    }
  }
  // Closes the partial message so that text streamed later opens a new one below this row.
  // run.live stays, as write_live needs the prefix to skip the frozen part.
  run.partial_text.reset();
  return append(chat, run, kind, row.text, row.detail);
}

bool chat_usable(const SharedChat& chat, const ChatScope& scope) {
  return chat.scope() == scope && !chat.access_denied() && chat.member().has_value();
}

}  // namespace

// ---- Run

std::expected<void, std::string> Run::write_live(SharedChat& chat, const Uuid& key, std::string_view text) {
  // The frozen prefix belongs to one stream; a new key starts with an empty one.
  if (!live || live->second != key) live = std::pair{std::string(), key};
  std::string& prefix = live->first;
  std::string_view rest = text;
  // Only text after the prefix is written: with "Looking." frozen, "Looking. Now" writes "Now". If
  // the text no longer begins with the prefix, the prefix is dropped and the whole text is
  // written.
  if (rest.starts_with(prefix)) {
    rest.remove_prefix(prefix.size());
    if (!prefix.empty()) rest = rest.substr(skip_white(rest, 0));
  } else {
    prefix.clear();
  }
  if (rest.empty()) return {};
  return write_partial(chat, rest);
}

// Keeps one chat message growing: the first call appends it and remembers its id, later calls edit
// it, and unchanged text writes nothing. The stored copy is updated only after a successful write,
// so a failed one is tried again on the next call.
std::expected<void, std::string> Run::write_partial(SharedChat& chat, std::string_view text) {
  if (!partial_text) {
    auto added = chat.append(AuthorKind::Agent, text, {}, run, message);
    if (!added) return std::unexpected(added.error());
    partial = *added;
    partial_text = std::string(text);
    return {};
  }
  if (*partial_text == text) return {};
  if (auto edited = chat.edit_text(partial, text); !edited) return edited;
  partial_text = std::string(text);
  return {};
}

// ---- Edit

std::expected<Edit, std::string> Edit::begin(state::Studio& studio, const ChatScope& scope, const Uuid& message,
                                             std::string draft) {
  // Reads the message as it stands now and keeps it as the original that save() hands over beside
  // the new text, together with the scope the edit is tied to.
  SharedChat* chat = sync::chat::get_mut(studio);
  if (chat == nullptr || !chat_usable(*chat, scope)) return std::unexpected(std::string(kUnavailable));
  auto text = chat->human_text(message);
  if (!text) return std::unexpected(text.error());
  return Edit(std::move(*text), std::move(draft), scope, message);
}

bool Edit::available(const state::Studio& studio) const {
  const SharedChat* chat = sync::chat::get(studio);
  return chat != nullptr && chat_usable(*chat, scope_);
}

std::expected<void, std::string> Edit::save(state::Studio& studio, std::string_view text) const {
  if (!available(studio)) return std::unexpected(std::string(kUnavailable));
  // available() has just found the chat, so the pointer is not null here.
  return sync::chat::get_mut(studio)->edit_human(message_, original_, text);
}

// ---- Prompts

std::optional<std::string> without_address(std::string_view text, std::optional<std::string_view> agent) {
  std::vector<std::string_view> names{"agent"};
  if (agent && !agent->empty()) names.push_back(*agent);
  std::string out;
  std::size_t kept = 0;
  std::size_t at = text.find('@');
  while (at != std::string_view::npos) {
    std::optional<std::size_t> longest;
    if (at == 0 || !word_char(before(text, at)))
      for (std::string_view name : names)
        if (auto length = matches(text, at + 1, name); length && (!longest || *length > *longest)) longest = length;
    if (!longest) {
      at = text.find('@', at + 1);
      continue;
    }
    out += text.substr(kept, at - kept);
    std::size_t next = at + 1 + *longest;
    // Punctuation that sets off the address goes with it: "@agent, center it" becomes "center it".
    if (next < text.size() && (text[next] == ',' || text[next] == ':' || text[next] == ';')) {
      ++next;
    } else if (next == text.size() ||
               (static_cast<unsigned char>(text[next]) < 0x80 && std::ispunct(static_cast<unsigned char>(text[next])))) {
      // Before other ASCII punctuation or the end, the space in front of the address goes instead:
      // "center it @agent." becomes "center it.".
      out.resize(trim_end(out).size());
    }
    kept = skip_white(text, next);
    at = text.find('@', kept);
  }
  out += text.substr(kept);
  const std::string_view result = trim(out);
  if (result.empty()) return std::nullopt;
  return std::string(result);
}

// Puts recent human messages in front of the addressed one, within kMessageLimit less the size of
// `text`. Returns `text` alone when nothing fits or too little room is left.
std::string with_context(std::span<const tsr_sync::chat::Message> messages, std::string_view text) {
  std::size_t budget = text.size() > kMessageLimit ? 0 : kMessageLimit - text.size();
  std::vector<std::string> lines;
  std::size_t humans = 0;
  for (auto m = messages.rbegin(); m != messages.rend() && humans < kQuotedMessages; ++m) {
    if (m->author.kind != AuthorKind::Human) continue;
    ++humans;
    std::string line = common::debug_quoted(m->author.name) + ": " + common::debug_quoted(m->text);
    // Stops at the first line that does not fit, so the quotes run without a gap up to the newest.
    // The strict comparison also keeps the subtraction below, line plus newline, from going under
    // zero.
    if (line.size() >= budget) break;
    budget -= line.size() + 1;
    lines.push_back(std::move(line));
  }
  if (lines.empty() || budget < kSmallestContext) return std::string(text);
  std::string out = std::string(kContextHeading) + "\n\n";
  // The lines were gathered newest first; reading them backwards puts the oldest on top.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line != lines.rbegin()) out += "\n";
    out += *line;
  }
  out += "\n\n" + std::string(kAddressedHeading) + "\n";
  out += text;
  return out;
}

// Posts the composer's text. The result is an error, an empty optional when the message was posted
// without starting a run, or the prompt for the run it started. Refusals come before post_human,
// so refused text is not posted.
std::expected<std::optional<std::string>, std::string> submit(state::Studio& studio, Session& s,
                                                              std::string_view text,
                                                              const tsr_agent::Preferences& preferences) {
  if (text.size() > kMessageLimit) return std::unexpected(std::string(kTooLong));
  SharedChat* chat = sync::chat::get_mut(studio);
  if (chat == nullptr) return std::unexpected(std::string(kNoChat));
  const std::optional<std::string> name = agent_name(preferences);
  const bool addressed =
      tsr_sync::chat::addressed_to_agent(text, name ? std::optional<std::string_view>(*name) : std::nullopt);
  std::optional<std::string> prompt;
  if (addressed) {
    // Only a message to the agent has to wait; others can be posted while a run is going.
    if (!s.phase.idle() || s.shared_run) return std::unexpected(std::string(kBusy));
    if (s.selection.mode != tsr_agent::Mode::Design) {
      prompt = without_address(text, name ? std::optional<std::string_view>(*name) : std::nullopt);
      if (!prompt) return std::unexpected(std::string(kNothingLeft));
    } else {
      auto messages = chat->messages();
      if (!messages) return std::unexpected(messages.error());
      // Runs before the message is posted, so the message is not quoted as its own context.
      prompt = with_context(*messages, text);
    }
  }
  auto posted = chat->post_human(text, name ? std::string_view(*name) : std::string_view());
  if (!posted) return std::unexpected(posted.error());
  if (!posted->run) return std::optional<std::string>{};
  // flush() records s.history under this run's id, so entries from earlier runs are dropped first.
  s.history.clear();
  Run run;
  run.scope = chat->scope();
  run.run = *posted->run;
  run.message = posted->message;
  // Rows already in the transcript count as flushed, which keeps them out of this run's mirror.
  run.flushed = s.row_count;
  s.shared_run = std::move(run);
  return prompt;
}

// ---- Mirroring

void flush(state::Studio& studio, Session& s) {
  SharedChat* chat = sync::chat::get_mut(studio);
  if (chat == nullptr) return;
  if (!s.shared_run) {
    chat->stop_orphaned_runs(std::nullopt);
    return;
  }
  Run& run = *s.shared_run;
  // The run is kept, not ended; a later flush goes on if the scope matches and access is back.
  if (chat->scope() != run.scope || chat->access_denied()) return;
  const std::optional<std::pair<std::string, Uuid>> live = live_text(s);
  const bool idle = s.phase.idle();
  // Each failure ends the flush with the run still held. The progress marks move only after a
  // successful write, so the next flush resumes at the step that failed.
  const auto failed = [&](const std::string& error) { studio->set_status(std::string(kWriteFailed) + error, true); };

  // Text set aside by preserve_partial goes first, ahead of the rows added since. It is put back
  // if the write fails.
  if (run.preserved.text) {
    std::string kept = std::move(*run.preserved.text);
    run.preserved.text.reset();
    if (auto written = run.write_live(*chat, run.preserved.key, kept); !written) {
      run.preserved.text = std::move(kept);
      return failed(written.error());
    }
  }
  for (const transcript::Row& row : s.rows) {
    if (row.id <= run.flushed) continue;
    // The user's own row is passed over, since submit() already posted that message, but it still
    // moves the mark.
    if (row.label != transcript::kYou)
      if (auto mirrored = mirror(*chat, run, row, live); !mirrored) return failed(mirrored.error());
    run.flushed = row.id;
  }
  for (; run.recorded < s.history.size(); ++run.recorded)
    if (auto recorded = chat->record(run.run, for_model(s.history[run.recorded])); !recorded)
      return failed(recorded.error());
  // After the rows, so the text still streaming lands below the steps that came before it.
  if (live && !live->first.empty())
    if (auto written = run.write_live(*chat, live->second, live->first); !written) return failed(written.error());
  // The run is closed only once the session is idle and everything above has been written.
  if (!idle) return;
  if (auto finished = chat->finish_run(run.run, state_of(run.outcome)); !finished) return failed(finished.error());
  s.shared_run.reset();
}

// Call before leaving a phase whose streamed text would be lost. The text moves to the run for the
// next flush, and the thinking phase is emptied so the same text is not also taken as live.
void preserve_partial(Session& s) {
  if (!s.shared_run) return;
  auto live = live_text(s);
  if (!live || live->first.empty()) return;
  s.shared_run->preserved = Preserved{live->second, std::move(live->first)};
  if (auto* thinking = std::get_if<Thinking>(&s.phase.value)) thinking->text.clear();
}

// Takes the latest row as the stop row, so call it right after adding that row and before any
// other.
void mark_stop_row(Session& s) {
  if (s.shared_run) s.shared_run->stop_row = s.row_count;
}

// Nothing outside a shared run; 0 when no reply is streaming, which mirror() takes as no text to
// freeze.
std::optional<std::uint64_t> streamed_len(const Session& s) {
  if (!s.shared_run) return std::nullopt;
  const auto live = live_text(s);
  return live ? live->first.size() : 0;
}

// Whether the run should end. A missing chat, another scope or denied access ends it. Being
// offline does not, since ownership is only checked while connected.
bool stopped(state::Studio& studio, const Session& s) {
  if (!s.shared_run) return false;
  SharedChat* chat = sync::chat::get_mut(studio);
  if (chat == nullptr || chat->scope() != s.shared_run->scope || chat->access_denied()) return true;
  if (!chat->connected()) return false;
  return !chat->owns_working_run(s.shared_run->run);
}

// Narrower than stopped(): looks only at the chat, its scope and access, not at whether the run is
// still owned.
bool scope_lost(const state::Studio& studio, const Session& s) {
  if (!s.shared_run) return false;
  const SharedChat* chat = sync::chat::get(studio);
  if (chat == nullptr || chat->scope() != s.shared_run->scope) return true;
  return chat->access_denied();
}

}  // namespace tessarine::agent::session::shared_chat
