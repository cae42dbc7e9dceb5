// The collaboration systems of every frame: each document gets its Sync,
// replicas of another account stay read-only, the stage selection goes into
// the history, and `synchronize` drains the journals, exchanges with the
// local room and the relay and reports on the status line.
#include <array>
#include <limits>
#include <set>
#include <utility>

#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/sync/assets.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "tsr_sync_ui/open.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "window/window.hpp"

namespace tessarine::sync {

namespace doc = tsr_document_session::document;

namespace {

std::vector<ecs::Entity> documents(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<doc::EditorDocument>, ecs::With<state::Studio>>())
    out.push_back(e);
  return out;
}

template <class M>
std::optional<ui::Rect> single_rect(ecs::World& world) {
  std::optional<ui::Rect> out;
  int count = 0;
  for (const auto& [node, transform] :
       world.query<const ui::ComputedNode, const ui::UiGlobalTransform, ecs::With<M>>()) {
    out = stage::logical_rect(node, transform);
    ++count;
  }
  if (count != 1) return std::nullopt;
  return out;
}

// The room exchange of one frame: true when the host document changed.
tsr_sync::Result<bool> exchange(Sync& sync, tsr_blocks::Editor& editor, tsr_model::props::Props& store) {
  local::Room& room = *sync.room;
  if (!room.offline) {
    if (auto up = local::upload(room.doc, sync.mirror); !up) return std::unexpected(up.error());
  }
  for (auto& [name, replica] : room.replicas) {
    if (auto flushed = replica.mirror.flush(replica.editor, replica.props); !flushed)
      return std::unexpected(flushed.error());
    if (auto up = local::upload(room.doc, replica.mirror); !up) return std::unexpected(up.error());
  }
  for (auto& [name, replica] : room.replicas) {
    if (auto down = local::download(room.doc, replica.mirror, replica.editor, replica.props); !down)
      return std::unexpected(down.error());
  }
  if (room.offline) return false;
  return local::download(room.doc, sync.mirror, editor, store);
}

constexpr std::string_view kOtherAccount =
    "This saved copy belongs to another account. Open the invite to get your own working copy.";
constexpr std::string_view kTooLarge =
    "An edit is larger than the 1 MiB collaboration limit. It and your later edits stay in this copy and are not "
    "shared; collaborators\u2019 edits still arrive.";

}  // namespace

namespace overlay {

std::optional<std::array<float, 2>> Pointer::position(tsr_document_session::SessionId session) const {
  // Over a saved version the pointer points at nothing collaborators see.
  if (world.contains_resource<engine::Presenting>() || history::browsing(world, session)) return std::nullopt;
  const auto* stage = world.get_resource<stage::Stage>();
  if (stage == nullptr || !(stage->scale > 0)) return std::nullopt;
  const window::Window* primary = nullptr;
  int windows = 0;
  for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
    primary = &w;
    ++windows;
  }
  if (windows != 1 || !primary->cursor_position) return std::nullopt;
  const auto [px, py] = *primary->cursor_position;
  if (px < 0 || py < 0 || !(px < static_cast<float>(primary->resolution.physical_width)) ||
      !(py < static_cast<float>(primary->resolution.physical_height))) {
    return std::nullopt;
  }
  const ui::Vec2 cursor{px / primary->resolution.scale(), py / primary->resolution.scale()};
  const auto area = single_rect<layout::PreviewArea>(world);
  if (!area || cursor.x < area->min.x || cursor.y < area->min.y || cursor.x > area->max.x || cursor.y > area->max.y)
    return std::nullopt;
  const auto slide = single_rect<engine::PreviewSlide>(world);
  if (!slide) return std::nullopt;
  const float x = (cursor.x - slide->min.x) / stage->scale;
  const float y = (cursor.y - slide->min.y) / stage->scale;
  if (x < 0 || x > 1920 || y < 0 || y > 1080) return std::nullopt;
  return std::array<float, 2>{x, y};
}

}  // namespace overlay

