// The agent session: for every open document one conversation with an AI
// agent and the work it is doing. All of it lives in the `State` resource
// and is touched on the main thread only; background jobs get copies of
// what they need and a `Dispatch`, and report back with one `Event`.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "ecs/ecs.hpp"
#include "ecs/event_loop.hpp"
#include "json_text/value.hpp"
#include "net/channel.hpp"
#include "net/task.hpp"
#include "tessarine/agent/session/recovery.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tsr_agent/acp_turn.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_agent/history.hpp"
#include "tsr_agent/tools.hpp"
#include "tsr_agent/transcript.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_cloud_client/stream.hpp"
#include "tsr_document_session/session.hpp"

namespace tessarine::sync {
struct Credentials;
}

namespace tessarine::agent::session {

using tsr_cloud_client::Effort;
using tsr_document_session::SessionId;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Rows a transcript keeps; a row added past them drops the oldest `kRowsDropped`.
inline constexpr std::size_t kRowsKept = 140;
inline constexpr std::size_t kRowsDropped = 20;

inline constexpr std::string_view kOpenRouterNotReady =
    "Set your OpenRouter model ID and API key in Settings → AI Models.";
inline constexpr std::string_view kAcpNotReady = "Add an ACP agent in Settings → AI Models → Agent.";
inline constexpr std::string_view kSignedOut = "Sign in to Vandrel Cloud in Settings → Account.";

enum class Backend : std::uint8_t { Cloud, OpenRouter, Acp, Mcp, Scripted };

// A checked generated medium and its preview.
struct Artwork {
  std::string bytes;
  std::string extension;
  std::uint32_t preview_width = 0, preview_height = 0;
  std::vector<std::uint8_t> preview;  // RGBA; empty without a preview
};

// A generation request waiting for, or under, the user's approval. Its
// prompt and output come with art generation; the session tracks it by id.
struct Generation {
  common::Uuid id;
  // The tool call that asked for it, when the model did.
  std::optional<tsr_cloud_client::cloud::ToolCall> call;
};

struct Idle {};
struct Thinking {
  std::string text;
  common::Uuid request;
};
struct Rendering {};
struct Picking {
  tsr_cloud_client::cloud::ToolCall call;
  bool dialog_open = false;
  workspace::PickedFiles picked;
};
struct Reviewing {
  Generation generation;
};
struct Generating {
  Generation generation;
  CancelFlag cancel;
  bool accepted = false;
  std::optional<common::Uuid> job;
};
struct Showing {
  Generation generation;
  Artwork artwork;
};

struct Phase {
  std::variant<Idle, Thinking, Rendering, Picking, Reviewing, Generating, Showing> value;
  bool idle() const { return std::holds_alternative<Idle>(value); }
  // "idle", "thinking", ..., as the dump and the panel show it.
  std::string_view text() const;
};

struct Run {
  recovery::State recovery;
  bool retried = false;
  tsr_agent::history::ProfileSettings design, scripting;
  std::optional<tsr_agent::acp::Approval> approval;
  Backend backend = Backend::Cloud;
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  common::Uuid id = common::Uuid::new_v4();
  tsr_agent::tools::Target target;
  workspace::Rev seen_revision{0, 0};
  std::optional<std::uint64_t> seen_version;
  // Model requests in the run: design, scripting.
  std::pair<std::uint8_t, std::uint8_t> steps{0, 0};
};

enum class ImageModel : std::uint8_t { AsPreferences, Default, Custom };

struct Selection {
  std::optional<std::string> output;
  std::optional<std::tuple<std::string, std::string, std::string>> acp;
  bool attach_selection = false;
  bool edit_picture = false;
  bool mention_agent = false;
  ImageModel image_model = ImageModel::AsPreferences;
  std::optional<common::Uuid> custom_model;  // with `ImageModel::Custom`
  tsr_agent::Mode mode = tsr_agent::Mode::Design;
  std::optional<Effort> effort;

  void set_mode(tsr_agent::Mode mode);
};

// The shared-chat run a session performs; its record fills out with the
// shared chat.
struct SharedRun {
  common::Uuid message;
};

struct Session {
  workspace::Tools tools;
  Selection selection;
  common::Uuid context_id = common::Uuid::new_v4();
  std::vector<json_text::Value> history;
  bool scripting = false;
  std::optional<std::chrono::steady_clock::time_point> started;
  std::optional<Run> run;
  Phase phase;
  std::vector<tsr_agent::transcript::Row> rows;
  std::uint64_t row_count = 0;
  std::optional<common::Uuid> private_id;
  std::optional<SharedRun> shared_run;

