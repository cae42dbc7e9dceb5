/*
 * Decodes video on the CPU and turns it into GPU textures, in step with the clock or on request. A
 * Session hands out upright RGBA pictures with their times in seconds. The `decode` thread draws
 * them through a RangePump, pass after pass, and either paces them into a single picture slot or
 * pushes them into the stepper. The owner of SoftwareVideo empties that slot in `poll`, which
 * uploads the picture. Both threads meet in Shared, where each mutex guards one optional value and
 * the atomics carry counters and flags.
 */
#include "deck_sources/software.hpp"

#include <cmath>
#include <limits>
#include <mutex>

#include "ffmpeg.hpp"
#include "range_pump.hpp"
#include "util.hpp"

namespace deck_sources::software {

using detail::Clock;

struct Session::Impl {
  ffmpeg::StreamDecoder decoder;
  ffmpeg::RgbaConverter converter;
  // Clockwise degrees applied to each converted picture. `width` and `height` account for it too,
  // so they match the pictures that `next` returns.
  int rotation = 0;
};

Session::Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here, after Impl is defined, because deleting through
// unique_ptr needs the complete type.
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

// The codec check comes before the decoder is opened, so that with Accept::Listed a codec other
// than H.264 or VP9 is reported as unsupported and not as a failure.
SourceResult<Session> Session::open(const Input& input, int decoder_threads, Accept accept) {
  auto demuxer = ffmpeg::Demuxer::open(input, accept);
  if (!demuxer) return std::unexpected(demuxer.error());
  const int stream = demuxer->first_stream(AVMEDIA_TYPE_VIDEO);
  if (stream < 0) return std::unexpected(SourceError::failed("no video track"));
  const AVCodecID id = demuxer->ctx()->streams[stream]->codecpar->codec_id;
  if (accept == Accept::Listed && id != AV_CODEC_ID_H264 && id != AV_CODEC_ID_VP9)
    return std::unexpected(
        SourceError::unsupported("video codec " + std::string(avcodec_get_name(id)) + "; use H.264 or VP9"));
  auto codec = ffmpeg::open_decoder(*demuxer, stream, decoder_threads);
  if (!codec) return std::unexpected(codec.error());
  auto impl = std::make_unique<Impl>();
  // The rotation has to be read before the next statement moves the demuxer into the stream
  // decoder.
  impl->rotation = demuxer->rotation();
  impl->decoder = ffmpeg::StreamDecoder(std::move(*demuxer), stream, std::move(*codec));
  return Session(std::move(impl));
}

// Returns the next picture, an empty optional at the end of the stream, or an error. The timestamp
// is in stream time base units and becomes seconds, so 45000 with a time base of 1/90000 gives
// 0.5.
SourceResult<std::optional<TimedPicture>> Session::next(const std::atomic<bool>& stop) {
  while (true) {
    auto frame = impl_->decoder.next(&stop);
    if (!frame) return std::unexpected(frame.error());
    if (!*frame) return std::optional<TimedPicture>{};
    const AVFrame& f = **frame;
    AVStream* st = impl_->decoder.stream();
    auto picture = impl_->converter.convert(f, *impl_->decoder.codec(), *st->codecpar);
    if (!picture) return std::unexpected(picture.error());
    // Falls back from the frame's own timestamp to FFmpeg's estimate and then to 0, because
    // AV_NOPTS_VALUE multiplied by the time base would be a huge negative time.
    const std::int64_t pts = f.pts != AV_NOPTS_VALUE ? f.pts
                             : f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp
                                                                         : 0;
    const double time = static_cast<double>(pts) * av_q2d(st->time_base);
    // A NaN time would make every range and pacing comparison false, so it must not leave this
    // method.
    if (!std::isfinite(time)) return std::unexpected(SourceError::failed("invalid video timestamp"));
    return TimedPicture{ffmpeg::rotate_clockwise(std::move(*picture), impl_->rotation), time};
  }
}

SourceResult<void> Session::seek(double seconds) {
  AVStream* st = impl_->decoder.stream();
  const double tb = av_q2d(st->time_base);
  // The two tests catch different cases: 0/0 gives NaN and fails the first, while 1/0 gives
  // infinity and fails only the second.
  if (!(tb > 0) || !std::isfinite(tb)) return std::unexpected(SourceError::failed("invalid video time base"));
  return impl_->decoder.seek(st->index, seconds);
}

namespace {
// Prefers the stream's own duration and falls back to the container's, which FFmpeg keeps in
// microseconds: 12'500'000 becomes 12.5. Zero, negative and non-finite values count as unknown.
std::optional<double> stream_duration(const AVFormatContext& ctx, const AVStream& st) {
  if (st.duration != AV_NOPTS_VALUE) {
    const double d = static_cast<double>(st.duration) * av_q2d(st.time_base);
    if (d > 0 && std::isfinite(d)) return d;
  }
  if (ctx.duration != AV_NOPTS_VALUE) {
    const double d = static_cast<double>(ctx.duration) / 1'000'000.0;
    if (d > 0 && std::isfinite(d)) return d;
  }
  return std::nullopt;
}
}  // namespace

std::optional<double> Session::duration() const {
  return stream_duration(*impl_->decoder.demuxer().ctx(), *impl_->decoder.stream());
}

std::optional<double> Session::frame_rate() const {
  const AVStream* st = impl_->decoder.stream();
  // The average rate wins when it is set, otherwise FFmpeg's guessed base rate is used. A rate of
  // 30000/1001 yields about 29.97.
  const AVRational r = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (r.num <= 0 || r.den <= 0) return std::nullopt;
  return av_q2d(r);
}

int Session::rotation() const { return impl_->rotation; }

// A quarter turn swaps the stored sides: a 1920x1080 stream with rotation 90 reports a width of
// 1080 and a height of 1920.
std::uint32_t Session::width() const {
  const auto* p = impl_->decoder.stream()->codecpar;
  return static_cast<std::uint32_t>(impl_->rotation % 180 == 0 ? p->width : p->height);
}

std::uint32_t Session::height() const {
  const auto* p = impl_->decoder.stream()->codecpar;
  return static_cast<std::uint32_t>(impl_->rotation % 180 == 0 ? p->height : p->width);
}

std::string Session::codec_name() const { return avcodec_get_name(impl_->decoder.stream()->codecpar->codec_id); }

// Leaves two hardware threads to the rest of the program and uses at most four: 5 gives 3, and 16
// gives 4. The early return also covers 0, which hardware_concurrency may report, and keeps the
// unsigned subtraction from wrapping.
int decoder_threads(unsigned parallelism) {
  if (parallelism < 3) return 1;
  return static_cast<int>(std::min(parallelism - 2, 4u));
}

// Reads the length from the container without opening a decoder. Any failure is reported as an
// unknown duration.
std::optional<double> duration(const Input& input) {
  auto demuxer = ffmpeg::Demuxer::open(input, Accept::Listed);
  if (!demuxer) return std::nullopt;
  const int stream = demuxer->first_stream(AVMEDIA_TYPE_VIDEO);
  if (stream < 0) return std::nullopt;
  return stream_duration(*demuxer->ctx(), *demuxer->ctx()->streams[stream]);
}

// Validates the picture before touching the GPU. While the size stays the same, `ensure` keeps the
// texture and its contents are overwritten, so `generation` is what tells one upload from the
// next.
SourceResult<SourceTexture> upload(const Picture& picture, UploadTexture& texture, const gpu::Device& device,
                                   const gpu::Queue& queue, std::uint64_t generation) {
  const std::uint32_t limit = device.limits().max_texture_dimension_2d;
  if (picture.width < 1 || picture.height < 1 || picture.width > limit || picture.height > limit)
    return std::unexpected(SourceError::failed("video dimensions " + std::to_string(picture.width) + "x" +
                                               std::to_string(picture.height) + " exceed GPU texture limits"));
  // The product is computed in size_t, because 32-bit arithmetic could wrap for large sides and
  // let a wrong buffer size pass.
  if (picture.pixels.size() != std::size_t{picture.width} * picture.height * 4)
    return std::unexpected(SourceError::failed("invalid video pixels"));
  if (auto ok = texture.ensure(device, picture.width, picture.height, gpu::TextureFormat::Rgba8UnormSrgb, 0); !ok)
    return std::unexpected(SourceError::failed(ok.error().message));
  gpu::TexelCopyTextureInfo destination;
  destination.texture = texture.texture();
  gpu::TexelCopyBufferLayout layout;
  layout.bytes_per_row = picture.width * 4;
  layout.rows_per_image = picture.height;
  if (auto ok = queue.write_texture(destination, picture.pixels, layout, {picture.width, picture.height, 1}); !ok)
    return std::unexpected(SourceError::failed(ok.error().message));
  return SourceTexture{generation, texture.texture(), texture.view(), picture.width, picture.height, false};
}

// State shared by the decoding thread and the SoftwareVideo. `picture` holds just the newest paced
// frame, so one that was not polled in time is replaced.
struct Shared {
  mutable std::mutex error_mutex;
  std::optional<SourceError> error;
  mutable std::mutex picture_mutex;
  std::optional<TimedPicture> picture;
  std::atomic<std::uint64_t> produced{0};
  mutable std::mutex clock_mutex;
  // The moment the first frame of a paced pass was shown, paired with the media time it stands
  // for.
  std::optional<std::pair<Clock::time_point, double>> clock;
  std::atomic<std::uint64_t> decode_nanos{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  stepped::Stepper<TimedPicture> stepper{2};

  // Only records the error and does not stop the thread: `decode` returns right after calling it,
  // and `poll` sets `stop` itself.
  void fail(SourceError e) {
    std::lock_guard lock(error_mutex);
    error = std::move(e);
  }
};

namespace {

struct ThreadArgs {
  Session session;
  // Kept so that the thread can open the file again when seeking back fails.
  Input input;
  deck_model::VideoRange range;
  bool ranged;
  bool once;
  int threads;
  std::shared_ptr<Shared> shared;
};

// Runs passes until it is stopped, fails, or ends a stepped video that plays once. Whether a pass
// is stepped is decided at its start, so a change to stepping abandons the paced pass and begins a
// new one.
void decode(ThreadArgs args) {
  Shared& sh = *args.shared;
  auto& stepper = sh.stepper;
  const auto stopped = [&] { return sh.stop.load(std::memory_order_relaxed); };
  // Stands in for the display time of the last frame when no duration is known. Rates that give no
  // usable value count as 30 frames per second.
  const double frame_duration = [&] {
    const auto rate = args.session.frame_rate();
    if (rate && *rate > 0) {
      const double d = 1.0 / *rate;
      if (std::isnormal(d) && d > 0) return d;
    }
    return 1.0 / 30.0;
  }();
  detail::RangePump pump(args.range.start, args.range.end, args.ranged);
  // Grows by the length of each finished stepped pass, so times keep rising across loops: after a
  // 4 s pass, a frame at 0.5 is pushed as 4.5.
  double pass_offset = 0.0;
  constexpr auto kSlice = std::chrono::milliseconds(10);
  while (true) {
    const bool stepping = stepper.active();
    std::uint64_t count = 0;
    double base = 0.0;
    double last_relative = 0.0;
    std::optional<Clock::time_point> anchor;
    bool switched = false;
    while (true) {
      auto frame = pump.next(args.session, sh.stop, count == 0, &sh.decode_nanos);
      if (!frame) return sh.fail(frame.error());
      if (!*frame) break;
      // A ranged pass counts from the range start even if its first frame lies slightly before it.
      // With a start of 2.0, a first frame at 1.98 is due at 0 and one at 2.02 is due after 0.02
      // s.
      if (count == 0) base = args.ranged ? args.range.start : (*frame)->time;
      const double relative = count == 0 ? 0.0 : std::max((*frame)->time - base, 0.0);
      last_relative = relative;
      if (stepping) {
        sh.produced.fetch_add(1, std::memory_order_relaxed);
        if (!stepper.push(std::move(**frame), sh.stop, pass_offset + relative)) return;
        ++count;
        continue;
      }
      if (count == 0) {
        anchor = Clock::now();
        std::lock_guard lock(sh.clock_mutex);
        sh.clock.emplace(*anchor, base);
      }
      // seconds_to_duration clamps at this same value, so a larger time would be shown too early
      // instead of at its own moment.
      if (relative > 9.0e9) return sh.fail(SourceError::failed("video timestamp overflow"));
      detail::sleep_until(*anchor + seconds_to_duration(relative), kSlice,
                          [&] { return stopped() || stepper.active(); });
      if (stopped()) return;
      if (stepper.active()) {
        // The frame in hand is dropped, since the stepper is served by a fresh pass from the
        // start.
        switched = true;
        break;
      }
      {
        std::lock_guard lock(sh.picture_mutex);
        sh.picture = std::move(**frame);
      }
      sh.produced.fetch_add(1, std::memory_order_relaxed);
      ++count;
    }
    // Tested before the frame count, so that stopping early is not reported as a video without
    // frames.
    if (stopped()) return;
    if (!switched) {
      if (count == 0) return sh.fail(SourceError::failed("video decoded no frames"));
      double length = 0.0;
      if (args.ranged) {
        length = args.range.end ? *args.range.end - args.range.start : last_relative + frame_duration;
      } else {
        const auto d = args.session.duration();
        // The pass never ends before its last frame. With the last frame at 4.96 and a stated
        // duration of 4.9 the length is 4.961; without a duration, at 25 frames per second, it is
        // 5.0.
        length = std::max(d ? *d : last_relative + frame_duration, last_relative + 0.001);
      }
      if (stepping) {
        stepper.length().set(length);
        if (args.once) return stepper.end();
        pass_offset += length;
      } else {
        if (length > 9.0e9) return sh.fail(SourceError::failed("video duration overflow"));
        // Holds the last frame until the pass is over, before looping or reporting the end.
        detail::sleep_until(*anchor + seconds_to_duration(length), kSlice,
                            [&] { return stopped() || stepper.active(); });
        if (stopped()) return;
        // A video that plays once keeps its thread after the end, waiting for a later step to
        // start another pass.
        if (args.once && !stepper.active()) {
          sh.ended.store(true, std::memory_order_release);
          if (!stepper.wait_active(sh.stop)) return;
        }
      }
    }
    // The next pass starts over at the range start.
    pump.reset();
    // If seeking fails, a newly opened session starts over, and the pump sets aside the frames
    // before the range start.
    if (auto sought = args.session.seek(args.ranged ? args.range.start : 0.0); !sought) {
      auto reopened = Session::open(args.input, args.threads);
      if (!reopened) return sh.fail(reopened.error());
      args.session = std::move(*reopened);
    }
    if (stopped()) return;
  }
}

}  // namespace

SoftwareVideo::SoftwareVideo(std::shared_ptr<Shared> shared, std::optional<double> duration, std::string path)
    : duration_(duration), path_(std::move(path)), shared_(std::move(shared)) {}

SourceResult<std::unique_ptr<SoftwareVideo>> SoftwareVideo::open_with_range(const Input& input,
                                                                            deck_model::VideoPlayback playback,
                                                                            deck_model::VideoRange range) {
  const int threads = decoder_threads(std::thread::hardware_concurrency());
  auto session = Session::open(input, threads);
  if (!session) return std::unexpected(session.error());
  const auto duration = session->duration();
  const bool ranged = !range.is_full();
  if (ranged) range = range.resolved(duration);
  // Positions the session before the thread takes it over. If the seek fails, the file is reopened
  // and decoded from its beginning up to the range start.
  if (range.start > 0) {
    if (auto sought = session->seek(range.start); !sought) {
      session = Session::open(input, threads);
      if (!session) return std::unexpected(session.error());
    }
  }
  auto shared = std::make_shared<Shared>();
  auto video = std::make_unique<SoftwareVideo>(shared, duration, input.path());
  ThreadArgs args{std::move(*session), input, range, ranged, playback == deck_model::VideoPlayback::Once, threads,
                  shared};
  const std::string failure =
      detail::start_thread(video->thread_, "deck-video-software", [args = std::move(args)]() mutable { decode(std::move(args)); });
  if (!failure.empty()) return std::unexpected(SourceError::failed(failure));
  return video;
}

// `stop` is set before the wake, so that a thread woken inside the stepper finds it set. The join
// keeps the thread from outliving this object.
SoftwareVideo::~SoftwareVideo() {
  shared_->stop.store(true);
  shared_->stepper.wake();
  if (thread_.joinable()) thread_.join();
}

stepped::Length SoftwareVideo::length() const { return shared_->stepper.length(); }

std::string SoftwareVideo::label() const { return "video " + path_ + " (libavcodec CPU decode)"; }

std::optional<SourceTexture> SoftwareVideo::poll(const gpu::Device& device, const gpu::Queue& queue) {
  std::optional<TimedPicture> picture;
  {
    // Swapping the picture out keeps the lock short, so the decoder is not held up by the upload.
    std::lock_guard lock(shared_->picture_mutex);
    picture.swap(shared_->picture);
  }
  if (!picture) return std::nullopt;
  const auto t0 = Clock::now();
  auto texture = upload(picture->picture, upload_, device, queue, import_stats_.imported + 1);
  if (!texture) {
    shared_->fail(texture.error());
    shared_->stop.store(true);
    return std::nullopt;
  }
  import_stats_.imported += 1;
  import_stats_.import_time += std::chrono::duration_cast<Duration>(Clock::now() - t0);
  import_stats_.last_latency = Duration{0};
  return std::move(*texture);
}

SourceStats SoftwareVideo::stats() const {
  SourceStats s = import_stats_;
  // Clamps the unsigned nanosecond counter to what the signed duration type can hold, so that it
  // cannot turn negative.
  s.produce_time = Duration(static_cast<Duration::rep>(
      std::min<std::uint64_t>(shared_->decode_nanos.load(std::memory_order_relaxed),
                              static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max()))));
  s.produced = shared_->produced.load(std::memory_order_relaxed);
  s.zero_copy = false;
  return s;
}

// A picture still waiting to be polled means not finished, so the last frame is not lost. After
// that the stepper decides while it is active, and the `ended` flag otherwise.
bool SoftwareVideo::finished() const {
  {
    std::lock_guard lock(shared_->picture_mutex);
    if (shared_->picture) return false;
  }
  if (shared_->stepper.active()) return shared_->stepper.finished();
  return shared_->ended.load(std::memory_order_acquire);
}

bool SoftwareVideo::step_to(double media_time) {
  auto result = shared_->stepper.step_to(media_time);
  {
    std::lock_guard lock(shared_->picture_mutex);
    // The first step clears what paced playback left behind: the waiting picture, the end flag and
    // the clock. The clock lock is taken inside the picture lock, so code that needs both must
    // keep this order.
    if (result.started) {
      shared_->picture.reset();
      shared_->ended.store(false, std::memory_order_release);
      std::lock_guard clock(shared_->clock_mutex);
      shared_->clock.reset();
    }
    if (result.frame) shared_->picture = std::move(result.frame->second);
  }
  step_pending_ = !result.ready;
  return true;
}

// Adds the time since the anchor to its media time: a base of 2.0 set 1.5 s ago gives 3.5. There
// is no position before the first paced frame or once stepping has cleared the clock.
std::optional<double> SoftwareVideo::position() const {
  std::lock_guard lock(shared_->clock_mutex);
  if (!shared_->clock) return std::nullopt;
  return shared_->clock->second + std::chrono::duration<double>(Clock::now() - shared_->clock->first).count();
}

std::optional<SourceError> SoftwareVideo::error() const {
  std::lock_guard lock(shared_->error_mutex);
  return shared_->error;
}

}  // namespace deck_sources::software
