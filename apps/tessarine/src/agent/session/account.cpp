// The account side of the agent session: start-up, the account jobs, the
// seven account actions and the sign-in callbacks. Jobs get copies of the
// client and report with one event each; keyring calls and the browser
// start run on the blocking pool, since they may wait on D-Bus (an unlock
// prompt) or on `xdg-open`, and a frame never waits for them.
#include "net/asio.hpp"
#include "tessarine/agent/session.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "ui/editable.hpp"

namespace tessarine::agent::session {

namespace {

namespace cloud_ns = tsr_cloud_client::cloud;
using Cloud = cloud_ns::Cloud;

constexpr std::string_view kCapabilities = "v1/operations/generate_image/capabilities";

// Account events have three outcomes: an error text, a summary, or an empty optional when there is
// no account to show.
Event account_error(std::string text) { return Event{Event::Account{std::move(text)}}; }

Event account_summary_event(AccountSummary summary) {
  return Event{Event::Account{std::optional<AccountSummary>(std::move(summary))}};
}

// Parameters of a coroutine live in its frame: each job is a function of
// its own copies, never a coroutine lambda.
net::Awaitable<Event> start_job(Cloud cloud) {
  // Restoring can succeed and still find no account. That sends the empty optional, not an error,
  // and asks for no summary.
  auto restored = co_await cloud.restore();
  if (!restored) co_return account_error(restored.error());
  if (!*restored) co_return Event{Event::Account{std::optional<AccountSummary>{}}};
  Result<AccountSummary> got = co_await summary(cloud);
  if (auto* error = std::get_if<std::string>(&got)) co_return account_error(std::move(*error));
  co_return account_summary_event(std::move(std::get<AccountSummary>(got)));
}

// Same ending as start_job but without the restore step, so it relies on what the client already
// holds.
net::Awaitable<Event> refresh_job(Cloud cloud) {
  Result<AccountSummary> got = co_await summary(cloud);
  if (auto* error = std::get_if<std::string>(&got)) co_return account_error(std::move(*error));
  co_return account_summary_event(std::move(std::get<AccountSummary>(got)));
}

// Trades the pending attempt and its code for an account. The account comes back with the
// exchange, so only the capabilities are still to be fetched, through account_summary rather than
// summary.
net::Awaitable<Event> sign_in_job(Cloud cloud, cloud_ns::PendingAuth pending, std::string code) {
  auto account = co_await cloud.exchange(std::move(pending), std::move(code));
  if (!account) co_return account_error(account.error());
  co_return account_summary_event(co_await account_summary(cloud, std::move(*account)));
}

net::Awaitable<Event> email_job(Cloud cloud, std::string email, std::string code) {
  auto account = co_await cloud.verify_email_code(std::move(email), std::move(code));
  if (!account) co_return account_error(account.error());
  co_return account_summary_event(co_await account_summary(cloud, std::move(*account)));
}

// An empty optional in the event means success; otherwise it holds the error text. deletion_job
// reports the same way.
net::Awaitable<Event> sign_out_job(Cloud cloud) {
  auto done = co_await cloud.sign_out();
  co_return Event{Event::SignedOut{done ? std::nullopt : std::optional<std::string>(done.error())}};
}

// On success the event carries the name that the save call returned, not the text that was typed.
net::Awaitable<Event> name_job(Cloud cloud, std::string name) {
  auto saved = co_await cloud.save_account_name(std::move(name));
  if (!saved) co_return Event{Event::AccountName{saved.error()}};
  co_return Event{Event::AccountName{std::move(*saved)}};
}

net::Awaitable<Event> deletion_job(Cloud cloud) {
  auto done = co_await cloud.request_account_deletion();
  co_return Event{Event::DeletionRequested{done ? std::nullopt : std::optional<std::string>(done.error())}};
}

template <class A>
bool is(const tsr_agent::Action& action) {
  return std::holds_alternative<A>(action.kind);
}

constexpr std::string_view kWhite = " \t\n\r\f\v";

// The second search cannot fail, because the first found a character to keep. For "  Ann  " start
// is 2 and the last kept index is 4, giving a length of 3. Blank text gives an empty string.
std::string trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(kWhite);
  if (start == std::string_view::npos) return {};
  return std::string(text.substr(start, text.find_last_not_of(kWhite) - start + 1));
}

}  // namespace

