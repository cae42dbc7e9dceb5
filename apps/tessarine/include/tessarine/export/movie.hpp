// Recording a movie: the frames the capture reads back from the GPU travel
// with the sound events that belong to them through a bounded channel to the
// encoder thread "tessarine-movie", which writes them through the movie
// writer, mixes the sound of the playing clips into each frame's samples,
// keeps the export progress and stores one outcome when the channel closes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "deck_movie/movie.hpp"
#include "deck_sources/media.hpp"
#include "tessarine/export/job.hpp"
#include "tsr_export_render/progress.hpp"

namespace tessarine::export_::movie {

struct SoundEvent {
  struct Start {
    deck_sources::audio::AudioClip clip;
    std::uint64_t id = 0;
  };
  struct Stop {
    std::uint64_t id = 0;
  };
  std::variant<Start, Stop> value;
};

// One movie frame: RGBA rows of equal length (the stride is the byte length
// divided by the height) and the sound events of that frame.
struct Take {
  std::vector<std::uint8_t> pixels;
  std::vector<SoundEvent> sounds;
};

namespace detail {
struct FrameQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Take> takes;
  std::size_t capacity = 0;
  bool sender = true;
  bool receiver = true;
};
}  // namespace detail

enum class SendResult : std::uint8_t { Sent, Full, Closed };

// The capture's end of the channel; dropping it closes the channel.
class FrameSender {
 public:
  explicit FrameSender(std::shared_ptr<detail::FrameQueue> queue) : queue_(std::move(queue)) {}
  FrameSender(FrameSender&&) noexcept = default;
  FrameSender& operator=(FrameSender&& other) noexcept;
  FrameSender(const FrameSender&) = delete;
  FrameSender& operator=(const FrameSender&) = delete;
  ~FrameSender() { close(); }

  // Never waits: a take refused as Full or Closed is left as it was.
  SendResult try_send(Take& take);

 private:
  void close();
  std::shared_ptr<detail::FrameQueue> queue_;
};

// The encoder's end; dropping it makes further sends report Closed.
class FrameReceiver {
 public:
  explicit FrameReceiver(std::shared_ptr<detail::FrameQueue> queue) : queue_(std::move(queue)) {}
  FrameReceiver(FrameReceiver&&) noexcept = default;
  FrameReceiver& operator=(FrameReceiver&&) noexcept = delete;
  FrameReceiver(const FrameReceiver&) = delete;
  ~FrameReceiver();

  // Waits for the next take; none once the sender is gone and all is read.
  std::optional<Take> recv();

 private:
  std::shared_ptr<detail::FrameQueue> queue_;
};

std::pair<FrameSender, FrameReceiver> frame_channel(std::size_t capacity);

// What the encoder thread is handed at its start.
struct Encoder {
  deck_movie::MovieWriter writer;
  FrameReceiver frames;
  std::uint32_t width = 0, height = 0, fps = 0;
  bool has_sound = false;
  std::filesystem::path destination;
  std::shared_ptr<tsr_export_render::Progress> progress;
  std::shared_ptr<ResultSlot> outcome;
};

// The thread's body: runs until the channel closes or the export is
// cancelled, then stores its outcome unless one is already there.
void encode(Encoder encoder);

// Starts `encode` on the thread "tessarine-movie"; the error is the system's.
std::expected<std::thread, std::string> spawn_encoder(Encoder encoder);

}  // namespace tessarine::export_::movie
