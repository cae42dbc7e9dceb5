// The encoder thread of a movie recording.
#include <pthread.h>

#include <algorithm>
#include <list>
#include <system_error>

#include "deck_runtime/platform.hpp"
#include "deck_sources/audio.hpp"
#include "tessarine/export/movie.hpp"
#include "tessarine/export/timing.hpp"

namespace tessarine::export_::movie {

// The old channel is closed first, or its receiver would wait for frames that cannot come. The
// self-check matters because closing drops the queue that would then be moved.
FrameSender& FrameSender::operator=(FrameSender&& other) noexcept {
  if (this != &other) {
    close();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

// Does not block, so the app's frame is not held up by a slow encoder. The take is moved from only
// on `Sent`; on `Full` or `Closed` it is still the caller's, and `send_ready` relies on this to
// put it back.
SendResult FrameSender::try_send(Take& take) {
  if (!queue_) return SendResult::Closed;
  {
    std::lock_guard lock(queue_->mutex);
    if (!queue_->receiver) return SendResult::Closed;
    if (queue_->takes.size() >= queue_->capacity) return SendResult::Full;
    queue_->takes.push_back(std::move(take));
  }
  queue_->changed.notify_one();
  return SendResult::Sent;
}

// The flag changes under the lock so that a receiver between its check and its wait cannot miss
// the wake-up. Queued takes stay for the receiver, and a second call does nothing.
void FrameSender::close() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->sender = false;
  }
  queue_->changed.notify_all();
  queue_.reset();
}

// Clearing the queue frees the waiting pictures at once, even while the sender still holds the
// channel; its next `try_send` returns `Closed`.
FrameReceiver::~FrameReceiver() {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  queue_->receiver = false;
  queue_->takes.clear();
}

// Blocks until there is a take or the sender has closed. An empty result means closed and drained,
// so frames queued before the close are still delivered.
std::optional<Take> FrameReceiver::recv() {
  std::unique_lock lock(queue_->mutex);
  queue_->changed.wait(lock, [&] { return !queue_->takes.empty() || !queue_->sender; });
  if (queue_->takes.empty()) return std::nullopt;
  Take take = std::move(queue_->takes.front());
  queue_->takes.pop_front();
  return take;
}

std::pair<FrameSender, FrameReceiver> frame_channel(std::size_t capacity) {
  auto queue = std::make_shared<detail::FrameQueue>();
  // A capacity of 0 would make each send report `Full`, and no frame would ever pass.
  queue->capacity = std::max<std::size_t>(capacity, 1);
  return {FrameSender(queue), FrameReceiver(queue)};
}

namespace {

struct Clip {
  std::uint64_t id = 0;
  deck_sources::audio::ClipReader reader;
  std::string label;
};

std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " \u00D7 " + std::to_string(height);
}

}  // namespace

void encode(Encoder e) {
  std::list<Clip> clips;  // in the order they started; readers cannot be reassigned
  std::vector<float> buffer;
  std::optional<std::string> error;
  while (auto take = e.frames.recv()) {
    if (e.progress->cancelled()) break;
    const std::uint64_t t = e.writer.frames();
    // The row length in bytes comes from the picture itself: 1920 × 1080 in RGBA is 8294400 bytes,
    // and divided by 1080 rows gives 7680.
    const std::size_t stride = e.height == 0 ? 0 : take->pixels.size() / e.height;
    if (auto appended = e.writer.append(take->pixels, stride); !appended) {
      error = std::move(appended.error());
      break;
    }
    // Starts and stops apply before the frame's sound is mixed, so a clip
    // started and stopped in one frame adds nothing.
    for (auto& event : take->sounds) {
      if (const auto* stop = std::get_if<SoundEvent::Stop>(&event.value)) {
        clips.remove_if([&](const Clip& c) { return c.id == stop->id; });
      } else if (const auto* start = std::get_if<SoundEvent::Start>(&event.value)) {
        clips.emplace_back(start->id, start->clip.reader(), start->clip.label());
      }
    }
    if (e.has_sound) {
      // `t` was read before the append, so it is this frame's index. The buffer takes two floats
      // per sample step: a range from 1600 to 3200 gives 3200 floats. It starts as silence and is
      // appended even with no clip playing, which keeps the sound as long as the picture.
      const auto [from, to] = deck_movie::audio_range(t, e.fps);
      buffer.assign(2 * (to - from), 0.0F);
      for (auto it = clips.begin(); it != clips.end();) {
        // A clip that fails is dropped and the export goes on without it, whereas a failing writer
        // ends the loop.
        if (auto mixed = it->reader.mix(buffer); !mixed) {
          deck_runtime::platform::log_line("DECK_MOVIE the sound of " + it->label + " stops at frame " +
                                           std::to_string(t) + ": " + mixed.error().display());
          it = clips.erase(it);
        } else {
          ++it;
        }
      }
      if (auto appended = e.writer.append_audio(buffer); !appended) {
        error = std::move(appended.error());
        break;
      }
    }
    e.progress->set_done(e.writer.frames());
  }

  // A writer that is not finished is dropped first, which removes its part
  // file before anyone learns the outcome.
  const auto drop = [&] { [[maybe_unused]] deck_movie::MovieWriter dropped = std::move(e.writer); };
  // An error outranks a cancellation, and a cancellation that came after the last frame still
  // discards the movie.
  Outcome outcome = Outcome::cancelled();
  if (error) {
    drop();
    outcome = Outcome::failure(std::move(*error));
  } else if (e.progress->cancelled()) {
    drop();
    outcome = Outcome::cancelled();
  } else if (e.writer.frames() == 0) {
    drop();
    outcome = Outcome::failure("no frame was recorded");
  } else {
    const std::uint64_t frames = e.writer.frames();
    if (auto finished = std::move(e.writer).finish(); !finished) {
      outcome = Outcome::failure(std::move(finished.error()));
    } else {
      const double seconds = static_cast<double>(frames) / std::max<std::uint32_t>(e.fps, 1);
      outcome = Outcome::success("Exported a " + timing::clock(seconds) + " movie (" + std::to_string(frames) +
                                 " frames, " + size_text(e.width, e.height) + ", " + std::to_string(e.fps) +
                                 " fps) to " + e.destination.string());
    }
  }
  // If `end` has already stored a failure, this outcome is ignored.
  e.outcome->store_first(std::move(outcome));
}

std::expected<std::thread, std::string> spawn_encoder(Encoder encoder) {
  try {
    std::thread thread([e = std::move(encoder)]() mutable {
      // Raised once the writer, the channel and the clips are gone too.
      const auto finished = e.finished;
      encode(std::move(e));
      finished->store(true);
    });
    // The name has 15 characters, the most Linux allows for a thread.
    pthread_setname_np(thread.native_handle(), "tessarine-movie");
    return thread;
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace tessarine::export_::movie
