// The shared chat of one shared document: its local replica of the chat
// document, the durable outbox of local changes, the edits and agent-run
// bookkeeping (every edit made on a staging copy, stored, then applied),
// and the connection on a relay socket of its own with acknowledged
// sends, refusals set aside, back-off and pausing. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/types.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_sync/chat.hpp"
#include "tsr_sync_protocol/protocol.hpp"
#include "tsr_sync_ui/connection.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace json_text {
class Value;
}

namespace tsr_sync_ui::chat {

using common::Uuid;
using Instant = std::chrono::steady_clock::time_point;
using Now = std::function<Instant()>;
using tsr_sync::chat::AuthorKind;
using tsr_sync::chat::ChatScope;
using tsr_sync::chat::Message;
using tsr_sync::chat::RunState;
using tsr_sync_protocol::Member;

inline constexpr std::size_t kMaxHuman = 24'000;
inline constexpr std::size_t kMaxPiece = 65'536;
inline constexpr std::size_t kMaxDetail = 262'144;
inline constexpr std::size_t kMaxHistory = 131'072;
inline constexpr std::size_t kMaxChange = 524'288;
inline constexpr std::size_t kMaxInFlight = 4;
inline constexpr std::string_view kShortened = "\n… [shortened: too long for the shared chat]";

namespace outbox {

// One local update waiting for the relay.
struct Pending {
  crdt::Bytes bytes;
  crdt::VersionVector end_version;
  std::int32_t counter = 0;  // this replica's entry of end_version

  // The update's metadata read with its checksum checked.
  static std::expected<Pending, std::string> from_bytes(std::span<const std::uint8_t> bytes,
                                                        crdt::PeerId peer);
  friend bool operator==(const Pending&, const Pending&) = default;
};

// One chat's folder: "<counter>.update" files, the "working" marker and
// "Unsent/<ms>/" for updates the relay kept refusing.
class Outbox {
 public:
  static Outbox at(std::filesystem::path folder) { return Outbox(std::move(folder)); }
  const std::filesystem::path& path() const { return path_; }

  std::expected<void, std::string> write(const Pending& update) const;
  std::expected<std::deque<Pending>, std::string> pending(crdt::PeerId peer) const;
  std::expected<void, std::string> ack(std::int32_t counter) const;
  std::expected<void, std::string> set_aside(const std::vector<Pending>& updates) const;
  std::expected<bool, std::string> has_run_marker() const;
  std::expected<void, std::string> set_run_marker(bool on) const;

 private:
  explicit Outbox(std::filesystem::path folder) : path_(std::move(folder)) {}
  std::filesystem::path path_;
};

}  // namespace outbox

using outbox::Outbox;
using outbox::Pending;

// Consecutive pieces of at most 65,536 bytes cut at character boundaries;
// an empty text is one empty piece.
std::vector<std::string> pieces(std::string_view text);
// Wall-clock milliseconds since the Unix epoch; 0 before it.
std::int64_t now_ms();

namespace shrink_event {
// The longest string inside the value (the last of equal lengths), or null.
std::string* longest(json_text::Value& value);
}  // namespace shrink_event

// One active run: id, owner, the peer of the replica that began it.
struct ActiveRun {
  Uuid run;
  Uuid owner;
  crdt::PeerId peer = 0;
  friend bool operator==(const ActiveRun&, const ActiveRun&) = default;
};

struct Posted {
  Uuid message;
  std::optional<Uuid> run;
};

class SharedChat {
 public:
  struct State;
  // One edit on a chat document (the staging copy).
  using Edit = std::function<tsr_sync::Result<void>(tsr_sync::chat::Chat&)>;

  static std::expected<SharedChat, std::string> open(const ChatScope& scope,
                                                     std::filesystem::path folder, Now now = {});
  static std::expected<SharedChat, std::string> create(const Uuid& document, const Uuid& replica,
                                                       const Uuid& account,
                                                       std::optional<Outbox> outbox, Now now = {});
  SharedChat(SharedChat&&) noexcept;
  SharedChat& operator=(SharedChat&&) noexcept;
  // The drop step: stops this replica's runs and sends what it can.
  ~SharedChat();

  // --- State
  ChatScope scope() const;
  bool in_memory() const;
  bool connected() const;
  bool connecting() const;
  bool writable() const;
  bool access_denied() const;
  bool denied_for(const Uuid& account) const;
  std::uint64_t revision() const;
  const std::vector<Member>& members() const;
  const std::optional<Member>& member() const;
  const std::optional<std::string>& unsent() const;
  const std::deque<Pending>& pending() const;
  bool run_marker() const;
  bool typing() const;
  void mark_typing();
  tsr_sync::chat::Chat& document();
  const std::vector<Uuid>& continuations(const Uuid& first) const;

  // --- Edits and runs
  std::expected<std::vector<Message>, std::string> messages();
  std::expected<std::string, std::string> human_text(const Uuid& id);
  std::expected<Posted, std::string> post_human(std::string_view text, std::string_view agent_name);
  std::expected<std::pair<Uuid, bool>, std::string> send_human(std::string_view text,
                                                              std::string_view agent_name);
  std::expected<Uuid, std::string> add(AuthorKind kind, std::string_view text,
                                       std::string_view detail, std::optional<Uuid> run,
                                       std::optional<Uuid> reply_to, bool addressed);
  std::expected<Uuid, std::string> append(AuthorKind kind, std::string_view text,
                                          std::string_view detail, const Uuid& run,
                                          std::optional<Uuid> reply_to);
  std::expected<void, std::string> record(const Uuid& run, const json_text::Value& entry);
  std::expected<void, std::string> edit_text(const Uuid& id, std::string_view text);
  std::expected<void, std::string> edit_human(const Uuid& id, std::string_view began,
                                              std::string_view text);
  std::expected<void, std::string> finish_run(const Uuid& run, RunState state);
  void stop_orphaned_runs(std::optional<Uuid> keep);
  std::vector<ActiveRun> active_runs();
  std::vector<Uuid> working();
  bool owns_working_run(const Uuid& run);
  std::expected<Message, std::string> message(AuthorKind kind, std::string_view text,
                                              std::string_view detail, std::optional<Uuid> run,
                                              std::optional<Uuid> reply_to, bool addressed) const;
  std::expected<void, std::string> change(const Edit& edit);

  // --- Connection
  std::optional<std::string> update(bool active, tsr_cloud_client::cloud::Cloud cloud,
                                    std::uint32_t lane, connection::Wake waker,
                                    tsr_ui_schedule::Deadlines& deadlines);
  void pause_if_idle();

  // For the sample chat and tests: the session's own fields.
  State& state() { return *s_; }

 private:
  explicit SharedChat(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// The in-memory sample conversation for automated runs.
std::expected<SharedChat, std::string> scripted_chat(const Uuid& replica);

}  // namespace tsr_sync_ui::chat
