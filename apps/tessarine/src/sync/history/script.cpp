// The "version" steps: local versions saved into the room of a scripted
// run, browsed in the history's preview, checked on the stage, restored.
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "tessarine/engine/preview.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/sync/local.hpp"
#include "tsr_document_session/document.hpp"
#include "deck_runtime/slides.hpp"
#include "ui/node.hpp"

namespace tessarine::sync::history::script {

namespace {

namespace doc = tsr_document_session::document;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The fixed record of a local version: no cloud, the same every run.
Version local_version(std::uint64_t ordinal, const std::string& label, const crdt::Frontiers& frontiers) {
  Version v;
  // Writes the ordinal big-endian into the last eight bytes, lowest byte at index 15: ordinal 258
  // (0x0102) puts 1 in byte 14 and 2 in byte 15. Different ordinals therefore give different ids.
  for (int i = 0; i < 8; ++i) v.id.bytes[static_cast<std::size_t>(15 - i)] = static_cast<std::uint8_t>(ordinal >> (8 * i));
  v.name = label;
  v.kind = "named";
  v.created_by_name = "You";
  v.created_at = "2000-01-01T00:00:00Z";
  v.frontiers = frontier_token(frontiers);
  return v;
}

// Compares the slide that the history panel stored as its stage with the one the normal stage's
// surface holds. The history comes in as an argument because the world's own History is moved-from
// while a step runs.
std::expected<void, std::string> displayed(ecs::World& world, const History& history, SessionId session) {
  const deck_model::Slide* archived = history.displayed_stage(session);
  if (archived == nullptr) return fail("The archived stage hasn't rendered");
  std::vector<ecs::Entity> surfaces;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<engine::PreviewSlide>>()) surfaces.push_back(e);
  // Exactly one preview surface must exist. With several there would be no telling which one is
  // the stage, so that fails just as none does.
  if (surfaces.size() != 1)
    return fail(std::string(surfaces.empty() ? "No entities" : "Multiple entities") +
                " fit the query tessarine::sync::history::script's normal stage");
  const auto* surface = world.get<deck_runtime::slides::SlideSurface>(surfaces.front());
  const auto* node = world.get<::ui::ComputedNode>(surfaces.front());
  // A surface entity that lacks either component is reported in the same words as a missing one.
  if (surface == nullptr || node == nullptr)
    return fail("No entities fit the query tessarine::sync::history::script's normal stage");
  // The stage appends the deck's whole-frame effects after the slide's own.
  deck_model::Slide on_stage = surface->slide;
  // Cuts the copy back to the archived slide's effect count: with two archived effects and three
  // on the surface, the third is dropped. A surface with fewer effects is left alone, and the
  // comparison below then fails.
  if (on_stage.effects.size() > archived->effects.size())
    on_stage.effects.erase(on_stage.effects.begin() + static_cast<std::ptrdiff_t>(archived->effects.size()),
                           on_stage.effects.end());
  // Equal content isn't enough: a node laid out with zero width or height shows nothing, so it
  // fails too.
  if (!(on_stage == *archived) || std::min(node->size.x, node->size.y) <= 0)
    return fail("The normal stage is not showing the selected version");
  return {};
}

}  // namespace

