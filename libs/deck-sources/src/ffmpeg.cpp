#include "ffmpeg.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace deck_sources::ffmpeg {

std::string error_text(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof buffer);
  return buffer;
}

void quiet_logs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

void FormatDeleter::operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
void CodecDeleter::operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }

struct Demuxer::Memory {
  software::SharedBytes bytes;
  std::int64_t position = 0;
  AVIOContext* io = nullptr;
  ~Memory() {
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

namespace {

int read_memory(void* opaque, std::uint8_t* buffer, int size) {
  auto* memory = static_cast<Demuxer::Memory*>(opaque);
  const auto& bytes = *memory->bytes;
  const auto left = static_cast<std::int64_t>(bytes.size()) - memory->position;
  if (left <= 0) return AVERROR_EOF;
  const int n = static_cast<int>(std::min<std::int64_t>(left, size));
  std::memcpy(buffer, bytes.data() + memory->position, static_cast<std::size_t>(n));
  memory->position += n;
  return n;
}

std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
  auto* memory = static_cast<Demuxer::Memory*>(opaque);
  const auto size = static_cast<std::int64_t>(memory->bytes->size());
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += memory->position; break;
    case SEEK_END: offset += size; break;
    default: return -1;
  }
  if (offset < 0 || offset > size) return -1;
  memory->position = offset;
  return offset;
}

bool names_one_of(std::string_view names, std::initializer_list<std::string_view> wanted) {
  while (!names.empty()) {
    const auto comma = names.find(',');
    const auto name = names.substr(0, comma);
    for (auto w : wanted)
      if (name == w) return true;
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  return false;
}

int rotation_of(const AVStream& stream) {
  std::size_t size = 0;
  const auto* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!data || size < 9 * sizeof(std::int32_t)) return 0;
  std::int32_t m[9];
  std::memcpy(m, data, sizeof m);
  const double a = m[0], b = m[1], c = m[3], d = m[4];
  if (a != 0) return (a < 0 && d < 0) ? 180 : 0;
  if (b > 0 && c < 0) return 90;
  if (c > 0 && b < 0) return 270;
  return 0;
}

}  // namespace

SourceResult<Demuxer> Demuxer::open(const software::Input& input, Accept accept) {
  quiet_logs();
  Demuxer demuxer;
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return std::unexpected(SourceError::failed("out of memory"));
  const std::string& path = input.path();
  const bool memory_input = input.as_memory() != nullptr;
  if (const auto* memory = input.as_memory()) {
    demuxer.memory_ = std::make_shared<Memory>();
    demuxer.memory_->bytes = memory->bytes ? memory->bytes : std::make_shared<const std::vector<std::uint8_t>>();
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
    demuxer.memory_->io =
        buffer ? avio_alloc_context(buffer, kBuffer, 0, demuxer.memory_.get(), read_memory, nullptr, seek_memory)
               : nullptr;
    if (!demuxer.memory_->io) {
      av_free(buffer);
      avformat_free_context(ctx);
      return std::unexpected(SourceError::failed("out of memory"));
    }
    ctx->pb = demuxer.memory_->io;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      avformat_free_context(ctx);
      return std::unexpected(SourceError::not_found(path + ": " + std::strerror(e) + " (os error " +
                                                    std::to_string(e) + ")"));
    }
    ::close(fd);
  }
  // A path is a local file, never a URL or one of FFmpeg's compound
  // protocols ("concat:", "subfile,"), and nothing a container names may
  // reach the network; bytes in memory may open nothing at all. For bytes
  // the name is only the probe's hint (its extension).
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", memory_input ? "none" : "file", 0);
  const std::string url = memory_input ? path : "file:" + path;
  int rc = avformat_open_input(&ctx, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) return std::unexpected(SourceError::failed(error_text(rc)));
  demuxer.ctx_.reset(ctx);
  const std::string names = demuxer.format_name();
  const bool mp4 = names_one_of(names, {"mp4", "mov", "ismv"});
  const bool matroska = names_one_of(names, {"webm", "matroska"});
  if (accept == Accept::Listed && !mp4 && !matroska)
    return std::unexpected(SourceError::unsupported("video container " + names + "; use MP4/H.264 or WebM/VP9"));
  rc = avformat_find_stream_info(ctx, nullptr);
  if (rc < 0) return std::unexpected(SourceError::failed(error_text(rc)));
  const int video = demuxer.first_stream(AVMEDIA_TYPE_VIDEO);
  if (video >= 0 && (accept == Accept::Any || mp4)) demuxer.rotation_ = rotation_of(*ctx->streams[video]);
  return demuxer;
}

