// Temporary copies of videos held in memory, for readers that need a file:
// created exclusively with mode 0600 in the per-user 0700 temporary folder.
#pragma once

#include <memory>
#include <string>

#include "deck_sources/media.hpp"
#include "deck_sources/temp_folder.hpp"
#include "files/files.hpp"

namespace deck_sources::detail {

using deck_sources::user_temp_folder;

// The bytes in a new "deck-video-XXXXXX.<extension>" file; removed when the
// last holder of the handle lets go.
SourceResult<std::shared_ptr<files::TempFile>> write_temp_video(const std::vector<std::uint8_t>& bytes,
                                                                const std::string& extension);

}  // namespace deck_sources::detail
