/*
 * Plays video files through the CPU decoder and passes their frames on through a one-frame
 * mailbox. `decode_loop` runs on its own thread, opens the file anew for each pass, and either
 * publishes frames when they are due or pushes them into the stepper. VideoFile starts that thread
 * and waits for its report of the dimensions before it exists. Its `poll` then lets the Importer
 * take the pending frame and upload it. Stepped frames go through the same mailbox, so both modes
 * share one route to the GPU.
 */
#include "deck_sources/system.hpp"

#include <sys/stat.h>

#include <cmath>
#include <future>
#include <limits>

#include "deck_sources/software.hpp"
#include "range_pump.hpp"
#include "util.hpp"

namespace deck_sources::system_frames {

using detail::Clock;

// Replaces a frame that has not been polled yet, so a slow reader sees the newest one. The time
// since `captured` is clamped at zero, because a negative value would turn into a huge number when
// cast to unsigned.
void Shared::publish(software::Picture picture, Instant captured, bool premultiplied) {
  const auto now = Clock::now();
  {
    std::lock_guard lock(pending_mutex);
    pending = Frame{now, std::move(picture), premultiplied};
  }
  produced.fetch_add(1, std::memory_order_relaxed);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - captured).count();
  produce_nanos.fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(ns, 0)), std::memory_order_relaxed);
}

// The error is stored before `stop` is set, so a thread that reacts to the stop can already read
// the reason.
void Shared::fail(std::string message) {
  {
    std::lock_guard lock(error_mutex);
    error = SourceError::failed(std::move(message));
  }
  stop.store(true);
}

void Shared::discard_pending() {
  // Declared before the lock and so destroyed after it is released, which keeps freeing the
  // picture out of the locked section.
  std::optional<Frame> dropped;
  std::lock_guard lock(pending_mutex);
  dropped.swap(pending);
}

bool Shared::drained() const {
  std::lock_guard lock(pending_mutex);
  return !pending.has_value();
}

std::optional<SourceError> Shared::error_copy() const {
  std::lock_guard lock(error_mutex);
  return error;
}

// Takes the frame out under the lock and uploads it afterwards, so a publisher is not blocked
// meanwhile. The recorded latency is the time the frame waited in the mailbox.
std::optional<SourceTexture> Importer::poll(const gpu::Device& device, const gpu::Queue& queue) {
  std::optional<Frame> frame;
  {
    std::lock_guard lock(shared_->pending_mutex);
    frame.swap(shared_->pending);
  }
  if (!frame) return std::nullopt;
  const auto start = Clock::now();
  const auto wait = std::chrono::duration_cast<Duration>(start - frame->published_at);
  auto texture = software::upload(frame->picture, current_, device, queue, generation_ + 1);
  if (!texture) {
    // This also stops the producing thread, because Shared::fail sets `stop`.
    shared_->fail("failed to upload source frame as a GPU texture");
    return std::nullopt;
  }
  // `upload` returns its texture marked as not premultiplied, so the frame's own flag has to be
  // applied here.
  texture->premultiplied = frame->premultiplied;
  generation_ += 1;
  stats_.record_import(std::chrono::duration_cast<Duration>(Clock::now() - start), wait);
  return std::move(*texture);
}

SourceStats Importer::stats() const {
  SourceStats s = stats_;
  // Limits the unsigned counter to the range of the signed duration type before the cast.
  s.produce_time = Duration(static_cast<Duration::rep>(
      std::min<std::uint64_t>(shared_->produce_nanos.load(std::memory_order_relaxed),
                              static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max()))));
  s.produced = shared_->produced.load(std::memory_order_relaxed);
  s.zero_copy = false;
  return s;
}

}  // namespace deck_sources::system_frames

