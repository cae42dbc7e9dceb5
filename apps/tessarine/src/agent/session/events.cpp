#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "tessarine/agent/session.hpp"

namespace tessarine::agent::session {

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

void error_row(Session& s, std::string text) { s.tool_row(tsr_agent::transcript::kError, std::move(text), {}, false); }

// {"role":"tool","tool_call_id","content"} as the model history keeps it.
json_text::Value tool_message(std::string_view call_id, std::string_view content) {
  nlohmann::json message = nlohmann::json::object();
  message["role"] = "tool";
  message["tool_call_id"] = std::string(call_id);
  message["content"] = std::string(content);
  auto parsed = json_text::parse(json_text::dump(message));
  return parsed ? std::move(*parsed) : json_text::Value{};
}

void account_event(Event::Account& e, State& state) {
  state.account_status.clear();
  if (auto* error = std::get_if<std::string>(&e.result)) {
    state.account_status = std::move(*error);
    return;
  }
  auto& summary = std::get<std::optional<AccountSummary>>(e.result);
  if (!summary) {
    state.account.reset();
    state.capabilities.reset();
    return;
  }
  state.callback_code.reset();
  state.account = std::move(summary->account);
  if (auto* error = std::get_if<std::string>(&summary->capabilities))
    state.account_status = std::move(*error);
  else
    state.capabilities = std::move(std::get<0>(summary->capabilities));
}

void account_name(Event::AccountName& e, State& state) {
  if (auto* error = std::get_if<std::string>(&e.result)) {
    state.account_status = std::move(*error);
    return;
  }
  auto& identity = std::get<tsr_cloud_client::cloud::AccountIdentity>(e.result);
  if (state.account && state.account->account && state.account->account->user_id == identity.user_id) {
    state.account->account = std::move(identity);
    state.account_status = "Account name saved.";
  } else {
    state.account_status = "Vandrel Cloud returned a different account.";
  }
}

}  // namespace

void handle_event(Event event, State& state, SessionId id, Dispatch& dispatch) {
  (void)dispatch;
  Session& s = state.sessions[id];
  std::visit(
      Overload{
          [&](Event::Account& e) {
            state.account_busy = false;
            account_event(e, state);
          },
          [&](Event::AccountName& e) {
            state.account_busy = false;
            account_name(e, state);
          },
          [&](Event::SignedOut& e) {
            state.account_busy = false;
            if (e.error) {
              state.account_status = std::move(*e.error);
              return;
            }
            state.account.reset();
            state.capabilities.reset();
            state.account_status.clear();
            // Every other document forgets its agent; this one starts afresh.
            state.sessions.clear();
            state.sessions.emplace(id, Session{});
          },
          [&](Event::DeletionRequested& e) {
            state.account_busy = false;
            if (e.error) {
              state.account_status = std::move(*e.error);
              return;
            }
            state.account_status = "Account deletion requested. Cloud features are off during the safety period.";
          },
          [&](Event::Text& e) {
            if (e.session != id) return;
            if (auto* thinking = std::get_if<Thinking>(&s.phase.value); thinking && thinking->request == e.request)
              thinking->text += e.text;
          },
          [&](Event::Reply& e) {
            if (e.session != id) return;
            auto* thinking = std::get_if<Thinking>(&s.phase.value);
            if (!thinking || thinking->request != e.request) return;
            s.phase = Phase{};
            if (auto* error = std::get_if<std::string>(&e.result)) {
              error_row(s, std::move(*error));
              s.run.reset();
              return;
            }
            // Carrying the reply's tool call on belongs to the model turns;
            // until they come the run ends with the reply.
            auto& reply = std::get<tsr_cloud_client::cloud::Reply>(e.result);
            if (!reply.text.empty()) s.tool_row(tsr_agent::transcript::kAgent, std::move(reply.text), {}, false);
            s.run.reset();
          },
          [&](Event::GenerationStarted& e) {
            if (e.session != id) return;
            if (auto* generating = std::get_if<Generating>(&s.phase.value);
                generating && generating->generation.id == e.request) {
              generating->accepted = true;
              generating->job = e.job;
              return;
            }
            // The user no longer wants it: ask the cloud to stop the job.
            if (state.cloud) cancel(*state.cloud, e.job);
          },
          [&](Event::Generated& e) {
            if (e.session != id) return;
            auto* generating = std::get_if<Generating>(&s.phase.value);
            if (!generating || generating->generation.id != e.request) return;
            Generation generation = std::move(generating->generation);
            s.phase = Phase{};
            if (auto* error = std::get_if<std::string>(&e.result)) {
              error_row(s, *error);
              if (generation.call)
                s.history.push_back(tool_message(generation.call->id, recovery::Failure::classify(*error).json()));
              return;
            }
            s.phase.value = Showing{std::move(generation), std::move(std::get<Artwork>(e.result))};
          },
          [&](Event::Approval& e) {
            // Dropping a request closes its reply channel unanswered.
            if (s.run && s.run->id == e.run && !s.run->approval) s.run->approval = std::move(e.approval);
          },
      },
      event.value);
}

}  // namespace tessarine::agent::session
