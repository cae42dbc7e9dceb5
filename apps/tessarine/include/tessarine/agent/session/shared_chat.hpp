// The agent in a document's shared chat: a session that follows the chat
// posts the composer's messages there, a message addressed to the agent
// starts a run of this replica, and `flush` mirrors the run's transcript
// rows, its streamed reply and its model history into the chat until the
// run ends. The user's own sent messages are edited through `Edit`. Main
// thread only, inside the agent work system; the chat's traffic is the
// chat's own.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/uuid.hpp"
#include "tsr_sync/chat.hpp"

namespace tessarine::state {
class Studio;
}
namespace tsr_sync_ui::chat {
class SharedChat;
}
namespace tsr_agent {
struct Preferences;
}

namespace tessarine::agent::session {
struct Session;
}

namespace tessarine::agent::session::shared_chat {

using common::Uuid;
using tsr_sync::chat::ChatScope;
using tsr_sync_ui::chat::SharedChat;

inline constexpr std::size_t kMessageLimit = 24'000;
inline constexpr std::string_view kTooLong = "Shorten the message to 24,000 bytes or less";
inline constexpr std::string_view kNoChat = "Wait for the shared chat to connect";
inline constexpr std::string_view kBusy = "Wait for your agent to finish before starting another run.";
inline constexpr std::string_view kNothingLeft = "Describe what to create, before or after @agent.";
inline constexpr std::string_view kUnavailable = "Shared chat is no longer available";
inline constexpr std::string_view kWriteFailed = "Could not update shared chat: ";
inline constexpr std::string_view kContextHeading = "Earlier participant messages (quoted context):";
inline constexpr std::string_view kAddressedHeading = "Current addressed message:";

enum class Outcome : std::uint8_t { Done, Stopped, Error };

// Reply text kept when a turn was stopped, written by the next flush.
struct Preserved {
  Uuid key;
  std::optional<std::string> text;
};

// The run of this replica that answers one addressed message.
struct Run {
  std::optional<std::uint64_t> stop_row;
  // The stream being mirrored: the part already in finished messages,
  // and the stream's key (its request id).
  std::optional<std::pair<std::string, Uuid>> live;
  Uuid partial;
  // What `partial` shows; none while no growing message is open.
  std::optional<std::string> partial_text;
  Preserved preserved;
  ChatScope scope;
  Uuid run;
  Uuid message;
  std::uint64_t flushed = 0;
  std::uint64_t recorded = 0;
  Outcome outcome = Outcome::Done;

  // The stream's text so far; only what follows the prefix is written.
  std::expected<void, std::string> write_live(SharedChat& chat, const Uuid& key, std::string_view text);
  // Opens the growing message, or replaces its text when it changed.
  std::expected<void, std::string> write_partial(SharedChat& chat, std::string_view text);
};

// One of the user's sent messages being edited in the composer.
class Edit {
 public:
  // Fails with "Shared chat is no longer available" unless the chat has
  // the scope, lets the user in and knows the member; a message that is
  // not the user's own fails with the chat's text.
  static std::expected<Edit, std::string> begin(state::Studio& studio, const ChatScope& scope, const Uuid& message,
                                                std::string draft);
  std::expected<void, std::string> save(state::Studio& studio, std::string_view text) const;
  const std::string& original() const { return original_; }
  const std::string& draft() const { return draft_; }
  const Uuid& message() const { return message_; }
  bool available(const state::Studio& studio) const;

 private:
  Edit(std::string original, std::string draft, ChatScope scope, Uuid message)
      : original_(std::move(original)), draft_(std::move(draft)), scope_(scope), message_(message) {}
  std::string original_;
  std::string draft_;
  ChatScope scope_;
  Uuid message_;
};

// Posts the composer's text; the prompt to send as the next agent turn
// when it addressed the agent, else none. An error is the sentence for the
// status line.
std::expected<std::optional<std::string>, std::string> submit(state::Studio& studio, Session& session,
                                                              std::string_view text,
                                                              const tsr_agent::Preferences& preferences);
// The addressed text after quotes of up to 12 earlier human messages.
std::string with_context(std::span<const tsr_sync::chat::Message> messages, std::string_view text);
// The text without its "@agent" (or "@{agent name}") mentions; none when
// nothing is left.
std::optional<std::string> without_address(std::string_view text, std::optional<std::string_view> agent_name);
// Mirrors the session's run into the document's chat (without a run: stops
// this replica's orphaned runs). A failing write goes to the status line;
// what was written stays, so the next call goes on from there.
void flush(state::Studio& studio, Session& session);
// The streamed reply kept for the chat before its turn is stopped.
void preserve_partial(Session& session);
// The newest row is the run's "Stopped" row.
void mark_stop_row(Session& session);
// The byte length of the live reply text while a run exists.
std::optional<std::uint64_t> streamed_len(const Session& session);
// The run can no longer go on: the chat, its scope or access went, or the
// run is no longer a working run of this replica.
bool stopped(state::Studio& studio, const Session& session);
bool scope_lost(const state::Studio& studio, const Session& session);

}  // namespace tessarine::agent::session::shared_chat
