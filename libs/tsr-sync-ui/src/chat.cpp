/*
 * Holds one replica's copy of a shared chat and turns user and agent actions into updates for it.
 * Creation replays the updates still pending in the outbox. Sending, editing, recording and run
 * changes all end in change(), which tries the edit on a staging copy, writes the resulting update
 * to the outbox if there is one, imports it into the live chat and queues it as pending. Edits
 * need a synced chat with a known member, and agent output also needs a working run owned by this
 * account and peer. Long agent texts are spread over a chain of messages.
 */
#include "tsr_sync_ui/chat.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <variant>

#include "crdt/doc.hpp"
#include "ecs/log.hpp"
#include "json_text/value.hpp"
#include "json_text/write.hpp"
#include "tsr_sync/mirror.hpp"
#include "chat_state.hpp"

namespace tsr_sync_ui::chat {

using namespace std::chrono_literals;
using tsr_sync::chat::Chat;

namespace {

constexpr auto kTypingFor = 3s;
constexpr std::string_view kWaitConnect = "Wait for the shared chat to connect";
constexpr std::string_view kEnded = "Access to this chat has ended";
constexpr std::string_view kNoRun = "This agent run is no longer active on this replica";

Instant steady_now() { return std::chrono::steady_clock::now(); }

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

// Returns the complaint, or none when the text may be sent. Empty text counts as blank, and the
// limit is in bytes, so accented letters use it up faster than plain ones.
std::optional<std::string> check_human(std::string_view text) {
  if (blank(text)) return std::string("Enter a message");
  if (text.size() > kMaxHuman) return std::string("Shorten the message to 24,000 bytes or less");
  return std::nullopt;
}

// Finds the longest string value, measured in bytes; object keys are not candidates. On a tie the
// one visited last wins, and object members are visited in key order, so their stored order does
// not change the result: {"b":"xx","a":"yy"} gives "xx". The pointer refers into the value itself
// and lets the caller shorten that string in place.
void longest_in(json_text::Value& value, std::string*& best) {
  if (value.is_string()) {
    if (!best || value.as_string().size() >= best->size()) best = &value.as_string();
  } else if (value.is_array()) {
    for (auto& item : value.items()) longest_in(item, best);
  } else if (value.is_object()) {
    auto& members = value.members();
    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].key < members[b].key; });
    for (auto i : order) longest_in(members[i].value, best);
  }
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

// Empty text gives one empty piece, so callers can rely on parts.front(). Joined in order, the
// pieces give the text back.
std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return {std::string()};
  while (!text.empty()) {
    auto piece = tsr_sync::chat::prefix(text, kMaxPiece);
    if (piece.empty()) piece = text.substr(0, 1);  // never stall on a broken sequence
    out.emplace_back(piece);
    text.remove_prefix(piece.size());
  }
  return out;
}

std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A system clock set before 1970 gives 0 instead of a negative time.
  return ms < 0 ? 0 : ms;
}

std::string* shrink_event::longest(json_text::Value& value) {
  std::string* best = nullptr;
  longest_in(value, best);
  return best;
}

// --- Creating and state

SharedChat::SharedChat(std::unique_ptr<State> s) : s_(std::move(s)) {}
SharedChat::SharedChat(SharedChat&&) noexcept = default;

// The current state moves into a temporary first, so it is torn down by the class's own
// destructor, and only after s_ holds the new state.
SharedChat& SharedChat::operator=(SharedChat&& other) noexcept {
  if (this != &other) {
    SharedChat old(std::move(*this));
    s_ = std::move(other.s_);
  }
  return *this;
}

std::expected<SharedChat, std::string> SharedChat::open(const ChatScope& scope,
                                                        std::filesystem::path folder, Now now) {
  return create(scope.doc, scope.replica, scope.user, Outbox::at(std::move(folder)),
                std::move(now));
}

