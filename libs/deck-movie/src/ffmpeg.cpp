/*
 * Encodes pictures and sound with FFmpeg and writes them into an MP4 file. `create` opens the
 * encoders, adds the tracks, opens the file and writes the header. `append` and `append_audio`
 * then feed the encoders, and `drain` moves finished packets into the file. `finish` empties what
 * the encoders still hold before it writes the trailer. The FFmpeg objects live in `State`, whose
 * destructor frees them on each way out, including a `create` that fails halfway. Failures come
 * back as text.
 */
#include "ffmpeg.hpp"

#include "deck_movie/movie.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace deck_movie::ffmpeg {

namespace {

// Must equal `kSampleRate` in the public header, because samples are passed on without resampling.
// It also sets the unit of the sound's timestamps.
constexpr int kAudioRate = 48000;
constexpr std::int64_t kAudioBitRate = 160000;

std::string error_text(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> buffer{};
  av_strerror(code, buffer.data(), buffer.size());
  return buffer.data();
}

// What FFmpeg says about a failure, or `fallback` when it gave no code.
std::string describe(int code, const char* fallback) { return code < 0 ? error_text(code) : fallback; }

// For failures where the plain sentence says more than FFmpeg's own text. The number is kept for
// diagnosis.
std::string coded(const char* what, int code) {
  return std::string(what) + " (FFmpeg error " + std::to_string(code) + ")";
}

// The log level belongs to the whole process, so it is set once, even when several threads create
// writers.
void quiet_logs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// The lookup by name gives null when FFmpeg was built without libx264, so callers must check.
const AVCodec* h264_encoder() { return avcodec_find_encoder_by_name("libx264"); }
const AVCodec* aac_encoder() { return avcodec_find_encoder_by_name("aac"); }

std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

}  // namespace

bool encoders_present() { return h264_encoder() != nullptr && aac_encoder() != nullptr; }

// The two streams belong to `format` and are freed with it; the other pointers are owned here.
struct Writer::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVStream* video_stream = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  // Sound, when the movie has it.
  AVCodecContext* audio = nullptr;
  AVStream* audio_stream = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* samples = nullptr;
  std::uint64_t written = 0;  // sample frames handed to the FIFO
  // Also the timestamp of the next sound frame, since the time base is one sample: with frames of
  // 1024, the timestamps are 0, 1024, 2048.
  std::int64_t encoded = 0;   // sample frames handed to the encoder
  // Members rather than locals, so their memory is reused from one call to the next.
  std::vector<float> left, right;
  std::uint32_t width = 0, height = 0, fps = 0;
  bool header = false;

  ~State() {
    // The file handle is reached through `format` and is not closed when `format` is freed, so it
    // must go first. The other calls accept null, which lets a half-built state be destroyed.
    if (format != nullptr && format->pb != nullptr) avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    sws_freeContext(scale);
    av_frame_free(&picture);
    av_frame_free(&samples);
    av_packet_free(&packet);
    if (fifo != nullptr) av_audio_fifo_free(fifo);
  }

  // Moves every packet the encoder has ready into the file (after a flush,
  // everything it still held).
  std::expected<void, std::string> drain(AVCodecContext* codec, AVStream* stream, const char* refused) {
    for (;;) {
      const int rc = avcodec_receive_packet(codec, packet);
      // Neither is an error: EAGAIN means the encoder wants more input, EOF that a flush is
      // complete.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
      if (rc < 0) return std::unexpected(describe(rc, refused));
      // Encoder and track can count time in different units, as writing the header may change the
      // track's. With a track unit of 1/15360 s, timestamp 3 at 30 frames a second becomes 1536.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and orders the packets of both tracks by time, which can mean
      // holding some back.
      const int wrote = av_interleaved_write_frame(format, packet);
      av_packet_unref(packet);
      if (wrote < 0) return std::unexpected(describe(wrote, refused));
    }
  }

  // Encodes whole AAC frames from the FIFO; `all` also takes the short rest.
  std::expected<void, std::string> encode_sound(bool all) {
    const int frame_size = audio->frame_size > 0 ? audio->frame_size : 1024;
    // With 2500 samples queued and frames of 1024, two frames go out and 452 samples wait for the
    // next call. Only the last frame may be short, so `all` is for the end of the movie.
    while (av_audio_fifo_size(fifo) >= frame_size || (all && av_audio_fifo_size(fifo) > 0)) {
      const int n = std::min(frame_size, av_audio_fifo_size(fifo));
      // The encoder may still refer to the buffer of the previous frame. This gives the frame a
      // buffer of its own before it is overwritten.
      int rc = av_frame_make_writable(samples);
      if (rc < 0) return std::unexpected(coded("no sample buffer for the movie's sound", rc));
      samples->nb_samples = n;
      rc = av_audio_fifo_read(fifo, reinterpret_cast<void**>(samples->data), n);
      if (rc < n) return std::unexpected(coded("the movie's sound could not be copied", rc < 0 ? rc : AVERROR(EIO)));
      samples->pts = encoded;
      encoded += n;
      rc = avcodec_send_frame(audio, samples);
      if (rc < 0) return std::unexpected(describe(rc, "the encoder refused the sound"));
      if (auto done = drain(audio, audio_stream, "the encoder refused the sound"); !done) return done;
    }
    return {};
  }
};