namespace deck_sources::system {

using detail::Clock;
using system_frames::Shared;

namespace {

// What the thread reports after its first successful open, and what VideoFile is constructed from.
struct Ready {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<double> duration;
};

struct LoopArgs {
  std::string path;
  std::shared_ptr<Shared> shared;
  std::shared_ptr<VideoFile::PictureStepper> stepper;
  std::promise<SourceResult<Ready>> ready;
  deck_model::VideoPlayback playback;
  deck_model::VideoRange range;
  std::shared_ptr<const void> keep_alive;  // released when the thread ends
};

constexpr double kMaxOffset = 86'400.0;

// NaN, negative offsets and anything beyond 24 hours are rejected before they reach the clock or
// the stepper.
bool offset_ok(double offset) { return std::isfinite(offset) && offset >= 0 && offset <= kMaxOffset; }

// Each turn of the outer loop is one pass with a new session. `stepping` stays fixed for the pass,
// and a paced pass is left early when the stepper becomes active.
void decode_loop(LoopArgs args) {
  Shared& sh = *args.shared;
  auto& stepper = *args.stepper;
  // True until the opener has its answer. A promise accepts only one value and throws on a second,
  // so each place that sets it clears this flag.
  bool holding_ready = true;
  const auto fail = [&](const std::string& message) {
    if (holding_ready) {
      args.ready.set_value(std::unexpected(SourceError::failed(message)));
      holding_ready = false;
    }
    sh.fail(message);
  };
  const auto stopped = [&] { return sh.stop.load(std::memory_order_relaxed); };
  const auto leave = [&] { return stopped() || stepper.active(); };
  const bool once = args.playback == deck_model::VideoPlayback::Once;
  const int threads = software::decoder_threads(std::thread::hardware_concurrency());
  // Sum of the finished stepped passes, added to frame times so that they keep rising when the
  // video loops.
  double loop_offset = 0.0;
  if (stopped()) return;
  while (true) {
    const bool stepping = stepper.active();
    auto session = software::Session::open(software::Input::path_of(args.path), threads, software::Accept::Any);
    if (!session) {
      // Opening errors keep their kind (an unsupported codec is not a
      // failure of the file) until the ready report went out.
      if (holding_ready) {
        args.ready.set_value(std::unexpected(session.error()));
        holding_ready = false;
        sh.stop.store(true);
        return;
      }
      return fail(session.error().message);
    }
    const auto duration = session->duration();
    const bool full = args.range.is_full();
    std::optional<double> pass_length = duration;
    double start = 0.0;
    if (!full) {
      const auto resolved = args.range.resolved(duration);
      // For a range from 2 to 5 in a longer video, the start is 2, the pass length 3 and the end
      // computed below 5.
      pass_length = args.range.length(duration);
      start = resolved.start;
      if (start > 0) {
        if (auto sought = session->seek(start); !sought) return fail(sought.error().message);
      }
    }
    const std::uint32_t width = session->width();
    const std::uint32_t height = session->height();
    if (width < 1 || height < 1) return fail("invalid video dimensions");
    if (holding_ready) {
      args.ready.set_value(Ready{width, height, duration});
      holding_ready = false;
    }
    {
      std::lock_guard lock(sh.clock_mutex);
      // The previous pass's clock would give a wrong position while this one is still decoding its
      // first frame.
      sh.clock.reset();
    }
    std::optional<double> end;
    if (!full && pass_length) end = start + *pass_length;
    detail::RangePump pump(start, end, !full);
    std::uint64_t count = 0;
    bool normal = false;
    double stepped_length = 0.0;
    if (!stepping) {
      std::optional<Clock::time_point> anchor;
      double base = 0.0;
      bool left = false;
      while (true) {
        auto frame = pump.next(*session, sh.stop, count == 0, nullptr);
        if (!frame) return fail(frame.error().message);
        if (!*frame) break;
        // Checked again after decoding, which can take a while, so that a frame is not published
        // after a stop or a change to stepping.
        if (leave()) {
          left = true;
          break;
        }
        const double t = (*frame)->time;
        if (count == 0) {
          base = full ? t : start;
          if (!anchor) {
            anchor = Clock::now();
            std::lock_guard lock(sh.clock_mutex);
            sh.clock.emplace(*anchor, base);
          }
        }
        // With a range, the first frame may lie before the start. Its offset is set to 0, as the
        // negative value would be rejected below. Later frames count from the start: 2.5 with a
        // start of 2.0 is due after 0.5 s.
        const double offset = (count == 0 && !full) ? 0.0 : t - base;
        if (!offset_ok(offset)) return fail("invalid video presentation timestamp");
        if (!detail::sleep_until(*anchor + seconds_to_duration(offset), std::chrono::milliseconds(50), leave)) {
          left = true;
          break;
        }
        sh.publish(std::move((*frame)->picture), Clock::now(), true);
        ++count;
      }
      // Keeps the last frame up for the rest of the pass. Without a known length the pass ends
      // right after its last frame.
      if (!left && anchor && pass_length)
        left = !detail::sleep_until(*anchor + seconds_to_duration(*pass_length), std::chrono::milliseconds(10), leave);
      // A pass cut short may well have shown nothing, so only an undisturbed one without frames is
      // an error.
      if (!left && !leave() && count == 0) return fail("video decoding ended without frames or failed to complete");
    } else {
      double base = 0.0;
      double last_offset = 0.0;
      while (true) {
        auto frame = pump.next(*session, sh.stop, count == 0, nullptr);
        if (!frame) return fail(frame.error().message);
        if (!*frame) break;
        const double t = (*frame)->time;
        if (count == 0) base = full ? t : start;
        const double offset = count == 0 ? 0.0 : t - base;
        if (!offset_ok(offset)) return fail("invalid video presentation timestamp");
        if (!stepper.push(std::move((*frame)->picture), sh.stop, loop_offset + offset)) return;
        last_offset = offset;
        ++count;
      }
      if (stopped()) return;
      if (count == 0) return fail("video decoding ended without frames or failed to complete");
      normal = true;
      // The length must exceed the last frame's offset, or the next pass would not start later.
      // With a last offset of 3.0 and a stated length of 2.9, it becomes about 3.033.
      stepped_length = (pass_length && *pass_length > last_offset) ? *pass_length : last_offset + 1.0 / 30.0;
    }
    if (stopped()) return;
    if (stepping) {
      if (!normal) return;
      stepper.length().set(stepped_length);
      if (once) return stepper.end();
      loop_offset += stepped_length;
      continue;
    }
    // Looping playback, or a change to stepping, goes straight to a new pass. Otherwise the end is
    // announced and the thread waits until stepping needs it again.
    if (!once || stepper.active()) continue;
    sh.finished.store(true, std::memory_order_release);
    if (!stepper.wait_active(sh.stop)) return;
  }
}

}  // namespace

// `shared_` copies the pointer and `importer_` takes the parameter itself. Members are initialised
// in the order of their declaration, so `shared_` has to stay declared ahead of `importer_`.
VideoFile::VideoFile(std::string path, std::uint32_t width, std::uint32_t height, std::optional<double> duration,
                     std::shared_ptr<Shared> shared, std::shared_ptr<PictureStepper> stepper, std::thread thread)
    : duration_(duration),
      path_(std::move(path)),
      shared_(shared),
      importer_(std::move(shared)),
      stepper_(std::move(stepper)),
      width_(width),
      height_(height),
      thread_(std::move(thread)) {}

// Blocks until the thread reports its first open or five seconds pass. A path that cannot be
// examined is reported as not found before any thread is started.
SourceResult<std::unique_ptr<VideoFile>> VideoFile::open_with_range(const std::string& path,
                                                                    std::shared_ptr<const void> keep_alive,
                                                                    deck_model::VideoPlayback playback,
                                                                    deck_model::VideoRange range) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(SourceError::not_found(path));
  auto shared = std::make_shared<Shared>();
  auto stepper = std::make_shared<PictureStepper>(3);
  std::promise<SourceResult<Ready>> promise;
  auto report = promise.get_future();
  LoopArgs args{path, shared, stepper, std::move(promise), playback, range, std::move(keep_alive)};
  std::thread thread;
  const std::string failure =
      detail::start_thread(thread, "deck-video", [args = std::move(args)]() mutable { decode_loop(std::move(args)); });
  if (!failure.empty()) return std::unexpected(SourceError::failed(failure));
  // Each early return after the thread has started must go through this, because destroying a
  // std::thread that is still joinable ends the program.
  const auto stop_thread = [&] {
    shared->stop.store(true);
    stepper->wake();
    thread.join();
  };
  if (report.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    stop_thread();
    return std::unexpected(SourceError::failed(path + ": video open timed out"));
  }
  auto ready = report.get();
  if (!ready) {
    stop_thread();
    return std::unexpected(ready.error());
  }
  return std::make_unique<VideoFile>(path, ready->width, ready->height, ready->duration, std::move(shared),
                                     std::move(stepper), std::move(thread));
}

