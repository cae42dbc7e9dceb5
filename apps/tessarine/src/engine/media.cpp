/*
 * Keeps the engine's view of videos, models and poster images in step with the active document and
 * with files on disk. Each frame `sync_posters` first stores finished posters whose version still
 * matches, then `sync_media` refreshes paths, revisions and the resolver for media held in the
 * document, and drops posters of changed files. Both work behind change detection and mark the
 * studio or the assets as changed only when something really did. The layer helpers at the end
 * walk nested layers to attach posters, mute videos or look for images.
 */
#include "tessarine/engine/media.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <variant>

#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_sources/media.hpp"
#include "deck_sources/poster.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/media_editor.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::engine {

namespace {

using deck_model::AssetId;
using deck_runtime::live_sources::MediaRequest;
using deck_runtime::live_sources::MediaResolver;

std::optional<std::string> file_revision(const std::string& location) {
  auto revision = deck_sources::software::Input::path_of(location).revision();
  if (!revision) return std::nullopt;
  return std::move(*revision);
}

// Stands in the revision table for a file whose revision cannot be read, so a file that disappears
// or comes back shows up as a difference between two passes.
constexpr std::string_view kMissing = "missing";

}  // namespace

// Absolute paths, drive paths and anything containing "://" pass through unchanged. Other sources
// are taken relative to the asset root after leading "./" parts are removed: "././clips/a.mp4"
// becomes the root followed by "/clips/a.mp4".
std::string video_location(std::string_view source) {
  const bool absolute = source.starts_with('/');
  const bool drive = source.size() >= 2 && source[1] == ':';
  if (absolute || drive || source.find("://") != std::string_view::npos) return std::string(source);
  while (source.starts_with("./")) source.remove_prefix(2);
  return platform::native::asset_root() + "/" + std::string(source);
}

// Two equal keys mean that neither the document nor its media store has changed, which lets
// `sync_media` keep the resolver it has.
MediaKey media_key(const state::Studio& studio) {
  return MediaKey{studio->derived_revision, studio->props.revision(), studio->id.value,
                  studio.media.revision, studio.media.changes};
}