// ---- Jobs

net::Awaitable<Result<AccountSummary>> summary(Cloud cloud) {
  // Only a failed account request fails the whole summary; trouble with the capabilities is kept
  // inside it.
  auto account = co_await cloud.account();
  if (!account) co_return Result<AccountSummary>(account.error());
  co_return Result<AccountSummary>(co_await account_summary(cloud, std::move(*account)));
}

// Has no failure of its own. The capabilities field holds either the value read or a text saying
// why there is none, so a sign-in still counts when this second request fails.
net::Awaitable<AccountSummary> account_summary(Cloud cloud, cloud_ns::Account account) {
  AccountSummary out{std::move(account), std::optional<cloud_ns::Capabilities>{}};
  auto value = co_await cloud.json(cloud_ns::Method::Get, std::string(kCapabilities), std::nullopt, std::nullopt);
  if (!value) {
    out.capabilities = value.error();
  } else if (auto capabilities = cloud_ns::read_as<cloud_ns::Capabilities>(*value)) {
    out.capabilities = std::optional<cloud_ns::Capabilities>(std::move(*capabilities));
  } else {
    // The request succeeded but the answer did not have the expected shape, so a fixed text takes
    // the place of a request error.
    out.capabilities = std::string(cloud_ns::kUnreadable);
  }
  co_return out;
}

// Sets the busy flag without testing it, so callers that must not overlap another job check it
// first, as account_actions does.
void refresh(State& state, Dispatch& dispatch, Cloud cloud, bool show_status) {
  state.account_busy = true;
  if (show_status) state.account_status = std::string(kChecking);
  // The lambda is an ordinary function that only starts the job. Its captures are copied into the
  // parameters of refresh_job, so the coroutine does not depend on the lambda staying alive.
  Dispatch::run(dispatch, [cloud = std::move(cloud)] { return refresh_job(cloud); });
}

// The quiet form: the account is marked busy, but the status line keeps its text.
void refresh_account(State& state, Dispatch& dispatch, Cloud cloud) { refresh(state, dispatch, std::move(cloud), false); }

// Has no access to the state, so the caller sets account_busy and the status text before calling.
// The same goes for the other job starters that take no State.
void complete_sign_in(Dispatch dispatch, Cloud cloud, cloud_ns::PendingAuth pending, std::string code) {
  Dispatch::run(std::move(dispatch), [cloud = std::move(cloud), pending = std::move(pending), code = std::move(code)] {
    return sign_in_job(cloud, pending, code);
  });
}

void verify_email_code(Dispatch dispatch, Cloud cloud, std::string email, std::string code) {
  Dispatch::run(std::move(dispatch), [cloud = std::move(cloud), email = std::move(email), code = std::move(code)] {
    return email_job(cloud, email, code);
  });
}

void sign_out(Dispatch dispatch, Cloud cloud) {
  Dispatch::run(std::move(dispatch), [cloud = std::move(cloud)] { return sign_out_job(cloud); });
}

void save_account_name(Dispatch dispatch, Cloud cloud, std::string name) {
  Dispatch::run(std::move(dispatch),
                [cloud = std::move(cloud), name = std::move(name)] { return name_job(cloud, name); });
}

void request_deletion(Dispatch dispatch, Cloud cloud) {
  Dispatch::run(std::move(dispatch), [cloud = std::move(cloud)] { return deletion_job(cloud); });
}

// Runs as a plain function on the pool and returns its event directly, where the other account
// jobs hand back a coroutine.
void start_auth(Dispatch dispatch, Cloud cloud, bool create) {
  Dispatch::run_pooled(std::move(dispatch), [cloud = std::move(cloud), create] {
    auto started = cloud.start_auth(create, std::nullopt);
    if (!started) return Event{Event::AuthStarted{started.error()}};
    return Event{Event::AuthStarted{std::move(*started)}};
  });
}

// ---- Start-up

