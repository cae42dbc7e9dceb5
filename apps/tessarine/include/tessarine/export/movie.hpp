// Recording a movie: the frames the capture reads back from the GPU travel
// with the sound events that belong to them through a bounded channel to the
// encoder thread "tessarine-movie", which writes them through the movie
// writer, mixes the sound of the playing clips into each frame's samples,
// keeps the export progress and stores one outcome when the channel closes.
#pragma once

#include <chrono>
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

#include <atomic>
#include <map>
#include <set>

#include "deck_movie/movie.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_sources/media.hpp"
#include "ecs/ecs.hpp"
#include "ecs/event_loop.hpp"
#include "ecs/time.hpp"
#include "gpu/gpu.hpp"
#include "render3d/assets.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/export/timing.hpp"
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
  // Set by the thread of `spawn_encoder` once `encode` has returned.
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

// The thread's body: runs until the channel closes or the export is
// cancelled, then stores its outcome unless one is already there.
void encode(Encoder encoder);

// Starts `encode` on the thread "tessarine-movie"; the error is the system's.
std::expected<std::thread, std::string> spawn_encoder(Encoder encoder);

// How many counted frames may be in flight (read back or not, unsent)
// before the clock stops stepping; also the channel's capacity.
inline constexpr std::size_t kInFlight = 4;

// A movie being recorded; it exists only while one is.
struct MovieCapture {
  static constexpr const char* ecs_type_name = "tessarine::export::movie::MovieCapture";

  enum class Phase : std::uint8_t { Waiting = 0, Recording = 1, Ended = 2 };
  using Clock = std::chrono::steady_clock;

  std::optional<FrameSender> sender;
  std::optional<std::thread> encoder;  // detached when the capture ends
  std::shared_ptr<std::atomic<bool>> encoder_finished = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<tsr_export_render::Progress> progress = std::make_shared<tsr_export_render::Progress>();
  std::shared_ptr<ResultSlot> outcome = std::make_shared<ResultSlot>();
  render3d::Handle<render3d::Image> target{};
  std::uint32_t width = 0, height = 0, fps = 30;
  float slide_seconds = 5.0F, build_seconds = 2.0F;
  std::uint64_t estimate = 0;
  timing::Driver driver;
  Phase phase = Phase::Waiting;
  std::optional<std::uint32_t> awaiting;  // app frame whose read-back is not judged yet
  std::uint32_t waited = 0;                // app frames spent on the current movie frame
  bool owed = false;                       // a counted frame's clock step is owed
  bool step = false;                       // the clock was just stepped
  bool videos_ignored = false;
  std::uint64_t counted = 0;
  std::uint64_t sent = 0;
  // Counted frames whose pixels have not come back: app frame to (movie
  // frame, app frame when counted).
  std::map<std::uint32_t, std::pair<std::uint64_t, std::uint32_t>> expected;
  std::map<std::uint32_t, std::vector<std::uint8_t>> early;  // came back before being counted
  std::map<std::uint64_t, std::vector<std::uint8_t>> ready;  // waiting to be sent, by index
  std::map<std::uint64_t, std::vector<SoundEvent>> sounds;
  deck_runtime::live_sources::SoundLog sound_log;
  std::size_t sounds_seen = 0;
  std::set<std::uint64_t> stopped;
  ecs::TimeUpdateStrategy saved_time{};
  std::optional<ecs::EventLoopSettings> saved_loop;
  std::optional<gpu::PresentMode> saved_present_mode;
  Clock::time_point started{};
  Clock::time_point last_counted{};

  MovieCapture() = default;
  MovieCapture(MovieCapture&&) noexcept = default;
  MovieCapture& operator=(MovieCapture&&) noexcept = default;
  ~MovieCapture();

  // Counts the awaited app frame `frame` as the next movie frame, with the
  // sounds that started or stopped since the last one.
  void count(std::uint32_t frame, std::uint32_t now_frame, Clock::time_point now);
  // Files pixels read back for app frame `frame`.
  void arrived(std::uint32_t frame, std::vector<std::uint8_t> bytes);
  // Sends ready frames in index order without waiting; stops at a full
  // channel (keeping the frame) and drops the frame of a closed one.
  void send_ready();
  // Counted frames not yet handed to the encoder.
  std::size_t in_flight() const { return expected.size() + ready.size(); }
};

// Marks the overlay's root and its progress text; `Probe` is the app frame
// a read-back was asked for in.
struct Overlay {
  static constexpr const char* ecs_type_name = "tessarine::export::movie::Overlay";
};
struct ProgressLine {
  static constexpr const char* ecs_type_name = "tessarine::export::movie::ProgressLine";
};
struct Probe {
  static constexpr const char* ecs_type_name = "tessarine::export::movie::Probe";
  std::uint32_t frame = 0;
};

void begin(ecs::World& world);
void aim(ecs::World& world);
void drive(ecs::World& world);
void record(ecs::World& world);
void end(ecs::World& world);
void progress(ecs::World& world);

// The overlay text of the capture.
std::string progress_text(const MovieCapture& capture);

// Places the recording's systems (called by the export plugin).
void systems(ecs::App& app);

}  // namespace tessarine::export_::movie
