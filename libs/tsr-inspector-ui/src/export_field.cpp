/*
 * Translates between export fields and their textual aliases. One direction is a switch; the other
 * searches the field list and compares against that same switch, so the strings are written only
 * once.
 */
#include "tsr_inspector_ui/export_field.hpp"

#include <array>

namespace tsr_inspector_ui::export_field {

namespace {
// A new enumerator must be added here as well as in alias, or from_alias will not find it.
constexpr std::array kAll = {
    ExField::Format,
    ExField::Range,
    ExField::Slides,
    ExField::Skipped,
    ExField::PdfPages,
    ExField::PdfQuality,
    ExField::PdfText,
    ExField::ImageFormat,
    ExField::Scale,
    ExField::MovieSlideSeconds,
    ExField::MovieBuildSeconds,
    ExField::MovieResolution,
    ExField::MovieFps,
    ExField::MarkdownFlavor,
    ExField::MarkdownNotes,
    ExField::MarkdownDividers,
};
}  // namespace

std::span<const ExField> all() { return kAll; }

std::string_view alias(ExField field) {
  switch (field) {
    case ExField::Format:
      return "ex.format";
    case ExField::Range:
      return "ex.range";
    case ExField::Slides:
      return "ex.slides";
    case ExField::Skipped:
      return "ex.skipped";
    case ExField::PdfPages:
      return "ex.pdf-pages";
    case ExField::PdfQuality:
      return "ex.pdf-quality";
    case ExField::PdfText:
      return "ex.pdf-text";
    case ExField::ImageFormat:
      return "ex.image-format";
    case ExField::Scale:
      return "ex.scale";
    case ExField::MovieSlideSeconds:
      return "ex.movie-slide-seconds";
    case ExField::MovieBuildSeconds:
      return "ex.movie-build-seconds";
    case ExField::MovieResolution:
      return "ex.movie-resolution";
    case ExField::MovieFps:
      return "ex.movie-fps";
    case ExField::MarkdownFlavor:
      return "ex.markdown-flavor";
    case ExField::MarkdownNotes:
      return "ex.markdown-notes";
    case ExField::MarkdownDividers:
      return "ex.markdown-dividers";
  }
  // Reached only for a value outside the listed cases, which then reads as the format field.
  return "ex.format";
}

// Needs an exact match including the "ex." prefix: "ex.scale" gives Scale, while "scale" gives
// nullopt.
std::optional<ExField> from_alias(std::string_view text) {
  for (const ExField f : kAll)
    if (alias(f) == text) return f;
  return std::nullopt;
}

}  // namespace tsr_inspector_ui::export_field