  // Appends a row numbered by the session, keeping the transcript bounded;
  // gives the row's id.
  std::uint64_t tool_row(std::string_view label, std::string text, std::string detail, bool edit);
  // Title and always-allow flag of a permission request waiting for the user.
  std::optional<std::pair<std::string, bool>> approval() const;
};

struct Choice {
  std::optional<tsr_cloud_client::cloud::Output> output;
  std::optional<std::string> aspect_ratio;
  std::optional<common::Uuid> model;
  Effort effort = Effort::Medium;
  friend bool operator==(const Choice&, const Choice&) = default;
};

enum class RunStatus : std::uint8_t { Working, NeedsYou, Done };
std::string_view describe(RunStatus status);

struct State {
  static constexpr const char* ecs_type_name = "tessarine::agent::session::State";
  std::optional<SessionId> current;
  std::string account_status;
  std::string key_status;
  std::deque<std::optional<std::filesystem::path>> picks;
  std::optional<tsr_cloud_client::cloud::Cloud> cloud;
  std::optional<std::string> callback_code;
  std::optional<tsr_cloud_client::cloud::Capabilities> capabilities;
  std::optional<tsr_cloud_client::cloud::Account> account;
  std::optional<std::chrono::steady_clock::time_point> deletion_armed;
  std::map<SessionId, Session> sessions;
  std::set<SessionId> finished;
  std::optional<std::shared_ptr<const std::string>> openrouter_key;
  bool account_busy = false;
  bool cloud_ready = false;
  bool automated = false;

  Session* active();
  bool needs_cloud(const tsr_agent::Preferences& preferences, tsr_agent::Mode mode) const;
  // None when the agent can work in the mode, else the hint to show.
  std::optional<std::string> readiness(const tsr_agent::Preferences& preferences, tsr_agent::Mode mode) const;
  std::vector<Effort> efforts() const;
  std::optional<Choice> choose(const tsr_agent::Preferences& preferences, const Selection& selection,
                               tsr_agent::Mode mode) const;
  // The signed-in user id and name, the author of review comments.
  std::optional<std::pair<common::Uuid, std::string>> review_author() const;
  std::optional<common::Uuid> collaboration_user() const;
  std::optional<tsr_cloud_client::cloud::Cloud> collaboration_client() const;
  bool collaboration_agent_active(SessionId session) const;
};

std::optional<RunStatus> run_status(const State& state, SessionId session);

// ---- Background work

struct AccountSummary {
  tsr_cloud_client::cloud::Account account;
  // The capabilities, or the error text of fetching them.
  std::variant<std::optional<tsr_cloud_client::cloud::Capabilities>, std::string> capabilities;
};

template <class T>
using Result = std::variant<T, std::string>;  // the value or an error text

struct Event {
  struct Account {
    Result<std::optional<AccountSummary>> result;
  };
  struct AccountName {
    Result<tsr_cloud_client::cloud::AccountIdentity> result;
  };
  struct SignedOut {
    std::optional<std::string> error;
  };
  struct DeletionRequested {
    std::optional<std::string> error;
  };
  struct Text {
    std::string text;
    SessionId session;
    common::Uuid request;
  };
  struct Reply {
    Result<tsr_cloud_client::cloud::Reply> result;
    SessionId session;
    common::Uuid request;
  };
  struct GenerationStarted {
    common::Uuid request;
    common::Uuid job;
    SessionId session;
  };
  struct Generated {
    Result<Artwork> result;
    SessionId session;
    common::Uuid request;
  };
  struct Approval {
    tsr_agent::acp::Approval approval;
    common::Uuid run;
  };
  std::variant<Account, AccountName, SignedOut, DeletionRequested, Text, Reply, GenerationStarted, Generated,
               Approval>
      value;
};

// The one event channel: senders are copied into every dispatch, the
// receiver is drained once a frame by the work system.
struct Network {
  static constexpr const char* ecs_type_name = "tessarine::agent::session::Network";
  Network();
  net::Sender<Event> events;
  std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
  std::shared_ptr<net::Receiver<Event>> receiver;

  // Every waiting event, in arrival order, without blocking.
  std::vector<Event> drain();
};

struct Dispatch {
  net::Sender<Event> events;
  std::optional<ecs::EventLoopProxy> proxy;

  // Sends and wakes the loop; a send nobody receives is dropped quietly.
  void emit(Event event);
  // The job on the shared network runtime; its event is emitted.
  static void run(Dispatch dispatch, std::function<net::Awaitable<Event>()> job);
  // The job on a new detached thread; its event is emitted.
  static void run_blocking(Dispatch dispatch, std::function<Event()> job);
};

// Fires the cloud's cancel request of a generation job and forgets it.
void cancel(const tsr_cloud_client::cloud::Cloud& cloud, common::Uuid job);

// Applies one event to the state and the document's session (`session` is
// its key in `state.sessions`; the session exists).
void handle_event(Event event, State& state, SessionId session, Dispatch& dispatch);

// The collaboration account and what goes with it, as `State` has it now.
sync::Credentials credentials(const State& state);
// Each frame: `Credentials` follows `State`, present only while signed in;
// replaced only when what it says changed.
void fill_credentials(ecs::World& world);

}  // namespace tessarine::agent::session