std::expected<SharedChat, std::string> SharedChat::create(const Uuid& document,
                                                          const Uuid& replica, const Uuid& account,
                                                          std::optional<Outbox> outbox, Now now) {
  // The peer is derived from the replica, so the same replica writes under the same peer after a
  // restart.
  const auto peer = tsr_sync::replica_peer_id(replica);
  auto chat = Chat::create(peer);
  if (!chat) return std::unexpected(chat.error().display());
  auto s = std::make_unique<State>(std::move(*chat));
  s->now = now ? std::move(now) : Now(steady_now);
  s->retry_at = s->now();
  s->document = document;
  s->replica = replica;
  s->account = account;
  if (outbox) {
    // Updates that were stored but are still pending go back into the fresh chat and then into the
    // queue. One unreadable or rejected update fails the whole creation, so no chat opens with
    // part of its own edits absent.
    auto pending = outbox->pending(peer);
    if (!pending) return std::unexpected(pending.error());
    for (const auto& update : *pending)
      if (auto imported = s->chat.import(update.bytes); !imported)
        return std::unexpected(imported.error().display());
    s->pending = std::move(*pending);
    auto marker = outbox->has_run_marker();
    if (!marker) return std::unexpected(marker.error());
    s->run_marker = *marker;
  }
  s->outbox = std::move(outbox);
  return SharedChat(std::move(s));
}

ChatScope SharedChat::scope() const { return {s_->document, s_->replica, s_->account}; }
bool SharedChat::in_memory() const { return !s_->outbox; }
bool SharedChat::connected() const { return s_->live(); }
bool SharedChat::connecting() const {
  return (s_->ticket || s_->socket) &&
         (!(s_->welcomed && s_->synced) || s_->catching_up || s_->denied);
}
// Tests the same three conditions that change() checks before it accepts an edit.
bool SharedChat::writable() const { return s_->synced && s_->member && !s_->denied; }
bool SharedChat::access_denied() const { return s_->denied; }
bool SharedChat::denied_for(const Uuid& account) const {
  return s_->denied && account == s_->account;
}
std::uint64_t SharedChat::revision() const { return s_->revision; }
const std::vector<Member>& SharedChat::members() const { return s_->members; }
const std::optional<Member>& SharedChat::member() const { return s_->member; }
const std::optional<std::string>& SharedChat::unsent() const { return s_->unsent; }
const std::deque<Pending>& SharedChat::pending() const { return s_->pending; }
bool SharedChat::run_marker() const { return s_->run_marker; }
// Lasts less than three seconds from the latest mark_typing; sending a message ends it at once.
bool SharedChat::typing() const {
  return s_->typed_at && s_->now() - *s_->typed_at < kTypingFor;
}
void SharedChat::mark_typing() { s_->typed_at = s_->now(); }
Chat& SharedChat::document() { return s_->chat; }
const std::vector<Uuid>& SharedChat::continuations(const Uuid& first) const {
  // A message without continuations has no entry; the static vector gives the returned reference
  // something that outlives the call.
  static const std::vector<Uuid> none;
  auto it = s_->continuations.find(first);
  return it == s_->continuations.end() ? none : it->second;
}

// --- Edits

std::expected<void, std::string> SharedChat::change(const Edit& edit) {
  // The edit runs on a copy, and the live chat changes only after the update has passed the size
  // check and the outbox write. An edit refused before that leaves the live chat as it was.
  auto& s = *s_;
  if (s.denied) return fail(kEnded);
  if (!s.synced || !s.member) return fail(kWaitConnect);
  // The copy is taken out of the state up front, and only the two successful exits put it back.
  // Every error return therefore discards it, together with an edit that was applied halfway.
  std::optional<Chat> staging = std::move(s.staging);
  s.staging.reset();
  // A copy made before the latest imports would place new messages where
  // the chat ended then, and check edits against old texts.
  if (staging && !(staging->document().version() == s.chat.document().version())) staging.reset();
  if (!staging) {
    // The copy writes under the live chat's own peer, so the two must not drift apart: a copy
    // whose update did not reach the live chat cannot be reused.
    auto fresh = Chat::create(s.peer());
    if (!fresh) return std::unexpected(fresh.error().display());
    auto snapshot = s.chat.document().export_snapshot();
    if (!snapshot) return std::unexpected(snapshot.error().display());
    if (auto imported = fresh->import(*snapshot); !imported)
      return std::unexpected(imported.error().display());
    staging = std::move(*fresh);
  }
  const auto before = staging->document().version();
  if (auto applied = edit(*staging); !applied) return std::unexpected(applied.error().display());
  // The edit changed nothing, so there is no update to store or send and the revision stays. The
  // copy still equals the live chat and is kept for the next edit.
  if (staging->document().version() == before) {
    s.staging = std::move(staging);
    return {};
  }
  auto bytes = staging->updates_since(before);
  if (!bytes) return std::unexpected(bytes.error().display());
  if (bytes->size() > kMaxChange)
    return fail("This chat change exceeds the 512 KiB limit for one chat update");
  auto update = Pending::from_bytes(*bytes, s.peer());
  if (!update) return std::unexpected(update.error());
  // Storing comes before the import, so an update that could not be written is neither shown nor
  // queued.
  if (s.outbox)
    if (auto written = s.outbox->write(*update); !written) return written;
  if (auto imported = s.chat.import(update->bytes); !imported)
    return std::unexpected(imported.error().display());
  s.pending.push_back(std::move(*update));
  ++s.revision;
  s.staging = std::move(staging);
  return {};
}

