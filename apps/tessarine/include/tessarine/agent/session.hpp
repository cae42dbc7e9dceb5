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
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/types.hpp"
#include "deck_model/deck.hpp"
#include "ecs/ecs.hpp"
#include "ecs/event_loop.hpp"
#include "json_text/value.hpp"
#include "net/channel.hpp"
#include "net/task.hpp"
#include "tessarine/agent/attachments.hpp"
#include "tessarine/agent/mcp.hpp"
#include "tessarine/agent/session/conversations.hpp"
#include "tessarine/agent/session/harness.hpp"
#include "tessarine/agent/session/recovery.hpp"
#include "tessarine/agent/session/shared_chat.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tsr_agent/acp_turn.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_agent/history.hpp"
#include "tsr_agent/tools.hpp"
#include "tsr_agent/transcript.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_cloud_client/credentials.hpp"
#include "tsr_cloud_client/openrouter.hpp"
#include "tsr_cloud_client/stream.hpp"
#include "tsr_document_session/session.hpp"

namespace tessarine::sync {
struct Credentials;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::engine {
class Engine;
}
namespace tsr_blocks {
class Editor;
}
namespace tessarine::agent::workspace::view {
class View;
}
namespace deck_runtime::assets {
struct ResolvedSlideImages;
}
namespace ui {
struct EditableText;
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

// Where the requests of a run go, with what each kind needs to send them.
struct Backend {
  struct Cloud {};
  struct OpenRouter {
    std::string model;
    std::shared_ptr<const std::string> key;
    // Tests only: a loopback stand-in; none is the built-in origin.
    std::optional<tsr_cloud_client::openrouter::Endpoint> endpoint;
  };
  struct Acp {
    tsr_agent::acp::Launch launch;
    std::string model, effort;  // the agent's option values
  };
  // An outside agent drives the tools: no model requests.
  struct Mcp {};
  // Recorded replies, each after the delay.
  struct Scripted {
    harness::Scripted replies;
    std::chrono::nanoseconds delay{0};
  };
  std::variant<Cloud, OpenRouter, Acp, Mcp, Scripted> value;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
};

// A picture prepared for a model request.
struct Reference {
  std::vector<std::uint8_t> png;
  std::string_view role = "source";
  std::uint32_t width = 0, height = 0;

  json_text::Value descriptor() const;
  // The descriptor with "data_base64".
  json_text::Value input() const;
};

struct Choice {
  std::optional<tsr_cloud_client::cloud::Output> output;
  std::optional<std::string> aspect_ratio;
  std::optional<common::Uuid> model;
  Effort effort = Effort::Medium;
  friend bool operator==(const Choice&, const Choice&) = default;
};

// Media as the cloud returned it: the bytes and their file extension
// ("png", "jpg", "webp", "svg" or "mp4").
struct Media {
  std::string bytes;
  std::string extension;
};

// A checked generated medium and its preview.
struct Artwork {
  std::string bytes;
  std::string extension;  // as received, but WebP is kept as "png"
  common::Uuid id;
  std::uint32_t preview_width = 0, preview_height = 0;
  std::vector<std::uint8_t> preview;  // RGBA; empty without a preview
};

// A generation request waiting for, or under, the user's approval.
struct Generation {
  // Drawn when the user approves; events of the job carry it.
  common::Uuid id;
  // The tool call that asked for it, when the model did.
  std::optional<tsr_cloud_client::cloud::ToolCall> call;
  std::string prompt;  // as written, without the guidance the input adds
  std::optional<std::string> route_name;
  std::optional<Reference> reference;
  json_text::Value input;  // what the cloud is asked to make
  tsr_agent::tools::Target target;
  std::optional<std::string> aspect_ratio;
  Effort effort = Effort::Medium;
  tsr_agent::Mode mode = tsr_agent::Mode::GenerateImage;
  // The model and output chosen, for a refinement to choose again.
  Choice choice;
};

struct Idle {};
struct Thinking {
  std::string text;
  common::Uuid request;
};
struct Rendering {};
struct Picking {
  tsr_cloud_client::cloud::ToolCall call;
  // The file the call asks for: its kind and the slot it fills.
  workspace::Pick request;
  bool dialog_open = false;
  std::optional<platform::Dialog> dialog;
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

// An outside agent's tool call waiting for its answer, and the model turn
// it arrived in, to return to.
struct PendingMcp {
  net::OneshotSender<mcp::ToolResult> reply;
  mcp::CancelToken token;
  std::optional<Thinking> resume;
};

struct Run {
  recovery::State recovery;
  bool retried = false;
  tsr_agent::history::ProfileSettings design, scripting;
  std::optional<tsr_agent::acp::Approval> approval;
  std::optional<PendingMcp> pending_mcp;
  Backend backend;
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  // Ends a streaming OpenRouter request when set.
  std::optional<CancelFlag> stop;
  common::Uuid id = common::Uuid::new_v4();
  tsr_agent::tools::Target target;
  workspace::Rev seen_revision{0, 0};
  std::optional<crdt::VersionVector> seen_version;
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
  // The scripting effort picked in the composer; none follows the
  // preferences' own.
  std::optional<Effort> script_effort;
  // Taken out by the next design run.
  std::vector<attachments::Attachment> attachments;

