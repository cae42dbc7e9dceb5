/*
 * Brings stored pictures into memory without blocking the frame. Each run first hands finished
 * background reads to the documents they were started for, then starts new reads for the active
 * document, up to a fixed number at once. The jobs in flight and the cached list of wanted
 * pictures live in `PictureReads`, which the system keeps between frames.
 */
#include "tessarine/document/pictures_load.hpp"

#include <set>
#include <utility>

#include "tessarine/document/document_images.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::document {

namespace {

namespace session = tsr_document_session::document;
using tsr_document_session::SessionId;

// Tries the active document first and searches the others after that. Matching by session id
// matters: an entity whose document was replaced has a new id, so a late read does not land in the
// wrong document.
std::optional<ecs::Entity> document_of(ecs::World& world, SessionId id, std::optional<ecs::Entity> active) {
  if (active && world.is_alive(*active))
    if (const auto* studio = world.get<state::Studio>(*active); studio && (*studio)->id == id) return active;
  for (const auto& [entity, studio] : world.query<ecs::Entity, const state::Studio>())
    if (studio->id == id) return entity;
  return std::nullopt;
}

}  // namespace

void load_stored_pictures(ecs::World& world, PictureReads& state) {
  const auto active = session::active_document_entity(world);
  // 1. Finished reads, each polled once.
  for (std::size_t i = 0; i < state.reads.size();) {
    auto result = state.reads[i].job.poll();
    if (result.pending()) {
      ++i;
      continue;
    }
    // The finished read is moved out and the last one takes its slot. `i` stays put so that one is
    // polled next: with reads 0, 1, 2 and 0 finished, read 2 is looked at next.
    PictureReads::Read read = std::move(state.reads[i]);
    state.reads[i] = std::move(state.reads.back());
    state.reads.pop_back();
    const auto entity = document_of(world, read.session, active);
    if (!entity) continue;  // its document closed
    auto studio = world.get_mut<state::Studio>(*entity);
    if (!studio) continue;
    state::Studio& s = studio->get();
    // A job that is neither pending nor ready stopped without a value and is handled like a failed
    // read.
    std::expected<std::vector<std::uint8_t>, std::string> bytes =
        result.ready() ? std::move(*result.value) : std::unexpected(std::string("the read stopped"));
    if (bytes) {
      s->assets.insert_named(read.id, std::move(*bytes));
      // The engine's asset revision moves only for pictures of the active document.
      if (active && *entity == *active)
        if (auto engine = world.resource_mut<engine::Engine>()) ++(*engine)->asset_revision;
    } else {
      s->set_status("Could not load picture " + s.media.name(read.id) + ": " + bytes.error(), true);
      // Remembering the failure lets the selection below take it into account, through
      // `wanted.failed`.
      s.media.failed_pictures.insert(read.id);
    }
  }

  // 2.-5. New reads for the active document.
  if (active && world.is_alive(*active)) {
    const auto* doc = world.get<session::EditorDocument>(*active);
    const auto* studio = world.get<state::Studio>(*active);
    if (doc && studio) {
      PictureReadState wanted;
      // Reads for other documents do not count against this document's limit.
      for (const auto& read : state.reads)
        if (read.session == (*studio)->id) wanted.reading.insert(read.id);
      if (wanted.reading.size() < kPictureReadsAtOnce) {
        // These revisions and sizes stand for everything the wanted list is derived from here.
        // Collecting the picture ids again is skipped while all of them are equal to the last
        // run's.
        const PictureReads::Wanted from{(*studio)->id,
                                        doc->editor.revision(),
                                        (*studio)->props.revision(),
                                        (*studio)->assets.len(),
                                        (*studio)->assets.poster_map().size(),
                                        studio->media.stored.size(),
                                        studio->media.pending.size()};
        if (state.wanted_from != from) {
          state.wanted = storage::picture_ids(doc->editor, *studio);
          state.wanted_from = from;
        }
        wanted.wanted = state.wanted;
        // Pictures on the current slide are passed on separately, so the choice of the next reads
        // can tell them from the rest.
        if (const auto* slide = (*studio)->current_slide()) {
          for (const auto& element : slide->elements)
            if (element.path) wanted.on_slide.push_back(*element.path);
        }
        for (const auto& id : wanted.wanted)
          if ((*studio)->assets.contains(id)) wanted.held.insert(id);
        wanted.failed = studio->media.failed_pictures;
        const std::string path = studio->media.path.value_or("");
        for (const auto& id : next_picture_reads(wanted)) {
          // The request is put together here, while the studio can be read, and moved into the
          // job. The job itself touches neither the world nor the studio.
          auto read = storage::read_picture(id, path, studio->media.pending_asset(id));
          auto job = ecs::io_task_pool().spawn(
              [read = std::move(read)]() -> std::expected<std::vector<std::uint8_t>, std::string> {
                // With neither a pending asset nor a document path there is nothing to read from,
                // so the job fails with a clear message.
                if (!read.pending && read.document.empty())
                  return std::unexpected(std::string("The picture's document is unavailable"));
                return read.run();
              });
          state.reads.push_back(PictureReads::Read{id, (*studio)->id, std::move(job)});
        }
      }
    }
  }
  // 6. Frames keep coming while reads are in flight.
  if (!state.reads.empty()) world.write_message(ecs::RequestRedraw{});
}

// The `Local` keeps the jobs and the cached list alive from one run to the next.
void load_stored_pictures_system(ecs::World& world, ecs::Local<PictureReads> reads) {
  load_stored_pictures(world, *reads);
}

// The chain puts loading before `sync_images`, so pictures that arrive in a frame are in the
// assets when that frame's sync runs, ahead of the panels.
void add_picture_systems(ecs::App& app) {
  app.init_resource<DocumentImages>();
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::document::load_stored_pictures", &load_stored_pictures_system),
                             ecs::system("tessarine::document::sync_images", &sync_images))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels)));
}

}  // namespace tessarine::document