std::expected<std::vector<Message>, std::string> SharedChat::messages() {
  if (s_->denied) return std::vector<Message>{};
  return s_->chat.messages();
}

std::expected<std::string, std::string> SharedChat::human_text(const Uuid& id) {
  auto text = s_->chat.human_text(id, s_->account);
  if (!text) return std::unexpected(text.error().display());
  return *text;
}

std::expected<Message, std::string> SharedChat::message(AuthorKind kind, std::string_view text,
                                                        std::string_view detail,
                                                        std::optional<Uuid> run,
                                                        std::optional<Uuid> reply_to,
                                                        bool addressed) const {
  // The author's user and name come from the member record, so no message can be built before it
  // is known. The name is cut to the limit for author names.
  if (!s_->member) return fail(kWaitConnect);
  Message m;
  m.id = Uuid::new_v4();
  m.at = now_ms();
  m.author.user = s_->member->user;
  m.author.name = std::string(tsr_sync::chat::prefix(s_->member->name, tsr_sync::chat::kMaxAuthorName));
  m.author.kind = kind;
  m.text = std::string(text);
  m.detail = std::string(detail);
  m.run = run;
  m.reply_to = reply_to;
  m.addressed = addressed;
  return m;
}

std::expected<Uuid, std::string> SharedChat::add(AuthorKind kind, std::string_view text,
                                                 std::string_view detail, std::optional<Uuid> run,
                                                 std::optional<Uuid> reply_to, bool addressed) {
  auto m = message(kind, text, detail, run, reply_to, addressed);
  if (!m) return std::unexpected(m.error());
  if (auto done = change([&](Chat& c) { return c.add(*m); }); !done)
    return std::unexpected(done.error());
  return m->id;
}

std::expected<std::pair<Uuid, bool>, std::string> SharedChat::send_human(
    std::string_view text, std::string_view agent_name) {
  if (auto bad = check_human(text)) return std::unexpected(*bad);
  const bool addressed = tsr_sync::chat::addressed_to_agent(
      text, agent_name.empty() ? std::nullopt : std::optional<std::string_view>(agent_name));
  auto id = add(AuthorKind::Human, text, {}, std::nullopt, std::nullopt, addressed);
  if (!id) return std::unexpected(id.error());
  s_->typed_at.reset();
  return std::pair{*id, addressed};
}

std::expected<Posted, std::string> SharedChat::post_human(std::string_view text,
                                                          std::string_view agent_name) {
  // Text not addressed to the agent is sent as a plain message and returns no run. Addressed text
  // adds its message and begins the run within one change, so both land in the same update or
  // neither does.
  if (auto bad = check_human(text)) return std::unexpected(*bad);
  if (!tsr_sync::chat::addressed_to_agent(
          text, agent_name.empty() ? std::nullopt : std::optional<std::string_view>(agent_name))) {
    auto sent = send_human(text, agent_name);
    if (!sent) return std::unexpected(sent.error());
    return Posted{sent->first, std::nullopt};
  }
  auto m = message(AuthorKind::Human, text, {}, std::nullopt, std::nullopt, true);
  if (!m) return std::unexpected(m.error());
  const Uuid run = Uuid::new_v4();
  auto& s = *s_;
  bool set_marker = false;
  // The marker is set before the run exists, so a stored run is not left without one. Checking
  // writable() first avoids touching the outbox for a change that would be refused anyway.
  if (!s.run_marker && writable() && s.outbox) {
    if (auto marked = s.outbox->set_run_marker(true); !marked)
      return std::unexpected(marked.error());
    s.run_marker = true;
    set_marker = true;
  }
  const Uuid owner = s.account;
  auto done = change([&](Chat& c) -> tsr_sync::Result<void> {
    if (auto added = c.add(*m); !added) return added;
    return c.begin_run(run, owner, now_ms());
  });
  if (!done) {
    // Only a marker set by this call is taken back; an earlier one stays. If clearing it fails,
    // the flag stays true and keeps matching the outbox.
    if (set_marker && s.outbox->set_run_marker(false)) s.run_marker = false;
    return std::unexpected(done.error());
  }
  s.typed_at.reset();
  return Posted{m->id, run};
}