void initialize(ecs::World& world) {
  for (ecs::Entity e : documents(world)) {
    if (world.get<state::Studio>(e)->sync) continue;
    auto editor = world.get_mut<doc::EditorDocument>(e);
    auto studio = world.get_mut<state::Studio>(e);
    if (auto made = initialize_studio((*editor)->editor, studio->get()); !made) {
      studio->get()->set_status("Could not initialize document history: " + made.error().display(), true);
    }
  }
}

void protect_replica_account(ecs::World& world) {
  const auto* credentials = world.get_resource<Credentials>();
  if (credentials == nullptr || !credentials->account) return;
  const auto account = *credentials->account;
  for (ecs::Entity e : documents(world)) {
    const auto* studio = world.get<state::Studio>(e);
    if (!studio->sync || !studio->sync->online) continue;
    const auto& verified = studio->sync->online->verified_user();
    if (!verified || *verified == account) continue;
    auto editor = world.get_mut<doc::EditorDocument>(e);
    auto mut = world.get_mut<state::Studio>(e);
    Sync::make_read_only((*editor)->editor, mut->get()->props);
  }
}

namespace selection {

void observe(ecs::World& world) {
  for (ecs::Entity e : documents(world)) {
    auto studio = world.get_mut<state::Studio>(e);
    if (studio->read().sync) studio->bypass_change_detection().remember_stage_selection();
  }
}

}  // namespace selection

