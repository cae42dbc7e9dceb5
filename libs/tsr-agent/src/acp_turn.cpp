// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "tsr_agent/acp_turn.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "acp_support.hpp"

namespace tsr_agent::acp {

using json_text::Value;
using tsr_cloud_client::cloud::Reply;

namespace {

// Both the test for a usable picture and the part cut from it: these 22 characters are dropped, so
// "data:image/png;base64,AAAA" is sent on as "AAAA".
constexpr std::string_view kPngPrefix = "data:image/png;base64,";
// Shown in place of the agent's own error text when the outcome carries kAuthRequired; finish
// makes that choice.
constexpr std::string_view kSignIn =
    "Sign in with your ACP agent’s provider, then try again. See Agent Setup in Settings → AI Models for "
    "instructions.";

// Takes the text by value and moves it on, so a long prompt is not copied again here.
Value text_block(std::string text) {
  return detail::object({{"type", Value::string("text")}, {"text", Value::string(std::move(text))}});
}

// Expects bare base64 data without the URL prefix. The MIME type is fixed, which holds because
// prompt lets only PNG data URLs through.
Value image_block(std::string data) {
  return detail::object({{"type", Value::string("image")},
                         {"data", Value::string(std::move(data))},
                         {"mimeType", Value::string("image/png")}});
}

// The message text: the content itself, or the first part's text.
const std::string* message_text(const Value& message) {
  // The result points into the message and is valid only as long as the message is. Missing
  // content, an empty array or content of another kind gives null, and parts after the first are
  // never consulted.
  const Value* content = message.find("content");
  if (!content) return nullptr;
  if (content->is_string()) return &content->as_string();
  if (content->is_array() && !content->items().empty()) return detail::text_at(content->items().front(), "text");
  return nullptr;
}

// The first `count` characters of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Continuation bytes have the form 10xxxxxx and are not counted, so the cut falls just before
    // a lead byte and never splits a character. For "aéb" (bytes 61 C3 A9 62) and a count of 2,
    // "a" and C3 are counted, A9 is passed over, and at "b" the count is reached, giving the first
    // 3 bytes, "aé".
    if ((byte & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
  }
  return text;
}

Value cancelled() { return detail::object({{"outcome", detail::object({{"outcome", Value::string("cancelled")}})}}); }

// The option must be an id the agent itself offered in the request, since the agent looks for its
// own choice in the answer.
Value selected(const std::string& option) {
  return detail::object({{"outcome", detail::object({{"outcome", Value::string("selected")},
                                                     {"optionId", Value::string(option)}})}});
}

// What a permission request offers: the options an allow and a deny answer
// select, and the question's title.
struct Offer {
  // Empty when the request offers no way to allow; ask then cancels without putting the question.
  std::optional<std::string> allow;
  // True only when the allow option is a standing permission, so whoever shows the question can
  // say so.
  bool allow_always = false;
  // May stay empty; a deny answer is then sent as a cancellation.
  std::optional<std::string> deny;
  std::string title;
};

// Reads the options in one pass and keeps the first id of each kind, so duplicates further down
// the list have no effect.
Offer read_offer(const Value& params) {
  Offer offer;
  std::optional<std::string> always;
  if (const Value* options = params.find("options"); options && options->is_array()) {
    for (const Value& option : options->items()) {
      const std::string* kind = detail::text_at(option, "kind");
      const std::string* id = detail::text_at(option, "optionId");
      // An option without both a kind and an id could not be matched or sent back, so it is passed
      // over and the rest still count.
      if (!kind || !id) continue;
      if (*kind == "allow_once" && !offer.allow) offer.allow = *id;
      if (*kind == "allow_always" && !always) always = *id;
      if (*kind == "reject_once" && !offer.deny) offer.deny = *id;
    }
  }
  // A one-time permission is preferred wherever it stands in the list; the standing one is used
  // only when there is no other. With allow_always "a" and reject_once "r", allow becomes "a",
  // allow_always becomes true and deny is "r".
  if (!offer.allow && always) {
    offer.allow = always;
    offer.allow_always = true;
  }
  const Value* call = params.find("toolCall");
  const std::string* title = call ? detail::text_at(*call, "title") : nullptr;
  offer.title = title ? first_characters(*title, kMaxApprovalTitle) : std::string(kDefaultApprovalTitle);
  return offer;
}

// The arguments are taken by value because the coroutine waits across suspensions, long after the
// handler that started it has returned.
net::Awaitable<Result<Value>> ask(ApprovalSink on_approval, std::shared_ptr<net::Notify> ended, Value params) {
  Offer offer = read_offer(params);
  // Nobody to ask is no answer.
  if (!offer.allow || !on_approval) co_return cancelled();
  // The sending half travels with the Approval to whoever answers, and this coroutine keeps the
  // receiving half. If the sender goes away unused, the state becomes Closed and the request is
  // cancelled.
  auto [tx, rx] = net::oneshot<bool>();
  on_approval(Approval{std::move(offer.title), std::move(tx), offer.allow_always});
  for (;;) {
    // Polled before the end of the turn is looked at, so an answer that has already arrived is
    // still used.
    auto got = rx.try_recv();
    if (got.status == net::Received<bool>::Status::Value) {
      if (*got.value) co_return selected(*offer.allow);
      if (offer.deny) co_return selected(*offer.deny);
      co_return cancelled();
    }
    // Unanswered, or the turn is over (then the answer goes nowhere).
    if (got.status == net::Received<bool>::Status::Closed || ended->is_set()) co_return cancelled();
    // There is no time limit on the question: only an answer, a dropped sender or the end of the
    // turn wakes the loop, which then polls again to learn which it was.
    co_await net::wait_any(net::Clock::time_point::max(), rx, *ended);
  }
}

// Shared between the update handler, which appends, and finish, which takes the text out; both
// hold the mutex while touching it.
struct ReplyBuffer {
  std::mutex mutex;
  std::string text;
};

// Builds the handler that collects the reply. Updates of another kind, or chunks that are not
// text, are ignored without an error, so new kinds from an agent do no harm to the turn.
Connection::NotificationHandler update_handler(std::shared_ptr<ReplyBuffer> buffer,
                                               tsr_cloud_client::cloud::TextSink on_text) {
  return [buffer = std::move(buffer), on_text = std::move(on_text)](const Value& params) {
    const Value* update = params.find("update");
    if (!update) return;
    const std::string* kind = detail::text_at(*update, "sessionUpdate");
    if (!kind || *kind != "agent_message_chunk") return;
    const Value* content = update->find("content");
    if (!content) return;
    const std::string* type = detail::text_at(*content, "type");
    const std::string* chunk = detail::text_at(*content, "text");
    if (!type || *type != "text" || !chunk) return;
    // One lock covers the size check and the append, so the total cannot pass the cap. The sink
    // also runs under it and must not call back into this handler, which would wait on the same
    // mutex.
    std::lock_guard lock(buffer->mutex);
    // A chunk that would pass the cap is dropped whole; a later one that
    // fits is still taken.
    if (buffer->text.size() + chunk->size() > kMaxReplyBytes) return;
    buffer->text += *chunk;
    // Forwarded under the lock, so the pieces arrive in the order kept.
    if (on_text) on_text(*chunk);
  };
}

// Describes the server in one of two forms. An agent that speaks HTTP gets the endpoint as a URL;
// otherwise it is told to run this same program with the bridge flag and finds the endpoint in an
// environment variable.
Result<Value> mcp_server(bool http, const std::string& endpoint, const std::string& bridge_flag) {
  if (http)
    return detail::object({{"type", Value::string("http")},
                           {"name", Value::string("tessarine")},
                           {"url", Value::string(endpoint)},
                           {"headers", Value::array()}});
  std::error_code ec;
  // On Linux this link names the running executable. The error_code overload keeps a failed lookup
  // from throwing inside the coroutine and lets it become an ordinary error.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(Error{kInternalError, ec.message(), std::nullopt});
  Value::Array args;
  args.push_back(Value::string(bridge_flag));
  Value::Array env;
  env.push_back(detail::object({{"name", Value::string(std::string(kEndpointVariable))},
                                {"value", Value::string(endpoint)}}));
  return detail::object({{"name", Value::string("tessarine")},
                         {"command", Value::string(self.string())},
                         {"args", Value::array(std::move(args))},
                         {"env", Value::array(std::move(env))}});
}

Value session_params(const std::filesystem::path& cwd, Value server) {
  Value::Array servers;
  servers.push_back(std::move(server));
  return detail::object({{"cwd", Value::string(cwd.string())}, {"mcpServers", Value::array(std::move(servers))}});
}

Value prompt_params(const std::string& session, std::vector<Value> blocks) {
  return detail::object({{"sessionId", Value::string(session)}, {"prompt", Value::array(std::move(blocks))}});
}

// Gives a sentence for the stop reasons known here and nothing for others, which finish reports as
// an error if there is no reply text to show instead.
std::optional<std::string_view> stop_text(std::string_view reason) {
  if (reason == "end_turn") return "The ACP agent ended the turn.";
  if (reason == "max_tokens" || reason == "max_turn_requests") return "The ACP agent reached its turn limit.";
  if (reason == "refusal") return "The ACP agent declined the request.";
  if (reason == "cancelled") return "The ACP agent cancelled the request.";
  return std::nullopt;
}

Error timed_out(std::string message) { return Error{kInternalError, std::move(message), std::nullopt}; }

// What the session steps own: they may outlive the turn that walked away.
struct Steps {
  // Shared ownership keeps the connection alive for steps still running after the turn has
  // returned.
  std::shared_ptr<Connection> connection;
  std::filesystem::path cwd;
  Options options;
  std::string endpoint;
  std::string bridge_flag;
  std::string instructions;
  std::vector<Value> messages;
  Timeouts timeouts;
};

// Holds the connection and options in its own frame, because configure works on a reference and
// may still be running when session_steps stops waiting for it.
net::Awaitable<Result<Configuration>> apply(std::shared_ptr<Connection> connection, NewSession session,
                                            Options options) {
  co_return co_await configure(*connection, std::move(session), options, true);
}

net::Awaitable<Result<std::string>> session_steps(Steps s) {
  // The order is fixed: the capabilities read from this reply decide the form of the server entry
  // and whether pictures are sent, and the session id from session/new is needed by the prompt.
  auto init = co_await initialize(*s.connection, s.timeouts.initialize);
  if (!init) co_return std::unexpected(init.error());
  const Value* capabilities = init->find("agentCapabilities");
  const bool http = detail::true_at(capabilities ? capabilities->find("mcpCapabilities") : nullptr, "http");
  const bool images = detail::true_at(capabilities ? capabilities->find("promptCapabilities") : nullptr, "image");

  auto server = mcp_server(http, s.endpoint, s.bridge_flag);
  if (!server) co_return std::unexpected(server.error());
  auto reply = co_await s.connection->request("session/new", session_params(s.cwd, std::move(*server)),
                                              net::Clock::now() + s.timeouts.session);
  // Two layers are checked: the outer one is empty when no reply came by the deadline, the inner
  // one carries an error reply.
  if (!reply) co_return std::unexpected(timed_out("The ACP agent did not start a session in time"));
  if (!*reply) co_return std::unexpected(reply->error());
  auto session = read_new_session(**reply);
  if (!session) co_return std::unexpected(session.error());
  // Copied out now because the session is moved into apply below, while the prompt still needs its
  // id.
  const std::string session_id = session->session_id;

  std::vector<Value> blocks = prompt(s.instructions, s.messages, images);

  auto executor = co_await boost::asio::this_coro::executor;
  // Started as a separate task so that the wait for it can have one deadline over the whole
  // configuration.
  auto applying = detail::start(executor, apply(s.connection, std::move(*session), s.options));
  auto applied = co_await net::recv(applying, net::Clock::now() + s.timeouts.configure);
  if (applied.status != net::Received<Result<Configuration>>::Status::Value)
    co_return std::unexpected(timed_out("The ACP agent did not apply model options in time"));
  if (!*applied.value) co_return std::unexpected(applied.value->error());

  // Unlike the earlier requests this one has no deadline, as an agent may work for long; a stop
  // ends it when turn closes the connection.
  auto answer = co_await s.connection->request("session/prompt", prompt_params(session_id, std::move(blocks)));
  if (!answer) co_return std::unexpected(answer.error());
  const std::string* reason = detail::text_at(*answer, "stopReason");
  if (!reason) co_return std::unexpected(Error{kInternalError, "The ACP agent sent an invalid prompt reply", std::nullopt});
  // Only the stop reason is returned here. The reply text arrives through session/update and
  // gathers in the buffer.
  co_return *reason;
}

std::expected<Reply, std::string> finish(Result<std::string> outcome, ReplyBuffer& buffer) {
  if (!outcome) {
    if (outcome.error().code == kAuthRequired) return std::unexpected(std::string(kSignIn));
    return std::unexpected("ACP agent: " + outcome.error().display());
  }
  Reply reply;
  reply.finish_reason = "stop";
  {
    std::lock_guard lock(buffer.mutex);
    reply.text = std::move(buffer.text);
  }
  // The stop reason matters only when no text came. "refusal" with an empty buffer gives "The ACP
  // agent declined the request.", while with "Hi" in the buffer the reply is "Hi".
  if (reply.text.empty()) {
    const auto shown = stop_text(*outcome);
    if (!shown) return std::unexpected("ACP agent: The ACP agent sent an unknown stop reason: " + *outcome);
    reply.text = std::string(*shown);
  }
  return reply;
}

}  // namespace

// Flattens the conversation into a single text block, then adds pictures as blocks of their own. A
// user message "Hi" is written as an empty line, "User:", and "Hi".
std::vector<Value> prompt(std::string_view instructions, std::span<const Value> messages, bool images) {
  std::string text(instructions);
  text += "\n\n";
  text += kMcpNote;
  text += '\n';
  for (const Value& message : messages) {
    const std::string* role = detail::text_at(message, "role");
    // Roles other than these two are left out; the instructions come in through their own
    // parameter.
    if (!role || (*role != "user" && *role != "assistant")) continue;
    const std::string* body = message_text(message);
    if (!body || body->empty()) continue;
    text += '\n';
    text += *role == "user" ? "User:" : "Assistant:";
    text += '\n';
    text += *body;
    text += '\n';
  }
  std::vector<Value> blocks;
  blocks.push_back(text_block(std::move(text)));
  // Pictures are taken from the last message alone, so those of earlier messages are not sent
  // again, and none are sent to an agent that did not announce image support.
  if (!images || messages.empty()) return blocks;
  const Value* content = messages.back().find("content");
  if (!content || !content->is_array()) return blocks;
  for (const Value& part : content->items()) {
    const Value* picture = part.find("image_url");
    const std::string* url = picture ? detail::text_at(*picture, "url") : nullptr;
    // Links and other image formats are skipped without an error.
    if (url && url->starts_with(kPngPrefix)) blocks.push_back(image_block(url->substr(kPngPrefix.size())));
  }
  return blocks;
}

net::Awaitable<std::expected<Reply, std::string>> turn(Launch launch, Options options, std::string endpoint,
                                                       std::string bridge_flag, std::string instructions,
                                                       std::vector<Value> messages,
                                                       tsr_cloud_client::cloud::StopFlag stop,
                                                       ApprovalSink on_approval,
                                                       tsr_cloud_client::cloud::TextSink on_text, Timeouts timeouts) {
  // Lives in this frame and serves as the working directory of both the child process and the
  // session.
  auto folder = WorkFolder::create();
  if (!folder) co_return std::unexpected(folder.error());
  auto child = launch.start(folder->path());
  if (!child) co_return std::unexpected(child.error());
  // Checked before the descriptors are released to the connection below.
  if (child->input() < 0) co_return std::unexpected(std::string("Could not open ACP stdin"));
  if (child->output() < 0) co_return std::unexpected(std::string("Could not open ACP stdout"));

  // The buffer and the end signal are shared because handlers and session steps may still hold
  // them after this coroutine has returned.
  auto buffer = std::make_shared<ReplyBuffer>();
  auto ended = std::make_shared<net::Notify>();
  auto connection = co_await Connection::open(child->release_input(), child->release_output());
  // Both handlers are in place before the steps start, so updates and permission requests find
  // them from the first message of the session.
  connection->on_notification("session/update", update_handler(buffer, std::move(on_text)));
  connection->on_request("session/request_permission",
                         [on_approval = std::move(on_approval), ended](Value params) {
                           return ask(on_approval, ended, std::move(params));
                         });

  auto executor = co_await boost::asio::this_coro::executor;
  auto steps = detail::start(
      executor, session_steps(Steps{connection, folder->path(), std::move(options), std::move(endpoint),
                                    std::move(bridge_flag), std::move(instructions), std::move(messages), timeouts}));
  // Stays empty only when the loop is left through the stop flag, which is how the code after the
  // loop tells a stop from a failure.
  std::optional<Result<std::string>> outcome;
  for (;;) {
    // Looked at first in each round, so a stop wins over an answer that is ready at the same
    // moment.
    if (stop && stop->load()) break;
    auto got = steps.try_recv();
    if (got.status == net::Received<Result<std::string>>::Status::Value) {
      outcome = std::move(*got.value);
      break;
    }
    if (got.status == net::Received<Result<std::string>>::Status::Closed) {
      outcome = std::unexpected(Error{kInternalError, "The ACP session ended without an answer", std::nullopt});
      break;
    }
    // Setting the stop flag wakes nobody, so the wait is cut into stretches of stop_poll to look
    // at it again; an outcome ends the wait sooner.
    co_await net::wait_any(net::Clock::now() + timeouts.stop_poll, steps);
  }
  // Whatever still waits (a permission question, a request) ends with the
  // connection; the agent hears nothing more.
  ended->notify();
  connection->close();
  if (!outcome) co_return std::unexpected(std::string(tsr_cloud_client::cloud::kStopped));
  co_return finish(std::move(*outcome), *buffer);
}

}  // namespace tsr_agent::acp
