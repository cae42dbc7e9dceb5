// The sixteen fields of the export sheet, each with its field id ("ex." and
// a key), in the order the sheet shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tsr_inspector_ui::export_field {

enum class ExField : std::uint8_t {
  Format,
  Range,
  Slides,
  Skipped,
  PdfPages,
  PdfQuality,
  PdfText,
  ImageFormat,
  Scale,
  MovieSlideSeconds,
  MovieBuildSeconds,
  MovieResolution,
  MovieFps,
  MarkdownFlavor,
  MarkdownNotes,
  MarkdownDividers,
};

// Every field, in declared order.
std::span<const ExField> all();
// "ex.format", "ex.range", ...
std::string_view alias(ExField field);
// The field whose id is exactly the text.
std::optional<ExField> from_alias(std::string_view text);

}  // namespace tsr_inspector_ui::export_field
