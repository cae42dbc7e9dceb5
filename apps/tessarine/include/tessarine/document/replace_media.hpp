// Putting a picked file into an existing embed: a picture or video in place
// of a picture or video, or a chart's rows from a data file. Every outcome
// is one status sentence.
#pragma once

#include <cstdint>

#include "tsr_document_session/session.hpp"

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

// Answers the "media" dialog: the embed of the block becomes the picked
// picture (inline stays inline) or video; a video replacing an inline
// picture is one undo step that gives a block-level video.
void replace_media(state::Studio& studio, tsr_blocks::Editor& editor,
                   tsr_document_session::SessionId session, std::uint64_t block_id,
                   std::uint64_t embed_id, const platform::Picked& picked);

// Answers the "chart-data" dialog: the chart's rows come from the file and
// a "data" file reference is dropped, undone together with the rows.
void import_chart_data(state::Studio& studio, tsr_blocks::Editor& editor,
                       tsr_document_session::SessionId session, std::uint64_t block_id,
                       std::uint64_t embed_id, const platform::Picked& picked);

}  // namespace tessarine::document
