// The shared chat of a document: a CRDT document of its own with the root
// list "messages" (one map container per message, oldest first) and the
// root map "runs" (one map container per agent run). `Chat` creates, reads
// and changes messages and runs with their limits and ownership checks;
// every refusal comes before the first write. The free functions read
// entries and decide whether a text mentions a member or the agent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/doc.hpp"
#include "tsr_sync/error.hpp"

namespace json_text {
class Value;
}  // namespace json_text

namespace tsr_sync::chat {

using common::Uuid;

inline constexpr std::size_t kMaxText = 65'536;
inline constexpr std::size_t kMaxDetail = 262'144;
inline constexpr std::size_t kMaxAuthorName = 1'024;
inline constexpr std::size_t kMaxHistoryEntry = 131'072;

enum class AuthorKind : std::uint8_t { Human = 0, Agent = 1, Tool = 2, Error = 3, System = 4 };
// "human", "agent", "tool", "error", "system".
std::string_view kind_name(AuthorKind kind);

struct Author {
  Uuid user;
  std::string name;
  AuthorKind kind = AuthorKind::Human;
  friend bool operator==(const Author&, const Author&) = default;
};

struct Message {
  Uuid id;
  std::int64_t at = 0;  // ms since the Unix epoch
  Author author;
  std::string text;
  std::string detail;
  std::optional<Uuid> run;
  std::optional<Uuid> reply_to;
  bool addressed = false;  // to the agent
  friend bool operator==(const Message&, const Message&) = default;
};

enum class RunState : std::uint8_t { Working = 0, Done = 1, Stopped = 2, Error = 3 };
// "working", "done", "stopped", "error".
std::string_view state_name(RunState state);

// One shared chat as the chat session sees it.
struct ChatScope {
  Uuid doc;
  Uuid replica;
  Uuid user;
  friend bool operator==(const ChatScope&, const ChatScope&) = default;
};

class Chat {
 public:
  // An empty chat under the peer id; the reserved all-ones id is refused.
  static Result<Chat> create(crdt::PeerId peer);

  crdt::Doc& document() { return doc_; }
  // Whether the state changed.
  Result<bool> import(std::span<const std::uint8_t> bytes);
  Result<crdt::Bytes> updates_since(const crdt::VersionVector& since);

  // Every readable message in list order; unreadable elements are left out.
  std::vector<Message> messages();
  // The newest readable message with the id.
  std::optional<Message> get(const Uuid& id);
  Result<void> add(const Message& message);
  Result<void> edit_text(const Uuid& id, const Uuid& editor, std::string_view text);
  // The text of the asking account's own human message.
  Result<std::string> human_text(const Uuid& id, const Uuid& asking);

  Result<void> begin_run(const Uuid& run, const Uuid& owner, std::int64_t started_ms);
  // Appends one history entry, written as compact JSON.
  Result<void> record(const Uuid& run, const Uuid& owner, const json_text::Value& entry);
  Result<void> finish_run(const Uuid& run, const Uuid& owner, RunState state,
                          std::int64_t ended_ms);
  Result<crdt::MapHandle> owned_run(const Uuid& run, const Uuid& account);

 private:
  explicit Chat(crdt::Doc doc) : doc_(std::move(doc)) {}
  // The newest element of "messages" whose "id" is the id.
  std::optional<crdt::MapHandle> find(const Uuid& id);

  crdt::Doc doc_;
};

// Readers of one map's entries.
std::optional<std::string> string(const crdt::MapHandle& map, std::string_view key);
std::optional<Uuid> uuid(const crdt::MapHandle& map, std::string_view key);
// The map container an entry names.
std::optional<crdt::MapHandle> as_map(crdt::Doc& doc, const std::optional<crdt::Value>& entry);

std::optional<Message> read_message(crdt::Doc& doc, const crdt::MapHandle& map);
Result<Author> read_author(const crdt::MapHandle& map);

// "@" + name, byte-exact, with no word character (letter, number, "_")
// right before the "@" or right after the name.
bool contains_mention(std::string_view text, std::string_view name);
// The same after full lower-casing of both.
bool mentions(std::string_view text, std::string_view member_name);
// "@agent" in any case, or the agent's own name in any case.
bool addressed_to_agent(std::string_view text, std::optional<std::string_view> agent_name);
// The longest prefix of at most bytes bytes that ends on a character boundary.
std::string_view prefix(std::string_view text, std::size_t bytes);

}  // namespace tsr_sync::chat