std::expected<Uuid, std::string> SharedChat::append(AuthorKind kind, std::string_view text,
                                                    std::string_view detail, const Uuid& run,
                                                    std::optional<Uuid> reply_to) {
  if (!owns_working_run(run)) return fail(kNoRun);
  auto parts = pieces(text);
  std::string kept;
  // The cut leaves room for the suffix, so the result is at most kMaxDetail bytes. From here
  // detail is a view into kept, which must live until add() has returned.
  if (detail.size() > kMaxDetail) {
    kept = std::string(tsr_sync::chat::prefix(detail, kMaxDetail - kShortened.size()));
    kept += kShortened;
    detail = kept;
  }
  auto id = add(kind, parts.front(), detail, run, reply_to, false);
  if (!id) return id;
  // The message so far holds only the first piece. Passing the full text to edit_text leaves that
  // piece unchanged and adds the others as continuations.
  if (parts.size() > 1)
    if (auto edited = edit_text(*id, text); !edited) return std::unexpected(edited.error());
  return id;
}

// Spreads the text over the message and its continuations in order. With a chain of three and a
// text of two pieces, two messages are rewritten and the third is emptied; with a chain of one and
// three pieces, two messages are added. Each step is its own change, so an error leaves the
// earlier pieces edited.
std::expected<void, std::string> SharedChat::edit_text(const Uuid& id, std::string_view text) {
  auto parts = pieces(text);
  std::vector<Uuid> chain{id};
  auto known = s_->continuations.find(id);
  if (known != s_->continuations.end())
    chain.insert(chain.end(), known->second.begin(), known->second.end());
  const Uuid editor = s_->account;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i < chain.size()) {
      const Uuid target = chain[i];
      auto done = change([&](Chat& c) { return c.edit_text(target, editor, parts[i]); });
      if (!done) return done;
      continue;
    }
    // The continuation copies the first message's author kind, run and reply target. One that
    // belongs to a run goes through append, which demands that the run is still working here; it
    // gets a single piece, so append does not call back into this function.
    auto first = s_->chat.get(id);
    if (!first) return fail("The message to continue is not in the shared chat");
    std::expected<Uuid, std::string> next =
        first->run ? append(first->author.kind, parts[i], {}, *first->run, first->reply_to)
                   : add(first->author.kind, parts[i], {}, std::nullopt, first->reply_to, false);
    if (!next) return std::unexpected(next.error());
    chain.push_back(*next);
    s_->continuations[id].push_back(*next);
  }
  // Surplus messages are emptied but stay in the chain, so a later, longer text fills them again.
  for (std::size_t i = parts.size(); i < chain.size(); ++i) {
    const Uuid target = chain[i];
    if (auto done = change([&](Chat& c) { return c.edit_text(target, editor, ""); }); !done)
      return done;
  }
  return {};
}

std::expected<void, std::string> SharedChat::edit_human(const Uuid& id, std::string_view began,
                                                        std::string_view text) {
  if (text.size() > kMaxHuman) return fail("Shorten the message to 24,000 bytes or less");
  if (blank(text)) return fail("Enter a message");
  const Uuid author = s_->account;
  // change() hands back errors as plain text, so this flag is what tells a text that differs from
  // the one the user began with from any other failure. The error returned inside the edit only
  // makes change() drop its copy.
  bool changed_meanwhile = false;
  auto done = change([&](Chat& c) -> tsr_sync::Result<void> {
    auto current = c.human_text(id, author);
    if (!current) return std::unexpected(current.error());
    if (*current != began) {
      changed_meanwhile = true;
      return std::unexpected(tsr_sync::Error::invalid("changed"));
    }
    return c.edit_text(id, author, text);
  });
  if (changed_meanwhile)
    return fail("This message changed. Cancel and reopen it to edit the latest text.");
  return done;
}

