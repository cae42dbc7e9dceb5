// Videos and 3D models of the slides: where the slide runtime finds each
// file, which revision of it is current, how media stored in the document
// are located, and the poster frames that stand for videos until they play.
//
// `sync_media` keeps the runtime's `SourceAssets` in step with the active
// document. Its full work runs when the document changed and otherwise once
// a second of the clock it is given, which is how a video file rewritten on
// disk is noticed: its revision changes and its stale poster is removed.
// `sync_posters` stores finished poster frames of current videos in the
// document. Both run in the engine's frame chain, posters first.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "tessarine/engine.hpp"

namespace deck_runtime::slides {
struct SourceAssets;
}
namespace deck_sources {
struct CompletedPoster;
}
namespace ecs {
class World;
class SystemConfigs;
}  // namespace ecs

namespace tessarine::engine {

// Absolute paths, drive-letter texts ("C:clip.mp4") and URLs as written;
// anything else under the asset root without its leading "./" prefixes.
std::string video_location(std::string_view source);

// What the media sources derive from: the blocks the slides were derived
// from, the property writes, the session, the document revision of the last
// finished save and the poster-change counter of the document's media.
struct MediaKey {
  std::uint64_t derived_revision = 0;
  std::uint64_t props_revision = 0;
  std::uint64_t session = 0;
  std::uint64_t saved_revision = 0;
  std::uint64_t poster_changes = 0;
  friend bool operator==(const MediaKey&, const MediaKey&) = default;
};
MediaKey media_key(const state::Studio& studio);

// The local state of `sync_media`.
struct MediaSync {
  double next_check = 0;
  std::optional<MediaKey> last_key;
  std::optional<std::string> last_loose_video;
};

// What one frame of `sync_media` changed in `SourceAssets`; the system marks
// the resource changed only then.
struct MediaOutcome {
  bool ran = false;
  bool resolver = false;
  bool paths = false;
  bool revisions = false;
  std::size_t stale_posters = 0;
  bool changed() const { return resolver || paths || revisions; }
};

// One frame for the active document. `now` is seconds of the real clock;
// `loose_video` is the media editor's video outside the document.
MediaOutcome sync_media(Engine& engine, state::Studio& studio,
                        deck_runtime::slides::SourceAssets& assets, double now,
                        const std::optional<std::string>& loose_video, MediaSync& state);

// Stores the posters of current videos of the active document; posters of
// other videos or older revisions are dropped. Answers how many changed the
// document.
std::size_t sync_posters(Engine& engine, state::Studio& studio,
                         std::vector<deck_sources::CompletedPoster> posters);
// The same with the media sources' queue of finished posters.
std::size_t sync_posters(Engine& engine, state::Studio& studio);

// The systems over the active document (none active: nothing happens).
// `sync_media` reads the clock from `ecs::Time` and keeps its state in
// `MediaSyncState`; it marks `SourceAssets` changed only when a field did,
// and the studio only when a poster went. The loose video is the media
// editor's (`MediaEditor::loose_video`).
struct MediaSyncState {
  static constexpr const char* ecs_type_name = "tessarine::engine::MediaSyncState";
  MediaSync value;
};
void sync_posters(ecs::World& world);
void sync_media(ecs::World& world);
// Places 2 and 3 of the engine chain: posters, then media sources.
ecs::SystemConfigs media_systems();

// Every video source layer shows the table's poster of its video, or none.
void bind_posters(std::vector<deck_model::Layer>& layers, const PosterTable& posters);
// Every video source layer, groups included, gets `muted`.
void set_video_muted(std::vector<deck_model::Layer>& layers, bool muted);
// Whether a visible picture layer, not inside a hidden group, shows one of
// the assets.
bool shows_asset(const std::vector<deck_model::Layer>& layers,
                 const std::set<deck_model::AssetId>& assets);

}  // namespace tessarine::engine
