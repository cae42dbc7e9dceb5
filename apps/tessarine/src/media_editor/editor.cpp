// The media editor's record and rules: the draft range's edits, the loose
// video's temporary file, which element the editor opens on, the loose
// picture's engine image, and the fitting and zooming of the view.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ostream>
#include <system_error>

#include "common/uuid.hpp"
#include "deck_sources/temp_folder.hpp"
#include "tessarine/media_editor.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_model/deck.hpp"

namespace tessarine::media_editor {

namespace {

constexpr float kMinZoom = 0.25F, kMaxZoom = 16.0F;
constexpr float kFitMargin = 0.96F;
constexpr float kWheelRate = 0.004F;

}  // namespace

void Draft::edit(const tsr_design::form::spec::FormEdit& edit, std::optional<double> duration) {
  if (!edit.value || !duration) return;
  const auto number = edit.value->as_f64();
  if (!number || !std::isfinite(*number)) return;
  const bool start_field = edit.key == std::string_view(kStartField);
  if (!start_field && !(edit.key == std::string_view(kEndField))) return;
  const double d = *duration;
  const double v = *number;
  const deck_model::VideoRange r = range().resolved(duration);
  const double gap = std::min(d, 0.01);
  if (start_field) {
    const double e = r.end.value_or(d);
    start = std::min(std::max(v, 0.0), std::max(e - gap, 0.0));
    end = e < d ? std::optional(e) : std::nullopt;
  } else {
    const double lo = std::min(r.start + gap, d);
    const double value = std::clamp(v, lo, d);
    end = value < d - gap / 2 ? std::optional(value) : std::nullopt;
    start = r.start;
  }
}

std::ostream& operator<<(std::ostream& os, const EditAction& action) {
  static constexpr const char* kNames[] = {"Apply",  "Cancel",  "TogglePlayback",
                                           "ZoomIn", "ZoomOut", "Fit"};
  return os << kNames[action.kind];
}

TempVideo::~TempVideo() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::optional<std::shared_ptr<TempVideo>> write_loose_video(
    const std::vector<std::uint8_t>& bytes) {
  const auto folder = deck_sources::user_temp_folder();
  if (!folder) return std::nullopt;
  const auto path = *folder / ("tessarine-preview-" + common::Uuid::new_v4().to_string() + ".mp4");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  // From here on the file is ours: it goes again when the write fails.
  auto file = std::make_shared<TempVideo>(path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::nullopt;
  return file;
}

std::optional<std::string> MediaEditor::loose_video() const {
  if (!open || open->element || !open->video || !open->temp_file) return std::nullopt;
  return open->source;
}

std::string MediaEditor::describe() const {
  if (!open) return "media editor closed";
  const Open& o = *open;
  std::string kind = !o.video ? "Image" : o.element ? "Edit Video" : "Video";
  std::string out = "media editor " + kind;
  if (o.element) out += " of element " + std::to_string(*o.element);
  char zoom[32];
  std::snprintf(zoom, sizeof zoom, "%.2f", static_cast<double>(o.zoom));
  out += std::string(" · zoom ") + zoom;
  if (o.video) out += o.playing ? " · playing" : " · stopped";
  return out;
}

std::optional<std::uint64_t> selected(const state::Studio& studio, bool cropping) {
  const auto& session = studio.session();
  const auto* element = session.current_element();
  if (element == nullptr || cropping || session.active_group() || session.selected().size() != 1)
    return std::nullopt;
  using K = tsr_model::deck::ElementKind;
  const bool picture = element->kind.tag == K::Image;
  const bool video =
      element->kind.tag == K::Media && element->kind.media == tsr_blocks::MediaKind::Video;
  if (!picture && !video) return std::nullopt;
  return element->id;
}

std::optional<std::uint64_t> selected(const ecs::World& world, const state::Studio& studio) {
  const auto* stage = world.get_resource<stage::Stage>();
  return selected(studio, stage != nullptr && stage->crop.has_value());
}

LoosePicture picture_handle(render3d::Assets<render3d::Image>& images, const RgbaPicture& picture) {
  std::vector<std::uint8_t> bytes = picture.rgba ? *picture.rgba : std::vector<std::uint8_t>{};
  bytes.resize(std::size_t{picture.width} * picture.height * 4);
  const auto handle = images.reserve_handle();
  images.insert(handle,
                render3d::Image::from_rgba8(picture.width, picture.height, std::move(bytes), true));
  return LoosePicture{handle, picture.width, picture.height};
}

Fitted fit(Vec2f area, Vec2f size, float zoom, Vec2f& pan) {
  const Vec2f s{std::max(size.x, 1.0F), std::max(size.y, 1.0F)};
  const float base = std::min({kFitMargin * area.x / s.x, kFitMargin * area.y / s.y, 1.0F});
  const Vec2f shown{s.x * base * zoom, s.y * base * zoom};
  const Vec2f limit{std::max((shown.x - area.x) / 2, 0.0F), std::max((shown.y - area.y) / 2, 0.0F)};
  pan.x = std::clamp(pan.x, -limit.x, limit.x);
  pan.y = std::clamp(pan.y, -limit.y, limit.y);
  const Vec2f a{(area.x - shown.x) / 2 + pan.x, (area.y - shown.y) / 2 + pan.y};
  const Vec2f b{a.x + shown.x, a.y + shown.y};
  return Fitted{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(shown.x), std::abs(shown.y)}};
}

void zoom_about(Open& open, float wheel, float pinch, Vec2f offset) {
  if (wheel == 0 && pinch == 0) return;
  const float factor =
      pinch != 0 ? std::clamp(pinch + 1.0F, 0.5F, 2.0F) : std::exp(kWheelRate * wheel);
  const float old = open.zoom;
  const float next = std::clamp(old * factor, kMinZoom, kMaxZoom);
  open.pan.x = offset.x - (offset.x - open.pan.x) * next / old;
  open.pan.y = offset.y - (offset.y - open.pan.y) * next / old;
  open.zoom = next;
}

}  // namespace tessarine::media_editor
