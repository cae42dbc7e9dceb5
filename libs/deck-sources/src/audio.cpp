/*
 * Decodes a video's sound and either plays it in step with the picture or mixes it for a reader
 * that counts output frames. `AudioVideo` wraps the picture source: `poll` re-anchors the shared
 * clock to the video's position, and unmuting starts a thread running `play`. That thread keeps
 * the chunk queue about a quarter second ahead of the clock while the SDL callback drains it
 * through `fill_buffer`. They share `State`, whose clock, chunks and error each have a mutex,
 * never held together here. A raised clock generation makes the thread seek again. `ClipReader`
 * needs no clock or device: `mix` walks its own `AudioSession`.
 */
#include "deck_sources/audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ffmpeg.hpp"
#include "util.hpp"

namespace deck_sources::audio {

using Steady = std::chrono::steady_clock;
namespace chrono = std::chrono;

namespace {
SourceError audio_failure(const std::string& text) { return SourceError::failed("video audio: " + text); }
}  // namespace

// Media time just after the last sample: 2048 samples in 2 channels at 48000 Hz are 1024 frames,
// so the end is start + 21.3 ms. A chunk without channels or rate has no length.
double Chunk::end() const {
  const double per_second = double(channels) * rate;
  return per_second > 0 ? start + double(samples.size()) / per_second : start;
}

// The value for output channel `c` of `n` at media time `t`, interpolated between the two nearest
// frames; none outside the chunk. At 48000 Hz, 31.25 µs after the start is x = 1.5, halfway
// between frames 1 and 2.
std::optional<float> Chunk::sample(std::uint32_t c, std::uint32_t n, double t) const {
  if (channels == 0 || rate == 0) return std::nullopt;
  const double x = (t - start) * rate;
  // Written as a negation so that a NaN time is refused too.
  if (!(x >= 0)) return std::nullopt;
  const std::size_t frames = samples.size() / channels;
  const double fl = std::floor(x);
  // Also refuses an empty chunk, so `frames - 1` below cannot wrap.
  if (fl >= double(frames)) return std::nullopt;
  const auto f = static_cast<std::size_t>(fl);
  const auto value = [&](std::size_t frame) {
    const float* p = samples.data() + frame * channels;
    // Mono and stereo sources map directly, a mono source feeding every output channel. A mono
    // output, or a source of three or more channels, gets the average of all source channels.
    if (n != 1 && channels < 3) return p[std::min<std::uint32_t>(c, channels - 1)];
    float sum = 0;
    for (std::uint32_t i = 0; i < channels; ++i) sum += p[i];
    return sum / float(channels);
  };
  const float a = value(f);
  // The last frame is paired with itself: interpolation never reads into the next chunk.
  const float b = value(std::min(f + 1, frames - 1));
  const float mixed = a + (b - a) * float(x - fl);
  return std::clamp(mixed, -1.0F, 1.0F);
}

// Extrapolates from the last anchored position with the steady clock, so the audio side gets a
// moving time between two polls. None until the first position arrives.
std::optional<double> Clock::position() const {
  if (!anchor) return std::nullopt;
  return time + chrono::duration<double>(Steady::now() - *anchor).count();
}

void State::set_error(SourceError e) {
  std::lock_guard lock(error_mutex);
  error = std::move(e);
}

// Writes one device buffer, starting at the clock's position plus the device latency, because that
// is when the first frame will be heard. Whatever has no sound stays silent: muted, stopped, no
// clock yet, past the range's end or no decoded chunk.
void fill_buffer(State& state, OutputFormat format, void* buffer, std::size_t frames, std::uint32_t channels,
                 std::uint32_t rate, double latency) {
  const std::size_t count = frames * channels;
  const auto put = [&](std::size_t i, float x) {
    switch (format) {
      case OutputFormat::F32: static_cast<float*>(buffer)[i] = x; break;
      case OutputFormat::F64: static_cast<double*>(buffer)[i] = x; break;
      case OutputFormat::I16: {
        // Full scale is 32768, so 0.5 gives 16384 and -1.0 gives -32768, while +1.0 would give
        // 32768 and is clamped to 32767 before the narrowing cast.
        const double v = std::clamp(std::trunc(double(x) * 32768.0), -32768.0, 32767.0);
        static_cast<std::int16_t*>(buffer)[i] = static_cast<std::int16_t>(v);
        break;
      }
      case OutputFormat::U16: {
        const double v = std::clamp(std::trunc(double(x) * 32768.0), -32768.0, 32767.0);
        // Unsigned samples are the signed value moved up by 32768, which puts silence at 32768,
        // not 0.
        static_cast<std::uint16_t*>(buffer)[i] = static_cast<std::uint16_t>(v + 32768.0);
        break;
      }
      case OutputFormat::I32: {
        const double v = std::clamp(std::trunc(double(x) * 2147483648.0), -2147483648.0, 2147483647.0);
        static_cast<std::int32_t*>(buffer)[i] = static_cast<std::int32_t>(v);
        break;
      }
    }
  };
  // Silence goes in first, through `put` and not a memset because zero bytes are not silence in
  // U16. Every early return below then leaves a valid buffer.
  for (std::size_t i = 0; i < count; ++i) put(i, 0.0F);
  if (state.muted.load() || state.stop.load()) return;
  std::optional<double> p;
  {
    // The clock is read once per buffer; later frames are counted from that value, so a poll in
    // between cannot bend the time within one buffer.
    std::lock_guard lock(state.clock_mutex);
    p = state.clock.position();
  }
  if (!p || channels == 0 || rate == 0) return;
  latency = std::max(latency, 0.0);
  std::lock_guard lock(state.chunks_mutex);
  for (std::size_t k = 0; k < frames; ++k) {
    const double t = *p + latency + double(k) / rate;
    // Times only grow within the buffer, so the rest is past the end as well.
    if (state.range.end && t >= *state.range.end) break;
    while (!state.chunks.empty() && t >= state.chunks.front().end()) state.chunks.pop_front();
    // The decoder has fallen behind or reached the end: this frame stays silent.
    if (state.chunks.empty()) continue;
    for (std::uint32_t c = 0; c < channels; ++c)
      put(k * channels + c, state.chunks.front().sample(c, channels, t).value_or(0.0F));
  }
}

// ---------------------------------------------------------------- session

struct AudioSession::Impl {
  ffmpeg::StreamDecoder decoder;
  // The stream that seeks are addressed to: the video stream when the file has one, else the audio
  // stream itself.
  int seek_stream = 0;
  // The media time expected for the next frame, used when a frame carries no timestamp.
  double running = 0.0;
};

AudioSession::AudioSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioSession::AudioSession(AudioSession&&) noexcept = default;
AudioSession& AudioSession::operator=(AudioSession&&) noexcept = default;
AudioSession::~AudioSession() = default;

// An empty optional means the file has no audio stream, which is not an error; callers treat it as
// silence. Codecs other than AAC and Opus are refused.
SourceResult<std::optional<AudioSession>> AudioSession::open(const software::Input& input) {
  auto demuxer = ffmpeg::Demuxer::open(input, software::Accept::Listed);
  if (!demuxer) return std::unexpected(demuxer.error());
  const int stream = demuxer->first_stream(AVMEDIA_TYPE_AUDIO);
  if (stream < 0) return std::optional<AudioSession>{};
  AVCodecParameters* par = demuxer->ctx()->streams[stream]->codecpar;
  if (par->codec_id != AV_CODEC_ID_OPUS && par->codec_id != AV_CODEC_ID_AAC)
    return std::unexpected(SourceError::unsupported("audio codec " + std::string(avcodec_get_name(par->codec_id)) +
                                                    "; AAC and Opus are supported"));
  // Opus decodes at 48 kHz whatever input rate the header names. The parameters must be set before
  // the decoder is opened from them.
  if (par->codec_id == AV_CODEC_ID_OPUS) {
    par->sample_rate = 48'000;
    par->format = AV_SAMPLE_FMT_S16;
  }
  const int video = demuxer->first_stream(AVMEDIA_TYPE_VIDEO);
  auto codec = ffmpeg::open_decoder(*demuxer, stream, 1);
  if (!codec) return std::unexpected(audio_failure(codec.error().message));
  auto impl = std::make_unique<Impl>();
  impl->seek_stream = video >= 0 ? video : stream;
  // The demuxer moves last, after `open_decoder` has used it.
  impl->decoder = ffmpeg::StreamDecoder(std::move(*demuxer), stream, std::move(*codec));
  return std::optional<AudioSession>(AudioSession(std::move(impl)));
}

namespace {

// Converts a decoded frame to interleaved floats in -1..1, whether its channels are interleaved or
// in separate planes. The buffer size is checked before any sample is read.
SourceResult<std::vector<float>> samples(const AVFrame& frame, std::uint32_t channels) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  if (format == AV_SAMPLE_FMT_NONE) return std::unexpected(audio_failure("sample format missing"));
  if (channels == 0) return std::unexpected(audio_failure("channels missing"));
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  if (packed == AV_SAMPLE_FMT_S64)
    return std::unexpected(audio_failure("unsupported audio sample format I64"));
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const int bytes = av_get_bytes_per_sample(format);
  const auto frames = static_cast<std::size_t>(std::max(frame.nb_samples, 0));
  if (planar && channels > 8 && !frame.extended_data) return std::unexpected(audio_failure("truncated audio samples"));
  std::vector<float> out(frames * channels);
  // FFmpeg sets only `linesize[0]` for audio, as all planes are equally long. For 1024 stereo
  // float frames, a planar frame needs 4096 bytes per plane and a packed one 8192.
  const std::size_t plane_bytes = static_cast<std::size_t>(std::max(frame.linesize[0], 0));
  const std::size_t needed = planar ? frames * bytes : frames * channels * bytes;
  if (plane_bytes < needed) return std::unexpected(audio_failure("truncated audio samples"));
  for (std::size_t f = 0; f < frames; ++f)
    for (std::uint32_t c = 0; c < channels; ++c) {
      // `extended_data` and not `data`, which holds only the first eight planes.
      const std::uint8_t* plane = planar ? frame.extended_data[c] : frame.extended_data[0];
      if (!plane) return std::unexpected(audio_failure("truncated audio samples"));
      const std::uint8_t* p = plane + (planar ? f : f * channels + c) * bytes;
      double x = 0;
      switch (packed) {
        // 128 is the zero level: 0 becomes -1.0 and 255 becomes about 0.992.
        case AV_SAMPLE_FMT_U8: x = (double(*p) - 128.0) / 128.0; break;
        case AV_SAMPLE_FMT_S16: {
          std::int16_t v;
          // Copied with memcpy because the byte pointer carries no promise of alignment or type.
          std::memcpy(&v, p, 2);
          x = v / 32768.0;
          break;
        }
        case AV_SAMPLE_FMT_S32: {
          std::int32_t v;
          std::memcpy(&v, p, 4);
          x = v / 2147483648.0;
          break;
        }
        case AV_SAMPLE_FMT_FLT: {
          float v;
          std::memcpy(&v, p, 4);
          x = v;
          break;
        }
        case AV_SAMPLE_FMT_DBL: {
          double v;
          std::memcpy(&v, p, 8);
          x = v;
          break;
        }
        default: return std::unexpected(audio_failure("sample format missing"));
      }
      const float v = static_cast<float>(x);
      // Float formats can hold infinities, NaN or values beyond full scale; non-finite ones become
      // silence and the others are clamped.
      out[f * channels + c] = std::isfinite(v) ? std::clamp(v, -1.0F, 1.0F) : 0.0F;
    }
  return out;
}

}  // namespace

