// V4L2 capture devices through the kernel's interface: listing, format
// negotiation (YUYV or 24-bit RGB at the delivered size), memory-mapped
// streaming and conversion to RGBA.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "deck_sources/camera.hpp"

namespace deck_sources::camera {

namespace {

namespace fs = std::filesystem;

int xioctl(int fd, unsigned long request, void* arg) {
  int r = 0;
  do r = ::ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

std::uint8_t clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// A video capture device's card name, or nothing.
std::optional<std::string> capture_card(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  v4l2_capability cap{};
  const bool ok = xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
  ::close(fd);
  if (!ok) return std::nullopt;
  // capabilities describes the whole physical device, device_caps only the node that was opened.
  // One camera can have several nodes, and testing the whole would let its non-capture nodes
  // through.
  const std::uint32_t caps =
      (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(cap.card),
                     strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
}

// Owns the descriptor and the mapped buffers. start() must succeed before read() is used; a device
// whose start() failed part way can still be destroyed, since the destructor undoes just the steps
// recorded in streaming_ and buffers_.
class V4l2Device final : public Device {
 public:
  V4l2Device(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~V4l2Device() override {
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (auto& b : buffers_) ::munmap(b.first, b.second);
    ::close(fd_);
  }

  SourceResult<void> start() override {
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_G_FMT, &fmt) != 0)
      return std::unexpected(SourceError::failed(error_text("read the webcam format")));
    const auto [w, h] = delivered_size(fmt.fmt.pix.width, fmt.fmt.pix.height);
    bool set = false;
    // The order is the preference. Each try starts from the device's current format, because the
    // driver writes its own choice back into want.
    for (const std::uint32_t pixel : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24}) {
      v4l2_format want = fmt;
      want.fmt.pix.width = w;
      want.fmt.pix.height = h;
      want.fmt.pix.pixelformat = pixel;
      want.fmt.pix.field = V4L2_FIELD_NONE;
      // A driver may accept the call yet substitute another pixel format, so success counts only
      // if the requested one comes back.
      if (xioctl(fd_, VIDIOC_S_FMT, &want) == 0 && want.fmt.pix.pixelformat == pixel) {
        fmt = want;
        set = true;
        break;
      }
    }
    if (!set)
      return std::unexpected(
          SourceError::unsupported("This webcam cannot supply YUYV or RGB video"));
    // The driver may also have adjusted the size, so later steps use what it returned and not w
    // and h. Rows can carry padding, hence the separate stride.
    width_ = fmt.fmt.pix.width;
    height_ = fmt.fmt.pix.height;
    pixel_ = fmt.fmt.pix.pixelformat;
    stride_ = fmt.fmt.pix.bytesperline;
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0)
      return std::unexpected(SourceError::failed(error_text("request webcam buffers")));
    // The driver may grant a different number than the 4 asked for, so the loop runs over its
    // answer. Buffers are pushed in index order, which lets read() look one up by buf.index.
    for (std::uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0)
        return std::unexpected(SourceError::failed(error_text("map webcam buffers")));
      void* p = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (p == MAP_FAILED)
        return std::unexpected(SourceError::failed(error_text("map webcam buffers")));
      // Recorded before the next step can fail, so the destructor unmaps it after an early return
      // too.
      buffers_.emplace_back(p, buf.length);
      if (xioctl(fd_, VIDIOC_QBUF, &buf) != 0)
        return std::unexpected(SourceError::failed(error_text("queue webcam buffers")));
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0)
      return std::unexpected(SourceError::failed(error_text("start the webcam")));
    streaming_ = true;
    return {};
  }

