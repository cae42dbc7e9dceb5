/*
 * Provides the choices, labels and debug text for presentation options. One constant table of
 * frame rate limits serves both the list shown to users and the search from a number of frames per
 * second to a limit. The stream operators nest: printing the presentation options also prints the
 * frame rate and the autoplay options through their own operators.
 */
#include "tsr_app_commands/presentation.hpp"

#include <type_traits>

namespace tsr_app_commands::presentation {

static_assert(std::is_trivially_copyable_v<PresentationOptions>);

namespace {

constexpr std::pair<FrameRateLimit, std::string_view> kLimits[] = {
    {FrameRateLimit::Off, "Off"},
    {FrameRateLimit::Fps24, "24 fps"},
    {FrameRateLimit::Fps25, "25 fps"},
    {FrameRateLimit::Fps30, "30 fps"},
    {FrameRateLimit::Fps60, "60 fps"}};

// An entity prints as index and generation, so index 3 with generation 1 gives Some(3v1), and an
// empty optional gives None.
void optional_entity(std::ostream& os, const std::optional<ecs::Entity>& entity) {
  if (entity)
    os << "Some(" << entity->index << "v" << entity->generation << ")";
  else
    os << "None";
}

}  // namespace

FrameRateLimit from_fps(std::uint32_t rate) {
  for (const auto& [limit, label] : kLimits) {
    // Rates must match exactly and are not rounded to a near limit; one that no limit has ends as
    // Off. Off itself is skipped so that it can only be the fallback.
    if (limit != FrameRateLimit::Off && fps(limit) == rate) return limit;
  }
  return FrameRateLimit::Off;
}

std::string_view debug_name(FrameRateLimit limit) {
  switch (limit) {
    case FrameRateLimit::Off:
      return "Off";
    case FrameRateLimit::Fps24:
      return "Fps24";
    case FrameRateLimit::Fps25:
      return "Fps25";
    case FrameRateLimit::Fps30:
      return "Fps30";
    case FrameRateLimit::Fps60:
      return "Fps60";
  }
  return "Off";
}

std::span<const std::pair<FrameRateLimit, std::string_view>> frame_rate_limits() { return kLimits; }

std::ostream& operator<<(std::ostream& os, FrameRateLimit limit) { return os << debug_name(limit); }

std::ostream& operator<<(std::ostream& os, const AutoplayOptions& options) {
  // The ns suffix is fixed text after a raw count, so it holds only while these durations count
  // nanoseconds.
  return os << "AutoplayOptions { enabled: " << (options.enabled ? "true" : "false")
            << ", slide: " << options.slide.count() << "ns, build: " << options.build.count()
            << "ns, looping: " << (options.looping ? "true" : "false") << " }";
}

std::ostream& operator<<(std::ostream& os, const PresentationOptions& options) {
  os << "PresentationOptions { audience_display: ";
  optional_entity(os, options.audience_display);
  os << ", presenter_display: ";
  optional_entity(os, options.presenter_display);
  os << ", presenter: " << (options.presenter ? "true" : "false") << ", presenter_duration: ";
  if (options.presenter_duration)
    os << "Some(" << options.presenter_duration->count() << "ns)";
  else
    os << "None";
  os << ", fullscreen: " << (options.fullscreen ? "true" : "false")
     << ", webcam: " << (options.webcam ? "true" : "false")
     << ", play_sound: " << (options.play_sound ? "true" : "false")
     << ", frame_rate: " << options.frame_rate << ", autoplay: " << options.autoplay << " }";
  return os;
}

}  // namespace tsr_app_commands::presentation