// The flag comes before the wake so that a thread waiting in the stepper sees it and leaves. The
// join then waits for it to finish.
VideoFile::~VideoFile() {
  shared_->stop.store(true);
  stepper_->wake();
  if (thread_.joinable()) thread_.join();
}

std::string VideoFile::label() const {
  const auto slash = path_.rfind('/');
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  return "video " + name + " " + std::to_string(width_) + "x" + std::to_string(height_) + " (FFmpeg)";
}

std::optional<SourceTexture> VideoFile::poll(const gpu::Device& device, const gpu::Queue& queue) {
  return importer_.poll(device, queue);
}

// In both modes the end counts only once the mailbox is empty, so the last frame can still be
// polled.
bool VideoFile::finished() const {
  if (stepper_->active()) return stepper_->finished() && shared_->drained();
  return shared_->finished.load(std::memory_order_acquire) && shared_->drained();
}

bool VideoFile::step_to(double media_time) {
  auto result = stepper_->step_to(media_time);
  // Clears the remains of paced playback on the first step. This has to happen before the publish
  // below, or the new frame would be discarded as well.
  if (result.started) {
    shared_->discard_pending();
    shared_->finished.store(false, std::memory_order_release);
    std::lock_guard lock(shared_->clock_mutex);
    shared_->clock.reset();
  }
  if (result.frame) shared_->publish(std::move(result.frame->second), Clock::now(), true);
  step_pending_ = !result.ready;
  return true;
}

// Media time of the anchor plus the time elapsed since then. It is empty between passes until a
// first frame is due, and after stepping has begun.
std::optional<double> VideoFile::position() const {
  std::lock_guard lock(shared_->clock_mutex);
  if (!shared_->clock) return std::nullopt;
  return shared_->clock->second + std::chrono::duration<double>(Clock::now() - shared_->clock->first).count();
}

}  // namespace deck_sources::system
