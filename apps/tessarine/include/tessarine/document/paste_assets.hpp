// Where the editor's clipboard puts the media files a paste carries: the
// document's picture table, pictures admitted as any other picture is.
#pragma once

#include "tessarine/editor/clipboard.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::document {

// The paste target of a document; valid while the studio lives. A picture
// the picture rules refuse is not imported and keeps its old name.
editor::clipboard::PasteAssets paste_assets(state::Studio& studio);

}  // namespace tessarine::document