// The next decoded frame as a chunk; an empty optional at the end or when `stop` is set.
SourceResult<std::optional<Chunk>> AudioSession::next(const std::atomic<bool>* stop) {
  auto frame = impl_->decoder.next(stop);
  if (!frame) return std::unexpected(audio_failure(frame.error().message));
  if (!*frame) return std::optional<Chunk>{};
  const AVFrame& f = **frame;
  const AVCodecContext* codec = impl_->decoder.codec();
  const AVStream* st = impl_->decoder.stream();
  // Rate and channel count come from the frame first, then the decoder, then the container, taking
  // the first positive value.
  const int rate = f.sample_rate > 0 ? f.sample_rate : codec->sample_rate > 0 ? codec->sample_rate : st->codecpar->sample_rate;
  const int channels = f.ch_layout.nb_channels > 0 ? f.ch_layout.nb_channels
                       : codec->ch_layout.nb_channels > 0 ? codec->ch_layout.nb_channels
                                                          : st->codecpar->ch_layout.nb_channels;
  if (rate <= 0) return std::unexpected(audio_failure("sample rate missing"));
  if (channels <= 0) return std::unexpected(audio_failure("channel count missing"));
  auto data = samples(f, static_cast<std::uint32_t>(channels));
  if (!data) return std::unexpected(data.error());
  Chunk chunk;
  chunk.samples = std::move(*data);
  chunk.channels = static_cast<std::uint32_t>(channels);
  chunk.rate = static_cast<std::uint32_t>(rate);
  chunk.start = f.pts != AV_NOPTS_VALUE ? double(f.pts) * av_q2d(st->time_base) : impl_->running;
  // 1024 frames at 48000 Hz starting at 2.0 s make the next expected start about 2.0213 s. A real
  // timestamp overrides it.
  impl_->running = chunk.start + double(f.nb_samples) / rate;
  return std::optional<Chunk>(std::move(chunk));
}

