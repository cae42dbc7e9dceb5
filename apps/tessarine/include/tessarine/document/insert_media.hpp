// Putting a picked picture, video or 3D model into the document: the file
// is stored as document media, then a block, an inline picture, a slide
// background or an element property refers to it. A dialog can stay open
// for long, so each answer first checks that its place still exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tessarine/platform/dialogs.hpp"
#include "tessarine/sync/local_edits.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_document_session/session.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::document {

// Where an inline picture goes, taken when its dialog opened. The
// local-edit marker moves with this replica's edits only, so a
// collaborator's edit elsewhere lets the picture in; the selection serial
// tells a moved caret.
struct InlinePlace {
  tsr_document_session::SessionId session;
  sync::LocalEdits edits;
  std::uint64_t selection = 0;
  std::optional<std::uint64_t> caret_block;
  std::optional<std::uint64_t> anchor_block;
  friend bool operator==(const InlinePlace&, const InlinePlace&) = default;
};

// The place of the caret now (block positions clamped into the document),
// after flushing pending local edits into the mirror.
InlinePlace inline_place(state::Studio& studio, tsr_blocks::Editor& editor);

// "{} KB" below 1,048,576 bytes, any remainder counting as a whole KiB;
// otherwise the MiB with one decimal and " MB".
std::string added_size(std::uint64_t bytes);

// Stores the picked picture and puts it where `target` says.
void add_image(state::Studio& studio, tsr_blocks::Editor& editor,
               const tsr_app_commands::command::ImageFor& target, const platform::Picked& picked);
// The answer of the inline-picture dialog opened at `place`.
void finish_inline_image(state::Studio& studio, tsr_blocks::Editor& editor,
                         const InlinePlace& place, const platform::Picked& picked);
// The answers of the video and 3D model dialogs opened in `session`.
void finish_video(state::Studio& studio, tsr_blocks::Editor& editor,
                  tsr_document_session::SessionId session, const platform::Picked& picked);
void finish_model(state::Studio& studio, tsr_blocks::Editor& editor,
                  tsr_document_session::SessionId session, const platform::Picked& picked);

}  // namespace tessarine::document
