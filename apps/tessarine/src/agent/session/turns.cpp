// The turn loop of an agent run: `send_turn` builds one model request and
// hands it to a scripted thread, the replay of a headless run or the
// provider task on the network runtime; `reply_to_tools` takes the reply
// and carries out its one tool call.
// g++ 12 reports a false mismatched delete on Asio's coroutine frames.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <chrono>
#include <thread>
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "net/asio.hpp"
#include "tessarine/agent/acp.hpp"
#include "tessarine/agent/mcp/server.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tessarine/state.hpp"
#include "tsr_agent/scripting.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace tessarine::agent::session {

namespace {

using tsr_cloud_client::cloud::Cloud;
using tsr_cloud_client::cloud::Reply;
using tsr_cloud_client::cloud::ToolCall;
using Clock = std::chrono::steady_clock;

// The run's cancel and stop flags are plain atomics that wake nobody, so `openrouter_branch` looks
// at them again after at most this long, about twenty times a second.
constexpr auto kStopPoll = std::chrono::milliseconds(50);
// Cap on the model's reason in the "Scripting" row, applied after the blanks around it are
// trimmed.
constexpr std::size_t kReasonChars = 300;

// Everything one provider request needs; the task owns it.
struct TurnJob {
  Dispatch dispatch;
  std::vector<json_text::Value> messages;
  std::vector<json_text::Value> tools;
  // May be empty: `provider_task` then leaves a Cloud run with `kCloudUnavailable` as its result
  // instead of calling anything.
  std::optional<Cloud> cloud;
  tsr_cloud_client::cloud::TurnSettings settings;
  Backend backend;
  CancelFlag cancel;
  SessionId session;
  common::Uuid request, run, context;
  // The run's OpenRouter stop: set, or gone with a newer request or the run.
  std::weak_ptr<std::atomic<bool>> stop;
};

json_text::Value text_value(std::string text) { return json_text::Value::string(std::move(text)); }

// Heads each request in `send_turn`, and also carries the notice that `reply_to_tools` puts in the
// history when it asks again.
json_text::Value system_message(std::string_view content) {
  json_text::Value::Object m;
  m.push_back({"role", {}, {}, text_value("system")});
  m.push_back({"content", {}, {}, text_value(std::string(content))});
  return json_text::Value::object(std::move(m));
}

// The sink keeps its own copy of the dispatch, so it can outlive the job it was made from. Session
// and request go with each piece, which lets the receiver tell a late piece of an older request
// from the current one.
tsr_cloud_client::cloud::TextSink text_sink(Dispatch dispatch, SessionId session, common::Uuid request) {
  return [dispatch = std::move(dispatch), session, request](std::string piece) mutable {
    dispatch.emit(Event{Event::Text{std::move(piece), session, request}});
  };
}

template <class T>
harness::ReplyResult result_of(std::expected<T, std::string> got) {
  // The error text is itself an alternative of `ReplyResult`, so a failed request travels on as an
  // ordinary result and not as an exception.
  if (!got) return std::move(got.error());
  return std::move(*got);
}

// The parameters are taken by value because the coroutine frame must own them: the branch that
// started the request may have returned while this one is still streaming.
net::Task openrouter_request(net::OneshotSender<harness::ReplyResult> done, std::string key, std::string model,
                             tsr_cloud_client::cloud::TurnSettings settings, std::vector<json_text::Value> messages,
                             std::vector<json_text::Value> tools, tsr_cloud_client::cloud::StopFlag stop,
                             tsr_cloud_client::cloud::TextSink text,
                             std::optional<tsr_cloud_client::openrouter::Endpoint> endpoint) {
  // Not one conditional expression of two co_awaits: g++ 12 frees a
  // temporary of such a frame twice (the reply's strings, heap corruption).
  std::expected<tsr_cloud_client::cloud::Reply, std::string> got = std::unexpected(std::string());
  if (endpoint)
    got = co_await tsr_cloud_client::openrouter::turn(std::move(key), std::move(model), settings, std::move(messages),
                                                      std::move(tools), stop, std::move(text), *endpoint);
  else
    got = co_await tsr_cloud_client::openrouter::turn(std::move(key), std::move(model), settings, std::move(messages),
                                                      std::move(tools), stop, std::move(text));
  (void)std::move(done).send(result_of(std::move(got)));
}

// The OpenRouter request races the run's stop: the first to finish decides.
net::Awaitable<harness::ReplyResult> openrouter_branch(const TurnJob& job, const Backend::OpenRouter& backend) {
  auto channel = net::oneshot<harness::ReplyResult>();
  net::Receiver<harness::ReplyResult>& answer = channel.second;
  // The request stops at its next chunk when the race is lost.
  auto own = std::make_shared<std::atomic<bool>>(false);
  // Checked before the spawn, so a run that is already cancelled sends nothing over the network.
  const bool run_cancelled = job.cancel->load();
  if (run_cancelled) co_return std::string(tsr_cloud_client::cloud::kStopped);
  tsr_cloud_client::cloud::StopFlag flag = own;
  // Messages, tools and settings are copied rather than referenced: if the race is lost,
  // `openrouter_branch` returns and the job goes away while the request runs on to its next chunk.
  // The shared `flag` stays valid for the same reason.
  tsr_cloud_client::runtime::spawn(
      [done = std::move(channel.first), key = backend.key ? *backend.key : std::string(), model = backend.model,
       settings = job.settings, messages = job.messages, tools = job.tools, flag,
       text = text_sink(job.dispatch, job.session, job.request), endpoint = backend.endpoint]() mutable {
        return openrouter_request(std::move(done), std::move(key), std::move(model), settings, std::move(messages),
                                  std::move(tools), flag, std::move(text), std::move(endpoint));
      });
  // Each pass looks for the answer first, so a reply that has already arrived wins over a stop set
  // during the same wait.
  for (;;) {
    auto got = answer.try_recv();
    if (got.status == net::Received<harness::ReplyResult>::Status::Value) co_return std::move(*got.value);
    // Locked afresh on each pass, because a shared pointer kept across passes would hold the flag
    // alive and hide that the run or a newer request has dropped it. An expired pointer therefore
    // counts as a stop, just like a flag that is set.
    const auto stop = job.stop.lock();
    if (got.status == net::Received<harness::ReplyResult>::Status::Closed || !stop || stop->load() ||
        job.cancel->load()) {
      // Tells the request that nobody waits for it any more. A channel closed without a value also
      // ends here and is reported as stopped.
      own->store(true);
      co_return std::string(tsr_cloud_client::cloud::kStopped);
    }
    // Wakes on the answer or after 50 ms, whichever comes first, so a reply isn't delayed by the
    // poll.
    co_await net::wait_any(Clock::now() + kStopPoll, answer);
  }
}

// The agent works on the deck through a listener of this request alone,
// which stops when the branch ends.
net::Awaitable<harness::ReplyResult> acp_branch(const TurnJob& job, const Backend::Acp& backend) {
  auto listener = mcp::Listener::start(job.dispatch, job.run);
  if (!listener) co_return std::move(listener.error());
  co_return result_of(co_await acp::turn(backend.launch, backend.model, backend.effort, listener->url(),
                                         job.messages, job.cancel, job.dispatch, job.run,
                                         text_sink(job.dispatch, job.session, job.request)));
}

// The job is a by-value parameter, so it lives in this coroutine's frame; the branches only hold
// references to it, which is sound because each is awaited to its end here. The result starts as
// `kCloudUnavailable` and is replaced by the branch that matches the backend.
net::Awaitable<Event> provider_task(TurnJob job) {
  const auto started = Clock::now();
  // `send_turn` starts no task for outside agents and recorded replies.
  harness::ReplyResult result = std::string(kCloudUnavailable);
  if (job.backend.is<Backend::Cloud>() && job.cloud) {
    if (job.cancel->load()) {
      result = std::string(tsr_cloud_client::cloud::kStopped);
    } else {
      result = result_of(co_await job.cloud->turn(job.run, job.context, job.request, job.settings, job.messages,
                                                  job.tools, job.cancel,
                                                  text_sink(job.dispatch, job.session, job.request)));
    }
  } else if (const auto* openrouter = std::get_if<Backend::OpenRouter>(&job.backend.value)) {
    result = co_await openrouter_branch(job, *openrouter);
  } else if (const auto* agent = std::get_if<Backend::Acp>(&job.backend.value)) {
    result = co_await acp_branch(job, *agent);
  }
  // Must come before the return, which moves the result into the event.
  if (job.dispatch.trace) job.dispatch.trace->response(result, Clock::now() - started);
  co_return Event{Event::Reply{std::move(result), job.session, job.request}};
}

// The request as the trace records it.
json_text::Value request_record(bool scripting, const std::vector<json_text::Value>& messages,
                                const std::vector<json_text::Value>& tools,
                                const tsr_cloud_client::cloud::TurnSettings& settings, common::Uuid run,
                                common::Uuid request) {
  json_text::Value::Object m;
  m.push_back({"effort", {}, {}, text_value(std::string(settings.effort.id()))});
  m.push_back({"max_tokens", {}, {}, json_text::Value::unsigned_integer(settings.max_tokens)});
  // Messages and tools are copied into the record, since the same vectors are needed afterwards
  // for the replay or the provider job.
  m.push_back({"messages", {}, {}, json_text::Value::array(messages)});
  m.push_back({"profile", {}, {}, text_value(scripting ? "scripting" : "design")});
  m.push_back({"request_id", {}, {}, text_value(request.to_string())});
  m.push_back({"run_id", {}, {}, text_value(run.to_string())});
  m.push_back({"tools", {}, {}, json_text::Value::array(tools)});
  return json_text::Value::object(std::move(m));
}

json_text::Value timing(std::string_view kind, std::chrono::nanoseconds elapsed) {
  json_text::Value::Object m;
  m.push_back({"kind", {}, {}, text_value(std::string(kind))});
  m.push_back({"ms", {}, {}, json_text::Value::floating(harness::milliseconds(elapsed))});
  return json_text::Value::object(std::move(m));
}

}  // namespace

