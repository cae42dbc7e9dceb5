/*
 * Turns a media location, video bytes, a camera id or a deck source reference into one boxed
 * source. Both video entry points build a software::Input and split on the mode: Poster goes to
 * poster_of, anything else to video_of, which picks a player and attaches the sound. Bytes to be
 * played are also written to a temporary file, because the system player opens a path.
 * open_for_surface sits on top, resolving assets to paths and choosing among the other kinds of
 * source.
 */
#include "deck_sources/open.hpp"

#include "deck_sources/audio.hpp"
#include "deck_sources/camera.hpp"
#include "deck_sources/capture.hpp"
#include "deck_sources/pattern.hpp"
#include "deck_sources/poster.hpp"
#include "deck_sources/software.hpp"
#include "deck_sources/system.hpp"
#include "temp_video.hpp"

namespace deck_sources {

namespace {
// Longest side in pixels of posters opened here: a 1920x1080 frame becomes 1024x576.
constexpr std::uint32_t kPosterEdge = 1024;
}  // namespace

SourceResult<std::pair<BoxedSource, stepped::Length>> software_video(const software::Input& input,
                                                                     deck_model::VideoPlayback playback,
                                                                     deck_model::VideoRange range) {
  auto video = software::SoftwareVideo::open_with_range(input, playback, range);
  if (!video) return std::unexpected(video.error());
  // Read before the next line moves the video out of its result.
  auto length = (*video)->length();
  return std::pair<BoxedSource, stepped::Length>(std::move(*video), std::move(length));
}

namespace {
SourceResult<BoxedSource> poster_of(const software::Input& input) {
  auto poster = poster::PosterSource::open(input, kPosterEdge);
  if (!poster) return std::unexpected(poster.error());
  return BoxedSource(std::move(*poster));
}

// The system player where it opens the file, else the software decoder; the
// audio track attached either way.
SourceResult<BoxedSource> video_of(const std::string& path, std::shared_ptr<const void> keep_alive,
                                   const software::Input& input, deck_model::VideoPlayback playback,
                                   deck_model::VideoRange range) {
  // An error from the system player is dropped, so when both players fail the caller sees the
  // software decoder's error. Each branch must set length before audio::attach receives it.
  BoxedSource video;
  stepped::Length length;
  if (auto system = system::VideoFile::open_with_range(path, std::move(keep_alive), playback, range)) {
    length = (*system)->length();
    video = std::move(*system);
  } else {
    auto soft = software_video(input, playback, range);
    if (!soft) return std::unexpected(soft.error());
    video = std::move(soft->first);
    length = std::move(soft->second);
  }
  return BoxedSource(audio::attach(std::move(video), input, playback, std::move(length), range));
}
}  // namespace

SourceResult<BoxedSource> open_media_location_with_range(const MediaLocation& location, MediaMode mode,
                                                         deck_model::VideoPlayback playback,
                                                         deck_model::VideoRange range) {
  // A location with a keep-alive or a poster identity is passed whole, so PosterSource::open can
  // find that identity. Poster mode ignores playback and range.
  const software::Input input = (location.keep_alive || location.poster_identity)
                                    ? software::Input::location(location)
                                    : software::Input::path_of(location.path);
  if (mode == MediaMode::Poster) return poster_of(input);
  return video_of(location.path, location.keep_alive, input, playback, range);
}

// The file name wins over the MIME type: "clip.MP4" gives "MP4", case kept. In "a.b/clip" the last
// dot belongs to a folder, so the MIME type decides.
std::string temporary_extension(const std::string& file_name, const std::optional<std::string>& mime_type) {
  const auto dot = file_name.rfind('.');
  const auto slash = file_name.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string ext = file_name.substr(dot + 1);
    // The text becomes part of a file name, so only 1 to 10 ASCII letters or digits pass.
    bool ok = !ext.empty() && ext.size() <= 10;
    for (unsigned char c : ext) ok = ok && c < 0x80 && std::isalnum(c);
    if (ok) return ext;
  }
  // The match is exact: an absent type, or one with parameters after it, ends at "video".
  if (mime_type == "video/quicktime") return "mov";
  if (mime_type == "video/webm") return "webm";
  if (mime_type == "video/mp4") return "mp4";
  return "video";
}