  void set_mode(tsr_agent::Mode mode);
  // The ACP model and effort in force: this selection's while they were
  // picked for the preferences' current agent, else the ones saved for it.
  tsr_agent::acp::Options acp_options(const tsr_agent::Preferences& preferences) const;
};

namespace visual {
// What a picture was rendered from.
struct Stamp {
  workspace::Rev revision{0, 0};
  std::uint64_t slide = 0;
  std::uint64_t assets = 0;  // the engine's asset version
  friend bool operator==(const Stamp&, const Stamp&) = default;
};
// The last picture given to the model: the call whose answer holds it.
struct Preview {
  std::string call;
  Stamp stamp;
  std::string digest;  // SHA-256 of the PNG
};
}  // namespace visual

struct Session {
  workspace::Tools tools;
  Selection selection;
  // None in a new session.
  std::optional<Identity> identity;
  common::Uuid context_id = common::Uuid::new_v4();
  std::vector<json_text::Value> history;
  bool scripting = false;
  std::optional<std::chrono::steady_clock::time_point> started;
  std::optional<Run> run;
  Phase phase;
  std::vector<tsr_agent::transcript::Row> rows;
  std::uint64_t row_count = 0;
  std::optional<common::Uuid> private_id;
  std::optional<shared_chat::Run> shared_run;
  std::optional<shared_chat::Edit> chat_edit;
  std::optional<visual::Preview> preview;

  // Appends a row numbered by the session, keeping the transcript bounded;
  // gives the row's id.
  std::uint64_t tool_row(std::string_view label, std::string text, std::string detail, bool edit);
  // Title and always-allow flag of a permission request waiting for the user.
  std::optional<std::pair<std::string, bool>> approval() const;
  // The conversation is the document's shared chat: no stored
  // conversation is selected and the document has a chat.
  bool is_shared(const state::Studio& studio) const;
  bool editing_shared_message() const { return chat_edit.has_value(); }
};

// The OpenRouter key's store operations, one at a time and in the order
// the user asked for them: a refused Save waits its turn like the others,
// so its message never overtakes an earlier save.
struct KeyOp {
  enum class Kind : std::uint8_t { Read, Save, Clear, Refuse };
  Kind kind = Kind::Read;
  std::shared_ptr<const std::string> key;  // Save: the trimmed key
};
// A finished store operation: whether the store did it, and for a read
// the stored key when it is valid UTF-8.
struct KeyOutcome {
  KeyOp op;
  bool ok = false;
  std::optional<std::shared_ptr<const std::string>> read;
};
struct KeyJobs {
  std::deque<KeyOp> waiting;
  bool running = false;
  // Filled by the job on the blocking pool, taken by `openrouter_keys`.
  struct Slot {
    std::mutex lock;
    std::optional<KeyOutcome> outcome;
  };
  std::shared_ptr<Slot> done = std::make_shared<Slot>();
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
  std::optional<tsr_cloud_client::cloud::PendingAuth> pending;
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
  KeyJobs keys;
  // Where the session and the key are kept; none: the Secret Service.
  std::shared_ptr<tsr_cloud_client::credentials::Store> store;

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
  // The browser sign-in started (the attempt saved and the browser asked).
  struct AuthStarted {
    Result<tsr_cloud_client::cloud::PendingAuth> result;
  };
  // The saved browser attempt read at start-up (none saved or expired).
  struct PendingRestored {
    Result<std::optional<tsr_cloud_client::cloud::PendingAuth>> result;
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
  struct Mcp {
    mcp::Invocation invocation;
  };
  // A slide picture rendered for a tool call.
  struct Rendered {
    Result<std::vector<std::uint8_t>> png;
    std::string call;
    SessionId session;
    visual::Stamp stamp;
    bool automatic = false;
    common::Uuid run;
  };
  // The frames of a scripted test, rendered for its answer.
  struct Frames {
    Result<std::vector<std::vector<std::uint8_t>>> frames;
    std::string call;
    std::string text;
    SessionId session;
    common::Uuid run;
  };
  std::variant<Account, AccountName, SignedOut, DeletionRequested, AuthStarted, PendingRestored, Text, Reply,
               GenerationStarted, Generated, Approval, Mcp, Rendered, Frames>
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
  // The headless run's record of requests, replies and timings.
  std::optional<harness::Trace> trace;

