/*
 * Works out what a media element points at and turns it into source references, asset ids and
 * playback or view settings. The target text is the link between the steps: the video and model
 * lists collect it, and the asset ids are hashed from it, so a caller must pass the same text to
 * reach the same asset. Some properties are read straight from the element and others through the
 * resolver under a scope name, with defaults for absent values. No state is kept between calls.
 */
#include "tsr_deck/media.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "deck_model/hash.hpp"
#include "text.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::media {
namespace {

using tsr_blocks::MediaKind;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

std::optional<PropValue> effective(const Props& props, std::uint64_t element, std::string_view key,
                                   std::string_view scope) {
  return tsr_model::resolve::effective(props, Target::element(element), key, scope).value;
}

// Missing, non-numeric, NaN and infinite values all become empty, so a caller's value_or covers
// each case.
std::optional<double> finite(const std::optional<PropValue>& value) {
  const auto n = value ? value->as_f64() : std::nullopt;
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

// An element without a visibility value counts as shown.
bool shown(const Props& props, std::uint64_t element) {
  const auto visibility = effective(props, element, "visibility", "image");
  if (!visibility) return true;
  const auto text = visibility->display();
  return text != "removed" && text != "hidden";
}

bool is(const tsr_model::deck::Element& element, MediaKind kind) {
  return element.kind.tag == tsr_model::deck::ElementKind::Media && element.kind.media == kind;
}

// The prefix keeps a video and a model with the same target from sharing an id.
deck_model::AssetId asset(std::string_view prefix, std::string_view target) {
  return deck_model::AssetId::from_u128(deck_model::hash::stable_id(std::string(prefix) + std::string(target)));
}

std::vector<std::string> used(std::span<const tsr_model::deck::Slide> slides, const Props& props, MediaKind kind,
                              bool skip_empty) {
  std::vector<std::string> out;
  for (const auto& slide : slides) {
    for (const auto& element : slide.elements) {
      if (!is(element, kind) || !element.media) continue;
      auto found = target(props, element);
      if (skip_empty && found.empty()) continue;
      // Drops repeats across all slides while keeping the order of first appearance.
      if (std::ranges::find(out, found) == out.end()) out.push_back(std::move(found));
    }
  }
  return out;
}

}  // namespace

// The first usable text wins: the element's own source, then a window's title, then the target
// stored with the media. Blank text is passed over, but a text that is used comes back untrimmed.
std::string target(const Props& props, const tsr_model::deck::Element& element) {
  if (const auto own = props.get(Target::element(element.id), "source")) {
    const auto text = own->display();
    if (!text::trim(text).empty()) return text;
  }
  if (is(element, MediaKind::Window)) {
    if (const auto title = effective(props, element.id, "title", "appWindow")) {
      const auto text = title->display();
      if (!text::trim(text).empty()) return text;
    }
  }
  if (element.media) return element.media->second;
  return {};
}

// Turns a screen number counted from one into an index from zero: "2" gives 1 and "+3" gives 2.
// Empty text, "0", "1x" and numbers too large for 32 bits all give 0, the first screen.
std::uint32_t screen_index(std::string_view target) {
  auto digits = text::trim(target);
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t number = 0;
  const auto* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, number);
  if (digits.empty() || ec != std::errc() || ptr != end || number == 0) return 0;
  return number - 1;
}

deck_model::SourceRef source(MediaKind kind, std::string_view target) {
  using deck_model::SourceRef;
  switch (kind) {
    case MediaKind::Video: return SourceRef::video(video_asset(target));
    case MediaKind::Webcam: return {SourceRef::Camera{0}};
    case MediaKind::Window: return {SourceRef::Window{std::string(target)}};
    case MediaKind::Screen: return {SourceRef::Screen{screen_index(target)}};
    case MediaKind::WebPage: return {SourceRef::Website{std::string(target)}};
    case MediaKind::Model: return {SourceRef::Model{model_asset(target), deck_model::ModelView::default_()}};
  }
  return SourceRef::video(video_asset(target));
}

deck_model::AssetId video_asset(std::string_view target) { return asset("tsr-video:", target); }
deck_model::AssetId model_asset(std::string_view target) { return asset("tsr-model:", target); }

deck_model::VideoRange video_range(const Props& props, std::uint64_t element) {
  deck_model::VideoRange range;
  const auto start = props.get(Target::element(element), "video.range.start");
  const auto end = props.get(Target::element(element), "video.range.end");
  range.start = start ? start->as_f64().value_or(0.0) : 0.0;
  // A missing or non-numeric end stays empty instead of becoming zero, which would be a real end
  // time.
  range.end = end ? end->as_f64() : std::nullopt;
  return range.resolved(std::nullopt);
}

deck_model::ModelView model_view(const Props& props, std::uint64_t element) {
  const auto value = [&](std::string_view key) { return effective(props, element, key, "model"); };
  deck_model::ModelView view;
  if (const auto clip = value("animation")) {
    const auto text = clip->display();
    const auto trimmed = text::trim(text);
    // Blank text and "none" both leave the clip at its default.
    if (!trimmed.empty() && trimmed != "none") view.clip = std::string(trimmed);
  }
  view.yaw = static_cast<float>(finite(value("yaw")).value_or(0.0));
  view.pitch = static_cast<float>(finite(value("pitch")).value_or(0.0));
  view.spin = static_cast<float>(finite(value("spin")).value_or(0.0));
  // Zoom is a percentage: 150 becomes 1.5 and a missing value 1.0. The clamp holds it between 5%
  // and 2000%, so 0 or a negative value ends up as 0.05.
  view.zoom = std::clamp(static_cast<float>(finite(value("zoom")).value_or(100.0) / 100.0), 0.05F, 20.0F);
  return view;
}

// A hidden or removed video never waits for a click, even when its start is "manual".
bool starts_on_click(const Props& props, const tsr_model::deck::Element& element) {
  if (!is(element, MediaKind::Video)) return false;
  const auto start = effective(props, element.id, "start", "image");
  if (!start || start->display() != "manual") return false;
  return shown(props, element.id);
}

// Keeps one entry per element in the given order, so two elements playing the same target both
// appear, unlike in videos.
std::vector<std::pair<std::uint64_t, std::string>> once_videos(const Props& props,
                                                               std::span<const tsr_model::deck::Element> elements) {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  for (const auto& element : elements) {
    if (!is(element, MediaKind::Video)) continue;
    const auto playback = effective(props, element.id, "playback", "image");
    if (!playback || playback->display() != "once" || !shown(props, element.id)) continue;
    out.emplace_back(element.id, target(props, element));
  }
  return out;
}

// Videos keep an empty target in the list, whereas models drop it.
std::vector<std::string> videos(std::span<const tsr_model::deck::Slide> slides, const Props& props) {
  return used(slides, props, MediaKind::Video, false);
}

std::vector<std::string> models(std::span<const tsr_model::deck::Slide> slides, const Props& props) {
  return used(slides, props, MediaKind::Model, true);
}

// Shows only the part after the last slash or backslash: "clips/intro.mp4" ends in "intro.mp4". A
// target ending in a separator, or an empty one, leaves just the kind's name.
std::string label(MediaKind kind, std::string_view target) {
  const auto cut = target.find_last_of("/\\");
  const auto last = cut == std::string_view::npos ? target : target.substr(cut + 1);
  const std::string name(tsr_blocks::label(kind));
  if (last.empty()) return name;
  return name + " \u00B7 " + std::string(last);
}

}  // namespace tsr_deck::media
