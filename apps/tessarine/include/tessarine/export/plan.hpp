// A window's export plan: what the export sheet has chosen (format, slides,
// quality, picture format, movie timing, Markdown flavour), changed one
// form field at a time with validation, and read by the export job as a
// slide selection, a picture size and file names. The plan is a plain
// value; it knows nothing of jobs, dialogs or the sheet's nodes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_design/form/spec.hpp"
#include "tsr_inspector_ui/export_field.hpp"
#include "tsr_export_render/text.hpp"

namespace tsr_blocks {
class Block;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::export_::plan {

using tsr_design::form::spec::Value;

enum class Format : std::uint8_t { Pdf, Images, Markdown, Movie };
// The sheet's tab order.
inline constexpr Format kFormatTabs[] = {Format::Pdf, Format::Images, Format::Movie, Format::Markdown};

std::string_view id(Format format);
std::string_view title(Format format);
// Whether the format draws slides (and so needs a slide selection).
bool renders(Format format);
bool available(Format format);
// The note shown for a format that cannot be exported here.
std::string_view only_on(Format format);
// `only_on` in lower case, as messages quote it.
std::string only_on_lower(Format format);
std::optional<Format> format_from_id(std::string_view id);

enum class Range : std::uint8_t { All, Current, Custom };
enum class PdfPages : std::uint8_t { PerSlide, PerBuildStep };
enum class ImageFormat : std::uint8_t { Png, Jpeg };

enum class Resolution : std::uint8_t { P720, P1080, K4 };
std::string_view id(Resolution resolution);
std::string_view title(Resolution resolution);

enum class Quality : std::uint8_t { Draft, Standard, High };
std::string_view id(Quality quality);
struct Raster {
  std::uint32_t width = 0;
  std::uint8_t jpeg_quality = 0;
  friend bool operator==(const Raster&, const Raster&) = default;
};
Raster raster(Quality quality);

enum class MarkdownFlavor : std::uint8_t { Tessarine, Github };
std::string_view id(MarkdownFlavor flavor);
std::string_view title(MarkdownFlavor flavor);

struct MarkdownOptions {
  MarkdownFlavor flavor = MarkdownFlavor::Tessarine;
  bool notes = true;
  bool dividers = true;  // GitHub only

  // The whole deck of the studio as Markdown text in the chosen flavour.
  std::string render(const state::Studio& studio, std::span<const tsr_blocks::Block> blocks) const;
  friend bool operator==(const MarkdownOptions&, const MarkdownOptions&) = default;
};

// The sixteen form fields of the export form, in form order: the
// inspector's export fields.
using Field = tsr_inspector_ui::export_field::ExField;
std::span<const Field> fields();
// Its form field id ("ex." and a key) is the inspector's `alias`.
// The sheet's field of an export field, carrying its binding.
tsr_design::form::field::FieldId field_id(Field field);
// The export field a form field is bound to; none for any other field.
std::optional<Field> field_of(const tsr_design::form::field::FieldId& field);

struct Options {
  static constexpr std::string_view ecs_type_name = "tessarine::export::plan::Options";

  Format format = Format::Pdf;
  Range range = Range::All;
  std::string slides;
  bool skipped = false;
  PdfPages pdf_pages = PdfPages::PerSlide;
  Quality pdf_quality = Quality::Standard;
  tsr_export_render::PdfText pdf_text = tsr_export_render::PdfText::Auto;
  ImageFormat image_format = ImageFormat::Png;
  std::uint32_t scale = 1;
  float movie_slide_seconds = 5.0F;
  float movie_build_seconds = 2.0F;
  Resolution movie_resolution = Resolution::P1080;
  std::uint32_t movie_fps = 30;
  MarkdownOptions markdown;

  Value value(Field field) const;
  // One field from a form value; on error nothing changes.
  std::expected<void, std::string> set(Field field, const std::optional<Value>& value);
  // Ascending zero-based slide indices: `skip` holds one flag per slide of
  // the deck, `count` slides, `current` the current slide's index.
  std::expected<std::vector<std::size_t>, std::string> selection(const std::vector<bool>& skip, std::size_t count,
                                                                 std::size_t current) const;
  // The picture size of the format, (width, height).
  std::pair<std::uint32_t, std::uint32_t> pixels() const;

  friend bool operator==(const Options&, const Options&) = default;
};

// The slide indices of a typed range ("1-3, 5"); `count` slides.
std::expected<std::vector<std::size_t>, std::string> parse_ranges(std::string_view text, std::size_t count);

// The file name of exported picture `number` of `total`: "01-hello-world.png".
std::string file_name(std::size_t number, std::size_t total, std::string_view title, std::string_view extension);

}  // namespace tessarine::export_::plan

namespace tessarine::export_ {

// The path unchanged when it already has an extension, else with `extension`.
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension);

// One flag per slide of the studio's deck: marked to be skipped.
std::vector<bool> skipped(const state::Studio& studio);

}  // namespace tessarine::export_
