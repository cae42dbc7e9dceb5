// File › Share's three commands in the frame: the preconditions, the
// snapshot, one request task for the whole application, its outcome on
// the status line and the clipboard, and the menu's published state.
// GCC 12 mistakes Asio's coroutine frame allocator for a mismatched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <sys/stat.h>

#include "ecs/app.hpp"
#include "net/asio.hpp"
#include "tessarine/agent/publishing.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/editor/clipboard.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/history.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"

#ifndef TSR_VANDREL_VIEWER_URL
#define TSR_VANDREL_VIEWER_URL ""
#endif

namespace tessarine::agent::publishing {

namespace {

using tsr_app_commands::command::Command;
using Kind = Command::Kind;
namespace doc = tsr_document_session::document;

// A viewer link on its way to the clipboard.
struct Copying {
  // The session is kept so that the result is reported on the document that asked for the link,
  // even if another one is active by then.
  tsr_document_session::SessionId session;
  std::string link;
  editor::clipboard::Transfer transfer;
};

}  // namespace

// Created when the first link has to be copied. The copying field is set from the start of a
// clipboard write until its result has been polled.
struct CommandState::Copy {
  editor::clipboard::Clipboard clipboard;
  std::optional<Copying> copying;
};

namespace {

// Tries the active document first and searches the others only if its id differs. Returns null
// when the document has been closed in the meantime, so callers must check.
state::Studio* studio_of(ecs::World& world, tsr_document_session::SessionId session) {
  std::optional<ecs::Entity> found;
  if (const auto active = doc::active_document_entity(world)) {
    if (const auto* studio = world.get<state::Studio>(*active); studio && (*studio)->id == session) found = active;
  }
  if (!found) {
    for (auto [e, studio] : world.query<ecs::Entity, const state::Studio>())
      if (studio.session().id == session) found = e;
  }
  if (!found) return nullptr;
  auto studio = world.get_mut<state::Studio>(*found);
  return studio ? &studio->get() : nullptr;
}

// Does nothing when the session's document is gone, so a late result can be reported without a
// check.
void set_status(ecs::World& world, tsr_document_session::SessionId session, std::string text, bool error) {
  if (auto* studio = studio_of(world, session)) (*studio)->set_status(std::move(text), error);
}

// The parameters are taken by value so that the coroutine's frame owns them across the wait. The
// wake is called only after a successful send, so that the frame loop comes round to collect the
// outcome.
net::Task run_share(Request request, net::OneshotSender<Outcome> tx, sync::Wake wake) {
  Outcome outcome = co_await share(std::move(request));
  if (std::move(tx).send(std::move(outcome)) && wake && *wake) (*wake)();
}

// Loads the stored binding on a blocking thread and waits for it over a channel, so the
// coroutine's own thread is not held up.
net::Task run_check(std::shared_ptr<tsr_cloud_client::credentials::Store> store, std::string key,
                    net::OneshotSender<bool> tx, sync::Wake wake) {
  using Loaded = std::expected<std::optional<Binding>, std::string>;
  auto [done_tx, done_rx] = net::channel<Loaded>(1);
  auto sender = std::make_shared<net::Sender<Loaded>>(std::move(done_tx));
  tsr_cloud_client::runtime::spawn_blocking([sender, store, key] {
    Loaded loaded = Binding::load(store ? *store : *tsr_cloud_client::credentials::secret_service(), key);
    (void)sender->try_send(std::move(loaded));
    sender->reset();
  });
  auto got = co_await net::recv(done_rx, net::Deadline::max());
  // A load that never arrived, one that failed, a missing binding and an inactive one all count as
  // not published. No error from here reaches the user.
  const bool active = got.status == net::Received<Loaded>::Status::Value && *got.value && **got.value &&
                      (**got.value)->active;
  if (std::move(tx).send(active) && wake && *wake) (*wake)();
}

// The signed-in account's id, when there is a client too.
std::optional<common::Uuid> account_of(const session::State* agent) {
  if (!agent || !agent->cloud || !agent->account || !agent->account->account) return std::nullopt;
  return agent->account->account->user_id;
}

// Runs in two stages that may lie many frames apart: it first takes the outcome of the request,
// starting a clipboard write for a link, and then polls that write until it ends.
void intake(ecs::World& world, CommandState& s) {
  if (s.pending) {
    auto got = s.pending->result.try_recv();
    // Empty means the task is still running. A status without a value means it ended without
    // sending, which is turned into the kTaskEnded error so that the pending request does not stay
    // forever.
    if (got.status != net::Received<Outcome>::Status::Empty) {
      const auto session = s.pending->session;
      s.pending.reset();
      // Forgetting the identity makes menu_state, which runs next, start a new check, since the
      // request may have changed whether the document is published.
      s.menu.identity.reset();
      Outcome outcome = got.value ? std::move(*got.value) : std::unexpected(std::string(kTaskEnded));
      // An outcome has three forms: an error with its text, success without a link, which is
      // reported as stopped, and a link to be copied. A link whose document has been closed is
      // dropped.
      if (!outcome) {
        set_status(world, session, std::move(outcome.error()), true);
      } else if (!*outcome) {
        set_status(world, session, std::string(kStopped), false);
      } else if (studio_of(world, session)) {
        if (!s.copy) s.copy = std::make_shared<CommandState::Copy>();
        // The write gets its own copy of the link before the original is moved into Copying, where
        // it is kept for the message shown if the write fails.
        auto transfer = s.copy->clipboard.write(world, editor::clipboard::Contents{**outcome, std::nullopt});
        s.copy->copying = Copying{session, std::move(**outcome), std::move(transfer)};
      }
    }
  }
  if (!s.copy || !s.copy->copying) return;
  // No value means the write is still under way; it is polled again on the next run.
  auto written = s.copy->copying->transfer.poll();
  if (!written) return;
  Copying copying = std::move(*s.copy->copying);
  s.copy->copying.reset();
  // If the clipboard refused the link, the status line shows the link itself, so the user can
  // still get at it.
  if (*written)
    set_status(world, copying.session, std::string(kCopied), false);
  else
    set_status(world, copying.session, "Viewer link: " + copying.link, true);
}

// Keeps the menu's published and busy flags in step with the active document. A new check is
// started only when the identity changes, not on each frame.
void menu_state(ecs::World& world, CommandState& s, const sync::Wake& wake) {
  const auto* agent = world.get_resource<session::State>();
  const auto account = account_of(agent);
  const auto active = doc::active_document_entity(world);
  const auto* studio = active ? world.get<state::Studio>(*active) : nullptr;
  // The identity joins the file's path with the credential, the account and the document id.
  // Signing in to another account or saving under a new path thus counts as a change. If one part
  // is missing there is no identity, and the document shows as not published.
  std::optional<std::pair<std::filesystem::path, std::string>> identity;
  if (studio && (*studio)->path && studio->media.document_id && account)
    identity = std::pair{*(*studio)->path,
                         agent->cloud->credential_id() + "|" + account->to_string() + "|" + *studio->media.document_id};
  auto menu = world.resource_mut<menu::PublicationMenu>();
  // Dropping the old check keeps a late answer about the previous document from setting the flag
  // for this one. Until the new check answers, published is false.
  if (identity != s.menu.identity) {
    s.menu.identity = identity;
    s.menu.check.reset();
    if (menu && (*menu)->published) (*menu)->published = false;
    if (identity) {
      if (auto key = publication_key(*agent->cloud, *account, *studio)) {
        auto [tx, rx] = net::oneshot<bool>();
        s.menu.check = std::move(rx);
        auto sender = std::make_shared<net::OneshotSender<bool>>(std::move(tx));
        tsr_cloud_client::runtime::spawn(
            [store = agent->store, key = key->key, sender, wake] { return run_check(store, key, std::move(*sender), wake); });
      }
    }
  }
  if (s.menu.check) {
    auto got = s.menu.check->try_recv();
    // A check that ended without a value is dropped as well and leaves published as it was, so
    // busy cannot stay set because of it.
    if (got.status != net::Received<bool>::Status::Empty) {
      if (menu && got.value && (*menu)->published != *got.value) (*menu)->published = *got.value;
      s.menu.check.reset();
    }
  }
  const bool busy = s.pending.has_value() || s.menu.check.has_value();
  if (menu && (*menu)->busy != busy) (*menu)->busy = busy;
}

// Every kind but the two named becomes Publish, so callers must filter first, as command does.
Action action_of(Kind kind) {
  if (kind == Kind::CopyShareLink) return Action::CopyShareLink;
  if (kind == Kind::StopSharing) return Action::StopSharing;
  return Action::Publish;
}

// Checks the preconditions one by one and reports the first that fails on the status line. Nothing
// is stored in the command state until all of them hold, so a refusal leaves no pending request
// behind.
void take(ecs::World& world, CommandState& s, Kind kind, const sync::Wake& wake) {
  const auto active = doc::active_document_entity(world);
  if (!active) return;
  auto studio_mut = world.get_mut<state::Studio>(*active);
  auto document_mut = world.get_mut<doc::EditorDocument>(*active);
  if (!studio_mut || !document_mut) return;
  state::Studio& studio = studio_mut->get();
  doc::EditorDocument* document = &document_mut->get();
  const auto status = [&](std::string_view text, bool error) { studio->set_status(std::string(text), error); };
  // There is one pending request for the whole application. If two commands arrive in the same
  // frame and the first starts a request, the second already ends here.
  if (s.pending) return status(kBusy, false);
  const auto* agent = world.get_resource<session::State>();
  if (!agent || !agent->cloud) return status(kNoCloud, true);
  const auto account = account_of(agent);
  if (!account) return status(kSignIn, true);
  const auto action = action_of(kind);
  const auto* viewer = world.get_resource<ViewerOrigin>();
  const std::string origin = viewer ? viewer->origin : std::string();
  // Stopping works without a viewer origin; only publishing and copying a link are refused when it
  // is empty.
  if (action != Action::StopSharing && origin.empty()) return status(kNoViewer, true);
  auto key = publication_key(*agent->cloud, *account, studio);
  if (!key) return status(key.error(), true);
  Request request{*agent->cloud, agent->store, action, key->key, origin, std::nullopt, std::nullopt};
  // Only publishing needs a source and a snapshot job; the other two actions go out with both left
  // empty.
  if (action == Action::Publish) {
    auto source = sync::history::publication_frontier(studio, document->editor);
    if (!source) return status(source.error(), true);
    // A successful result may still hold no frontier, and the request then goes out without a
    // source.
    if (*source) request.source = Source{(*source)->first, (*source)->second};
    auto* engine = world.get_resource<engine::Engine>();
    auto* images = world.get_resource<deck_runtime::assets::ResolvedSlideImages>();
    // Every application has both; a world without them has nothing to publish.
    if (!engine || !images) return;
    auto job = snapshot(studio, document->editor, *engine, *images);
    if (!job) return status(job.error(), true);
    request.job = std::move(*job);
  }
  auto [tx, rx] = net::oneshot<Outcome>();
  // Set before the task is spawned, so the receiver is in place when the outcome arrives. From
  // here on take refuses further commands until intake has collected it.
  s.pending = Pending{studio->id, std::move(rx)};
  // menu_state has already run in this frame, so busy is set here to show at once and not one
  // frame later.
  if (auto menu = world.resource_mut<menu::PublicationMenu>()) (*menu)->busy = true;
  status(kContacting, false);
  // Request and sender sit behind shared pointers, so the closure can be copied without copying
  // them. They are moved out when it runs, so it may run only once.
  auto shared = std::make_shared<Request>(std::move(request));
  auto sender = std::make_shared<net::OneshotSender<Outcome>>(std::move(tx));
  tsr_cloud_client::runtime::spawn(
      [shared, sender, wake] { return run_share(std::move(*shared), std::move(*sender), wake); });
}

}  // namespace

ViewerOrigin ViewerOrigin::built_in() { return ViewerOrigin{TSR_VANDREL_VIEWER_URL}; }

// The order matters: intake first frees the slot of a finished request, menu_state then checks the
// document again, and only after that are new commands taken. A command can so start in the same
// frame in which the previous request ended.
void command(ecs::World& world, ecs::Local<CommandState> local) {
  CommandState& s = *local;
  const sync::Wake wake = sync::wake_for(world);
  intake(world, s);
  menu_state(world, s, wake);
  std::vector<Kind> asked;
  // Kinds are collected first and acted on after the read, because take changes the world that
  // holds the queue being read. Commands other than the three are passed over.
  if (auto* queue = world.messages<Command>())
    s.commands.read(*queue, [&](const Command& c) {
      if (c.kind() == Kind::Publish || c.kind() == Kind::CopyShareLink || c.kind() == Kind::StopSharing)
        asked.push_back(c.kind());
    });
  for (const Kind kind : asked) take(world, s, kind, wake);
}

void install(ecs::App& app) {
  app.init_resource<menu::PublicationMenu>();
  // An origin that was inserted before this call is kept; the built-in one is only the default.
  if (!app.world().get_resource<ViewerOrigin>()) app.insert_resource(ViewerOrigin::built_in());
  app.add_systems(ecs::Update, ecs::system("tessarine::agent::publishing::command", &command)
                                   .after("tessarine::actions::handle_actions")
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands)));
}

}  // namespace tessarine::agent::publishing
