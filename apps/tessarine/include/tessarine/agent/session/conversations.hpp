// The private agent conversations a deck keeps in its metadata: the list,
// its stored JSON, and the exchange with the document's live session.
// Kept apart from `session.hpp` so the document's state can hold the list
// without the session's headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/uuid.hpp"
#include "json_text/reader.hpp"
#include "json_text/value.hpp"
#include "tsr_agent/preferences.hpp"
#include "tsr_agent/transcript.hpp"

namespace tessarine::agent::session {

struct Session;

// Who a model context was built for: the provider and its identity text
// (empty for the cloud, the model id for OpenRouter, the ACP agent).
struct Identity {
  tsr_agent::Provider provider = tsr_agent::Provider::Cloud;
  std::string text;
  friend bool operator==(const Identity&, const Identity&) = default;
};

namespace conversations {

inline constexpr std::size_t kStoredBudget = 350'000;
inline constexpr std::string_view kNewConversation = "New conversation";
inline constexpr std::string_view kImageAttachment = "[Image attachment]";

struct Conversation {
  common::Uuid id;
  common::Uuid conversation;  // the model context's id
  std::vector<tsr_agent::transcript::Row> rows;
  std::vector<json_text::Value> history;
  std::optional<Identity> provider;

  // The first "You" message, at most 65 characters, else "New conversation".
  std::string title() const;
  friend bool operator==(const Conversation&, const Conversation&) = default;
};

struct Conversations {
  std::vector<Conversation> threads;  // oldest first
  std::optional<common::Uuid> selected;
  // Raised by every change; not stored (0 after reading).
  std::uint64_t revision = 0;

  bool is_empty() const { return threads.empty(); }
  void select(std::optional<common::Uuid> id);
  void remove(const common::Uuid& id);
  // The live session copied in when it changed; a session with rows but no
  // stored id is given one.
  void capture(Session& session);
  // A fresh session showing the selected conversation, else a default one.
  Session restore() const;

  // {"selected", "threads"}, keys in byte order.
  json_text::Value to_json() const;
  static json_text::Result<Conversations> read(const json_text::Value& value);
  friend bool operator==(const Conversations&, const Conversations&) = default;
};

// The model history as it is stored: pictures dropped, and within the
// budget, else rebuilt from the transcript's messages.
std::vector<json_text::Value> durable_history(const std::vector<json_text::Value>& history,
                                              const std::vector<tsr_agent::transcript::Row>& rows);

}  // namespace conversations
}  // namespace tessarine::agent::session
