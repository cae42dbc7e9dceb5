// The open flow of shared documents (`drive`, once per frame in the
// Commands phase) and the resumption of an active document's access.
#include "tessarine/sync/open.hpp"

#include <utility>

#include "tessarine/document/controller.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "tsr_sync_ui/kick.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "json_text/write.hpp"

namespace tessarine::sync::open {

namespace doc = tsr_document_session::document;
namespace so = tsr_sync_ui::open;
using tsr_app_commands::command::Command;

// Read positions kept between frames, so drive sees a message once.
struct DriveState {
  ecs::MessageCursor<Command> commands;
  ecs::MessageCursor<so::OpenLink> links;
  ecs::MessageCursor<so::CatalogChanged> changes;
};

// Tells drive whether the active document already answers the request. False means a copy has to
// be prepared: another document is active, the connection belongs to another account, or a denied
// connection cannot be retried. True means the document on screen stays, with its denied
// connection retried or its denied chat dropped where needed.
bool resume_active_invite(state::Studio& studio, const common::Uuid& document, const common::Uuid& account) {
  if (!studio.sync || studio.sync->binding.document != document.to_string()) return false;
  Sync& sync = *studio.sync;
  // Drops the chat when it was denied for this account and reports whether it did, so the caller
  // knows if a status message is due.
  const auto drop_denied_chat = [&] {
    if (sync.chat && sync.chat->denied_for(account)) {
      sync.chat.reset();
      return true;
    }
    return false;
  };
  if (sync.online && sync.online->belongs_to_another_account(account)) return false;
  // The retry comes before the chat is dropped, so a refused retry leaves the chat and the status
  // as they were.
  if (sync.online && sync.online->denied()) {
    if (!sync.online->retry_invite(account)) return false;
    (void)drop_denied_chat();
    studio->set_status(std::string(kChecking), false);
    return true;
  }
  if (drop_denied_chat()) studio->set_status(std::string(kChecking), false);
  return true;
}

namespace {

// The opening deadline is both set and tested through this function, so the two readings come from
// the same clock as long as the resource stays the same.
Instant now_of(const ecs::World& world) {
  if (const auto* clock = world.get_resource<tsr_ui_schedule::DeadlineClock>(); clock && clock->clock)
    return clock->clock->now();
  return std::chrono::steady_clock::now();
}

// Without an active document there is no status line to write to, and the text is dropped.
void tell_active(ecs::World& world, std::string text, bool error) {
  const auto active = doc::active_document_entity(world);
  if (!active) return;
  if (auto studio = world.get_mut<state::Studio>(*active)) studio->get()->set_status(std::move(text), error);
}

so::Job<so::List> list_job(const tsr_cloud_client::cloud::Cloud& cloud) {
  // The job shares ownership of its own client copy, so it does not depend on the caller's
  // reference, which may be gone while the request is still running.
  auto client = std::make_shared<tsr_cloud_client::cloud::Cloud>(cloud);
  return [client]() -> net::Awaitable<so::Outcome<so::List>> {
    auto reply = co_await client->json(tsr_cloud_client::cloud::Method::Get, std::string(so::kDocumentsPath),
                                       std::nullopt, std::nullopt);
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    // The reply is written back to text because read_list parses text. A reply it cannot read
    // becomes the general unreadable message, while a failed request keeps its own error.
    auto list = so::read_list(json_text::write(*reply));
    if (!list) co_return std::unexpected(std::string(tsr_cloud_client::cloud::kUnreadable));
    co_return std::move(*list);
  };
}

}  // namespace

// Advances the open flow by one step per frame without waiting on a job. Pending carries
// everything between frames: the request, the running listing and the running preparation. Results
// are collected before new jobs start, so a listing that ends in this frame can be followed by a
// queued refresh in the same frame.
void drive(ecs::World& world, ecs::Local<DriveState> state) {
  if (!world.contains_resource<Pending>()) world.insert_resource(Pending{});
  if (!world.contains_resource<so::Catalog>()) world.insert_resource(so::Catalog{});
  Pending& pending = world.resource_mut<Pending>()->get();
  std::optional<common::Uuid> account;
  std::optional<tsr_cloud_client::cloud::Cloud> cloud;
  bool refreshing_account = false;
  if (const auto* credentials = world.get_resource<Credentials>()) {
    account = credentials->account;
    if (account) cloud = credentials->cloud;
    refreshing_account = credentials->refreshing;
  }

  // 1. Sign-in state.
  const bool signed_in = account.has_value();
  // True when the user signed in or out, or when one account replaced another. Going from account
  // A to account B counts although both frames are signed in; staying on A does not.
  if (!(pending.signed_in && signed_in && pending.account == *account) &&
      (pending.signed_in != signed_in || (signed_in && pending.account != *account))) {
    // A request made while signed out survives the sign-in it was waiting for. One made under an
    // account is dropped when that account leaves.
    if (pending.signed_in) pending.request.reset();
    pending.signed_in = signed_in;
    if (account) pending.account = *account;
    pending.refresh = signed_in;
    // Dropping both jobs keeps a late result for the former account from reaching the new one.
    pending.listing.reset();
    pending.opening_now.reset();
    auto& catalog = world.resource_mut<so::Catalog>()->get();
    catalog.documents.clear();
    catalog.copies.clear();
    catalog.state = signed_in ? so::CatalogState::Loading : so::CatalogState::SignedOut;
  }

  // 2. Requests of this frame: the last link, then commands in order.
  std::optional<Request> asked;
  bool refresh_asked = false;
  if (const auto* links = world.messages<so::OpenLink>())
    state->links.read(*links, [&](const so::OpenLink& link) { asked = Request{link.document, std::nullopt, {}}; });
  bool changed = false;
  if (const auto* changes = world.messages<so::CatalogChanged>())
    state->changes.read(*changes, [&](const so::CatalogChanged&) { changed = true; });
  if (const auto* commands = world.messages<Command>()) {
    // The commands are copied out first, so the world is queried after the reading has ended. They
    // are read after the links, so a command wins over a link of the same frame, and the last
    // command wins among several.
    std::vector<Command> seen;
    state->commands.read(*commands, [&](const Command& c) { seen.push_back(c); });
    for (const Command& c : seen) {
      if (c.kind() == Command::Kind::RefreshShared) refresh_asked = true;
      if (c.kind() != Command::Kind::OpenShared) continue;
      const auto* id = c.get<tsr_app_commands::command::payload::DocumentUuid>();
      if (!id) continue;
      Request request{id->uuid, std::nullopt, {}};
      std::vector<ecs::Entity> active;
      for (ecs::Entity e : world.query<ecs::Entity, ecs::With<doc::ActiveDocumentSession>, ecs::With<state::Studio>>())
        active.push_back(e);
      const auto* chrome = world.get_resource<layout::Chrome>();
      // On the welcome screen of a single active window, the result is to go back to that window.
      // The session is noted too, because the window may show another document by the time the
      // result arrives.
      if (active.size() == 1 && chrome && chrome->welcome) {
        request.window = active[0];
        request.session = (*world.get<state::Studio>(active[0]))->id;
      }
      asked = request;
    }
  }
  // 3. and 4.
  if ((changed && signed_in) || refresh_asked) pending.refresh = true;
  if (asked) {
    // Clearing the flag lets a new request prompt again even if an earlier prompt was ignored. The
    // new request also replaces a preparation already under way.
    pending.prompted = false;
    pending.request = asked;
    pending.opening_now.reset();
  }

  // 5. Sign-in prompt.
  if (pending.request || pending.refresh) {
    // The flag limits the prompt to one message instead of one per frame. While the credentials
    // are being refreshed the prompt is held back, since an account may still turn up.
    if (!signed_in && !pending.prompted && !refreshing_account) {
      pending.prompted = true;
      world.write_message(settings::OpenAccount{});
    } else if (signed_in && pending.prompted) {
      // After a sign-in for the sake of a document, the settings are closed if they still show the
      // account tab. A user who moved to another tab, or who was only refreshing the list, keeps
      // them open.
      if (pending.request) {
        if (auto settings = world.resource_mut<settings::Settings>();
            settings && (*settings)->requested && (*settings)->tab == settings::Tab::Account)
          (*settings)->requested = false;
      }
      pending.prompted = false;
    }
  }

  // 6. The list.
  if (pending.listing) {
    auto got = pending.listing->try_recv();
    if (got.status != net::Received<so::Outcome<so::List>>::Status::Empty) {
      // Any status but Empty ends this listing, even a channel that closed without a value, so a
      // later refresh can start.
      pending.listing.reset();
      auto& catalog = world.resource_mut<so::Catalog>()->get();
      // Three things can be missing: a received message, a value in it, and a success in that
      // value. On failure the documents already listed stay and the state alone changes.
      if (got.status == net::Received<so::Outcome<so::List>>::Status::Value && got.value && *got.value) {
        catalog.documents.clear();
        for (const auto& named : (*got.value)->documents) catalog.documents.emplace_back(named.id, named.title);
        catalog.state = so::CatalogState::Ready;
      } else {
        const std::string text = got.value ? got.value->error() : std::string(kListInterrupted);
        catalog.state = so::CatalogState::Failed;
        tell_active(world, text, true);
      }
    }
  }

  // 7. The preparation.
  if (pending.opening_now) {
    // Asked for again in each frame of the wait, so the timeout below is reached even if no reply
    // wakes the app.
    if (auto deadlines = world.resource_mut<tsr_ui_schedule::Deadlines>())
      (*deadlines)->request(pending.opening_now->deadline);
    std::optional<so::Outcome<platform::Picked>> result;
    // The deadline is tested before the channel, so a reply first seen in a frame past the
    // deadline counts as timed out.
    if (now_of(world) >= pending.opening_now->deadline) {
      result = std::unexpected(std::string(kTimedOut));
    } else {
      auto got = pending.opening_now->result.try_recv();
      if (got.status == net::Received<so::Outcome<platform::Picked>>::Status::Value && got.value)
        result = std::move(*got.value);
    }
    if (result) {
      Opening opening = std::move(*pending.opening_now);
      pending.opening_now.reset();
      // A welcome window gets the outcome, error or file, under the session that asked. If the
      // window has closed meanwhile, the outcome is dropped.
      if (opening.window) {
        if (world.is_alive(*opening.window)) {
          if (auto files = world.get_mut<document::DocumentFiles>(*opening.window)) {
            files->get().delivered.emplace(opening.session, std::move(*result));
            world.write_message(ecs::RequestRedraw{});
          }
        }
      } else if (!*result) {
        // With no window to answer, an error goes to the active document's status line and a file
        // goes to the general open queue.
        tell_active(world, result->error(), true);
      } else if (auto files = world.resource_mut<document::Files>()) {
        (*files)->queue_open(std::move(**result));
      }
    }
  }

  // 9. Jobs, with an account and a client.
  if (!signed_in || !cloud) return;
  const Wake wake = wake_for(world);
  // A refresh asked for during a running listing stays set and starts its own listing once that
  // one has ended.
  if (pending.refresh && !pending.listing) {
    pending.refresh = false;
    auto& catalog = world.resource_mut<so::Catalog>()->get();
    // Loading is shown while there is nothing to list. With documents already known, the state
    // stays as it is until the reply arrives.
    if (catalog.documents.empty()) catalog.state = so::CatalogState::Loading;
    pending.listing = so::kick<so::List>(list_job(*cloud), wake);
  }
  if (pending.opening_now || !pending.request) return;
  Request request = std::move(*pending.request);
  pending.request.reset();
  const auto active = doc::active_document_entity(world);
  // A request from the welcome screen skips this, as it wants a file delivered to that window.
  // Other requests may find their document already active and end here without a preparation.
  if (!request.window && active) {
    if (auto studio = world.get_mut<state::Studio>(*active);
        studio && resume_active_invite(studio->get(), request.document, *account))
      return;
  }
  // The title from the list is a first choice for the file name; prepare_job replaces it when the
  // membership reply has a title that is not blank.
  Preparation preparation{world.get_resource<so::Catalog>()->title(request.document).value_or(std::string(kUntitled)),
                          *account, request.document, std::nullopt};
  if (active) {
    if (auto studio = world.get_mut<state::Studio>(*active)) {
      state::Studio& s = studio->get();
      if (request.window) {
        // The window may have switched documents since the request, and the new one should not
        // show the opening message.
        if (s->id == request.session) s->set_status(std::string(kOpening), false);
      } else {
        if (s.sync && s.sync->chat) s.sync->chat->pause_if_idle();
        s->set_status(std::string(kOpening), false);
        if (s.sync) {
          // Passed on so that the search for a saved copy does not hand back the very replica that
          // has expired.
          if (const auto expired = s.sync->expired_replica(); expired && expired->document == request.document)
            preparation.expired_replica = expired->replica;
        }
      }
    }
  }
  const Instant deadline = now_of(world) + kOpenLimit;
  if (auto deadlines = world.resource_mut<tsr_ui_schedule::Deadlines>()) (*deadlines)->request(deadline);
  // The window and session travel with the job, as the request itself was cleared above.
  pending.opening_now = Opening{request.window, request.session,
                                so::kick<platform::Picked>(prepare_job(*cloud, std::move(preparation)), wake),
                                deadline};
}

void OpenPlugin::build(ecs::App& app) {
  // Both resources are added only if absent, so state put there before this plugin is kept. The
  // same checks in drive cover a world set up without the plugin.
  if (!app.world().contains_resource<so::Catalog>()) app.insert_resource(so::Catalog{});
  if (!app.world().contains_resource<Pending>()) app.insert_resource(Pending{});
  tsr_design::wake::wake_on<so::OpenLink>(app);
  tsr_design::wake::wake_on<so::CatalogChanged>(app);
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::open::drive", &drive)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands)));
}

}  // namespace tessarine::sync::open
