// How a key's Bézier handles follow edits: left alone (free), kept on one
// line (aligned), or derived from the neighbouring keys (automatic, and
// clampedAutomatic, which never overshoots at a peak). Kept apart from the
// handle editor so that keys can carry a mode without pulling it in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace deck_anim::handles {

enum class CurveHandleMode : std::uint8_t { Free, Aligned, Automatic, ClampedAutomatic };

// "free", "aligned", "automatic", "clampedAutomatic".
std::string_view name(CurveHandleMode mode);
// The variant name for diagnostics: "ClampedAutomatic".
std::string debug_text(CurveHandleMode mode);

}  // namespace deck_anim::handles
