/*
 * Answers what a session may do and what it is doing, and moves the results of background jobs
 * back to the session code. needs_cloud splits the work: readiness uses it to decide which hint
 * applies, and choose uses it to decide where the effort levels come from. The credentials for
 * shared documents are derived from State each time, and the world's copy is replaced only when a
 * compared part differs. Jobs run on the client runtime or on a thread of their own and post one
 * Event each through Dispatch::emit. Network creates such a channel and empties it under a lock.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <thread>

#include "tessarine/agent/session.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "net/asio.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace tessarine::agent::session {

namespace {
// The levels choose starts from when the work does not need the cloud; cloud work takes them from
// the account instead.
constexpr std::array<Effort, 4> kAllEfforts{Effort::Light, Effort::Medium, Effort::High, Effort::Max};

bool offered(const std::vector<Effort>& efforts, Effort effort) {
  return std::ranges::find(efforts, effort) != efforts.end();
}
}  // namespace

std::string_view Phase::text() const {
  struct Text {
    std::string_view operator()(const Idle&) const { return "idle"; }
    std::string_view operator()(const Thinking&) const { return "thinking"; }
    std::string_view operator()(const Rendering&) const { return "rendering"; }
    // A tool that asks for another file returns to this phase with dialog_open false, so the text
    // goes back to waiting between two dialogs.
    std::string_view operator()(const Picking& p) const {
      return p.dialog_open ? "picking a file" : "waiting to pick a file";
    }
    std::string_view operator()(const Reviewing&) const { return "waiting for a review"; }
    std::string_view operator()(const Generating&) const { return "generating"; }
    std::string_view operator()(const Showing&) const { return "showing a result"; }
  };
  return std::visit(Text{}, value);
}

void Selection::set_mode(tsr_agent::Mode next) {
  // Choosing the mode already set keeps the user's picks; only a real change clears them.
  if (mode == next) return;
  mode = next;
  effort.reset();
  image_model = ImageModel::AsPreferences;
  custom_model.reset();
  // The same field holds an output id for images and an aspect ratio for video, so a value picked
  // in one mode must not reach the other.
  output.reset();
  attach_selection = false;
  edit_picture = false;
}

tsr_agent::acp::Options Selection::acp_options(const tsr_agent::Preferences& preferences) const {
  // The first element names the agent the picks were made for. After a switch to another agent the
  // picks stay stored but are passed over for the saved options.
  if (acp && std::get<0>(*acp) == preferences.acp_identity())
    return tsr_agent::acp::Options{std::get<1>(*acp), std::get<2>(*acp)};
  return preferences.acp_options_in_use();
}

std::uint64_t Session::tool_row(std::string_view label, std::string text, std::string detail, bool edit) {
  // The oldest rows go in one batch, so the vector is not shifted for each new row once it is
  // full. kRowsDropped must not exceed kRowsKept, or the erase would run past the end.
  if (rows.size() >= kRowsKept) rows.erase(rows.begin(), rows.begin() + kRowsDropped);
  // The shared chat cuts the streamed reply where each row came.
  const std::uint64_t streamed = shared_chat::streamed_len(*this).value_or(0);
  // The count does not go down when rows are trimmed, so a row's number is not given out again.
  ++row_count;
  rows.push_back({row_count, std::string(label), std::move(text), std::move(detail), edit, streamed});
  return row_count;
}

bool Session::is_shared(const state::Studio& studio) const { return !private_id && sync::chat::shared(studio); }

std::optional<std::pair<std::string, bool>> Session::approval() const {
  if (!run || !run->approval) return std::nullopt;
  return std::pair{run->approval->title, run->approval->allow_always};
}

std::string_view describe(RunStatus status) {
  switch (status) {
    case RunStatus::Working: return "working";
    case RunStatus::NeedsYou: return "needs you";
    case RunStatus::Done: return "done";
  }
  return "done";
}

Session* State::active() {
  // No current session and a current id that has no entry in the map both give null, so callers
  // need a single test.
  if (!current) return nullptr;
  const auto found = sessions.find(*current);
  return found == sessions.end() ? nullptr : &found->second;
}

// Design is the one mode that can do without the cloud, and only with another provider. Image
// generation with OpenRouter selected still needs it.
bool State::needs_cloud(const tsr_agent::Preferences& preferences, tsr_agent::Mode mode) const {
  return mode != tsr_agent::Mode::Design || preferences.provider == tsr_agent::Provider::Cloud;
}

// An empty result means ready; a string is the hint to show. The cloud branch tests the client
// before the account, so the sign-in hint appears only once a client exists.
std::optional<std::string> State::readiness(const tsr_agent::Preferences& preferences, tsr_agent::Mode mode) const {
  if (!needs_cloud(preferences, mode)) {
    if (preferences.provider == tsr_agent::Provider::OpenRouter) {
      if (openrouter_key && !preferences.openrouter_model.empty()) return std::nullopt;
      return std::string(kOpenRouterNotReady);
    }
    if (preferences.installed_acp_agent() != nullptr || !preferences.acp_command.empty()) return std::nullopt;
    return std::string(kAcpNotReady);
  }
  // Until the client exists the account line says why; empty still counts
  // as not ready.
  if (!cloud_ready) return account_status;
  if (account) return std::nullopt;
  return std::string(kSignedOut);
}

std::vector<Effort> State::efforts() const { return account ? account->efforts : std::vector<Effort>{}; }

// Narrows the levels step by step: what the backend offers, what the mode supports, then what the
// image model has a profile for. With Light, Medium and High left and an image model that has only
// Light and High, a selected Medium is dropped and generation_effort is asked to pick from Light
// and High. An empty result means that no effort could be settled or that the image capabilities
// are not there.
std::optional<Choice> State::choose(const tsr_agent::Preferences& preferences, const Selection& selection,
                                    tsr_agent::Mode mode) const {
  std::vector<Effort> levels = needs_cloud(preferences, mode) ? efforts()
                                                               : std::vector<Effort>(kAllEfforts.begin(), kAllEfforts.end());
  std::erase_if(levels, [&](Effort e) { return !mode.supports_effort(e); });

  Choice choice;
  const std::vector<tsr_cloud_client::cloud::Profile>* profiles = nullptr;
  // Editing a picture skips this step, so its choice carries neither a custom model nor an output.
  if (mode == tsr_agent::Mode::GenerateImage && !selection.edit_picture) {
    if (!capabilities) return std::nullopt;
    std::optional<common::Uuid> wanted;
    switch (selection.image_model) {
      case ImageModel::AsPreferences: wanted = preferences.image_model; break;
      case ImageModel::Default: break;
      case ImageModel::Custom: wanted = selection.custom_model; break;
    }
    if (wanted) {
      for (const auto& model : capabilities->custom_models) {
        if (model.id != *wanted) continue;
        // A custom model counts only if one of its efforts is still in levels. If levels holds
        // Light and Medium and the model has just High, choice.model stays unset and the default
        // profiles apply.
        const bool usable = std::ranges::any_of(model.efforts, [&](const auto& p) { return offered(levels, p.effort); });
        if (!usable) continue;
        choice.model = model.id;
        profiles = &model.efforts;
        break;
      }
    }
    if (!profiles) profiles = &capabilities->efforts;
    std::erase_if(levels, [&](Effort e) {
      return std::ranges::none_of(*profiles, [&](const auto& p) { return p.effort == e; });
    });
  }

  if (selection.effort && offered(levels, *selection.effort)) {
    choice.effort = *selection.effort;
  } else {
    const auto fallback = workspace::generation_effort(preferences, mode, levels);
    if (!fallback) return std::nullopt;
    choice.effort = *fallback;
  }

  if (profiles) {
    const auto profile = std::ranges::find_if(*profiles, [&](const auto& p) { return p.effort == choice.effort; });
    if (profile != profiles->end() && !profile->native_outputs.empty()) {
      const auto& outputs = profile->native_outputs;
      auto with_id = [&](std::string_view id) {
        return std::ranges::find_if(outputs, [&](const auto& o) { return o.id == id; });
      };
      // The user's output comes first, then the profile's default, then the first in the list.
      // That last step is valid because an empty list was ruled out above.
      auto pick = outputs.end();
      if (selection.output) pick = with_id(*selection.output);
      if (pick == outputs.end()) pick = with_id(profile->default_output);
      if (pick == outputs.end()) pick = outputs.begin();
      choice.output = *pick;
    }
  }
  if (mode == tsr_agent::Mode::GenerateVideo) {
    const std::string_view wanted = selection.output ? std::string_view(*selection.output) : std::string_view();
    // Video reads the selected output as a ratio and lets two values through: "9:16" stays, while
    // "4:3" or no selection becomes "16:9".
    choice.aspect_ratio = (wanted == "1:1" || wanted == "9:16") ? std::string(wanted) : std::string("16:9");
  }
  return choice;
}

std::optional<std::pair<common::Uuid, std::string>> State::review_author() const {
  if (!account || !account->account) return std::nullopt;
  return std::pair{account->account->user_id, account->name()};
}

std::optional<common::Uuid> State::collaboration_user() const {
  if (!account || !account->account) return std::nullopt;
  return account->account->user_id;
}

std::optional<tsr_cloud_client::cloud::Cloud> State::collaboration_client() const {
  if (!account) return std::nullopt;
  return cloud;
}

bool State::collaboration_agent_active(SessionId session) const {
  const auto found = sessions.find(session);
  return found != sessions.end() && found->second.shared_run && !found->second.phase.idle();
}

// The order sets the priority. A session waiting for the user counts as needing them even while a
// run exists, and a live run hides an earlier finish. The finished set is also read for ids that
// have no session entry.
std::optional<RunStatus> run_status(const State& state, SessionId session) {
  const auto found = state.sessions.find(session);
  if (found != state.sessions.end()) {
    const Session& s = found->second;
    const auto& phase = s.phase.value;
    if (std::holds_alternative<Picking>(phase) || std::holds_alternative<Reviewing>(phase) ||
        std::holds_alternative<Showing>(phase) || (s.run && s.run->approval))
      return RunStatus::NeedsYou;
    if (!s.phase.idle() || s.run) return RunStatus::Working;
  }
  if (state.finished.contains(session)) return RunStatus::Done;
  return std::nullopt;
}

sync::Credentials credentials(const State& state) {
  sync::Credentials out;
  out.account = state.collaboration_user();
  if (!out.account) return out;
  out.cloud = state.collaboration_client();
  out.review_author = state.review_author();
  out.refreshing = state.account_busy;
  for (const auto& [id, session] : state.sessions)
    if (state.collaboration_agent_active(id)) out.agent_active.insert(id);
  return out;
}

// Brings the world's credentials in line with State: removed when there is no user, left alone
// when nothing compared has changed, replaced otherwise.
void fill_credentials(ecs::World& world) {
  const auto* state = world.get_resource<State>();
  const auto* kept = world.get_resource<sync::Credentials>();
  if (state == nullptr || !state->collaboration_user()) {
    if (kept != nullptr) world.remove_resource<sync::Credentials>();
    return;
  }
  sync::Credentials now = credentials(*state);
  // Clients are compared by presence and origin. Presence comes first, so kept->cloud is known to
  // be set when its origin is read.
  if (kept != nullptr && kept->account == now.account && kept->review_author == now.review_author &&
      kept->refreshing == now.refreshing && kept->agent_active == now.agent_active &&
      kept->cloud.has_value() == now.cloud.has_value() &&
      (!now.cloud || kept->cloud->cloud_origin() == now.cloud->cloud_origin()))
    return;
  world.insert_resource(std::move(now));
}

// ---- Dispatch

Network::Network() {
  // The largest possible capacity keeps a full buffer from being a practical case, since emit does
  // not retry a refused send.
  auto [sender, receiver] = net::channel<Event>(std::numeric_limits<std::size_t>::max());
  events = std::move(sender);
  // The structured binding above hides the member of the same name, hence the explicit this.
  this->receiver = std::make_shared<net::Receiver<Event>>(std::move(receiver));
}

std::vector<Event> Network::drain() {
  std::vector<Event> out;
  std::lock_guard guard(*lock);
  for (;;) {
    auto got = receiver->try_recv();
    // try_recv does not wait, so drain returns what has arrived so far, possibly nothing.
    if (!got.value) break;
    out.push_back(std::move(*got.value));
  }
  return out;
}

void Dispatch::emit(Event event) {
  // An event that was not sent is dropped without waking the proxy, as there would be nothing to
  // drain.
  if (events.try_send(std::move(event)) != net::SendStatus::Sent) return;
  if (proxy) (void)proxy->wake();
}

namespace {
// Parameters of a coroutine live in its frame, so the job outlives the
// lambda that started it.
net::Task run_job(Dispatch dispatch, std::function<net::Awaitable<Event>()> job) {
  dispatch.emit(co_await job());
}
net::Task cancel_job(tsr_cloud_client::cloud::Cloud cloud, common::Uuid id, bool operation) {
  // Nobody waits for the outcome: a failed cancel changes nothing here.
  (void)co_await cloud.cancel(id, operation);
}
}  // namespace

void Dispatch::run(Dispatch dispatch, std::function<net::Awaitable<Event>()> job) {
  tsr_cloud_client::runtime::spawn([dispatch = std::move(dispatch), job = std::move(job)] { return run_job(dispatch, job); });
}

void Dispatch::run_blocking(Dispatch dispatch, std::function<Event()> job) {
  // The thread is detached and owns its captures. An exception leaving job would terminate the
  // process, so a job has to report failure through its Event.
  std::thread([dispatch = std::move(dispatch), job = std::move(job)]() mutable { dispatch.emit(job()); }).detach();
}

void Dispatch::run_pooled(Dispatch dispatch, std::function<Event()> job) {
  tsr_cloud_client::runtime::spawn_blocking(
      [dispatch = std::move(dispatch), job = std::move(job)]() mutable { dispatch.emit(job()); });
}

// The flag tells the two kinds of id apart: stop passes false with a run's id and true with a
// generation job's id.
void cancel(const tsr_cloud_client::cloud::Cloud& cloud, common::Uuid id, bool operation) {
  // The client is captured by value because the task can outlive the caller's reference.
  tsr_cloud_client::runtime::spawn([cloud, id, operation] { return cancel_job(cloud, id, operation); });
}

}  // namespace tessarine::agent::session