std::string_view design_prompt() { return mcp::kDesignText; }
std::string_view scripting_prompt() { return mcp::scripting_text(); }

// Drops the top-level "row" key, the transcript row number that `reply_to_tools` stores on
// assistant messages for local use. An entry with role, content and row 7 goes out with role and
// content; the history keeps all three. Entries that aren't objects pass unchanged.
json_text::Value for_model(const json_text::Value& entry) {
  if (!entry.is_object()) return entry;
  json_text::Value::Object kept;
  for (const json_text::Member& m : entry.members())
    if (m.key != "row") kept.push_back(m);
  return json_text::Value::object(std::move(kept));
}

// Counts the step, builds messages and tools from the session, then takes one of three routes:
// scripted replies, a recorded reply, or the provider. Each route answers with an `Event::Reply`
// that carries this session and request, so nothing is returned here. Reaching the step limit ends
// the run instead.
void send_turn(Session& s, Dispatch& dispatch, const std::optional<Cloud>& cloud) {
  // An outside agent's run sends no model requests.
  if (!s.run || s.run->backend.is<Backend::Mcp>()) return;
  // Refers into `s.run`, so it is dangling once the run is reset; the step limit branch below
  // returns without touching it again.
  Run& run = *s.run;
  const bool scripting = s.scripting;
  const tsr_agent::history::ProfileSettings& profile = scripting ? run.scripting : run.design;
  // A reference to the counter of the current mode. Design and scripting steps are counted apart,
  // so switching mode doesn't use up the other mode's limit.
  std::uint8_t& steps = scripting ? run.steps.second : run.steps.first;
  // Tested before the increment: with a limit of 3 the counter passes at 0, 1 and 2, and the
  // fourth call ends the run.
  if (steps >= profile.step_limit) {
    // Releasing the run ends a still streaming OpenRouter request.
    s.run.reset();
    s.phase = Phase{};
    s.tool_row(tsr_agent::transcript::kAgent, std::string(kStepLimit), {}, false);
    return;
  }
  ++steps;
  const common::Uuid request = common::Uuid::new_v4();
  const CancelFlag cancel = run.cancel;
  std::weak_ptr<std::atomic<bool>> stop;
  if (run.backend.is<Backend::OpenRouter>()) {
    // A newer request ends the previous one of the run.
    auto fresh = std::make_shared<std::atomic<bool>>(false);
    // Replacing the pointer releases the flag of the previous request. Its branch holds only a
    // weak pointer between passes, finds it expired at the next poll and stops. Storing a second
    // lasting owner elsewhere would defeat this.
    run.stop = fresh;
    stop = fresh;
  }
  const common::Uuid context = s.context_id;
  const auto started = Clock::now();

  std::vector<json_text::Value> tools = workspace::definitions();
  // The scripting tools are derived from the design list, so a change to the workspace definitions
  // can reach both modes.
  if (scripting) tools = tsr_agent::scripting::definitions(std::move(tools));
  std::vector<json_text::Value> messages;
  messages.reserve(s.history.size() + 1);
  // The system prompt is not part of the history but put in front anew for each request. Prompt
  // and tools both follow `scripting`, so a mode switch takes effect as a whole with the next
  // request.
  messages.push_back(system_message(scripting ? scripting_prompt() : design_prompt()));
  for (const json_text::Value& entry : s.history) messages.push_back(for_model(entry));
  // Works on the copied messages, so the history keeps its pictures while the model may get a text
  // in their place.
  visual::project(messages, messages.size(), s.preview, run.seen_revision);
  const tsr_cloud_client::cloud::TurnSettings settings = profile.turn(scripting);
  // Set ahead of all three routes, so the phase already names this request when its text or reply
  // comes in.
  s.phase.value = Thinking{std::string(), request};
  const SessionId session{run.target.session};

  if (auto* scripted = std::get_if<Backend::Scripted>(&run.backend.value)) {
    // Goes to a blocking thread because the scripted delay really sleeps. This route returns
    // before the trace code, so no request record is written for it here.
    Dispatch::run_blocking(dispatch, [messages = std::move(messages), replies = scripted->replies,
                                      delay = scripted->delay, slide = run.target.slide, session, request] {
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      return Event{Event::Reply{replies.next(messages, slide), session, request}};
    });
    return;
  }
  if (dispatch.trace) {
    const harness::Trace& trace = *dispatch.trace;
    bool replayed = false;
    {
      // The lock covers just the two records and the look at `replay`; it is released before a
      // reply is built or emitted.
      std::lock_guard lock(trace.mutex());
      trace.data().requests.push_back(request_record(scripting, messages, tools, settings, run.id, request));
      trace.data().timings.push_back(timing("prepare_request", Clock::now() - started));
      replayed = trace.data().replay.has_value();
    }
    if (replayed) {
      std::optional<harness::RecordedReply> next;
      {
        std::lock_guard lock(trace.mutex());
        auto& queue = *trace.data().replay;
        // With the queue used up `next` stays empty, and the request is answered with
        // `kReplayExhausted` instead of falling through to the provider.
        if (!queue.empty()) {
          next = std::move(queue.front());
          queue.pop_front();
        }
      }
      harness::ReplyResult result =
          next ? std::move(*next).into_reply(messages) : harness::ReplyResult(std::string(kReplayExhausted));
      trace.record_reply(result);
      dispatch.emit(Event{Event::Reply{std::move(result), session, request}});
      return;
    }
  }
  // Backend, cloud client and flags are copied into the job, so the task doesn't depend on the
  // run, which may be reset while the request is in flight.
  TurnJob job{dispatch,     std::move(messages), std::move(tools), cloud,   settings, run.backend,
              cancel,       session,             request,          run.id,  context,  stop};
  // The coroutine gets its own copy of the job as an argument. Making the lambda itself the
  // coroutine would tie the captured job to the closure's lifetime across suspensions.
  Dispatch::run(dispatch, [job = std::move(job)]() { return provider_task(job); });
}