// Checks everything the step needs first, then takes the History out, runs the one step held in
// value and puts the History back. Each return before the move leaves the world's History where it
// was.
std::expected<void, std::string> Step::run(ecs::World& world) const {
  std::vector<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<doc::ActiveDocumentSession>>()) found.push_back(e);
  if (found.size() != 1)
    return fail(std::string(found.empty() ? "No entities" : "Multiple entities") +
                " fit the query tessarine::sync::history::script's active document");
  const ecs::Entity target = found.front();
  auto editor_document = world.get_mut<doc::EditorDocument>(target);
  auto studio_ref = world.get_mut<state::Studio>(target);
  if (!editor_document || !studio_ref)
    return fail("No entities fit the query tessarine::sync::history::script's active document");
  tsr_blocks::Editor& editor = editor_document->get().editor;
  state::Studio& studio = studio_ref->get();
  const SessionId session = studio->id;
  if (!studio.sync) return fail("Initialize the local sync room first.");
  Sync& sync = *studio.sync;
  // Comes before the step is looked at, because Save snapshots the mirror and ExpectConverged
  // compares it, and both should see the editor's current state.
  if (auto flushed = sync.flush(editor, studio->props); !flushed) return fail(flushed.error().display());
  if (!sync.room) return fail("The version script needs a running local room.");
  local::Room& room = *sync.room;
  if (!world.contains_resource<History>()) return fail("The window has no version history.");
  // The history is out of the world for the step, and back after it.
  History history = std::move(world.resource_mut<History>()->get());
  // Looks the resource up afresh, since the step has had the world in its hands meanwhile. It must
  // run once on every path after the move, or the world keeps a moved-from History.
  const auto put_back = [&] { world.resource_mut<History>()->get() = std::move(history); };
  // Opens the history for this session. A history that belongs to another session, or to none yet,
  // is replaced by an empty one first, so call this before storing anything in it.
  const auto opened = [&] {
    if (history.target != session) history = History{};
    history.target = session;
    history.open = true;
  };

  // A return inside this lambda ends only the step, not run(), so failures also reach put_back()
  // below.
  std::expected<void, std::string> outcome = std::visit(
      [&](const auto& s) -> std::expected<void, std::string> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, steps::Save>) {
          // Ordinals start at 1 and follow the number of versions already in the room, so this is
          // worked out before the new one is appended.
          Version version = local_version(room.versions.size() + 1, s.label, sync.mirror.document().frontiers());
          auto snapshot = sync.mirror.shallow_snapshot();
          if (!snapshot) return fail(snapshot.error().display());
          // The room gets a copy of the record and keeps its versions oldest first. The history
          // list takes the original at its front, newest first. A failed snapshot has returned by
          // now, with neither list touched.
          room.versions.emplace_back(version, std::move(*snapshot));
          opened();
          history.versions.insert(history.versions.begin(), std::move(version));
          return {};
        } else if constexpr (std::is_same_v<T, steps::Browse>) {
          // Searches from the newest end, so a repeated label finds the latest save: after "A",
          // "B", "A", browsing "A" opens the third.
          const auto at = std::find_if(room.versions.rbegin(), room.versions.rend(),
                                       [&](const auto& saved) { return saved.first.name == s.label; });
          if (at == room.versions.rend()) return fail("No matching local version.");
          auto mirror = tsr_sync::Mirror::from_snapshot(at->second, std::nullopt);
          if (!mirror) return fail(mirror.error().display());
          auto preview = Preview::create(at->first, at->second, std::move(*mirror), assets::Hydrated{}, studio);
          if (!preview) return fail(preview.error());
          // Mirror and preview are both built by now, so a failure in either leaves the history as
          // it was.
          opened();
          history.preview = std::move(*preview);
          // Drops the slide stored for an earlier preview, so it can't be taken for this one. The
          // panel's draw() stores a new one when it rebuilds.
          history.stage.reset();
          history.slide = 0;
          return {};
        } else if constexpr (std::is_same_v<T, steps::ExpectDisplayed>) {
          return displayed(world, history, session);
        } else if constexpr (std::is_same_v<T, steps::Restore>) {
          if (!history.preview) return fail("Browse a version before restoring it.");
          auto restored = history.preview->restore(studio, editor);
          if (!restored) return fail(restored.error());
          history.close();
          // The restore is an edit like any other, and the room's peers are
          // in this process: it reaches them in this step, so a convergence
          // check right after it sees the room as the restore left it.
          if (*restored && !room.offline) {
            // The upload has to come first, because the replicas download from room.doc. The first
            // failure ends the exchange, and the replicas after it are not updated.
            if (auto up = local::upload(room.doc, sync.mirror); !up) return fail(up.error().display());
            for (auto& [name, replica] : room.replicas)
              if (auto down = local::download(room.doc, replica.mirror, replica.editor, replica.props); !down)
                return fail(down.error().display());
          }
          return {};
        } else {
          // A new step type without a branch of its own stops the build here instead of running as
          // a convergence check.
          static_assert(std::is_same_v<T, steps::ExpectConverged>);
          return room.check_converged(sync.mirror);
        }
      },
      value);
  // The panel's draw key includes this revision, so each step that succeeds makes the panel
  // rebuild. A failed one leaves the number alone.
  if (outcome) ++history.revision;
  put_back();
  return outcome;
}

}  // namespace tessarine::sync::history::script
