// The per-user private temporary folder where in-memory videos are written
// for readers that need a file.
#pragma once

#include <filesystem>

#include "deck_sources/media.hpp"

namespace deck_sources {

// $TMPDIR (else /tmp)/tessarine-<uid>, made 0700; an existing one must be a
// folder of this user that nobody else can enter.
SourceResult<std::filesystem::path> user_temp_folder();

}  // namespace deck_sources
