// Reading a Markdown file into a deck whose file references work from
// anywhere: pictures become picture ids, chart data files become rows,
// videos, models and look-up tables absolute paths.
#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>

#include "tessarine/document/markdown.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tsr_deck/chart_file.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/resources.hpp"

namespace tessarine::document::markdown {
namespace {

namespace props = tsr_model::props;
using tsr_blocks::EmbedKind;

// Chart data files above this size are not read.
constexpr std::uintmax_t kChartFileLimit = 64ull << 20;

bool is_reference_link(std::string_view value) {
  return value.find("://") != std::string_view::npos || value.starts_with("data:") ||
         value.starts_with("blob:");
}

// Empty text counts as blank too, because all_of is true for an empty range.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Tells whether a property value names a picture. The key decides for surfaces, slide backgrounds
// and theme keys such as "theme.x.background-image"; for an item in the Effects collection, the
// value must be among the image paths gathered from the effects.
bool picture_key(std::string_view key, const props::Target& target, std::string_view value,
                 const std::set<std::string, std::less<>>& effect_images) {
  if (tsr_deck::surface_image_key(key) || key == "background_image" ||
      key == "slide.background_image")
    return true;
  if (key.starts_with("theme.") && key.ends_with(".background-image")) return true;
  return target.is_item() && target.collection == props::Collection::Effects &&
         effect_images.contains(value);
}

}  // namespace

Markdown Markdown::read(const platform::Picked& file, std::string_view text) {
  return read(file, text, tsr_model::resources::asset_root());
}

Markdown Markdown::read(const platform::Picked& file, std::string_view text,
                        const std::filesystem::path& asset_root) {
  // The importer's warnings become the first entries in messages, so they come ahead of any
  // picture or chart problem in the status line.
  auto imported = tsr_model::import::tessarine_markdown(text);
  Markdown out{
      std::move(imported.editor), std::move(imported.props), std::move(imported.warnings), {}};
  std::optional<std::filesystem::path> folder;
  // A picked file without a path leaves the folder empty; relative references then stay as
  // written, and pictures can come from the asset root alone.
  if (file.path) folder = file.path->parent_path();
  Pictures pictures(out.messages, folder, out.pictures, asset_root);

  // Embeds: rebuilt into a fresh editor, so that no undo step leads back to
  // the unresolved references.
  std::vector<tsr_blocks::Block> blocks = out.editor.blocks();
  // Remembers which blocks hold a video, because the property pass further down treats "source" as
  // a file name for those elements only.
  std::set<std::uint64_t> video_elements;
  bool changed = false;
  for (auto& block : blocks) {
    for (auto& embed : block.embeds) {
      auto& kind = embed.kind.value;
      if (auto* image = std::get_if<EmbedKind::Image>(&kind)) {
        const auto resolved = pictures.resolve(image->path);
        // The comparison has to come before the assignment, or changed would never be set. If
        // nothing changes, the imported editor is kept as it is.
        changed |= resolved != image->path;
        image->path = resolved;
      } else if (auto* inline_image = std::get_if<EmbedKind::InlineImage>(&kind)) {
        const auto resolved = pictures.resolve(inline_image->path);
        changed |= resolved != inline_image->path;
        inline_image->path = resolved;
      } else if (auto* media = std::get_if<EmbedKind::Media>(&kind)) {
        if (media->kind != tsr_blocks::MediaKind::Video &&
            media->kind != tsr_blocks::MediaKind::Model)
          continue;
        if (media->kind == tsr_blocks::MediaKind::Video) video_elements.insert(block.id);
        const auto absolute = external_path(folder, media->target);
        changed |= absolute != media->target;
        media->target = absolute;
      } else if (auto* chart = std::get_if<EmbedKind::Chart>(&kind)) {
        const auto target = props::Target::element(block.id);
        const auto data = out.props.get(target, "data");
        // A chart's file reference is kept in the properties under the block's id, not in the
        // embed. Text that is blank or "none" means there is no file to read.
        const auto value = data ? data->as_str() : std::nullopt;
        if (!value || blank(*value) || *value == "none") continue;
        const std::string written(*value);
        const std::string absolute = external_path(folder, written);
        bool replaced = false;
        if (folder && !is_reference_link(written)) {
          auto bytes = read_inside(*folder, absolute, kChartFileLimit);
          // A read error is passed on as the parser's error type, so unreadable and unparsable
          // files share the single message below.
          auto rows = bytes ? tsr_deck::chart::file::parse_file(
                                  std::filesystem::path(absolute).filename().string(),
                                  std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                            : std::unexpected(bytes.error());
          if (rows) {
            chart->rows = std::move(*rows);
            // With the rows held in the chart, the property is removed so that the deck no longer
            // depends on the data file.
            out.props.set(target, "data", std::nullopt);
            replaced = changed = true;
          } else {
            out.messages.push_back("Chart data \"" + written +
                                   "\" could not be loaded: " + rows.error());
          }
        }
        // If the rows could not be loaded, the property stays and is made absolute, so it still
        // names the same file when the deck is kept elsewhere.
        if (!replaced && absolute != written)
          out.props.set(target, "data", props::PropValue::text(absolute));
      }
    }
  }
  if (changed && !blocks.empty()) {
    const std::uint64_t old_separator = blocks.front().id;
    // The first block is taken out because create supplies a leading block of its own, with its
    // own id. The first slide's properties are keyed by the old id, so they are moved to the new
    // one; otherwise they would belong to no slide. The video ids collected above are used after
    // this point and rely on the other blocks keeping theirs.
    blocks.erase(blocks.begin());
    out.editor = tsr_blocks::Editor::create(std::move(blocks));
    out.props.rekey({{props::Target::slide(old_separator),
                      props::Target::slide(out.editor.blocks().front().id)}});
  }

  // Properties naming files.
  const auto effect_list = tsr_deck::effects::image_paths(out.props);
  const std::set<std::string, std::less<>> effect_images(effect_list.begin(), effect_list.end());
  // Changes are gathered first and applied after the loop, because setting a property while its
  // entries are being walked could invalidate the iteration.
  std::vector<std::tuple<props::Target, std::string, std::string>> updates;
  for (const auto& target : out.props.targets()) {
    const auto* entries = out.props.entries(target);
    if (!entries) continue;
    for (const auto& [key, value] : *entries) {
      const auto text_value = value.is_text() ? value.as_str() : std::nullopt;
      if (!text_value) continue;
      const std::string old(*text_value);
      std::string next = old;
      if (picture_key(key, target, old, effect_images)) {
        // Look-up tables stay files on disk and just get an absolute path, while everything else
        // here is stored as a picture. The test is case-sensitive, so ".CUBE" goes to the picture
        // side.
        next = old.ends_with(".cube") ? external_path(folder, old) : pictures.resolve(old);
      } else if (key == "source" && target.kind == props::Target::Element &&
                 video_elements.contains(target.id)) {
        next = external_path(folder, old);
      }
      if (next != old) updates.emplace_back(target, key, std::move(next));
    }
  }
  for (auto& [target, key, value] : updates)
    out.props.set(target, key, props::PropValue::text(std::move(value)));
  out.props = out.props.scratch();
  return out;
}

}  // namespace tessarine::document::markdown
