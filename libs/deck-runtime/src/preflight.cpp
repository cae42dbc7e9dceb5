#include "deck_runtime/preflight.hpp"

namespace deck_runtime::preflight {

std::optional<std::string_view> Capabilities::output(Capabilities capabilities,
                                                     OutputFeature feature) {
  switch (feature) {
    case OutputFeature::MotionBlur:
      if (capabilities.web_target()) return "motion blur is unavailable on WebGPU";
      return std::nullopt;
    case OutputFeature::SlideTransitions:
    case OutputFeature::LiveSources:
      return std::nullopt;
    case OutputFeature::HdrOutput:
      return "the compositor currently outputs sRGB";
    case OutputFeature::PdfExport:
    case OutputFeature::ImageExport:
    case OutputFeature::MovieExport:
      return "document export is not implemented";
    case OutputFeature::StandalonePlayer:
      return "standalone player packaging is not implemented";
  }
  return std::nullopt;
}

std::string FontIssue::message() const {
  return "font '" + family + "' is not available: a fallback font draws the text";
}

void font_issues(std::span<const deck_model::TextRun> runs, const FontPlace& place,
                 deck_text::Fonts& fonts, PreflightReport& report) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const deck_model::TextRun& run = runs[i];
    if (run.text.empty() || fonts.has_family(run.style.family)) continue;
    report.font_issues.push_back({run.style.family, place, i});
  }
}

void layer_font_issues(deck_model::SlideId slide, std::span<const deck_model::Layer> layers,
                       deck_text::Fonts& fonts, PreflightReport& report) {
  for (const deck_model::Layer& layer : layers) {
    if (const auto* text = std::get_if<deck_model::LayerKind::Text>(&layer.kind.value))
      font_issues(text->text.runs, LayerPlace{slide, layer.id}, fonts, report);
    else if (const auto* children = layer.kind.children())
      layer_font_issues(slide, *children, fonts, report);
  }
}

void source_checks(deck_model::SlideId slide, std::span<const deck_model::Layer> layers,
                   const Host* host, PreflightReport& report) {
  for (const deck_model::Layer& layer : layers) {
    if (const auto* children = layer.kind.children()) {
      source_checks(slide, *children, host, report);
      continue;
    }
    const auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value);
    if (source == nullptr) continue;
    SourceCheck check{slide, layer.id, source->source,
                      deck_sources::availability(deck_sources::source_kind(source->source)),
                      std::nullopt};
    if (auto valid = deck_sources::validate(source->source); !valid)
      check.problem = valid.error();
    else if (host != nullptr &&
             std::holds_alternative<deck_model::SourceRef::Video>(source->source.value) &&
             !(host->locates_video && host->locates_video(source->source)))
      check.problem = deck_sources::SourceError::not_found(std::string(no_video_locator));
    report.source_checks.push_back(std::move(check));
  }
}

PreflightReport inspect_with_fonts(const deck_model::Deck& deck,
                                   std::span<const OutputFeature> features, const Host* host,
                                   deck_text::Fonts& fonts) {
  PreflightReport report;
  report.diagnostics = deck_model::validation::validate(deck);
  const Capabilities capabilities = Capabilities::current();
  for (const OutputFeature feature : features)
    report.features.emplace_back(feature,
                                 Availability{Capabilities::output(capabilities, feature)});
  for (const deck_model::Slide& slide : deck.slides) {
    deck_comp::diagnostics::slide_effect_issues(slide, capabilities.web_target(),
                                                report.effect_issues);
    source_checks(slide.id, slide.layers, host, report);
    layer_font_issues(slide.id, slide.layers, fonts, report);
  }
  for (const deck_model::Object3d& object : deck.objects)
    if (const auto* text = std::get_if<deck_model::ObjectKind::Text3d>(&object.kind.value))
      font_issues(text->text.runs, ObjectPlace{object.id}, fonts, report);
  deck_comp::diagnostics::cue_effect_issues(deck, report.effect_issues);
  return report;
}

}  // namespace deck_runtime::preflight
