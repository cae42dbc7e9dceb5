// The in-memory sample conversation: the local member, a second member and
// that member's agent, with one finished run; never connected.
#include "crdt/doc.hpp"
#include "json_text/value.hpp"
#include "chat_state.hpp"

namespace tsr_sync_ui::chat {

namespace {

// Ids differ only in their last byte and stay the same on each run, so a reply or a run below can
// name its target by repeating the byte: sample(0x69) is both the request and what the tool and
// agent messages answer.
Uuid sample(std::uint8_t last) {
  Uuid id{};
  id.bytes[15] = last;
  return id;
}

}  // namespace

// The second member's side is played on a separate Chat built from a snapshot of the first and
// then imported back as updates, so those edits carry the peer id of sample(0x68). The replica
// passed in must differ from that id, or two writers would share one peer.
std::expected<SharedChat, std::string> scripted_chat(const Uuid& replica) {
  using tsr_sync_protocol::Role;
  auto made = SharedChat::create(sample(0x67), replica, sample(0x65), std::nullopt);
  if (!made) return made;
  SharedChat chat = std::move(*made);
  auto& s = chat.state();
  const Member first{sample(0x65), "Alice", 1, Role::Owner};
  const Member second{sample(0x66), "Bob", 3, Role::Editor};
  s.member = first;
  s.members = {first, second};
  // live() needs both flags, and no welcome will arrive to set them.
  s.synced = s.welcomed = true;
  s.first_sync = false;
  if (auto sent = chat.send_human("The opening slide is ready for review.", ""); !sent)
    return std::unexpected(sent.error());

  auto other = tsr_sync::chat::Chat::create(tsr_sync::replica_peer_id(sample(0x68)));
  if (!other) return std::unexpected(other.error().display());
  // Taken after send_human, so the second chat starts with the opening message and its edits build
  // on it.
  auto snapshot = s.chat.document().export_snapshot();
  if (!snapshot) return std::unexpected(snapshot.error().display());
  if (auto imported = other->import(*snapshot); !imported)
    return std::unexpected(imported.error().display());

  const std::int64_t t = now_ms();
  const tsr_sync::chat::Author bob{second.user, second.name, AuthorKind::Human};
  // Tool and agent messages keep the second member's id and name; the author's kind alone tells
  // them apart.
  auto message = [&](std::uint8_t id, AuthorKind kind, std::string text, std::optional<Uuid> run,
                     std::optional<Uuid> reply_to, bool addressed) {
    Message m;
    m.id = sample(id);
    m.at = t;
    m.author = bob;
    m.author.kind = kind;
    m.text = std::move(text);
    m.run = run;
    m.reply_to = reply_to;
    m.addressed = addressed;
    return m;
  };
  const Uuid run = sample(0x6a);
  json_text::Value::Object entry;
  entry.push_back({"role", {}, {}, json_text::Value::string("assistant")});
  entry.push_back(
      {"content", {}, {}, json_text::Value::string("I increased the title size on slide 1.")});
  // A braced list is evaluated in full, left to right, before the loop body runs. The run
  // therefore begins before its messages and finishes last, and an early failure is reported only
  // after the later steps were tried.
  for (auto step : {
           other->add(message(0x6d, AuthorKind::Human,
                              "@Alice could you check the opening slide?", std::nullopt,
                              std::nullopt, false)),
           other->add(message(0x69, AuthorKind::Human,
                              "@agent make the opening title easier to read.", std::nullopt,
                              std::nullopt, true)),
           other->begin_run(run, second.user, t),
           other->add(message(0x6b, AuthorKind::Tool, "Updated the title size", run, sample(0x69),
                              false)),
           other->add(message(0x6c, AuthorKind::Agent, "I increased the title size on slide 1.",
                              run, sample(0x69), false)),
           other->record(run, second.user, json_text::Value::object(std::move(entry))),
           other->finish_run(run, second.user, RunState::Done, t),
       })
    if (!step) return std::unexpected(step.error().display());
  // Measured against the first chat's version, so the opening message it already holds is not sent
  // back.
  auto updates = other->updates_since(s.chat.document().version());
  if (!updates) return std::unexpected(updates.error().display());
  auto changed = s.chat.import(*updates);
  if (!changed) return std::unexpected(changed.error().display());
  if (*changed) ++s.revision;
  // Nothing will confirm a send here, so whatever still waits is dropped.
  s.pending.clear();
  return chat;
}

}  // namespace tsr_sync_ui::chat
