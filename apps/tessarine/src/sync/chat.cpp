// The shared chat binding: one `tsr_sync_ui::chat::SharedChat` per shared
// document, opened for its (document, replica, account), dropped when that
// scope no longer holds, and driven once per frame with the reading flag.
#include "tessarine/sync/chat.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "ecs/ecs.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/open.hpp"
#include "tessarine/sync/history/browsing.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::sync::chat {

namespace doc = tsr_document_session::document;
using tsr_sync_ui::chat::SharedChat;

// Null both without a sync and while no chat is open, so callers have one test to make.
const SharedChat* get(const state::Studio& studio) {
  if (!studio.sync) return nullptr;
  return studio.sync->chat.get();
}

SharedChat* get_mut(state::Studio& studio) {
  if (!studio.sync) return nullptr;
  return studio.sync->chat.get();
}

// A chat held in memory counts as shared even if the sync itself is not.
bool shared(const state::Studio& studio) {
  if (!studio.sync) return false;
  if (studio.sync->is_shared()) return true;
  return studio.sync->chat && studio.sync->chat->in_memory();
}

// Puts a scripted chat in place of the current one, under the replica of the existing binding. On
// failure the current chat stays.
std::expected<void, std::string> script_scene(state::Studio& studio) {
  if (!studio.sync) return std::unexpected(std::string(kNotInitialized));
  auto scripted = tsr_sync_ui::chat::scripted_chat(studio.sync->binding.replica);
  if (!scripted) return std::unexpected(scripted.error());
  studio.sync->chat = std::make_unique<SharedChat>(std::move(*scripted));
  return {};
}

// The replica is part of the path, so two working copies of one document do not mix their unsent
// messages.
std::filesystem::path outbox_folder(const std::filesystem::path& shared_documents, const common::Uuid& account,
                                    const common::Uuid& document, const common::Uuid& replica) {
  return shared_documents / "Chat Outbox" / account.to_string() / document.to_string() / replica.to_string();
}

// For each shared document this drops a chat whose scope has lapsed, opens one if needed and then
// updates it.
void tick(ecs::World& world) {
  std::optional<common::Uuid> account;
  std::optional<tsr_cloud_client::cloud::Cloud> cloud;
  if (const auto* credentials = world.get_resource<Credentials>()) {
    // Without its cloud client an account cannot reach the relay: the
    // same as signed out.
    if (credentials->account && credentials->cloud) {
      // Set together, so an account that is present further down implies a cloud client, and
      // dereferencing cloud in the update is valid.
      account = credentials->account;
      cloud = credentials->cloud;
    }
  }
  // The dock and chrome in the world are the front window's; nobody reads
  // the chat while a shared document is being opened, nor while a saved
  // version of it is browsed.
  const auto* mode = world.get_resource<inspector::panel::DockMode>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto* opening = world.get_resource<open::Pending>();
  const bool panel_shown = mode != nullptr && mode->value == inspector::panel::DockMode::Agent &&
                           chrome != nullptr && chrome->inspector_expanded() &&
                           !(opening != nullptr && opening->opening());
  const Wake wake = wake_for(world);
  auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>();
  // Stands in when the world has no deadlines resource; what the update writes to it is discarded.
  tsr_ui_schedule::Deadlines spare;

  // The entities are gathered first so that the query is finished before the loop takes mutable
  // access to their components.
  std::vector<ecs::Entity> documents;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<doc::EditorDocument>, ecs::With<state::Studio>>())
    documents.push_back(e);
  for (ecs::Entity e : documents) {
    const auto* seen = world.get<state::Studio>(e);
    if (!seen->sync || (!seen->sync->chat && !seen->sync->is_shared())) continue;
    // Only the active document can count as being read, so updates of background documents pass
    // false.
    const bool reading =
        panel_shown && world.has<doc::ActiveDocumentSession>(e) && !history::browsing(world, seen->session().id);
    // Skipped before the account checks below, which would otherwise drop an in-memory chat when
    // nobody is signed in.
    if (seen->sync->chat && seen->sync->chat->in_memory()) continue;

    auto studio_mut = world.get_mut<state::Studio>(e);
    // This runs every frame, and plain mutable access would mark each shared document as changed
    // every time. The code calls set_changed itself where something did change.
    state::Studio& studio = studio_mut->bypass_change_detection();
    Sync& sync = *studio.sync;
    const auto document = common::Uuid::parse(sync.binding.document);
    if (!document || !account || (sync.online && sync.online->access_denied_for(account))) {
      // The change is marked just when a chat was really dropped, so later frames without an
      // account stay quiet.
      if (sync.chat) {
        sync.chat.reset();
        studio_mut->set_changed();
      }
      continue;
    }
    const tsr_sync::chat::ChatScope scope{*document, sync.binding.replica, *account};
    // After a switch of document, replica or account the old chat goes, and the block below opens
    // the new one in the same frame.
    if (sync.chat && sync.chat->scope() != scope) {
      sync.chat.reset();
      studio_mut->set_changed();
    }
    if (!sync.chat) {
      auto opened = [&]() -> std::expected<SharedChat, std::string> {
        auto base = platform::native::shared_documents_directory();
        if (!base) return std::unexpected(base.error());
        return SharedChat::open(scope, outbox_folder(*base, *account, *document, sync.binding.replica));
      }();
      // The chat stays null after a failure, so the next frame tries to open it again.
      if (!opened) {
        studio->set_status("Cannot restore the shared chat outbox: " + opened.error(), true);
        studio_mut->set_changed();
        continue;
      }
      sync.chat = std::make_unique<SharedChat>(std::move(*opened));
      studio_mut->set_changed();
    }
    // Compared with the revision after the update, so an update that altered nothing marks no
    // change.
    const auto revision = sync.chat->revision();
    if (auto error = sync.chat->update(reading, *cloud, sync.binding.lane, wake,
                                       deadlines != nullptr ? *deadlines : spare)) {
      studio->set_status("Shared chat: " + *error, true);
      studio_mut->set_changed();
    } else if (sync.chat->revision() != revision) {
      studio_mut->set_changed();
    }
  }
}

}  // namespace tessarine::sync::chat