// The full pass runs when the key or the loose video changed, or when a second has gone by. The
// timed pass is needed because external files can change on disk without touching any counter in
// the key.
MediaOutcome sync_media(Engine& engine, state::Studio& studio,
                        deck_runtime::slides::SourceAssets& assets, double now,
                        const std::optional<std::string>& loose_video, MediaSync& state) {
  MediaOutcome outcome;
  const MediaKey key = media_key(studio);
  if (state.last_key == key && state.last_loose_video == loose_video && now < state.next_check)
    return outcome;
  outcome.ran = true;
  state.last_loose_video = loose_video;
  state.next_check = now + 1.0;
  // Must be worked out before `last_key` is overwritten on the next line, or it would always be
  // false.
  const bool key_changed = state.last_key != key;
  state.last_key = key;

  const auto& slides = studio->deck.slides;
  const auto videos = tsr_deck::media::videos(slides, studio->props);
  const auto models = tsr_deck::media::models(slides, studio->props);
  const auto& media = studio.media;

  // External files: their locations and revisions.
  std::map<AssetId, std::string> paths;
  std::map<AssetId, std::string> revisions;
  const auto external = [&](const std::string& source, AssetId asset) {
    // Media owned by the document is left to the resolver; only external sources get a path and a
    // revision.
    if (media.owns(source)) return;
    const auto location = video_location(source);
    revisions.insert_or_assign(asset, file_revision(location).value_or(std::string(kMissing)));
    paths.insert_or_assign(asset, location);
  };
  for (const auto& video : videos) external(video, tsr_deck::media::video_asset(video));
  for (const auto& model : models) external(model, tsr_deck::media::model_asset(model));
  // The loose video gets a path but no revision of its own, so by itself it never makes a poster
  // stale.
  if (loose_video) paths.insert_or_assign(tsr_deck::media::video_asset(*loose_video), *loose_video);

  // Media of the document: rebuilt only when the document changed.
  if (key_changed) {
    std::map<AssetId, MediaRequest> requests;
    const auto stored = [&](const std::string& source, AssetId asset) {
      if (auto request = media.video(source, studio->id))
        requests.insert_or_assign(asset, std::move(*request));
    };
    for (const auto& video : videos) stored(video, tsr_deck::media::video_asset(video));
    for (const auto& model : models) stored(model, tsr_deck::media::model_asset(model));
    if (requests.empty()) {
      // With no stored media the resolver is removed, so one built for an earlier state cannot go
      // on answering.
      assets.resolver.reset();
    } else {
      // The lambda shares ownership of a constant table, so the resolver stays usable after this
      // call returns and is not affected by later passes, which build a new table.
      assets.resolver = std::make_shared<const MediaResolver>(
          [table = std::make_shared<const std::map<AssetId, MediaRequest>>(std::move(requests))](
              AssetId asset) -> std::optional<MediaRequest> {
            if (const auto it = table->find(asset); it != table->end()) return it->second;
            return std::nullopt;
          });
    }
    outcome.resolver = true;
  }

  // A poster taken from another version of its file is made again.
  for (const auto& [video, poster] : studio->assets.video_posters()) {
    const auto it = revisions.find(tsr_deck::media::video_asset(video));
    // A poster is kept when its video is not external, when the file is missing, or when the
    // revisions agree. Only a readable file with another revision, say "b" against a poster made
    // from "a", loses its poster.
    if (it == revisions.end() || it->second == kMissing || it->second == poster.revision) continue;
    studio->assets.remove_video_poster(video);
    studio.media.posters_changed();
    ++engine.asset_revision;
    ++outcome.stale_posters;
  }
  // The counter the key reads moved with the removal; the key of the next
  // frame sees it as a document change, which it is.

  if (revisions != assets.revisions) {
    // Tables are replaced only when they differ, so a timed pass that finds nothing new leaves the
    // outcome unchanged.
    assets.revisions = std::move(revisions);
    outcome.revisions = true;
  }
  if (paths != assets.paths) {
    assets.paths = std::move(paths);
    outcome.paths = true;
  }
  if (videos != engine.videos) engine.videos = videos;
  return outcome;
}

// Returns how many posters were stored. A poster is matched by its id: the source string for media
// the document owns, the resolved location for an external file. Posters whose video has left the
// deck are dropped.
std::size_t sync_posters(Engine& engine, state::Studio& studio,
                         std::vector<deck_sources::CompletedPoster> posters) {
  if (posters.empty()) return 0;
  const auto videos = tsr_deck::media::videos(studio->deck.slides, studio->props);
  std::size_t stored = 0;
  for (auto& poster : posters) {
    const std::string* video = nullptr;
    for (const auto& source : videos) {
      const bool owned = studio.media.owns(source);
      if ((owned && source == poster.id) || (!owned && video_location(source) == poster.id)) {
        video = &source;
        break;
      }
    }
    if (!video) continue;
    std::optional<std::string> current;
    if (studio.media.owns(*video))
      current = studio.media.poster_version(*video, studio->id);
    else
      current = file_revision(poster.id);
    // The video may have been replaced while its poster was being made, so a poster of another
    // version, or of a file that can no longer be read, is not stored.
    if (!current || *current != poster.version) continue;
    if (studio->assets.set_video_poster(*video, poster.version, poster.png)) {
      studio.media.poster_refreshed(*video);
      ++engine.asset_revision;
      ++stored;
    }
  }
  return stored;
}

std::size_t sync_posters(Engine& engine, state::Studio& studio) {
  return sync_posters(engine, studio, deck_sources::take_completed_posters());
}