void start(ecs::World& world) {
  // Does nothing without the State and Network resources. A missing Restore resource counts as a
  // wish to restore.
  auto state_mut = world.resource_mut<State>();
  const auto* restore_flag = world.get_resource<Restore>();
  if (!state_mut || world.get_resource<Network>() == nullptr) return;
  State& state = state_mut->get();
  const bool restore = restore_flag == nullptr || restore_flag->restore;
  // 1.
  state.automated = !restore;
  // 2. The key is read off the main thread; `openrouter_keys` starts it.
  if (restore) state.keys.waiting.push_back(KeyOp{KeyOp::Kind::Read, nullptr});
  // 3. The default line until the read says otherwise.
  if (state.key_status.empty()) state.key_status = std::string(state.openrouter_key ? kKeySaved : kKeyNone);
  // 4.
  tsr_cloud_client::cloud::Options options;
  options.store = state.store;
  auto made = Cloud::create(std::move(options));
  if (!made) {
    // Without a client, state.cloud stays empty, and the account actions and sign-in callbacks
    // that need one then do nothing. The key read queued above is not affected.
    state.account_status = made.error();
    return;
  }
  // 5.
  state.cloud = *made;
  // The client is made available even when nothing is to be restored; only the automatic account
  // start is skipped.
  state.cloud_ready = true;
  // 6.
  if (!restore) return;
  // 7-9. The saved attempt is read on the blocking pool; the start job
  // follows its event, so the attempt is in place before the account.
  state.account_busy = true;
  // A line that is already there is kept, so an earlier message is not covered by the checking
  // text.
  if (state.account_status.empty()) state.account_status = std::string(kChecking);
  Dispatch dispatch{world.get_resource<Network>()->events, std::nullopt, std::nullopt};
  // The proxy is optional: it is copied only if the resource exists and holds one.
  if (const auto* proxy = world.get_resource<ecs::EventLoopProxy>(); proxy && *proxy) dispatch.proxy = *proxy;
  Dispatch::run_pooled(dispatch, [dispatch, cloud = *made] {
    // A failure here is reported in its own event and does not hold back the account start job.
    auto pending = cloud.restore_pending();
    Event restored = pending ? Event{Event::PendingRestored{std::move(*pending)}}
                             : Event{Event::PendingRestored{pending.error()}};
    Dispatch::run(dispatch, [cloud] { return start_job(cloud); });
    return restored;
  });
}

// ---- Actions and callbacks

bool deletion_confirmed(std::optional<std::chrono::steady_clock::time_point> armed,
                        std::chrono::steady_clock::time_point now) {
  // Both ends count: a press exactly kDeletionWindow after arming still confirms. Without an armed
  // time, or with one later than now, nothing is confirmed.
  return armed && now >= *armed && now - *armed <= kDeletionWindow;
}