  // Waits up to timeout for a frame. An empty optional means no picture this time: a timeout, an
  // interrupted wait or a lost device, the last of which connected() then reports. Other dequeue
  // failures come back as errors.
  SourceResult<std::optional<software::Picture>> read(std::chrono::milliseconds timeout) override {
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r == 0 || (r < 0 && errno == EINTR)) return std::optional<software::Picture>{};
    if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      lost_ = true;
      return std::optional<software::Picture>{};
    }
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
      if (errno == EAGAIN) return std::optional<software::Picture>{};
      lost_ = errno == ENODEV;
      if (lost_) return std::optional<software::Picture>{};
      return std::unexpected(SourceError::failed(error_text("read a webcam frame")));
    }
    software::Picture picture{width_, height_, {}};
    const auto* data = static_cast<const std::uint8_t*>(buffers_[buf.index].first);
    if (pixel_ == V4L2_PIX_FMT_YUYV) {
      yuyv_to_rgba(data, stride_, width_, height_, picture.pixels);
    } else {
      picture.pixels.resize(std::size_t{width_} * height_ * 4);
      const bool bgr = pixel_ == V4L2_PIX_FMT_BGR24;
      for (std::uint32_t y = 0; y < height_; ++y)
        for (std::uint32_t x = 0; x < width_; ++x) {
          const std::uint8_t* s = data + std::size_t{y} * stride_ + std::size_t{x} * 3;
          std::uint8_t* d = picture.pixels.data() + (std::size_t{y} * width_ + x) * 4;
          d[0] = bgr ? s[2] : s[0];
          d[1] = s[1];
          d[2] = bgr ? s[0] : s[2];
          d[3] = 255;
        }
    }
    // The buffer returns to the driver only after its pixels are copied, since the driver may
    // refill it from then on. Without this step the queue would run dry once each buffer had been
    // used.
    xioctl(fd_, VIDIOC_QBUF, &buf);
    return std::optional<software::Picture>(std::move(picture));
  }

  bool connected() const override {
    struct stat st {};
    return !lost_ && ::stat(path_.c_str(), &st) == 0;
  }

 private:
  static std::string error_text(const char* what) {
    return std::string("cannot ") + what + ": " + std::strerror(errno);
  }

  int fd_;
  std::string path_;
  std::vector<std::pair<void*, std::size_t>> buffers_;
  std::uint32_t width_ = 0, height_ = 0, pixel_ = 0, stride_ = 0;
  bool streaming_ = false;
  bool lost_ = false;
};

}  // namespace

// Two neighbouring pixels share four bytes Y0 U Y1 V, so pixel x = 5 uses the group at byte 8 and
// takes its luma from byte 10. An odd width still reads whole groups: 5 pixels need 12 bytes a
// row.
void yuyv_to_rgba(const std::uint8_t* yuyv, std::size_t stride, std::uint32_t width,
                  std::uint32_t height, std::vector<std::uint8_t>& rgba) {
  rgba.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = yuyv + std::size_t{y} * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* pair = row + std::size_t{x / 2} * 4;
      const int luma = (x % 2 == 0 ? pair[0] : pair[2]) - 16;
      const int u = pair[1] - 128;
      const int v = pair[3] - 128;
      std::uint8_t* d = rgba.data() + (std::size_t{y} * width + x) * 4;
      // The factors are scaled by 256, and adding 128 rounds before the shift. With u = v = 0, Y =
      // 16 gives 0 and Y = 235 gives (298 * 219 + 128) >> 8 = 255. Strong colours leave the range,
      // such as 434 for red at Y = 235 and V = 240, hence the clamp.
      d[0] = clamp((298 * luma + 409 * v + 128) >> 8);
      d[1] = clamp((298 * luma - 100 * u - 208 * v + 128) >> 8);
      d[2] = clamp((298 * luma + 516 * u + 128) >> 8);
      d[3] = 255;
    }
  }
}

std::vector<CameraDevice> list_cameras() {
  std::vector<CameraDevice> out;
  std::error_code ec;
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("video")) paths.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting makes the list repeatable, and its first entry is what
  // open_v4l2 opens without an id. The order is by text, so video10 precedes video2.
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    const auto card = capture_card(path);
    if (!card) continue;
    // The id starts as the device path and is replaced by a by-id link name where one points at
    // the same node; open_v4l2 tells the two apart by the leading slash.
    CameraDevice device{path, *card};
    for (const auto& link : fs::directory_iterator("/dev/v4l/by-id", ec)) {
      std::error_code same;
      if (fs::equivalent(link.path(), path, same)) {
        device.id = link.path().filename().string();
        break;
      }
    }
    out.push_back(std::move(device));
  }
  return out;
}

// done runs on the detached thread, or on the caller's before this returns if no thread could be
// started, so it must work on either.
void list_cameras(std::function<void(SourceResult<std::vector<CameraDevice>>)> done) {
  try {
    std::thread([done] { done(list_cameras()); }).detach();
  } catch (const std::system_error& e) {
    done(std::unexpected(SourceError::failed(e.what())));  // no thread: answer here
  }
}

SourceResult<std::unique_ptr<Device>> open_v4l2(const std::optional<std::string>& id) {
  const auto cameras = list_cameras();
  const auto found = std::find_if(cameras.begin(), cameras.end(),
                                  [&](const CameraDevice& c) { return !id || c.id == *id; });
  if (found == cameras.end()) return std::unexpected(SourceError::not_found("No available webcam"));
  const std::string path = found->id.starts_with("/") ? found->id : "/dev/v4l/by-id/" + found->id;
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(
        SourceError::failed(std::string("cannot open the webcam: ") + std::strerror(errno)));
  return std::unique_ptr<Device>(std::make_unique<V4l2Device>(fd, path));
}

}  // namespace deck_sources::camera