namespace {

// The active document's studio, when one document is active and alive.
std::optional<ecs::Mut<state::Studio>> active_studio(ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return std::nullopt;
  return world.get_mut<state::Studio>(*entity);
}

}  // namespace

void sync_posters(ecs::World& world) {
  auto studio = active_studio(world);
  auto* engine = world.get_resource<Engine>();
  // Posters are taken only once there is a studio and an engine to receive them; taking them
  // earlier would leave them with nowhere to go.
  if (!studio || engine == nullptr) return;
  auto posters = deck_sources::take_completed_posters();
  if (posters.empty()) return;
  // Change detection is bypassed because this runs even when nothing is accepted; the studio is
  // marked by hand if at least one poster was stored.
  if (sync_posters(*engine, studio->bypass_change_detection(), std::move(posters)) > 0)
    studio->set_changed();
}

void sync_media(ecs::World& world) {
  auto& state = world.init_resource<MediaSyncState>();
  auto studio = active_studio(world);
  auto* engine = world.get_resource<Engine>();
  auto assets = world.resource_mut<deck_runtime::slides::SourceAssets>();
  if (!studio || engine == nullptr || !assets) return;
  const auto* time = world.get_resource<ecs::Time>();
  // Without a time resource the clock stays at 0, so after the first pass only a new key or loose
  // video starts another.
  const double now = time != nullptr ? time->elapsed_secs() : 0.0;
  const auto* editor = world.get_resource<media_editor::MediaEditor>();
  const auto loose = editor != nullptr ? editor->loose_video() : std::nullopt;
  const auto outcome =
      sync_media(*engine, studio->bypass_change_detection(), assets->bypass_change_detection(), now, loose,
                 state.value);
  // The two marks are separate: new paths, revisions or a resolver concern the assets, while
  // removed posters alter the document's studio.
  if (outcome.changed()) assets->set_changed();
  if (outcome.stale_posters > 0) studio->set_changed();
}

// The order matters: posters finished in this frame are stored before `sync_media` compares
// revisions, so that comparison already includes them.
ecs::SystemConfigs media_systems() {
  return ecs::chain(ecs::system("tessarine::engine::sync_posters",
                                static_cast<void (*)(ecs::World&)>(&sync_posters)),
                    ecs::system("tessarine::engine::sync_media",
                                static_cast<void (*)(ecs::World&)>(&sync_media)));
}

// Existing bindings are overwritten as well: a video without an entry in the table has its poster
// cleared, so a removed poster does not linger in the layers.
void bind_posters(std::vector<deck_model::Layer>& layers, const PosterTable& posters) {
  for (auto& layer : layers) {
    if (auto* children = layer.kind.children()) {
      bind_posters(*children, posters);
    } else if (auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value)) {
      if (auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value)) {
        const auto it = posters.find(video->asset);
        video->poster = it == posters.end() ? std::nullopt : std::optional(it->second.asset);
      }
    }
  }
}

// Reaches videos inside nested groups too; other kinds of source are left as they are.
void set_video_muted(std::vector<deck_model::Layer>& layers, bool muted) {
  for (auto& layer : layers) {
    if (auto* children = layer.kind.children()) {
      set_video_muted(*children, muted);
    } else if (auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value)) {
      if (auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value))
        video->muted = muted;
    }
  }
}

// A hidden layer ends the search for its whole subtree, so an image inside a hidden group does not
// count. Only image layers are compared; video sources and their posters are not.
bool shows_asset(const std::vector<deck_model::Layer>& layers,
                 const std::set<deck_model::AssetId>& assets) {
  for (const auto& layer : layers) {
    if (!layer.visible) continue;
    if (const auto* image = std::get_if<deck_model::LayerKind::Image>(&layer.kind.value)) {
      if (assets.contains(image->asset)) return true;
    } else if (const auto* children = layer.kind.children()) {
      if (shows_asset(*children, assets)) return true;
    }
  }
  return false;
}

}  // namespace tessarine::engine
