// Media elements: what a video, webcam, window, screen, web page or 3D
// model embed points at, the render-model source it becomes, the asset ids
// that stand for its file, the part of a video that plays, how a model is
// posed, and which videos and models a deck uses. Also the media leaf of
// the element builder and the layers drawn at its box.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/ids.hpp"
#include "deck_model/scene.hpp"
#include "deck_model/source.hpp"
#include "deck_model/text.hpp"
#include "flexgrid/layout.hpp"
#include "tsr_blocks/embed.hpp"

namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Element;
struct Slide;
}  // namespace tsr_model::deck

namespace tsr_deck::media {

// The element's own "source" unless blank, for a window its "title", then
// the media text it carries; else empty.
std::string target(const tsr_model::props::Props& props, const tsr_model::deck::Element& element);
deck_model::SourceRef source(tsr_blocks::MediaKind kind, std::string_view target);
// The stable ids of "tsr-video:{target}" and "tsr-model:{target}".
deck_model::AssetId video_asset(std::string_view target);
deck_model::AssetId model_asset(std::string_view target);
// A screen target: a decimal number from 1 (one "+" allowed) counts from
// 0; anything else is screen 0.
std::uint32_t screen_index(std::string_view target);
// "video.range.start" and "video.range.end" of the element, resolved
// without a known length.
deck_model::VideoRange video_range(const tsr_model::props::Props& props, std::uint64_t element);
// "animation", "yaw", "pitch", "spin" and "zoom" (percent, 5 to 2000).
deck_model::ModelView model_view(const tsr_model::props::Props& props, std::uint64_t element);
// A video whose "start" is "manual" and that is not hidden or removed waits
// for a click of its own.
bool starts_on_click(const tsr_model::props::Props& props, const tsr_model::deck::Element& element);
// The slide's shown videos that play once, as (element, target).
std::vector<std::pair<std::uint64_t, std::string>> once_videos(const tsr_model::props::Props& props,
                                                               std::span<const tsr_model::deck::Element> elements);
// Targets of the deck's videos and models in first-use order, each once;
// models skip empty targets.
std::vector<std::string> videos(std::span<const tsr_model::deck::Slide> slides, const tsr_model::props::Props& props);
std::vector<std::string> models(std::span<const tsr_model::deck::Slide> slides, const tsr_model::props::Props& props);

// "{Kind} · {last path part}", or the kind's label alone.
std::string label(tsr_blocks::MediaKind kind, std::string_view target);

}  // namespace tsr_deck::media