  // Sends and wakes the loop; a send nobody receives is dropped quietly.
  void emit(Event event);
  // The job on the shared network runtime; its event is emitted.
  static void run(Dispatch dispatch, std::function<net::Awaitable<Event>()> job);
  // The job on a new detached thread; its event is emitted.
  static void run_blocking(Dispatch dispatch, std::function<Event()> job);
  // The job on the network runtime's blocking pool (credential-store calls,
  // the browser); its event is emitted.
  static void run_pooled(Dispatch dispatch, std::function<Event()> job);
};

// Fires the cloud's cancel request and forgets it: of a generation
// operation (`operation`) or of a cloud agent run.
void cancel(const tsr_cloud_client::cloud::Cloud& cloud, common::Uuid id, bool operation);

// The tool context an event is applied with: the document's studio and
// editor, the engine and the view of the window the document is shown in.
// A member is null when the world has none.
struct Tooling {
  state::Studio* studio = nullptr;
  tsr_blocks::Editor* editor = nullptr;
  engine::Engine* engine = nullptr;
  workspace::view::View* view = nullptr;
  deck_runtime::assets::ResolvedSlideImages* images = nullptr;
  const tsr_agent::Preferences* preferences = nullptr;
  // A sheet or the settings window is open over the document.
  bool blocked = false;
};

// Applies one event to the state and the document's session (`session` is
// its key in `state.sessions`; the session exists).
void handle_event(Event event, State& state, SessionId session, Dispatch& dispatch);
void handle_event(Event event, State& state, SessionId session, Dispatch& dispatch, Tooling& tooling);

// ---- Tool calls

inline constexpr std::string_view kPickCancelled = "The file operation was cancelled.";
inline constexpr std::string_view kMcpSheetOpen = "Finish the open sheet before using Tessarine tools.";
inline constexpr std::string_view kMcpUnknownTool = "Unknown Tessarine tool.";
inline constexpr std::string_view kMcpBusy = "Tessarine is busy or this tool session has ended.";
inline constexpr std::string_view kMcpWait = "Wait for the current Tessarine tool to finish.";

// {"role":"tool","tool_call_id","content"}.
json_text::Value tool_text(std::string_view call_id, std::string_view content);
// Runs one tool call of the session's run on its document and answers it,
// at once or when its picker, render or generation finishes. Without a run
// the call is dropped unanswered.
void execute_tool(tsr_cloud_client::cloud::ToolCall call, bool scripting, State& state, Session& session,
                  Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                  const tsr_agent::Preferences& preferences, Tooling& tooling);
void finish_tool(Session& session, Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                 const tsr_cloud_client::cloud::ToolCall& call, std::string_view text);
void finish_tool_error(Session& session, Dispatch& dispatch,
                       const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                       const tsr_cloud_client::cloud::ToolCall& call, std::string_view text);
// A tool message as MCP content: a text block per text, an image block per
// PNG data URL; other parts are left out.
mcp::ToolResult mcp_result(const json_text::Value& message, bool is_error);
// Delivers one finished answer (a tool message) to whoever waits for it.
void finish_tool_content(Session& session, Dispatch& dispatch,
                         const std::optional<tsr_cloud_client::cloud::Cloud>& cloud, json_text::Value message,
                         bool is_error);

// ---- Model turns

inline constexpr std::string_view kStepLimit = "Reached the tool step limit. Send another message to continue.";
inline constexpr std::string_view kCloudUnavailable = "Vandrel Cloud is unavailable";
inline constexpr std::string_view kReplayExhausted = "Replay ran out of assistant replies";
inline constexpr std::string_view kOneToolPerTurn = "Call one tool per turn.";
inline constexpr std::string_view kContextCleared =
    "Earlier messages were cleared from model context to fit the next request.";
inline constexpr std::size_t kHistoryBudget = 350'000;

// Starts the next model request of the session's run (none: nothing
// happens). The answer arrives later as one `Event::Reply`.
void send_turn(Session& session, Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud);
// A model reply of the run: its text shown and recorded, then the run ends
// (no call), is retried once (cut-off output), or carries out one call.
void reply_to_tools(tsr_cloud_client::cloud::Reply reply, State& state, Session& session, Dispatch& dispatch,
                    const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                    const tsr_agent::Preferences& preferences, Tooling& tooling);
// A new design run: the history within its budget, the user message with
// the deck context and pictures, the run and the "You" row. Sends nothing.
std::optional<std::string> begin_design(Session& session, state::Studio& studio, tsr_blocks::Editor& editor,
                                        const tsr_agent::Preferences& preferences, std::span<const Effort> offered,
                                        Effort effort, std::string_view prompt, Backend backend);

inline constexpr std::size_t kPromptLimit = 24'000;
inline constexpr std::string_view kPromptTooLong = "Shorten the prompt to 24,000 bytes or less";
inline constexpr std::string_view kNoEffort = "There is no available model effort for this workflow";
inline constexpr std::string_view kNoOpenRouterKey = "An OpenRouter API key is required";

// The composer's (trimmed, non-empty) text as the next piece of work: a
// design run whose first turn is sent, or an art request. None on
// success, else the sentence for the "Error" row.
std::optional<std::string> submit(State& state, Session& session, Dispatch& dispatch,
                                  const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                                  const tsr_agent::Preferences& preferences, state::Studio& studio,
                                  tsr_blocks::Editor& editor, std::string_view prompt);

// ---- Art generation

inline constexpr std::string_view kAnimationRequest = "\n\nInclude a visible animation in the SVG. ";
inline constexpr std::string_view kDifferentFormat = "Vandrel Cloud returned a different media format than requested";
inline constexpr std::string_view kInvalidImage = "Vandrel Cloud returned an invalid image";
inline constexpr std::string_view kStoreFailed = "Could not store the generated image";
inline constexpr std::string_view kInvalidMp4 = "Vandrel Cloud returned an invalid MP4";
inline constexpr std::string_view kNoAnimation = "The generated SVG has no animation Tessarine can play";
inline constexpr std::string_view kInvalidSvgPreview = "Invalid SVG preview";
inline constexpr std::string_view kNoPreview = "Could not prepare the generated preview";
inline constexpr std::string_view kArtSignIn = "Sign in to Vandrel Cloud in Settings → Account to generate artwork.";
inline constexpr std::size_t kRefinementLimit = 12'000;
inline constexpr std::string_view kRefinementTooLong = "Shorten the refinement to 12,000 bytes or less";
inline constexpr std::string_view kUnreadableResult = "Could not read the last generated image";
inline constexpr std::string_view kInvalidResult = "The last generated image was invalid";
inline constexpr std::string_view kNoRefineEffort = "There is no available effort for this workflow";
inline constexpr std::string_view kDescribeRefinement = "Describe the changes you want, then click Refine.";
inline constexpr std::string_view kDismissed = "The user dismissed the generation.";
inline constexpr std::string_view kInsertedSummary = "The user inserted the generated artwork.";
// Within this the preview of a result is drawn, its aspect ratio kept.
inline constexpr std::uint32_t kPreviewWidth = 640, kPreviewHeight = 380;

// The request for an output kind: the prompt (animated vectors ask for
// their animation in the input only) and what the choice settled.
Generation generation(const State& state, tsr_agent::tools::Target target, std::string_view prompt,
                      tsr_agent::Mode mode, const Choice& choice, std::optional<Reference> reference,
                      std::optional<tsr_cloud_client::cloud::ToolCall> call);
// The execution's input list: the request itself, then the reference
// picture when there is one.
std::vector<json_text::Value> execution_inputs(const Generation& generation);
// The media checked against the mode asked for, with a preview picture.
// Touches nothing shared: any thread.
Result<Artwork> preview(Media media, tsr_agent::Mode mode);
// Runs an approved request at the cloud (`generation` names it) on the
// network runtime, checks the media on its blocking pool and ends with one
// `Event::Generated`; the cloud's acceptance comes first as
// `Event::GenerationStarted`. The job reads `cancel` after every chunk.
void authorize(tsr_cloud_client::cloud::Cloud cloud, common::Uuid generation, std::vector<json_text::Value> inputs,
               CancelFlag cancel, tsr_agent::Mode mode, Dispatch dispatch, SessionId session);
// The text under a shown result as a new request built from it (nothing
// while no result is shown). None on success, else the sentence.
std::optional<std::string> refine(State& state, Session& session, Dispatch& dispatch,
                                  const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                                  const tsr_agent::Preferences& preferences, std::string_view text);

// Opens the shown result of the focused session in the media editor when
// the panel asks (`Action::ShowResult`).
struct ShowMemory {
  ecs::MessageCursor<tsr_agent::Action> actions;
  std::size_t waiting = 0;
};
void show_result(ecs::World& world, ecs::Local<ShowMemory> memory);

inline constexpr std::string_view kNoSceneSession = "The Agent has no session yet";
// Replaces the focused document's agent session by a sample conversation
// in the named state ("empty", "working", "done", "stopped", "error",
// "scripting" or "result"). None on success, else the sentence.
std::optional<std::string> script_scene(ecs::World& world, std::string_view name);

inline constexpr std::string_view kReplyDeleted = "(This reply was deleted from the conversation.)";
inline constexpr std::string_view kMessageDeleted =
    "(The user deleted this message from the conversation. Ignore it.)";

// What a panel action of the document in front works on. `studio`,
// `editor` and `composer` are null when the world has none (the composer:
// unless exactly one exists).
struct Front {
  State& state;
  Session& session;
  Dispatch& dispatch;
  const std::optional<tsr_cloud_client::cloud::Cloud>& cloud;
  const tsr_agent::Preferences& preferences;
  state::Studio* studio = nullptr;
  tsr_blocks::Editor* editor = nullptr;
  ui::EditableText* composer = nullptr;
  // The document's engine and view, for the picture an inserted artwork's
  // answer may carry; null in worlds without them.
  Tooling* tooling = nullptr;
  bool blocked = false;
  // The edited chat message went away this frame.
  bool lost_edit = false;
  // Set when a conversation switch wants the composer focused.
  bool focus_composer = false;
  // Set when the agent page should come forward in the dock.
  bool show_agent = false;
};
// The composer, run, message, ACP, conversation and art actions; the
// account, shared-chat and key actions, Generate and ShowResult are left
// to their systems.
void apply_action(const tsr_agent::Action& action, Front& front);
// An ended chat-message edit: the field emptied, then given the composer
// text saved when the edit began (the first text is dropped).
void restore_chat_draft(ui::EditableText& field, std::pair<std::string, std::string> texts);

// The dump's lines: the focused document's session, and a background
// document's (none without a session for it).
std::string describe(const State& state);
std::optional<std::string> describe_background(const State& state, SessionId session);

// The selected embedded picture, at 1536 pixels on its longer side.
Result<Reference> reference(const state::Studio& studio);
Result<Reference> make_reference(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
// A history entry as the model gets it: an object loses its "row".
json_text::Value for_model(const json_text::Value& entry);
// The two system prompts.
std::string_view design_prompt();
std::string_view scripting_prompt();

// ---- Pictures of changed slides for the model
namespace visual {
// Answers a changing call's receipt, with a picture of its slide when the
// change shows; the picture's render settles the answer later.
void finish_mutation(Session& session, Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                     const tsr_cloud_client::cloud::ToolCall& call, std::string receipt, Tooling& tooling);
// The model asked to see a slide.
void review(const workspace::Render& target, Session& session, Dispatch& dispatch,
            const std::optional<tsr_cloud_client::cloud::Cloud>& cloud, const tsr_cloud_client::cloud::ToolCall& call,
            Tooling& tooling);
// Starts a render off the main thread; the reason when it cannot start.
std::optional<std::string> start(const tsr_agent::tools::Target& target, const std::string& call, bool automatic,
                                 Session& session, Dispatch& dispatch, Tooling& tooling);
// The answer a finished render makes, and whether it is an error.
std::pair<json_text::Value, bool> settle(Session& session, Event::Rendered rendered, Tooling& tooling);
// Drops older automatic pictures from the first `count` messages.
void project(std::vector<json_text::Value>& messages, std::size_t count, const std::optional<Preview>& preview,
             workspace::Rev current);
// The picture cache goes when the document's assets moved on.
void invalidate_assets(Session& session, std::uint64_t assets);
// {"revision","slide_id","status"} with the stamp.
json_text::Value observation(const Stamp& stamp, std::string_view status);
}  // namespace visual

// Renders a scripted test's frames off the main thread; their event answers
// the call with the receipt text and the pictures.
void render_frames(std::vector<deck_model::Slide> slides, Session& session, Dispatch& dispatch,
                   const tsr_cloud_client::cloud::ToolCall& call, std::string text, Tooling& tooling);

// Ends every piece of work of the session: background jobs are told to
// stop, cloud work is cancelled (with a client), the model history is
// left answerable and a "Stopped" row is added. An idle session is left
// exactly as it is.
void stop(const std::optional<tsr_cloud_client::cloud::Cloud>& cloud, Session& session);
// A result whose session or document has gone: what can still be
// cancelled at the cloud is; everything else is dropped.
void orphaned(Event event, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud);

// Automated runs answer file picks from this queue; none is a cancel.
void script_pick(ecs::World& world, std::optional<std::filesystem::path> path);

// Whether file picks are answered from the queue, not a dialog: false in
// interactive runs, where stored credentials are restored at start.
struct Restore {
  static constexpr const char* ecs_type_name = "tessarine::agent::session::Restore";
  bool restore = true;
};

// ---- The account side

inline constexpr std::string_view kChecking = "Checking account\u2026";
inline constexpr std::string_view kAuthStarted =
    "Request the email in your browser, then open its link or enter its code here.";
inline constexpr std::string_view kCompleting = "Completing sign-in\u2026";
inline constexpr std::string_view kVerifying = "Verifying email code\u2026";
inline constexpr std::string_view kSavingName = "Saving account name\u2026";
inline constexpr std::string_view kDeleting = "Requesting account deletion\u2026";
inline constexpr std::string_view kDeleteConfirm =
    "Click Delete Account again within 10 seconds to request the permanent deletion of your account and its data.";
inline constexpr std::string_view kDeletionRequested =
    "Account deletion requested. Cloud features are off during the safety period.";
inline constexpr auto kDeletionWindow = std::chrono::seconds(10);

inline constexpr std::string_view kKeyAccount = "openrouter-agent-key";
inline constexpr std::size_t kMaxKeyBytes = 2048;
inline constexpr std::string_view kKeyNone = "Paste an API key and select Save Key.";
inline constexpr std::string_view kKeySaved = "Key saved in the system credential store.";
inline constexpr std::string_view kKeyInvalid = "Paste a valid OpenRouter API key.";
inline constexpr std::string_view kKeySaveFailed =
    "Could not save the OpenRouter API key in the system credential store.";
inline constexpr std::string_view kKeyClearFailed =
    "Could not remove the OpenRouter API key from the system credential store.";
inline constexpr std::string_view kKeyReadFailed =
    "Could not read the OpenRouter API key from the system credential store.";

// Whether a Delete Account press at `now` confirms the one armed at
// `armed`: at most 10 seconds later (10.000 s still counts).
bool deletion_confirmed(std::optional<std::chrono::steady_clock::time_point> armed,
                        std::chrono::steady_clock::time_point now);

// The pasted text trimmed when it is a valid key (1 to 2,048 bytes, each a
// printable ASCII character other than space), else none.
std::optional<std::string> valid_key(std::string_view pasted);

// Start-up (once): the key read queued, the client built, the saved
// attempt and the stored session restored off the main thread.
void start(ecs::World& world);
// Marks the account busy, optionally shows "Checking account…", and
// fetches the account again.
void refresh(State& state, Dispatch& dispatch, tsr_cloud_client::cloud::Cloud cloud, bool show_status);
void refresh_account(State& state, Dispatch& dispatch, tsr_cloud_client::cloud::Cloud cloud);
// The account and its summary, or the error text of fetching the account.
net::Awaitable<Result<AccountSummary>> summary(tsr_cloud_client::cloud::Cloud cloud);
// The account with its capabilities or the text of fetching them.
net::Awaitable<AccountSummary> account_summary(tsr_cloud_client::cloud::Cloud cloud,
                                               tsr_cloud_client::cloud::Account account);
// The jobs; each ends with its one event.
void complete_sign_in(Dispatch dispatch, tsr_cloud_client::cloud::Cloud cloud,
                      tsr_cloud_client::cloud::PendingAuth pending, std::string code);
void verify_email_code(Dispatch dispatch, tsr_cloud_client::cloud::Cloud cloud, std::string email, std::string code);
void sign_out(Dispatch dispatch, tsr_cloud_client::cloud::Cloud cloud);
void save_account_name(Dispatch dispatch, tsr_cloud_client::cloud::Cloud cloud, std::string name);
void request_deletion(Dispatch dispatch, tsr_cloud_client::cloud::Cloud cloud);
// The browser sign-in's start (the attempt saved, the browser opened).
void start_auth(Dispatch dispatch, tsr_cloud_client::cloud::Cloud cloud, bool create);

// The account actions of the frame, applied to the state in order
// (SignIn, CreateAccount, VerifyEmailCode, SignOut, Refresh,
// SaveAccountName, DeleteAccount); others are left.
void account_actions(ecs::World& world, const std::vector<tsr_agent::Action>& actions, Dispatch& dispatch);
// The sign-in callbacks of the frame and the completion of a waiting code.
void sign_in_callbacks(State& state, const std::vector<tsr_agent::AuthCallback>& callbacks, Dispatch& dispatch);

// An account job or a key operation is under way (scripted runs wait for
// it before looking at the interface).
bool account_working(const ecs::World& world);

struct KeysMemory {
  ecs::MessageCursor<tsr_agent::Action> actions;
};
// Save Key and Remove Key: the field read and emptied at once, the store
// written on the blocking pool, the outcome applied when it comes back.
void openrouter_keys(ecs::World& world, ecs::Local<KeysMemory> memory);

// The per-frame driver of every document's agent session (UI phase
// BeforePanels).
struct WorkMemory {
  ecs::MessageCursor<tsr_agent::Action> actions;
  ecs::MessageCursor<tsr_agent::AuthCallback> callbacks;
  // What Generate asked for, waiting for the composer to exist.
  std::optional<tsr_agent::GenerationIntent> intent;
  // The composer's text when the system last ran (none without one).
  std::optional<std::string> composer_text;
};
void work(ecs::World& world, ecs::Local<WorkMemory> memory);
// Starts and stops the endpoint of the settings as `mcp_enabled` says.
void mcp_server(ecs::World& world);
// `State`, `Network` and `Restore`, and the agent's frame systems.
void install(ecs::App& app, bool restore);

// The collaboration account and what goes with it, as `State` has it now.
sync::Credentials credentials(const State& state);
// Each frame: `Credentials` follows `State`, present only while signed in;
// replaced only when what it says changed.
void fill_credentials(ecs::World& world);

}  // namespace tessarine::agent::session
