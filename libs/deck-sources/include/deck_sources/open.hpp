// Opening frame sources: a slide's source reference, a media file or a
// video held in memory becomes a boxed `FrameSource`. Videos try the
// system source (FFmpeg reading every format) first and the software
// decoder second, and every opened video carries the sound wrapper.
// Windows and screens open X11 capture, cameras V4L2; both need the
// user's consent (`capture::request_permission`).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "deck_model/ids.hpp"
#include "deck_model/source.hpp"
#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"

namespace deck_sources {

// The host's answer for an asset: a readable file path, or none.
using AssetResolver = std::function<std::optional<std::string>(const deck_model::AssetId&)>;

SourceResult<BoxedSource> open_for_surface(const deck_model::SourceRef& source, const AssetResolver& resolver,
                                           MediaMode mode);
SourceResult<BoxedSource> open_media_location_with_range(const MediaLocation& location, MediaMode mode,
                                                         deck_model::VideoPlayback playback,
                                                         deck_model::VideoRange range);
SourceResult<BoxedSource> open_video_bytes_with_range(const std::string& file_name,
                                                      const std::optional<std::string>& mime_type,
                                                      software::SharedBytes bytes, MediaMode mode,
                                                      deck_model::VideoPlayback playback,
                                                      deck_model::VideoRange range);
// A poster still of a file at a longest side of 1024 pixels.
SourceResult<BoxedSource> open_poster(const std::string& path);
SourceResult<std::pair<BoxedSource, stepped::Length>> software_video(const software::Input& input,
                                                                     deck_model::VideoPlayback playback,
                                                                     deck_model::VideoRange range);
// No identifier: the first camera. Returns at once; failures to reach the
// camera arrive through the source's `error`.
SourceResult<BoxedSource> open_camera_device(const std::optional<std::string>& device_id);

// The temporary file's extension for bytes named `file_name`.
std::string temporary_extension(const std::string& file_name, const std::optional<std::string>& mime_type);

}  // namespace deck_sources