std::string Demuxer::format_name() const { return ctx_ && ctx_->iformat ? ctx_->iformat->name : ""; }

int Demuxer::first_stream(AVMediaType type) const {
  for (unsigned i = 0; i < ctx_->nb_streams; ++i)
    if (ctx_->streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
  return -1;
}

SourceResult<std::unique_ptr<AVCodecContext, CodecDeleter>> open_decoder(const Demuxer& demuxer, int stream,
                                                                         int threads) {
  AVStream* st = demuxer.ctx()->streams[stream];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return std::unexpected(SourceError::failed(error_text(AVERROR_DECODER_NOT_FOUND)));
  std::unique_ptr<AVCodecContext, CodecDeleter> ctx(avcodec_alloc_context3(codec));
  if (!ctx) return std::unexpected(SourceError::failed("out of memory"));
  int rc = avcodec_parameters_to_context(ctx.get(), st->codecpar);
  if (rc < 0) return std::unexpected(SourceError::failed(error_text(rc)));
  ctx->pkt_timebase = st->time_base;
  ctx->thread_count = std::max(threads, 1);
  rc = avcodec_open2(ctx.get(), codec, nullptr);
  if (rc < 0) return std::unexpected(SourceError::failed(error_text(rc)));
  for (unsigned i = 0; i < demuxer.ctx()->nb_streams; ++i)
    demuxer.ctx()->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  return ctx;
}

StreamDecoder::StreamDecoder(Demuxer demuxer, int stream, std::unique_ptr<AVCodecContext, CodecDeleter> codec)
    : demuxer_(std::move(demuxer)),
      stream_(stream),
      codec_(std::move(codec)),
      packet_(av_packet_alloc()),
      frame_(av_frame_alloc()) {}

SourceResult<AVFrame*> StreamDecoder::next(const std::atomic<bool>* stop) {
  while (true) {
    if (stop && stop->load(std::memory_order_relaxed)) return nullptr;
    av_frame_unref(frame_.get());
    int rc = avcodec_receive_frame(codec_.get(), frame_.get());
    if (rc >= 0) return frame_.get();
    if (rc == AVERROR_EOF) return nullptr;
    if (rc != AVERROR(EAGAIN)) return std::unexpected(SourceError::failed(error_text(rc)));
    if (flushed_) return nullptr;
    // Needs input: the next packet of our stream, or the flush at the end.
    while (true) {
      if (stop && stop->load(std::memory_order_relaxed)) return nullptr;
      rc = av_read_frame(demuxer_.ctx(), packet_.get());
      if (rc == AVERROR_EOF) {
        rc = avcodec_send_packet(codec_.get(), nullptr);
        if (rc < 0 && rc != AVERROR_EOF) return std::unexpected(SourceError::failed(error_text(rc)));
        flushed_ = true;
        break;
      }
      if (rc < 0) return std::unexpected(SourceError::failed(error_text(rc)));
      if (packet_->stream_index != stream_) {
        av_packet_unref(packet_.get());
        continue;
      }
      rc = avcodec_send_packet(codec_.get(), packet_.get());
      av_packet_unref(packet_.get());
      if (rc < 0 && rc != AVERROR(EAGAIN)) return std::unexpected(SourceError::failed(error_text(rc)));
      break;
    }
  }
}

SourceResult<void> StreamDecoder::seek(int seek_stream, double seconds) {
  const AVRational tb = demuxer_.ctx()->streams[seek_stream]->time_base;
  const int rc = av_seek_frame(demuxer_.ctx(), seek_stream,
                               static_cast<std::int64_t>(std::floor(seconds / av_q2d(tb))), AVSEEK_FLAG_BACKWARD);
  if (rc < 0) return std::unexpected(SourceError::failed(error_text(rc)));
  avcodec_flush_buffers(codec_.get());
  flushed_ = false;
  return {};
}

RgbaConverter::~RgbaConverter() {
  sws_freeContext(sws_);
  av_frame_free(&rgba_);
}

SourceResult<software::Picture> RgbaConverter::convert(const AVFrame& frame, const AVCodecContext& codec,
                                                       const AVCodecParameters& stream) {
  const int width = frame.width > 0 ? frame.width : codec.width > 0 ? codec.width : stream.width;
  const int height = frame.height > 0 ? frame.height : codec.height > 0 ? codec.height : stream.height;
  int format = frame.format >= 0 ? frame.format : codec.pix_fmt >= 0 ? codec.pix_fmt : stream.format;
  if (width <= 0) return std::unexpected(SourceError::failed("video width missing"));
  if (height <= 0) return std::unexpected(SourceError::failed("video height missing"));
  if (format < 0) return std::unexpected(SourceError::failed("video format missing"));
  AVColorSpace space = frame.colorspace;
  if (space == AVCOL_SPC_UNSPECIFIED) space = codec.colorspace;
  if (space == AVCOL_SPC_UNSPECIFIED) space = stream.color_space;
  AVColorRange range = frame.color_range;
  if (range == AVCOL_RANGE_UNSPECIFIED) range = codec.color_range;
  if (range == AVCOL_RANGE_UNSPECIFIED) range = stream.color_range;
  int coefficients = SWS_CS_DEFAULT;
  switch (space) {
    case AVCOL_SPC_BT709: coefficients = SWS_CS_ITU709; break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: coefficients = SWS_CS_ITU601; break;
    case AVCOL_SPC_SMPTE240M: coefficients = SWS_CS_SMPTE240M; break;
    case AVCOL_SPC_FCC: coefficients = SWS_CS_FCC; break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: coefficients = SWS_CS_BT2020; break;
    default: coefficients = height < 720 ? SWS_CS_ITU601 : SWS_CS_ITU709; break;
  }
  sws_ = sws_getCachedContext(sws_, width, height, static_cast<AVPixelFormat>(format), width, height,
                              AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return std::unexpected(SourceError::failed("cannot convert video frames of format " + std::string(name ? name : "?")));
  }
  const int full = range == AVCOL_RANGE_JPEG ? 1 : 0;
  const auto* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  const bool rgb_source = desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
  if (!rgb_source)
    sws_setColorspaceDetails(sws_, sws_getCoefficients(coefficients), full, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
  if (!frame.data[0]) return std::unexpected(SourceError::failed("video has no pixels"));
  // The converter writes whole SIMD blocks, so it gets an aligned, padded
  // frame of its own; the rows are then packed.
  if (!rgba_ || rgba_->width != width || rgba_->height != height) {
    av_frame_free(&rgba_);
    rgba_ = av_frame_alloc();
    if (!rgba_) return std::unexpected(SourceError::failed("out of memory"));
    rgba_->format = AV_PIX_FMT_RGBA;
    rgba_->width = width;
    rgba_->height = height;
    if (const int rc = av_frame_get_buffer(rgba_, 64); rc < 0) {
      av_frame_free(&rgba_);
      return std::unexpected(SourceError::failed(error_text(rc)));
    }
  }
  const int rows = sws_scale(sws_, frame.data, frame.linesize, 0, height, rgba_->data, rgba_->linesize);
  if (rows != height) return std::unexpected(SourceError::failed("invalid video pixels"));
  if (!rgba_->data[0]) return std::unexpected(SourceError::failed("video has no pixels"));
  const std::size_t row_bytes = std::size_t{static_cast<std::uint32_t>(width)} * 4;
  if (rgba_->linesize[0] < 0 || static_cast<std::size_t>(rgba_->linesize[0]) < row_bytes)
    return std::unexpected(SourceError::failed("invalid video pixels"));
  software::Picture picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.pixels.resize(row_bytes * picture.height);
  for (int y = 0; y < height; ++y)
    std::memcpy(picture.pixels.data() + row_bytes * static_cast<std::size_t>(y),
                rgba_->data[0] + static_cast<std::ptrdiff_t>(rgba_->linesize[0]) * y, row_bytes);
  return picture;
}

software::Picture rotate_clockwise(software::Picture picture, int degrees) {
  if (degrees != 90 && degrees != 180 && degrees != 270) return picture;
  const std::uint32_t w = picture.width, h = picture.height;
  software::Picture out;
  out.width = degrees == 180 ? w : h;
  out.height = degrees == 180 ? h : w;
  out.pixels.resize(picture.pixels.size());
  const std::uint8_t* src = picture.pixels.data();
  std::uint8_t* dst = out.pixels.data();
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t nx = 0, ny = 0;
      if (degrees == 90) nx = h - 1 - y, ny = x;
      else if (degrees == 180) nx = w - 1 - x, ny = h - 1 - y;
      else nx = y, ny = w - 1 - x;
      std::memcpy(dst + (std::size_t{ny} * out.width + nx) * 4, src + (std::size_t{y} * w + x) * 4, 4);
    }
  return out;
}

}  // namespace deck_sources::ffmpeg
