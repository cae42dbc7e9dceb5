// Reading a document's stored pictures back in the background: the
// pictures the active document needs are read from its file (or from their
// pending source) on the I/O pool, the current slide's first and at most
// two at a time, and put into the document's picture table when they
// arrive, where the preview's picture load picks them up.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ecs/app.hpp"
#include "ecs/system.hpp"
#include "ecs/task.hpp"
#include "ecs/world.hpp"
#include "tsr_document_session/session.hpp"

namespace tessarine::document {

// The reads in flight, of any document.
struct PictureReads {
  static constexpr const char* ecs_type_name = "tessarine::document::PictureReads";
  struct Read {
    std::string id;
    tsr_document_session::SessionId session;
    ecs::Task<std::expected<std::vector<std::uint8_t>, std::string>> job;
  };
  std::vector<Read> reads;
  // The active document's picture ids with what they were found from:
  // finding them walks the whole document, so it is done again only when
  // the blocks, the properties or the media tables moved.
  struct Wanted {
    tsr_document_session::SessionId session;
    std::uint64_t editor_revision = 0;
    std::uint64_t props_revision = 0;
    std::size_t assets = 0, posters = 0, stored = 0, pending = 0;
    friend bool operator==(const Wanted&, const Wanted&) = default;
  };
  std::optional<Wanted> wanted_from;
  std::set<std::string> wanted;
};

// One frame: finished reads go to their document (dropped when it closed;
// a failure says "Could not load picture {}: {}" once and is not retried),
// then new reads start for the active document.
void load_stored_pictures(ecs::World& world, PictureReads& reads);
void load_stored_pictures_system(ecs::World& world, ecs::Local<PictureReads> reads);

// Adds the reads to the BeforePanels phase.
void add_picture_systems(ecs::App& app);

}  // namespace tessarine::document