// Moves to `seconds`, with negatives sought as 0. Frames without a timestamp are then counted from
// the requested time.
SourceResult<void> AudioSession::seek(double seconds) {
  if (auto ok = impl_->decoder.seek(impl_->seek_stream, std::max(seconds, 0.0)); !ok)
    return std::unexpected(audio_failure(ok.error().message));
  impl_->running = seconds;
  return {};
}

// ---------------------------------------------------------------- output

namespace {

// SDL's audio subsystem is counted per process; opening and closing it is
// kept to one thread at a time.
std::mutex& sdl_mutex() {
  static std::mutex mutex;
  return mutex;
}

// What the callback needs to know about the opened device. `state` is borrowed and must outlive
// the device.
struct Output {
  State* state = nullptr;
  OutputFormat format = OutputFormat::F32;
  std::uint32_t channels = 2;
  std::uint32_t rate = 48'000;
  double latency = 0.0;
  std::size_t bytes_per_sample = 4;
};

void callback(void* user, Uint8* stream, int len) {
  auto* out = static_cast<Output*>(user);
  // `len` is in bytes: 8192 bytes of stereo F32 are 1024 frames.
  const std::size_t frames = static_cast<std::size_t>(len) / (out->bytes_per_sample * out->channels);
  fill_buffer(*out->state, out->format, stream, frames, out->channels, out->rate, out->latency);
}

std::string format_name(SDL_AudioFormat format) {
  switch (format) {
    case AUDIO_S8: return "I8";
    case AUDIO_U8: return "U8";
    case AUDIO_S16MSB: return "I16 (big-endian)";
    case AUDIO_U16MSB: return "U16 (big-endian)";
    case AUDIO_S32MSB: return "I32 (big-endian)";
    case AUDIO_F32MSB: return "F32 (big-endian)";
    default: return "unknown";
  }
}

// Owns one SDL output device and one count of the audio subsystem. It cannot be copied because SDL
// holds the address of `output_` as the callback's user data.
class Device {
 public:
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() {
    std::lock_guard lock(sdl_mutex());
    // Closing comes before the subsystem is released and ends the callbacks, after which `state`
    // is no longer used. The callback itself does not take `sdl_mutex`, so closing can wait for
    // it.
    if (id_) SDL_CloseAudioDevice(id_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Opens the default device and adopts whatever format, channel count and rate it grants. After a
  // failure the destructor releases what was already acquired.
  std::expected<void, SourceError> open(State& state) {
    std::lock_guard lock(sdl_mutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(audio_failure("no output device"));
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = 48'000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = callback;
    want.userdata = &output_;
    SDL_AudioSpec have{};
    output_.state = &state;
    // SDL may change any property, so everything below reads `have`, never `want`.
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (id_ == 0) return std::unexpected(audio_failure(SDL_GetError()));
    switch (have.format) {
      case AUDIO_S16SYS: output_.format = OutputFormat::I16, output_.bytes_per_sample = 2; break;
      case AUDIO_U16SYS: output_.format = OutputFormat::U16, output_.bytes_per_sample = 2; break;
      case AUDIO_S32SYS: output_.format = OutputFormat::I32, output_.bytes_per_sample = 4; break;
      case AUDIO_F32SYS: output_.format = OutputFormat::F32, output_.bytes_per_sample = 4; break;
      default:
        SDL_CloseAudioDevice(id_);
        id_ = 0;
        return std::unexpected(audio_failure("unsupported output device format " + format_name(have.format)));
    }
    output_.channels = std::max<std::uint32_t>(have.channels, 1);
    output_.rate = have.freq > 0 ? static_cast<std::uint32_t>(have.freq) : 48'000;
    // What the device buffers before a sample is heard.
    output_.latency = double(have.samples) / output_.rate;
    // SDL opens devices paused. Starting only here ensures the callback never sees a half-filled
    // `output_`.
    SDL_PauseAudioDevice(id_, 0);
    return {};
  }

 private:
  SDL_AudioDeviceID id_ = 0;
  bool initialised_ = false;
  Output output_;
};

}  // namespace

// The audio thread's body: follows the clock until stopped, decoding ahead of it. Returns without
// error when the file has no audio track, and the session is opened first so that such a file
// never opens a device.
std::expected<void, SourceError> play(const software::Input& input, State& state) {
  auto opened = AudioSession::open(input);
  if (!opened) return std::unexpected(opened.error());
  if (!*opened) return {};
  AudioSession session = std::move(**opened);
  Device device;
  if (auto ok = device.open(state); !ok) return ok;
  if (state.stop.load()) return {};
  // Empty at first, so it differs from any generation and the first pass always seeks.
  std::optional<std::uint64_t> synced;
  bool end_of_stream = false;
  const auto sleep = [](int ms) { std::this_thread::sleep_for(chrono::milliseconds(ms)); };
  while (!state.stop.load()) {
    {
      std::lock_guard lock(state.error_mutex);
      if (state.error) return {};
    }
    std::optional<double> p;
    std::uint64_t g = 0;
    {
      std::lock_guard lock(state.clock_mutex);
      p = state.clock.position();
      g = state.clock.generation;
    }
    if (!p) {
      sleep(5);
      continue;
    }
    if (state.muted.load()) {
      sleep(10);
      continue;
    }
    // The clock jumped or sound was toggled: queued chunks belong to the old place and go before
    // the seek.
    if (synced != g) {
      {
        std::lock_guard lock(state.chunks_mutex);
        state.chunks.clear();
      }
      if (auto sought = session.seek(std::max(*p, 0.0)); !sought) {
        // When seeking fails, a fresh session decodes from the beginning; the check before
        // `push_back` drops chunks that end before the position until it catches up.
        auto again = AudioSession::open(input);
        if (!again) return std::unexpected(again.error());
        if (!*again) return std::unexpected(audio_failure("audio track disappeared"));
        session = std::move(**again);
      }
      synced = g;
      end_of_stream = false;
    }
    // At the end of the stream the thread idles instead of leaving, as a loop back to the start
    // raises the generation and needs it again.
    bool enough = end_of_stream;
    {
      std::lock_guard lock(state.chunks_mutex);
      enough = enough || (!state.chunks.empty() && state.chunks.back().end() > *p + 0.25);
    }
    if (enough) {
      sleep(5);
      continue;
    }
    auto chunk = session.next(&state.stop);
    if (!chunk) return std::unexpected(chunk.error());
    if (!*chunk) {
      end_of_stream = true;
      continue;
    }
    // A seek may land before the position; chunks that are already over are not queued.
    if ((*chunk)->end() > *p) {
      std::lock_guard lock(state.chunks_mutex);
      state.chunks.push_back(std::move(**chunk));
    }
  }
  return {};
}

// ---------------------------------------------------------------- wrapper

AudioVideo::AudioVideo(BoxedSource video, software::Input input, deck_model::VideoPlayback playback,
                       stepped::Length length, deck_model::VideoRange range)
    : input_(std::move(input)),
      video_(std::move(video)),
      length_(std::move(length)),
      state_(std::make_shared<State>()),
      playback_(playback) {
  // A partial range is resolved against the video's duration; a full one is kept as given.
  state_->range = range.is_full() ? range : range.resolved(video_->video_duration());
}

// The thread is stopped and joined before the picture source is released.
AudioVideo::~AudioVideo() {
  state_->stop.store(true);
  if (thread_.joinable()) thread_.join();
  video_.reset();
}

// Polls the picture first, so the clock takes the position that belongs to this call.
std::optional<SourceTexture> AudioVideo::poll(const gpu::Device& device, const gpu::Queue& queue) {
  auto result = video_->poll(device, queue);
  if (const auto p = video_->position(); p && std::isfinite(*p)) {
    std::lock_guard lock(state_->clock_mutex);
    auto& clock = state_->clock;
    if (clock.anchor) {
      const double expected = clock.time + chrono::duration<double>(Steady::now() - *clock.anchor).count();
      // Small drift is absorbed by re-anchoring; a jump is not. With 2.0 s anchored 16 ms ago,
      // 2.02 s is only 4 ms off, while 0.0 s after a loop runs backwards and raises the
      // generation.
      if (*p < clock.time || std::abs(*p - expected) > 0.1) clock.generation += 1;
    }
    clock.anchor = Steady::now();
    clock.time = *p;
  }
  // Nothing here clears `stop` again, so later unmuting starts no thread.
  if (video_->finished() || video_->error()) state_->stop.store(true);
  return result;
}

// Repeating the current setting does nothing. A change raises the generation and empties the
// queue, so that sound resumes at the current position and not with stale chunks. Muting leaves a
// running thread alive and idle.
void AudioVideo::set_muted(bool muted) {
  if (state_->muted.exchange(muted) == muted) return;
  {
    std::lock_guard lock(state_->clock_mutex);
    state_->clock.generation += 1;
  }
  {
    std::lock_guard lock(state_->chunks_mutex);
    state_->chunks.clear();
  }
  // `running` is exchanged last, so it is only set when a thread is really about to start; if it
  // was already set, the existing thread carries on.
  if (muted || state_->stop.load() || state_->running.exchange(true)) return;
  // An earlier thread that ended on its own is gone; reap it.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(state_->error_mutex);
    // `play` leaves as soon as it finds a recorded error, so an old one must go before the new
    // thread starts.
    state_->error.reset();
  }
  // The thread holds its own input copy and a share of `state`, and never touches the wrapper
  // itself.
  const std::string failure = detail::start_thread(thread_, "deck-video-audio", [input = input_, state = state_] {
    if (auto ok = play(input, *state); !ok) state->set_error(ok.error());
    // SDL keeps per-thread state (its error text) for threads it did not
    // start; it is freed here, not at exit.
    SDL_TLSCleanup();
    // Comes after the error is stored: from here on another unmute may join this thread and start
    // a new one.
    state->running.store(false);
  });
  if (!failure.empty()) {
    // Lets a later unmute try again.
    state_->running.store(false);
    state_->set_error(audio_failure(failure));
  }
}

// The clip shares the length cell, so it sees a pass length that the video decoder publishes
// later.
std::optional<AudioClip> AudioVideo::audio_clip() const {
  return AudioClip{state_->range, input_, length_, playback_};
}

std::optional<SourceError> AudioVideo::audio_error() const {
  std::lock_guard lock(state_->error_mutex);
  return state_->error;
}

std::unique_ptr<AudioVideo> attach(BoxedSource video, const software::Input& input, deck_model::VideoPlayback playback,
                                   stepped::Length length, deck_model::VideoRange range) {
  return std::make_unique<AudioVideo>(std::move(video), input, playback, std::move(length), range);
}

// ---------------------------------------------------------------- clips

ClipReader AudioClip::reader() const { return ClipReader(*this); }

ClipReader::ClipReader(const AudioClip& clip) : clip_(clip) {}
ClipReader::ClipReader(ClipReader&&) noexcept = default;
ClipReader::~ClipReader() = default;

// Starts a pass at the range's start with a new session. If seeking fails, it reads from the
// beginning and `mix` skips the chunks before the range.
std::expected<void, SourceError> ClipReader::open_pass() {
  auto opened = AudioSession::open(clip_.input);
  if (!opened) return std::unexpected(opened.error());
  session_ = std::move(*opened);
  if (session_ && clip_.range.start > 0) {
    if (auto sought = session_->seek(clip_.range.start); !sought) {
      auto again = AudioSession::open(clip_.input);
      if (!again) return std::unexpected(again.error());
      session_ = std::move(*again);
    }
  }
  return {};
}

// Adds the clip to interleaved stereo `buffer` without clearing or clamping it, so several clips
// can be summed. Calls continue where the last one ended. After an error or the end, further calls
// add nothing and succeed.
std::expected<void, SourceError> ClipReader::mix(std::span<float> buffer) {
  const std::size_t frames = buffer.size() / 2;
  const auto fail = [&](SourceError e) -> std::expected<void, SourceError> {
    done_ = true;
    return std::unexpected(std::move(e));
  };
  for (std::size_t i = 0; i < frames; ++i) {
    // Counts every output frame, silent ones included, so the position stays tied to the output.
    const std::uint64_t e = cursor_++;
    if (done_) continue;
    if (!opened_) {
      opened_ = true;
      if (auto ok = open_pass(); !ok) return fail(ok.error());
      if (!session_) {
        done_ = true;
        continue;
      }
    }
    // Read again for each frame because the decoder may publish the length midway. Without it the
    // range's own length serves; with neither, the clip plays once to its end and then stays
    // silent.
    std::optional<double> length = clip_.length.get();
    if (!length && clip_.range.end) length = *clip_.range.end - clip_.range.start;
    // `min` keeps the unsigned difference from wrapping when `pass_start_` lies ahead of `e`. The
    // added nanosecond keeps rounding from placing a frame just before a boundary it has reached.
    double x = double(e - std::min(e, pass_start_)) / kRate + 1e-9;
    if (length && x >= *length) {
      if (*length <= 0 || clip_.playback == deck_model::VideoPlayback::Once) {
        done_ = true;
        continue;
      }
      // Skips all whole passes at once, which matters when the length becomes known late: at x = 5
      // s with a length of 2 s, the start moves by 4 s and x becomes 1 s. At least one frame is
      // skipped, so a length below one frame still advances.
      const double advance = std::round(*length * std::floor(x / *length) * kRate);
      pass_start_ += std::max<std::uint64_t>(1, static_cast<std::uint64_t>(advance));
      chunks_.clear();
      exhausted_ = false;
      if (auto ok = open_pass(); !ok) return fail(ok.error());
      x = e < pass_start_ ? 0.0 : double(e - pass_start_) / kRate + 1e-9;
    }
    if (!session_) continue;
    const double t = x + clip_.range.start;
    while (!chunks_.empty() && chunks_.front().end() <= t) chunks_.pop_front();
    while (chunks_.empty() && !exhausted_) {
      auto chunk = session_->next(nullptr);
      if (!chunk) return fail(chunk.error());
      if (!*chunk) {
        exhausted_ = true;
        break;
      }
      // Chunks that end by `t` are discarded, which also covers audio before the range's start.
      if ((*chunk)->end() > t) chunks_.push_back(std::move(**chunk));
    }
    if (chunks_.empty()) continue;
    // Asking for two channels gives a mono source on both sides and averages a source with more
    // than two. A gap before the chunk adds nothing.
    buffer[2 * i] += chunks_.front().sample(0, 2, t).value_or(0.0F);
    buffer[2 * i + 1] += chunks_.front().sample(1, 2, t).value_or(0.0F);
  }
  return {};
}

}  // namespace deck_sources::audio