Writer::Writer(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where `State` is complete, as the `unique_ptr` needs that to delete it. Destroying
// a writer closes the file but does not remove it.
Writer::~Writer() = default;

bool Writer::has_sound() const { return state_->audio != nullptr; }

std::expected<std::unique_ptr<Writer>, std::string> Writer::create(const std::filesystem::path& path,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::uint32_t fps, bool sound) {
  quiet_logs();
  auto s = std::make_unique<State>();
  s->width = width;
  s->height = height;
  s->fps = fps;
  const std::string file = path.string();
  // The muxer is named: the ".part" name tells FFmpeg nothing.
  int rc = avformat_alloc_output_context2(&s->format, nullptr, "mp4", file.c_str());
  if (rc < 0 || s->format == nullptr) return std::unexpected(describe(rc, "the movie could not be started"));
  // MP4 keeps the codec's setup data in the file header instead of in the packets. The flag must
  // be set before an encoder is opened.
  const bool global_header = (s->format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  const std::string cannot = "the encoder cannot write H.264 at " + size_text(width, height) + ", " +
                             std::to_string(fps) + " frames a second";
  const AVCodec* h264 = h264_encoder();
  if (h264 == nullptr) return std::unexpected(cannot);
  s->video = avcodec_alloc_context3(h264);
  if (s->video == nullptr) return std::unexpected(cannot);
  AVCodecContext& v = *s->video;
  // With 4:2:0 colour, libx264 needs an even width and height; otherwise opening the encoder fails
  // below.
  v.width = static_cast<int>(width);
  v.height = static_cast<int>(height);
  // One unit is one frame, so the frame's index serves directly as its timestamp.
  v.time_base = AVRational{1, static_cast<int>(fps)};
  v.framerate = AVRational{static_cast<int>(fps), 1};
  v.pix_fmt = AV_PIX_FMT_YUV420P;
  v.bit_rate = static_cast<std::int64_t>(deck_movie::bit_rate(width, height, fps));
  v.gop_size = static_cast<int>(2 * fps);  // a key frame at least every two seconds
  // These fields only label the colours. The conversion set up below must produce the same matrix
  // and range, or players show wrong colours.
  v.color_primaries = AVCOL_PRI_BT709;
  v.color_trc = AVCOL_TRC_BT709;
  v.colorspace = AVCOL_SPC_BT709;
  v.color_range = AVCOL_RANGE_MPEG;
  if (global_header) v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(v.priv_data, "profile", "high", 0);
  if (avcodec_open2(s->video, h264, nullptr) < 0) return std::unexpected(cannot);

  s->video_stream = avformat_new_stream(s->format, nullptr);
  if (s->video_stream == nullptr) return std::unexpected(std::string("the movie cannot take a video track"));
  s->video_stream->time_base = v.time_base;
  s->video_stream->avg_frame_rate = v.framerate;
  // Comes after opening the encoder, because only then does the setup data for the header exist.
  if (avcodec_parameters_from_context(s->video_stream->codecpar, s->video) < 0)
    return std::unexpected(std::string("the movie cannot take a video track"));

  // RGBA in full range to limited-range 4:2:0 with the BT.709 matrix.
  s->scale = sws_getContext(v.width, v.height, AV_PIX_FMT_RGBA, v.width, v.height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (s->scale == nullptr) return std::unexpected(std::string("the encoder has no pixel buffers"));
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // The 1 marks the source as full range, the 0 the result as limited, so white 255 becomes luma
  // 235 and black becomes 16. The last three values leave brightness, contrast and saturation
  // unchanged (1 << 16 is 1.0).
  sws_setColorspaceDetails(s->scale, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  s->picture = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (s->picture == nullptr || s->packet == nullptr)
    return std::unexpected(std::string("the encoder has no pixel buffers"));
  s->picture->format = AV_PIX_FMT_YUV420P;
  s->picture->width = v.width;
  s->picture->height = v.height;
  s->picture->color_primaries = AVCOL_PRI_BT709;
  s->picture->color_trc = AVCOL_TRC_BT709;
  s->picture->colorspace = AVCOL_SPC_BT709;
  s->picture->color_range = AVCOL_RANGE_MPEG;
  rc = av_frame_get_buffer(s->picture, 0);
  if (rc < 0) return std::unexpected(coded("no pixel buffer for the frame", rc));

  if (sound) {
    const AVCodec* aac = aac_encoder();
    if (aac == nullptr) return std::unexpected(std::string("the encoder cannot write AAC sound"));
    s->audio = avcodec_alloc_context3(aac);
    if (s->audio == nullptr) return std::unexpected(std::string("the encoder cannot write AAC sound"));
    AVCodecContext& a = *s->audio;
    // Planar float is the format FFmpeg's own AAC encoder takes, which is why `append_audio`
    // splits the channels.
    a.sample_fmt = AV_SAMPLE_FMT_FLTP;
    a.sample_rate = kAudioRate;
    av_channel_layout_default(&a.ch_layout, 2);
    a.bit_rate = kAudioBitRate;
    a.time_base = AVRational{1, kAudioRate};
    if (global_header) a.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s->audio, aac, nullptr) < 0)
      return std::unexpected(std::string("the encoder cannot write AAC sound"));
    s->audio_stream = avformat_new_stream(s->format, nullptr);
    if (s->audio_stream == nullptr) return std::unexpected(std::string("the movie cannot take an audio track"));
    s->audio_stream->time_base = a.time_base;
    if (avcodec_parameters_from_context(s->audio_stream->codecpar, s->audio) < 0)
      return std::unexpected(std::string("the movie cannot take an audio track"));
    const int frame_size = a.frame_size > 0 ? a.frame_size : 1024;
    // The size is only a start, as the FIFO grows when more is written.
    s->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, frame_size);
    s->samples = av_frame_alloc();
    if (s->fifo == nullptr || s->samples == nullptr)
      return std::unexpected(coded("no format for the movie's sound", AVERROR(ENOMEM)));
    s->samples->format = AV_SAMPLE_FMT_FLTP;
    s->samples->sample_rate = kAudioRate;
    // Sets the buffer's capacity. `encode_sound` works out the same frame size, so it never reads
    // more than fits.
    s->samples->nb_samples = frame_size;
    rc = av_channel_layout_copy(&s->samples->ch_layout, &a.ch_layout);
    if (rc >= 0) rc = av_frame_get_buffer(s->samples, 0);
    if (rc < 0) return std::unexpected(coded("no format for the movie's sound", rc));
  }

  // Opened only after the encoders are ready, so a refused size or rate creates no file. The
  // header must follow the tracks, because it describes them.
  rc = avio_open(&s->format->pb, file.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return std::unexpected(describe(rc, "the movie could not be started"));
  rc = avformat_write_header(s->format, nullptr);
  if (rc < 0) return std::unexpected(describe(rc, "the movie could not be started"));
  s->header = true;
  return std::unique_ptr<Writer>(new Writer(std::move(s)));
}

std::expected<void, std::string> Writer::append(std::span<const std::uint8_t> frame, std::size_t stride,
                                                 std::uint64_t index) {
  State& s = *state_;
  // The encoder can hold earlier pictures for a while, so the shared buffer must not be
  // overwritten in place.
  int rc = av_frame_make_writable(s.picture);
  if (rc < 0) return std::unexpected(std::string("the frame's pixel buffer cannot be written"));
  if (s.picture->width != static_cast<int>(s.width) || s.picture->height != static_cast<int>(s.height))
    return std::unexpected("the encoder's pixel buffer is " +
                           size_text(static_cast<std::uint32_t>(s.picture->width),
                                     static_cast<std::uint32_t>(s.picture->height)) +
                           ", not " + size_text(s.width, s.height));
  // RGBA is one packed plane. The scaler reads `height` rows, `stride` bytes apart, so the caller
  // must supply that many; a stride above width * 4 skips padding.
  const std::uint8_t* source[1] = {frame.data()};
  const int source_stride[1] = {static_cast<int>(stride)};
  sws_scale(s.scale, source, source_stride, 0, static_cast<int>(s.height), s.picture->data, s.picture->linesize);
  // Frame 90 at 30 frames a second is shown at 3 s. The indexes must rise from call to call.
  s.picture->pts = static_cast<std::int64_t>(index);
  rc = avcodec_send_frame(s.video, s.picture);
  if (rc < 0) return std::unexpected(describe(rc, "the encoder refused a frame"));
  return s.drain(s.video, s.video_stream, "the encoder refused a frame");
}

std::expected<void, std::string> Writer::append_audio(std::span<const std::int16_t> samples) {
  State& s = *state_;
  if (s.audio == nullptr) return {};
  // Counts left and right pairs; a single sample left over at the end is ignored.
  const std::size_t n = samples.size() / 2;
  s.left.resize(n);
  s.right.resize(n);
  // The encoder takes planar floats; the 16-bit samples are its input's form.
  for (std::size_t i = 0; i < n; ++i) {
    // Dividing by 32768 maps -32768 to exactly -1 and keeps 32767 just below 1.
    s.left[i] = static_cast<float>(samples[2 * i]) / 32768.0F;
    s.right[i] = static_cast<float>(samples[2 * i + 1]) / 32768.0F;
  }
  void* planes[2] = {s.left.data(), s.right.data()};
  const int rc = av_audio_fifo_write(s.fifo, planes, static_cast<int>(n));
  if (rc < static_cast<int>(n)) return std::unexpected(coded("no memory for the movie's sound", rc < 0 ? rc : AVERROR(ENOMEM)));
  // Encodes only full frames; the rest stays in the FIFO for the next call or for `finish`.
  if (auto done = s.encode_sound(false); !done) return done;
  s.written += n;
  return {};
}

std::expected<void, std::string> Writer::finish(std::uint64_t frames) {
  State& s = *state_;
  // Without pictures there is nothing to complete, so the file is closed without a trailer.
  if (frames == 0) {
    cancel();
    return std::unexpected(std::string("the movie has no frames"));
  }
  constexpr const char* unfinished = "the movie could not be finished";
  // A null frame tells the encoder that no more will come, so the drain that follows also gets the
  // pictures it was holding.
  int rc = avcodec_send_frame(s.video, nullptr);
  if (rc < 0) return std::unexpected(describe(rc, unfinished));
  if (auto done = s.drain(s.video, s.video_stream, unfinished); !done) return done;
  if (s.audio != nullptr) {
    // The short rest must leave the FIFO before the encoder is flushed, as it takes no more
    // samples afterwards.
    if (auto done = s.encode_sound(true); !done) return done;
    rc = avcodec_send_frame(s.audio, nullptr);
    if (rc < 0) return std::unexpected(describe(rc, unfinished));
    if (auto done = s.drain(s.audio, s.audio_stream, unfinished); !done) return done;
  }
  // Writes the index that players need, so all packets of both tracks must be in the file first.
  rc = av_write_trailer(s.format);
  if (rc < 0) return std::unexpected(describe(rc, unfinished));
  s.header = false;
  // Data still buffered is written on closing, so a full disk may show only here. The pointer
  // becomes null, which keeps the destructor from closing it again.
  rc = avio_closep(&s.format->pb);
  if (rc < 0) return std::unexpected(describe(rc, unfinished));
  return {};
}

// Can be called more than once, since closing clears the pointer. The incomplete file stays on
// disk for the caller to remove.
void Writer::cancel() {
  State& s = *state_;
  s.header = false;
  if (s.format != nullptr && s.format->pb != nullptr) avio_closep(&s.format->pb);
}

}  // namespace deck_movie::ffmpeg