void synchronize(ecs::World& world) {
  std::optional<common::Uuid> account;
  std::optional<tsr_cloud_client::cloud::Cloud> cloud;
  std::set<tsr_document_session::SessionId> agent_active;
  if (const auto* credentials = world.get_resource<Credentials>()) {
    account = credentials->account;
    if (account) cloud = credentials->cloud;
    agent_active = credentials->agent_active;
  }
  const Wake wake = wake_for(world);
  const overlay::Pointer pointer{world};
  for (ecs::Entity e : documents(world)) {
    const bool front = world.has<doc::ActiveDocumentSession>(e);
    auto editor_mut = world.get_mut<doc::EditorDocument>(e);
    auto studio_mut = world.get_mut<state::Studio>(e);
    tsr_blocks::Editor& editor = editor_mut->bypass_change_detection().editor;
    state::Studio& studio = studio_mut->bypass_change_detection();
    if (!studio.sync) continue;
    auto& session = studio.session();
    auto& store = session.props;
    Sync& sync = *studio.sync;

    tsr_sync::presence::State presence;
    if (const auto* slide = session.current_slide()) presence.slide = slide->key;
    presence.elements = session.selected();
    if (front) presence.pointer = pointer.position(session.id);
    presence.agent_active = agent_active.contains(session.id);
    presence.typing = sync.chat && sync.chat->typing();

    const auto lane = sync.binding.lane;
    const std::string role = sync.binding.role;
    const auto verified = sync.replica_account();
    std::optional<std::pair<std::string, bool>> pending;
    bool detached = false;
    bool touched = false;

    if (sync.is_shared()) {
      if (!sync.online) sync.online.emplace();
      if (sync.online->scope_account(account, sync.binding, editor, store))
        pending = {std::string(kOtherAccount), true};
    }

    std::optional<std::string> flush_error;
    if (auto flushed = sync.flush(editor, store); !flushed) {
      std::string text = flushed.error().display();
      if (text != sync.last_error) pending = {"Document history could not record an edit: " + text, true};
      sync.last_error = text;
      flush_error = std::move(text);
      if (!sync.mirror.poisoned()) {
        if (pending) {
          session.set_status(pending->first, pending->second);
          studio_mut->set_changed();
        }
        continue;
      }
    }

    bool room_changed = false;
    if (sync.room) {
      auto exchanged = exchange(sync, editor, store);
      if (!exchanged) {
        std::string text = exchanged.error().display();
        if (text != sync.last_error) {
          session.set_status("Local collaboration failed: " + text, true);
          studio_mut->set_changed();
        }
        sync.last_error = std::move(text);
        continue;
      }
      room_changed = *exchanged;
    }

    bool remote_changed = false;
    if (sync.is_shared() && cloud) {
      if (!sync.online) sync.online.emplace();
      const std::string before(sync.online->status());
      const bool too_large = sync.online->update_too_large();
      auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>();
      tsr_ui_schedule::Deadlines spare;
      auto step = sync.online->poll(*cloud, wake, deadlines != nullptr ? *deadlines : spare, sync.binding,
                                    sync.mirror, editor, store, presence);
      remote_changed = step.changed;
      if (step.error) {
        const std::string error = *step.error;
        if (sync.online->ended()) {
          if (auto gone = sync.detach(common::Uuid::new_v4().to_string(), editor, store)) {
            detached = true;
            world.write_message(tsr_sync_ui::open::CatalogChanged{});
            pending = {"Collaboration ended. This copy is now local.", false};
          } else {
            pending = {error + ": " + gone.error(), true};
          }
        } else if (sync.online->replica_expired()) {
          const auto old_replica = sync.binding.replica;
          const auto document = common::Uuid::parse(sync.binding.document);
          if (!document) {
            pending = {error + ": invalid UUID `" + sync.binding.document + "`", true};
          } else if (auto gone = sync.detach(common::Uuid::new_v4().to_string(), editor, store)) {
            detached = true;
            sync.expired_replica_record = ExpiredReplica{*document, old_replica};
            pending = {"The shared connection expired. Your edits are in this local copy. Open the shared link "
                       "again to rejoin.",
                       true};
          } else {
            pending = {error + ": " + gone.error(), true};
          }
        } else {
          pending = {sync.online->error_status(error), true};
        }
      } else if (!too_large && sync.online->update_too_large()) {
        pending = {std::string(kTooLarge), true};
      } else if (before != "live" && sync.online->status() == "live") {
        pending = {"Collaboration is live", false};
      }
    }

    if (sync.mirror.poisoned()) sync.mark_poisoned(editor, store);
    const bool binding_changed = detached || sync.binding.lane != lane || sync.binding.role != role ||
                                 sync.replica_account() != verified;
    sync.last_error = flush_error;
    if (room_changed || remote_changed) {
      studio.rederive_synced(editor);
      touched = true;
    }
    if (binding_changed) {
      touched = true;
      if (studio.media.path) {
        constexpr auto kNever = std::numeric_limits<std::uint64_t>::max();
        session.saved = tsr_document_session::SavedMarker{kNever, kNever};
      }
    }
    if (pending) {
      session.set_status(pending->first, pending->second);
      touched = true;
    }
    if (touched) {
      studio_mut->set_changed();
      editor_mut->set_changed();
    }
  }
}

void SyncPlugin::build(ecs::App& app) {
  app.add_plugins(assets::AssetsPlugin{});
  app.add_message<tsr_sync_ui::open::CatalogChanged>();
  app.init_resource<tsr_ui_schedule::Deadlines>();
  app.add_systems(ecs::PreUpdate,
                  ecs::chain(ecs::system("tessarine::sync::initialize", &initialize),
                             ecs::system("tessarine::sync::protect_replica_account", &protect_replica_account),
                             ecs::system("tessarine::sync::selection::observe", &selection::observe)));
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::synchronize", &synchronize)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Sync)));
  // A browsed document turns read-only again right after a remote edit
  // re-applied its role.
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::history::keep_preview_read_only#sync",
                                           &history::keep_preview_read_only)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Sync))
                                   .after("tessarine::sync::synchronize"));
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::chat::tick", &chat::tick)
                                   .after(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Inspector))
                                   .before(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell)));
}

}  // namespace tessarine::sync
