// Preflight of a render deck: everything that will not show as authored on
// this machine (model findings, effects the compositor cannot draw, live
// sources that cannot play, fonts that are not installed, output features
// the platform lacks), as plain data for the issues list.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_comp/diagnostics.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/validation.hpp"
#include "deck_sources/source.hpp"
#include "deck_text/fonts.hpp"

namespace deck_runtime::preflight {

// Output features, by position; `MotionBlur` is 0.
enum class OutputFeature : std::uint8_t {
  MotionBlur = 0,
  SlideTransitions = 1,
  LiveSources = 2,
  HdrOutput = 3,
  PdfExport = 4,
  ImageExport = 5,
  MovieExport = 6,
  StandalonePlayer = 7,
};
inline constexpr std::array<OutputFeature, 8> all_features{
    OutputFeature::MotionBlur,  OutputFeature::SlideTransitions, OutputFeature::LiveSources,
    OutputFeature::HdrOutput,   OutputFeature::PdfExport,        OutputFeature::ImageExport,
    OutputFeature::MovieExport, OutputFeature::StandalonePlayer};

// Available, or unavailable with a note.
struct Availability {
  std::optional<std::string_view> note;
  bool available() const { return !note; }
  friend bool operator==(const Availability&, const Availability&) = default;
};

// The rendering platform the checks assume: 0 the one the application runs
// on; 3 a web (WebGPU) target, which the checks single out.
struct Capabilities {
  std::uint8_t value = 0;

  static constexpr std::uint8_t web_gpu = 3;
  static Capabilities current() { return {}; }
  // Why the feature is unavailable there, none when it is available.
  static std::optional<std::string_view> output(Capabilities capabilities, OutputFeature feature);
  bool web_target() const { return value == web_gpu; }
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// Where a text with a missing font sits.
struct LayerPlace {
  deck_model::SlideId slide;
  deck_model::LayerId layer;
  friend bool operator==(const LayerPlace&, const LayerPlace&) = default;
};
struct ObjectPlace {
  deck_model::ObjectId object;
  friend bool operator==(const ObjectPlace&, const ObjectPlace&) = default;
};
using FontPlace = std::variant<LayerPlace, ObjectPlace>;

struct FontIssue {
  std::string family;  // as the run's style names it
  FontPlace place;
  std::size_t run = 0;  // index of the run in its text
  // "font '{}' is not available: a fallback font draws the text".
  std::string message() const;
  friend bool operator==(const FontIssue&, const FontIssue&) = default;
};

// One for every source layer, with or without a problem.
struct SourceCheck {
  deck_model::SlideId slide;
  deck_model::LayerId layer;
  deck_model::SourceRef source;
  deck_sources::Availability availability;  // of the source's kind here
  std::optional<deck_sources::SourceError> problem;
  friend bool operator==(const SourceCheck&, const SourceCheck&) = default;
};

struct PreflightReport {
  deck_model::validation::Findings diagnostics;
  deck_comp::diagnostics::Issues effect_issues;
  std::vector<FontIssue> font_issues;
  std::vector<SourceCheck> source_checks;
  std::vector<std::pair<OutputFeature, Availability>> features;  // in request order
};

// An embedded player's host: whether it can find a video's media.
struct Host {
  std::function<bool(const deck_model::SourceRef&)> locates_video;
};

inline constexpr std::string_view no_video_locator = "no video locator supplied by the host";

// The whole report; the application asks for no features and passes no host.
PreflightReport inspect_with_fonts(const deck_model::Deck& deck,
                                   std::span<const OutputFeature> features, const Host* host,
                                   deck_text::Fonts& fonts);

// Font issues of a layer tree: text layers, groups recursively.
void layer_font_issues(deck_model::SlideId slide, std::span<const deck_model::Layer> layers,
                       deck_text::Fonts& fonts, PreflightReport& report);
// A run with text whose family the registry cannot find gives one issue.
void font_issues(std::span<const deck_model::TextRun> runs, const FontPlace& place,
                 deck_text::Fonts& fonts, PreflightReport& report);
// One check for each source layer, groups recursively.
void source_checks(deck_model::SlideId slide, std::span<const deck_model::Layer> layers,
                   const Host* host, PreflightReport& report);

}  // namespace deck_runtime::preflight
