// Writing a document as deck Markdown to a file chosen in the export
// dialog, in the flavour and with the notes the options choose (the
// defaults: the Tessarine flavour with speaker notes).
#pragma once

#include <string>

#include "tessarine/export/plan.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::platform {
struct Picked;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::document {

// A name without extension gets ".md". Reports "Exported Tessarine Markdown
// to {path}" (or GitHub) with what the export leaves out, or "Export
// failed: {}", on the status line, and returns that sentence.
std::string export_markdown(state::Studio& studio, const tsr_blocks::Editor& editor, platform::Picked picked,
                            const export_::plan::MarkdownOptions& options = {});

}  // namespace tessarine::document
