/*
 * Renders the deck as Markdown, delivers the bytes to the picked destination and sets the studio's
 * status to the outcome. The same status text is returned on success and on failure, so the caller
 * can repeat it without building its own.
 */
#include "tessarine/document/export_markdown.hpp"

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/export.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::document {

std::string export_markdown(state::Studio& studio, const tsr_blocks::Editor& editor, platform::Picked picked,
                            const export_::plan::MarkdownOptions& options) {
  studio.rederive(editor);
  const auto& blocks = editor.blocks();
  const std::string text = options.render(studio, std::span<const tsr_blocks::Block>(blocks.data(), blocks.size()));
  // Name and path are changed together so they stay in step. A name like notes becomes notes.md,
  // while v1.2 is left alone because .2 counts as an extension.
  if (std::filesystem::path(picked.name).extension().empty()) {
    picked.name += ".md";
    if (picked.path) picked.path->replace_extension("md");
  }
  const auto referenced = tsr_model::file::referenced_base(editor, studio->props);
  // The notice about omitted content is worked out against the pictures the deck refers to.
  const std::set<std::string, std::less<>> used(referenced.begin(), referenced.end());
  const auto notice = tsr_model::keyframes::omitted(studio->props, used, tsr_model::file::picture_rule()).notice();
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto written = platform::native::deliver(picked, bytes);
  if (!written) {
    studio->set_status("Export failed: " + written.error(), true);
    return studio->status;
  }
  studio->set_status(
      "Exported " + std::string(export_::plan::title(options.flavor)) + " Markdown to " + *written + (notice ? " · " + *notice : std::string()),
      false);
  return studio->status;
}

}  // namespace tessarine::document
