/*
 * Finds out how long the deck's once-playing videos are while the movie export sheet is open. read
 * gathers finished measurements, then, if the deck or its media changed, starts one for each video
 * whose current version has no result yet. The measuring runs on tasks or threads that post to a
 * mutex-guarded Inbox, and collect moves those entries into known. pending marks the paths in
 * between, so a video isn't measured twice at once.
 */
#include "tessarine/export/lengths.hpp"

#include <thread>

#include "deck_runtime/live_sources.hpp"
#include "deck_sources/media.hpp"
#include "deck_sources/software.hpp"
#include "tessarine/document/storage.hpp"
#include "tessarine/engine/media.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::export_::lengths {

namespace session = tsr_document_session::document;

namespace {

std::optional<double> measure(const deck_sources::software::Input& input) {
  return deck_sources::software::duration(input);
}

// The arguments are taken by value because the coroutine can outlive the call that made it. A
// video that can't be located is still posted, with no length, so its path leaves pending.
ecs::Async<bool> measure_stored(deck_runtime::live_sources::MediaRequest request, std::string path,
                                std::string version, std::shared_ptr<Inbox> inbox) {
  auto located = co_await request.locate();
  std::optional<double> seconds;
  if (located) seconds = measure(deck_sources::software::Input::location(std::move(*located)));
  inbox->post({std::move(path), std::move(version), seconds});
  co_return true;
}

}  // namespace

void Inbox::post(Measured entry) {
  std::lock_guard lock(mutex);
  entries.push_back(std::move(entry));
}

std::vector<Measured> Inbox::take() {
  std::lock_guard lock(mutex);
  return std::exchange(entries, {});
}

// Nothing is returned both for a video not measured yet and for one whose measuring gave no
// length.
std::optional<double> VideoLengths::seconds(const std::string& path) const {
  const auto it = known.find(path);
  return it == known.end() ? std::nullopt : it->second.second;
}

bool VideoLengths::collect() {
  auto entries = inbox->take();
  for (auto& [path, version, seconds] : entries) {
    pending.erase(path);
    known[path] = {std::move(version), seconds};
  }
  // Moving the strings out doesn't change the number of entries, so this still tells whether
  // something arrived.
  return !entries.empty();
}

void read(ecs::World& world, ecs::Local<ReadState> state) {
  std::erase_if(state->stored, [](ecs::Task<bool>& task) { return !task.poll().pending(); });
  auto* held = world.get_resource<VideoLengths>();
  if (held == nullptr) return;
  bool arrived = false;
  {
    // Only looks under the lock and releases it before collect, which locks the same mutex again
    // through take.
    std::lock_guard lock(held->inbox->mutex);
    arrived = !held->inbox->entries.empty();
  }
  if (arrived)
    if (auto live = world.resource_mut<VideoLengths>()) live->get().collect();
  held = world.get_resource<VideoLengths>();
  // Results are collected even when nothing else happens.
  if (!held->pending.empty()) world.write_message(ecs::RequestRedraw{});

  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto* exporting = world.get_resource<Export>();
  const auto entity = session::active_document_entity(world);
  if (!chrome || !chrome->export_sheet || !exporting || exporting->options.format != plan::Format::Movie ||
      !entity) {
    // Forgetting the key makes the next opening of the sheet scan the deck again.
    state->seen.reset();
    return;
  }
  const auto* doc = world.get<session::EditorDocument>(*entity);
  const auto* studio = world.get<state::Studio>(*entity);
  if (!doc || !studio) return;
  const auto& media = studio->media;
  const ReadState::Key key{(*studio)->id.value, doc->editor.revision(), (*studio)->props.revision(),
                           media.revision, media.changes, chrome->export_sheet};
  if (state->seen == key) return;
  state->seen = key;

  bool started = false;
  auto lengths = world.resource_mut<VideoLengths>();
  if (!lengths) return;
  VideoLengths& v = lengths->get();
  for (const auto& slide : (*studio)->deck.slides) {
    for (const auto& [element, path] : tsr_deck::media::once_videos((*studio)->props, slide.elements)) {
      (void)element;
      if (v.pending.contains(path)) continue;
      const bool owned = media.owns(path);
      std::optional<std::string> version;
      const std::string location = engine::video_location(path);
      if (owned) {
        version = media.poster_version(path, (*studio)->id);
      } else if (auto revision = deck_sources::software::Input::path_of(location).revision()) {
        version = std::move(*revision);
      }
      // Without a version a result could not be matched to the file later, so the video is left
      // unmeasured.
      if (!version) continue;
      // A stored result counts even when it has no length, so a video that gave none isn't tried
      // again until its version changes.
      if (const auto it = v.known.find(path); it != v.known.end() && it->second.first == *version) continue;
      if (owned) {
        auto request = media.video(path, (*studio)->id);
        if (!request) continue;
        v.pending.insert(path);
        state->stored.push_back(
            ecs::io_task_pool().spawn(measure_stored(std::move(*request), path, *version, v.inbox)));
      } else {
        v.pending.insert(path);
        // The thread is detached, so it owns copies of what it uses and shares the inbox, which
        // stays alive until it has posted.
        std::thread([inbox = v.inbox, path, version = *version, location] {
          inbox->post({path, version, measure(deck_sources::software::Input::path_of(location))});
        }).detach();
      }
      started = true;
    }
  }
  if (started) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::export_::lengths