// Applies the actions in order, with account_busy as the gate that keeps account jobs from
// overlapping. The flag is set before a job is dispatched, so a second action in the same batch is
// already skipped. Nothing in this function clears it.
void account_actions(ecs::World& world, const std::vector<tsr_agent::Action>& actions, Dispatch& dispatch) {
  auto state_mut = world.resource_mut<State>();
  if (!state_mut) return;
  State& state = state_mut->get();
  for (const tsr_agent::Action& action : actions) {
    const std::optional<Cloud> cloud = state.cloud;
    if (is<tsr_agent::Action::SignIn>(action) || is<tsr_agent::Action::CreateAccount>(action)) {
      if (!cloud || state.account_busy) continue;
      // Busy while the browser starts, so a second press starts nothing.
      state.account_busy = true;
      start_auth(dispatch, *cloud, is<tsr_agent::Action::CreateAccount>(action));
    } else if (is<tsr_agent::Action::VerifyEmailCode>(action)) {
      // A code is only checked while no account is present; with one signed in the press is
      // ignored.
      if (state.account_busy || state.account || !cloud) continue;
      std::string email, code;
      std::vector<ecs::Entity> code_fields;
      // Every field that is not the code field is read as the email. The code entities are
      // gathered first and replaced after the loop, so the world is not changed while the query is
      // being walked.
      for (const auto& [e, field, text] : world.query<ecs::Entity, const tsr_agent::settings::CodeField,
                                                      const ui::EditableText>()) {
        if (field.kind == tsr_agent::settings::CodeField::kCode) {
          code = text.text;
          code_fields.push_back(e);
        } else {
          email = text.text;
        }
      }
      // The code field starts empty again, whatever the job answers.
      for (const ecs::Entity e : code_fields) {
        // Only the settings of the field are carried over. Text, cursor and the rest start from
        // their defaults. They must be read before the insert, which replaces the component that
        // the reference points to.
        const ui::EditableText& was = *world.get<ui::EditableText>(e);
        ui::EditableText fresh;
        fresh.multiline = was.multiline;
        fresh.max_chars = was.max_chars;
        fresh.filter = was.filter;
        fresh.mode = was.mode;
        fresh.masked = was.masked;
        world.insert(e, std::move(fresh));
      }
      state.account_busy = true;
      state.account_status = std::string(kVerifying);
      verify_email_code(dispatch, *cloud, std::move(email), std::move(code));
    } else if (is<tsr_agent::Action::SignOut>(action)) {
      if (!cloud || state.account_busy) continue;
      // The running session is stopped before the account goes away. The pending attempt and any
      // waiting code are dropped too, so a late browser callback cannot finish a sign-in after the
      // sign-out.
      if (Session* active = state.active()) stop(cloud, *active);
      state.pending.reset();
      state.callback_code.reset();
      state.account_busy = true;
      sign_out(dispatch, *cloud);
    } else if (is<tsr_agent::Action::Refresh>(action)) {
      if (!cloud || state.account_busy) continue;
      refresh(state, dispatch, *cloud, true);
    } else if (is<tsr_agent::Action::SaveAccountName>(action)) {
      // The summary and the account inside it may each be missing, and the user id compared below
      // needs both.
      if (state.account_busy || !state.account || !state.account->account || !cloud) continue;
      // Exactly one name field, filled for the signed-in user.
      std::size_t fields = 0;
      std::optional<std::string> name;
      for (const auto& [field, text] :
           world.query<const tsr_agent::settings::AccountName, const ui::EditableText>()) {
        ++fields;
        // A field still filled for another user leaves the name unset, so one user's text is not
        // saved for the next. A field emptied on purpose gives an empty string, which counts as
        // set and is sent.
        if (field.filled && field.filled->first == state.account->account->user_id) name = trimmed(text.text);
      }
      if (fields != 1 || !name) continue;
      state.account_busy = true;
      state.account_status = std::string(kSavingName);
      save_account_name(dispatch, *cloud, std::move(*name));
    } else if (is<tsr_agent::Action::DeleteAccount>(action)) {
      if (!state.account || !cloud || state.account_busy) continue;
      const auto now = std::chrono::steady_clock::now();
      // The first press only arms the deletion and asks for confirmation; a second one within the
      // window requests it. A press after the window has passed arms it afresh.
      if (deletion_confirmed(state.deletion_armed, now)) {
        // Disarmed at once, so one confirmation leads to one request.
        state.deletion_armed.reset();
        state.account_busy = true;
        state.account_status = std::string(kDeleting);
        request_deletion(dispatch, *cloud);
      } else {
        state.deletion_armed = now;
        state.account_status = std::string(kDeleteConfirm);
      }
    }
  }
}

// Works in two halves: take a code from the callbacks, then finish the sign-in once the account is
// free. A code that arrives during another job waits in the state until a later call.
void sign_in_callbacks(State& state, const std::vector<tsr_agent::AuthCallback>& callbacks, Dispatch& dispatch) {
  // 5.
  for (const tsr_agent::AuthCallback& callback : callbacks) {
    if (!state.pending) continue;
    auto code = state.pending->code(callback.url);
    if (!code) {
      // The attempt is kept after a callback that yields no code, so a later one can still
      // complete it.
      state.account_status = code.error();
      continue;
    }
    // The first usable code wins; further ones in the same or a later batch are ignored while it
    // waits.
    if (!state.callback_code) state.callback_code = std::move(*code);
  }
  // 6.
  if (state.account_busy || !state.callback_code) return;
  std::string code = std::move(*state.callback_code);
  state.callback_code.reset();
  std::optional<cloud_ns::PendingAuth> pending = std::move(state.pending);
  // Moving from an optional leaves it engaged, so it has to be reset by hand. Attempt and code are
  // both gone from the state before the exchange starts, and neither is used twice.
  state.pending.reset();
  if (!pending || !state.cloud) return;
  state.account_busy = true;
  state.account_status = std::string(kCompleting);
  complete_sign_in(dispatch, *state.cloud, std::move(*pending), std::move(code));
}

}  // namespace tessarine::agent::session