SourceResult<BoxedSource> open_video_bytes_with_range(const std::string& file_name,
                                                      const std::optional<std::string>& mime_type,
                                                      software::SharedBytes bytes, MediaMode mode,
                                                      deck_model::VideoPlayback playback,
                                                      deck_model::VideoRange range) {
  // Null becomes an empty buffer, because *bytes is dereferenced below.
  if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
  const software::Input input = software::Input::memory(file_name, bytes);
  if (mode == MediaMode::Poster) return poster_of(input);
  // The handle is passed on as the keep-alive, and the copy in this function lasts until video_of
  // returns, even if the system player refuses the file.
  auto file = detail::write_temp_video(*bytes, temporary_extension(file_name, mime_type));
  if (!file) return std::unexpected(file.error());
  return video_of((*file)->path().string(), *file, input, playback, range);
}

// Loop and the empty range are fillers: Poster mode returns before using either.
SourceResult<BoxedSource> open_poster(const std::string& path) {
  return open_media_location_with_range(MediaLocation::plain(path), MediaMode::Poster, deck_model::VideoPlayback::Loop,
                                        {});
}

SourceResult<BoxedSource> open_camera_device(const std::optional<std::string>& device_id) {
  // A missing id goes on to Camera::open; one that is present but empty is refused.
  if (device_id && device_id->empty())
    return std::unexpected(SourceError::not_found("The selected webcam has no device identifier"));
  auto camera = camera::Camera::open(device_id);
  if (!camera) return std::unexpected(camera.error());
  return BoxedSource(std::move(*camera));
}

SourceResult<BoxedSource> open_for_surface(const deck_model::SourceRef& source, const AssetResolver& resolver,
                                           MediaMode mode) {
  if (auto ok = validate(source); !ok) return std::unexpected(ok.error());
  const auto resolve = [&](const deck_model::AssetId& asset) -> SourceResult<std::string> {
    // An empty resolver and an unknown asset both end as not_found.
    auto path = resolver ? resolver(asset) : std::nullopt;
    if (!path) return std::unexpected(SourceError::not_found("video asset " + asset.debug()));
    return *path;
  };
  // Tested before the mode, so a test pattern runs live even when a poster is asked for.
  if (const auto* p = std::get_if<deck_model::SourceRef::TestPattern>(&source.value))
    return BoxedSource(std::make_unique<pattern::TestPattern>(p->width, p->height, p->fps));
  if (const auto* v = std::get_if<deck_model::SourceRef::Video>(&source.value)) {
    auto path = resolve(v->asset);
    if (!path) return std::unexpected(path.error());
    if (mode == MediaMode::Poster) return open_poster(*path);
    auto opened = open_media_location_with_range(MediaLocation::plain(*path), mode, v->playback, v->range);
    if (!opened) return opened;
    (*opened)->set_muted(v->muted);
    return opened;
  }
  // From here on a poster request starts no capture and gets the idle preview.
  if (mode == MediaMode::Poster) return BoxedSource(std::make_unique<IdlePreview>());
  if (const auto* w = std::get_if<deck_model::SourceRef::Window>(&source.value)) {
    auto capture = capture::WindowCapture::open(w->title);
    if (!capture) return std::unexpected(capture.error());
    return BoxedSource(std::move(*capture));
  }
  if (const auto* s = std::get_if<deck_model::SourceRef::Screen>(&source.value)) {
    auto capture = capture::DisplayCapture::open(s->index);
    if (!capture) return std::unexpected(capture.error());
    return BoxedSource(std::move(*capture));
  }
  return BoxedSource(std::make_unique<IdlePreview>());  // camera and model
}

}  // namespace deck_sources