// Works through the reply in numbered steps whose order matters: the assistant message must be in
// the history before any answer to its calls. If there is a run, each way out ends it, sends
// another request, or hands the one call to `finish_tool` or `execute_tool`.
void reply_to_tools(Reply reply, State& state, Session& s, Dispatch& dispatch, const std::optional<Cloud>& cloud,
                    const tsr_agent::Preferences& preferences, Tooling& tooling) {
  if (!s.run) return;
  // 1. Cut-off or broken output is asked for once more.
  if (const auto problem = recovery::output_problem(reply)) {
    // One retry is granted while `retried` is unset; a second bad reply ends the run with an error
    // row.
    if (!s.run->retried) {
      s.run->retried = true;
      // `send_turn` reads the run id afterwards, so the repeated request goes out under the new
      // id. A reply that finished with "tool_calls" is asked for again under the old one.
      if (reply.finish_reason != "tool_calls") s.run->id = common::Uuid::new_v4();
      // The broken reply itself never enters the history; the model sees only this notice.
      s.history.push_back(system_message(
          "The previous response was discarded before tool execution. " + std::string(*problem) +
          " Continue with a concise, complete response or a single tool call."));
      send_turn(s, dispatch, cloud);
      return;
    }
    s.run.reset();
    s.tool_row(tsr_agent::transcript::kError, "The assistant sent incomplete output twice. " + std::string(*problem),
               {}, false);
    return;
  }
  // 2-3. The text, and the assistant message.
  std::optional<std::uint64_t> row;
  if (!reply.text.empty()) row = s.tool_row(tsr_agent::transcript::kAgent, reply.text, {}, false);
  json_text::Value::Object message;
  message.push_back({"role", {}, {}, text_value("assistant")});
  message.push_back({"content", {}, {}, text_value(reply.text)});
  // Ties the message to its transcript row. `for_model` removes the key again before a request is
  // built.
  if (row) message.push_back({"row", {}, {}, json_text::Value::unsigned_integer(*row)});
  if (reply.reasoning) message.push_back({"reasoning_details", {}, {}, *reply.reasoning});
  // 4. No call: the turn is over.
  if (reply.tool_calls.empty()) {
    s.history.push_back(json_text::Value::object(std::move(message)));
    s.run.reset();
    return;
  }
  // 5. One call runs; the others are told so.
  json_text::Value::Array calls;
  for (const ToolCall& call : reply.tool_calls) calls.push_back(call.to_json());
  message.push_back({"tool_calls", {}, {}, json_text::Value::array(std::move(calls))});
  // Holds all the calls, including those that won't run, so each id needs a tool answer after it.
  s.history.push_back(json_text::Value::object(std::move(message)));
  ToolCall call = std::move(reply.tool_calls.front());
  // For calls a, b and c, a runs while b and c are answered with `kOneToolPerTurn`. These answers
  // go in before that of a, because `visual::settle` looks for a pending receipt only in the last
  // history entry. Starting at 1 also skips the front call, which has been moved from.
  for (std::size_t i = 1; i < reply.tool_calls.size(); ++i)
    s.history.push_back(tool_text(reply.tool_calls[i].id, kOneToolPerTurn));
  // 6. A deterministic failure repeated against the same deck stops the run.
  const workspace::Rev current = tooling.studio != nullptr && tooling.editor != nullptr
                                     ? workspace::rev(*tooling.studio, *tooling.editor)
                                     : workspace::Rev{0, 0};
  // Without a studio or an editor the comparison uses revision {0, 0}.
  if (s.run->recovery.blocked(call, current)) {
    const recovery::Failure failure = recovery::Failure::repeated();
    // The call is answered even though the run ends, so the history holds no call without a result
    // when a later run continues from it.
    s.history.push_back(tool_text(call.id, failure.json()));
    s.tool_row(tsr_agent::transcript::kError, failure.message, {}, false);
    s.run.reset();
    return;
  }
  // 7. Mode switches, else the tool.
  const nlohmann::json arguments = nlohmann::json::parse(call.function.arguments, nullptr, false);
  if (s.scripting && call.function.name == "finish_scripting") {
    // Flipped before `finish_tool`, so that a request sent from there is built with the design
    // prompt and tools. In design mode this tool name isn't matched here and goes on to
    // `execute_tool`.
    s.scripting = false;
    s.tool_row(tsr_agent::transcript::kTool, "Finished scripting", {}, false);
    finish_tool(s, dispatch, cloud, call,
                "Design mode. Your instructions and tools are the design ones again. Summarize what you did for "
                "the user.");
    return;
  }
  if (!s.scripting && call.function.name == "use_scripting") {
    s.scripting = true;
    std::string detail;
    if (arguments.is_object() && arguments.contains("reason") && arguments["reason"].is_string()) {
      std::string reason = arguments["reason"].get<std::string>();
      const auto first = reason.find_first_not_of(" \t\n\r\f\v");
      const auto last = reason.find_last_not_of(" \t\n\r\f\v");
      // "  fix axis " has its first non-blank at 2 and its last at 9, so 8 characters are kept. A
      // reason of blanks only has no first position and becomes empty; without that test `substr`
      // would throw.
      reason = first == std::string::npos ? std::string() : reason.substr(first, last - first + 1);
      detail = tsr_cloud_client::cloud::first_chars(reason, kReasonChars);
    }
    s.tool_row(tsr_agent::transcript::kTool, "Scripting", std::move(detail), false);
    finish_tool(s, dispatch, cloud, call,
                "Scripting mode. Your instructions and tools have changed; read the new system message.");
    return;
  }
  execute_tool(std::move(call), s.scripting, state, s, dispatch, cloud, preferences, tooling);
}

}  // namespace tessarine::agent::session
