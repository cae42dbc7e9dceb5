// The requests by which the slide runtime finds the document's own videos:
// blocking work (staging a stored video, writing a pending one out) runs
// when the runtime's I/O pool locates the request, never on the main thread.
#include <utility>

#include "deck_runtime/live_sources.hpp"
#include "deck_sources/media.hpp"
#include "tessarine/document/storage.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"

namespace tessarine::document::storage {

namespace {

using deck_runtime::live_sources::MediaRequest;
using Located = MediaRequest::Located;

Located failed(std::string message) {
  return Located(std::unexpect, deck_sources::SourceError::failed(std::move(message)));
}

ecs::Async<Located> locate_pending(Input input, std::string version) {
  auto location = picked_video_location(input, version);
  if (!location) co_return failed(std::move(location.error()));
  co_return std::move(*location);
}

ecs::Async<Located> locate_stored(std::string document, AssetInfo asset, std::string id,
                                  std::string version) {
  auto media = native::stage(document, asset);
  if (!media) co_return failed(std::move(media.error()));
  const auto path = (*media)->path().string();
  co_return deck_sources::MediaLocation::new_(path, std::move(*media))
      .with_poster_identity(id, version);
}

ecs::Async<Located> unsaved() {
  co_return failed("The document has no file to read its video from.");
}

}  // namespace

std::optional<MediaRequest> DocumentMedia::video(std::string_view id,
                                                 tsr_document_session::SessionId session) const {
  auto version = poster_version(id, session);
  if (!version) return std::nullopt;
  const std::string key(id);
  if (const auto it = pending.find(key); it != pending.end()) {
    return MediaRequest(*version,
                        [input = it->second, v = *version] { return locate_pending(input, v); })
        .with_poster_generation();
  }
  const auto it = stored.find(key);
  if (it == stored.end()) return std::nullopt;
  if (!path) {
    // Stored media always come from a file; without one nothing can stage it.
    return MediaRequest(*version, [] { return unsaved(); });
  }
  return MediaRequest(*version, [document = *path, asset = it->second, key,
                                 v = *version] { return locate_stored(document, asset, key, v); })
      .with_poster_generation();
}

}  // namespace tessarine::document::storage
