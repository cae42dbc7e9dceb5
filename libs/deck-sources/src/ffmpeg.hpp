// The one FFmpeg session layer under the system and the software video paths
// and the sound path: opening a container from a file or from memory,
// display rotation, one decoder per stream with the packet pump, and the
// conversion of video frames to packed RGBA. Private to the library.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "deck_sources/media.hpp"
#include "deck_sources/software.hpp"

struct SwsContext;

namespace deck_sources::ffmpeg {

using Accept = software::Accept;

std::string error_text(int code);
void quiet_logs();

struct FormatDeleter {
  void operator()(AVFormatContext* ctx) const;
};
struct CodecDeleter {
  void operator()(AVCodecContext* ctx) const;
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// An open container; bytes held in memory are read through a custom reader
// that keeps the shared buffer alive.
class Demuxer {
 public:
  static SourceResult<Demuxer> open(const software::Input& input, Accept accept);
  AVFormatContext* ctx() const { return ctx_.get(); }
  // 0, 90, 180 or 270 degrees clockwise, from the first video stream's
  // display matrix.
  int rotation() const { return rotation_; }
  std::string format_name() const;
  int first_stream(AVMediaType type) const;

  struct Memory;

 private:
  std::shared_ptr<Memory> memory_;  // before ctx_: the reader outlives the context
  std::unique_ptr<AVFormatContext, FormatDeleter> ctx_;
  int rotation_ = 0;
};

// Decoding one stream: the receive/send pump over the demuxer's packets.
class StreamDecoder {
 public:
  StreamDecoder() = default;
  StreamDecoder(Demuxer demuxer, int stream, std::unique_ptr<AVCodecContext, CodecDeleter> codec);
  // A decoded frame, none at the end of the stream, or the library's error.
  SourceResult<AVFrame*> next(const std::atomic<bool>* stop);
  // Seeks `seek_stream` to the timestamp of `seconds` and resets the decoder.
  SourceResult<void> seek(int seek_stream, double seconds);
  AVStream* stream() const { return demuxer_.ctx()->streams[stream_]; }
  AVCodecContext* codec() const { return codec_.get(); }
  const Demuxer& demuxer() const { return demuxer_; }

 private:
  Demuxer demuxer_;
  int stream_ = -1;
  std::unique_ptr<AVCodecContext, CodecDeleter> codec_;
  PacketPtr packet_;
  FramePtr frame_;
  bool flushed_ = false;
};

// Opens a decoder for a stream with `threads` workers; the demuxer then
// delivers only that stream.
SourceResult<std::unique_ptr<AVCodecContext, CodecDeleter>> open_decoder(const Demuxer& demuxer, int stream,
                                                                         int threads);

// Converts decoded video frames to packed RGBA, honouring the colour matrix
// and range (BT.601 below 720 lines, BT.709 from there when unnamed).
class RgbaConverter {
 public:
  RgbaConverter() = default;
  RgbaConverter(const RgbaConverter&) = delete;
  RgbaConverter& operator=(const RgbaConverter&) = delete;
  ~RgbaConverter();
  SourceResult<software::Picture> convert(const AVFrame& frame, const AVCodecContext& codec,
                                          const AVCodecParameters& stream);

 private:
  SwsContext* sws_ = nullptr;
  AVFrame* rgba_ = nullptr;
};

software::Picture rotate_clockwise(software::Picture picture, int degrees);

}  // namespace deck_sources::ffmpeg