std::expected<void, std::string> SharedChat::record(const Uuid& run,
                                                    const json_text::Value& entry) {
  if (!owns_working_run(run)) return fail(kNoRun);
  std::optional<json_text::Value> fitted;
  if (json_text::write(entry, json_text::Layout::Compact).size() <= kMaxHistory) {
    fitted = entry;
  } else {
    json_text::Value copy = entry;
    // Shortens the longest string again and again, measuring the written JSON each time, because
    // escaping can make a string longer there than its own size. The pass limit bounds the work.
    for (int pass = 0; pass < 64 && !fitted; ++pass) {
      const auto length = json_text::write(copy, json_text::Layout::Compact).size();
      if (length <= kMaxHistory) {
        fitted = copy;
        break;
      }
      std::string* longest = shrink_event::longest(copy);
      if (!longest) break;
      // The excess includes room for the suffix and cannot wrap, since length is above kMaxHistory
      // here. At least half the string goes: of 1000 bytes, an excess of 300 keeps 500, an excess
      // of 800 keeps 200, and an excess of 1000 or more keeps none.
      const std::size_t over = length - (kMaxHistory - kShortened.size());
      const std::size_t half = longest->size() / 2;
      const std::size_t keep = std::min(half, longest->size() > over ? longest->size() - over : 0);
      const std::size_t cut = tsr_sync::chat::prefix(*longest, keep).size();
      // The longest string has already been shortened and nothing of it would remain, so another
      // cut would only put the suffix back.
      if (cut == 0 && ends_with(*longest, kShortened)) break;
      longest->resize(cut);
      *longest += kShortened;
    }
    // Shortening strings cannot help an entry made large by its keys or by many small values, so a
    // small placeholder object is recorded in its place.
    if (!fitted) {
      json_text::Value::Object members;
      json_text::Member only;
      only.key = "shortened";
      only.value = json_text::Value::string(std::string(kShortened.substr(1)));
      members.push_back(std::move(only));
      fitted = json_text::Value::object(std::move(members));
    }
  }
  const Uuid owner = s_->account;
  return change([&](Chat& c) { return c.record(run, owner, *fitted); });
}

std::vector<ActiveRun> SharedChat::active_runs() {
  std::vector<ActiveRun> out;
  // Reads the document's "runs" map directly. Entries with an unreadable id, another state, or no
  // owner or writer are skipped instead of failing the call. The peer is the writer of the map
  // entry, which ties a run to a replica as well as to an account.
  auto& doc = s_->chat.document();
  auto runs = doc.map("runs");
  for (const auto& key : runs.keys()) {
    auto id = Uuid::parse(key);
    if (!id) continue;
    auto map = tsr_sync::chat::as_map(doc, runs.get(key));
    if (!map) continue;
    if (tsr_sync::chat::string(*map, "state") != "working") continue;
    auto owner = tsr_sync::chat::uuid(*map, "owner");
    auto peer = runs.writer(key);
    if (!owner || !peer) continue;
    out.push_back(ActiveRun{*id, *owner, *peer});
  }
  return out;
}

bool SharedChat::owns_working_run(const Uuid& run) {
  const auto peer = s_->peer();
  // Both account and peer must match, so a run of the same account on another replica does not
  // count as owned here.
  for (const auto& r : active_runs())
    if (r.run == run && r.owner == s_->account && r.peer == peer) return true;
  return false;
}

std::vector<Uuid> SharedChat::working() {
  std::vector<Uuid> out;
  if (s_->denied) return out;
  // An owner appears once for each working run, so the list can hold duplicates.
  for (const auto& r : active_runs()) out.push_back(r.owner);
  return out;
}

std::expected<void, std::string> SharedChat::finish_run(const Uuid& run, RunState state) {
  if (!owns_working_run(run)) return fail(kNoRun);
  const Uuid owner = s_->account;
  return change([&](Chat& c) { return c.finish_run(run, owner, state, now_ms()); });
}

void SharedChat::stop_orphaned_runs(std::optional<Uuid> keep) {
  const auto peer = s_->peer();
  // active_runs() returns its own list, so finishing runs inside the loop does not disturb the
  // iteration. Runs of other accounts or peers, and the one to keep, are left alone.
  for (const auto& r : active_runs()) {
    if (r.owner != s_->account || r.peer != peer || (keep && r.run == *keep)) continue;
    // A refusal such as a chat that is not synced would meet the remaining runs too, so the first
    // failure ends the pass.
    if (!finish_run(r.run, RunState::Stopped)) return;
  }
}

}  // namespace tsr_sync_ui::chat
